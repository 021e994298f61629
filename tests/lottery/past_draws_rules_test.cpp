/*
 * Checks the functions that turn the server's past-draw answer into records and list lines, format
 * the draw digits, build the request address and size the library combo box. ReadPastDraws splits
 * an answer into PastDraw records, and PastDrawItem turns each record into the line the window
 * lists. The tests build inputs as Text in code page 936 and compare through U, so expectations
 * are written as UTF-8 literals.
 */
#include <gtest/gtest.h>

#include "lottery/past_draws.h"
#include "net/codepage.h"

namespace {

// Converts code page 936 Text to UTF-8 so results compare against the UTF-8 literals of this file.
std::string U(const Text& text) { return LocalToUtf8(text); }

// Each piece is two digits: six pieces joined by blanks, then "|", then the seventh. "0309" gives
// "03 09    |" because the four missing pieces stay empty but keep their separators, and "" gives
// five blanks and "|".
TEST(PastDrawRules, NumberTextKeepsServerOrderInSevenPieces) {
  struct Case {
    Text digits;
    Text expected;
  } cases[] = {
      {"03091422273201", "03 09 14 22 27 32|01"},
      {"33010203040516", "33 01 02 03 04 05|16"},  // not sorted
      {"0309", "03 09    |"},                      // short: missing pieces stay empty
      {"", "     |"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDrawNumbers(c.digits), c.expected) << c.digits.bytes();
}

// Records are split at "|" and fields at "*". A record without a number field, a trailing "|" and
// an answer with no "*" at all (the error page) give no item. A fourth field is ignored, and a
// missing date leaves no trailing blank while an empty date keeps one.
TEST(PastDrawRules, AnswerBecomesListItemsOfAcceptedRecords) {
  struct Case {
    const char* name;
    Text answer;
    std::vector<std::string> items;
  } cases[] = {
      {"one record", "2020054*03091422273201*X", {"第20054期 03 09 14 22 27 32|01 X"}},
      {"three records",
       "2020001*01020304050601*2020-01-01|2020002*07080910111202*2020-01-03|"
       "2020003*13141516171803*2020-01-05|",
       {"第20001期 01 02 03 04 05 06|01 2020-01-01",
        "第20002期 07 08 09 10 11 12|02 2020-01-03",
        "第20003期 13 14 15 16 17 18|03 2020-01-05"}},
      {"record without fields skipped", "garbage|2020054*03091422273201*X", {"第20054期 03 09 14 22 27 32|01 X"}},
      {"short issues used whole",
       "12345*03091422273201*a|54*03091422273201*b",
       {"第12345期 03 09 14 22 27 32|01 a", "第54期 03 09 14 22 27 32|01 b"}},
      {"fourth field ignored", "2020054*03091422273201*X*extra", {"第20054期 03 09 14 22 27 32|01 X"}},
      {"two fields listed without a date", "2020054*03091422273201", {"第20054期 03 09 14 22 27 32|01"}},
      {"empty date keeps its blank", "2020054*03091422273201**x", {"第20054期 03 09 14 22 27 32|01 "}},
      // The trail byte of this GBK character is '|': it must not cut the record.
      {"GBK trail byte is no separator",
       "2020054*03091422273201*\x81\x7C"
       "A",
       {"第20054期 03 09 14 22 27 32|01 \xE4\xBA\x85"
        "A"}},
      {"empty answer", "", {}},
      {"error page", "404 Not Found: /soft/qamrotix/php/index.php", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> items;
    for (const PastDraw& draw : ReadPastDraws(c.answer)) items.push_back(U(PastDrawItem(draw)));
    EXPECT_EQ(items, c.items) << c.name;
  }
}

TEST(PastDrawRules, IssuesAndNumbersAreKeptPerRecord) {
  // The middle record "x" has no fields and is skipped, so two draws remain. The issue keeps its
  // last five characters: "2020054" becomes "20054" and "20200055" becomes "00055". The earlier
  // case shows that "12345" and "54" are used whole.
  const std::vector<PastDraw> draws = ReadPastDraws("2020054*03091422273201*X|x|20200055*01020304050607*Y");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].issue, "20054");
  EXPECT_EQ(draws[1].issue, "00055");
  EXPECT_EQ(draws[1].numbers, "01 02 03 04 05 06|07");
  EXPECT_EQ(draws[1].drawNote, "Y");
}

TEST(PastDrawRules, ReadingHandsControlBackBetweenPieces) {
  int steps = 0;
  // The callback runs while the answer is read. Two records of seven number pieces each must call
  // it at least 14 times.
  ReadPastDraws("2020054*03091422273201*X|2020055*03091422273201*Y", [&] { ++steps; });
  EXPECT_GE(steps, 2 * 7);  // at least after every number piece of both records
}

// PastDrawsUrl joins the base, "/soft/", the name and "/php/index.php" with the zh, mm and sc
// values in that order, and inserts them without encoding.
TEST(PastDrawRules, CountCaptionAndAddresses) {
  EXPECT_EQ(U(LibraryCountCaption(3)), "共有3期号码用于推算,往期号越多推算结果越精准");
  EXPECT_EQ(PastDrawsUrl("http://h:81", "qamrotix", "", "1", ""),
            "http://h:81/soft/qamrotix/php/index.php?zh=&mm=1&sc=");
  // Query forms of member texts go in as they are, "=" and "/" included.
  EXPECT_EQ(PastDrawsUrl("http://h", "qamrotix", "YWJj", "MTIz/w==", "12"),
            "http://h/soft/qamrotix/php/index.php?zh=YWJj&mm=MTIz/w==&sc=12");
}

// The entry count is at least 36, grows to the preselect value and is capped at 1200. The selected
// index is the preselect minus one, and 0 for 0 or a negative value: 5 selects 4, -2 selects 0,
// and 2147483647 is capped to 1200 entries with index 1199.
TEST(PastDrawRules, LibraryComboEntriesForPreselect) {
  struct Case {
    int preselect;
    int count;
    int selected;
  } cases[] = {{0, 36, 0},
               {5, 36, 4},
               {36, 36, 35},
               {37, 37, 36},
               {40, 40, 39},
               {-2, 36, 0},
               // A login answer's depth is the server's word: a huge one is capped.
               {1200, 1200, 1199},
               {1201, 1200, 1199},
               {2147483647, 1200, 1199}};
  for (const Case& c : cases) {
    EXPECT_EQ(LibraryEntryCount(c.preselect), c.count) << c.preselect;
    EXPECT_EQ(LibrarySelectedIndex(c.preselect), c.selected) << c.preselect;
  }
  EXPECT_EQ(U(LibraryEntryText(12)), "12月号库数据推算");
}

}  // namespace
