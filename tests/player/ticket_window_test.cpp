// The ticket check window offscreen: lines typed with their bets, cost and
// errors, the check against one draw and against the library, the tickets
// file's round trip, a hand-broken file, a file that cannot be read, and the
// import of the last recommendation.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "player/ticket_window.h"
#include "ui/message_box.h"

namespace {

using Col = TicketWindow::Column;

const std::vector<ssq::Draw> kLibrary = {
    {"26094", {10, 11, 12, 13, 14, 15}, 7},
    {"26095", {1, 2, 3, 4, 5, 33}, 7},
    {"26096", {1, 2, 3, 4, 5, 6}, 7},
};

std::string Cell(TicketWindow& window, int row, int column) {
  QTableWidgetItem* item = window.投注表格->item(row, column);
  return item == nullptr ? std::string("<none>") : item->text().toStdString();
}

// The tier is 1-based, so first prize is row 0 of the summary table. The item is dereferenced
// directly, so a missing summary cell crashes rather than failing.
std::string Summary(TicketWindow& window, int tier, int column) {
  return window.中奖汇总表格->item(tier - 1, column)->text().toStdString();
}

// Types into a cell the way an edit commits: the item's text changes.
void Type(TicketWindow& window, int row, int column, const char* text) {
  // Setting the item's text is the change the window reacts to. Processing events afterwards lets
  // any queued reaction finish before the caller asserts.
  window.投注表格->item(row, column)->setText(QString::fromUtf8(text));
  QCoreApplication::processEvents();
}

std::string FileText(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as "<missing>", which no expected content equals.
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

void WriteFile(const QString& path, const std::string& content) {
  QFile file(path);
  // ASSERT_TRUE inside a void helper only returns from the helper, so the calling test goes on
  // after a failed open.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content.data(), static_cast<qint64>(content.size()));
}

TEST(TicketWindowTest, EachLineShowsItsBetsCostOrWhatIsWrong) {
  QTemporaryDir folder;
  // The temporary folder starts empty, so the window opens with no lines and only its entry row.
  TicketWindow window(folder.filePath("qamrotix-tickets.txt"));
  ASSERT_EQ(window.投注表格->rowCount(), 1);  // the entry row
  struct Case {
    const char* text;
    std::string bets, cost, result;
  };
  // The number of bets is derived from the line. Seven reds with two blues is 7 × 2 = 14 bets and
  // 28 元 at 2 元 each. Two bankers plus four of five drags is 5 bets. A red outside 01–33 leaves
  // bets and cost blank and fills only the result.
  const Case cases[] = {
      {"01 02 03 04 05 06+07", "1", "2 元", ""},
      {"01 02 03 04 05 06 07+01 02", "14", "28 元", ""},
      {"胆 01 02 拖 03 04 05 06 07+08", "5", "10 元", ""},
      {"01 02 03 04 05 34+07", "", "", "红球“34”不在 01–33 之间"},
  };
  int row = 0;
  for (const Case& c : cases) {
    // Each case is typed into the current entry row. Once that row holds a line, a fresh entry row
    // is appended below, which the row-count check confirms.
    Type(window, row, Col::kNumbers, c.text);
    EXPECT_EQ(Cell(window, row, Col::kBets), c.bets) << c.text;
    EXPECT_EQ(Cell(window, row, Col::kCost), c.cost) << c.text;
    EXPECT_EQ(Cell(window, row, Col::kResult), c.result) << c.text;
    ++row;
    EXPECT_EQ(window.投注表格->rowCount(), row + 1);
  }
  // The bets cell's tip lists what a 复式 or 胆拖 line expands to.
  EXPECT_EQ(window.投注表格->item(0, Col::kBets)->toolTip().toStdString(), "");
  // The tip for row 2 lists the five expansions, one for each drag left out, with the bankers 01
  // 02 kept in every bet.
  EXPECT_EQ(window.投注表格->item(2, Col::kBets)->toolTip().toStdString(),
            "展开为 5 注：\n01 02 03 04 05 06+08\n01 02 03 04 05 07+08\n01 02 03 04 06 07+08\n"
            "01 02 03 05 06 07+08\n01 02 04 05 06 07+08");
  // Ten reds give C(10,6) = 210 bets. That is more than 64, so the tip gives only the count.
  Type(window, 3, Col::kNumbers, "01 02 03 04 05 06 07 08 09 10+01");
  EXPECT_EQ(window.投注表格->item(3, Col::kBets)->toolTip().toStdString(), "共 210 注，超过 64 注不逐一列出");
  Type(window, 0, Col::kNote, "生日");
  EXPECT_EQ(window.Lines()[0].note, "生日");
  // Emptying both fields of a line removes it.
  Type(window, 3, Col::kNumbers, "");
  EXPECT_EQ(window.Lines().size(), 3u);
  EXPECT_EQ(window.投注表格->rowCount(), 4);
  // Only the line with a note gets a tab before it. The file is already written at this point
  // without any explicit save.
  EXPECT_EQ(FileText(folder.filePath("qamrotix-tickets.txt")),
            "01 02 03 04 05 06+07\t生日\n01 02 03 04 05 06 07+01 02\n"
            "胆 01 02 拖 03 04 05 06 07+08\n");
}

TEST(TicketWindowTest, PastedLinesAddAndSelectedLinesGoByButtonOrKey) {
  QTemporaryDir folder;
  TicketWindow window(folder.filePath("t.txt"));
  // The clipboard text mixes CRLF with a blank line. The blank line adds nothing, so three lines
  // arrive and their notes come after tabs.
  QGuiApplication::clipboard()->setText(
      QString::fromUtf8("01 02 03 04 05 06+07\t甲\r\n\n11 12 13 14 15 16+01\n21 22 23 24 25 26+02\t丙\n"));
  QTest::mouseClick(window.粘贴按钮, Qt::LeftButton);
  ASSERT_EQ(window.Lines().size(), 3u);
  EXPECT_EQ(window.Lines()[0], (TicketLine{"01 02 03 04 05 06+07", "甲"}));
  // Deleting row 1 removes the 11–16 line, so 丙 is now the note of the second line.
  window.投注表格->selectRow(1);
  QTest::mouseClick(window.删除按钮, Qt::LeftButton);
  ASSERT_EQ(window.Lines().size(), 2u);
  EXPECT_EQ(window.Lines()[1].note, "丙");
  // The keys do the same on the table; the empty entry row is never removed.
  window.投注表格->selectRow(0);
  QTest::keyClick(window.投注表格, Qt::Key_Delete);
  ASSERT_EQ(window.Lines().size(), 1u);
  // After the deletion, row 1 is the empty entry row, so Delete there leaves the count at 1.
  window.投注表格->selectRow(1);
  QTest::keyClick(window.投注表格, Qt::Key_Delete);
  EXPECT_EQ(window.Lines().size(), 1u);
  QGuiApplication::clipboard()->setText("01 02 03 04 05 06+08");
  // Ctrl+V on the table pastes just as the button does, and the pasted line is appended after the
  // existing one.
  QTest::keyClick(window.投注表格, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(window.Lines().size(), 2u);
  EXPECT_EQ(FileText(folder.filePath("t.txt")), "21 22 23 24 25 26+02\t丙\n01 02 03 04 05 06+08\n");
}

TEST(TicketWindowTest, ChecksAgainstTheLatestDrawAnyIssueOrAllOfThem) {
  QTemporaryDir folder;
  TicketWindow window(folder.filePath("t.txt"));
  // The third line has only two reds, so it is reported as an error and left out of the check.
  window.AddLines({{"01 02 03 04 05 10 11+07 08", "复式"}, {"10 11 12 13 14 15+01", ""}, {"01 02+07", "坏行"}});
  window.SetDraws(kLibrary);
  // Index 0 means every draw, followed by the library newest first. Index 1 is therefore 26096,
  // which is preselected as the latest.
  ASSERT_EQ(window.开奖期号组合框->count(), 4);  // all, then newest first
  EXPECT_EQ(window.开奖期号组合框->currentIndex(), 1);
  EXPECT_EQ(window.开奖期号组合框->currentText().toStdString(), "第26096期 01 02 03 04 05 06+07（最新）");

  QTest::mouseClick(window.查询中奖按钮, Qt::LeftButton);
  EXPECT_EQ(Cell(window, 0, Col::kResult), "三等奖 2 注，四等奖 7 注，五等奖 5 注");
  EXPECT_EQ(Cell(window, 0, Col::kPrize), "7450 元");
  EXPECT_EQ(Cell(window, 1, Col::kResult), "未中奖");
  EXPECT_EQ(Cell(window, 2, Col::kResult), "红球只有 2 个，至少要 6 个");
  EXPECT_EQ(Summary(window, 3, 3), "2");
  EXPECT_EQ(Summary(window, 3, 4), "6000 元");
  EXPECT_EQ(Summary(window, 1, 2), "浮动");
  // Two lines are checked for 14 + 1 = 15 bets, costing 30 元. 7450 − 30 = 7420, and the bad line
  // is counted apart.
  EXPECT_EQ(window.中奖合计标签->text().toStdString(),
            "查询 2 行，共 15 注（对照 1 期），花费 30 元；中奖 14 注，固定奖金 7450 元；"
            "固定奖金减花费 7420 元。1 行有误，没有查询。");

  // Choosing another draw clears the results until the next check.
  window.开奖期号组合框->setCurrentIndex(3);  // 26094
  EXPECT_EQ(Cell(window, 0, Col::kResult), "");
  QTest::mouseClick(window.查询中奖按钮, Qt::LeftButton);
  // Two drawn reds (10, 11) and blue 07: five choices hit both, two hit one.
  EXPECT_EQ(Cell(window, 0, Col::kResult), "六等奖 7 注");
  EXPECT_EQ(Cell(window, 1, Col::kResult), "二等奖 1 注");
  EXPECT_EQ(Cell(window, 1, Col::kPrize), "浮动");

  window.开奖期号组合框->setCurrentIndex(0);  // every draw
  QTest::mouseClick(window.查询中奖按钮, Qt::LeftButton);
  EXPECT_EQ(Cell(window, 1, Col::kResult), "二等奖 1 注");
  EXPECT_NE(window.中奖合计标签->text().indexOf("对照 3 期"), -1);
  EXPECT_NE(window.中奖合计标签->text().indexOf("另有一、二等奖浮动奖金"), -1);
}

TEST(TicketWindowTest, TheTicketsFileComesBackInTheNextWindow) {
  QTemporaryDir folder;
  const QString path = folder.filePath("qamrotix-tickets.txt");
  {
    // The inner scope destroys the first window before the second opens the same path, so the
    // second one can only see what reached the file.
    TicketWindow window(path);
    window.AddLines({{"01 02 03 04 05 06+07", "第一张"}, {"胆 01 拖 02 03 04 05 06 07+08", ""}});
  }
  TicketWindow again(path);
  const std::vector<TicketLine> expected = {{"01 02 03 04 05 06+07", "第一张"}, {"胆 01 拖 02 03 04 05 06 07+08", ""}};
  EXPECT_EQ(again.Lines(), expected);
  // One banker with five of six drags gives 6 bets.
  EXPECT_EQ(Cell(again, 1, Col::kBets), "6");
  EXPECT_EQ(again.FileProblem(), "");
}

TEST(TicketWindowTest, AHandBrokenFileKeepsItsBadLinesMarkedAndWhole) {
  QTemporaryDir folder;
  const QString path = folder.filePath("qamrotix-tickets.txt");
  // The file mixes a CRLF line, a non-number and bytes that are not UTF-8, and all three lines are
  // kept.
  const std::string broken = "01 02 03 04 05 06+07\tok\r\n这不是号码\n\xFF\xFE\t坏字节\n";
  WriteFile(path, broken);
  TicketWindow window(path);
  ASSERT_EQ(window.Lines().size(), 3u);
  EXPECT_EQ(Cell(window, 1, Col::kResult), "“这不是号码”不是号码");
  EXPECT_EQ(Cell(window, 2, Col::kResult), "含有无法识别的字符（不是 UTF-8 文字）");
  EXPECT_EQ(window.投注表格->item(1, Col::kNumbers)->background().color(), QColor(255, 228, 228));
  EXPECT_NE(window.文件状态标签->text().indexOf("2 行有误"), -1);
  // Opening the file does not rewrite it: the CRLF and the bad bytes are still there byte for
  // byte.
  EXPECT_EQ(FileText(path), broken);  // nothing written until something changes

  // Editing the note of the undecodable line keeps its bytes.
  Type(window, 2, Col::kNote, "改过的备注");
  window.AddLines({{"01 02 03 04 05 06+08", ""}});
  EXPECT_EQ(FileText(path), "01 02 03 04 05 06+07\tok\n这不是号码\n\xFF\xFE\t改过的备注\n01 02 03 04 05 06+08\n");
}

TEST(TicketWindowTest, LinesAddedToTheFileElsewhereAreKept) {
  QTemporaryDir folder;
  const QString path = folder.filePath("qamrotix-tickets.txt");
  WriteFile(path, "01 02 03 04 05 06+07\n");
  TicketWindow window(path);
  // The file changes on disk after the window has read it. The following write keeps the window's
  // lines first and appends the line that exists only on disk.
  WriteFile(path, "01 02 03 04 05 06+07\n11 12 13 14 15 16+01\tadded by hand\n");
  window.AddLines({{"21 22 23 24 25 26+02", ""}});
  EXPECT_EQ(FileText(path), "01 02 03 04 05 06+07\n21 22 23 24 25 26+02\n11 12 13 14 15 16+01\tadded by hand\n");
}

TEST(TicketWindowTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  QTemporaryDir folder;
  const QString path = folder.filePath("qamrotix-tickets.txt");
  // A folder at the file's path makes reading fail. The window then reports a problem and keeps
  // the lines only in memory, and the folder is still there afterwards.
  ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be
  TicketWindow window(path);
  EXPECT_NE(window.FileProblem(), "");
  EXPECT_NE(window.文件状态标签->text().indexOf("不会改写"), -1);
  window.AddLines({{"01 02 03 04 05 06+07", ""}});
  EXPECT_EQ(window.Lines().size(), 1u);  // kept in the window
  EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(TicketWindowTest, ImportsTheLastRecommendationsPicks) {
  std::vector<BoxRecord> boxes;
  // The responder records each box instead of showing it, and every box is answered Ok.
  SetBoxResponder([&](const BoxRecord& box) {
    boxes.push_back(box);
    return BoxAnswer::Ok;
  });
  QTemporaryDir folder;
  TicketWindow window(folder.filePath("t.txt"));
  std::vector<std::string> captions;
  window.SetPicksSource([&] { return captions; });
  // With no captions there is nothing to import, so one box is shown and no line is added.
  QTest::mouseClick(window.导入精选按钮, Qt::LeftButton);
  EXPECT_EQ(boxes.size(), 1u);  // nothing recommended yet
  EXPECT_TRUE(window.Lines().empty());

  // "未 推 荐" is not a pick and is skipped. The first caption gets the note 上期精选 and the second
  // 上期综合号1, and no further box appears.
  captions = {"03 09 14 22 27 32  16", "01 05 11 19 23 30  04", "未 推 荐"};
  QTest::mouseClick(window.导入精选按钮, Qt::LeftButton);
  const std::vector<TicketLine> expected = {{"03 09 14 22 27 32+16", "上期精选"},
                                            {"01 05 11 19 23 30+04", "上期综合号1"}};
  EXPECT_EQ(window.Lines(), expected);
  EXPECT_EQ(boxes.size(), 1u);
  // Clearing the responder stops later tests from writing into this test's destroyed vector.
  SetBoxResponder({});
}

}  // namespace
