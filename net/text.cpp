#include "net/text.h"

#include <charconv>
#include <limits>

#include "net/c_numbers.h"

namespace {

// A GBK lead byte; the byte after it belongs to the same character.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool MatchesAt(std::string_view text, size_t i, std::string_view what, bool ignoreCase) {
  if (i + what.size() > text.size()) return false;
  for (size_t k = 0; k < what.size();) {
    unsigned char a = text[i + k], b = what[k];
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
  return (IsLeadByte(text[i]) && i + 1 < text.size()) ? i + 2 : i + 1;
}

// Index (from 0) of the first match at a character start at or after byte
// from; npos when none.
size_t FindIndex(std::string_view text, std::string_view what, size_t from, bool ignoreCase) {
  if (what.empty()) return std::string_view::npos;
  for (size_t i = 0; i < text.size(); i = NextChar(text, i)) {
    if (i >= from && MatchesAt(text, i, what, ignoreCase)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

Text TextFromBytes(const Bytes& bytes) { return Text(bytes.c_str()); }

bool IsCharStart(std::string_view text, size_t i) {
  size_t k = 0;
  while (k < i && k < text.size()) k = NextChar(text, k);
  return k == i;
}

int Find(std::string_view text, std::string_view what, int start, bool ignoreCase) {
  if (start < 1) start = 1;
  size_t i = FindIndex(text, what, static_cast<size_t>(start - 1), ignoreCase);
  return i == std::string_view::npos ? -1 : static_cast<int>(i) + 1;
}

int FindLast(std::string_view text, std::string_view what, int before, bool ignoreCase) {
  if (what.empty()) return -1;
  size_t limit = text.size();
  if (before > 0) limit = std::min(limit, static_cast<size_t>(before - 1));
  int found = -1;
  for (size_t i = 0; i < text.size(); i = NextChar(text, i)) {
    if (i + what.size() > limit) break;
    if (MatchesAt(text, i, what, ignoreCase)) found = static_cast<int>(i) + 1;
  }
  return found;
}

bool Contains(std::string_view text, std::string_view what, bool ignoreCase) {
  return FindIndex(text, what, 0, ignoreCase) != std::string_view::npos;
}

Text Replace(std::string_view text, std::string_view what, std::string_view with, bool ignoreCase) {
  if (what.empty()) return Text(text);
  Text out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (MatchesAt(text, i, what, ignoreCase)) {
      out.append(with);
      i += what.size();
    } else {
      size_t next = NextChar(text, i);
      out.append(text.substr(i, next - i));
      i = next;
    }
  }
  return out;
}

std::vector<Text> Split(std::string_view text, std::string_view separator) {
  std::vector<Text> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  size_t pieceStart = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (MatchesAt(text, i, separator, false)) {
      pieces.emplace_back(text.substr(pieceStart, i - pieceStart));
      i += separator.size();
      pieceStart = i;
    } else {
      i = NextChar(text, i);
    }
  }
  if (pieceStart < text.size()) pieces.emplace_back(text.substr(pieceStart));
  return pieces;
}

Text Join(const std::vector<Text>& pieces, std::string_view separator) {
  Text out;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) out.append(separator);
    out.append(pieces[k]);
  }
  return out;
}

Text Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  for (;;) {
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
    if (end > begin && text[end - 1] == ' ' && IsCharStart(text.substr(begin), end - 1 - begin)) {
      end -= 1;
    } else if (end >= begin + 2 && static_cast<unsigned char>(text[end - 2]) == 0xA1 &&
               static_cast<unsigned char>(text[end - 1]) == 0xA1 && IsCharStart(text.substr(begin), end - 2 - begin)) {
      end -= 2;
    } else {
      break;
    }
  }
  return Text(text.substr(begin, end - begin));
}

Text Left(std::string_view text, int count) {
  if (count <= 0) return {};
  return Text(text.substr(0, static_cast<size_t>(count)));
}

Text Right(std::string_view text, int count) {
  if (count <= 0) return {};
  size_t n = std::min(text.size(), static_cast<size_t>(count));
  return Text(text.substr(text.size() - n));
}

Text Mid(std::string_view text, int start, int count) {
  if (start < 1 || static_cast<size_t>(start) > text.size()) return {};
  if (count == 0 || count < -1) return {};
  size_t n = count < 0 ? std::string_view::npos : static_cast<size_t>(count);
  return Text(text.substr(static_cast<size_t>(start - 1), n));
}

int ToInt(std::string_view text) {
  // atoi's reading, but a number too large for an int stops at its bounds
  // (as the platform's atoi does) instead of wrapping around.
  long long value = CLocaleStrtoll(Text(text).c_str());
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

double ToNumber(std::string_view text) { return CLocaleStrtod(Text(text).c_str()); }

Text NumberText(double value) {
  // to_chars prints as printf does in the "C" locale.
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
  return error == std::errc() ? Text(buffer, end) : Text();
}

Text IntText(long long value) { return std::to_string(value); }

Text AsciiLower(std::string_view text) {
  Text out(text);
  for (size_t i = 0; i < out.size(); i = NextChar(out, i)) out[i] = FoldAscii(out[i]);
  return out;
}

Text AsciiUpper(std::string_view text) {
  Text out(text);
  for (size_t i = 0; i < out.size(); i = NextChar(out, i)) {
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 32);
  }
  return out;
}
