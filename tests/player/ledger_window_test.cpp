// The ledger window offscreen: filled from a fixture file and the server's
// answer its totals match the rules; without the server the top tiers stay
// unannounced; exports; and tickets recorded from the ticket check into a
// Documents folder named in Chinese (the Windows build runs this under Wine).
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "net/codepage.h"
#include "player/ledger_store.h"
#include "player/ledger_window.h"
#include "player/purchase_box.h"
#include "player/ticket_window.h"
#include "player/tickets_store.h"
#include "ui/documents_folder.h"
#include "ui/message_box.h"

namespace {

using Col = LedgerWindow::Column;

const std::vector<ssq::Draw> kLibrary = {
    {"26090", {1, 2, 3, 4, 5, 6}, 7},
    {"26091", {10, 11, 12, 13, 14, 15}, 1},
};
// What the server answers for 2026090..2026093: 2026092 is drawn, its
// 一等奖 not announced yet.
const std::string kAnswer = "2026090*01020304050607*5000000*150000|2026091*10111213141501**|2026092*01020304050608**";
// Line 3 is damaged (its bets do not match its ticket).
const std::string kLedgerFile =
    "# qamrotix ledger 1\n"
    "2026090\t01 02 03 04 05 06 07+07 08\t14\t28\t复式\n"
    "2026091\t01 02 03 04 05 06+01\t2\t4\n"
    "2026091\t胆 10 11 拖 12 13 01 02 03+01\t5\t10\n"
    "2026092\t01 02 03 04 05 06+08\t1\t2\n"
    "2026092\t01 02 03 04 05 33+08\t1\t2\n"
    "2026093\t01 02 03 04 05 06+01\t1\t2\n";

std::string Cell(LedgerWindow& window, int row, int column) {
  QTableWidgetItem* item = window.账本表格->item(row, column);
  return item == nullptr ? std::string("<none>") : item->text().toStdString();
}

// A file that cannot be opened reads as "<missing>", which no expected content equals.
std::string Bytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

// Writes the raw bytes, so the fixture's UTF-8 reaches disk unchanged. A failed open aborts the
// test.
void Write(const QString& path, const std::string& content) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content.data(), static_cast<qint64>(content.size()));
}

// qWaitFor keeps the event loop running while the window is busy. It returns false after 20
// seconds.
bool Settled(LedgerWindow& window) {
  return QTest::qWaitFor([&] { return !window.Busy(); }, 20000);
}

// For its lifetime every message box is answered Ok at once, and its text, held in the local code
// page, is logged as UTF-8.
struct BoxLog {
  std::vector<std::string> texts;
  BoxLog() {
    SetBoxResponder([this](const BoxRecord& box) {
      texts.push_back(LocalToUtf8(box.text));
      return BoxAnswer::Ok;
    });
  }
  // An empty responder puts back the default handling of message boxes.
  ~BoxLog() { SetBoxResponder({}); }
};

TEST(LedgerWindowTest, FillsFromAFixtureAndItsTotalsMatch) {
  QTemporaryDir folder;
  const QString path = folder.filePath("qamrotix-ledger.txt");
  Write(path, kLedgerFile);
  // The window is only meant to read this path; the file's bytes are compared at the end of the
  // test.
  LedgerWindow window(path);
  std::vector<std::pair<std::string, std::string>> asked;
  // Replaces the network request. The window is expected to ask once, for the range its purchases
  // span.
  window.SetPrizeSource([&asked](const std::string& from, const std::string& to) {
    asked.emplace_back(from, to);  // the count waits for this call, so no race
    return kAnswer;
  });
  // Setting the draws starts the count, which must finish before the table is checked.
  window.SetDraws(kLibrary);
  ASSERT_TRUE(Settled(window));

  // The range runs from the first purchase to the last, 2026090 to 2026093, although the library
  // stops at 2026091.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"2026090", "2026093"}}));
  ASSERT_EQ(window.账本表格->rowCount(), 4);
  struct Row {
    std::string issue, numbers, bets, cost, wins, prize, spent, won, net;
  };
  // 2026092 is drawn only according to the server, so its numbers come from the answer. Its net is
  // 5172820 − 42 = 5172778.
  const Row rows[] = {
      {"2026090",
       "01 02 03 04 05 06+07",
       "14",
       "28 元",
       "一等奖 1 注，二等奖 1 注，三等奖 6 注，四等奖 6 注",
       "5169200 元",
       "28 元",
       "5169200 元",
       "5169172 元"},
      {"2026091",
       "10 11 12 13 14 15+01",
       "5",
       "10 元",
       "四等奖 3 注，五等奖 2 注",
       "620 元",
       "38 元",
       "5169820 元",
       "5169782 元"},
      {"2026092",
       "01 02 03 04 05 06+08",
       "2",
       "4 元",
       "一等奖 1 注，三等奖 1 注",
       "3000 元 + 浮动/未公布",
       "42 元",
       "5172820 元",
       "5172778 元"},
      {"2026093", "未开奖", "1", "2 元", "未开奖", "未开奖", "44 元", "5172820 元", "5172776 元"},
  };
  for (int r = 0; r < 4; ++r) {
    const Row& row = rows[r];
    const std::string cells[] =
        {row.issue, row.numbers, row.bets, row.cost, row.wins, row.prize, row.spent, row.won, row.net};
    // The cells are checked column by column, from issue through net.
    for (int c = 0; c < Col::kColumnCount; ++c) EXPECT_EQ(Cell(window, r, c), cells[c]) << row.issue << " " << c;
  }
  EXPECT_EQ(window.账本合计标签->text().toStdString(),
            "合计 4 期，22 注，投入 44 元，中奖 5172820 元，盈亏 5172776 元；其中 2 元所购的期还未开奖；"
            "另有 1 注一等奖或二等奖的奖金浮动、尚未公布，未计入中奖金额。");
  const std::string expected = window.期望返还标签->text().toStdString();
  EXPECT_NE(expected.find("0.2432 元"), std::string::npos) << expected;
  EXPECT_NE(expected.find("（1 期平均），为 0.4477 元"), std::string::npos) << expected;
  EXPECT_EQ(window.说明标签->text().toStdString(), std::string(kLedgerHonesty));
  const std::string state = window.账本状态标签->text().toStdString();
  // The state label names the damaged line with its number and reason: 2 bets claimed, 1 in the
  // ticket.
  EXPECT_NE(state.find("第 3 行：注数“2”与号码不符（号码为 1 注）"), std::string::npos) << state;
  // The chart receives the same four-row ledger.
  EXPECT_EQ(window.账本图表->Data().ledger.rows.size(), 4u);

  // Exports: the CSV as the rules write it, the chart as a PNG.
  const QString csv = folder.filePath("账本.csv");
  const QString png = folder.filePath("账本.png");
  ASSERT_TRUE(window.ExportCsv(csv));
  // The exported bytes equal LedgerCsvText of the ledger shown, byte order mark included.
  EXPECT_EQ(Bytes(csv), LedgerCsvText(window.CurrentLedger()));
  EXPECT_TRUE(Bytes(csv).starts_with("\xEF\xBB\xBF期号,"));
  ASSERT_TRUE(window.ExportPng(png));
  const QImage image(png);
  EXPECT_EQ(image.size(), QSize(900, 420));
  // No file with the ".part" suffix is left beside the exported PNG.
  EXPECT_FALSE(QFile::exists(png + ".part"));
  // The damaged line is still in the file: the window only reads it.
  EXPECT_EQ(Bytes(path), kLedgerFile);
}

TEST(LedgerWindowTest, WithoutTheServerTopPrizesStayUnannounced) {
  QTemporaryDir folder;
  const QString path = folder.filePath("qamrotix-ledger.txt");
  Write(path, kLedgerFile);
  LedgerWindow window(path);
  // An empty answer is treated as no answer from the server.
  window.SetPrizeSource([](const std::string&, const std::string&) { return std::string(); });
  window.SetDraws(kLibrary);
  ASSERT_TRUE(Settled(window));
  EXPECT_EQ(Cell(window, 0, Col::kPrize), "19200 元 + 浮动/未公布");
  // Row 2 is 2026092, which only the server could show as drawn.
  EXPECT_EQ(Cell(window, 2, Col::kPrize), "未开奖");  // 2026092 is not in the library
  // The state label reports the failed fetch, and the expected-return label says the unannounced
  // amounts are left out.
  EXPECT_NE(window.账本状态标签->text().toStdString().find("没能从服务器取得开奖公告"), std::string::npos);
  EXPECT_NE(window.期望返还标签->text().toStdString().find("尚未公布，未计入"), std::string::npos);
}

TEST(LedgerWindowTest, TicketsRecordedIntoADocumentsFolderNamedInChinese) {
  QTemporaryDir scratch;
  // The folder name has Chinese characters and a space, so every path must survive conversion
  // between encodings.
  const QString documents = QDir(scratch.path()).filePath(QStringLiteral("我的文档 账本"));
  ASSERT_TRUE(QDir().mkpath(documents));
  // Points DefaultLedgerFilePath and DefaultTicketsFilePath into this folder until it is reset at
  // the end.
  SetDocumentsFolder(documents);
  // A line damaged by hand is there already: every write keeps it in place.
  const std::string damaged = "2026091\t01 02 03 04 05 06+01\t2\t4\n";
  // A ledger with only its version line and a damaged line, 2 bets claimed for a single-bet
  // ticket.
  Write(DefaultLedgerFilePath(), "# qamrotix ledger 1\n" + damaged);
  // Declared before the ticket window, so its responder answers every box that window raises.
  BoxLog boxes;
  {
    // The scope closes the ticket window before the ledger file is read.
    TicketWindow tickets(DefaultTicketsFilePath());
    // Seven reds and one blue make C(7,6) = 7 bets. "01 02+07" has too few reds to be a ticket.
    tickets.AddLines({{"01 02 03 04 05 06 07+07", "周二"}, {"01 02+07", "坏行"}, {"10 11 12 13 14 15+01", ""}});
    tickets.SetDraws(kLibrary);
    // The draw after the library's latest, 2026091, is preselected.
    ASSERT_EQ(tickets.购买期号组合框->currentText().toStdString(), "第2026092期（下一期）");
    // Nothing selected: every line; the bad one is left out and said so.
    QTest::mouseClick(tickets.记入账本按钮, Qt::LeftButton);
    // One box for the whole click: 7 + 1 = 8 bets at 2 元 is 16 元.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].starts_with("已记入第2026092期：2 行，共 8 注，16 元。\n1 行不是有效的号码，没有记入"))
        << boxes.texts[0];
    // An old ticket, for an earlier listed draw.
    tickets.购买期号组合框->setCurrentIndex(tickets.购买期号组合框->findData(QStringLiteral("2026090")));
    // Row 2 is the third line, "10 11 12 13 14 15+01". With a selection, only that line is
    // recorded.
    tickets.投注表格->selectRow(2);
    QTest::mouseClick(tickets.记入账本按钮, Qt::LeftButton);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[1], "已记入第2026090期：1 行，共 1 注，2 元。");
  }
  const QString ledgerPath = DefaultLedgerFilePath();
  EXPECT_EQ(QFileInfo(ledgerPath).dir().absolutePath(), QDir(documents).absolutePath());
  // The header gains the column remark, and the damaged line stays in place before the appended
  // lines. An empty note leaves four fields.
  EXPECT_EQ(Bytes(ledgerPath),
            "# qamrotix ledger 1\n# 期号\t号码\t注数\t金额（元）\t备注\n" + damaged +
                "2026092\t01 02 03 04 05 06 07+07\t7\t14\t周二\n"
                "2026092\t10 11 12 13 14 15+01\t1\t2\n"
                "2026090\t10 11 12 13 14 15+01\t1\t2\n");

  LedgerWindow window(ledgerPath);
  window.SetDraws(kLibrary);
  ASSERT_TRUE(Settled(window));
  // Two issues, with 2026090 first in issue order even though 2026092 was recorded first.
  ASSERT_EQ(window.账本表格->rowCount(), 2);
  EXPECT_NE(window.账本状态标签->text().toStdString().find("第 3 行："), std::string::npos);
  // 10 11 12 13 14 15+01 meets none of 2026090's balls, 1 to 6 and blue 7, so it shows "0 元"
  // rather than 未开奖.
  EXPECT_EQ(Cell(window, 0, Col::kPrize), "0 元");
  // The two lines for 2026092, 8 bets.
  EXPECT_EQ(Cell(window, 1, Col::kCost), "16 元");
  ASSERT_TRUE(window.ExportPng(QDir(documents).filePath(QStringLiteral("账本图.png"))));
  EXPECT_FALSE(QImage(QDir(documents).filePath(QStringLiteral("账本图.png"))).isNull());
  ASSERT_TRUE(window.ExportCsv(QDir(documents).filePath(QStringLiteral("账本.csv"))));
  EXPECT_TRUE(Bytes(QDir(documents).filePath(QStringLiteral("账本.csv"))).starts_with("\xEF\xBB\xBF"));
  // Restores the default folder so later tests use their own.
  SetDocumentsFolder(QString());
}

}  // namespace
