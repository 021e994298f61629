// Draw validation, the month window of a library, the past-draw answer and
// the next issue.
#include <gtest/gtest.h>

#include "server/core/draws.h"

namespace qx {
namespace {

// Each line is fed to ParseDrawLine in the order issue, date, six reds, blue. An accepted line
// must come back with its reds in ascending order, even when given unsorted as in the first case.
// A refused line must come back empty, with a reason that contains the expected fragment.
TEST(ServerDraws, RowsAreCheckedAndRedsSorted) {
  struct Case {
    const char* line;
    const char* reason;  // part of the reason, "" when accepted
  };
  // The second case takes the edges: reds 1 and 33 and blue 16 are accepted. The "year" case shows
  // that the first four digits of the issue must be the year of the date. Issue 2026000 is refused
  // because the number within a year starts at 001.
  const Case cases[] = {
      {"2026097,2026-08-23,32,3,9,14,22,27,1", ""},
      {"2026097,2026-08-23,1,2,3,4,5,33,16", ""},
      {"2026097,2026-08-23,0,2,3,4,5,6,1", "out of 1..33"},
      {"2026097,2026-08-23,1,2,3,4,5,34,1", "out of 1..33"},
      {"2026097,2026-08-23,1,2,3,4,5,6,0", "blue"},
      {"2026097,2026-08-23,1,2,3,4,5,6,17", "blue"},
      {"2026097,2026-08-23,5,2,3,4,5,6,1", "repeat"},
      {"2026097,2026-02-29,1,2,3,4,5,6,1", "date"},  // 2026 is no leap year
      {"2026097,26-08-23,1,2,3,4,5,6,1", "date"},
      {"2026097,2026- 8-23,1,2,3,4,5,6,1", "date"},  // would be stored unlike the day it names
      {"2026097,2026-08-+3,1,2,3,4,5,6,1", "date"},
      {"2025097,2026-08-23,1,2,3,4,5,6,1", "year"},
      {"2026000,2026-08-23,1,2,3,4,5,6,1", "issue"},
      {"x,2026-08-23,1,2,3,4,5,6,1", "issue"},
      {"2026097,2026-08-23,1,2,3,4,5,6", "9 fields"},
      {"2026097,2026-08-23,1,2,3,4,5,6,1,2", "9 fields"},
      {"2026097,2026-08-23,1,2,3,4,5,'6;,1", "not a number"},
  };
  for (const Case& c : cases) {
    std::string reason;
    auto draw = ParseDrawLine(c.line, reason);
    // An empty expected reason marks a line that must be accepted.
    if (*c.reason == 0) {
      ASSERT_TRUE(draw) << c.line << ": " << reason;
      EXPECT_TRUE(std::is_sorted(draw->reds.begin(), draw->reds.end()));
    } else {
      EXPECT_FALSE(draw) << c.line;
      // The reason is matched as a substring, so it may carry more detail than the fragment.
      EXPECT_NE(reason.find(c.reason), std::string::npos) << c.line << ": " << reason;
    }
  }
}

TEST(ServerDraws, CsvStopsAtTheFirstBadRowWithItsLine) {
  std::optional<CsvError> error;
  auto draws = ParseDrawsCsv(
      "issue,date,red1,red2,red3,red4,red5,red6,blue\r\n"
      "2026001,2026-01-01,1,2,3,4,5,6,1\r\n"
      "\n"
      "2026002,2026-01-01,1,2,3,4,5,6,1\n",
      error);
  // One bad row discards the rows already parsed: no partial history is returned.
  EXPECT_TRUE(draws.empty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, 4);
  EXPECT_NE(error->reason.find("not after"), std::string::npos);

  // Cleared so that the next check reflects only the bundled parse.
  error.reset();
  EXPECT_EQ(ParseDrawsCsv(BundledCsv(), error).size(), 3493u);
  EXPECT_FALSE(error);
}

// WindowStart gives the index of the first draw dated after the latest date minus the months. For
// 1 month the cutoff is 2026-02-28, so index 2; for 2 months it is 2026-01-31, so index 1; for 3
// months every draw is in. 1200 months reaches far before the first draw, so the start is 0.
TEST(ServerDraws, WindowHoldsTheDrawsAfterTheLatestDateMinusMonths) {
  // Only the issue and the date matter to the window, so every draw shares the same numbers.
  auto draw = [](int issue, const char* date) { return Draw{issue, date, {1, 2, 3, 4, 5, 6}, 1}; };
  const std::vector<Draw> draws = {draw(2026001, "2026-01-31"),
                                   draw(2026002, "2026-02-28"),
                                   draw(2026003, "2026-03-01"),
                                   draw(2026004, "2026-03-31")};
  struct Case {
    int months;
    size_t start;
  };
  // 2026-03-31 minus one month is 2026-02-28 (the month has no 31st): the
  // draw of that day is out.
  const Case cases[] = {{1, 2}, {2, 1}, {3, 0}, {1200, 0}};
  for (const Case& c : cases) EXPECT_EQ(WindowStart(draws, c.months), c.start) << c.months;
}

// Records are joined by '|', newest first, as issue*digits*date. The digits are six reds and the
// blue, two digits each and zero padded, so 01 04 16 22 26 31 and 04 make 14. The second argument
// drops that many of the oldest draws: 1 leaves only 2026096, and 2 leaves none and gives an empty
// string.
TEST(ServerDraws, PastDrawAnswerIsNewestFirstWithFourteenDigits) {
  const std::vector<Draw> draws = {Draw{2026095, "2026-08-18", {4, 6, 14, 21, 22, 33}, 16},
                                   Draw{2026096, "2026-08-20", {1, 4, 16, 22, 26, 31}, 4}};
  EXPECT_EQ(PastDrawsAnswer(draws, 0), "2026096*01041622263104*2026-08-20|2026095*04061421223316*2026-08-18");
  EXPECT_EQ(PastDrawsAnswer(draws, 1), "2026096*01041622263104*2026-08-20");
  EXPECT_EQ(PastDrawsAnswer(draws, 2), "");
}

// Per the cases, the draw days are Tuesday, Thursday and Sunday. The issue goes up by one within a
// year and becomes the new year's 001 when the next draw day falls in January.
TEST(ServerDraws, NextIssueFallsOnTheNextDrawDay) {
  struct Case {
    int issue;
    const char* date;
    int next;
  };
  const Case cases[] = {
      {2026096, "2026-08-20", 2026097},  // Thursday -> Sunday, same year
      {2025150, "2025-12-30", 2026001},  // Tuesday -> Thursday 2026-01-01: a new year
      {2025151, "2025-12-28", 2025152},  // Sunday -> Tuesday 2025-12-30
  };
  for (const Case& c : cases) EXPECT_EQ(NextIssue(Draw{c.issue, c.date, {1, 2, 3, 4, 5, 6}, 1}), c.next) << c.date;
}

// A next issue follows only as previous + 1, or as 001 of the very next year after any issue.
// 2026999 and 2099001 are refused even though they are later.
TEST(ServerDraws, AnIssueFollowsOnlyTheOneBeforeIt) {
  struct Case {
    int previous;
    int next;
    bool follows;
  };
  const Case cases[] = {
      {2026096, 2026097, true},
      {2026096, 2026098, false},  // a gap
      {2026096, 2026096, false},
      {2026096, 2026095, false},  // not after
      {2025151, 2026001, true},   // a new year after any last issue
      {2025151, 2026002, false},
      {2025151, 2027001, false},  // a gap across the new year
      {2026096, 2026999, false},
      {2026096, 2099001, false},  // far issues
  };
  for (const Case& c : cases) EXPECT_EQ(IssueFollows(c.previous, c.next), c.follows) << c.previous << " " << c.next;
}

}  // namespace
}  // namespace qx
