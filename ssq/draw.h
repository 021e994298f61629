// A draw of the double colour ball as a value: six distinct reds of 1..33 in
// ascending order and one blue of 1..16, with its issue text ("2026096").
#pragma once

#include <array>
#include <string>

namespace ssq {

inline constexpr int kRedCount = 33;   // reds are 1..33
inline constexpr int kBlueCount = 16;  // blues are 1..16
inline constexpr int kRedsPerBet = 6;

struct Draw {
  std::string issue;
  std::array<int, kRedsPerBet> reds{};  // ascending, distinct
  int blue = 0;

  friend bool operator==(const Draw&, const Draw&) = default;
};

// True when the reds are six distinct numbers of 1..33 in ascending order and
// the blue is within 1..16. The rules below assume sound draws; callers check
// outside data with this first.
bool IsSoundDraw(const Draw& draw);

}  // namespace ssq
