// The server's decoding of member texts: a credential it accepts is valid
// UTF-8 without control characters and is the canonical form of that text;
// Base64 round-trips; byte counts agree with the client's conversion; amounts
// read back as they are printed.
#include "net/codepage.h"
#include "server/core/server_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string Canonical(std::string value) {
  for (char& c : value)
    if (c == '+') c = '@';
  while (!value.empty() && value.back() == '=') value.pop_back();
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string bytes = fuzz::BytesOf(data, size);

  if (const auto decoded = qx::DecodeCredential(bytes)) {
    FUZZ_CHECK(qx::IsValidUtf8(*decoded));
    for (unsigned char c : *decoded) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    FUZZ_CHECK(Canonical(qx::EncodeCredential(*decoded)) == Canonical(bytes));
  }
  if (const auto decoded = qx::Base64Decode(bytes)) {
    std::string unfilled = bytes;
    while (!unfilled.empty() && unfilled.back() == '=') unfilled.pop_back();
    std::string again = qx::Base64Encode(*decoded);
    while (!again.empty() && again.back() == '=') again.pop_back();
    FUZZ_CHECK(again == unfilled);
  }
  FUZZ_CHECK(qx::Base64Decode(qx::Base64Encode(bytes)) == bytes);
  bool control = false;
  for (unsigned char c : bytes) control = control || c < 0x20 || c == 0x7F;
  FUZZ_CHECK(qx::DecodeCredential(qx::EncodeCredential(bytes)).has_value() == (qx::IsValidUtf8(bytes) && !control));

  // Code page 936 length as the client would count the converted text.
  if (const auto length = qx::CodePage936Length(bytes)) {
    FUZZ_CHECK(qx::IsValidUtf8(bytes));
    if (bytes.find('\0') == std::string::npos) FUZZ_CHECK(*length == Utf8ToLocal(bytes).size());
  }

  // Amounts.
  if (const auto cents = qx::ParseYuan(bytes)) {
    FUZZ_CHECK(*cents >= 0);
    FUZZ_CHECK(qx::ParseYuan(qx::YuanText(*cents)) == cents);
  }
  int64_t raw = 0;
  for (size_t i = 0; i < size && i < 8; ++i) raw = raw << 8 | data[i];
  const int64_t cents = (raw < 0 ? -(raw + 1) : raw) % 1000000000000LL;  // below 10^10 yuan
  FUZZ_CHECK(qx::ParseYuan(qx::YuanText(cents)) == cents);

  const std::string escaped = qx::HtmlEscape(bytes);
  FUZZ_CHECK(escaped.find_first_of("<>\"'") == std::string::npos);
  return 0;
}
