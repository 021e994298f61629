// The publisher's draw feed: the documented answer, amounts not announced yet,
// prize types beyond the six tiers, and every way an answer can be wrong, each
// of which gives no draw at all.
#include <gtest/gtest.h>

#include "server/core/draw_feed.h"

namespace qx {
namespace {

// One draw of the result list as the publisher writes it; `grades` is the
// prizegrades value (or "" to leave the key out).
std::string DrawJson(const std::string& code, const std::string& date, const std::string& red, const std::string& blue,
                     const std::string& grades, const std::string& pool = "\"-\"") {
  // code, date, red, blue and pool are pasted in unquoted. A caller adds quotes to make string
  // values, or leaves them off to test numbers and other JSON types. sales is always "412345678",
  // which the first test reads back as salesYuan.
  std::string out = "{\"name\":\"双色球\",\"code\":" + code + ",\"date\":" + date + ",\"week\":\"日\",\"red\":" + red +
                    ",\"blue\":" + blue + ",\"sales\":\"412345678\",\"poolmoney\":" + pool +
                    ",\"content\":\"北京1注,广东1注。\"";
  // An empty grades argument leaves the prizegrades key out entirely rather than writing an empty
  // value.
  if (!grades.empty()) out += ",\"prizegrades\":" + grades;
  return out + "}";
}

// Pads a number to two digits, so 3 gives "03" and 12 stays "12", matching how the publisher
// writes ball numbers.
std::string TwoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

// Wraps the items in the state-0 envelope. total is written as 1 for any number of items, and
// answers with two or with the whole history still read.
std::string Answer(const std::vector<std::string>& draws) {
  std::string out = "{\"state\":0,\"message\":\"查询成功\",\"total\":1,\"result\":[";
  for (size_t i = 0; i < draws.size(); ++i) out += (i ? "," : "") + draws[i];
  return out + "]}";
}

// Six tiers with amounts, plus type 7 whose empty typenum and typemoney read back as unknown.
const char kGrades[] =
    R"([{"type":1,"typenum":"7","typemoney":"6543210"},{"type":2,"typenum":"102","typemoney":"187654"},)"
    R"({"type":3,"typenum":"1500","typemoney":"3000"},{"type":4,"typenum":"80000","typemoney":"200"},)"
    R"({"type":5,"typenum":"1500000","typemoney":"10"},{"type":6,"typenum":"9000000","typemoney":"5"},)"
    R"({"type":7,"typenum":"","typemoney":""}])";

// The newest draw of the documented form: 2026097 on Sunday 2026-08-23.
std::string Newest(const std::string& grades = kGrades) {
  // The red numbers are listed out of order, and the read is expected to sort them ascending.
  return DrawJson("\"2026097\"", "\"2026-08-23(日)\"", "\"32,03,09,14,22,27\"", "\"01\"", grades, "\"2296445434\"");
}
// This draw carries an empty grade list and the default pool "-".
std::string Older() { return DrawJson("\"2026096\"", "\"2026-08-20(四)\"", "\"01,04,16,22,26,31\"", "\"04\"", "[]"); }

// The answer lists the newest draw first, and the read returns the draws oldest first.
TEST(DrawFeed, DocumentedAnswerGivesTheDrawsOldestFirstWithEveryPrizeType) {
  const FeedRead read = ReadDrawFeed(Answer({Newest(), Older()}));
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.draws.size(), 2u);
  EXPECT_EQ(read.draws[0].draw.issue, 2026096);
  EXPECT_TRUE(read.draws[0].grades.empty());
  // A pool of "-" reads as no pool at all, not as zero.
  EXPECT_FALSE(read.draws[0].poolYuan);

  const FeedDraw& newest = read.draws[1];
  EXPECT_EQ(newest.draw.issue, 2026097);
  EXPECT_EQ(newest.draw.date, "2026-08-23");
  EXPECT_EQ(newest.draw.reds, (std::array<int, 6>{3, 9, 14, 22, 27, 32}));
  EXPECT_EQ(newest.draw.blue, 1);
  EXPECT_EQ(newest.poolYuan, 2296445434LL);
  EXPECT_EQ(newest.salesYuan, 412345678LL);
  const std::vector<PrizeGrade> expected = {{1, 7, 6543210},
                                            {2, 102, 187654},
                                            {3, 1500, 3000},
                                            {4, 80000, 200},
                                            {5, 1500000, 10},
                                            {6, 9000000, 5},
                                            {7, std::nullopt, std::nullopt}};
  EXPECT_EQ(newest.grades, expected);
  // Type 7's unknown amounts do not stop the newest draw's grades from counting as complete.
  EXPECT_TRUE(GradesComplete(newest.grades));
}

TEST(DrawFeed, AmountsNotYetAnnouncedAreUnknown) {
  struct Case {
    const char* grades;
    std::vector<PrizeGrade> expected;
    bool complete;
  };
  // Grades come back sorted by type: the second case lists type 1 last but expects it first. A
  // type given as "2" is accepted. " 12 " is trimmed. Having only types 1 and 2, even with known
  // amounts, is not complete. A null value or a missing key for the grades gives an empty list.
  const Case cases[] = {
      {R"([{"type":1,"typenum":"","typemoney":""},{"type":2,"typenum":"-","typemoney":"-"}])",
       {{1, std::nullopt, std::nullopt}, {2, std::nullopt, std::nullopt}},
       false},
      // Numbers instead of strings, keys left out, and null mean the same.
      {R"([{"type":"2","typenum":3,"typemoney":null},{"type":1}])",
       {{1, std::nullopt, std::nullopt}, {2, 3, std::nullopt}},
       false},
      {R"([{"type":1,"typenum":"0","typemoney":"0"},{"type":2,"typenum":" 12 ","typemoney":"250000"}])",
       {{1, 0, 0}, {2, 12, 250000}},
       false},
      {"null", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    const FeedRead read = ReadDrawFeed(Answer({Newest(c.grades)}));
    ASSERT_EQ(read.error, "") << c.grades;
    ASSERT_EQ(read.draws.size(), 1u);
    EXPECT_EQ(read.draws[0].grades, c.expected) << c.grades;
    EXPECT_EQ(GradesComplete(read.draws[0].grades), c.complete) << c.grades;
  }
}

// Every fault leaves draws empty. The error names a draw by its code when it has one, otherwise by
// its place counted from 1, as in "draw number 2".
TEST(DrawFeed, AnyFaultRefusesTheWholeAnswerNamingTheDraw) {
  struct Case {
    std::string answer;
    const char* error;  // part of the reason
  };
  // These sound parts are reused so that each case breaks exactly one field.
  const std::string date = "\"2026-08-23\"", red = "\"03,09,14,22,27,32\"", blue = "\"01\"";
  // The 200-byte cut stops inside the JSON, so it is reported as not JSON rather than as a bad
  // draw.
  const Case cases[] = {
      // Not the feed at all.
      {"", "not JSON"},
      {"<html><body>502 Bad Gateway</body></html>", "not JSON"},
      {Answer({Newest()}).substr(0, 200), "not JSON"},
      {"[1,2,3]", "not a JSON object"},
      {R"({"state":1,"message":"参数错误","result":[]})", "refused the query: 参数错误"},
      {R"({"state":0,"message":"查询成功"})", "no result list"},
      {R"({"state":0,"result":{"code":"2026097"}})", "result is not a list"},
      // Missing fields: named by place when the draw has no code to name it by.
      {Answer({Newest(), "{\"date\":" + date + ",\"red\":" + red + ",\"blue\":" + blue + "}"}),
       "draw number 2 of the answer: no code"},
      {Answer({"{\"code\":\"2026097\",\"red\":" + red + ",\"blue\":" + blue + "}"}), "draw 2026097: no date"},
      {Answer({"{\"code\":\"2026097\",\"date\":" + date + ",\"blue\":" + blue + "}"}), "draw 2026097: no red"},
      {Answer({"{\"code\":\"2026097\",\"date\":" + date + ",\"red\":" + red + "}"}), "draw 2026097: no blue"},
      {Answer({R"({"code":"2026097","date":"2026-08-23","red":"03,09,14,22,27,32","blue":"01",)"
               R"("prizegrades":[{"typenum":"7","typemoney":"6543210"}]})"}),
       "no type"},
      // Wrong types.
      {Answer({"7"}), "draw number 1 of the answer: not an object"},
      {Answer({DrawJson("2026097", date, red, blue, "")}), "code is not seven digits"},
      {Answer({DrawJson("\"2026097\"", "20260823", red, blue, "")}), "draw 2026097: date"},
      {Answer({DrawJson("\"2026097\"", date, "[3,9,14,22,27,32]", blue, "")}), "draw 2026097: red"},
      {Answer({DrawJson("\"2026097\"", date, red, "1", "")}), "draw 2026097: blue"},
      {Answer({DrawJson("\"2026097\"", date, red, blue, "{}")}), "prize grades are not a list"},
      {Answer({DrawJson("\"2026097\"", date, red, blue, "[7]")}), "prize grade is not an object"},
      {Answer({DrawJson("\"2026097\"", date, red, blue, R"([{"type":1,"typemoney":{"yuan":5}}])")}),
       "prize of type 1 is not an amount"},
      {Answer({DrawJson("\"2026097\"", date, red, blue, R"([{"type":1,"typenum":true}])")}), "winners of prize type 1"},
      {Answer({DrawJson("\"2026097\"", date, red, blue, "[]", "\"22亿\"")}), "pool is not an amount"},
      {Answer({DrawJson("\"2026097\"", date, red, blue, "[]", "-5")}), "pool is not an amount"},
      // Wrong values.
      {Answer({DrawJson("\"2026097\"", date, red, blue, R"([{"type":1,"typemoney":"1,000"}])")}), "type 1"},
      {Answer({DrawJson("\"2026097\"", date, red, blue, R"([{"type":1},{"type":1}])")}), "type 1 appears twice"},
      {Answer({DrawJson("\"2026097\"", date, red, blue, R"([{"type":0}])")}), "no type of 1..99"},
      {Answer({DrawJson("\"20260970\"", date, red, blue, "")}), "seven digits"},
      {Answer({DrawJson("\"2026097\"", "\"2026-08-23(六)\"", red, blue, "")}), "weekday"},
      {Answer({DrawJson("\"2026097\"", "\"2026-02-30\"", red, blue, "")}), "real day"},
      {Answer({DrawJson("\"2025097\"", date, red, blue, "")}), "draw 2025097: issue year"},
      {Answer({DrawJson("\"2026097\"", date, "\"03,09,14,22,27\"", blue, "")}), "six numbers"},
      {Answer({DrawJson("\"2026097\"", date, "\"03,09,14,22,27,34\"", blue, "")}), "out of 1..33"},
      {Answer({DrawJson("\"2026097\"", date, "\"03,09,14,22,27,27\"", blue, "")}), "repeat"},
      {Answer({DrawJson("\"2026097\"", date, red, "\"17\"", "")}), "blue number out of 1..16"},
      {Answer({DrawJson("\"2026097\"", date, red, "\"01,02\"", "")}), "blue is not one number"},
      // Draws that contradict each other.
      {Answer({Newest(), Newest()}), "draw 2026097: issue 2026097 is not after 2026097"},
      {Answer({Newest(), DrawJson("\"2026096\"", "\"2026-08-25\"", red, blue, "")}),
       "draw 2026097: date 2026-08-23 is not after 2026-08-25"},
  };
  // Each case is a separate read, and the expected text only needs to be part of the error.
  for (const Case& c : cases) {
    const FeedRead read = ReadDrawFeed(c.answer);
    EXPECT_TRUE(read.draws.empty()) << c.answer;
    EXPECT_NE(read.error.find(c.error), std::string::npos) << c.answer << "\n gave: " << read.error;
  }
}

// The bundled CSV is compared index by index with the read, which comes back oldest first. The
// loop writes it in reverse so the answer is newest first, as the publisher writes it.
TEST(DrawFeed, WholeHistoryReadsBackAndAnAnswerBeyondTheCapIsRefused) {
  // The bundled history written as the publisher would answer it.
  std::optional<CsvError> csvError;
  const std::vector<Draw> history = ParseDrawsCsv(BundledCsv(), csvError);
  std::vector<std::string> items;
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    std::string red;
    for (int number : it->reds) red += (red.empty() ? "" : ",") + TwoDigits(number);
    items.push_back(DrawJson("\"" + std::to_string(it->issue) + "\"",
                             "\"" + it->date + "\"",
                             "\"" + red + "\"",
                             "\"" + TwoDigits(it->blue) + "\"",
                             kGrades));
  }
  const std::string whole = Answer(items);
  // The whole history must fit under kMostFeedBytes, or a real full answer would be refused.
  ASSERT_LT(whole.size(), kMostFeedBytes);
  const FeedRead read = ReadDrawFeed(whole);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.draws.size(), history.size());
  for (size_t i = 0; i < history.size(); ++i) {
    EXPECT_EQ(read.draws[i].draw.issue, history[i].issue);
    EXPECT_EQ(read.draws[i].draw.date, history[i].date);
    EXPECT_EQ(read.draws[i].draw.reds, history[i].reds);
    EXPECT_EQ(read.draws[i].draw.blue, history[i].blue);
  }

  // A 5 MB answer (a sound one, its content text padded) is not the feed.
  std::string padded = Answer({DrawJson("\"2026097\"", "\"2026-08-23\"", "\"03,09,14,22,27,32\"", "\"01\"", "")});
  // 5 << 20 is 5,242,880 bytes of 'x' placed inside the content string. The JSON stays valid, so
  // only the size check can refuse it.
  padded.insert(padded.find("北京"), std::string(5 << 20, 'x'));
  const FeedRead big = ReadDrawFeed(padded);
  EXPECT_TRUE(big.draws.empty());
  EXPECT_NE(big.error.find("larger than 4 MB"), std::string::npos) << big.error;
}

// ReadFeedAmount returns false on malformed text. On success it sets the amount, or sets nullopt
// for "" or "-", trimming spaces first. Fifteen digits are accepted and sixteen are refused.
TEST(DrawFeed, AmountsAreDigitsOrNotAnnounced) {
  struct Case {
    const char* text;
    bool ok;
    std::optional<long long> amount;
  };
  const Case cases[] = {
      {"6543210", true, 6543210},
      {"0", true, 0},
      {" 5 ", true, 5},
      {"", true, std::nullopt},
      {"-", true, std::nullopt},
      {" - ", true, std::nullopt},
      {"--", false, std::nullopt},
      {"1,000", false, std::nullopt},
      {"1.5", false, std::nullopt},
      {"-5", false, std::nullopt},
      {"999999999999999", true, 999999999999999LL},
      {"1000000000000000", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Starting from 42 shows that a successful read overwrites the amount, with nullopt as well as
    // with a number.
    std::optional<long long> amount = 42;
    EXPECT_EQ(ReadFeedAmount(c.text, amount), c.ok) << c.text;
    // A refused text's amount is not checked.
    if (c.ok) {
      EXPECT_EQ(amount, c.amount) << c.text;
    }
  }
}

}  // namespace
}  // namespace qx
