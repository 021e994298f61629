// The server's query reading and the log form of a request target: pairs
// come from the pieces between "&", the first of a repeated key wins, and the
// log form never shows the value of a credential key, however it is escaped.
#include "server/core/server_text.h"
#include "server/api/service.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool IsCredentialKey(const std::string& key) { return key == "zh" || key == "mm" || key == "yqzh" || key == "txzh"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string query = fuzz::BytesOf(data, size);

  const qx::Query pairs = qx::ParseQuery(query);
  size_t pieces = 0;
  for (size_t at = 0; at <= query.size();) {
    size_t amp = query.find('&', at);
    size_t end = amp == std::string::npos ? query.size() : amp;
    if (end > at) ++pieces;
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  FUZZ_CHECK(pairs.size() == pieces);
  for (const auto& [key, value] : pairs) {
    FUZZ_CHECK(key.size() + value.size() <= query.size());
    const auto first = qx::QueryValue(pairs, key);
    FUZZ_CHECK(first.has_value());
    for (const auto& [k, v] : pairs) {
      if (k == key) {
        FUZZ_CHECK(*first == v);
        break;
      }
    }
  }
  FUZZ_CHECK(qx::PercentDecode(query).size() <= query.size());

  // The log line of a request with this query, cut as the server cuts it.
  for (const std::string& target : {"/payjs/dl.php?" + query, ("/payjs/dl.php?" + query).substr(0, 512)}) {
    const std::string logged = qx::Service::LoggedTarget(target);
    const size_t q = logged.find('?');
    FUZZ_CHECK(q != std::string::npos);
    for (const auto& [key, value] : qx::ParseQuery(std::string_view(logged).substr(q + 1))) {
      if (IsCredentialKey(key)) FUZZ_CHECK(value == "-");
    }
  }
  return 0;
}
