#include "player/tickets_file.h"

namespace {

// A line of blanks, tabs and stray carriage returns holds no ticket; kept, it
// would be written back as blanks and vanish at the next reading.
bool Blank(std::string_view s) { return s.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

std::vector<TicketLine> ReadTicketsFile(std::string_view content) {
  std::vector<TicketLine> lines;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // BOMs starting a line go (the file's own, or those of files joined
    // into one): one kept would be written back at the start of the file,
    // where the next reading drops it, and the ticket would change.
    while (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (Blank(line)) continue;
    const size_t tab = line.find('\t');
    TicketLine ticket;
    ticket.text = std::string(line.substr(0, tab));
    if (tab != std::string_view::npos) ticket.note = std::string(line.substr(tab + 1));
    lines.push_back(std::move(ticket));
  }
  return lines;
}

std::string OneLineField(std::string_view field) {
  std::string out(field);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

std::string TicketsFileText(const std::vector<TicketLine>& lines) {
  std::string out;
  for (const TicketLine& line : lines) {
    out += OneLineField(line.text);
    if (!line.note.empty()) out += '\t' + OneLineField(line.note);
    out += '\n';
  }
  return out;
}
