#include "lottery/past_draws.h"

#include <algorithm>

#include "net/codepage.h"

Text PastDrawsUrl(const Text& serverBase, const Text& productCode, const Text& account, const Text& password,
                  const Text& depth) {
  return serverBase + "/soft/" + productCode + "/php/index.php?zh=" + account + "&mm=" + password + "&sc=" + depth;
}

namespace {

Text NumberPiece(const Text& digits, int k) { return Mid(digits, 2 * k - 1, 2); }

void Step(const std::function<void()>& step) {
  if (step) step();
}

}  // namespace

Text FormatDrawNumbers(const Text& digits) {
  Text result = NumberPiece(digits, 1);
  for (int k = 2; k <= 6; ++k) result += " " + NumberPiece(digits, k);
  return result + "|" + NumberPiece(digits, 7);
}

std::vector<PastDraw> ReadPastDraws(const Text& answer, const std::function<void()>& step) {
  std::vector<PastDraw> draws;
  for (const Text& record : Split(answer, "|")) {
    const std::vector<Text> fields = Split(record, "*");
    if (fields.size() < 2) {
      Step(step);
      continue;
    }
    PastDraw draw;
    draw.issue = fields[0].size() <= 5 ? fields[0] : Right(fields[0], 5);
    // The number text is built piece by piece, with the window's events
    // handled between the pieces.
    draw.numbers = NumberPiece(fields[1], 1);
    Step(step);
    for (int k = 2; k <= 6; ++k) {
      draw.numbers += " " + NumberPiece(fields[1], k);
      Step(step);
    }
    draw.numbers += "|" + NumberPiece(fields[1], 7);
    Step(step);
    // A record of two fields has no date; it is listed without one.
    if (fields.size() >= 3) {
      draw.drawNote = fields[2];
      draw.hasNote = true;
    }
    draws.push_back(std::move(draw));
    Step(step);
  }
  return draws;
}

Text PastDrawItem(const PastDraw& draw) {
  Text item = Local("第") + draw.issue + Local("期 ") + draw.numbers;
  // An empty date still gets its blank; only a record without one has none.
  if (draw.hasNote) item += " " + draw.drawNote;
  return item;
}

Text LibraryCountCaption(size_t count) {
  return Local("共有") + IntText(static_cast<long long>(count)) + Local("期号码用于推算,往期号越多推算结果越精准");
}

int LibraryEntryCount(int preselect) { return preselect < 37 ? 36 : std::min(preselect, kMostLibraryEntries); }

Text LibraryEntryText(int depth) { return IntText(depth) + Local("月号库数据推算"); }

int LibrarySelectedIndex(int preselect) { return preselect > 0 ? std::min(preselect, kMostLibraryEntries) - 1 : 0; }
