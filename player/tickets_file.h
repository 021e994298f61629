// The player's tickets file (qamrotix-tickets.txt in the Documents folder):
// UTF-8, one ticket per line, an optional note after the first tab. Lines the
// program cannot read are kept byte for byte, so saving never loses them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TicketLine {
  std::string text;  // the bets as typed (raw bytes when the line is not UTF-8)
  std::string note;

  friend bool operator==(const TicketLine&, const TicketLine&) = default;
};

// Every non-blank line of the file in order; "\r\n" and a UTF-8 byte-order
// mark are accepted.
std::vector<TicketLine> ReadTicketsFile(std::string_view content);

// The file text of the lines: "text\tnote\n" ("text\n" without a note). Tabs
// and line breaks inside a field become blanks, so every line reads back as
// written.
std::string TicketsFileText(const std::vector<TicketLine>& lines);

// The same as a field of one line: tabs and line breaks become blanks.
std::string OneLineField(std::string_view field);
