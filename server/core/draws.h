// Draws of the double colour ball: six distinct reds 1..33 and a blue 1..16,
// with the issue (YYYYNNN) and the date (YYYY-MM-DD). Parsing, validation,
// the month window of a number library and the past-draw answer.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

struct Draw {
  int issue = 0;              // e.g. 2026096
  std::string date;           // "2026-08-20"
  std::array<int, 6> reds{};  // ascending
  int blue = 0;
};

// Checks one draw on its own: date form, issue form, ranges, distinct reds.
// Gives the reason in words, or "" when the draw is sound. Sorts the reds.
std::string CheckDraw(Draw& draw);
// Checks that next may follow previous: issue and date strictly increasing.
std::string CheckOrder(const Draw& previous, const Draw& next);

// Parses "issue,date,r1,r2,r3,r4,r5,r6,blue". A header line starting with
// "issue" is skipped by the callers. Gives the reason on failure.
std::optional<Draw> ParseDrawLine(std::string_view line, std::string& reason);

// The sound rows of draws read from a store, in order. A row that fails
// CheckDraw or does not follow the previous sound one (a hand edit, an old
// version, a hostile file moved over) is left out and given to skipped with
// the reason: every later step relies on sound, ordered draws.
std::vector<Draw> KeepSoundDraws(std::vector<Draw> rows,
                                 const std::function<void(const Draw&, const std::string&)>& skipped);

struct CsvError {
  int line = 0;  // counted from 1, the header included
  std::string text;
  std::string reason;
};
// Parses a whole CSV text into draws, oldest first, validating every row and
// the order among them. Stops at the first bad row.
std::vector<Draw> ParseDrawsCsv(std::string_view csv, std::optional<CsvError>& error);

// The history bundled with the binary.
std::string_view BundledCsv();

// Days since 1970-01-01 of a "YYYY-MM-DD" date; nullopt when malformed or
// not a real calendar day.
std::optional<long> DayNumber(std::string_view date);
std::string DateFromDayNumber(long day);

// Index of the first draw of the last `months` months counted back from the
// latest draw: every draw dated after the latest date minus that many months.
size_t WindowStart(std::span<const Draw> draws, int months);

// "2026096*01041622263104*2026-08-20" records joined by "|", newest first.
std::string PastDrawsAnswer(const std::vector<Draw>& draws, size_t first);
// "01041622263104"
std::string DigitsOf(const Draw& draw);

// The issue of the next draw after latest: draws fall on Tuesday, Thursday
// and Sunday; the first draw of a new year is YYYY001.
int NextIssue(const Draw& latest);

// Whether issue `next` directly follows issue `previous` with none missing:
// issues run 001, 002, ... within a year, and the first issue of a year
// (YYYY001) follows any issue of the year before, since how many draws a year
// holds is known only once it ends.
bool IssueFollows(int previous, int next);

}  // namespace qx
