// Trend statistics of a list of draws (the basic 走势图): the omission (遗漏)
// of every number on every row and the summary rows under the chart.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "ssq/draw.h"

namespace ssq {

// Summary of one number over the whole list.
struct NumberStats {
  int appearances = 0;  // 出现次数
  // 平均遗漏 as the usual charts define it: the draws without the number
  // shared among the gaps its appearances leave, (rows − appearances) /
  // (appearances + 1). Charts show it rounded to a whole number.
  double averageOmission = 0;
  int maxOmission = 0;      // 最大遗漏: the longest gap, the current one included
  int maxRun = 0;           // 最大连出: the most consecutive draws holding it
  int currentOmission = 0;  // draws since it was last drawn (0 when in the newest)

  friend bool operator==(const NumberStats&, const NumberStats&) = default;
};

struct TrendRow {
  // Omission of every number on this row: 0 where the number was drawn,
  // otherwise how many draws, this one included, since it last appeared (or
  // since the first row of the list). Index 0 is number 1.
  std::array<int, kRedCount> red{};
  std::array<int, kBlueCount> blue{};
};

struct Trend {
  std::vector<TrendRow> rows;  // one per draw, in the order given
  std::array<NumberStats, kRedCount> red{};
  std::array<NumberStats, kBlueCount> blue{};
};

// Statistics over draws given oldest first. `before` is each number's
// omission just before the first of them, so a chart of the latest draws
// counts a gap from the number's last appearance in the whole history; left
// empty, gaps count from the first row. Runs and appearances count within
// the draws given. Numbers outside 1..33 / 1..16 are ignored, so an unsound
// draw cannot write out of bounds.
Trend TrendStatistics(std::span<const Draw> draws, const TrendRow& before = {});

}  // namespace ssq
