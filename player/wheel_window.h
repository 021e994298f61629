// The 缩水与旋转矩阵 window: the player picks reds and blues, a guarantee,
// 胆码 and filters; 缩水 lists the bets that pass, 旋转矩阵 gives a proved
// wheel. Work runs off the window thread; the result can go to the ticket
// check, the clipboard or a text file.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ssq/wheel_job.h"
#include "ssq/draw.h"

class PurchaseIssueBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

class WheelWindow : public QWidget {
  Q_OBJECT

 public:
  explicit WheelWindow(QWidget* parent = nullptr);
  ~WheelWindow() override;

  // The library's draws, oldest first: the latest gives 重号, the list the
  // "导入走势热号" counts.
  void SetDraws(std::vector<ssq::Draw> draws);
  // The captions of the last recommendation's picks (UTF-8), for "导入上期精选".
  using PicksSource = std::function<std::vector<std::string>()>;
  void SetPicksSource(PicksSource source) { picks_ = std::move(source); }
  // Where "加入中奖查询" sends the ticket lines.
  using TicketsSink = std::function<void(const std::vector<std::string>&)>;
  void SetTicketsSink(TicketsSink sink) { tickets_ = std::move(sink); }
  // The ledger file "记入账本" writes, and who to tell after it did.
  void SetLedgerFile(QString path, std::function<void()> changed) {
    ledgerPath_ = std::move(path);
    ledgerChanged_ = std::move(changed);
  }
  using PathChooser = std::function<QString(QWidget* owner, const QString& suggested)>;
  void SetExportPathChooser(PathChooser chooser) { chooseExportPath_ = std::move(chooser); }

  // The reds and blues toggled on.
  std::vector<int> ChosenReds() const;
  std::vector<int> ChosenBlues() const;
  void ChooseReds(const std::vector<int>& reds);  // exactly these
  bool Busy() const { return busy_; }
  // Every line of the last result (the list shows at most kMostShownLines).
  std::vector<std::string> AllLines() const;
  static constexpr size_t kMostShownLines = 2000;
  static constexpr size_t kMostTicketLines = 1000;  // the ticket check stays usable

  std::array<QPushButton*, ssq::kRedCount> 红球按钮{};
  std::array<QPushButton*, ssq::kBlueCount> 蓝球按钮{};
  QComboBox* 保证组合框 = nullptr;
  QLineEdit* 胆码编辑框 = nullptr;
  QComboBox* 蓝球方式组合框 = nullptr;
  QPushButton* 导入精选按钮 = nullptr;
  QPushButton* 导入热号按钮 = nullptr;
  QPushButton* 清空按钮 = nullptr;
  QLabel* 已选标签 = nullptr;
  // One row per range filter: 和值, 跨度, 奇数个数, 大号个数, AC值, 连号, 重号, 尾数.
  struct RangeRow {
    QCheckBox* on = nullptr;
    QSpinBox* low = nullptr;
    QSpinBox* high = nullptr;
  };
  std::vector<RangeRow> 范围条件;
  QLineEdit* 区间比编辑框 = nullptr;
  QLineEdit* 杀号编辑框 = nullptr;
  QLabel* 条件定义标签 = nullptr;
  QPushButton* 缩水按钮 = nullptr;
  QPushButton* 旋转矩阵按钮 = nullptr;
  QProgressBar* 进度条 = nullptr;
  QLabel* 注数标签 = nullptr;
  QLabel* 验证标签 = nullptr;
  QLabel* 概率标签 = nullptr;
  QLabel* 说明标签 = nullptr;
  QPlainTextEdit* 结果列表 = nullptr;
  QPushButton* 加入中奖查询按钮 = nullptr;
  PurchaseIssueBox* 购买期号组合框 = nullptr;
  QPushButton* 记入账本按钮 = nullptr;
  QPushButton* 复制按钮 = nullptr;
  QPushButton* 导出按钮 = nullptr;

  // Writes every line of the result to the file; false (and a message box) on failure.
  bool ExportTo(const QString& path);

 signals:
  void Finished();  // a result (or an error) is shown

 private:
  std::string GatherJob(ssq::WheelJob& job) const;  // "" or what is wrong with the input
  void Start(ssq::WheelJobKind kind);
  void Show(const ssq::WheelOutcome& outcome);
  void UpdateChosen();
  void ImportPicksClicked();
  void ImportHotClicked();
  void AddToTicketsClicked();
  void RecordClicked();
  void CopyClicked();
  void ExportClicked();

  std::vector<ssq::Draw> draws_;
  PicksSource picks_;
  TicketsSink tickets_;
  QString ledgerPath_;
  std::function<void()> ledgerChanged_;
  PathChooser chooseExportPath_;
  ssq::WheelJob job_;          // the job of the result shown
  ssq::WheelOutcome outcome_;  // the result shown
  bool busy_ = false;
  int generation_ = 0;
  std::shared_ptr<std::atomic<int>> progress_;
  std::shared_ptr<std::atomic<bool>> stop_;
  QTimer* progressTimer_ = nullptr;
};
