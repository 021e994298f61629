/*
 * Reads, checks and formats draws: seven-digit YYYYNNN issues, "YYYY-MM-DD" dates, six reds in
 * 1..33 and a blue in 1..16. Dates convert to day numbers counted from 1970-01-01 and back; the
 * order checks, the recent window and the next-issue guess rely on this. CheckDraw is the one
 * per-row rule. CSV parsing stops at the first row it refuses, while KeepSoundDraws drops such
 * rows and reports each.
 */
#include "server/core/draws.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

extern std::string_view BundledDrawsCsv();

namespace qx {

namespace {

// At most 9 characters, so any value fits in int; from_chars takes a leading '-', and end must
// reach the text's end.
bool ParseInt(std::string_view text, int& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty() || text.size() > 9) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Counts in 400-year eras of years that start on 1 March, so a leap day ends its year; 1970-01-01
// gives 0, and earlier days are negative.
long DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// m must be 1..12; 1900 is common, 2000 is leap.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<long> DayNumber(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  // Digits only: ParseInt would take "2026- 8-25", and the stored text would
  // then differ from the day it names (dates are compared as text, too).
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (date[i] < '0' || date[i] > '9') return std::nullopt;
  int y, m, d;
  if (!ParseInt(date.substr(0, 4), y) || !ParseInt(date.substr(5, 2), m) || !ParseInt(date.substr(8, 2), d))
    return std::nullopt;
  // Only real days of 1900..2999 pass, so 2026-02-29 is refused.
  if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  return DaysFromCivil(y, unsigned(m), unsigned(d));
}

// Inverse of DaysFromCivil: 0 gives "1970-01-01".
std::string DateFromDayNumber(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04ld-%02u-%02u", y, m, d);
  return buffer;
}

// The date is checked first. An issue such as 2026099 then splits into year 2026 and number 099,
// and the date must start with 2026. Reds are sorted in place, which puts repeats side by side for
// adjacent_find.
std::string CheckDraw(Draw& draw) {
  if (!DayNumber(draw.date)) return "date is not a real day in the form YYYY-MM-DD";
  int year = draw.issue / 1000;
  int number = draw.issue % 1000;
  if (draw.issue < 1000000 || draw.issue > 9999999 || number < 1)
    return "issue must be seven digits YYYYNNN with NNN from 001";
  if (std::to_string(year) != draw.date.substr(0, 4)) return "issue year differs from the date's year";
  for (int red : draw.reds)
    if (red < 1 || red > 33) return "red number out of 1..33";
  if (draw.blue < 1 || draw.blue > 16) return "blue number out of 1..16";
  std::sort(draw.reds.begin(), draw.reds.end());
  if (std::adjacent_find(draw.reds.begin(), draw.reds.end()) != draw.reds.end()) return "red numbers repeat";
  return "";
}

std::string CheckOrder(const Draw& previous, const Draw& next) {
  if (next.issue <= previous.issue)
    return "issue " + std::to_string(next.issue) + " is not after " + std::to_string(previous.issue);
  // Both dates must be sound (CheckDraw), as DayNumber's results are read without a check.
  if (*DayNumber(next.date) <= *DayNumber(previous.date)) return "date " + next.date + " is not after " + previous.date;
  return "";
}

std::optional<Draw> ParseDrawLine(std::string_view line, std::string& reason) {
  std::vector<std::string_view> fields;
  // Every comma splits, so empty fields count: a trailing comma gives a tenth field and the line
  // is refused.
  while (true) {
    size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  if (fields.size() != 9) {
    reason = "expected 9 fields (issue,date,red1..red6,blue), got " + std::to_string(fields.size());
    return std::nullopt;
  }
  Draw draw;
  if (!ParseInt(fields[0], draw.issue)) {
    reason = "issue is not a number";
    return std::nullopt;
  }
  std::string_view date = fields[1];
  while (!date.empty() && (date.back() == ' ' || date.back() == '\r')) date.remove_suffix(1);
  while (!date.empty() && date.front() == ' ') date.remove_prefix(1);
  // The date is trimmed of spaces and a carriage return only; anything else left over is refused
  // by CheckDraw.
  draw.date = std::string(date);
  for (int i = 0; i < 6; ++i) {
    if (!ParseInt(fields[2 + i], draw.reds[i])) {
      reason = "red " + std::to_string(i + 1) + " is not a number";
      return std::nullopt;
    }
  }
  if (!ParseInt(fields[8], draw.blue)) {
    reason = "blue is not a number";
    return std::nullopt;
  }
  reason = CheckDraw(draw);
  if (!reason.empty()) return std::nullopt;
  return draw;
}

std::vector<Draw> KeepSoundDraws(std::vector<Draw> rows,
                                 const std::function<void(const Draw&, const std::string&)>& skipped) {
  std::vector<Draw> sound;
  sound.reserve(rows.size());
  for (Draw& row : rows) {
    std::string reason = CheckDraw(row);
    // Each row is compared with the last row kept, not the last row read, so one bad row does not
    // take the rows after it down too; skipped may see reds already sorted.
    if (reason.empty() && !sound.empty()) reason = CheckOrder(sound.back(), row);
    if (!reason.empty()) {
      skipped(row, reason);
      continue;
    }
    sound.push_back(std::move(row));
  }
  return sound;
}

std::vector<Draw> ParseDrawsCsv(std::string_view csv, std::optional<CsvError>& error) {
  std::vector<Draw> draws;
  int lineNumber = 0;
  // Spreadsheets write a byte order mark first.
  if (csv.starts_with("\xEF\xBB\xBF")) csv.remove_prefix(3);
  while (!csv.empty()) {
    size_t eol = csv.find('\n');
    std::string_view line = csv.substr(0, eol);
    csv = eol == std::string_view::npos ? std::string_view{} : csv.substr(eol + 1);
    // Blank lines are counted too, so the error's number is the file's own line.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (lineNumber == 1 && line.substr(0, 5) == "issue") continue;
    std::string reason;
    auto draw = ParseDrawLine(line, reason);
    if (draw && !draws.empty()) reason = CheckOrder(draws.back(), *draw);
    // The first faulty line ends parsing: error names it and no draws are returned.
    if (!draw || !reason.empty()) {
      error = CsvError{lineNumber, std::string(line), reason};
      return {};
    }
    draws.push_back(std::move(*draw));
  }
  return draws;
}

std::string_view BundledCsv() { return BundledDrawsCsv(); }

size_t WindowStart(std::span<const Draw> draws, int months) {
  if (draws.empty()) return 0;
  const std::string& latest = draws.back().date;
  int y = std::stoi(latest.substr(0, 4));
  int m = std::stoi(latest.substr(5, 2));
  int d = std::stoi(latest.substr(8, 2));
  // The cutoff is the same day `months` before the latest draw, clamped to the month's length:
  // latest 2026-03-31 and 1 month give 2026-02-28, and draws on or before it fall outside. A
  // cutoff before 1900 keeps every draw.
  long totalMonths = long(y) * 12 + (m - 1) - months;
  if (totalMonths < 1900 * 12) return 0;
  int cy = int(totalMonths / 12);
  int cm = int(totalMonths % 12) + 1;
  int cd = std::min(d, DaysInMonth(cy, cm));
  long cutoff = DaysFromCivil(cy, unsigned(cm), unsigned(cd));
  // Draws are sorted by date, so the window is a suffix.
  auto it = std::partition_point(draws.begin(), draws.end(), [&](const Draw& draw) {
    return *DayNumber(draw.date) <= cutoff;
  });
  return size_t(it - draws.begin());
}

std::string DigitsOf(const Draw& draw) {
  char buffer[16];
  // Two digits per number: 14 characters plus the terminator fit in 16 bytes while numbers are in
  // range.
  std::snprintf(buffer,
                sizeof buffer,
                "%02d%02d%02d%02d%02d%02d%02d",
                draw.reds[0],
                draw.reds[1],
                draw.reds[2],
                draw.reds[3],
                draw.reds[4],
                draw.reds[5],
                draw.blue);
  return buffer;
}

std::string PastDrawsAnswer(const std::vector<Draw>& draws, size_t first) {
  std::string out;
  // Each entry is issue*digits*date, 7+1+14+1+10 = 33 characters plus a separator, so 34 a draw;
  // first at or past the end gives "".
  out.reserve((draws.size() - std::min(first, draws.size())) * 34);
  // Walks back from the newest draw down to index first.
  for (size_t i = draws.size(); i > first; --i) {
    const Draw& draw = draws[i - 1];
    if (!out.empty()) out += '|';
    out += std::to_string(draw.issue);
    out += '*';
    out += DigitsOf(draw);
    out += '*';
    out += draw.date;
  }
  return out;
}

int NextIssue(const Draw& latest) {
  long day = *DayNumber(latest.date);
  // 1970-01-01 was a Thursday: weekday 0 = Thursday.
  long next = day + 1;
  // Finds the next Sunday, Tuesday or Thursday after the latest draw's date.
  while (true) {
    long weekday = ((next % 7) + 7) % 7;  // 0 Thu, 3 Sun, 5 Tue
    if (weekday == 0 || weekday == 3 || weekday == 5) break;
    ++next;
  }
  int latestYear = latest.issue / 1000;
  int nextYear = std::stoi(DateFromDayNumber(next).substr(0, 4));
  // The number runs on unless that day is in a later year: 2026150 gives 2026151, or 2027001 if
  // the next draw day falls in 2027.
  return nextYear > latestYear ? nextYear * 1000 + 1 : latest.issue + 1;
}

bool IssueFollows(int previous, int next) {
  const int year = previous / 1000;
  if (next / 1000 == year) return next == previous + 1;
  // Across years, next must be the following year's 001, after any number of 1 or more: 2025151
  // then 2026001 follows, but 2025151 then 2026002 does not.
  return next == (year + 1) * 1000 + 1 && previous % 1000 >= 1;
}

}  // namespace qx
