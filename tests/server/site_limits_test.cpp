// What the site holds back for others: the one search slot given in turn,
// the memory text downloads may hold, and the download text itself made in
// one buffer of a size known before.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "server/core/wheel_input.h"
#include "server/site/answer_memory.h"
#include "server/site/search_turns.h"

namespace qx::site {
namespace {

TEST(SearchTurns, AVisitorRefusedWhileAnotherSearchedHasTheNextTurn) {
  using namespace std::chrono_literals;
  // A capacity of one lets a single search run at a time, so every other Take in the table is a
  // question of whose turn is next.
  SearchTurns turns(1);
  const auto t = SearchTurns::Clock::time_point{} + 1h;
  struct Step {
    // An empty client marks a Give step; the loop tests its first character, so these steps never
    // call Take.
    const char* client;  // "" gives the slot back
    std::chrono::seconds at;
    bool taken;
  };
  // Trace: a holds the slot from 0s and b is refused at 1s. After the 2s Give, a is refused
  // because b was refused first. a is refused again at 6s while b searches, and so takes the slot
  // at 7s and at 8s. c, refused at 9s, is not back by 30s, so a gets the slot then.
  const Step steps[] = {
      {"a", 0s, true},
      {"b", 1s, false},  // b asked while a searched
      {"", 2s, true},
      {"a", 2s, false},  // a at once again: b's turn
      {"b", 5s, true},
      {"a", 6s, false},
      {"", 7s, true},
      {"a", 7s, true},
      {"", 8s, true},  // a was owed one too
      {"a", 8s, true},
      {"c", 9s, false},
      {"", 9s, true},
      {"a", 30s, true},  // c never came back: its turn lapsed
  };
  int i = 0;
  for (const Step& step : steps) {
    if (*step.client)
      EXPECT_EQ(turns.Take(step.client, t + step.at), step.taken) << "step " << i;
    else
      turns.Give(t + step.at);
    ++i;
  }
}

TEST(AnswerMemory, AnswersHoldNoMoreThanTheBudgetsAndGiveItBackWhenLetGo) {
  // The steps below show 10 acting as the total for all clients and 6 as each client's own share.
  // For example, a's 5 plus 2 more is refused, and b's 5 on top of a's 5 leaves no room for c.
  AnswerMemory memory(10, 6);
  auto a = memory.Take("a", 5);
  ASSERT_TRUE(a);
  EXPECT_FALSE(memory.Take("a", 2)) << "past a's share";
  auto b = memory.Take("b", 5);
  ASSERT_TRUE(b);
  EXPECT_FALSE(memory.Take("c", 1)) << "past the whole";
  // Body ties a's grant to the string. Resetting a afterwards frees nothing, and the bytes come
  // back only when the last shared_ptr copy of the body is dropped.
  std::shared_ptr<const std::string> body = AnswerMemory::Body(std::string(5, 'x'), std::move(*a));
  a.reset();
  EXPECT_EQ(memory.held(), 10u) << "the body still holds a's bytes";
  std::shared_ptr<const std::string> copy = body;
  body.reset();
  EXPECT_EQ(memory.held(), 10u);
  copy.reset();
  EXPECT_EQ(memory.held(), 5u);
  // The returned grant is a temporary that is never stored, so its 5 bytes are released within the
  // same statement.
  EXPECT_TRUE(memory.Take("c", 5));
  EXPECT_EQ(memory.held(), 5u) << "a grant not kept is given back at once";
  // Taken for the most an answer could come to, kept for what it came to.
  auto c = memory.Take("c", 5);
  ASSERT_TRUE(c);
  // Keep shrinks the 5 taken to the 2 actually used. That gives 5 still held by b plus 2, making
  // 7.
  c->Keep(2);
  EXPECT_EQ(memory.held(), 7u);
  // c now holds 2 of its 6, so 3 more fits both c's share and the total of 10.
  EXPECT_TRUE(memory.Take("c", 3)) << "c's share has room again";
}

TEST(WheelDownloadText, IsTheTicketLinesAndHasTheSizeSaidBefore) {
  ssq::WheelOutcome outcome;
  outcome.bets = {ssq::RedSetOf(std::array<int, 6>{1, 2, 3, 4, 5, 6}),
                  ssq::RedSetOf(std::array<int, 6>{7, 11, 19, 22, 30, 33}),
                  ssq::RedSetOf(std::array<int, 6>{10, 12, 14, 16, 18, 20})};
  outcome.summary = "缩水";
  outcome.proofLine = "从 3 注中保留 3 注";
  outcome.probabilityLine = "p";
  struct Case {
    std::vector<int> blues;
    ssq::BlueMode mode;
    size_t most;
  };
  // The cases cover no blues, two blues on every bet, rotated blues, and a limit of 2 below the 3
  // bets.
  const Case cases[] = {
      {{}, ssq::BlueMode::EveryBet, 10},
      {{7, 16}, ssq::BlueMode::EveryBet, 10},
      {{1, 2}, ssq::BlueMode::Rotate, 10},
      {{9}, ssq::BlueMode::EveryBet, 2},
  };
  for (const Case& c : cases) {
    ssq::WheelJob job;
    job.blues = c.blues;
    job.blueMode = c.mode;
    const std::string text = WheelOutcomeText(job, outcome, c.most);
    std::string expected;
    for (const std::string& line : ssq::OutcomeLines(outcome, job, c.most)) expected += line + "\n";
    // The text must begin with OutcomeLines joined by newlines, and a "# " line must follow at
    // once.
    EXPECT_EQ(text.substr(0, expected.size()), expected) << c.blues.size();
    EXPECT_EQ(text.find("# ", expected.size()), expected.size());
    EXPECT_EQ(text.size(), WheelOutcomeTextBytes(job, outcome, c.most)) << c.blues.size();
  }
}

TEST(WheelInput, ZoneRatiosAreReadOnceAndBounded) {
  struct Case {
    std::string zones;
    std::string error;  // "" when read
    size_t ratios;
  };
  std::string many, duplicates;
  // This loop builds one entry more than the allowed most, which must be refused.
  for (size_t i = 0; i <= kMostZoneRatios; ++i) many += "2:2:2 ";
  // The entries alternate between two ratios and two separators, so they should collapse to 2
  // distinct ratios.
  for (size_t i = 0; i < kMostZoneRatios; ++i) duplicates += i % 2 ? "2:2:2，" : "3:2:1、";
  const Case cases[] = {
      {"2:2:2 3:2:1", "", 2},
      {"2:2:2，3:2:1、1:2:3,0:3:3", "", 4},
      {duplicates, "", 2},
      {many, "区间比最多写 28 个", 0},
      {"2:2:2，，", "区间比“”要写成", 0},
  };
  for (const Case& c : cases) {
    WheelInput input;
    input.kind = ssq::WheelJobKind::Filter;
    input.zones = c.zones;
    ssq::WheelJob job;
    const std::string error = ReadWheelInput(input, {}, &job);
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.zones;
      EXPECT_EQ(job.request.filters.zones.size(), c.ratios) << c.zones;
    } else {
      // rfind at position 0 checks that the error begins with the expected text, leaving its tail
      // free.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.zones << ": " << error;
    }
  }
}

}  // namespace
}  // namespace qx::site
