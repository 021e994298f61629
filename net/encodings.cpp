/*
 * Implements Base64 in both directions, the credential form, and percent-encoding and decoding.
 * The decoder carries slot values from one group to the next and trims its output by where the
 * last group stopped. The other functions are single passes over the bytes.
 */
#include "net/encodings.h"

#include "net/codepage.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsUrlSafe(unsigned char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

int Base64AlphabetIndex(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string Base64Encode(const Bytes& bytes) {
  const size_t n = bytes.size();
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    unsigned b0 = static_cast<unsigned char>(bytes[i]);
    unsigned b1 = i + 1 < n ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    unsigned b2 = i + 2 < n ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    out.push_back(kAlphabet[b0 >> 2]);
    // Example: the single byte 'M' (0x4D = 77) gives 77 >> 2 = 19, which is 'T', and (77 & 3) << 4
    // = 16, which is 'Q'. Two "=" follow, giving "TQ==".
    out.push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    out.push_back(i + 1 < n ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=');
    out.push_back(i + 2 < n ? kAlphabet[b2 & 63] : '=');
  }
  return out;
}

Bytes Base64Decode(const Text& text) {
  // Removes ASCII spaces, the code page 936 full-width space and CR LF pairs. A lone CR or LF
  // stays, and as a byte outside the alphabet it ends its group.
  Text cleaned = Replace(Replace(Replace(text, " ", ""), Local("　"), ""), "\r\n", "");
  const size_t length = cleaned.size();
  const size_t groups = (length + 3) / 4;
  Bytes out;
  out.reserve(groups * 3);
  unsigned slots[4] = {0, 0, 0, 0};
  int stoppedAt = 0;  // slot (1..4) where the last group's scan stopped, 0: none
  for (size_t g = 0; g < groups; ++g) {
    stoppedAt = 0;
    for (int k = 0; k < 4; ++k) {
      size_t position = g * 4 + static_cast<size_t>(k);
      if (position >= length) {
        slots[k] = 0;
        continue;
      }
      unsigned char c = cleaned[position];
      int index = Base64AlphabetIndex(c);
      if (index >= 0) {
        slots[k] = static_cast<unsigned>(index);
      } else {
        slots[k] = c;
        stoppedAt = k + 1;
        break;
      }
    }
    // Example "TQ==": slots 19 and 16, then "=" stops the scan at slot 3. The first byte is 19*4 |
    // 16/16 = 77. The trim below then removes 5 - 3 = 2 of the three bytes, leaving 'M'.
    out.push_back(static_cast<char>(((slots[0] * 4) | (slots[1] / 16)) & 0xFF));
    out.push_back(static_cast<char>(((slots[1] * 16) | (slots[2] / 4)) & 0xFF));
    out.push_back(static_cast<char>(((slots[2] * 64) | slots[3]) & 0xFF));
  }
  // Only the last group's stop counts, because stoppedAt is reset per group; a group that stopped
  // earlier in the text keeps all three of its bytes.
  if (stoppedAt > 0) out.resize(out.size() - std::min(out.size(), size_t(5 - stoppedAt)));
  return out;
}

Text EncodeCredential(const Text& text) {
  if (text.empty()) return {};
  // Only "+" is replaced; "/" and "=" from the Base64 stay as they are.
  return Replace(Text(Base64Encode(LocalToUtf8(text))), "+", "@");
}

Text UrlEncode(const Text& text, bool keepSafe, bool utf8First) {
  if (text.empty()) return {};
  const Bytes bytes = utf8First ? LocalToUtf8(text) : text.bytes();
  Text out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    if (keepSafe && IsUrlSafe(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // Example: byte 0xD6 becomes "%D6". With keepSafe false even letters are escaped, so "a"
      // gives "%61".
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 15]);
    }
  }
  return out;
}

Text UrlDecode(const Text& text, bool fromUtf8) {
  Bytes out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digit positions must exist and be hex, so "%4G" copies "%" and goes on with "4".
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  // Decoded bytes end at their first zero either way; fromUtf8 says how to read them.
  const Text decoded = TextFromBytes(out);
  return fromUtf8 ? Utf8ToLocal(decoded.view()) : decoded;
}
