// The player's tickets file with any content, and the draws the player tools
// take from the past-draw answer: a file read and saved reads back the same,
// lines written by the program read back as written, and only sound draws
// reach the tools; a pick caption becomes a ticket of one blue.
#include "lottery/past_draws.h"
#include "player/draw_records.h"
#include "player/tickets_file.h"
#include "ssq/ticket.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string content = fuzz::BytesOf(data, size);

  const std::vector<TicketLine> lines = ReadTicketsFile(content);
  const std::string saved = TicketsFileText(lines);
  const std::vector<TicketLine> reread = ReadTicketsFile(saved);
  FUZZ_CHECK(reread.size() == lines.size());
  FUZZ_CHECK(TicketsFileText(reread) == saved);
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(reread[i].text == OneLineField(lines[i].text));
    FUZZ_CHECK(reread[i].note == OneLineField(lines[i].note));
  }

  // The past-draw answer, as the list holds it, handed to the tools.
  std::vector<std::string> issues, numbers;
  for (const PastDraw& draw : ReadPastDraws(fuzz::TextOf(data, size))) {
    issues.push_back(LocalToUtf8(draw.issue));
    numbers.push_back(LocalToUtf8(draw.numbers));
  }
  for (const ssq::Draw& draw : DrawsFromPastRecords(issues, numbers)) FUZZ_CHECK(ssq::IsSoundDraw(draw));
  if (const auto ticket = TicketFromPick(LocalToUtf8(fuzz::TextOf(data, size)))) {
    const ssq::TicketParse parsed = ssq::ParseTicket(*ticket);
    // A pick is reds and one blue: a single bet, or a 复式 of more reds.
    FUZZ_CHECK(parsed.ticket && parsed.ticket->bankers.empty() && parsed.ticket->blues.size() == 1);
    FUZZ_CHECK(ssq::FormatTicket(*parsed.ticket) == *ticket);
  }
  return 0;
}
