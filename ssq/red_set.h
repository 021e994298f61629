// A set of reds as a bitmask (bit r stands for red r, 1..33): the form in
// which filters and wheels count, intersect and compare bets cheaply.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ssq {

using RedSet = std::uint64_t;

inline constexpr RedSet kAllReds = ((RedSet{1} << 34) - 1) & ~RedSet{1};  // 1..33

inline int SizeOf(RedSet reds) { return std::popcount(reds); }
inline bool Holds(RedSet reds, int red) { return (reds >> red) & 1; }

RedSet RedSetOf(std::span<const int> reds);
std::vector<int> RedsOf(RedSet reds);  // ascending

// "01 02 03 04 05 06": two digits each, ascending, one space between.
std::string FormatReds(RedSet reds);
// Reads reds written as FormatReds writes them, with the separators a player
// types (spaces, commas, 、); nullopt on anything else, a red outside 1..33
// or a repeated red.
struct RedsParse {
  RedSet reds = 0;
  std::string error;  // in Chinese, empty on success
};
RedsParse ParseReds(std::string_view text);
// The same for blues: the set holds blues 1..16, and the messages name them.
RedsParse ParseBlues(std::string_view text);

}  // namespace ssq
