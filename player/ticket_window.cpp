/*
 * Builds the ticket check window and keeps its table in step with two parallel vectors: lines_
 * (the tickets file's lines) and results_ (one optional check result per line, always resized with
 * it). Edits, pastes, imports and deletes change lines_, keep results_ aligned, redraw through
 * RefreshTable or ShowLine, and then call Save. Save merges in lines written to the file elsewhere
 * since synced_ was taken. SetDraws fills the draw box, whose item data is an index into draws_ or
 * kAllDraws. DrawChosen clears the results, CheckClicked fills them, and RecordClicked hands the
 * chosen lines to RecordLinesBought.
 */
#include "player/ticket_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "net/codepage.h"
#include "player/draw_records.h"
#include "player/ledger_store.h"
#include "player/purchase_box.h"
#include "player/ticket_check.h"
#include "player/tickets_store.h"
#include "ssq/ticket.h"
#include "ui/message_box.h"
#include "ui/window_placement.h"
#include "ui/qt_text.h"

namespace {

// Background of a numbers cell whose line does not parse; ShowLine picks between this and white.
const QColor kBadLine(255, 228, 228);
const QColor kErrorText(200, 0, 0);
const QColor kWinText(200, 0, 0);

// Used for every derived cell, so only the numbers and note columns can be typed into; ItemChanged
// ignores the other columns anyway.
QTableWidgetItem* ReadOnlyItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

// Unlike the tickets file's own check, '\n' also counts as blank here.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// For example, issue "26096" with reds 3 7 12 18 25 33 and blue 9 gives "第26096期 03 07 12 18 25
// 33+09"; every number is padded to two digits.
QString DrawText(const ssq::Draw& draw) {
  QString text = Utf8ToQt(IssueCaption(draw.issue)) + QLatin1Char(' ');
  for (int i = 0; i < ssq::kRedsPerBet; ++i)
    text += QStringLiteral("%1%2").arg(i ? " " : "").arg(draw.reds[i], 2, 10, QLatin1Char('0'));
  return text + QStringLiteral("+%1").arg(draw.blue, 2, 10, QLatin1Char('0'));
}

// Item data of the draw box's first entry. All other entries carry a draw index of 0 or more, so
// -1 cannot clash.
constexpr int kAllDraws = -1;

}  // namespace

TicketWindow::TicketWindow(const QString& ticketsPath, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(ticketsPath) {
  setObjectName(QStringLiteral("中奖查询窗口"));
  setWindowTitle(QStringLiteral("中奖查询"));

  投注格式标签 = new QLabel(Utf8ToQt(std::string(ssq::AcceptedTicketForms())), this);
  投注格式标签->setObjectName(QStringLiteral("投注格式标签"));
  投注格式标签->setStyleSheet(QStringLiteral("color: #555;"));
  投注格式标签->setWordWrap(true);

  // Rows are set by RefreshTable: one per line, plus an empty entry row at the end.
  投注表格 = new QTableWidget(0, kColumnCount, this);
  投注表格->setObjectName(QStringLiteral("投注表格"));
  投注表格->setHorizontalHeaderLabels({QStringLiteral("号码（每行一注或一张复式、胆拖）"),
                                       QStringLiteral("备注"),
                                       QStringLiteral("注数"),
                                       QStringLiteral("金额"),
                                       QStringLiteral("中奖情况"),
                                       QStringLiteral("奖金")});
  投注表格->horizontalHeader()->setSectionResizeMode(kNumbers, QHeaderView::Stretch);
  投注表格->horizontalHeader()->setSectionResizeMode(kResult, QHeaderView::Stretch);
  投注表格->setColumnWidth(kNote, 120);
  投注表格->setColumnWidth(kBets, 60);
  投注表格->setColumnWidth(kCost, 80);
  投注表格->setColumnWidth(kPrize, 110);
  投注表格->setSelectionBehavior(QAbstractItemView::SelectRows);

  粘贴按钮 = new QPushButton(QStringLiteral("粘贴多行"), this);
  删除按钮 = new QPushButton(QStringLiteral("删除所选"), this);
  导入精选按钮 = new QPushButton(QStringLiteral("导入上期精选"), this);
  粘贴按钮->setObjectName(QStringLiteral("粘贴按钮"));
  删除按钮->setObjectName(QStringLiteral("删除按钮"));
  导入精选按钮->setObjectName(QStringLiteral("导入精选按钮"));
  auto* editRow = new QHBoxLayout;
  editRow->addWidget(粘贴按钮);
  editRow->addWidget(删除按钮);
  editRow->addWidget(导入精选按钮);
  editRow->addStretch(1);
  购买期号组合框 = new PurchaseIssueBox(this);
  记入账本按钮 = new QPushButton(QStringLiteral("记入账本"), this);
  记入账本按钮->setObjectName(QStringLiteral("记入账本按钮"));
  记入账本按钮->setToolTip(
      QStringLiteral("把所选的行（未选时为全部）记为已为这一期购买，在“我的账本”中计算投入和中奖"));
  editRow->addWidget(new QLabel(QStringLiteral("购买期号："), this));
  editRow->addWidget(购买期号组合框);
  editRow->addWidget(记入账本按钮);

  开奖期号组合框 = new QComboBox(this);
  开奖期号组合框->setObjectName(QStringLiteral("开奖期号组合框"));
  开奖期号组合框->setMinimumContentsLength(36);
  开奖期号组合框->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  开奖号码标签 = new QLabel(this);
  开奖号码标签->setObjectName(QStringLiteral("开奖号码标签"));
  查询中奖按钮 = new QPushButton(QStringLiteral("查询中奖"), this);
  查询中奖按钮->setObjectName(QStringLiteral("查询中奖按钮"));
  auto* checkRow = new QHBoxLayout;
  checkRow->addWidget(new QLabel(QStringLiteral("对照开奖："), this));
  checkRow->addWidget(开奖期号组合框);
  checkRow->addWidget(查询中奖按钮);
  checkRow->addWidget(开奖号码标签, 1);

  // One row per tier, tier at row tier - 1. Columns 3 and 4 are filled by CheckClicked and emptied
  // by ClearResults.
  中奖汇总表格 = new QTableWidget(6, 5, this);
  中奖汇总表格->setObjectName(QStringLiteral("中奖汇总表格"));
  中奖汇总表格->setHorizontalHeaderLabels({QStringLiteral("奖级"),
                                           QStringLiteral("中奖条件"),
                                           QStringLiteral("单注奖金"),
                                           QStringLiteral("中奖注数"),
                                           QStringLiteral("奖金")});
  中奖汇总表格->verticalHeader()->hide();
  中奖汇总表格->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  中奖汇总表格->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const char* const conditions[] = {"6+1", "6+0", "5+1", "5+0 或 4+1", "4+0 或 3+1", "2+1、1+1 或 0+1"};
  for (int tier = 1; tier <= 6; ++tier) {
    // An empty optional marks a tier with a floating prize, shown as "浮动".
    const auto prize = ssq::FixedPrizeYuan(tier);
    中奖汇总表格->setItem(tier - 1, 0, ReadOnlyItem(Utf8ToQt(std::string(ssq::TierName(tier)))));
    中奖汇总表格->setItem(tier - 1, 1, ReadOnlyItem(QString::fromUtf8(conditions[tier - 1])));
    中奖汇总表格->setItem(tier - 1,
                          2,
                          ReadOnlyItem(prize ? QStringLiteral("%1 元").arg(*prize) : QStringLiteral("浮动")));
  }
  中奖汇总表格->verticalHeader()->setDefaultSectionSize(24);
  // The header plus six rows of 24 pixels plus a 4-pixel margin, so all tiers show without a
  // scroll bar.
  中奖汇总表格->setFixedHeight(中奖汇总表格->horizontalHeader()->sizeHint().height() +
                               6 * 中奖汇总表格->verticalHeader()->defaultSectionSize() + 4);

  中奖合计标签 = new QLabel(this);
  中奖合计标签->setObjectName(QStringLiteral("中奖合计标签"));
  中奖合计标签->setWordWrap(true);
  文件状态标签 = new QLabel(this);
  文件状态标签->setObjectName(QStringLiteral("文件状态标签"));
  文件状态标签->setWordWrap(true);
  文件状态标签->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // Shrinks and scrolls on a screen smaller than the window.
  auto* layout = new QVBoxLayout(ScrollingBody(this));
  layout->addWidget(投注格式标签);
  layout->addWidget(投注表格, 1);
  layout->addLayout(editRow);
  layout->addLayout(checkRow);
  layout->addWidget(中奖汇总表格);
  layout->addWidget(中奖合计标签);
  layout->addWidget(文件状态标签);
  resize(1000, 760);

  // Connected before Load, but RefreshTable blocks the table's signals, so filling the table does
  // not trigger ItemChanged or a save.
  connect(投注表格, &QTableWidget::itemChanged, this, &TicketWindow::ItemChanged);
  投注表格->installEventFilter(this);
  connect(粘贴按钮, &QPushButton::clicked, this, &TicketWindow::PasteClicked);
  connect(删除按钮, &QPushButton::clicked, this, &TicketWindow::DeleteClicked);
  connect(导入精选按钮, &QPushButton::clicked, this, &TicketWindow::ImportClicked);
  connect(查询中奖按钮, &QPushButton::clicked, this, &TicketWindow::CheckClicked);
  connect(记入账本按钮, &QPushButton::clicked, this, &TicketWindow::RecordClicked);
  connect(开奖期号组合框, &QComboBox::currentIndexChanged, this, &TicketWindow::DrawChosen);

  // Load must come first: SetDraws ends in DrawChosen, whose ClearResults sizes results_ from
  // lines_. An empty draw list disables the check controls until the library arrives.
  Load();
  SetDraws({});
}

// The keys a spreadsheet user tries first: paste and delete lines. A cell
// being edited has its own editor, which keeps them.
bool TicketWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == 投注表格 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste)) {
      PasteClicked();
      return true;
    }
    if (key->matches(QKeySequence::Delete)) {
      DeleteClicked();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// When the read fails, fileProblem_ is set and stays set, and Save then returns at once for the
// rest of the window's life; synced_ is left untouched.
void TicketWindow::Load() {
  QString problem;
  const std::optional<std::string> content = ReadWholeFile(path_, &problem);
  if (!content) {
    // Never write over a file that could not be read: it may hold tickets.
    fileProblem_ = problem + QStringLiteral("；为免丢失其中的号码，本窗口不会改写它");
    lines_.clear();
  } else {
    synced_ = *content;
    lines_ = ReadTicketsFile(*content);
  }
  // ShowLine and CheckClicked index lines_ and results_ by the same row, so results_ is resized
  // whenever lines_ changes.
  results_.assign(lines_.size(), std::nullopt);
  RefreshTable();
}

void TicketWindow::Save() {
  if (!fileProblem_.isEmpty()) return;
  QString problem;
  // The file is read again right before writing to find out whether someone else has changed it
  // since synced_ was taken.
  const std::optional<std::string> onDisk = ReadWholeFile(path_, &problem);
  if (!onDisk) {
    saveProblem_ = problem + QStringLiteral("，号码没有保存");
    ShowFileState();
    return;
  }
  // For example, the window read A,B and now holds A,B,D, while another program wrote A,B,C: the
  // disk differs from synced_, C is appended, and A,B,D,C is written.
  if (*onDisk != synced_) {
    // Edited elsewhere since it was read: keep every line of it this window
    // does not hold, so the file never ends up with less than it had.
    for (const TicketLine& line : ReadTicketsFile(*onDisk)) {
      // Lines are matched on text and note together, so a line already held is not added a second
      // time.
      if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) {
        lines_.push_back(line);
        results_.push_back(std::nullopt);
      }
    }
    // The redraw is deferred because Save can run inside ItemChanged, where the item being edited
    // must not be replaced yet.
    QTimer::singleShot(0, this, [this] { RefreshTable(); });
  }
  const std::string content = TicketsFileText(lines_);
  saveProblem_ = WriteWholeFile(path_, content);
  // synced_ moves only when the write succeeded, so after a failure the next save compares against
  // the last content known to be on disk.
  if (saveProblem_.isEmpty()) synced_ = content;
  ShowFileState();
}

void TicketWindow::ShowFileState() {
  int bad = 0;
  // These lines still count as lines and are written back unchanged; here they are only counted
  // for the message.
  for (const TicketLine& line : lines_) bad += !ssq::ParseTicket(line.text).ticket;
  QString text;
  bool problem = true;
  // A read problem takes precedence over a save problem, and either one hides the normal status.
  if (!fileProblem_.isEmpty()) {
    text = fileProblem_;
  } else if (!saveProblem_.isEmpty()) {
    text = saveProblem_;
  } else {
    problem = false;
    text = QStringLiteral("号码自动保存在 %1").arg(QDir::toNativeSeparators(path_));
    if (bad > 0) text += QStringLiteral("；%1 行有误（已标红），照原样保留在文件中").arg(bad);
  }
  文件状态标签->setText(text);
  文件状态标签->setStyleSheet(problem ? QStringLiteral("color: #c00;") : QStringLiteral("color: #555;"));
}

void TicketWindow::RefreshTable() {
  const QSignalBlocker blocker(投注表格);
  // The +1 row is the entry row for typing a new line.
  投注表格->setRowCount(static_cast<int>(lines_.size()) + 1);
  for (int row = 0; row <= static_cast<int>(lines_.size()); ++row) ShowLine(row, Cells::All);
  ShowFileState();
}

// Fills one row from the model; the row after the last line is the empty one
// where a new line is typed. Derived and Results leave the editable items
// alone, so a cell being edited keeps its editor.
void TicketWindow::ShowLine(int row, Cells cells) {
  const QSignalBlocker blocker(投注表格);
  // The entry row has no line, so its derived cells stay empty.
  const bool entry = row >= static_cast<int>(lines_.size());
  const TicketLine line = entry ? TicketLine{} : lines_[row];
  QString bets, betList, cost, result, prize;
  QColor resultColour = Qt::black;
  bool bad = false;
  if (!entry) {
    const ssq::TicketParse parsed = ssq::ParseTicket(line.text);
    if (!parsed.ticket) {
      result = Utf8ToQt(parsed.error);
      resultColour = kErrorText;
      bad = true;
    } else {
      const long long count = ssq::BetCount(*parsed.ticket);
      bets = QString::number(count);
      betList = Utf8ToQt(BetListText(*parsed.ticket, ssq::kMostListedBets));
      cost = QStringLiteral("%1 元").arg(count * ssq::kYuanPerBet);
      // A result shows only for a line that parses and has a stored check; lines that do not parse
      // show their parse error instead.
      if (row < static_cast<int>(results_.size()) && results_[row]) {
        result = Utf8ToQt(WinsText(*results_[row]));
        prize = Utf8ToQt(PrizeMoneyText(*results_[row]));
        if (results_[row]->WinningBets() > 0) resultColour = kWinText;
      }
    }
  }
  // Only All replaces the editable number and note items; the other modes keep them, so an open
  // editor survives.
  if (cells == Cells::All) {
    auto* numbers = new QTableWidgetItem(Utf8ToQt(line.text));
    if (entry) numbers->setToolTip(QStringLiteral("在这里输入新的号码"));
    投注表格->setItem(row, kNumbers, numbers);
    投注表格->setItem(row, kNote, new QTableWidgetItem(Utf8ToQt(line.note)));
  }
  // All and Derived redo the validity colour, the bet count (with the expanded bets as its
  // tooltip) and the cost. The result cells are redone in every mode.
  if (cells != Cells::Results) {
    if (QTableWidgetItem* numbers = 投注表格->item(row, kNumbers))
      numbers->setBackground(bad ? kBadLine : QColor(Qt::white));
    auto* betsItem = ReadOnlyItem(bets);
    betsItem->setToolTip(betList);
    投注表格->setItem(row, kBets, betsItem);
    投注表格->setItem(row, kCost, ReadOnlyItem(cost));
  }
  auto* resultItem = ReadOnlyItem(result);
  resultItem->setForeground(resultColour);
  resultItem->setToolTip(result);
  投注表格->setItem(row, kResult, resultItem);
  auto* prizeItem = ReadOnlyItem(prize);
  prizeItem->setForeground(resultColour);
  投注表格->setItem(row, kPrize, prizeItem);
}

void TicketWindow::ItemChanged(QTableWidgetItem* item) {
  const int row = item->row();
  const int column = item->column();
  if (column != kNumbers && column != kNote) return;
  // Tabs and line breaks become blanks, so a pasted multi-line cell stays one line of the file.
  const std::string value = OneLineField(item->text().toStdString());
  // Typing into the entry row creates a line, unless the input is blank. A new entry row is
  // appended, and the edited row, now a real line, gets its derived cells below.
  if (row >= static_cast<int>(lines_.size())) {
    if (Blank(value)) return;
    TicketLine line;
    (column == kNumbers ? line.text : line.note) = value;
    lines_.push_back(line);
    results_.push_back(std::nullopt);
    投注表格->insertRow(投注表格->rowCount());
    ShowLine(投注表格->rowCount() - 1, Cells::All);
  } else {
    (column == kNumbers ? lines_[row].text : lines_[row].note) = value;
    // Editing a line drops its check result; it shows again only after the next check.
    results_[row].reset();
    if (Blank(lines_[row].text) && Blank(lines_[row].note)) {
      // An emptied line goes away; the table is rebuilt once this signal ends.
      lines_.erase(lines_.begin() + row);
      results_.erase(results_.begin() + row);
      QTimer::singleShot(0, this, [this] { RefreshTable(); });
      // Saved at once, while the table is rebuilt on the deferred timer.
      Save();
      return;
    }
  }
  // Only the derived cells change here: the edited item must stay alive.
  ShowLine(row, Cells::Derived);
  Save();
}

void TicketWindow::AddLines(const std::vector<TicketLine>& lines) {
  for (const TicketLine& line : lines) {
    // Blank lines are skipped, and both fields are flattened to one line each.
    if (Blank(line.text) && Blank(line.note)) continue;
    lines_.push_back({OneLineField(line.text), OneLineField(line.note)});
    results_.push_back(std::nullopt);
  }
  RefreshTable();
  Save();
}

void TicketWindow::PasteClicked() {
  const QString text = QApplication::clipboard()->text();
  // The clipboard is read like a tickets file, so tab-separated notes, "\r\n" line ends and
  // byte-order marks are handled the same way.
  AddLines(ReadTicketsFile(text.toStdString()));
}

void TicketWindow::DeleteClicked() {
  std::set<int> rows;
  // selectedIndexes gives one index per cell, so the set removes duplicate rows; the entry row is
  // left out.
  for (const QModelIndex& index : 投注表格->selectionModel()->selectedIndexes()) {
    if (index.row() < static_cast<int>(lines_.size())) rows.insert(index.row());
  }
  if (rows.empty()) return;
  // Rows are erased from the highest down so the lower indices stay valid: for rows {1,3}, row 3
  // goes first, then row 1.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    lines_.erase(lines_.begin() + *it);
    results_.erase(results_.begin() + *it);
  }
  RefreshTable();
  Save();
}

void TicketWindow::ImportClicked() {
  std::vector<TicketLine> lines;
  const char* const notes[] = {"上期精选", "上期综合号1", "上期综合号2"};
  // With no source set, nothing is imported. At most three captions are used, each paired with its
  // note, and captions that TicketFromPick rejects are skipped.
  const std::vector<std::string> captions = picks_ ? picks_() : std::vector<std::string>{};
  for (size_t i = 0; i < captions.size() && i < 3; ++i) {
    if (const auto line = TicketFromPick(captions[i])) lines.push_back({*line, notes[i]});
  }
  if (lines.empty()) {
    ShowMessageBox(BoxIcon::Information,
                   BoxButtons::Ok,
                   Local("导入上期精选"),
                   Local("还没有推荐号码：请先在主窗口按“推荐号码”。"),
                   this);
    return;
  }
  AddLines(lines);
}

void TicketWindow::SetDraws(std::vector<ssq::Draw> draws) {
  // Keep the chosen issue when the new library still has it.
  const QVariant chosen = 开奖期号组合框->currentData();
  const QString chosenIssue =
      chosen.isValid() && chosen.toInt() >= 0 && chosen.toInt() < static_cast<int>(draws_.size())
          ? QString::fromStdString(draws_[chosen.toInt()].issue)
          : QString();
  const bool chosenAll = chosen.isValid() && chosen.toInt() == kAllDraws;
  draws_ = std::move(draws);
  {
    // Signals are blocked during the rebuild, so DrawChosen runs exactly once, called directly at
    // the end.
    const QSignalBlocker blocker(开奖期号组合框);
    开奖期号组合框->clear();
    if (!draws_.empty()) {
      // "All" comes first, then the draws from newest to oldest, each carrying its index into
      // draws_.
      开奖期号组合框->addItem(QStringLiteral("全部 %1 期").arg(draws_.size()), kAllDraws);
      for (int i = static_cast<int>(draws_.size()) - 1; i >= 0; --i) {
        QString text = DrawText(draws_[i]);
        if (i + 1 == static_cast<int>(draws_.size())) text += QStringLiteral("（最新）");
        开奖期号组合框->addItem(text, i);
      }
      // Index 1 is the newest draw. It is the default unless "all" was chosen or the earlier issue
      // is found again.
      int index = 1;
      if (chosenAll) index = 0;
      // The search is by issue, because a new fetch shifts the indices.
      for (int i = 1; i < 开奖期号组合框->count() && !chosenIssue.isEmpty() && !chosenAll; ++i) {
        if (QString::fromStdString(draws_[开奖期号组合框->itemData(i).toInt()].issue) == chosenIssue) {
          index = i;
          break;
        }
      }
      开奖期号组合框->setCurrentIndex(index);
    }
  }
  购买期号组合框->SetDraws(draws_);
  开奖期号组合框->setEnabled(!draws_.empty());
  查询中奖按钮->setEnabled(!draws_.empty());
  DrawChosen();
}

void TicketWindow::DrawChosen() {
  // Any change of the chosen draw voids the results shown.
  ClearResults();
  if (draws_.empty()) {
    开奖号码标签->setText(QStringLiteral("没有开奖号码：请在主窗口选择号库"));
    return;
  }
  // The box only has items while draws_ is not empty, so the data here is kAllDraws or a valid
  // index.
  const int chosen = 开奖期号组合框->currentData().toInt();
  开奖号码标签->setText(chosen == kAllDraws ? QStringLiteral("每一行对照号库中的每一期：第%1期 至 第%2期")
                                                  .arg(QString::fromStdString(draws_.front().issue),
                                                       QString::fromStdString(draws_.back().issue))
                                            : QStringLiteral("开奖号码 ") + DrawText(draws_[chosen]));
}

void TicketWindow::ClearResults() {
  results_.assign(lines_.size(), std::nullopt);
  for (int tier = 1; tier <= 6; ++tier) {
    中奖汇总表格->setItem(tier - 1, 3, ReadOnlyItem(QString()));
    中奖汇总表格->setItem(tier - 1, 4, ReadOnlyItem(QString()));
  }
  中奖合计标签->setText(QStringLiteral("输入号码后按“查询中奖”。"));
  ShowResults();
}

void TicketWindow::ShowResults() {
  for (int row = 0; row < static_cast<int>(lines_.size()); ++row) ShowLine(row, Cells::Results);
}

void TicketWindow::CheckClicked() {
  if (draws_.empty()) return;
  const int chosen = 开奖期号组合框->currentData().toInt();
  std::span<const ssq::Draw> against(draws_);
  // A single draw is a one-element subspan at its index in draws_.
  if (chosen != kAllDraws) against = against.subspan(chosen, 1);
  ssq::Wins total;
  long long bets = 0;
  int checked = 0, bad = 0;
  results_.assign(lines_.size(), std::nullopt);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const ssq::TicketParse parsed = ssq::ParseTicket(lines_[i].text);
    if (!parsed.ticket) {
      ++bad;
      continue;
    }
    ++checked;
    // Each ticket's bets are counted once per draw checked, so a ticket of 7 bets checked against
    // 100 draws adds 700 bets.
    bets += ssq::BetCount(*parsed.ticket) * static_cast<long long>(against.size());
    results_[i] = CheckTicket(*parsed.ticket, against);
    total += *results_[i];
  }
  ShowResults();
  for (int tier = 1; tier <= 6; ++tier) {
    const long long n = total.bets[tier];
    const auto prize = ssq::FixedPrizeYuan(tier);
    中奖汇总表格->setItem(tier - 1, 3, ReadOnlyItem(QString::number(n)));
    中奖汇总表格->setItem(tier - 1,
                          4,
                          ReadOnlyItem(n == 0  ? QStringLiteral("0")
                                       : prize ? QStringLiteral("%1 元").arg(n * *prize)
                                               : QStringLiteral("浮动")));
  }
  const long long spent = bets * ssq::kYuanPerBet;
  const long long won = total.FixedPrizeYuan();
  QString summary = QStringLiteral("查询 %1 行，共 %2 注（对照 %3 期），花费 %4 元；中奖 %5 注，固定奖金 %6 元")
                        .arg(checked)
                        .arg(bets)
                        .arg(against.size())
                        .arg(spent)
                        .arg(total.WinningBets())
                        .arg(won);
  if (total.HasFloatingPrize()) summary += QStringLiteral("，另有一、二等奖浮动奖金");
  // The net uses only the fixed prizes, so it can be negative even when a floating tier won.
  summary += QStringLiteral("；固定奖金减花费 %1 元").arg(won - spent);
  if (bad > 0) summary += QStringLiteral("。%1 行有误，没有查询").arg(bad);
  中奖合计标签->setText(summary + QStringLiteral("。"));
}

QString TicketWindow::LedgerPath() const { return LedgerPathBeside(path_); }

void TicketWindow::RecordClicked() {
  std::set<int> rows;
  // Same row collection as in DeleteClicked.
  for (const QModelIndex& index : 投注表格->selectionModel()->selectedIndexes()) {
    if (index.row() < static_cast<int>(lines_.size())) rows.insert(index.row());
  }
  std::vector<TicketLine> chosen;
  for (int row = 0; row < static_cast<int>(lines_.size()); ++row)
    if (rows.empty() || rows.count(row)) chosen.push_back(lines_[row]);
  // The ledger callback runs only when the write succeeded and a callback is set.
  if (RecordLinesBought(LedgerPath(), 购买期号组合框->ChosenIssue(), chosen, this) && ledgerChanged_) ledgerChanged_();
}
