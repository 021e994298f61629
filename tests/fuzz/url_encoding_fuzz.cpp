// Percent-encoding: any text decodes without harm, and decoding what the
// encoder made gives the text back, with and without the UTF-8 step.
#include "net/codepage.h"
#include "net/encodings.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const Text text = fuzz::TextOf(data, size);

  const Text decoded = UrlDecode(text, false);
  FUZZ_CHECK(decoded.size() <= text.size());
  FUZZ_CHECK(decoded.bytes().find('\0') == std::string::npos);
  FUZZ_CHECK(UrlDecode(text, true).bytes().find('\0') == std::string::npos);

  for (bool keepSafe : {true, false}) {
    const Text encoded = UrlEncode(text, keepSafe, false);
    FUZZ_CHECK(
        encoded.bytes().find_first_not_of(keepSafe ? "%0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-."
                                                   : "%0123456789ABCDEF") == std::string::npos);
    FUZZ_CHECK(UrlDecode(encoded, false) == text);
    // Valid text (as a conversion gives it) survives the UTF-8 road too.
    const Text valid = Utf8ToLocal(LocalToUtf8(text));
    FUZZ_CHECK(UrlDecode(UrlEncode(valid, keepSafe, true), true) == valid);
  }
  return 0;
}
