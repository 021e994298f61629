// The publisher's draw feed: an answer it accepts holds only sound draws in
// increasing issue and date order with each prize type once, and writing
// those draws out again in the feed's form reads back to the same draws; an
// answer it refuses gives a reason and no draw.
#include <nlohmann/json.hpp>

#include "server/core/draw_feed.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string Figure(const std::optional<long long>& amount) { return amount ? std::to_string(*amount) : "-"; }

std::string Numbers(const qx::Draw& draw, bool blue) {
  std::string out;
  for (int number : blue ? std::vector<int>{draw.blue} : std::vector<int>(draw.reds.begin(), draw.reds.end())) {
    if (!out.empty()) out += ',';
    out += (number < 10 ? "0" : "") + std::to_string(number);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const qx::FeedRead read = qx::ReadDrawFeed(fuzz::BytesOf(data, size));
  if (!read.error.empty()) {
    FUZZ_CHECK(read.draws.empty());
    return 0;
  }
  nlohmann::json result = nlohmann::json::array();
  for (size_t i = 0; i < read.draws.size(); ++i) {
    const qx::FeedDraw& feed = read.draws[i];
    qx::Draw copy = feed.draw;
    FUZZ_CHECK(qx::CheckDraw(copy).empty() && copy.reds == feed.draw.reds);
    if (i > 0) FUZZ_CHECK(qx::CheckOrder(read.draws[i - 1].draw, feed.draw).empty());
    FUZZ_CHECK(!feed.poolYuan || *feed.poolYuan >= 0);
    nlohmann::json grades = nlohmann::json::array();
    for (size_t g = 0; g < feed.grades.size(); ++g) {
      const qx::PrizeGrade& grade = feed.grades[g];
      FUZZ_CHECK(grade.type >= 1 && grade.type <= 99);
      if (g > 0) FUZZ_CHECK(feed.grades[g - 1].type < grade.type);
      FUZZ_CHECK(!grade.winners || *grade.winners >= 0);
      FUZZ_CHECK(!grade.yuanPerBet || *grade.yuanPerBet >= 0);
      grades.push_back(
          {{"type", grade.type}, {"typenum", Figure(grade.winners)}, {"typemoney", Figure(grade.yuanPerBet)}});
    }
    const nlohmann::json item = {{"code", std::to_string(feed.draw.issue)},
                                 {"date", feed.draw.date},
                                 {"red", Numbers(feed.draw, false)},
                                 {"blue", Numbers(feed.draw, true)},
                                 {"poolmoney", Figure(feed.poolYuan)},
                                 {"sales", Figure(feed.salesYuan)},
                                 {"prizegrades", grades}};
    result.insert(result.begin(), item);  // newest first, as the feed lists them
  }
  const nlohmann::json answer = {{"state", 0}, {"result", result}};
  const qx::FeedRead again = qx::ReadDrawFeed(answer.dump());
  FUZZ_CHECK(again.error.empty() && again.draws.size() == read.draws.size());
  for (size_t i = 0; i < read.draws.size(); ++i) {
    const qx::FeedDraw& a = read.draws[i];
    const qx::FeedDraw& b = again.draws[i];
    FUZZ_CHECK(a.draw.issue == b.draw.issue && a.draw.date == b.draw.date && a.draw.reds == b.draw.reds &&
               a.draw.blue == b.draw.blue && a.poolYuan == b.poolYuan && a.salesYuan == b.salesYuan &&
               a.grades == b.grades);
  }
  return 0;
}
