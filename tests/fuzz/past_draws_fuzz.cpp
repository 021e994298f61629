// The past-draw answer: every field shown comes out of the answer, a record
// of fewer than two fields is skipped, and the list item of each draw builds.
#include "lottery/past_draws.h"
#include "net/codepage.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Check(const Text& answer) {
  size_t steps = 0;
  const std::vector<PastDraw> draws = ReadPastDraws(answer, [&] { ++steps; });
  size_t records = 0, accepted = 0;
  for (const Text& record : Split(answer, "|")) {
    ++records;
    if (Split(record, "*").size() >= 2) ++accepted;
  }
  FUZZ_CHECK(draws.size() == accepted);
  FUZZ_CHECK(steps == records + 7 * accepted);  // each record, and each number piece
  for (const PastDraw& draw : draws) {
    FUZZ_CHECK(draw.issue.size() <= 5);
    FUZZ_CHECK(fuzz::HasBytes(answer, draw.issue));
    FUZZ_CHECK(draw.numbers.size() <= 20);
    FUZZ_CHECK(draw.numbers ==
                   FormatDrawNumbers(Mid(draw.numbers, 1, 2) + Mid(draw.numbers, 4, 2) + Mid(draw.numbers, 7, 2) +
                                     Mid(draw.numbers, 10, 2) + Mid(draw.numbers, 13, 2) + Mid(draw.numbers, 16, 2) +
                                     Mid(draw.numbers, 19, 2)) ||
               draw.numbers.size() < 20);
    if (draw.hasNote) FUZZ_CHECK(fuzz::HasBytes(answer, draw.drawNote));
    const Text item = PastDrawItem(draw);
    FUZZ_CHECK(fuzz::HasBytes(item, draw.numbers));
  }
  if (!draws.empty()) FUZZ_CHECK(!LibraryCountCaption(draws.size()).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::CheckAnswerForms(data, size, 8192, Check);
}
