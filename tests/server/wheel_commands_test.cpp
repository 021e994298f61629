// The operator commands wheel and filter: their output (one bet a line in the
// ticket form, then "#" lines), a wheel's guarantee checked here against the
// printed bets, counts against a brute-force count, and their errors.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <regex>
#include <sstream>

#include "tests/support/server_process.h"

namespace qxtest {
namespace {

// Each test gets its own empty temporary folder from SetUp, every command the test runs is handed
// that folder through RunBinary, and TearDown deletes it, so no test sees files another one left
// behind.
class WheelCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the trailing XXXXXX in place, so the template must be a writable char
    // array and not a string literal; the filled-in name is then copied into folder_.
    char pattern[] = "/tmp/qx-wheel-cli-XXXXXX";
    // A fatal failure here stops the test body from running, so no command is started without a
    // folder.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  // The folder is removed through the shell, together with anything the commands wrote into it.
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  CommandResult Run(std::vector<std::string> args) const { return RunBinary(args, folder_); }
  std::string folder_;
};

// Gives zero-padded two-digit numbers from `from` through `to`, both included: Reds(1, 10) is "01"
// … "10", and a reversed range gives nothing.
std::vector<std::string> Reds(int from, int to) {
  std::vector<std::string> reds;
  for (int n = from; n <= to; ++n) reds.push_back((n < 10 ? "0" : "") + std::to_string(n));
  return reds;
}

// The arguments are taken by value, so the caller's list is never changed: With({"wheel"}, Reds(1,
// 3)) is wheel 01 02 03.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The bet lines (before the "#" lines) and the "#" lines of an output.
struct Printed {
  std::vector<std::string> bets, notes;
};
// Sorts each output line by whether it starts with "#" (rfind at position 0 is a prefix test),
// keeping output order within each list; a blank line would count as a bet.
Printed Split(const std::string& out) {
  Printed printed;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    (line.rfind("#", 0) == 0 ? printed.notes : printed.bets).push_back(line);
  return printed;
}

// Bit n is set for each red n read before the '+', so blues never count: "01 02 03 04 05 06+07"
// gives bits 1 to 6, that is 126. A line without '+' is read whole.
uint64_t RedsOfLine(const std::string& line) {
  uint64_t reds = 0;
  std::istringstream numbers(line.substr(0, line.find('+')));
  for (int n; numbers >> n;) reds |= uint64_t{1} << n;
  return reds;
}

TEST_F(WheelCommands, WheelPrintsProvedBetsInTheTicketForm) {
  struct Case {
    std::vector<std::string> args;
    size_t bets;
    std::string linePattern;
    std::vector<std::string> notes;  // each in one of the "#" lines
  };
  // The fourth case searches live under --seconds, so its bet count is left at 0 and only its form
  // and notes are checked.
  const Case cases[] = {
      {With({"wheel", "--guarantee", "中6保5"}, Reds(1, 10)),
       14,
       "\\d\\d( \\d\\d){5}",
       {"# 旋转矩阵 中6保5：10 个红球，14 注，每注 2 元，共 28 元（未选蓝球，只列红球）（内置矩阵）",
        "# 已验证：开出的 6 个红球都在所选 10 个号码中时，至少一注中 5 个（穷举 210 种开奖）",
        "# 保证条件成立的概率：210 / 1107568",
        "不会改变任何一注的中奖机会"}},
      {With({"wheel", "--guarantee", "中6保5", "--blue", "07,08"}, Reds(1, 10)),
       14,
       "\\d\\d( \\d\\d){5}\\+07 08",
       {"28 注，每注 2 元，共 56 元；蓝球 2 个，每注全部蓝球（蓝球复式）"}},
      {With({"wheel", "--guarantee", "中4保4", "--blue", "07,08", "--rotate-blues"}, Reds(11, 17)),
       5,
       "\\d\\d( \\d\\d){5}\\+0[78]",
       {"蓝球轮转"}},
      {With({"wheel", "--guarantee", "中5保5", "--banker", "01", "--seconds", "0.5"}, Reds(1, 9)),
       0,
       "01( \\d\\d){5}",
       {"（现场搜索）", "胆码全部开出"}},
  };
  for (const Case& c : cases) {
    CommandResult result = Run(c.args);
    // args[2] is the guarantee name, which tells the cases apart in a failure message.
    ASSERT_EQ(result.exitCode, 0) << c.args[2] << ": " << result.err;
    Printed printed = Split(result.out);
    // A count of 0 means the size is not checked; every case must still print at least one bet.
    if (c.bets) {
      EXPECT_EQ(printed.bets.size(), c.bets) << result.out;
    }
    EXPECT_FALSE(printed.bets.empty());
    for (const std::string& line : printed.bets) EXPECT_TRUE(std::regex_match(line, std::regex(c.linePattern))) << line;
    std::string notes;
    for (const std::string& line : printed.notes) notes += line + "\n";
    // An expected note only needs to appear somewhere among the joined "#" lines, not as a whole
    // line.
    for (const std::string& note : c.notes) EXPECT_NE(notes.find(note), std::string::npos) << note << "\n" << notes;
  }
  // The guarantee of the first case, checked here on the printed bets: every
  // six of the ten reds share five with some bet.
  Printed printed = Split(Run(With({"wheel", "--guarantee", "中6保5"}, Reds(1, 10))).out);
  std::vector<uint64_t> bets;
  for (const std::string& line : printed.bets) bets.push_back(RedsOfLine(line));
  int draws = 0;
  // Stepping by 2 keeps bit 0 clear, so the masks below 2^11 are exactly the subsets of reds 1 to
  // 10; the six-bit ones are the draws.
  for (uint64_t draw = 0; draw < (uint64_t{1} << 11); draw += 2) {
    if (std::popcount(draw) != 6) continue;
    ++draws;
    bool covered = false;
    for (uint64_t bet : bets) covered = covered || std::popcount(bet & draw) >= 5;
    EXPECT_TRUE(covered) << "draw " << draw;
  }
  // 210 is C(10,6), which shows the loop reached every possible draw.
  EXPECT_EQ(draws, 210);
}

TEST_F(WheelCommands, FilterCountsAsABruteForceCountDoes) {
  // 和值 100–110 over the whole game, counted here combination by combination.
  long long expected = 0;
  int r[6];
  // The upper bounds 28 to 33 leave room for the later reds, so the loops visit each strictly
  // increasing six-tuple once, C(33,6) = 1107568 in all.
  for (r[0] = 1; r[0] <= 28; ++r[0])
    for (r[1] = r[0] + 1; r[1] <= 29; ++r[1])
      for (r[2] = r[1] + 1; r[2] <= 30; ++r[2])
        for (r[3] = r[2] + 1; r[3] <= 31; ++r[3])
          for (r[4] = r[3] + 1; r[4] <= 32; ++r[4])
            for (r[5] = r[4] + 1; r[5] <= 33; ++r[5]) {
              const int sum = r[0] + r[1] + r[2] + r[3] + r[4] + r[5];
              expected += sum >= 100 && sum <= 110;
            }
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the whole output with --count, else part of the "#" line
    size_t bets;
  };
  // A sum of 21 is reached only by 01 to 06. With no filter the count is the whole game, C(33,6).
  const Case cases[] = {
      {{"filter", "--count", "--sum", "100-110"}, std::to_string(expected) + "\n", 0},
      {{"filter", "--count", "--sum", "21"}, "1\n", 0},
      {{"filter", "--count"}, "1107568\n", 0},
      // Ten reds, five of them odd: C(5,3)·C(5,3) bets hold three odd reds.
      {With({"filter", "--odd", "3"}, Reds(1, 10)), "# 缩水：10 个红球的复式，保留 100 注，每注 2 元，共 200 元", 100},
      // 胆码 01 02 and 杀号 10 leave four of 03..09 to choose: C(7,4).
      {With({"filter", "--banker", "01,02", "--kill", "10"}, Reds(1, 10)), "保留 35 注", 35},
      {With({"filter", "--zones", "6:0:0", "--consecutive", "5"}, Reds(1, 11)), "保留 6 注", 6},
  };
  for (const Case& c : cases) {
    CommandResult result = Run(c.args);
    ASSERT_EQ(result.exitCode, 0) << c.args[1] << ": " << result.err;
    // With --count the whole output is just the number and a newline, so it is compared exactly.
    if (c.bets == 0) {
      EXPECT_EQ(result.out, c.out);
      continue;
    }
    Printed printed = Split(result.out);
    EXPECT_EQ(printed.bets.size(), c.bets);
    ASSERT_FALSE(printed.notes.empty());
    // The summary is expected in the first "#" line.
    EXPECT_NE(printed.notes.front().find(c.out), std::string::npos) << printed.notes.front();
    for (const std::string& line : printed.bets)
      EXPECT_TRUE(std::regex_match(line, std::regex("\\d\\d( \\d\\d){5}"))) << line;
  }
  // 重号 counts against the latest stored draw (the bundled 2026096: 01 04 16
  // 22 26 31): only that draw shares all six.
  CommandResult repeat = Run({"filter", "--db", folder_ + "/draws.db", "--count", "--repeat", "6"});
  EXPECT_EQ(repeat.exitCode, 0) << repeat.err;
  EXPECT_EQ(repeat.out, "1\n");
}

// Every refused input must exit with 1, start stderr with "error: ", name the problem, and print
// nothing on stdout.
TEST_F(WheelCommands, BadInputIsNamedAndExitsOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of stderr
  };
  const Case cases[] = {
      {With({"wheel"}, Reds(1, 10)), "--guarantee is required"},
      {With({"wheel", "--guarantee", "中7保5"}, Reds(1, 10)), "保证类型只有 中6保5、中6保4、中5保5、中5保4、中4保4"},
      {With({"wheel", "--guarantee", "中6保5"}, Reds(1, 6)), "中6保5要选 7–20 个红球，现在选了 6 个"},
      {With({"wheel", "--guarantee", "中6保4"}, Reds(1, 25)), "中6保4要选 7–24 个红球，现在选了 25 个"},
      {{"wheel", "--guarantee", "中6保5", "01", "02", "03", "04", "05", "06", "34"}, "红球：红球34不在01-33之间"},
      {With({"wheel", "--guarantee", "中6保5", "--banker", "11"}, Reds(1, 10)), "胆码必须在所选红球之中"},
      {With({"wheel", "--guarantee", "中6保5", "--blue", "17"}, Reds(1, 10)), "蓝球：蓝球17不在01-16之间"},
      {With({"wheel", "--guarantee", "中6保5", "--blue", "0"}, Reds(1, 10)), "蓝球：蓝球0不在01-16之间"},
      {With({"filter", "--banker", "20"}, Reds(1, 10)), "胆码必须在所选红球之中"},
      {With({"wheel", "--guarantee", "中6保5", "--seconds", "soon"}, Reds(1, 10)), "--seconds must be a number"},
      {With({"wheel", "--guarantee", "中6保5", "--seconds", "0"}, Reds(1, 10)), "--seconds must be a number"},
      {{"filter", "--sum", "120-90"}, "和值要写成一个数或“下限-上限”"},
      {{"filter", "--ac", "x"}, "AC值要写成一个数"},
      {{"filter", "--zones", "3:3:1"}, "区间比“3:3:1”要写成三个相加为 6 的数"},
      {{"filter", "--banker", "01", "--kill", "01"}, "胆码和杀号不能有同一个号码"},
      {{"filter", "01", "02", "03", "04", "05"}, "缩水要选至少 6 个红球"},
      {{"filter", "01", "01", "03", "04", "05", "06"}, "红球1重复了"},
  };
  for (const Case& c : cases) {
    CommandResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.message << ": " << result.err;
    EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.message << "\n" << result.err;
    EXPECT_EQ(result.out, "") << c.message;
  }
  // The table's own parse errors keep exit code 2.
  EXPECT_EQ(Run({"wheel", "--bogus"}).exitCode, 2);
  // --help exits 0 and prints a usage line that names its own command.
  for (const char* command : {"wheel", "filter"}) {
    CommandResult help = Run({command, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find(std::string("Usage: qamrotix-server ") + command), std::string::npos) << help.out;
  }
}

}  // namespace
}  // namespace qxtest
