/*
 * Shows the ledger window. Each count runs Count on a worker thread with copies of the path, the
 * draws and the prize source, and Finished shows its result on the window thread. A Refresh during
 * a count only sets again_, so at most one count runs and at most one more follows it, with the
 * newest state. Count reads the file, asks for announced draws page by page, then builds the
 * ledger and the expected return. Show fills the table, labels and chart, and both exports read
 * the chart's last data.
 */
#include "player/ledger_window.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>

#include "net/codepage.h"
#include "player/ledger_store.h"
#include "player/tickets_store.h"
#include "ui/documents_folder.h"
#include "ui/message_box.h"
#include "ui/window_placement.h"
#include "ui/qt_text.h"

namespace {

// Show uses red for rows with winning bets and for a net total of zero or more, green for a net
// loss.
const QColor kWinText(200, 0, 0);
const QColor kLossText(0, 110, 0);

// Read-only item, right-aligned by default for counts and money; text columns pass a left
// alignment.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  item->setTextAlignment(alignment);
  return item;
}

QString Yuan(long long yuan) { return QStringLiteral("%1 元").arg(yuan); }

// The issue after `issue` in text form ("2026097" -> "2026098").
std::string IssueAfter(const std::string& issue) {
  // Adds one to the number and pads it to seven digits: "2026097" gives "2026098", and "2026153"
  // gives "2026154" with no change of year.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%07lld", std::stoll(issue) + 1);
  return buffer;
}

// The most requests one count makes: years of purchases, 200 draws at a time.
constexpr int kMostPrizeRequests = 30;

}  // namespace

// Builds every widget and layout, then ends with Refresh so the first count starts at once.
LedgerWindow::LedgerWindow(const QString& ledgerPath, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(ledgerPath) {
  setObjectName(QStringLiteral("我的账本窗口"));
  setWindowTitle(QStringLiteral("我的账本"));

  账本表格 = new QTableWidget(0, kColumnCount, this);
  账本表格->setObjectName(QStringLiteral("账本表格"));
  账本表格->setHorizontalHeaderLabels({QStringLiteral("期号"),
                                       QStringLiteral("开奖号码"),
                                       QStringLiteral("注数"),
                                       QStringLiteral("投入"),
                                       QStringLiteral("中奖注数"),
                                       QStringLiteral("奖金"),
                                       QStringLiteral("累计投入"),
                                       QStringLiteral("累计中奖"),
                                       QStringLiteral("累计盈亏")});
  账本表格->verticalHeader()->hide();
  账本表格->setEditTriggers(QAbstractItemView::NoEditTriggers);
  账本表格->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Only the winning-bets column stretches; the other widths are fixed starting widths.
  账本表格->horizontalHeader()->setSectionResizeMode(kWins, QHeaderView::Stretch);
  账本表格->setColumnWidth(kIssue, 80);
  账本表格->setColumnWidth(kNumbers, 160);
  账本表格->setColumnWidth(kBets, 50);
  账本表格->setColumnWidth(kPrize, 150);

  // 账本图表 and chart_ are the same widget; CurrentLedger and ExportPng read their data from chart_.
  账本图表 = chart_ = new LedgerChart(this);
  期望返还标签 = new QLabel(this);
  期望返还标签->setObjectName(QStringLiteral("期望返还标签"));
  期望返还标签->setWordWrap(true);
  你的回报标签 = new QLabel(this);
  你的回报标签->setObjectName(QStringLiteral("你的回报标签"));
  你的回报标签->setWordWrap(true);
  auto* beside = new QVBoxLayout;
  beside->addWidget(你的回报标签);
  beside->addWidget(期望返还标签);
  beside->addStretch(1);
  auto* chartRow = new QHBoxLayout;
  chartRow->addWidget(账本图表, 3);
  chartRow->addLayout(beside, 2);

  账本合计标签 = new QLabel(this);
  账本合计标签->setObjectName(QStringLiteral("账本合计标签"));
  账本合计标签->setWordWrap(true);
  账本状态标签 = new QLabel(this);
  账本状态标签->setObjectName(QStringLiteral("账本状态标签"));
  账本状态标签->setWordWrap(true);
  账本状态标签->setTextInteractionFlags(Qt::TextSelectableByMouse);

  刷新按钮 = new QPushButton(QStringLiteral("刷新"), this);
  刷新按钮->setObjectName(QStringLiteral("刷新按钮"));
  导出表格按钮 = new QPushButton(QStringLiteral("导出表格（CSV）"), this);
  导出表格按钮->setObjectName(QStringLiteral("导出表格按钮"));
  导出图片按钮 = new QPushButton(QStringLiteral("导出图片"), this);
  导出图片按钮->setObjectName(QStringLiteral("导出图片按钮"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(刷新按钮);
  buttons->addWidget(导出表格按钮);
  buttons->addWidget(导出图片按钮);
  buttons->addStretch(1);

  说明标签 = new QLabel(Utf8ToQt(std::string(kLedgerHonesty)), this);
  说明标签->setObjectName(QStringLiteral("说明标签"));
  说明标签->setWordWrap(true);
  说明标签->setStyleSheet(QStringLiteral("color: #555;"));

  auto* layout = new QVBoxLayout(ScrollingBody(this));
  layout->addWidget(账本表格, 3);
  layout->addWidget(账本合计标签);
  layout->addLayout(chartRow, 2);
  layout->addWidget(账本状态标签);
  layout->addLayout(buttons);
  layout->addWidget(说明标签);
  resize(1000, 760);

  // Connected before the first Refresh, so Finished receives the first count's result.
  connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, &LedgerWindow::Finished);
  connect(刷新按钮, &QPushButton::clicked, this, &LedgerWindow::Refresh);
  connect(导出表格按钮, &QPushButton::clicked, this, &LedgerWindow::ExportCsvClicked);
  connect(导出图片按钮, &QPushButton::clicked, this, &LedgerWindow::ExportPngClicked);
  Refresh();
}

LedgerWindow::~LedgerWindow() {
  // The count holds only copies, but it may still be waiting for the server.
  watcher_.waitForFinished();
}

void LedgerWindow::SetDraws(std::vector<ssq::Draw> draws) {
  draws_ = std::move(draws);
  Refresh();
}

void LedgerWindow::Refresh() {
  // A second count is never started while one runs; again_ makes Finished start another with
  // whatever path, draws and prize source are set by then.
  if (counting_) {
    again_ = true;  // only the newest state matters
    return;
  }
  Start();
}

void LedgerWindow::Start() {
  counting_ = true;
  账本状态标签->setText(QStringLiteral("正在计算……"));
  // Count is static and takes its arguments by value, so a later SetDraws or SetPrizeSource does
  // not touch the running count.
  watcher_.setFuture(QtConcurrent::run(&LedgerWindow::Count, path_, draws_, prizes_));
}

// With no purchases or no prize source, nothing is asked, asked stays false and BuildLedger gets
// no announced draws. Otherwise requests run from the earliest to the latest issue bought for, at
// most kMostPrizeRequests of them. A page shorter than kMostPrizeDraws ends the loop, and a full
// one moves on past its last issue. If purchases span 2025001 to 2026097 and each full page holds
// kMostPrizeDraws draws, each later request starts one issue after the previous page's last.
LedgerWindow::Outcome LedgerWindow::Count(QString path, std::vector<ssq::Draw> draws, PrizeSource prizes) {
  Outcome outcome;
  outcome.read = LoadLedger(path);
  std::vector<Purchase> purchases;
  for (const LedgerLine& line : outcome.read.lines)
    if (line.purchase) purchases.push_back(*line.purchase);
  std::vector<AnnouncedDraw> announced;
  if (!purchases.empty() && prizes) {
    // Issues are seven digits each, so string order is number order; the same holds for the from
    // <= last comparison below.
    const auto [first, last] =
        std::minmax_element(purchases.begin(), purchases.end(), [](const Purchase& a, const Purchase& b) {
          return a.issue < b.issue;
        });
    outcome.asked = true;
    outcome.answered = true;
    std::string from = first->issue;
    for (int request = 0; request < kMostPrizeRequests && from <= last->issue; ++request) {
      std::optional<std::vector<AnnouncedDraw>> part = ReadPrizeAnswer(prizes(from, last->issue));
      // An unreadable answer keeps the draws already gathered but marks the count as not answered,
      // which Show reports.
      if (!part) {
        outcome.answered = false;
        break;
      }
      if (part->empty()) break;
      // next and full are taken before the move below, which would leave the last draw's issue
      // moved from.
      const std::string next = IssueAfter(part->back().issue);
      const bool full = part->size() >= static_cast<size_t>(kMostPrizeDraws);
      announced.insert(announced.end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
      if (!full) break;
      from = next;
    }
  }
  outcome.ledger = BuildLedger(purchases, draws, announced);
  outcome.expected = GameExpectedReturn(outcome.ledger, announced);
  return outcome;
}

// When again_ is set, counting_ stays true through the next count, so Busy stays true and Counted
// is emitted only once the newest state is on screen.
void LedgerWindow::Finished() {
  Show(watcher_.result());
  if (again_) {
    again_ = false;
    Start();
    return;
  }
  counting_ = false;
  emit Counted();
}

void LedgerWindow::Show(const Outcome& outcome) {
  const Ledger& ledger = outcome.ledger;
  // Reuses the table's rows: setRowCount trims or adds rows, and every cell is set again below.
  账本表格->setRowCount(static_cast<int>(ledger.rows.size()));
  int r = 0;
  for (const LedgerRow& row : ledger.rows) {
    QString numbers = QStringLiteral("未开奖");
    if (row.draw) {
      numbers.clear();
      // Reds are zero-padded to two digits and joined by spaces, then the blue follows a plus:
      // reds 1, 2, 3, 4, 5, 6 and blue 7 give "01 02 03 04 05 06+07".
      for (int i = 0; i < ssq::kRedsPerBet; ++i)
        numbers += QStringLiteral("%1%2").arg(i ? " " : "").arg(row.draw->reds[i], 2, 10, QLatin1Char('0'));
      numbers += QStringLiteral("+%1").arg(row.draw->blue, 2, 10, QLatin1Char('0'));
    }
    const bool won = row.wins.WinningBets() > 0;
    账本表格->setItem(r, kIssue, Cell(Utf8ToQt(row.issue), Qt::AlignLeft | Qt::AlignVCenter));
    账本表格->setItem(r, kNumbers, Cell(numbers, Qt::AlignLeft | Qt::AlignVCenter));
    账本表格->setItem(r, kBets, Cell(QString::number(row.bets)));
    账本表格->setItem(r, kCost, Cell(Yuan(row.costYuan)));
    auto* wins = Cell(Utf8ToQt(RowWinsText(row)), Qt::AlignLeft | Qt::AlignVCenter);
    auto* prize = Cell(Utf8ToQt(RowPrizeText(row)));
    if (won) {
      wins->setForeground(kWinText);
      prize->setForeground(kWinText);
    }
    // Rows with bets whose prize is not yet announced get a tooltip on the prize cell.
    if (row.unknownBets > 0)
      prize->setToolTip(QStringLiteral("一等奖、二等奖的奖金随奖池浮动；这一期的奖金尚未公布，没有计入合计"));
    账本表格->setItem(r, kWins, wins);
    账本表格->setItem(r, kPrize, prize);
    账本表格->setItem(r, kSpentTotal, Cell(Yuan(row.spentTotal)));
    账本表格->setItem(r, kWonTotal, Cell(Yuan(row.wonTotal)));
    auto* net = Cell(Yuan(row.NetTotal()));
    net->setForeground(row.NetTotal() < 0 ? kLossText : kWinText);
    账本表格->setItem(r, kNetTotal, net);
    ++r;
  }
  if (!ledger.rows.empty()) 账本表格->scrollToBottom();

  账本合计标签->setText(Utf8ToQt(LedgerTotalsText(ledger)));
  你的回报标签->setText(Utf8ToQt(OwnReturnText(ledger)));
  期望返还标签->setText(Utf8ToQt(ExpectedReturnText(outcome.expected)));
  LedgerChartData data;
  data.ledger = ledger;
  // Uses the return with announced prizes when any draw's prizes were announced, otherwise the
  // return by the fixed prizes alone.
  data.expectedPerYuan =
      outcome.expected.announcedDraws > 0 ? outcome.expected.withAnnouncedPerYuan : outcome.expected.FixedPerYuan();
  chart_->SetData(std::move(data));

  QString state;
  bool problem = false;
  // A read error means the file as a whole was not read, so damaged lines are listed only when the
  // file itself was read.
  if (!outcome.read.error.empty()) {
    state = Utf8ToQt(outcome.read.error) +
            QStringLiteral("；为免丢失记录，本程序不会改写 %1").arg(QDir::toNativeSeparators(path_));
    problem = true;
  } else {
    state = QStringLiteral("账本保存在 %1").arg(QDir::toNativeSeparators(path_));
    const std::string damaged = DamagedLinesText(outcome.read.lines);
    if (!damaged.empty()) {
      state += QStringLiteral("。以下行无法读取，没有计入，照原样保留在文件中：") + Utf8ToQt(damaged);
      problem = true;
    }
  }
  // A failed server request is appended to either message and also turns the status red.
  if (outcome.asked && !outcome.answered) {
    state += QStringLiteral("。没能从服务器取得开奖公告：一等奖、二等奖奖金按未公布计");
    problem = true;
  }
  账本状态标签->setText(state);
  账本状态标签->setStyleSheet(problem ? QStringLiteral("color: #c00;") : QStringLiteral("color: #555;"));
}

// Exports the ledger last shown, without rereading the file; a failure is shown in a message box
// and gives false.
bool LedgerWindow::ExportCsv(const QString& path) {
  const QString failure = WriteWholeFile(path, LedgerCsvText(CurrentLedger()));
  if (!failure.isEmpty()) {
    ShowMessageBox(BoxIcon::Stop, BoxButtons::Ok, Local("错误"), Utf8ToLocal(failure.toStdString()), this);
    return false;
  }
  return true;
}

// Writes the chart's current data at ExportLedgerPng's default size of 900 by 420.
bool LedgerWindow::ExportPng(const QString& path) {
  const QString failure = ExportLedgerPng(chart_->Data(), path);
  if (!failure.isEmpty()) {
    ShowMessageBox(BoxIcon::Stop, BoxButtons::Ok, Local("错误"), Utf8ToLocal(failure.toStdString()), this);
    return false;
  }
  return true;
}

void LedgerWindow::ExportCsvClicked() {
  const QString suggested = QDir(DocumentsFolder()).filePath(QStringLiteral("我的账本.csv"));
  // When set, chooseExportPath_ takes the place of the save dialog; an empty path means nothing is
  // exported.
  const QString path = chooseExportPath_ ? chooseExportPath_(this, suggested)
                                         : QFileDialog::getSaveFileName(this,
                                                                        QStringLiteral("导出表格"),
                                                                        suggested,
                                                                        QStringLiteral("CSV 表格 (*.csv)"));
  if (!path.isEmpty()) ExportCsv(path);
}

void LedgerWindow::ExportPngClicked() {
  const QString suggested = QDir(DocumentsFolder()).filePath(QStringLiteral("我的账本.png"));
  const QString path = chooseExportPath_ ? chooseExportPath_(this, suggested)
                                         : QFileDialog::getSaveFileName(this,
                                                                        QStringLiteral("导出图片"),
                                                                        suggested,
                                                                        QStringLiteral("PNG 图片 (*.png)"));
  if (!path.isEmpty()) ExportPng(path);
}
