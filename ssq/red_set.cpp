#include "ssq/red_set.h"

#include "ssq/draw.h"

namespace ssq {

RedSet RedSetOf(std::span<const int> reds) {
  RedSet set = 0;
  for (int red : reds)
    if (red >= 1 && red <= kRedCount) set |= RedSet{1} << red;
  return set;
}

std::vector<int> RedsOf(RedSet reds) {
  std::vector<int> out;
  out.reserve(SizeOf(reds));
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

RedsParse ParseReds(std::string_view text) {
  RedsParse parse;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n') {
      ++pos;
      continue;
    }
    if (text.substr(pos, 3) == "、" || text.substr(pos, 3) == "，") {
      pos += 3;
      continue;
    }
    if (c < '0' || c > '9') return {0, "“" + std::string(text.substr(pos, 1)) + "”不是号码"};
    int value = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (++digits > 2) return {0, "号码只有一到两位数字"};
      value = value * 10 + (text[pos++] - '0');
    }
    if (value < 1 || value > kRedCount) return {0, "红球" + std::to_string(value) + "不在01-33之间"};
    if (Holds(parse.reds, value)) return {0, "红球" + std::to_string(value) + "重复了"};
    parse.reds |= RedSet{1} << value;
  }
  return parse;
}

}  // namespace ssq
