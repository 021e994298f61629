/*
 * Byte-string routines for GBK text with 1-based positions. Every search walks character starts
 * with NextChar, so a match never begins on a trail byte, and MatchesAt compares double-byte
 * characters exactly while folding only ASCII case. Find, FindLast, Contains, Replace and Split
 * build on these two helpers, and Trim uses the same walk to check character starts. Left, Right
 * and Mid cut by bytes without looking at characters, and number conversions read and print in the
 * C locale.
 */
#include "net/text.h"

#include <charconv>
#include <ostream>
#include <limits>

#include "net/c_numbers.h"

namespace {

// A GBK lead byte; the byte after it belongs to the same character.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Bytes outside A–Z, all GBK bytes included, come back unchanged.
unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool MatchesAt(std::string_view text, size_t i, std::string_view what, bool ignoreCase) {
  // Failing here keeps every later read, text[i+k+1] included, inside text.
  if (i + what.size() > text.size()) return false;
  for (size_t k = 0; k < what.size();) {
    unsigned char a = text[i + k], b = what[k];
    // A lead byte that is the last byte of what is compared as a lone byte.
    if (IsLeadByte(b) && k + 1 < what.size()) {
      // A double-byte character matches only itself, also when case is
      // ignored: its trail byte may look like a letter (乤 is 81 61, 丄 81 41).
      if (a != b || text[i + k + 1] != what[k + 1]) return false;
      k += 2;
    } else {
      if (ignoreCase ? FoldAscii(a) != FoldAscii(b) : a != b) return false;
      k += 1;
    }
  }
  return true;
}

// Steps from character start i to the next character start.
size_t NextChar(std::string_view text, size_t i) {
  // A lead byte at the very end counts as one byte, so the walk never steps past the end.
  return (IsLeadByte(text[i]) && i + 1 < text.size()) ? i + 2 : i + 1;
}

// Index (from 0) of the first match at a character start at or after byte
// from; npos when none.
size_t FindIndex(std::string_view text, std::string_view what, size_t from, bool ignoreCase) {
  if (what.empty()) return std::string_view::npos;
  // The walk starts at 0, not at from, to keep character boundaries; a from inside a double-byte
  // character moves on to the next start.
  for (size_t i = 0; i < text.size(); i = NextChar(text, i)) {
    if (i >= from && MatchesAt(text, i, what, ignoreCase)) return i;
  }
  return std::string_view::npos;
}

bool IsCharStartIn(std::string_view text, size_t i) {
  size_t k = 0;
  while (k < i && k < text.size()) k = NextChar(text, k);
  // True only when the walk from 0 lands exactly on i: in "\xB0\xA1a", 1 is false and 2 is true.
  return k == i;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.bytes(); }

// The string view stops at the first zero byte.
Text TextFromBytes(const Bytes& bytes) { return Text(std::string_view(bytes.c_str())); }

std::string Utf8FromBytes(const Bytes& bytes) { return std::string(bytes.c_str()); }

bool IsCharStart(const Text& text, size_t i) { return IsCharStartIn(text.view(), i); }

int Find(const Text& text, const Text& what, int start, bool ignoreCase) {
  // Starts below 1 count as 1; e.g. Find("a:b", ":") gives 2, and a miss gives -1.
  if (start < 1) start = 1;
  size_t i = FindIndex(text.view(), what.view(), static_cast<size_t>(start - 1), ignoreCase);
  return i == std::string_view::npos ? -1 : static_cast<int>(i) + 1;
}

int FindLast(const Text& text, const Text& what, int before, bool ignoreCase) {
  if (what.empty()) return -1;
  size_t limit = text.size();
  // A match must end before byte before: FindLast("a:b:", ":", 4) gives 2.
  if (before > 0) limit = std::min(limit, static_cast<size_t>(before - 1));
  int found = -1;
  for (size_t i = 0; i < text.size(); i = NextChar(text.view(), i)) {
    // Later starts would overrun too, so the walk stops.
    if (i + what.size() > limit) break;
    if (MatchesAt(text.view(), i, what.view(), ignoreCase)) found = static_cast<int>(i) + 1;
  }
  return found;
}

bool Contains(const Text& text, const Text& what, bool ignoreCase) {
  return FindIndex(text.view(), what.view(), 0, ignoreCase) != std::string_view::npos;
}

Text Replace(const Text& text, const Text& what, const Text& with, bool ignoreCase) {
  // An empty pattern would never advance, so the text comes back unchanged.
  if (what.empty()) return text;
  const std::string_view from = text.view();
  std::string out;
  out.reserve(from.size());
  size_t i = 0;
  while (i < from.size()) {
    if (MatchesAt(from, i, what.view(), ignoreCase)) {
      out.append(with.view());
      // Inserted text is not searched again; the scan resumes after the match.
      i += what.size();
    } else {
      size_t next = NextChar(from, i);
      out.append(from.substr(i, next - i));
      i = next;
    }
  }
  return Text(std::move(out));
}

std::vector<Text> Split(const Text& text, const Text& separator) {
  std::vector<Text> pieces;
  // Empty text gives no pieces, a trailing separator adds no empty piece ("a;b;" gives "a","b"),
  // but a leading one does (";a" gives "","a").
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  const std::string_view from = text.view();
  size_t pieceStart = 0;
  size_t i = 0;
  while (i < from.size()) {
    if (MatchesAt(from, i, separator.view(), false)) {
      pieces.emplace_back(from.substr(pieceStart, i - pieceStart));
      i += separator.size();
      pieceStart = i;
    } else {
      i = NextChar(from, i);
    }
  }
  if (pieceStart < from.size()) pieces.emplace_back(from.substr(pieceStart));
  return pieces;
}

Text Join(const std::vector<Text>& pieces, const Text& separator) {
  Text out;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) out += separator;
    out += pieces[k];
  }
  return out;
}

Text Trim(const Text& textIn) {
  const std::string_view text = textIn.view();
  size_t begin = 0, end = text.size();
  for (;;) {
    // Leading spaces and A1 A1 pairs are stripped in any mix; tabs stay.
    if (begin < end && text[begin] == ' ') {
      begin += 1;
    } else if (begin + 1 < end && static_cast<unsigned char>(text[begin]) == 0xA1 &&
               static_cast<unsigned char>(text[begin + 1]) == 0xA1) {
      begin += 2;
    } else {
      break;
    }
  }
  for (;;) {
    // At the end a space or pair goes only if it starts a character, so a double-byte character
    // ending in A1 keeps its trail byte.
    if (end > begin && text[end - 1] == ' ' && IsCharStartIn(text.substr(begin), end - 1 - begin)) {
      end -= 1;
    } else if (end >= begin + 2 && static_cast<unsigned char>(text[end - 2]) == 0xA1 &&
               static_cast<unsigned char>(text[end - 1]) == 0xA1 &&
               IsCharStartIn(text.substr(begin), end - 2 - begin)) {
      end -= 2;
    } else {
      break;
    }
  }
  return Text(text.substr(begin, end - begin));
}

Text Left(const Text& text, int count) {
  // count is in bytes and may split a double-byte character; a count past the end gives the whole
  // text.
  if (count <= 0) return {};
  return Text(text.view().substr(0, static_cast<size_t>(count)));
}

Text Right(const Text& text, int count) {
  if (count <= 0) return {};
  size_t n = std::min(text.size(), static_cast<size_t>(count));
  return Text(text.view().substr(text.size() - n));
}

Text Mid(const Text& text, int start, int count) {
  // Mid("abc", 2) gives "bc"; count -1 means to the end, other negatives and starts past the end
  // give "".
  if (start < 1 || static_cast<size_t>(start) > text.size()) return {};
  if (count == 0 || count < -1) return {};
  size_t n = count < 0 ? std::string_view::npos : static_cast<size_t>(count);
  return Text(text.view().substr(static_cast<size_t>(start - 1), n));
}

int ToInt(const Text& text) {
  // atoi's reading, but a number too large for an int stops at its bounds
  // (as the platform's atoi does) instead of wrapping around.
  long long value = CLocaleStrtoll(text.c_str());
  // E.g. "3000000000" gives 2147483647.
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

double ToNumber(const Text& text) { return CLocaleStrtod(text.c_str()); }

Text NumberText(double value) {
  // to_chars prints as printf does in the "C" locale.
  char buffer[64];
  // Thirteen significant digits, general form: 0.1 prints "0.1", 1e20 prints "1e+20".
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
  return error == std::errc() ? Text(std::string_view(buffer, end)) : Text();
}

Text IntText(long long value) { return Text(std::to_string(value)); }

Text AsciiLower(const Text& text) {
  Text out = text;
  // Only character starts are folded, so a trail byte in A–Z stays.
  for (size_t i = 0; i < out.size(); i = NextChar(out.view(), i)) out[i] = FoldAscii(out[i]);
  return out;
}

Text AsciiUpper(const Text& text) {
  Text out = text;
  for (size_t i = 0; i < out.size(); i = NextChar(out.view(), i)) {
    // As above, a trail byte in a–z is left alone.
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
  }
  return out;
}
