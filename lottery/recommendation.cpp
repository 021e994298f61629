/*
 * Builds the recommendation address by adding "&kz=2" to the past-draw address, and parses the
 * answer into a Recommendation. Rows with two cells fill the combined picks. Longer rows become
 * grid columns, and each of them adds its first cell to the featured pick. The title and text
 * functions convert fixed messages through Local.
 */
#include "lottery/recommendation.h"

#include <vector>

#include "lottery/past_draws.h"
#include "net/codepage.h"

Text RecommendationUrl(const Text& serverBase, const Text& productCode, const Text& account, const Text& password,
                       const Text& depth) {
  return PastDrawsUrl(serverBase, productCode, account, password, depth) + "&kz=2";
}

Recommendation ReadRecommendation(const Text& answer) {
  Recommendation result;
  size_t column = 0;  // grid-column rows seen so far
  for (const Text& row : Split(answer, "|")) {
    const std::vector<Text> cells = Split(row, "*");
    if (cells.size() == 2) {
      const Text joined = cells[0] + "  " + cells[1];
      // A short first pick is replaced rather than pushed down.
      if (result.combined1.size() < kCombinedPickFullBytes) {
        result.combined1 = joined;
      } else if (result.combined2.size() < kCombinedPickFullBytes) {
        result.combined2 = joined;
      }
    } else if (cells.size() >= 3) {
      result.featuredPick = result.featuredPick.empty() ? cells[0] : result.featuredPick + "  " + cells[0];
      ++column;
      if (column > result.cells[0].size()) continue;  // outside the grid
      // Cell k of a row goes to grid row k + 1. For example, "a*b*c" as the second such row sets
      // column 2 of rows 1 to 3, and row 4 stays empty.
      for (size_t k = 0; k < cells.size() && k < result.cells.size(); ++k) {
        result.cells[k][column - 1] = cells[k];
      }
    }
  }
  return result;
}

Text RecommendationSuccessTitle() { return Local("荐号成功"); }

Text RecommendationSuccessText() {
  return Local(
      "软件通过对往期号码的计算推荐出下一期最可能出的号码范围及等级，提高了中大奖的几率，也有用户中过奖，"
      "但不能保证每一期都会有奖。如果您是第一次使用软件并且也不会自己分析选号的话就可以直接买软件的"
      "\"精选推荐\"号或\"推荐结果\"表格中左侧等级排前的号码。如果您对选号有了经验，可以根据软件推荐的号码"
      "和范围结合自己分析排除，中奖的几率就会更大!");
}

Text RecommendationFailureTitle() { return Local("荐号失败"); }

Text RecommendationFailureText() { return Local("网络错误导致号码推荐失败,请稍后重试!"); }
