/*
 * Parses a typed ticket line into a Ticket, formats it back, and counts and lists its bets.
 * SplitWords decodes the line as UTF-8 and cuts it into words: numbers of one or two digits, 胆, 拖,
 * plus signs and bad words. Check validates these in a fixed order and returns the first problem
 * as a Chinese message; it fills the ticket with sorted groups only when it finds none. BetCount
 * and ExpandBets both take 6 − bankers reds from the draggers for each bet and pair each choice
 * with every blue.
 */
#include "ssq/ticket.h"

#include <algorithm>

#include "ssq/draw.h"

namespace ssq {
namespace {

// One word of a ticket line after the separators are gone.
struct Word {
  // Words start as Bad; flush promotes a word to Number only when it holds one or two digits.
  enum Kind { Number, Banker, Dragger, Plus, Bad } kind = Bad;
  std::string text;  // as typed, full-width digits turned into ASCII
  int value = 0;
};

// The value lies above 0x10FFFF, so no decoded code point can equal it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point at pos and advances pos; kInvalid for a byte sequence
// that is not UTF-8 (stray continuation, truncated, overlong, surrogate).
char32_t NextCodePoint(std::string_view s, size_t& pos) {
  // pos always moves past the lead byte, so a loop over the text cannot stall.
  const auto lead = static_cast<unsigned char>(s[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
    least = 0x10000;
  } else
    return kInvalid;
  for (int i = 0; i < extra; ++i) {
    if (pos >= s.size()) return kInvalid;
    const auto next = static_cast<unsigned char>(s[pos]);
    if ((next & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (next & 0x3F);
    ++pos;
  }
  // Rejects overlong forms such as C0 80, which decodes to 0 while least is 0x80; it also rejects
  // values past U+10FFFF and UTF-16 surrogates.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The ASCII colon is only a separator here, so it never divides reds from blues.
bool IsSeparator(char32_t cp) {
  switch (cp) {
    case U' ':
    case U'\t':
    case U'\r':
    case U'\n':
    case U'\v':
    case U'\f':
    case U',':
    case U':':
    case U'\u3000':  // full-width space
    case U'\uFF0C':  // ，
    case U'\u3001':  // 、
    case U'\uFF1A':  // ：
      return true;
    default:
      return false;
  }
}

// The full-width plus and the vertical bar in both widths also divide reds from blues.
bool IsPlus(char32_t cp) { return cp == U'+' || cp == U'\uFF0B' || cp == U'|' || cp == U'\uFF5C'; }

std::string Quoted(std::string_view text) { return "“" + std::string(text) + "”"; }

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

// Splits a line into words; false when it is not UTF-8.
bool SplitWords(std::string_view line, std::vector<Word>& words) {
  Word current;
  bool open = false;
  bool digitsOnly = true;
  int shownCodePoints = 0;
  auto flush = [&] {
    if (!open) return;
    // Full-width digits are already ASCII at this point, so the byte count equals the digit count.
    // stoi sees one or two digits and nothing else.
    if (digitsOnly && current.text.size() <= 2) {
      current.kind = Word::Number;
      current.value = std::stoi(current.text);
    }
    words.push_back(std::move(current));
    current = Word{};
    open = false;
    digitsOnly = true;
    shownCodePoints = 0;
  };
  size_t pos = 0;
  while (pos < line.size()) {
    const char32_t cp = NextCodePoint(line, pos);
    if (cp == kInvalid) return false;
    if (IsSeparator(cp)) {
      flush();
    } else if (IsPlus(cp)) {
      flush();
      words.push_back({Word::Plus, "+", 0});
    } else if (cp == U'胆' || cp == U'拖') {
      flush();
      words.push_back({cp == U'胆' ? Word::Banker : Word::Dragger, cp == U'胆' ? "胆" : "拖", 0});
      // "胆码" and "拖码" read like "胆" and "拖".
      size_t after = pos;
      // after is a copy, so the peek consumes 码 only when it is there; an invalid sequence is left
      // for the main loop to reject.
      if (after < line.size() && NextCodePoint(line, after) == U'码') pos = after;
    } else {
      open = true;
      char32_t shown = cp;
      // Full-width ０–９ become ASCII digits, so "１２" reads as 12.
      if (cp >= U'\uFF10' && cp <= U'\uFF19') shown = U'0' + (cp - U'\uFF10');
      if (shown < U'0' || shown > U'9') digitsOnly = false;
      // A long bad word is shown cut short; the message must stay readable.
      if (++shownCodePoints <= 12)
        AppendUtf8(current.text, shown);
      else if (shownCodePoints == 13)
        current.text += "…";
    }
  }
  flush();
  return true;
}

// The checks run in a fixed order, so the message names the first problem a reader meets: bad
// words, the plus sign, the marks, ranges, duplicates, then counts. ticket is written only after
// every check has passed.
std::string Check(const std::vector<Word>& words, Ticket& ticket) {
  if (words.empty()) return "没有号码";
  for (const Word& w : words) {
    if (w.kind != Word::Bad) continue;
    bool digits = std::all_of(w.text.begin(), w.text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // An all-digit Bad word has more than two digits.
    if (digits) return Quoted(w.text) + "不是号码：号码是一到两位数字";
    return Quoted(w.text) + "不是号码";
  }
  int plusCount = 0, bankerMarks = 0, draggerMarks = 0;
  size_t plusAt = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    switch (words[i].kind) {
      case Word::Plus:
        if (plusCount++ == 0) plusAt = i;
        break;
      case Word::Banker:
        ++bankerMarks;
        break;
      case Word::Dragger:
        ++draggerMarks;
        break;
      default:
        break;
    }
  }
  if (plusCount == 0) return "缺少“+”：红球和蓝球之间用“+”隔开";
  if (plusCount > 1) return "“+”只能有一个";
  for (size_t i = plusAt + 1; i < words.size(); ++i) {
    if (words[i].kind == Word::Banker || words[i].kind == Word::Dragger) return "“胆”“拖”只能写在“+”前面的红球里";
  }
  if (bankerMarks > 1) return "“胆”只能有一个";
  if (draggerMarks > 1) return "“拖”只能有一个";
  if (bankerMarks && !draggerMarks) return "有“胆”却没有“拖”：胆拖写作“胆 01 02 拖 03 04 05 06 07+08”";
  if (draggerMarks && !bankerMarks) return "有“拖”却没有“胆”：胆拖写作“胆 01 02 拖 03 04 05 06 07+08”";
  const bool bankerTicket = bankerMarks == 1;
  // With exactly one 胆 placed first and one 拖, the grouping below puts the words between them into
  // bankers and the words after 拖 up to the plus into reds.
  if (bankerTicket && words[0].kind != Word::Banker) return "“胆”要写在最前面";

  std::vector<const Word*> bankers, reds, blues;
  bool inBankers = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (w.kind == Word::Banker) {
      inBankers = true;
      continue;
    }
    if (w.kind == Word::Dragger) {
      inBankers = false;
      continue;
    }
    if (w.kind == Word::Plus) continue;
    if (i > plusAt)
      blues.push_back(&w);
    else if (inBankers)
      bankers.push_back(&w);
    else
      reds.push_back(&w);
  }

  for (const auto* group : {&bankers, &reds}) {
    for (const Word* w : *group) {
      // This also rejects 0 and 00, which SplitWords accepts as numbers.
      if (w->value < 1 || w->value > kRedCount) return "红球" + Quoted(w->text) + "不在 01–33 之间";
    }
  }
  for (const Word* w : blues) {
    if (w->value < 1 || w->value > kBlueCount) return "蓝球" + Quoted(w->text) + "不在 01–16 之间";
  }

  // Duplicates, reported by the first repeated number in reading order.
  std::vector<int> seenRed(kRedCount + 1, 0);  // 0 unseen, 1 banker, 2 red
  for (const Word* w : bankers) {
    if (seenRed[w->value]) return "胆码" + Quoted(TwoDigits(w->value)) + "重复了";
    seenRed[w->value] = 1;
  }
  for (const Word* w : reds) {
    if (seenRed[w->value] == 1) return Quoted(TwoDigits(w->value)) + "既是胆码又是拖码";
    // In a 胆拖 ticket the reds list holds draggers, so the message names them by that role.
    if (seenRed[w->value] == 2) return (bankerTicket ? "拖码" : "红球") + Quoted(TwoDigits(w->value)) + "重复了";
    seenRed[w->value] = 2;
  }
  std::vector<bool> seenBlue(kBlueCount + 1, false);
  for (const Word* w : blues) {
    if (seenBlue[w->value]) return "蓝球" + Quoted(TwoDigits(w->value)) + "重复了";
    seenBlue[w->value] = true;
  }

  const int d = static_cast<int>(bankers.size());
  const int r = static_cast<int>(reds.size());
  if (bankerTicket) {
    if (d == 0) return "“胆”后面没有胆码";
    if (d > kMaxBankers) return "胆码有 " + std::to_string(d) + " 个，最多 5 个";
    if (r == 0) return "“拖”后面没有拖码";
    // Six reds in total would make a single bet, so a 胆拖 needs at least seven; "胆 01 02 拖 03 04 05
    // 06" fails with six.
    if (d + r < kRedsPerBet + 1) return "胆码和拖码一共只有 " + std::to_string(d + r) + " 个，胆拖至少要 7 个";
  } else {
    if (r == 0) return "没有红球";
    if (r < kRedsPerBet) return "红球只有 " + std::to_string(r) + " 个，至少要 6 个";
    if (r > kMaxMultipleReds) return "红球有 " + std::to_string(r) + " 个，复式最多 20 个";
  }
  // Blues need no upper limit on their count: distinct values within 1..16 cannot number more than
  // 16.
  if (blues.empty()) return "没有蓝球";

  auto values = [](const std::vector<const Word*>& group) {
    std::vector<int> out;
    for (const Word* w : group) out.push_back(w->value);
    std::sort(out.begin(), out.end());
    return out;
  };
  ticket.bankers = values(bankers);
  ticket.reds = values(reds);
  ticket.blues = values(blues);
  return "";
}

}  // namespace

std::string_view AcceptedTicketForms() {
  return "单式：6 个红球 + 1 个蓝球，如 01 02 03 04 05 06+07\n"
         "复式：6–20 个红球 + 1–16 个蓝球，如 01 02 03 04 05 06 07+01 02\n"
         "胆拖：胆 1–5 个胆码 拖 拖码（胆码和拖码一共至少 7 个）+ 蓝球，如 胆 01 02 拖 03 04 05 06 07+08\n"
         "号码写一位或两位数字（1 或 01）；号码之间用空格、逗号或顿号隔开；红球和蓝球之间用“+”或“|”隔开";
}

TicketParse ParseTicket(std::string_view text) {
  TicketParse result;
  std::vector<Word> words;
  if (!SplitWords(text, words)) {
    result.error = "含有无法识别的字符（不是 UTF-8 文字）";
    return result;
  }
  Ticket ticket;
  result.error = Check(words, ticket);
  if (result.error.empty()) result.ticket = std::move(ticket);
  return result;
}

// Writes each group as two-digit numbers separated by single spaces, adding the 胆 and 拖 marks when
// there are bankers, in a form ParseTicket splits back into the same groups.
std::string FormatTicket(const Ticket& ticket) {
  std::string out;
  auto numbers = [&out](const std::vector<int>& group) {
    for (size_t i = 0; i < group.size(); ++i) {
      if (i) out += ' ';
      out += TwoDigits(group[i]);
    }
  };
  if (!ticket.bankers.empty()) {
    out += "胆 ";
    numbers(ticket.bankers);
    out += " 拖 ";
  }
  numbers(ticket.reds);
  out += '+';
  numbers(ticket.blues);
  return out;
}

TicketKind KindOf(const Ticket& ticket) {
  if (!ticket.bankers.empty()) return TicketKind::Banker;
  // Any ticket with bankers is 胆拖, even one that yields a single bet; otherwise anything but six
  // reds with one blue is 复式.
  if (ticket.reds.size() == kRedsPerBet && ticket.blues.size() == 1) return TicketKind::Single;
  return TicketKind::Multiple;
}

std::string_view KindName(TicketKind kind) {
  switch (kind) {
    case TicketKind::Single:
      return "单式";
    case TicketKind::Multiple:
      return "复式";
    case TicketKind::Banker:
      return "胆拖";
  }
  return "";
}

long long Binomial(int n, int k) {
  if (k < 0 || n < 0 || k > n) return 0;
  // Taking the smaller of k and n−k shortens the loop; C(33,27) runs six steps as C(33,6) =
  // 1,107,568.
  k = std::min(k, n - k);
  long long result = 1;
  // Before the division, result·(n−i) equals C(n,i+1)·(i+1), so the quotient has no remainder.
  for (int i = 0; i < k; ++i) result = result * (n - i) / (i + 1);  // exact at every step
  return result;
}

long long BetCount(const Ticket& ticket) {
  const int need = kRedsPerBet - static_cast<int>(ticket.bankers.size());
  // Two examples: seven plain reds with two blues give C(7,6)·2 = 14, and two bankers with five
  // draggers and one blue give C(5,4) = 5.
  return Binomial(static_cast<int>(ticket.reds.size()), need) * static_cast<long long>(ticket.blues.size());
}

std::vector<Ticket> ExpandBets(const Ticket& ticket, size_t most) {
  std::vector<Ticket> bets;
  const int need = kRedsPerBet - static_cast<int>(ticket.bankers.size());
  const int n = static_cast<int>(ticket.reds.size());
  // When need lies outside 0..n or there is no blue, no bet can be formed, so the list is empty.
  if (need < 0 || need > n || ticket.blues.empty()) return bets;
  // pick[i] is set for the draggers of this combination; prev_permutation
  // walks the combinations with the lowest numbers first.
  std::vector<bool> pick(n, false);
  // The first need flags set form the largest arrangement, so prev_permutation visits each
  // combination once before it returns false. With three draggers and need 2, it gives TTF, TFT
  // and then FTT.
  std::fill(pick.begin(), pick.begin() + need, true);
  do {
    Ticket bet;
    bet.reds = ticket.bankers;
    for (int i = 0; i < n; ++i)
      if (pick[i]) bet.reds.push_back(ticket.reds[i]);
    // Bankers and draggers interleave, so the merged reds are sorted again.
    std::sort(bet.reds.begin(), bet.reds.end());
    for (int blue : ticket.blues) {
      // most caps the list, even partway through one red combination's blues, and a most of 0
      // returns nothing.
      if (bets.size() == most) return bets;
      bet.blues = {blue};
      bets.push_back(bet);
    }
  } while (std::prev_permutation(pick.begin(), pick.end()));
  return bets;
}

}  // namespace ssq
