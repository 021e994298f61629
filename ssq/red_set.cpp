/*
 * Converts reds between bitmasks, ascending lists and two-digit text, and parses typed numbers
 * into a mask. ParseReds and ParseBlues share ParseNumbers and differ only in the highest number
 * allowed and the ball named in messages. ParseNumbers stops at the first problem and returns an
 * empty set together with that message.
 */
#include "ssq/red_set.h"

#include "ssq/draw.h"

namespace ssq {

RedSet RedSetOf(std::span<const int> reds) {
  RedSet set = 0;
  // Numbers outside 1..33 are skipped without an error.
  for (int red : reds)
    if (red >= 1 && red <= kRedCount) set |= RedSet{1} << red;
  return set;
}

std::vector<int> RedsOf(RedSet reds) {
  std::vector<int> out;
  out.reserve(SizeOf(reds));
  // Masking drops bit 0 and any bit above 33. Each step clears the lowest set bit, so 0b1010
  // yields 1 and then 3.
  for (RedSet rest = reds & kAllReds; rest; rest &= rest - 1) out.push_back(std::countr_zero(rest));
  return out;
}

std::string FormatReds(RedSet reds) {
  std::string out;
  for (int red : RedsOf(reds)) {
    if (!out.empty()) out += ' ';
    out += static_cast<char>('0' + red / 10);
    out += static_cast<char>('0' + red % 10);
  }
  return out;
}

namespace {

// The character at text[pos] as typed: a whole UTF-8 sequence ("１" is three
// bytes), or U+FFFD for a byte that starts none, so a message never quotes
// half a character.
std::string CharacterAt(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  // A continuation byte or an unknown lead byte gets length 0 and is shown as U+FFFD.
  const size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
  bool whole = length > 0 && pos + length <= text.size();
  for (size_t i = 1; whole && i < length; ++i) whole = (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80;
  return whole ? std::string(text.substr(pos, length)) : "\uFFFD";
}

RedsParse ParseNumbers(std::string_view text, int most, std::string_view ball) {
  RedsParse parse;
  const std::string range = "不在01-" + std::to_string(most) + "之间";
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n') {
      ++pos;
      continue;
    }
    // The ideographic comma and the full-width comma are each three bytes in UTF-8.
    if (text.substr(pos, 3) == "、" || text.substr(pos, 3) == "，") {
      pos += 3;
      continue;
    }
    if (c < '0' || c > '9') return {0, "“" + CharacterAt(text, pos) + "”不是号码"};
    int value = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // A third digit fails here, so "007" is refused, while "0" or "00" reaches value 0 and fails
      // the range check.
      if (++digits > 2) return {0, "号码只有一到两位数字"};
      value = value * 10 + (text[pos++] - '0');
    }
    if (value < 1 || value > most) return {0, std::string(ball) + std::to_string(value) + range};
    if (Holds(parse.reds, value)) return {0, std::string(ball) + std::to_string(value) + "重复了"};
    parse.reds |= RedSet{1} << value;
  }
  return parse;
}

}  // namespace

RedsParse ParseReds(std::string_view text) { return ParseNumbers(text, kRedCount, "红球"); }

RedsParse ParseBlues(std::string_view text) { return ParseNumbers(text, kBlueCount, "蓝球"); }

}  // namespace ssq
