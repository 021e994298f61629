// 缩水: conditions on the six reds of a bet, applied to the bets of a 复式 or
// to every red combination of the game (1,107,568). A filter narrows what is
// bought; it never changes the chance of any single bet.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ssq/red_set.h"

namespace ssq {

inline constexpr long long kRedCombinations = 1107568;  // C(33,6)

struct Range {
  int low = 0;
  int high = 0;  // inclusive
  friend bool operator==(const Range&, const Range&) = default;
};

using ZoneCounts = std::array<int, 3>;  // reds in 1–11, 12–22, 23–33

// What the filters measure of one bet of six reds.
struct Features {
  int sum = 0;          // 和值: the six reds added
  int span = 0;         // 跨度: largest − smallest
  int odd = 0;          // 奇数个数
  int big = 0;          // 大号个数: reds of 17–33
  ZoneCounts zones{};   // 区间比
  int ac = 0;           // AC值: distinct positive differences between the reds, minus 5
  int consecutive = 0;  // 连号: pairs n, n+1 (05 06 07 has two)
  int repeat = 0;       // 重号: reds shared with the latest draw
  int tails = 0;        // 尾数: distinct last digits
  friend bool operator==(const Features&, const Features&) = default;
};

Features FeaturesOf(RedSet bet, RedSet latest);

// Every filter is off when empty. A bet passes when it meets all that are on.
struct Filters {
  std::optional<Range> sum{}, span{}, odd{}, big{}, ac{}, consecutive{}, repeat{}, tails{};
  std::vector<ZoneCounts> zones{};  // the 区间比 allowed; empty: any
  RedSet bankers = 0;               // 胆码: every bet holds all of them
  RedSet kills = 0;                 // 杀号: no bet holds any of them
  RedSet latest = 0;                // the latest draw's reds, which 重号 counts against

  bool IsEmpty() const;
};

bool Passes(const Filters& filters, RedSet bet);

// The 6-red bets of `pool` (the 复式; kAllReds for the whole game) that pass,
// in lexicographic order, appended to *out when out is given; returns their
// count. Enumerates incrementally, so the whole game takes milliseconds.
long long FilterBets(const Filters& filters, RedSet pool, std::vector<RedSet>* out);

// "2:2:2" and back; nullopt unless three counts that add up to 6.
std::optional<ZoneCounts> ParseZones(std::string_view text);
std::string FormatZones(const ZoneCounts& zones);
// "90-120" or "3" (a single value); nullopt on anything else.
std::optional<Range> ParseRange(std::string_view text);

// The definitions, one line each, as the screens and pages state them.
std::string_view FilterDefinitions();

}  // namespace ssq
