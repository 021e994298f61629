/*
 * Produces example data: draws read from a CSV file feed RankByFrequency and PastDrawsAnswer, and
 * the resulting ExampleRecommendation is written out by RecommendationAnswer. Both answers are '*'
 * and '|' delimited text with every number in two digits.
 */
#include "tools/make_guide_pictures/example_data.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

// The first line is skipped as a header and any line not splitting into exactly nine comma fields
// is dropped; an unopenable file gives an empty result, and a non-numeric number field makes
// std::stoi throw.
std::vector<Draw> ReadDraws(const std::string& csvPath) {
  std::vector<Draw> draws;
  std::ifstream in(csvPath);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    Draw draw;
    std::string field;
    std::vector<std::string> parts;
    while (std::getline(fields, field, ',')) parts.push_back(field);
    if (parts.size() != 9) continue;
    draw.issue = parts[0];
    draw.date = parts[1];
    for (int i = 2; i < 8; ++i) draw.reds.push_back(std::stoi(parts[i]));
    draw.blue = std::stoi(parts[8]);
    draws.push_back(draw);
  }
  return draws;
}

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string JoinNumbers(const std::vector<int>& numbers) {
  std::string joined;
  for (int n : numbers) joined += (joined.empty() ? "" : " ") + TwoDigits(n);
  return joined;
}

namespace {

// Counts each number from 1 to highest and the index of its last draw, then orders by count
// descending, ties going to the later last index; never-drawn numbers keep -1 and, the sort being
// stable, stay ascending.
std::vector<int> Ranking(const std::vector<Draw>& draws, int highest, bool red) {
  std::vector<int> count(highest + 1, 0), last(highest + 1, -1);
  for (size_t i = 0; i < draws.size(); ++i) {
    const std::vector<int> numbers = red ? draws[i].reds : std::vector<int>{draws[i].blue};
    for (int n : numbers) {
      ++count[n];
      last[n] = static_cast<int>(i);
    }
  }
  std::vector<int> order;
  for (int n = 1; n <= highest; ++n) order.push_back(n);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return count[a] != count[b] ? count[a] > count[b] : last[a] > last[b];
  });
  return order;
}

// from+count must stay within the ranking; the largest slices here end at 25 of 33 reds and 9 of
// 16 blues.
std::vector<int> Slice(const std::vector<int>& ranking, size_t from, size_t count) {
  return {ranking.begin() + from, ranking.begin() + from + count};
}

std::vector<int> Sorted(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

ExampleRecommendation RankByFrequency(const std::vector<Draw>& draws) {
  const std::vector<int> reds = Ranking(draws, 33, true);
  const std::vector<int> blues = Ranking(draws, 16, false);
  ExampleRecommendation pick;
  // Red levels are ranks 0-5, 6-13, 14-19 and 20-24; blue levels ranks 0, 1-3, 4-6 and 7-8. The
  // combined picks are ranks 6-11 and 12-17 sorted ascending, with blues at ranks 1 and 2.
  pick.redLevels = {Slice(reds, 0, 6), Slice(reds, 6, 8), Slice(reds, 14, 6), Slice(reds, 20, 5)};
  pick.blueLevels = {Slice(blues, 0, 1), Slice(blues, 1, 3), Slice(blues, 4, 3), Slice(blues, 7, 2)};
  pick.combined1Reds = Sorted(Slice(reds, 6, 6));
  pick.combined1Blue = blues[1];
  pick.combined2Reds = Sorted(Slice(reds, 12, 6));
  pick.combined2Blue = blues[2];
  return pick;
}

// Each draw becomes issue*digits*date| with the six reds then the blue run together, e.g. reds 1
// to 6 and blue 7 give 01020304050607; the last entry also ends with |.
std::string PastDrawsAnswer(const std::vector<Draw>& newestFirst) {
  std::string answer;
  for (const Draw& draw : newestFirst) {
    std::string digits;
    for (int n : draw.reds) digits += TwoDigits(n);
    digits += TwoDigits(draw.blue);
    answer += draw.issue + "*" + digits + "*" + draw.date + "|";
  }
  return answer;
}

std::string RecommendationAnswer(const ExampleRecommendation& pick) {
  auto column = [](const std::vector<std::vector<int>>& levels) {
    std::string row;
    for (size_t i = 0; i < levels.size(); ++i) row += (i ? "*" : "") + JoinNumbers(levels[i]);
    return row;
  };
  // Level lists are space-joined numbers separated by '*'; red levels, blue levels and each
  // combined pick as reds*blue are joined by '|'.
  return column(pick.redLevels) + "|" + column(pick.blueLevels) + "|" + JoinNumbers(pick.combined1Reds) + "*" +
         TwoDigits(pick.combined1Blue) + "|" + JoinNumbers(pick.combined2Reds) + "*" + TwoDigits(pick.combined2Blue);
}
