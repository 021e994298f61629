// A library of sound random draws (fixed seed) for the benchmarks that need
// the deepest library a member can have.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ssq/draw.h"

inline std::vector<ssq::Draw> RandomDraws(int count) {
  std::mt19937 rng(7);
  std::vector<ssq::Draw> draws;
  std::vector<int> reds(ssq::kRedCount);
  for (int i = 0; i < count; ++i) {
    for (int n = 0; n < ssq::kRedCount; ++n) reds[n] = n + 1;
    std::shuffle(reds.begin(), reds.end(), rng);
    ssq::Draw draw{std::to_string(2003001 + i), {}, 1 + static_cast<int>(rng() % ssq::kBlueCount)};
    std::copy_n(reds.begin(), ssq::kRedsPerBet, draw.reds.begin());
    std::sort(draw.reds.begin(), draw.reds.end());
    draws.push_back(draw);
  }
  return draws;
}
