// The ledger window (我的账本): one row per draw bought for, with bets, cost,
// winning bets and prize money, running totals, the chart of cumulative spend
// and winnings beside the game's expected return, and exports. The file is
// read, the server asked and the money counted off the window thread.
#pragma once

#include <QFutureWatcher>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "player/ledger.h"
#include "player/ledger_chart.h"
#include "ssq/draw.h"

class QLabel;
class QPushButton;
class QTableWidget;

class LedgerWindow : public QWidget {
  Q_OBJECT

 public:
  enum Column { kIssue, kNumbers, kBets, kCost, kWins, kPrize, kSpentTotal, kWonTotal, kNetTotal, kColumnCount };

  explicit LedgerWindow(const QString& ledgerPath, QWidget* parent = nullptr);
  ~LedgerWindow() override;

  // The library's draws, oldest first; recounts the ledger.
  void SetDraws(std::vector<ssq::Draw> draws);
  // Asks the server for the draws and announced prizes of the issues
  // from..to (PrizeRequestPath); gives the answer, "" on failure. Runs on a
  // worker thread, never on the window thread.
  using PrizeSource = std::function<std::string(const std::string& from, const std::string& to)>;
  void SetPrizeSource(PrizeSource source) { prizes_ = std::move(source); }
  using PathChooser = std::function<QString(QWidget* owner, const QString& suggested)>;
  void SetExportPathChooser(PathChooser chooser) { chooseExportPath_ = std::move(chooser); }

  // Rereads the file and recounts (the ticket check recorded purchases).
  void Refresh();
  // True from a count's start until its result is shown (tests wait on it).
  bool Busy() const { return counting_; }
  const Ledger& CurrentLedger() const { return chart_->Data().ledger; }

  bool ExportCsv(const QString& path);
  bool ExportPng(const QString& path);

  QTableWidget* 账本表格 = nullptr;
  LedgerChart* 账本图表 = nullptr;
  QLabel* 期望返还标签 = nullptr;
  QLabel* 你的回报标签 = nullptr;
  QLabel* 账本合计标签 = nullptr;
  QLabel* 账本状态标签 = nullptr;
  QPushButton* 刷新按钮 = nullptr;
  QPushButton* 导出表格按钮 = nullptr;
  QPushButton* 导出图片按钮 = nullptr;
  QLabel* 说明标签 = nullptr;

 signals:
  void Counted();  // the window shows a new count

 private:
  struct Outcome {
    LedgerRead read;
    Ledger ledger;
    ExpectedReturn expected;
    bool asked = false;     // the server was asked
    bool answered = false;  // and answered every request
  };
  static Outcome Count(QString path, std::vector<ssq::Draw> draws, PrizeSource prizes);
  void Start();
  void Finished();
  void Show(const Outcome& outcome);
  void ExportCsvClicked();
  void ExportPngClicked();

  QString path_;
  std::vector<ssq::Draw> draws_;
  PrizeSource prizes_;
  PathChooser chooseExportPath_;
  LedgerChart* chart_ = nullptr;
  bool again_ = false;  // asked to recount while a count ran
  bool counting_ = false;
  QFutureWatcher<Outcome> watcher_;
};
