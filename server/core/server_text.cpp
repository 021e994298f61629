/*
 * Text helpers for the server's requests, pages and terminal output. They cover percent-decoding
 * and query splitting, Base64 and its credential variant, and UTF-8 checks, cleaning, counting and
 * escaping. Byte lengths in code page 936 come through iconv, and amounts are handled in whole
 * cents. The UTF-8 routines share NextCodePoint, which in turn relies on IsValidUtf8. A broken
 * byte is handled one byte at a time: it counts as one character, becomes one U+FFFD when cleaned,
 * or prints as \xNN when escaped.
 */
#include "server/core/server_text.h"

#include <charconv>

#include "net/encodings.h"
#include "net/text.h"
#include "server/core/html.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace qx {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 for any non-hex character; PercentDecodeInto then copies the '%' through unchanged.
  return -1;
}

}  // namespace

namespace {
void PercentDecodeInto(std::string& out, std::string_view text) {
  // Clears but keeps capacity, so ParseQueryInto can reuse the strings of an earlier parse.
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after '%'. A short or non-hex sequence such as "%4" or "%zz" stays
    // literal, and '+' is not turned into a space.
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
}
}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  PercentDecodeInto(out, text);
  return out;
}

Query ParseQuery(std::string_view query) {
  Query pairs;
  ParseQueryInto(query, pairs);
  return pairs;
}

void ParseQueryInto(std::string_view query, Query& pairs) {
  size_t used = 0;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pieces from "&&" or a trailing '&' are skipped. A piece without '=' gets an empty
    // value, so "a=1&&b" gives ("a","1") and ("b","").
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    // Grows only when needed and reuses existing pairs; the resize below drops any left over from
    // a longer earlier query.
    if (used == pairs.size()) pairs.emplace_back();
    PercentDecodeInto(pairs[used].first, key);
    PercentDecodeInto(pairs[used].second, value);
    ++used;
  }
  pairs.resize(used);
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
  // At most two '=' are stripped; a third stays and is then rejected as outside the alphabet.
  while (!text.empty() && text.back() == '=' && fill < 2) {
    text.remove_suffix(1);
    ++fill;
  }
  // One leftover character carries only six bits, less than a byte, so no length of that form is
  // valid.
  if (text.size() % 4 == 1) return std::nullopt;
  // Padding, when present, must bring the length to a multiple of four. Four characters with two
  // '=' pass; three characters with one '=' do not.
  if (fill > 0 && (text.size() + fill) % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = ::Base64AlphabetIndex(static_cast<unsigned char>(c));
    if (v < 0) return std::nullopt;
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
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else
      return false;
    // The continuation bytes must all lie inside the text; a sequence cut off at the end fails.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      uint8_t d = uint8_t(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and the UTF-16 surrogate range.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

namespace {

// Decodes one UTF-8 character at text[i]; its length, 0 when broken.
size_t NextCodePoint(std::string_view text, size_t i, uint32_t& cp) {
  uint8_t c = uint8_t(text[i]);
  size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
  // A lead byte of the form 10xxxxxx or 11111xxx, or a sequence running past the end, counts as
  // broken.
  if (n == 4 || (n > 0 && i + n >= text.size())) return 0;
  // Reuses the full validation on just this character, so overlongs and surrogates are broken here
  // too.
  if (n > 0 && !IsValidUtf8(text.substr(i, n + 1))) return 0;
  cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k <= n; ++k) cp = (cp << 6) | (uint8_t(text[i + k]) & 0x3F);
  return n + 1;
}

// Unicode 15 general categories Cc and Cf.
bool IsControlOrFormat(uint32_t cp) {
  struct Range {
    uint32_t first, last;
  };
  static constexpr Range kRanges[] = {{0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
                                      {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
                                      {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
                                      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
                                      {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
                                      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}};
  for (const Range& r : kRanges)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

}  // namespace

bool HasControlOrFormat(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = 0;
    size_t n = NextCodePoint(utf8, i, cp);
    // Broken UTF-8 counts as a control, so the answer is true for any text IsValidUtf8 rejects.
    if (n == 0 || IsControlOrFormat(cp)) return true;
    i += n;
  }
  return false;
}

bool SoundNewAccount(std::string_view utf8) {
  // Refuses an empty name, any control or format character, and broken UTF-8.
  if (utf8.empty() || HasControlOrFormat(utf8)) return false;
  const std::string_view kIdeographicSpace = "\u3000";
  // A leading or trailing ASCII space or ideographic space (U+3000) is refused; blanks inside are
  // allowed.
  for (std::string_view blank : {std::string_view(" "), kIdeographicSpace})
    if (utf8.starts_with(blank) || utf8.ends_with(blank)) return false;
  return true;
}

std::string TerminalSafe(std::string_view text) {
  std::string out;
  char buffer[16];
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t n = NextCodePoint(text, i, cp);
    if (n == 0) {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", unsigned(uint8_t(text[i])));
      out += buffer;
      ++i;
      continue;
    }
    // Backslashes are doubled so a literal "\x41" in the text cannot be mistaken for an escape
    // written here.
    if (cp == '\\') {
      out += "\\\\";
    } else if (IsControlOrFormat(cp)) {
      std::snprintf(buffer, sizeof buffer, cp < 0x80 ? "\\x%02X" : "\\u{%04X}", unsigned(cp));
      out += buffer;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string CleanUtf8(std::string_view text, size_t maxChars) {
  std::string out;
  out.reserve(std::min(text.size(), maxChars * 4));
  for (size_t i = 0, chars = 0; i < text.size() && chars < maxChars; ++chars) {
    uint32_t cp = 0;
    size_t n = NextCodePoint(text, i, cp);
    // NUL becomes U+FFFD as well. A broken byte advances one byte, and each replacement counts
    // toward maxChars.
    if (n == 0 || cp == 0) {
      out += "\uFFFD";
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

size_t CharCount(std::string_view text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++chars) {
    uint32_t cp = 0;
    size_t n = NextCodePoint(text, i, cp);
    // A broken byte counts as one character, matching how CleanUtf8 and TerminalSafe step over it.
    i += n == 0 ? 1 : n;
  }
  return chars;
}

std::string TerminalSafe(std::string_view text, size_t maxChars) {
  size_t end = 0;
  // Finds the byte end of the first maxChars characters, stepping broken bytes one at a time as
  // CharCount does.
  for (size_t chars = 0; end < text.size() && chars < maxChars; ++chars) {
    uint32_t cp = 0;
    size_t n = NextCodePoint(text, end, cp);
    end += n == 0 ? 1 : n;
  }
  if (end >= text.size()) return TerminalSafe(text);
  // The suffix gives the full byte size. A 300-byte text cut at 10 characters ends in "…(300
  // bytes)".
  return TerminalSafe(text.substr(0, end)) + "…(" + std::to_string(text.size()) + " bytes)";
}

std::optional<std::string> DecodeCredential(std::string_view value) {
  std::string base64(value);
  // Credential text uses '@' where standard Base64 uses '+'; EncodeCredential makes the opposite
  // swap.
  for (char& c : base64)
    if (c == '@') c = '+';
  auto bytes = Base64Decode(base64);
  if (!bytes || !IsValidUtf8(*bytes)) return std::nullopt;
  // Decoded bytes must be valid UTF-8 without C0 controls or DEL.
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
  // Each character takes at most two bytes in GBK and at least one in UTF-8, so twice the input
  // plus slack always holds the output.
  std::string out(in.size() * 2 + 8, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // A character GBK cannot represent makes the call fail; that yields nullopt rather than a
  // partial count.
  if (rc == size_t(-1) || inLeft != 0) return std::nullopt;
  return out.size() - outLeft;
}

// The client's own number printing, so both read an amount alike; its digits
// are the same bytes in UTF-8.
std::string YuanText(int64_t cents) { return NumberText(double(cents) / 100.0).bytes(); }

std::optional<int64_t> ParseYuan(std::string_view text) {
  // At most ten whole digits and two fraction digits. 9999999999 yuan is 999999999900 cents, well
  // inside int64.
  if (text.empty() || text.size() > 16) return std::nullopt;
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty() || whole.size() > 10) return std::nullopt;
  // "12." and "1.234" are refused; a fraction needs one or two digits.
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
    // The first fraction digit counts ten cents and the second one cent: "12.5" gives 1250,
    // "12.05" gives 1205.
    cents += (c - '0') * scale;
    scale /= 10;
  }
  return cents;
}

std::string HtmlEscape(std::string_view text) { return Html(text).str(); }

std::optional<double> ParseShare(std::string_view text) {
  double share = -1;
  const char* const end = text.data() + text.size();
  const auto [used, error] = std::from_chars(text.data(), end, share);
  // The whole text must parse as one number in [0, 1]. The negated test also rejects NaN.
  if (error != std::errc() || used != end || !(share >= 0 && share <= 1)) return std::nullopt;
  return share;
}

bool IsShareText(std::string_view text) {
  const size_t dot = text.find('.');
  // Beyond ParseShare, allows only digits and one point, with at most six decimals. Forms like
  // "1e-3" and "-0" are refused here.
  return ParseShare(text) && text.find_first_not_of("0123456789.") == std::string_view::npos &&
         (dot == std::string_view::npos || text.size() - dot - 1 <= 6);
}

}  // namespace qx
