#include "player/draw_records.h"

#include <algorithm>

#include "ssq/ticket.h"

namespace {

// "03 09 14 22 27 32|01" -> the seven numbers; false unless exactly that shape.
bool ReadNumbers(std::string_view text, ssq::Draw& draw) {
  int values[7];
  int count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ' || text[pos] == '|') {
      ++pos;
      continue;
    }
    if (count == 7) return false;
    size_t end = pos;
    int value = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - pos < 2)
      value = value * 10 + (text[end++] - '0');
    if (end == pos || (end < text.size() && text[end] != ' ' && text[end] != '|')) return false;
    values[count++] = value;
    pos = end;
  }
  if (count != 7) return false;
  std::copy(values, values + 6, draw.reds.begin());
  std::sort(draw.reds.begin(), draw.reds.end());
  draw.blue = values[6];
  return ssq::IsSoundDraw(draw);
}

}  // namespace

std::vector<ssq::Draw> DrawsFromPastRecords(const std::vector<std::string>& issues,
                                            const std::vector<std::string>& numbers) {
  std::vector<ssq::Draw> draws;
  const size_t count = std::min(issues.size(), numbers.size());
  for (size_t i = count; i-- > 0;) {
    ssq::Draw draw;
    draw.issue = issues[i];
    if (ReadNumbers(numbers[i], draw)) draws.push_back(std::move(draw));
  }
  return draws;
}

std::optional<std::string> TicketFromPick(std::string_view caption) {
  // The blue is the last number; everything before it are the reds.
  const size_t end = caption.find_last_not_of(' ');
  if (end == std::string_view::npos) return std::nullopt;
  const size_t blueStart = caption.find_last_of(' ', end);
  if (blueStart == std::string_view::npos) return std::nullopt;
  const std::string line =
      std::string(caption.substr(0, blueStart)) + "+" + std::string(caption.substr(blueStart + 1, end - blueStart));
  const ssq::TicketParse parsed = ssq::ParseTicket(line);
  // The "blue" may hide separators ("07\n08") and the reds a 胆: a pick is
  // plain reds and one blue, anything else is no pick.
  if (!parsed.ticket || parsed.ticket->blues.size() != 1 || !parsed.ticket->bankers.empty()) return std::nullopt;
  return ssq::FormatTicket(*parsed.ticket);
}
