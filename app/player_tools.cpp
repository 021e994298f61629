/*
 * Opens the number-tool windows on demand and keeps them fed with the past draws. Each window is
 * created once with the main window as parent and held in a QPointer, so a window destroyed with
 * its owner reads as nullptr and the next Show call builds a fresh one. Draws come from the
 * lottery values as local-code-page text, are converted to UTF-8 and are parsed by
 * DrawsFromPastRecords. PastDrawsListed pushes a new list into whichever windows exist and creates
 * the win notifier on the first listing once the main window exists. The ticket, wheel and ledger
 * windows share LedgerChanged, so an entry written from one refreshes an open ledger.
 */
#include "app/player_tools.h"

#include <QPointer>

#include "app/app_values.h"
#include "app/main_window.h"
#include "lottery/lottery_values.h"
#include "lottery/results_view.h"
#include "net/codepage.h"
#include "net/http_client.h"
#include "net/site_values.h"
#include "player/draw_records.h"
#include "player/ledger.h"
#include "player/ledger_store.h"
#include "player/ledger_window.h"
#include "player/ticket_window.h"
#include "player/tickets_store.h"
#include "player/trend_window.h"
#include "player/win_notifier.h"
#include "ui/message_box.h"
#include "ui/window_placement.h"
#include "player/wheel_window.h"

namespace {

// A QPointer clears itself when its window is deleted, and every nullptr test below relies on
// that.
QPointer<TrendWindow> trendWindow;
QPointer<TicketWindow> ticketWindow;
QPointer<WinNotifier> winNotifier;
QPointer<WheelWindow> wheelWindow;
QPointer<LedgerWindow> ledgerWindow;

// The player tools read UTF-8; the past-draw list holds the answer's texts.
std::vector<std::string> Utf8Texts(const std::vector<Text>& texts) {
  // Each entry is converted with LocalToUtf8, so the result keeps the input's order and count.
  std::vector<std::string> utf8;
  utf8.reserve(texts.size());
  for (const Text& text : texts) utf8.push_back(LocalToUtf8(text));
  return utf8;
}

std::vector<ssq::Draw> DrawsFromListed(const std::vector<Text>& issues, const std::vector<Text>& numbers) {
  return DrawsFromPastRecords(Utf8Texts(issues), Utf8Texts(numbers));
}

std::vector<ssq::Draw> ListedDraws() {
  const LotteryValues& values = lotteryValues();
  return DrawsFromListed(values.pastIssues, values.pastNumbers);
}

// The ledger asks the data server for announced prizes off the window
// thread: the address is taken here, on the window thread, where discovery
// may change it.
LedgerWindow::PrizeSource PrizeSource() {
  const SiteValues& site = siteValues();
  // The values are copied into the lambda, so the worker thread never reads siteValues() itself. A
  // later discovery reaches the ledger only when PastDrawsListed hands it a new source.
  const Text base = site.serverBase;
  const std::string code = LocalToUtf8(site.productCode);
  return [base, code](const std::string& from, const std::string& to) {
    return FetchText(base + Utf8ToLocal(PrizeRequestPath(code, from, to)));
  };
}

void LedgerChanged() {
  if (ledgerWindow != nullptr) ledgerWindow->Refresh();
}

// The windows belong to the main window, so they close and go with it. A
// window opens centred on the main window, inside the screen; one already
// open stays where the player put it.
template <typename Window>
void Present(Window* window) {
  // Only a hidden window is placed. A visible one keeps its position and is just raised and
  // focused.
  if (!window->isVisible()) PlaceWindow(window, appValues().mainWindow);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

void ShowTrendChartWindow() {
  if (trendWindow == nullptr) {
    // With the main window as parent, the tool window is deleted along with it, and trendWindow
    // then reads nullptr.
    trendWindow = new TrendWindow(appValues().mainWindow);
    trendWindow->SetDraws(ListedDraws());
  }
  Present(trendWindow.data());
}

std::vector<std::string> ShownPickCaptions() {
  std::vector<std::string> captions;
  for (const Text& caption : ShownPicks()) captions.push_back(LocalToUtf8(caption));
  return captions;
}

void ShowTicketCheckWindow() {
  if (ticketWindow == nullptr) {
    ticketWindow = new TicketWindow(DefaultTicketsFilePath(), appValues().mainWindow);
    ticketWindow->SetDraws(ListedDraws());
    // The function itself is passed, not a list, so the window can read the picks shown at the
    // moment it asks.
    ticketWindow->SetPicksSource(ShownPickCaptions);
    ticketWindow->SetLedgerChanged(LedgerChanged);
  }
  Present(ticketWindow.data());
}

void ShowWheelWindow() {
  if (wheelWindow == nullptr) {
    wheelWindow = new WheelWindow(appValues().mainWindow);
    wheelWindow->SetDraws(ListedDraws());
    wheelWindow->SetPicksSource(ShownPickCaptions);
    wheelWindow->SetLedgerFile(DefaultLedgerFilePath(), LedgerChanged);
    // "加入中奖查询": the bets become lines of the ticket check and its file.
    wheelWindow->SetTicketsSink([](const std::vector<std::string>& bets) {
      // Opening the ticket window first ensures ticketWindow is set before AddLines, even if the
      // player never opened it or it was destroyed. Every bet is added as a line labelled 旋转矩阵.
      ShowTicketCheckWindow();
      std::vector<TicketLine> lines;
      for (const std::string& bet : bets) lines.push_back({bet, "旋转矩阵"});
      ticketWindow->AddLines(lines);
    });
  }
  Present(wheelWindow.data());
}

void ShowLedgerWindow() {
  if (ledgerWindow == nullptr) {
    ledgerWindow = new LedgerWindow(DefaultLedgerFilePath(), appValues().mainWindow);
    ledgerWindow->SetPrizeSource(PrizeSource());
    ledgerWindow->SetDraws(ListedDraws());
  }
  Present(ledgerWindow.data());
}

void PastDrawsListed(const std::vector<Text>& issues, const std::vector<Text>& numbers) {
  const std::vector<ssq::Draw> draws = DrawsFromListed(issues, numbers);
  if (trendWindow != nullptr) trendWindow->SetDraws(draws);
  if (ticketWindow != nullptr) ticketWindow->SetDraws(draws);
  if (wheelWindow != nullptr) wheelWindow->SetDraws(draws);
  if (ledgerWindow != nullptr) {
    // The prize source is rebuilt before the draws, so the ledger's fetches use the server base
    // current at this listing.
    ledgerWindow->SetPrizeSource(PrizeSource());
    ledgerWindow->SetDraws(draws);
  }
  // The notifier is owned by the main window, so no notifier is created while none exists. The
  // first listing after the window exists creates it.
  if (winNotifier == nullptr && appValues().mainWindow != nullptr) {
    winNotifier = new WinNotifier(
        DefaultTicketsFilePath(),
        [](const std::string& notice, bool ledger) {
          // The notifier's notice is UTF-8 and is converted to the local code page for the message
          // box.
          ShowMessageBox(BoxIcon::Information,
                         BoxButtons::Ok,
                         Local("中奖提醒"),
                         Utf8ToLocal(notice),
                         appValues().mainWindow);
          // The whole account, with the announced prizes, is in the ledger.
          if (ledger) ShowLedgerWindow();
        },
        appValues().mainWindow);
  }
  if (winNotifier != nullptr) winNotifier->DrawsListed(draws);
}

// Each of these returns nullptr once its window has been destroyed, because QPointer::data then
// yields null.
TrendWindow* OpenTrendChartWindow() { return trendWindow.data(); }
TicketWindow* OpenTicketCheckWindow() { return ticketWindow.data(); }
WinNotifier* SavedTicketsNotifier() { return winNotifier.data(); }
WheelWindow* OpenWheelWindow() { return wheelWindow.data(); }
LedgerWindow* OpenLedgerWindow() { return ledgerWindow.data(); }
