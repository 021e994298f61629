/*
 * Builds and proves 旋转矩阵 wheels. A request is checked first. MakeWheel then either takes a shipped
 * wheel, parsed once from the embedded text into a table keyed by guarantee and red count, or
 * searches one over the non-banker reds. Points translates red numbers to the dense point indices
 * the covering code works on. GuaranteeDraws lists the draws a guarantee speaks of, Verify hands
 * them with the bets to ProveCover, and the remaining functions turn bets into tickets, lines and
 * Chinese sentences.
 */
#include "ssq/wheel.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <map>

#include "ssq/draw.h"

namespace ssq {
namespace {

struct GuaranteeInfo {
  Guarantee guarantee;
  std::string_view name;
  GuaranteeRule rule;
  int mostReds;
};
// InfoOf indexes this array by the enum's value, so the rows must stay in the order Guarantee
// declares them; for example Five5 is value 2 and reads the third row.
constexpr GuaranteeInfo kInfo[] = {
    {Guarantee::Six5, "中6保5", {6, 5}, 20},
    {Guarantee::Six4, "中6保4", {6, 4}, 24},
    {Guarantee::Five5, "中5保5", {5, 5}, 20},
    {Guarantee::Five4, "中5保4", {5, 4}, 20},
    {Guarantee::Four4, "中4保4", {4, 4}, 24},
};
const GuaranteeInfo& InfoOf(Guarantee g) { return kInfo[static_cast<int>(g)]; }

// Maps reds onto points 0..n−1 in ascending order, and back.
struct Points {
  std::vector<int> reds;
  std::array<int, kRedCount + 1> index{};

  explicit Points(RedSet set) : reds(RedsOf(set)) {
    index.fill(-1);
    for (size_t i = 0; i < reds.size(); ++i) index[reds[i]] = static_cast<int>(i);
  }
  PointSet To(RedSet set) const {
    PointSet out = 0;
    for (int r : RedsOf(set))
      if (index[r] >= 0) out |= PointSet{1} << index[r];
    return out;
  }
  RedSet From(PointSet points) const {
    RedSet out = 0;
    // Each step takes the lowest set point with countr_zero and clears it with points & (points −
    // 1); for example points 0b101 over reds {3, 8, 12} give reds 3 and 12.
    for (; points; points &= points - 1) out |= RedSet{1} << reds[std::countr_zero(points)];
    return out;
  }
};

// Calls back with every draw of the game that passes the filters and meets the
// guarantee's condition (bankers drawn, at least `drawn` reds among the chosen).
template <typename F>
void ForEachConditionDraw(const WheelRequest& r, F&& f) {
  const int drawn = RuleOf(r.guarantee).drawn;
  std::vector<RedSet> passing;
  // When all six must be among the chosen, only bets from the chosen reds can qualify, so the
  // filters run over that pool instead of over all 33 reds.
  FilterBets(r.filters, drawn == kRedsPerBet ? r.reds : kAllReds, &passing);
  for (RedSet d : passing)
    if ((d & r.bankers) == r.bankers && SizeOf(d & r.reds) >= drawn) f(d);
}

void SortBets(std::vector<RedSet>& bets) {
  // Compares the ascending red lists lexicographically, so 01 02 … comes before 01 03 …, whatever
  // the sets' bit values.
  std::sort(bets.begin(), bets.end(), [](RedSet a, RedSet b) { return RedsOf(a) < RedsOf(b); });
}

}  // namespace

GuaranteeRule RuleOf(Guarantee g) { return InfoOf(g).rule; }
std::string_view NameOf(Guarantee g) { return InfoOf(g).name; }
int MostWheelReds(Guarantee g) { return InfoOf(g).mostReds; }

std::optional<Guarantee> GuaranteeNamed(std::string_view name) {
  for (const GuaranteeInfo& i : kInfo)
    if (i.name == name) return i.guarantee;
  return std::nullopt;
}

std::string CheckWheelRequest(const WheelRequest& r) {
  const int n = SizeOf(r.reds & kAllReds);
  if ((r.reds & ~kAllReds) != 0) return "红球只有01-33";
  if (n < kFewestWheelReds || n > MostWheelReds(r.guarantee))
    return std::string(NameOf(r.guarantee)) + "要选 " + std::to_string(kFewestWheelReds) + "–" +
           std::to_string(MostWheelReds(r.guarantee)) + " 个红球，现在选了 " + std::to_string(n) + " 个";
  if ((r.bankers & ~r.reds) != 0) return "胆码必须在所选红球之中";
  if (SizeOf(r.bankers) > kMaxBankers) return "胆码最多 " + std::to_string(kMaxBankers) + " 个";
  return {};
}

std::vector<RedSet> GuaranteeDraws(const WheelRequest& r) {
  std::vector<RedSet> draws;
  const int drawn = RuleOf(r.guarantee).drawn;
  // Without filters the draws are generated rather than filtered from the game: the bankers plus
  // every (drawn − bankers)-subset of the other chosen reds, with the size clamped at zero when
  // the bankers alone reach `drawn`.
  if (r.filters.IsEmpty()) {
    const Points rest(r.reds & ~r.bankers);
    CoverProblem all{static_cast<int>(rest.reds.size()), 0, 0, std::max(drawn - SizeOf(r.bankers), 0), {}};
    // Every subset of the right size, through the proof's own enumeration.
    const PointSet end = PointSet{1} << all.points;
    for (PointSet s = (PointSet{1} << all.drawn) - 1; s < end;) {
      draws.push_back(r.bankers | rest.From(s));
      // With a subset size of 0 the only subset is empty and the step below cannot advance from 0,
      // so the bankers alone make the single draw.
      if (s == 0) break;
      // Next subset with the same number of bits: for s = 0111, low = 0001 and ripple = 1000, so
      // (1111 >> 2) / 1 = 0011 and s becomes 1011; once s reaches `end` the loop stops.
      const PointSet low = s & (~s + 1);
      const PointSet ripple = s + low;
      s = (((ripple ^ s) >> 2) / low) | ripple;
    }
    return draws;
  }
  // With filters many game draws share the same chosen part, so the parts are sorted and
  // deduplicated, leaving them ordered by RedSet value.
  ForEachConditionDraw(r, [&](RedSet d) { draws.push_back(d & r.reds); });
  std::sort(draws.begin(), draws.end());
  draws.erase(std::unique(draws.begin(), draws.end()), draws.end());
  return draws;
}

WheelProof Verify(std::span<const RedSet> bets, const WheelRequest& r) {
  WheelProof proof;
  // A bet that is not exactly six valid reds returns a proof that does not hold and has no
  // counterexample, which ProofLine reports as a malformed bet.
  for (RedSet b : bets)
    if (SizeOf(b & kAllReds) != kRedsPerBet || (b & ~kAllReds) != 0) return proof;  // not a bet
  const Points points(r.reds);
  std::vector<PointSet> blocks;
  for (RedSet b : bets) blocks.push_back(points.To(b));
  CoverProblem problem{static_cast<int>(points.reds.size()),
                       kRedsPerBet,
                       RuleOf(r.guarantee).hit,
                       RuleOf(r.guarantee).drawn,
                       {}};
  // Bankers or filters narrow the draws, so the listed draws are handed over explicitly; when none
  // qualify, the proof holds with drawsChecked left at 0.
  if (r.bankers != 0 || !r.filters.IsEmpty()) {
    for (RedSet d : GuaranteeDraws(r)) problem.draws.push_back(points.To(d));
    if (problem.draws.empty()) {  // nothing to prove: the condition never holds
      proof.holds = true;
      return proof;
    }
  }
  const CoverProof cover = ProveCover(problem, blocks);
  proof.holds = cover.holds;
  proof.drawsChecked = cover.drawsChecked;
  if (cover.uncovered) proof.counterExample = points.From(*cover.uncovered);
  return proof;
}

WheelProof Verify(std::span<const RedSet> bets, Guarantee g, int n) {
  return Verify(bets, WheelRequest{g, (kAllReds >> (kRedCount - n)) & kAllReds, 0, {}});
}

long long ConditionDraws(const WheelRequest& r) {
  if (!r.filters.IsEmpty()) {
    long long count = 0;
    ForEachConditionDraw(r, [&](RedSet) { ++count; });
    return count;
  }
  const int n = SizeOf(r.reds), d = SizeOf(r.bankers);
  long long count = 0;
  // Sums over k, the number of chosen reds drawn, from max(drawn, bankers) to 6. C(n − d, k − d)
  // counts the ways to draw the other chosen reds alongside all d bankers, times C(33 − n, 6 − k)
  // for the unchosen reds. For 中6保5 with 12 reds and no bankers, only k = 6 counts: C(12, 6) ·
  // C(21, 0) = 924.
  for (int k = std::max(RuleOf(r.guarantee).drawn, d); k <= kRedsPerBet; ++k)
    count += Binomial(n - d, k - d) * Binomial(kRedCount - n, kRedsPerBet - k);
  return count;
}

Wheel MakeWheel(const WheelRequest& r, const SearchLimits& limits) {
  Wheel wheel;
  if (!CheckWheelRequest(r).empty()) return wheel;
  const int n = SizeOf(r.reds);
  const Points all(r.reds);
  const std::span<const PointSet> shipped = ShippedWheel(r.guarantee, n);
  // A shipped wheel is stated over points 0..n−1, and From maps point i onto the i-th smallest
  // chosen red.
  if (r.bankers == 0 && r.filters.IsEmpty() && !shipped.empty()) {
    for (PointSet b : shipped) wheel.bets.push_back(all.From(b));
    wheel.shipped = true;
  } else {
    // Bankers are in every bet, so the wheel is built over the other reds with
    // smaller bets that must hit fewer of them.
    const Points rest(r.reds & ~r.bankers);
    const int d = SizeOf(r.bankers);
    const GuaranteeRule rule = RuleOf(r.guarantee);
    // For example, 中6保5 over 12 reds with 2 bankers becomes 10 points and blocks of 4 that must
    // hit 3 whenever at least 4 of them are drawn.
    CoverProblem problem{static_cast<int>(rest.reds.size()),
                         kRedsPerBet - d,
                         rule.hit - d,
                         std::max(rule.drawn - d, 0),
                         {}};
    SearchLimits within = limits;
    if (!r.filters.IsEmpty()) {
      for (RedSet draw : GuaranteeDraws(r)) problem.draws.push_back(rest.To(draw));
      if (problem.draws.empty()) return wheel;  // no draw passes: nothing to guarantee
      // A shipped wheel fits only without bankers: with bankers the problem has fewer points and
      // smaller blocks than its six-red bets.
      if (d == 0) within.start.assign(shipped.begin(), shipped.end());
    }
    for (PointSet b : SearchCover(problem, within)) wheel.bets.push_back(r.bankers | rest.From(b));
  }
  SortBets(wheel.bets);
  // Every bet is proved again against the full request, shipped ones included; the assert stops a
  // debug build on a proof that does not hold, while with NDEBUG the result is only recorded.
  wheel.proof = Verify(wheel.bets, r);
  assert(wheel.proof.holds);
  return wheel;
}

std::vector<ShippedEntry> ParseWheels(std::string_view text, std::string* errors) {
  std::vector<ShippedEntry> entries;
  std::optional<ShippedEntry> open;
  long long expected = 0;
  int lineNumber = 0;
  const auto fail = [&](const std::string& why) {
    if (errors) *errors += "line " + std::to_string(lineNumber) + ": " + why + "\n";
    open.reset();
  };
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // A heading begins with the guarantee's UTF-8 name, so a first byte of 0x80 or more marks one;
    // any other line is read as a bet.
    if (static_cast<unsigned char>(line.front()) >= 0x80) {  // "中6保5 10 14": a new wheel
      if (open) fail("wheel ends early");
      const size_t space = line.find(' ');
      const auto g = GuaranteeNamed(line.substr(0, space));
      int reds = 0;
      if (!g || space == std::string_view::npos ||
          std::sscanf(std::string(line.substr(space)).c_str(), "%d %lld", &reds, &expected) != 2 ||
          reds < kFewestWheelReds || reds > kMostPoints || expected < 1) {
        fail("bad heading");
        continue;
      }
      open = ShippedEntry{*g, reds, {}};
    } else if (open) {
      const RedsParse bet = ParseReds(line);
      // A bet must hold exactly six reds, none above the heading's red count: shifting off every
      // bit up to open->reds must leave nothing.
      if (!bet.error.empty() || SizeOf(bet.reds) != kRedsPerBet || (bet.reds >> (open->reds + 1)) != 0) {
        fail("bad bet");
        continue;
      }
      open->bets.push_back(static_cast<PointSet>(bet.reds >> 1));
    } else {
      fail("bet outside a wheel");
      continue;
    }
    if (open && static_cast<long long>(open->bets.size()) == expected) {
      entries.push_back(std::move(*open));
      open.reset();
    }
  }
  if (open) fail("wheel ends early");
  return entries;
}

std::string FormatWheels(std::span<const ShippedEntry> entries) {
  std::string out;
  for (const ShippedEntry& e : entries) {
    out += std::string(NameOf(e.guarantee)) + " " + std::to_string(e.reds) + " " + std::to_string(e.bets.size()) + "\n";
    for (PointSet b : e.bets) out += FormatReds(RedSet{b} << 1) + "\n";
    out += "\n";
  }
  return out;
}

std::span<const PointSet> ShippedWheel(Guarantee g, int n) {
  // Built on the first call from the embedded text; a function-local static is initialised once,
  // even across threads. Parse errors are discarded, and a later entry with the same guarantee and
  // red count replaces an earlier one. The returned span points into this table and stays valid
  // for the program's life.
  static const std::map<std::pair<Guarantee, int>, std::vector<PointSet>> table = [] {
    std::map<std::pair<Guarantee, int>, std::vector<PointSet>> t;
    for (ShippedEntry& e : ParseWheels(ShippedWheelsText(), nullptr)) t[{e.guarantee, e.reds}] = std::move(e.bets);
    return t;
  }();
  const auto it = table.find({g, n});
  if (it == table.end()) return {};
  return it->second;
}

long long SchonheimBound(int v, int k, int t) {
  if (t <= 0) return 1;
  const long long inner = SchonheimBound(v - 1, k - 1, t - 1);
  // Ceiling of v / k times the bound one level down, in integer arithmetic; v = 7, k = 6, t = 5
  // steps through 2, 3, 4 and 5 and ends at (7·5 + 5) / 6 = 6.
  return (v * inner + k - 1) / k;
}

long long LowerBound(Guarantee g, int n) {
  const GuaranteeRule rule = RuleOf(g);
  if (rule.drawn == rule.hit) return SchonheimBound(n, kRedsPerBet, rule.hit);
  // perBet counts the drawn-subsets of the n reds that share at least `hit` reds with one bet: j
  // reds from the bet's six and the rest from the other n − 6. For 中6保5 over 12 reds that is 6·6 +
  // 1 = 37, and ceil(924 / 37) = 25.
  long long perBet = 0;
  for (int j = rule.hit; j <= std::min(rule.drawn, kRedsPerBet); ++j)
    perBet += Binomial(kRedsPerBet, j) * Binomial(n - kRedsPerBet, rule.drawn - j);
  const long long draws = Binomial(n, rule.drawn);
  return (draws + perBet - 1) / perBet;
}

std::string_view NameOf(BlueMode mode) {
  return mode == BlueMode::EveryBet ? "每注全部蓝球（蓝球复式）" : "蓝球轮转（第 i 注配第 i 个蓝球，循环）";
}

std::vector<Ticket> WheelTickets(std::span<const RedSet> bets, std::span<const int> blues, BlueMode mode) {
  std::vector<Ticket> tickets;
  tickets.reserve(bets.size());
  for (size_t i = 0; i < bets.size(); ++i) {
    Ticket t{{}, RedsOf(bets[i]), {}};
    if (!blues.empty()) {
      if (mode == BlueMode::EveryBet)
        t.blues.assign(blues.begin(), blues.end());
      else
        t.blues = {blues[i % blues.size()]};
    }
    tickets.push_back(std::move(t));
  }
  return tickets;
}

long long WheelBetCount(size_t redBets, size_t blues, BlueMode mode) {
  const long long n = static_cast<long long>(redBets);
  // EveryBet multiplies, so 14 red bets with 3 blues are 42 bets; Rotate, or no blues at all,
  // keeps one bet per red bet.
  return mode == BlueMode::EveryBet && blues > 0 ? n * static_cast<long long>(blues) : n;
}

std::vector<std::string> WheelLines(std::span<const RedSet> bets, std::span<const int> blues, BlueMode mode,
                                    size_t most) {
  // Truncating before the tickets are built keeps each bet's index, so rotated blues match those
  // of the full list.
  const std::vector<Ticket> tickets = WheelTickets(bets.first(std::min(most, bets.size())), blues, mode);
  std::vector<std::string> lines;
  lines.reserve(tickets.size());
  for (const Ticket& t : tickets) lines.push_back(t.blues.empty() ? FormatReds(RedSetOf(t.reds)) : FormatTicket(t));
  return lines;
}

std::string_view HonestySentence() {
  return "旋转矩阵和缩水不会改变任何一注的中奖机会（每注 2 元，一等奖仍是 1/17721088），"
         "它们只决定买哪些号码，不是预测。";
}

std::string ProofLine(const WheelRequest& r, const WheelProof& proof) {
  const GuaranteeRule rule = RuleOf(r.guarantee);
  const int n = SizeOf(r.reds);
  if (!proof.holds) {
    if (!proof.counterExample) return "验证失败：有一注不是 6 个红球";
    return "验证失败：开出 " + FormatReds(*proof.counterExample) + " 时，没有一注中 " + std::to_string(rule.hit) +
           " 个";
  }
  std::string line = "已验证：";
  line += rule.drawn == kRedsPerBet
              ? "开出的 6 个红球都在所选 " + std::to_string(n) + " 个号码中"
              : "开出的红球至少 " + std::to_string(rule.drawn) + " 个在所选 " + std::to_string(n) + " 个号码中";
  if (r.bankers) line += "、胆码全部开出";
  if (!r.filters.IsEmpty()) line += "、且开奖号码符合缩水条件";
  line +=
      "时，至少一注中 " + std::to_string(rule.hit) + " 个（穷举 " + std::to_string(proof.drawsChecked) + " 种开奖）";
  return line;
}

std::string ProbabilityLine(const WheelRequest& r, long long conditionDraws) {
  char share[64];
  std::snprintf(share, sizeof share, "%.4g%%", 100.0 * static_cast<double>(conditionDraws) / kRedCombinations);
  std::string line = r.filters.IsEmpty() ? "保证条件成立的概率：" : "保证条件成立且开奖号码符合缩水条件的概率：";
  return line + std::to_string(conditionDraws) + " / " + std::to_string(kRedCombinations) + " ≈ " + share;
}

}  // namespace ssq

std::string_view QxShippedWheelsText();  // generated from ssq/data/wheels.txt

namespace ssq {
std::string_view ShippedWheelsText() { return QxShippedWheelsText(); }
}  // namespace ssq
