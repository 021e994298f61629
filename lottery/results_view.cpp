/*
 * Shows recommendations in 推荐结果表格 and the three pick labels, reached through
 * AttachedLotteryControls. On a click, RecommendButtonClicked shows waiting captions and blanks
 * the grid. RequestRecommendation then fetches the answer for the selected depth, parses it with
 * ReadRecommendation, and writes labels and cells before showing a message box. Pending events run
 * between cells, so the controls may be detached at any point; they are looked up again after each
 * loop.
 */
#include "lottery/results_view.h"

#include <QComboBox>
#include <QLabel>

#include "lottery/lottery_jobs.h"
#include "lottery/lottery_values.h"
#include "lottery/past_draws_view.h"
#include "lottery/recommendation.h"
#include "net/codepage.h"
#include "net/site_values.h"
#include "ui/message_box.h"
#include "ui/network_wait.h"
#include "ui/qt_text.h"
#include "ui/results_grid.h"
#include "ui/window_thread.h"

namespace {

// These are the last data row and column; row 0 and column 0 hold the headings set by
// SetupResultsGrid.
constexpr int kLastRow = 4;
constexpr int kLastColumn = 2;

ResultsGrid* Grid() {
  const LotteryControls* controls = AttachedLotteryControls();
  return controls == nullptr ? nullptr : controls->推荐结果表格;
}

// Grid() is looked up again before each cell, because ProcessPendingEvents may detach the
// controls; the loop then stops early.
void ClearResultsGridNow() {
  if (Grid() == nullptr) return;
  Grid()->ClearRange(1, 1, kLastRow, kLastColumn);
  const Text notRecommended = Local("未推荐");
  for (int row = 1; row <= kLastRow; ++row) {
    for (int column = 1; column <= kLastColumn; ++column) {
      if (Grid() == nullptr) return;
      Grid()->SetCellText(row, column, notRecommended);
      ProcessPendingEvents();
    }
    ProcessPendingEvents();
  }
}

void SetCaption(QLabel* label, const Text& caption) {
  if (label != nullptr) label->setText(ToQt(caption));
}

}  // namespace

void SetupResultsGrid() {
  ResultsGrid* grid = Grid();
  if (grid == nullptr) return;
  grid->SetColumnWidth(1, 322);
  grid->SetBackground(1, 1, 1, 2, QColor(255, 244, 255));
  grid->SetTextColour(0, 0, 4, 0, Qt::white);
  grid->SetTextColour(0, 1, 0, 2, Qt::white);
  grid->SetFontHeight(0, 0, 4, 2, 18, true);
  grid->SetAlignment(0, 0, 4, 2, Qt::AlignCenter);
  const char* const headings[] = {"优先级", "精选号", "等级一", "等级二", "等级三"};
  for (int row = 0; row <= 4; ++row) grid->SetCellText(row, 0, Local(headings[row]));
  grid->SetCellText(0, 1, Local("前 区 推 荐"));
  grid->SetCellText(0, 2, Local("后区推荐"));
}

void ColourResultsRows() {
  ResultsGrid* grid = Grid();
  if (grid == nullptr) return;
  const QColor colours[] = {{255, 80, 128}, {192, 96, 0}, {128, 0, 0}, {0, 0, 0}};
  for (int row = 1; row <= 4; ++row) grid->SetTextColour(row, 1, row, 2, colours[row - 1]);
}

void ClearResultsGrid() {
  RunOnWindowThread([] { RunLotteryJob("clear", ClearResultsGridNow); });
}

void ResetRecommendationView() {
  RunOnWindowThread([] {
    const LotteryControls* controls = AttachedLotteryControls();
    if (controls == nullptr) return;
    const Text notRecommended = Local("未 推 荐");
    for (QLabel* label : {controls->精选号码标签, controls->综合号1标签, controls->综合号2标签}) {
      SetCaption(label, notRecommended);
    }
  });
  ClearResultsGrid();
}

void RequestRecommendation() {
  const LotteryControls* controls = AttachedLotteryControls();
  if (controls == nullptr) return;
  const SiteValues& site = siteValues();
  const SessionQuery session = CurrentSession();
  // The combo index counts from 0 and the depth from 1, so index 2 asks for depth "3".
  const Text depth = IntText(controls->选择号库组合框->currentIndex() + 1);
  // The answer is read as UTF-8 and converted to code page 936 before parsing, so its cells match
  // the window's other Text.
  const Text answer = Utf8ToLocal(
      FetchTextWaiting(RecommendationUrl(site.serverBase, site.productCode, session.account, session.password, depth)));
  const Recommendation result = ReadRecommendation(answer);

  // The window handles its events between cells and rows; a fetch or a
  // second recommendation started meanwhile waits for this one to end.
  controls = AttachedLotteryControls();
  if (controls == nullptr) return;
  // Both combined labels are written even when empty, so a failed answer leaves them blank rather
  // than showing the waiting caption.
  SetCaption(controls->综合号1标签, result.combined1);
  SetCaption(controls->综合号2标签, result.combined2);
  for (int row = 1; row <= kLastRow; ++row) {
    for (int column = 1; column <= kLastColumn; ++column) {
      const std::optional<Text>& cell = result.cells[row - 1][column - 1];
      // Cells the answer did not reach are skipped and stay blank from the click handler's
      // ClearRange.
      if (!cell || Grid() == nullptr) continue;
      Grid()->SetCellText(row, column, *cell);
      ProcessPendingEvents();
    }
    ProcessPendingEvents();
  }
  controls = AttachedLotteryControls();
  if (controls == nullptr) return;

  // Success depends on the featured pick alone: an answer with combined picks but no row of three
  // or more cells counts as a failure.
  if (result.Succeeded()) {
    SetCaption(controls->精选号码标签, result.featuredPick);
    ShowMessageBox(BoxIcon::Information,
                   BoxButtons::Ok,
                   RecommendationSuccessTitle(),
                   RecommendationSuccessText(),
                   controls->boxOwner);
  } else {
    SetCaption(controls->精选号码标签, Local("未 推 荐"));
    // Overwrites every cell written above with the not-recommended text.
    ClearResultsGridNow();
    // The failure box gets no owner if events processed while clearing detached the controls.
    controls = AttachedLotteryControls();
    ShowMessageBox(BoxIcon::Stop,
                   BoxButtons::Ok,
                   RecommendationFailureTitle(),
                   RecommendationFailureText(),
                   controls != nullptr ? controls->boxOwner : nullptr);
  }
}

std::vector<Text> ShownPicks() {
  const LotteryControls* controls = AttachedLotteryControls();
  if (controls == nullptr) return {};
  std::vector<Text> picks;
  // Always three entries, in the order featured, combined1, combined2; a missing label gives an
  // empty Text in its place.
  for (QLabel* label : {controls->精选号码标签, controls->综合号1标签, controls->综合号2标签})
    picks.push_back(label != nullptr ? FromQt(label->text()) : Text());
  return picks;
}

void RecommendButtonClicked() {
  RunLotteryJob("recommend", [] {
    const LotteryControls* controls = AttachedLotteryControls();
    if (controls == nullptr) return;
    SetRecommendButtonBusy(Local("下期号推算中,请稍等..."));
    SetCaption(controls->精选号码标签, Local("号 码 推 荐 中"));
    SetCaption(controls->综合号1标签, Local("请 稍 等"));
    SetCaption(controls->综合号2标签, Local("请 稍 等"));
    // Blanks the cells without the placeholder, so they stay empty until the answer fills them.
    if (ResultsGrid* grid = Grid()) grid->ClearRange(1, 1, kLastRow, kLastColumn);
    RequestRecommendation();
    // Reached after every return of RequestRecommendation, so the button leaves its busy caption
    // in each case.
    SetRecommendButtonIdle();
  });
}
