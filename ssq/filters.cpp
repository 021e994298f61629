/*
 * Measures six-red bets and selects those that meet the filters that are on, in two ways. Passes
 * computes one bet's Features with FeaturesOf and tests each range. FilterBets walks every six-red
 * combination of the pool with Walk, whose State carries running measures so that a finished bet
 * needs only table look-ups. Kills are removed from Walk's pool before the walk starts, while
 * bankers, zones and the AC value are tested at each leaf. ParseZones, FormatZones and ParseRange
 * turn filter settings into text and back.
 */
#include "ssq/filters.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "ssq/draw.h"

namespace ssq {
namespace {

int ZoneOf(int red) { return red <= 11 ? 0 : red <= 22 ? 1 : 2; }

// Allowed values of one measure as a lookup table; an off filter allows all.
template <int Size>
struct Allowed {
  // ok[v] is true when the filter is off or v lies in its range. operator() rejects values outside
  // 0..Size−1, so Size must exceed any value the measure can reach; the sum of six reds is at most
  // 183, which is under 200.
  std::array<bool, Size> ok{};
  explicit Allowed(const std::optional<Range>& range) {
    for (int v = 0; v < Size; ++v) ok[v] = !range || (v >= range->low && v <= range->high);
  }
  bool operator()(int v) const { return v >= 0 && v < Size && ok[v]; }
};

// The walk keeps each measure of the reds chosen so far, so a leaf costs a few
// additions and table look-ups instead of a pass over its six reds.
struct Walk {
  const Filters& filters;
  std::vector<int> pool;
  std::vector<RedSet>* out;
  // These initializers read filters, and members are built in declaration order, so filters must
  // stay declared above them.
  Allowed<200> sumOk{filters.sum};
  Allowed<40> spanOk{filters.span}, oddOk{filters.odd}, bigOk{filters.big}, acOk{filters.ac},
      consecutiveOk{filters.consecutive}, repeatOk{filters.repeat}, tailsOk{filters.tails};
  // Add adds 7 for each red of 1–11 and 1 for each red of 12–22, so zones ends as 7·low + middle,
  // and the high count follows from six; a 2:2:2 bet lands at index 16.
  std::array<bool, 49> zonesOk{};  // indexed by 7·low + middle
  long long count = 0;

  struct State {
    RedSet set = 0;
    std::uint64_t differences = 0;  // bit d: some pair of reds differs by d
    std::uint64_t mirrored = 0;     // bit 40 − r for every red r, to shift differences out
    int sum = 0, odd = 0, big = 0, zones = 0, consecutive = 0, repeat = 0, tails = 0;
    int first = 0, last = 0;
    unsigned tailSet = 0;
  };

  Walk(const Filters& f, RedSet poolSet, std::vector<RedSet>* o)
      : filters(f), pool(RedsOf(poolSet & ~f.kills)), out(o) {
    for (int low = 0; low <= 6; ++low)
      for (int middle = 0; low + middle <= 6; ++middle) {
        const ZoneCounts z{low, middle, 6 - low - middle};
        zonesOk[7 * low + middle] =
            filters.zones.empty() || std::find(filters.zones.begin(), filters.zones.end(), z) != filters.zones.end();
      }
  }

  static State Add(const State& s, int red, RedSet latest) {
    State t = s;
    const RedSet bit = RedSet{1} << red;
    t.set |= bit;
    // Reds arrive in ascending order, so shifting the mirrored bits of the earlier reds down by 40
    // − red leaves bit red − r for each earlier r. For example, with 3 already chosen, adding 10
    // shifts bit 37 down by 30 to bit 7.
    t.differences |= s.mirrored >> (40 - red);
    t.mirrored |= std::uint64_t{1} << (40 - red);
    t.sum += red;
    t.odd += red & 1;
    t.big += red >= 17;
    t.zones += ZoneOf(red) == 0 ? 7 : ZoneOf(red) == 1 ? 1 : 0;
    t.consecutive += s.set != 0 && s.last == red - 1;
    t.repeat += (latest & bit) != 0;
    const unsigned tail = 1u << (red % 10);
    t.tails += (s.tailSet & tail) == 0;
    t.tailSet |= tail;
    if (s.set == 0) t.first = red;
    t.last = red;
    return t;
  }

  void Leaf(const State& s) {
    if ((s.set & filters.bankers) != filters.bankers) return;
    if (!sumOk(s.sum) || !oddOk(s.odd) || !bigOk(s.big) || !spanOk(s.last - s.first) || !zonesOk[s.zones] ||
        !consecutiveOk(s.consecutive) || !repeatOk(s.repeat) || !tailsOk(s.tails))
      return;
    // The popcount is taken only when the AC filter is on. Six distinct reds always give at least
    // five distinct differences, so the result is never negative.
    if (filters.ac && !acOk(std::popcount(s.differences) - 5)) return;
    ++count;
    if (out) out->push_back(s.set);
  }

  template <int Level>
  void Step(size_t from, const State& s) {
    const size_t n = pool.size();
    // The bound leaves enough pool reds for the levels still to come; with six reds in the pool,
    // level 0 tries only index 0.
    for (size_t i = from; i + (kRedsPerBet - 1 - Level) < n; ++i) {
      const State t = Add(s, pool[i], filters.latest);
      if constexpr (Level == kRedsPerBet - 1) {
        Leaf(t);
      } else {
        Step<Level + 1>(i + 1, t);
      }
    }
  }
};

}  // namespace

// Computes every measure from scratch in one pass over the ascending reds, and an empty bet yields
// all zeros. The AC value subtracts one less than the bet's size, so a six-red bet loses 5.
Features FeaturesOf(RedSet bet, RedSet latest) {
  const std::vector<int> reds = RedsOf(bet);
  Features f;
  if (reds.empty()) return f;
  f.span = reds.back() - reds.front();
  std::uint64_t differences = 0;
  unsigned tails = 0;
  for (size_t i = 0; i < reds.size(); ++i) {
    const int r = reds[i];
    f.sum += r;
    f.odd += r & 1;
    f.big += r >= 17;
    ++f.zones[ZoneOf(r)];
    f.repeat += Holds(latest, r);
    tails |= 1u << (r % 10);
    if (i > 0 && reds[i - 1] == r - 1) ++f.consecutive;
    for (size_t j = 0; j < i; ++j) differences |= std::uint64_t{1} << (r - reds[j]);
  }
  f.ac = std::popcount(differences) - (static_cast<int>(reds.size()) - 1);
  f.tails = std::popcount(tails);
  return f;
}

// latest is left out because it only feeds the repeat measure and narrows nothing by itself.
bool Filters::IsEmpty() const {
  return !sum && !span && !odd && !big && !ac && !consecutive && !repeat && !tails && zones.empty() && bankers == 0 &&
         kills == 0;
}

bool Passes(const Filters& filters, RedSet bet) {
  const Features f = FeaturesOf(bet, filters.latest);
  const auto in = [](const std::optional<Range>& r, int v) { return !r || (v >= r->low && v <= r->high); };
  return (bet & filters.bankers) == filters.bankers && (bet & filters.kills) == 0 && in(filters.sum, f.sum) &&
         in(filters.span, f.span) && in(filters.odd, f.odd) && in(filters.big, f.big) && in(filters.ac, f.ac) &&
         in(filters.consecutive, f.consecutive) && in(filters.repeat, f.repeat) && in(filters.tails, f.tails) &&
         (filters.zones.empty() ||
          std::find(filters.zones.begin(), filters.zones.end(), f.zones) != filters.zones.end());
}

long long FilterBets(const Filters& filters, RedSet pool, std::vector<RedSet>* out) {
  Walk walk(filters, pool & kAllReds, out);
  // A pool that holds fewer than six reds after kills holds no bet, so the count stays 0.
  if (walk.pool.size() >= static_cast<size_t>(kRedsPerBet)) walk.Step<0>(0, {});
  return walk.count;
}

std::optional<ZoneCounts> ParseZones(std::string_view text) {
  ZoneCounts z{};
  size_t part = 0;
  bool digit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // digit rejects a second digit in the same zone, so a two-digit count fails; part > 2
      // rejects a digit that follows a third separator.
      if (digit || part > 2) return std::nullopt;  // one digit per zone: at most 6
      z[part] = c - '0';
      digit = true;
    } else if (c == ':' || text.substr(i, 3) == "：") {
      if (!digit) return std::nullopt;
      if (c != ':') i += 2;
      ++part;
      digit = false;
    } else {
      return std::nullopt;
    }
  }
  // Exactly two separators and a final digit are required, so "2:2:" and "2:2:2:" both fail, as do
  // counts that do not add up to six.
  if (part != 2 || !digit || z[0] + z[1] + z[2] != kRedsPerBet) return std::nullopt;
  return z;
}

std::string FormatZones(const ZoneCounts& z) {
  return std::to_string(z[0]) + ":" + std::to_string(z[1]) + ":" + std::to_string(z[2]);
}

std::optional<Range> ParseRange(std::string_view text) {
  const auto number = [](std::string_view s) -> std::optional<int> {
    if (s.empty() || s.size() > 3) return std::nullopt;
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  const size_t dash = text.find('-');
  const auto low = number(text.substr(0, dash));
  // Without a dash, the single value serves as both ends. "5-" fails because the empty part after
  // the dash is no number, and "1-2-3" fails on the dash left inside "2-3".
  const auto high = dash == std::string_view::npos ? low : number(text.substr(dash + 1));
  if (!low || !high || *low > *high) return std::nullopt;
  return Range{*low, *high};
}

std::string_view FilterDefinitions() {
  return "和值：6 个红球相加\n"
         "跨度：最大红球减最小红球\n"
         "奇数个数：奇数红球的个数（0–6）\n"
         "大号个数：17–33 之间的红球个数\n"
         "区间比：1–11、12–22、23–33 三个区间各有几个红球，如 2:2:2\n"
         "AC值：6 个红球两两之差（正数）有几种不同的值，再减 5（0–10）\n"
         "连号：相邻号码对的个数，如 05 06 07 算两个\n"
         "重号：与最近一期开奖相同的红球个数\n"
         "胆码：每注都包含全部胆码\n"
         "杀号：每注都不含任何杀号\n"
         "尾数：6 个红球个位数字有几种不同的值\n";
}

}  // namespace ssq
