// The draw import: a CSV it accepts holds only sound draws in increasing
// issue and date order, their past-draw answer reads back in the client as
// the same draws, and the calendar helpers agree with each other.
#include "lottery/past_draws.h"
#include "server/core/draws.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::string csv = fuzz::BytesOf(data, size);

  std::string reason;
  if (auto draw = qx::ParseDrawLine(csv, reason))
    FUZZ_CHECK(qx::CheckDraw(*draw).empty());
  else
    FUZZ_CHECK(!reason.empty());

  std::optional<qx::CsvError> error;
  const std::vector<qx::Draw> draws = qx::ParseDrawsCsv(csv, error);
  if (error) {
    FUZZ_CHECK(draws.empty() && error->line >= 1 && !error->reason.empty());
    return 0;
  }
  for (size_t i = 0; i < draws.size(); ++i) {
    qx::Draw copy = draws[i];
    FUZZ_CHECK(qx::CheckDraw(copy).empty());
    if (i > 0) FUZZ_CHECK(qx::CheckOrder(draws[i - 1], draws[i]).empty());
    const long day = *qx::DayNumber(draws[i].date);
    FUZZ_CHECK(qx::DateFromDayNumber(day) == draws[i].date);
  }
  if (draws.empty()) return 0;

  const int months = 1 + data[0] % 240;
  const size_t first = qx::WindowStart(draws, months);
  FUZZ_CHECK(first < draws.size());
  const int next = qx::NextIssue(draws.back());
  FUZZ_CHECK(next > draws.back().issue);

  // The answer the server gives for these draws, read by the client.
  const std::string answer = qx::PastDrawsAnswer(draws, first);
  const std::vector<PastDraw> read = ReadPastDraws(Utf8ToLocal(answer));
  FUZZ_CHECK(read.size() == draws.size() - first);
  for (size_t k = 0; k < read.size(); ++k) {
    const qx::Draw& draw = draws[draws.size() - 1 - k];
    FUZZ_CHECK(read[k].issue == Text(std::to_string(draw.issue).substr(2)));
    FUZZ_CHECK(read[k].numbers == FormatDrawNumbers(Text(qx::DigitsOf(draw))));
    FUZZ_CHECK(read[k].drawNote == Utf8ToLocal(draw.date));
  }
  return 0;
}
