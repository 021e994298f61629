#include "player/win_notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "player/ledger.h"
#include "player/ledger_store.h"
#include "player/tickets_store.h"

WinNotifier::WinNotifier(const QString& ticketsPath, Tell tell, QObject* parent)
    : QObject(parent), path_(ticketsPath), tell_(std::move(tell)) {
  connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, &WinNotifier::Finished);
}

WinNotifier::~WinNotifier() {
  // The check holds only copies; waiting keeps it from outliving the files'
  // owner in tests that remove the folder next.
  watcher_.waitForFinished();
}

QString WinNotifier::CheckedIssuePath(const QString& ticketsPath) {
  const QFileInfo info(ticketsPath);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral(".checked"));
}

void WinNotifier::DrawsListed(std::vector<ssq::Draw> draws) {
  if (draws.empty()) return;
  if (watcher_.isRunning()) {
    waiting_ = std::move(draws);  // only the newest list matters
    return;
  }
  Start(std::move(draws));
}

void WinNotifier::Start(std::vector<ssq::Draw> draws) {
  watcher_.setFuture(QtConcurrent::run(&WinNotifier::Check, path_, lastChecked_, std::move(draws)));
}

WinNotifier::Outcome WinNotifier::Check(const QString& ticketsPath, std::string lastChecked,
                                        std::vector<ssq::Draw> draws) {
  Outcome outcome;
  const QString ledgerPath = LedgerPathBeside(ticketsPath);
  const bool haveTickets = QFileInfo::exists(ticketsPath);
  // Without a tickets file or a ledger there is nothing to check, and
  // nothing is written into the player's Documents folder.
  if (!haveTickets && !QFileInfo::exists(ledgerPath)) return outcome;
  const std::optional<std::string> tickets = haveTickets ? ReadWholeFile(ticketsPath, nullptr) : std::string();
  if (!tickets) return outcome;
  const std::optional<std::string> checked = ReadWholeFile(CheckedIssuePath(ticketsPath), nullptr);
  const std::string recorded = checked ? ReadCheckedIssue(*checked) : std::string();
  lastChecked = std::max(lastChecked, recorded);
  outcome.checked = true;
  outcome.latestIssue = std::max(lastChecked, FullIssue(draws.back().issue));
  const std::span<const ssq::Draw> toCheck = DrawsToCheck(draws, lastChecked);
  outcome.winnings = SavedTicketWins(*tickets, toCheck);
  if (toCheck.empty()) return outcome;

  std::vector<Purchase> purchases;
  for (const LedgerLine& line : LoadLedger(ledgerPath).lines)
    if (line.purchase) purchases.push_back(*line.purchase);
  if (purchases.empty()) return outcome;
  const Ledger ledger = BuildLedger(purchases, draws, {});
  bool ledgerWon = false;
  for (const ssq::Draw& draw : toCheck) {
    for (const LedgerRow& row : ledger.rows)
      ledgerWon = ledgerWon || (row.issue == FullIssue(draw.issue) && row.wins.WinningBets() > 0);
  }
  if (outcome.winnings.empty() && !ledgerWon) return outcome;
  outcome.ledgerIssue = FullIssue(toCheck.back().issue);
  outcome.ledgerLine = LedgerNoticeLine(ledger, outcome.ledgerIssue);
  return outcome;
}

void WinNotifier::Finished() {
  const Outcome outcome = watcher_.result();
  if (outcome.checked && outcome.latestIssue != lastChecked_) {
    lastChecked_ = outcome.latestIssue;
    // A failed write only means the notice may come again at the next start.
    WriteWholeFile(CheckedIssuePath(path_), CheckedIssueFileText(lastChecked_));
  }
  if (tell_ && (!outcome.winnings.empty() || !outcome.ledgerLine.empty())) {
    std::string notice = WinNoticeText(outcome.winnings, kMostNoticeLines);
    if (!outcome.ledgerLine.empty())
      notice += (notice.empty() ? "第" + outcome.ledgerIssue + "期：" : std::string("\n")) + outcome.ledgerLine;
    tell_(notice, !outcome.ledgerLine.empty());
  }
  // The box above handles events: a list may have started another check.
  if (waiting_ && !watcher_.isRunning()) {
    std::vector<ssq::Draw> draws = std::move(*waiting_);
    waiting_.reset();
    Start(std::move(draws));
  }
}
