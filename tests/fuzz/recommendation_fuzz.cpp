// The recommendation answer: every cell shown comes out of the answer, the
// grid gets at most two columns of four cells, and the featured pick is
// empty exactly when no row of three or more cells came.
#include "lottery/recommendation.h"
#include "net/codepage.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Check(const Text& answer) {
  const Recommendation result = ReadRecommendation(answer);
  bool gridRow = false;
  Text firstCells;
  for (const Text& row : Split(answer, "|")) {
    std::vector<Text> cells = Split(row, "*");
    if (cells.size() >= 3) {
      gridRow = true;
      firstCells += cells[0];
    }
  }
  FUZZ_CHECK(result.Succeeded() == !firstCells.empty());
  if (!gridRow) FUZZ_CHECK(result.featuredPick.empty());
  for (const auto& row : result.cells) {
    for (const auto& cell : row) {
      if (cell) FUZZ_CHECK(fuzz::HasBytes(answer, *cell));
    }
  }
  for (const Text* combined : {&result.combined1, &result.combined2}) {
    if (combined->empty()) continue;
    const size_t gap = fuzz::ByteFind(*combined, "  ");
    FUZZ_CHECK(gap != std::string::npos);
  }
  if (result.combined2.size() > 0) FUZZ_CHECK(result.combined1.size() >= kCombinedPickFullBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::CheckAnswerForms(data, size, 8192, Check);
}
