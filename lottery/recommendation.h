// Rules of the recommendation: the request address and how an answer is laid
// out on the grid, the featured pick and the two combined picks. Plain
// functions over Text; results_view.cpp shows what they give.
#pragma once

#include <array>
#include <optional>

#include "net/text.h"

// Combined picks whose joined text reaches this many bytes stay in their label.
inline constexpr size_t kCombinedPickFullBytes = 20;

struct Recommendation {
  // Result cells by grid row 1..4 (index 0..3) and column 1..2 (index 0..1);
  // empty optional: the answer did not reach the cell, it stays cleared.
  std::array<std::array<std::optional<Text>, 2>, 4> cells;
  Text combined1;
  Text combined2;
  Text featuredPick;
  bool Succeeded() const { return !featuredPick.empty(); }
};

// The past-draw address with "&kz=2", which asks for the recommendation.
Text RecommendationUrl(const Text& serverBase, const Text& productCode, const Text& account, const Text& password,
                       const Text& depth);

// Rows by "|", cells by "*": two cells are a combined pick, three or more a
// grid column (the first fills column 1, the second column 2), fewer nothing.
Recommendation ReadRecommendation(const Text& answer);

Text RecommendationSuccessTitle();  // "荐号成功"
Text RecommendationSuccessText();
Text RecommendationFailureTitle();  // "荐号失败"
Text RecommendationFailureText();   // "网络错误导致号码推荐失败,请稍后重试!"
