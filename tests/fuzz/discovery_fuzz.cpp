// The discovery answer: the base either stays or becomes "http://" and the
// answer's first field, which ends before the first "*" of the answer.
#include "app/discovery_rules.h"
#include "net/codepage.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Check(const Text& answer) {
  const Text current = "http://127.0.0.1:8080";
  const Text base = DiscoveredServerBase(answer, current);
  if (base == current && Split(answer, "*").size() <= 1) return;
  FUZZ_CHECK(base.bytes().rfind("http://", 0) == 0);
  const std::string host = base.bytes().substr(7);
  FUZZ_CHECK(answer.bytes().compare(0, host.size(), host) == 0);
  FUZZ_CHECK(Find(answer, "*") == int(host.size()) + 1);
  FUZZ_CHECK(Split(answer, "*").size() > 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::CheckAnswerForms(data, size, 4096, Check);
}
