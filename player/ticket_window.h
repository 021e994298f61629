// The ticket check window (中奖查询): the player's ticket lines with notes,
// their bets and cost as typed, and the check against the latest draw, any
// issue of the library or all of them. The lines live in the tickets file.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/tickets_file.h"
#include "ssq/draw.h"
#include "ssq/prize.h"

class PurchaseIssueBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class TicketWindow : public QWidget {
  Q_OBJECT

 public:
  // Columns of 投注表格.
  enum Column { kNumbers, kNote, kBets, kCost, kResult, kPrize, kColumnCount };

  explicit TicketWindow(const QString& ticketsPath, QWidget* parent = nullptr);

  // The library's draws, oldest first (a new fetch replaces them).
  void SetDraws(std::vector<ssq::Draw> draws);
  // The captions of the last recommendation's featured pick and combined
  // picks (UTF-8), for "导入上期精选".
  using PicksSource = std::function<std::vector<std::string>()>;
  void SetPicksSource(PicksSource source) { picks_ = std::move(source); }

  const std::vector<TicketLine>& Lines() const { return lines_; }
  // Appends lines (pasted or imported) and saves them.
  void AddLines(const std::vector<TicketLine>& lines);
  // The ledger file beside the tickets file ("记入账本" writes there) and
  // who to tell after a purchase was recorded.
  QString LedgerPath() const;
  void SetLedgerChanged(std::function<void()> changed) { ledgerChanged_ = std::move(changed); }
  // Why the tickets file is not in use, "" when it is.
  const QString& FileProblem() const { return fileProblem_; }

  QLabel* 投注格式标签 = nullptr;
  QTableWidget* 投注表格 = nullptr;
  QPushButton* 粘贴按钮 = nullptr;
  QPushButton* 删除按钮 = nullptr;
  QPushButton* 导入精选按钮 = nullptr;
  PurchaseIssueBox* 购买期号组合框 = nullptr;
  QPushButton* 记入账本按钮 = nullptr;
  QComboBox* 开奖期号组合框 = nullptr;
  QLabel* 开奖号码标签 = nullptr;
  QPushButton* 查询中奖按钮 = nullptr;
  QTableWidget* 中奖汇总表格 = nullptr;
  QLabel* 中奖合计标签 = nullptr;
  QLabel* 文件状态标签 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Load();
  void Save();
  void RefreshTable();
  enum class Cells { All, Derived, Results };
  void ShowLine(int row, Cells cells);
  void ShowResults();
  void ShowFileState();
  void ItemChanged(QTableWidgetItem* item);
  void PasteClicked();
  void DeleteClicked();
  void ImportClicked();
  void RecordClicked();
  void DrawChosen();
  void CheckClicked();
  void ClearResults();

  QString path_;
  std::vector<TicketLine> lines_;
  std::string synced_;  // the file's content as last read or written
  QString fileProblem_;
  QString saveProblem_;
  std::vector<ssq::Draw> draws_;
  PicksSource picks_;
  std::function<void()> ledgerChanged_;
  // Check results per line (empty: not checked, or a bad line).
  std::vector<std::optional<ssq::Wins>> results_;
};
