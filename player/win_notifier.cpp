#include "player/win_notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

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
  // Without a tickets file there is nothing to check, and nothing is written
  // into the player's Documents folder.
  if (!QFileInfo::exists(ticketsPath)) return outcome;
  const std::optional<std::string> tickets = ReadWholeFile(ticketsPath, nullptr);
  if (!tickets) return outcome;
  const std::optional<std::string> checked = ReadWholeFile(CheckedIssuePath(ticketsPath), nullptr);
  const std::string recorded = checked ? ReadCheckedIssue(*checked) : std::string();
  lastChecked = std::max(lastChecked, recorded);
  outcome.checked = true;
  outcome.latestIssue = std::max(lastChecked, FullIssue(draws.back().issue));
  outcome.winnings = SavedTicketWins(*tickets, DrawsToCheck(draws, lastChecked));
  return outcome;
}

void WinNotifier::Finished() {
  const Outcome outcome = watcher_.result();
  if (outcome.checked && outcome.latestIssue != lastChecked_) {
    lastChecked_ = outcome.latestIssue;
    // A failed write only means the notice may come again at the next start.
    WriteWholeFile(CheckedIssuePath(path_), CheckedIssueFileText(lastChecked_));
  }
  if (!outcome.winnings.empty() && tell_) tell_(WinNoticeText(outcome.winnings, kMostNoticeLines));
  // The box above handles events: a list may have started another check.
  if (waiting_ && !watcher_.isRunning()) {
    std::vector<ssq::Draw> draws = std::move(*waiting_);
    waiting_.reset();
    Start(std::move(draws));
  }
}
