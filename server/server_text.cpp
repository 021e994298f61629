/*
 * Text helpers for the request layer: query strings are split on "&" and "=" and percent-decoded
 * into an ordered list that QueryValue searches; credentials are Base64 with "@" in place of "+"
 * and must decode to printable UTF-8; their length is measured in GBK bytes through iconv; money
 * moves as integer cents between yuan text and numbers; HTML escaping is also provided.
 * DecodeCredential runs Base64Decode, then IsValidUtf8, then the control-byte check, and any
 * failure yields nullopt.
 */
#include "server/server_text.h"

#include "net/encodings.h"
#include "net/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace qx {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Only a "%" followed by two hex digits is decoded; anything else, such as "%4G" or a "%" near the
// end, is copied as is, and "+" is not turned into a space.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

Query ParseQuery(std::string_view query) {
  Query pairs;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pieces from "&&" or a trailing "&" are skipped; a piece with no "=" keeps its key with
    // an empty value.
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    pairs.emplace_back(PercentDecode(key), PercentDecode(value));
  }
  return pairs;
}

std::optional<std::string> QueryValue(const Query& query, std::string_view key) {
  // The first occurrence wins, so a repeated key cannot override a checked one.
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return std::nullopt;
}

std::string Base64Encode(std::string_view bytes) { return ::Base64Encode(Bytes(bytes)); }

std::optional<std::string> Base64Decode(std::string_view text) {
  size_t fill = 0;
  // At most two "=" are stripped; a third one stays and fails the alphabet check.
  while (!text.empty() && text.back() == '=' && fill < 2) {
    text.remove_suffix(1);
    ++fill;
  }
  // A length of 1 modulo 4 leaves fewer than 8 bits for the last byte, which no encoding produces;
  // unpadded input of the other lengths is accepted.
  if (text.size() % 4 == 1) return std::nullopt;
  if (fill > 0 && (text.size() + fill) % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = ::Base64AlphabetIndex(static_cast<unsigned char>(c));
    if (v < 0) return std::nullopt;
    // acc keeps only the low 32 bits as it shifts, which is enough because at most 8+6 of its bits
    // are ever read.
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Leftover bits must be zero in canonical Base64.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = uint8_t(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
    else return false;
    // The sequence's last byte, at i+n, must lie inside the string, so a lead byte at the end is
    // refused.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      uint8_t d = uint8_t(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are refused, as are stray
    // continuation bytes and lead bytes 0xF8 and above (above).
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::optional<std::string> DecodeCredential(std::string_view value) {
  std::string base64(value);
  for (char& c : base64)
    if (c == '@') c = '+';
  auto bytes = Base64Decode(base64);
  if (!bytes || !IsValidUtf8(*bytes)) return std::nullopt;
  // Control bytes and DEL are refused; bytes above 0x7F are allowed, since they already passed the
  // UTF-8 check.
  for (unsigned char c : *bytes)
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  return bytes;
}

std::string EncodeCredential(std::string_view utf8) {
  std::string out = Base64Encode(utf8);
  for (char& c : out)
    if (c == '+') c = '@';
  return out;
}

std::optional<size_t> CodePage936Length(std::string_view utf8) {
  if (utf8.empty()) return 0;
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == iconv_t(-1)) return std::nullopt;
  std::string in(utf8);
  // Each UTF-8 character gives at most two GBK bytes and takes at least one byte of input, so
  // twice the input plus slack cannot overflow.
  std::string out(in.size() * 2 + 8, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // A character with no GBK mapping makes iconv fail, which counts as unmeasurable. Example: "张三"
  // is 6 UTF-8 bytes but 4 GBK bytes.
  if (rc == size_t(-1) || inLeft != 0) return std::nullopt;
  return out.size() - outLeft;
}

// Example: 1250 cents becomes 12.5, which NumberText then formats.
std::string YuanText(int64_t cents) { return NumberText(double(cents) / 100.0); }

std::optional<int64_t> ParseYuan(std::string_view text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  // At most 10 whole digits and 2 fraction digits, so 9999999999.99 yuan still fits in int64
  // cents; no sign or leading "." is accepted.
  if (whole.empty() || whole.size() > 10) return std::nullopt;
  if (dot != std::string_view::npos && (frac.empty() || frac.size() > 2)) return std::nullopt;
  int64_t cents = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    cents = cents * 10 + (c - '0');
  }
  cents *= 100;
  int64_t scale = 10;
  for (char c : frac) {
    if (c < '0' || c > '9') return std::nullopt;
    // The first fraction digit counts tens of cents and the second single cents: "3.5" gives 350,
    // "3.05" gives 305.
    cents += (c - '0') * scale;
    scale /= 10;
  }
  return cents;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace qx
