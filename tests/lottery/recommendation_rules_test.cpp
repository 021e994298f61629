/*
 * Checks ReadRecommendation, which splits an answer at "|" into rows and each row at "*" into
 * cells, then sorts the rows by their number of cells. In these cases the first two rows of three
 * or more cells fill grid columns 1 and 2 from the top, a third such row only adds its first cell
 * to the featured pick, two-cell rows become the combined picks, and one-cell rows are ignored.
 * Success is tied to a non-empty featured pick, and each grid cell is optional so that cells the
 * answer never reached stay empty.
 */
#include <gtest/gtest.h>

#include "lottery/recommendation.h"
#include "net/codepage.h"

namespace {

using Cells = std::array<std::array<std::optional<Text>, 2>, 4>;

// All eight cells are nullopt, meaning the answer wrote no grid cell.
Cells NoCells() { return {}; }

TEST(RecommendationRules, AnswerIsLaidOutByRowKind) {
  // A pick of 23 bytes, two blanks and a two-digit suffix makes 27 bytes, which these cases treat
  // as full. The byte test below shows that 18 bytes is still short.
  const Text longPick1 = "01 02 03 04 05 06 07 08";  // 23 bytes
  const Text longPick2 = "09 10 11 12 13 14 15 16";
  struct Case {
    const char* name;
    Text answer;
    Cells cells;
    Text featured;
    Text combined1;
    Text combined2;
  } cases[] = {
      {"two columns and two full combined picks",
       "F1*L1*L2*L3|B1*M1*M2*M3|" + longPick1 + "*01|" + longPick2 + "*02",
       Cells{{{"F1", "B1"}, {"L1", "M1"}, {"L2", "M2"}, {"L3", "M3"}}},
       "F1  B1",
       longPick1 + "  01",
       longPick2 + "  02"},
      {"third column only joins the featured pick",
       "F1*L1*L2*L3|B1*M1*M2*M3|C1*N1*N2*N3",
       Cells{{{"F1", "B1"}, {"L1", "M1"}, {"L2", "M2"}, {"L3", "M3"}}},
       "F1  B1  C1",
       "",
       ""},
      {"cells after the fourth dropped",
       "F1*L1*L2*L3*X5*X6",
       Cells{{{"F1", std::nullopt}, {"L1", std::nullopt}, {"L2", std::nullopt}, {"L3", std::nullopt}}},
       "F1",
       "",
       ""},
      {"three cells leave the last level untouched",
       "F1*L1*L2|B1*M1*M2",
       Cells{{{"F1", "B1"}, {"L1", "M1"}, {"L2", "M2"}, {std::nullopt, std::nullopt}}},
       "F1  B1",
       "",
       ""},
      {"a short first combined pick is replaced",
       "F1*L1*L2*L3|a*b|" + longPick2 + "*02",
       Cells{{{"F1", std::nullopt}, {"L1", std::nullopt}, {"L2", std::nullopt}, {"L3", std::nullopt}}},
       "F1",
       longPick2 + "  02",
       ""},
      {"third combined pick dropped when both are full",
       longPick1 + "*01|" + longPick2 + "*02|" + "x*y|F1*L1*L2*L3",
       Cells{{{"F1", std::nullopt}, {"L1", std::nullopt}, {"L2", std::nullopt}, {"L3", std::nullopt}}},
       "F1",
       longPick1 + "  01",
       longPick2 + "  02"},
      {"empty first cell does not start the featured pick",
       "*L1*L2*L3|B1*M1*M2*M3",
       Cells{{{"", "B1"}, {"L1", "M1"}, {"L2", "M2"}, {"L3", "M3"}}},
       "B1",
       "",
       ""},
      {"empty answer", "", NoCells(), "", "", ""},
      {"rows of one cell", "abc|def|", NoCells(), "", "", ""},
      {"combined picks alone", longPick1 + "*01", NoCells(), "", longPick1 + "  01", ""},
  };
  // Succeeded must equal a non-empty featured pick in every case, including "combined picks
  // alone", which fills combined1 but still fails.
  for (const Case& c : cases) {
    const Recommendation result = ReadRecommendation(c.answer);
    EXPECT_EQ(result.cells, c.cells) << c.name;
    EXPECT_EQ(result.featuredPick, c.featured) << c.name;
    EXPECT_EQ(result.Succeeded(), !c.featured.empty()) << c.name;
    EXPECT_EQ(result.combined1, c.combined1) << c.name;
    EXPECT_EQ(result.combined2, c.combined2) << c.name;
  }
}

// The pick is short by its code page 936 length, so the following "x*y" takes the first combined
// slot and the second slot stays empty. If the limit counted UTF-8 bytes, the 25-byte pick would
// be measured instead.
TEST(RecommendationRules, CombinedPickLimitCountsCodePageBytes) {
  // Seven Chinese characters are 14 bytes in code page 936 (21 in UTF-8):
  // joined with two blanks and "ab" that is 18 bytes, still short.
  const Text shortChinese = Local("一二三四五六七") + "*ab";
  const Recommendation result = ReadRecommendation(shortChinese + "|x*y");
  EXPECT_EQ(result.combined1, "x  y");
  EXPECT_EQ(result.combined2, "");
}

// The recommendation address is the past-draw address with "&kz=2" appended, the value the window
// test's canned server looks for.
TEST(RecommendationRules, AddressAsksForTheRecommendation) {
  EXPECT_EQ(RecommendationUrl("http://h", "qamrotix", "", "1", "1"),
            "http://h/soft/qamrotix/php/index.php?zh=&mm=1&sc=1&kz=2");
}

}  // namespace
