// The wallet's Base64 decoder on any text, and the round trips of the
// encoder: standard Base64 decodes to its bytes; without the "=" fill up to
// two zero bytes follow; the credential form uses only URL-safe characters.
#include "net/codepage.h"
#include "net/encodings.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const Bytes bytes = fuzz::BytesOf(data, size);
  const Text text = fuzz::TextOf(data, size);

  const Bytes decoded = Base64Decode(text);
  FUZZ_CHECK(decoded.size() <= (text.size() + 3) / 4 * 3);

  const std::string encoded = Base64Encode(bytes);
  FUZZ_CHECK(encoded.size() == (bytes.size() + 2) / 3 * 4);
  FUZZ_CHECK(Base64Decode(Text(encoded)) == bytes);
  Text unfilled(encoded);
  while (!unfilled.empty() && unfilled.back() == '=') unfilled.pop_back();
  const Bytes loose = Base64Decode(unfilled);
  FUZZ_CHECK(loose.compare(0, bytes.size(), bytes) == 0);
  FUZZ_CHECK(loose.size() - bytes.size() <= 2 && loose.find_first_not_of('\0', bytes.size()) == Bytes::npos);
  // Blanks and line breaks between the characters change nothing.
  Text spaced;
  for (size_t i = 0; i < encoded.size(); ++i) spaced += Text(i % 4 == 0 ? " \r\n" : "") + Text(encoded.substr(i, 1));
  FUZZ_CHECK(Base64Decode(spaced) == bytes);

  const Text credential = EncodeCredential(text);
  FUZZ_CHECK(credential.bytes().find_first_not_of(
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@/=") == std::string::npos);
  FUZZ_CHECK(Utf8FromBytes(Base64Decode(Replace(credential, "@", "+"))) == LocalToUtf8(text));
  return 0;
}
