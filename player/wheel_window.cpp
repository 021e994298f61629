/*
 * Lets the user pick red and blue balls, a guarantee, bankers, a blue mode and range, zone and
 * kill filters, then runs a filter job or a wheel job off the window thread. GatherJob reads every
 * widget into a WheelJob and returns the first input problem as a message. Start cancels any
 * running job through its shared stop flag, tags the new one with a generation and polls a shared
 * atomic progress counter on a timer. The finished handler keeps only the newest generation and
 * stores the outcome with the job that made it, so the result list, copy, export, ticket and
 * ledger actions all format the same bets through ssq::OutcomeLines. Draws supplied from outside
 * feed the repeat filter, the hot-number import and the purchase issue box.
 */
#include "player/wheel_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "net/codepage.h"
#include "player/draw_records.h"
#include "ssq/ticket.h"
#include "ssq/trend.h"
#include "ui/documents_folder.h"
#include "player/purchase_box.h"
#include "ui/message_box.h"
#include "ui/window_placement.h"
#include "ui/qt_text.h"

namespace {

// Zero-pads to two digits, so 7 becomes "07".
QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The range filters in the order of the panel: name, bounds, default range.
struct RangeFilter {
  // UTF-8 label used for the checkbox text, widget object names and error messages.
  const char* name;
  // least and most bound both spin boxes; low and high are the initial values shown.
  int least, most, low, high;
  // Pointer to the ssq::Filters field; GatherJob sets it only for checked rows, so unchecked
  // filters stay empty.
  std::optional<ssq::Range> ssq::Filters::*member;
};
// Index i here must match 范围条件[i], because GatherJob looks up names and members by position.
const RangeFilter kRangeFilters[] = {
    {"和值", 21, 183, 90, 120, &ssq::Filters::sum},
    {"跨度", 5, 32, 20, 30, &ssq::Filters::span},
    {"奇数个数", 0, 6, 2, 4, &ssq::Filters::odd},
    {"大号个数", 0, 6, 2, 4, &ssq::Filters::big},
    {"AC值", 0, 10, 6, 10, &ssq::Filters::ac},
    {"连号", 0, 5, 0, 1, &ssq::Filters::consecutive},
    {"重号", 0, 6, 0, 1, &ssq::Filters::repeat},
    {"尾数", 1, 6, 5, 6, &ssq::Filters::tails},
};

// The object name is the colour word plus the two-digit number, e.g. 红球07, so each ball can be
// found by name; the stylesheet fills the ball when it is checked.
QPushButton* Ball(int number, bool red, QWidget* parent) {
  auto* ball = new QPushButton(TwoDigits(number), parent);
  ball->setObjectName((red ? QStringLiteral("红球") : QStringLiteral("蓝球")) + TwoDigits(number));
  ball->setCheckable(true);
  ball->setFixedSize(30, 30);
  const QString colour = red ? QStringLiteral("#d22") : QStringLiteral("#1565c0");
  // %1 appears several times and arg replaces each one with the colour.
  ball->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 15px; color: %1;"
                                     " background: white; font-weight: bold; padding: 0; }"
                                     "QPushButton:checked { background: %1; color: white; }")
                          .arg(colour));
  return ball;
}

}  // namespace

WheelWindow::WheelWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("缩水与旋转矩阵窗口"));
  setWindowTitle(QStringLiteral("缩水与旋转矩阵"));

  auto* balls = new QGroupBox(QStringLiteral("选号（点击选中或取消）"), this);
  auto* ballGrid = new QGridLayout(balls);
  ballGrid->setSpacing(4);
  for (int n = 1; n <= ssq::kRedCount; ++n) {
    红球按钮[n - 1] = Ball(n, true, balls);
    // Eleven reds per grid row: number 12 goes to row 1, column 0, and the 33 reds fill rows 0 to
    // 2.
    ballGrid->addWidget(红球按钮[n - 1], (n - 1) / 11, (n - 1) % 11);
    connect(红球按钮[n - 1], &QPushButton::toggled, this, &WheelWindow::UpdateChosen);
  }
  auto* blueRow = new QHBoxLayout;
  blueRow->setSpacing(4);
  for (int n = 1; n <= ssq::kBlueCount; ++n) {
    蓝球按钮[n - 1] = Ball(n, false, balls);
    blueRow->addWidget(蓝球按钮[n - 1]);
    connect(蓝球按钮[n - 1], &QPushButton::toggled, this, &WheelWindow::UpdateChosen);
  }
  blueRow->addStretch(1);
  // The blues sit in grid row 3 across all eleven columns, under the reds.
  ballGrid->addLayout(blueRow, 3, 0, 1, 11);
  已选标签 = new QLabel(balls);
  已选标签->setObjectName(QStringLiteral("已选标签"));
  ballGrid->addWidget(已选标签, 4, 0, 1, 11);

  保证组合框 = new QComboBox(this);
  保证组合框->setObjectName(QStringLiteral("保证组合框"));
  // The item data holds the enum as an int, which GatherJob reads back; the tooltip uses the
  // all-six wording when rule.drawn equals kRedsPerBet.
  for (ssq::Guarantee g : ssq::kGuarantees) {
    const ssq::GuaranteeRule rule = ssq::RuleOf(g);
    保证组合框->addItem(Utf8ToQt(ssq::NameOf(g)) +
                            QStringLiteral("（%1–%2 个红球）").arg(ssq::kFewestWheelReds).arg(ssq::MostWheelReds(g)),
                        static_cast<int>(g));
    保证组合框->setItemData(保证组合框->count() - 1,
                            rule.drawn == ssq::kRedsPerBet
                                ? QStringLiteral("开出的 6 个红球都在所选号码中时，至少一注中 %1 个").arg(rule.hit)
                                : QStringLiteral("开出的红球至少 %1 个在所选号码中时，至少一注中 %2 个")
                                      .arg(rule.drawn)
                                      .arg(rule.hit),
                            Qt::ToolTipRole);
  }
  胆码编辑框 = new QLineEdit(this);
  胆码编辑框->setObjectName(QStringLiteral("胆码编辑框"));
  胆码编辑框->setPlaceholderText(QStringLiteral("如 05 18（每注都含，最多 5 个）"));
  蓝球方式组合框 = new QComboBox(this);
  蓝球方式组合框->setObjectName(QStringLiteral("蓝球方式组合框"));
  蓝球方式组合框->addItem(Utf8ToQt(ssq::NameOf(ssq::BlueMode::EveryBet)), static_cast<int>(ssq::BlueMode::EveryBet));
  蓝球方式组合框->addItem(Utf8ToQt(ssq::NameOf(ssq::BlueMode::Rotate)), static_cast<int>(ssq::BlueMode::Rotate));
  导入精选按钮 = new QPushButton(QStringLiteral("导入上期精选"), this);
  导入精选按钮->setObjectName(QStringLiteral("导入精选按钮"));
  导入热号按钮 = new QPushButton(QStringLiteral("导入走势热号"), this);
  导入热号按钮->setObjectName(QStringLiteral("导入热号按钮"));
  导入热号按钮->setToolTip(
      QStringLiteral("选中所列往期里出现次数最多的红球（个数同已选，未选时 12 个）；"
                     "过去出现得多不会让下期更容易开出"));
  清空按钮 = new QPushButton(QStringLiteral("清空"), this);
  清空按钮->setObjectName(QStringLiteral("清空按钮"));
  auto* options = new QHBoxLayout;
  options->addWidget(new QLabel(QStringLiteral("保证："), this));
  options->addWidget(保证组合框);
  options->addWidget(new QLabel(QStringLiteral("胆码："), this));
  options->addWidget(胆码编辑框, 1);
  options->addWidget(new QLabel(QStringLiteral("蓝球："), this));
  options->addWidget(蓝球方式组合框);
  options->addWidget(导入精选按钮);
  options->addWidget(导入热号按钮);
  options->addWidget(清空按钮);

  auto* filters = new QGroupBox(QStringLiteral("缩水条件（勾选的才生效）"), this);
  auto* filterGrid = new QGridLayout(filters);
  int i = 0;
  for (const RangeFilter& f : kRangeFilters) {
    RangeRow row;
    const QString name = QString::fromUtf8(f.name);
    row.on = new QCheckBox(name, filters);
    row.on->setObjectName(name + QStringLiteral("勾选框"));
    row.low = new QSpinBox(filters);
    row.high = new QSpinBox(filters);
    row.low->setObjectName(name + QStringLiteral("下限框"));
    row.high->setObjectName(name + QStringLiteral("上限框"));
    // Both boxes share the filter's bounds, so low can exceed high here; GatherJob rejects that
    // case.
    for (QSpinBox* box : {row.low, row.high}) box->setRange(f.least, f.most);
    row.low->setValue(f.low);
    row.high->setValue(f.high);
    // Four filters per grid row, each taking four cells (checkbox, low, dash, high): i = 5 goes to
    // row 1, column 4.
    const int r = i / 4, c = (i % 4) * 4;
    filterGrid->addWidget(row.on, r, c);
    filterGrid->addWidget(row.low, r, c + 1);
    filterGrid->addWidget(new QLabel(QStringLiteral("–"), filters), r, c + 2);
    filterGrid->addWidget(row.high, r, c + 3);
    范围条件.push_back(row);
    ++i;
  }
  区间比编辑框 = new QLineEdit(filters);
  区间比编辑框->setObjectName(QStringLiteral("区间比编辑框"));
  区间比编辑框->setPlaceholderText(QStringLiteral("如 2:2:2 3:2:1（空则不限）"));
  杀号编辑框 = new QLineEdit(filters);
  杀号编辑框->setObjectName(QStringLiteral("杀号编辑框"));
  杀号编辑框->setPlaceholderText(QStringLiteral("如 01 33（每注都不含）"));
  filterGrid->addWidget(new QLabel(QStringLiteral("区间比"), filters), 2, 0);
  // Row 2 sits below the two filter rows, with each edit box spanning seven of the sixteen grid
  // columns.
  filterGrid->addWidget(区间比编辑框, 2, 1, 1, 7);
  filterGrid->addWidget(new QLabel(QStringLiteral("杀号"), filters), 2, 8);
  filterGrid->addWidget(杀号编辑框, 2, 9, 1, 7);
  条件定义标签 =
      new QLabel(Utf8ToQt(ssq::FilterDefinitions()).trimmed().replace(QLatin1Char('\n'), QStringLiteral("；")),
                 filters);
  条件定义标签->setObjectName(QStringLiteral("条件定义标签"));
  条件定义标签->setWordWrap(true);
  条件定义标签->setStyleSheet(QStringLiteral("color: #555;"));
  filterGrid->addWidget(条件定义标签, 3, 0, 1, 16);

  缩水按钮 = new QPushButton(QStringLiteral("缩水"), this);
  缩水按钮->setObjectName(QStringLiteral("缩水按钮"));
  缩水按钮->setToolTip(QStringLiteral("列出所选红球的复式（不选则全部红球组合）中符合条件的每一注"));
  旋转矩阵按钮 = new QPushButton(QStringLiteral("生成旋转矩阵"), this);
  旋转矩阵按钮->setObjectName(QStringLiteral("旋转矩阵按钮"));
  旋转矩阵按钮->setToolTip(QStringLiteral("勾选了缩水条件时，保证只对符合条件的开奖成立"));
  进度条 = new QProgressBar(this);
  进度条->setObjectName(QStringLiteral("进度条"));
  // Runs 0 to 1000, matched against the counter the job updates; the bar stays hidden until a job
  // starts.
  进度条->setRange(0, 1000);
  进度条->setTextVisible(false);
  进度条->hide();
  auto* actions = new QHBoxLayout;
  actions->addWidget(缩水按钮);
  actions->addWidget(旋转矩阵按钮);
  actions->addWidget(进度条, 1);
  actions->addStretch(0);

  // Makes selectable, wrapping result labels parented to the window and named for lookup.
  const auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromUtf8(name));
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  注数标签 = label("注数标签");
  注数标签->setStyleSheet(QStringLiteral("font-weight: bold;"));
  验证标签 = label("验证标签");
  概率标签 = label("概率标签");
  说明标签 = label("说明标签");
  说明标签->setText(Utf8ToQt(ssq::HonestySentence()));
  说明标签->setStyleSheet(QStringLiteral("color: #a33;"));

  结果列表 = new QPlainTextEdit(this);
  结果列表->setObjectName(QStringLiteral("结果列表"));
  结果列表->setReadOnly(true);
  结果列表->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A monospace family keeps the columns of bet lines aligned.
  QFont mono = 结果列表->font();
  mono.setFamily(QStringLiteral("monospace"));
  结果列表->setFont(mono);

  加入中奖查询按钮 = new QPushButton(QStringLiteral("加入中奖查询"), this);
  加入中奖查询按钮->setObjectName(QStringLiteral("加入中奖查询按钮"));
  复制按钮 = new QPushButton(QStringLiteral("复制"), this);
  复制按钮->setObjectName(QStringLiteral("复制按钮"));
  导出按钮 = new QPushButton(QStringLiteral("导出文本"), this);
  导出按钮->setObjectName(QStringLiteral("导出按钮"));
  auto* resultButtons = new QHBoxLayout;
  resultButtons->addWidget(加入中奖查询按钮);
  resultButtons->addWidget(复制按钮);
  resultButtons->addWidget(导出按钮);
  resultButtons->addStretch(1);
  购买期号组合框 = new PurchaseIssueBox(this);
  记入账本按钮 = new QPushButton(QStringLiteral("记入账本"), this);
  记入账本按钮->setObjectName(QStringLiteral("记入账本按钮"));
  记入账本按钮->setToolTip(QStringLiteral("把全部结果记为已为这一期购买，在“我的账本”中计算投入和中奖"));
  resultButtons->addWidget(new QLabel(QStringLiteral("购买期号："), this));
  resultButtons->addWidget(购买期号组合框);
  resultButtons->addWidget(记入账本按钮);

  // Shrinks and scrolls on a screen smaller than the window.
  auto* layout = new QVBoxLayout(ScrollingBody(this));
  layout->addWidget(balls);
  layout->addLayout(options);
  layout->addWidget(filters);
  layout->addLayout(actions);
  layout->addWidget(说明标签);
  layout->addWidget(注数标签);
  layout->addWidget(验证标签);
  layout->addWidget(概率标签);
  layout->addWidget(结果列表, 1);
  layout->addLayout(resultButtons);
  resize(900, 900);

  progressTimer_ = new QTimer(this);
  // Every 100 ms the window thread reads the atomic counter the worker writes, so no lock is
  // needed.
  progressTimer_->setInterval(100);
  connect(progressTimer_, &QTimer::timeout, this, [this] {
    if (progress_) 进度条->setValue(progress_->load());
  });
  connect(缩水按钮, &QPushButton::clicked, this, [this] { Start(ssq::WheelJobKind::Filter); });
  connect(旋转矩阵按钮, &QPushButton::clicked, this, [this] { Start(ssq::WheelJobKind::Wheel); });
  connect(导入精选按钮, &QPushButton::clicked, this, &WheelWindow::ImportPicksClicked);
  connect(导入热号按钮, &QPushButton::clicked, this, &WheelWindow::ImportHotClicked);
  // Clears the reds through ChooseReds with an empty list and unchecks each blue; every toggle
  // refreshes the count label.
  connect(清空按钮, &QPushButton::clicked, this, [this] {
    ChooseReds({});
    for (QPushButton* b : 蓝球按钮) b->setChecked(false);
  });
  connect(加入中奖查询按钮, &QPushButton::clicked, this, &WheelWindow::AddToTicketsClicked);
  connect(记入账本按钮, &QPushButton::clicked, this, &WheelWindow::RecordClicked);
  connect(复制按钮, &QPushButton::clicked, this, &WheelWindow::CopyClicked);
  connect(导出按钮, &QPushButton::clicked, this, &WheelWindow::ExportClicked);
  // Sets the initial count label and shows an empty outcome, which shows the prompt and disables
  // the result buttons.
  UpdateChosen();
  Show({});
}

WheelWindow::~WheelWindow() {
  // A search still running gives up at its next check; its result is dropped.
  if (stop_) stop_->store(true);
}

// Kept for the repeat filter and the hot-number import; the purchase box receives the same draws.
void WheelWindow::SetDraws(std::vector<ssq::Draw> draws) {
  draws_ = std::move(draws);
  购买期号组合框->SetDraws(draws_);
}

// Numbers come out in ascending order, 1 to 33.
std::vector<int> WheelWindow::ChosenReds() const {
  std::vector<int> reds;
  for (int n = 1; n <= ssq::kRedCount; ++n)
    if (红球按钮[n - 1]->isChecked()) reds.push_back(n);
  return reds;
}

std::vector<int> WheelWindow::ChosenBlues() const {
  std::vector<int> blues;
  for (int n = 1; n <= ssq::kBlueCount; ++n)
    if (蓝球按钮[n - 1]->isChecked()) blues.push_back(n);
  return blues;
}

// Sets every red button; toggled fires only for buttons whose state changes, and each one reruns
// UpdateChosen.
void WheelWindow::ChooseReds(const std::vector<int>& reds) {
  for (int n = 1; n <= ssq::kRedCount; ++n)
    红球按钮[n - 1]->setChecked(std::find(reds.begin(), reds.end(), n) != reds.end());
}

void WheelWindow::UpdateChosen() {
  已选标签->setText(QStringLiteral("已选红球 %1 个、蓝球 %2 个").arg(ChosenReds().size()).arg(ChosenBlues().size()));
}

// Fills the job from the widgets and returns an empty string or the first problem as a UTF-8
// message. Checks run in this order: bankers, kills, ranges, zones, then repeat. On failure the
// job may be partly filled.
std::string WheelWindow::GatherJob(ssq::WheelJob& job) const {
  ssq::WheelRequest& r = job.request;
  r.guarantee = static_cast<ssq::Guarantee>(保证组合框->currentData().toInt());
  r.reds = ssq::RedSetOf(ChosenReds());
  job.blues = ChosenBlues();
  job.blueMode = static_cast<ssq::BlueMode>(蓝球方式组合框->currentData().toInt());
  const ssq::RedsParse bankers = ssq::ParseReds(胆码编辑框->text().toStdString());
  if (!bankers.error.empty()) return "胆码：" + bankers.error;
  r.bankers = bankers.reds;
  const ssq::RedsParse kills = ssq::ParseReds(杀号编辑框->text().toStdString());
  if (!kills.error.empty()) return "杀号：" + kills.error;
  r.filters.kills = kills.reds;
  // Only checked rows set their optional; 和值 checked at 90–120 sets sum to Range{90, 120}.
  for (size_t i = 0; i < 范围条件.size(); ++i) {
    const RangeRow& row = 范围条件[i];
    if (!row.on->isChecked()) continue;
    if (row.low->value() > row.high->value()) return std::string(kRangeFilters[i].name) + "的下限大于上限";
    r.filters.*kRangeFilters[i].member = ssq::Range{row.low->value(), row.high->value()};
  }
  // Words are split on whitespace, ASCII or full-width commas and the enumeration comma, so "2:2:2
  // 3:2:1" gives two allowed zone ratios.
  for (const QString& word :
       区间比编辑框->text().split(QRegularExpression(QStringLiteral("[\\s,，、]+")), Qt::SkipEmptyParts)) {
    const auto zones = ssq::ParseZones(word.toStdString());
    if (!zones) return "区间比“" + word.toStdString() + "”要写成三个相加为 6 的数，如 2:2:2";
    r.filters.zones.push_back(*zones);
  }
  // The repeat filter compares against the newest draw's reds; draws_ is oldest first, so back()
  // is the newest.
  if (r.filters.repeat) {
    if (draws_.empty()) return "没有往期开奖，不能按重号缩水：请先在主窗口选择号库";
    r.filters.latest = ssq::RedSetOf(draws_.back().reds);
  }
  return {};
}

void WheelWindow::Start(ssq::WheelJobKind kind) {
  ssq::WheelJob job;
  job.kind = kind;
  const std::string problem = GatherJob(job);
  // Even an invalid request cancels a running job, and the generation bump makes that job's late
  // result drop.
  if (stop_) stop_->store(true);  // a newer request replaces a running one
  const int generation = ++generation_;
  if (!problem.empty()) {
    ssq::WheelOutcome bad;
    bad.error = problem;
    // The job is stored with the error outcome so job_ always belongs to outcome_.
    job_ = job;
    busy_ = false;
    Show(bad);
    emit Finished();
    return;
  }
  busy_ = true;
  // Fresh counters for each job; the task holds its own shared_ptr copies, so they outlive a
  // replacement job and the window.
  progress_ = std::make_shared<std::atomic<int>>(0);
  stop_ = std::make_shared<std::atomic<bool>>(false);
  进度条->setValue(0);
  进度条->show();
  progressTimer_->start();
  注数标签->setText(kind == ssq::WheelJobKind::Wheel ? QStringLiteral("生成中……") : QStringLiteral("缩水中……"));
  auto* watcher = new QFutureWatcher<ssq::WheelOutcome>(this);
  // The job is captured by value so the result stays paired with its request; job_ is replaced
  // only when this generation is current.
  connect(watcher, &QFutureWatcher<ssq::WheelOutcome>::finished, this, [this, watcher, generation, job] {
    // The watcher is released even when its result is stale.
    watcher->deleteLater();
    if (generation != generation_) return;
    busy_ = false;
    progressTimer_->stop();
    进度条->hide();
    job_ = job;
    Show(watcher->result());
    emit Finished();
  });
  watcher->setFuture(QtConcurrent::run(
      [job, progress = progress_, stop = stop_] { return ssq::RunWheelJob(job, progress.get(), stop.get()); }));
}

// Stores the outcome for the later actions; the result buttons are enabled only when there is no
// error and at least one bet.
void WheelWindow::Show(const ssq::WheelOutcome& outcome) {
  outcome_ = outcome;
  const bool any = outcome.error.empty() && !outcome.bets.empty();
  for (QPushButton* b : {加入中奖查询按钮, 复制按钮, 导出按钮, 记入账本按钮}) b->setEnabled(any);
  if (!outcome.error.empty()) {
    注数标签->setText(Utf8ToQt(outcome.error));
    注数标签->setStyleSheet(QStringLiteral("font-weight: bold; color: #c00;"));
  } else {
    注数标签->setText(outcome.summary.empty() ? QStringLiteral("选好号码后按“缩水”或“生成旋转矩阵”")
                                              : Utf8ToQt(outcome.summary));
    注数标签->setStyleSheet(QStringLiteral("font-weight: bold;"));
  }
  验证标签->setText(Utf8ToQt(outcome.proofLine));
  概率标签->setText(Utf8ToQt(outcome.probabilityLine));
  QString text;
  // The on-screen list stops at kMostShownLines; copy and export use every line through AllLines.
  for (const std::string& line : ssq::OutcomeLines(outcome, job_, kMostShownLines))
    text += Utf8ToQt(line) + QLatin1Char('\n');
  if (outcome.bets.size() > kMostShownLines)
    text += QStringLiteral("……共 %1 注，这里只列出前 %2 注；“导出文本”保存全部\n")
                .arg(outcome.bets.size())
                .arg(kMostShownLines);
  结果列表->setPlainText(text);
}

// Formats every bet of the current outcome with its job; copy, export, ticket adding and the
// ledger all use it.
std::vector<std::string> WheelWindow::AllLines() const {
  return ssq::OutcomeLines(outcome_, job_, outcome_.bets.size());
}

void WheelWindow::ImportPicksClicked() {
  std::vector<int> reds = ChosenReds();
  // An unset picks_ callback counts as no captions; captions that do not yield a ticket are
  // skipped.
  const std::vector<std::string> captions = picks_ ? picks_() : std::vector<std::string>{};
  bool found = false;
  for (const std::string& caption : captions) {
    const auto line = TicketFromPick(caption);
    if (!line) continue;
    const ssq::TicketParse ticket = ssq::ParseTicket(*line);
    if (!ticket.ticket) continue;
    found = true;
    // Adds the reds of each parsed ticket to the current selection without duplicates.
    for (int red : ticket.ticket->reds)
      if (std::find(reds.begin(), reds.end(), red) == reds.end()) reds.push_back(red);
  }
  if (!found) {
    ShowMessageBox(BoxIcon::Information,
                   BoxButtons::Ok,
                   Local("导入上期精选"),
                   Local("还没有推荐号码：请先在主窗口按“推荐号码”。"),
                   this);
    return;
  }
  ChooseReds(reds);
}

void WheelWindow::ImportHotClicked() {
  if (draws_.empty()) {
    ShowMessageBox(BoxIcon::Information,
                   BoxButtons::Ok,
                   Local("导入走势热号"),
                   Local("没有往期号码：请先在主窗口选择号库。"),
                   this);
    return;
  }
  // Statistics are recomputed on the window thread from the stored draws.
  const ssq::Trend trend = ssq::TrendStatistics(draws_);
  std::vector<int> order(ssq::kRedCount);
  for (int n = 0; n < ssq::kRedCount; ++n) order[n] = n + 1;
  // Most appearances first; of equal counts the smaller number, so the pick is fixed.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return trend.red[a - 1].appearances > trend.red[b - 1].appearances;
  });
  size_t count = ChosenReds().size();
  // With too few reds chosen, 12 are taken; otherwise the chosen count is kept and the hottest
  // reds replace the selection.
  if (count < static_cast<size_t>(ssq::kFewestWheelReds)) count = 12;
  order.resize(count);
  ChooseReds(order);
}

void WheelWindow::AddToTicketsClicked() {
  // The size cap is checked before any line is formatted.
  if (outcome_.bets.size() > kMostTicketLines) {
    ShowMessageBox(BoxIcon::Information,
                   BoxButtons::Ok,
                   Local("加入中奖查询"),
                   Utf8ToLocal("一次最多加入 " + std::to_string(kMostTicketLines) +
                               " 注；请再缩水，或用“导出文本”保存全部。"),
                   this);
    return;
  }
  // Only whole tickets go to the tickets file: a wheel without a blue is
  // reds alone, which the check could never read.
  const std::vector<std::string> lines = AllLines();
  // Every line must parse as a ticket; the message then depends on whether the job had any blues.
  const bool whole = std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
    return ssq::ParseTicket(line).ticket.has_value();
  });
  if (!whole) {
    ShowMessageBox(BoxIcon::Information,
                   BoxButtons::Ok,
                   Local("加入中奖查询"),
                   Local(job_.blues.empty() ? "这些号码还没有蓝球，不是完整的投注：请先选好蓝球，再生成后加入中奖查询。"
                                            : "有号码不是完整的投注，没有加入中奖查询。"),
                   this);
    return;
  }
  // Nothing is added when no tickets_ callback is set.
  if (tickets_) tickets_(lines);
}

void WheelWindow::RecordClicked() {
  // A ledger records what was bought, so a part of the result would be a
  // wrong account: the whole result or nothing.
  if (outcome_.bets.size() > kMostTicketLines) {
    ShowMessageBox(BoxIcon::Information,
                   BoxButtons::Ok,
                   Local("记入账本"),
                   Utf8ToLocal("一次最多记入 " + std::to_string(kMostTicketLines) + " 注；请再缩水。"),
                   this);
    return;
  }
  std::vector<TicketLine> lines;
  // Each line is tagged with the wheel label as its source.
  for (const std::string& line : AllLines()) lines.push_back({line, "旋转矩阵"});
  // ledgerChanged_ fires only when recording succeeds and a callback is set.
  if (RecordLinesBought(ledgerPath_, 购买期号组合框->ChosenIssue(), lines, this) && ledgerChanged_) ledgerChanged_();
}

void WheelWindow::CopyClicked() {
  QString text;
  for (const std::string& line : AllLines()) text += Utf8ToQt(line) + QLatin1Char('\n');
  QApplication::clipboard()->setText(text);
}

bool WheelWindow::ExportTo(const QString& path) {
  // The file starts with # lines for the summary, proof, probability and honesty sentence,
  // followed by every bet.
  std::string text = "# " + outcome_.summary + "\n# " + outcome_.proofLine + "\n# " + outcome_.probabilityLine +
                     "\n# " + std::string(ssq::HonestySentence()) + "\n";
  for (const std::string& line : AllLines()) text += line + "\n";
  QFile file(path);
  // A short write counts as failure too; the message gives the path and Qt's error string.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    ShowMessageBox(BoxIcon::Stop,
                   BoxButtons::Ok,
                   Local("导出文本"),
                   Utf8ToLocal("不能写入 " + path.toStdString() + "：" + file.errorString().toStdString()),
                   this);
    return false;
  }
  return true;
}

void WheelWindow::ExportClicked() {
  const QString folder = DocumentsFolder();
  QDir().mkpath(folder);
  const QString suggested = QDir(folder).filePath(QStringLiteral("旋转矩阵.txt"));
  // An injected chooser takes precedence, otherwise the file dialog opens; an empty path on cancel
  // writes nothing.
  const QString path = chooseExportPath_ ? chooseExportPath_(this, suggested)
                                         : QFileDialog::getSaveFileName(this,
                                                                        QStringLiteral("导出文本"),
                                                                        suggested,
                                                                        QStringLiteral("文本文件 (*.txt)"));
  // ExportTo shows its own error box, so its return value is not needed here.
  if (!path.isEmpty()) ExportTo(path);
}
