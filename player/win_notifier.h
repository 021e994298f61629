// Checks the tickets file against each new draw the past-draw list brings,
// off the window thread, and tells the player once when something won. The
// last checked issue is kept beside the tickets file, so a win is told once
// across starts too. The notice adds the ledger's account (the ledger file
// beside the tickets file), counted with the fixed prizes only: the
// announced amounts are the ledger window's to ask for.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/win_notice.h"
#include "ssq/draw.h"

class WinNotifier : public QObject {
  Q_OBJECT

 public:
  // tell shows the notice (UTF-8 lines) on the window thread; ledger is true
  // when the notice carries the ledger's line (then the ledger opens too).
  using Tell = std::function<void(const std::string& notice, bool ledger)>;
  WinNotifier(const QString& ticketsPath, Tell tell, QObject* parent = nullptr);
  ~WinNotifier() override;

  // The past-draw list now holds these draws, oldest first. Window thread.
  void DrawsListed(std::vector<ssq::Draw> draws);
  // True while a check runs or waits to run (tests).
  bool Busy() const { return watcher_.isRunning() || waiting_.has_value(); }

  // "qamrotix-tickets.checked" beside "qamrotix-tickets.txt".
  static QString CheckedIssuePath(const QString& ticketsPath);

 private:
  struct Outcome {
    bool checked = false;     // the tickets file was there and read
    std::string latestIssue;  // the newest listed draw, in full
    std::vector<DrawWinnings> winnings;
    // The ledger's account up to the newest checked draw, when the tickets
    // or the ledger's purchases won in the checked draws.
    std::string ledgerLine;
    std::string ledgerIssue;
  };
  static Outcome Check(const QString& ticketsPath, std::string lastChecked, std::vector<ssq::Draw> draws);
  void Start(std::vector<ssq::Draw> draws);
  void Finished();

  QString path_;
  Tell tell_;
  std::string lastChecked_;                        // as recorded this session, even if the file could not be written
  std::optional<std::vector<ssq::Draw>> waiting_;  // listed while a check ran
  QFutureWatcher<Outcome> watcher_;
};
