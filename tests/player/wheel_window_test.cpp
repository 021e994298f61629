// The 缩水与旋转矩阵 window offscreen: a shipped wheel with its proof, cost and
// probability; blues on the bets; a banker wheel searched off the window
// thread with the progress bar; 缩水 of the whole game; input errors; and
// where the result goes (ticket check, clipboard, text file).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "net/codepage.h"
#include "player/wheel_window.h"
#include "ssq/wheel.h"
#include "ui/message_box.h"

namespace {

std::string Text(QLabel* label) { return label->text().toStdString(); }

// Clicks a button and waits until the window shows the result.
void RunAndWait(WheelWindow& window, QPushButton* button) {
  // The spy is made before the click, so a Finished emitted during the click is counted. The wait
  // is used only when it has not been emitted yet, for at most 20 s.
  QSignalSpy finished(&window, &WheelWindow::Finished);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(finished.count() > 0 || finished.wait(20000));
}

void Click(QPushButton* ball) { QTest::mouseClick(ball, Qt::LeftButton); }

void ChooseGuarantee(WheelWindow& window, ssq::Guarantee g) {
  // The combo box keeps each guarantee as int item data, so the guarantee is found through its
  // integer value.
  window.保证组合框->setCurrentIndex(window.保证组合框->findData(static_cast<int>(g)));
}

std::vector<std::string> ListedLines(WheelWindow& window) {
  std::vector<std::string> lines;
  // Skipping empty parts means a trailing newline does not count as a listed line.
  for (const QString& line : window.结果列表->toPlainText().split('\n', Qt::SkipEmptyParts))
    lines.push_back(line.toStdString());
  return lines;
}

TEST(WheelWindowTest, ShowsTheShippedWheelWithItsProofCostAndProbability) {
  WheelWindow window;
  window.show();
  // Ball buttons are indexed from 0, so red n is button n − 1.
  for (int red : {1, 3, 5, 8, 12, 13, 17, 18, 22, 25, 30, 33}) Click(window.红球按钮[red - 1]);
  EXPECT_EQ(Text(window.已选标签), "已选红球 12 个、蓝球 0 个");
  EXPECT_EQ(Text(window.说明标签), std::string(ssq::HonestySentence()));
  ChooseGuarantee(window, ssq::Guarantee::Six5);
  RunAndWait(window, window.旋转矩阵按钮);
  const size_t bets = ssq::ShippedWheel(ssq::Guarantee::Six5, 12).size();
  EXPECT_EQ(Text(window.注数标签),
            "旋转矩阵 中6保5：12 个红球，" + std::to_string(bets) + " 注，每注 2 元，共 " + std::to_string(2 * bets) +
                " 元（未选蓝球，只列红球）（内置矩阵）");
  // 924 is C(12,6), every six-red draw that falls within the twelve chosen.
  EXPECT_EQ(Text(window.验证标签), "已验证：开出的 6 个红球都在所选 12 个号码中时，至少一注中 5 个（穷举 924 种开奖）");
  // The probability is 924 out of C(33,6) = 1107568 possible draws.
  EXPECT_EQ(Text(window.概率标签), "保证条件成立的概率：924 / 1107568 ≈ 0.08343%");
  const std::vector<std::string> lines = ListedLines(window);
  ASSERT_EQ(lines.size(), bets);
  // Every listed bet is six of the chosen reds.
  for (const std::string& line : lines) {
    const ssq::RedsParse reds = ssq::ParseReds(line);
    EXPECT_EQ(ssq::SizeOf(reds.reds), 6) << line;
    // Reds are a bit set, so a zero AND with the complement of the chosen set means no red outside
    // the choice.
    EXPECT_EQ(reds.reds & ~ssq::RedSetOf(window.ChosenReds()), 0u) << line;
  }
  EXPECT_TRUE(window.加入中奖查询按钮->isEnabled());
}

TEST(WheelWindowTest, PutsTheChosenBluesOnEveryBetOrInTurn) {
  WheelWindow window;
  for (int red = 1; red <= 8; ++red) Click(window.红球按钮[red - 1]);
  // Buttons 6 and 7 are blues 07 and 08.
  Click(window.蓝球按钮[6]);
  Click(window.蓝球按钮[7]);
  ChooseGuarantee(window, ssq::Guarantee::Six5);
  struct Case {
    ssq::BlueMode mode;
    std::string first, second, cost;
  };
  const size_t bets = ssq::ShippedWheel(ssq::Guarantee::Six5, 8).size();
  ASSERT_GE(bets, 2u);
  // EveryBet puts both blues on each line, which doubles the bets and the cost. Rotate gives each
  // line one blue in turn and keeps the bet count.
  const Case cases[] = {
      {ssq::BlueMode::EveryBet,
       "+07 08",
       "+07 08",
       std::to_string(2 * bets) + " 注，每注 2 元，共 " + std::to_string(4 * bets) + " 元"},
      {ssq::BlueMode::Rotate,
       "+07",
       "+08",
       std::to_string(bets) + " 注，每注 2 元，共 " + std::to_string(2 * bets) + " 元"},
  };
  for (const Case& c : cases) {
    window.蓝球方式组合框->setCurrentIndex(window.蓝球方式组合框->findData(static_cast<int>(c.mode)));
    RunAndWait(window, window.旋转矩阵按钮);
    const std::vector<std::string> lines = ListedLines(window);
    ASSERT_EQ(lines.size(), bets);
    // Six two-digit reds with five spaces take 17 characters, so the rest of the line starts at
    // "+".
    EXPECT_EQ(lines[0].substr(17), c.first);
    EXPECT_EQ(lines[1].substr(17), c.second);
    EXPECT_NE(Text(window.注数标签).find(c.cost), std::string::npos) << Text(window.注数标签);
    EXPECT_NE(Text(window.注数标签).find(std::string(ssq::NameOf(c.mode))), std::string::npos);
  }
}

TEST(WheelWindowTest, SearchesABankerWheelOffTheWindowThread) {
  WheelWindow window;
  window.show();
  for (int red = 1; red <= 16; ++red) Click(window.红球按钮[red - 1]);
  // Sixteen reds with banker 03 give a wheel that is searched for, not a shipped one. That is why
  // it runs in the background.
  window.胆码编辑框->setText(QStringLiteral("03"));
  ChooseGuarantee(window, ssq::Guarantee::Six5);
  QSignalSpy finished(&window, &WheelWindow::Finished);
  // RunAndWait is not used here, because Busy and the progress bar must be checked right after the
  // click returns.
  QTest::mouseClick(window.旋转矩阵按钮, Qt::LeftButton);
  // The click returns at once: the search runs elsewhere while the bar shows.
  EXPECT_TRUE(window.Busy());
  EXPECT_TRUE(window.进度条->isVisible());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_FALSE(window.进度条->isVisible());
  EXPECT_NE(Text(window.注数标签).find("（现场搜索）"), std::string::npos);
  EXPECT_EQ(Text(window.验证标签).substr(0, Text(window.验证标签).find("（")),
            "已验证：开出的 6 个红球都在所选 16 个号码中、胆码全部开出时，至少一注中 5 个");
  // Every bet must hold the banker 03.
  for (const std::string& line : ListedLines(window)) EXPECT_TRUE(ssq::Holds(ssq::ParseReds(line).reds, 3)) << line;
}

TEST(WheelWindowTest, FiltersTheWholeGameWhenNoRedIsChosen) {
  WheelWindow window;
  // Row 0 is switched on with a 100–110 range. With no red chosen, it filters all 1107568 red
  // sets.
  WheelWindow::RangeRow sum = window.范围条件[0];
  sum.on->setChecked(true);
  sum.low->setValue(100);
  sum.high->setValue(110);
  RunAndWait(window, window.缩水按钮);
  // The cost is 2 × 216837 = 433674 元.
  EXPECT_EQ(Text(window.注数标签), "缩水：全部红球组合，保留 216837 注，每注 2 元，共 433674 元（未选蓝球，只列红球）");
  EXPECT_EQ(Text(window.验证标签), "从 1107568 注中保留 216837 注（逐注检查每个条件）");
  EXPECT_EQ(Text(window.概率标签), "开出的 6 个红球正是其中一注的概率：216837 / 1107568 ≈ 19.58%");
  // Only kMostShownLines bets are listed, plus one line saying only the first are shown. AllLines
  // still holds every kept bet.
  EXPECT_EQ(ListedLines(window).size(), WheelWindow::kMostShownLines + 1);  // and the "only the first" line
  EXPECT_EQ(window.AllLines().size(), 216837u);
  // Too many for the ticket check.
  std::vector<BoxRecord> boxes;
  SetBoxResponder([&](const BoxRecord& box) {
    boxes.push_back(box);
    return BoxAnswer::Ok;
  });
  int sent = 0;
  // The sink counts deliveries, and more than 1000 bets must never reach it.
  window.SetTicketsSink([&](const std::vector<std::string>&) { ++sent; });
  QTest::mouseClick(window.加入中奖查询按钮, Qt::LeftButton);
  SetBoxResponder({});
  EXPECT_EQ(sent, 0);
  ASSERT_EQ(boxes.size(), 1u);
  // The box text is converted with LocalToUtf8 before it is compared with the UTF-8 literal.
  EXPECT_EQ(LocalToUtf8(boxes[0].text), "一次最多加入 1000 注；请再缩水，或用“导出文本”保存全部。");
}

TEST(WheelWindowTest, SaysWhatIsWrongWithTheInput) {
  struct Case {
    std::vector<int> reds;
    const char* bankers;
    const char* zones;
    bool wheel;
    std::string error;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6}, "", "", true, "中6保5要选 7–20 个红球，现在选了 6 个"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, "09", "", true, "胆码必须在所选红球之中"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, "34", "", true, "胆码：红球34不在01-33之间"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, "", "2:2:1", false, "区间比“2:2:1”要写成三个相加为 6 的数，如 2:2:2"},
      {{1, 2, 3}, "", "", false, "缩水要选至少 6 个红球（不选则从全部 1107568 注中缩水）"},
  };
  for (const Case& c : cases) {
    // A fresh window per case keeps one case's choices from carrying into the next.
    WheelWindow window;
    window.ChooseReds(c.reds);
    window.胆码编辑框->setText(QString::fromUtf8(c.bankers));
    window.区间比编辑框->setText(QString::fromUtf8(c.zones));
    // Finished fires even for an input error, so RunAndWait also returns for these cases.
    RunAndWait(window, c.wheel ? window.旋转矩阵按钮 : window.缩水按钮);
    EXPECT_EQ(Text(window.注数标签), c.error);
    EXPECT_TRUE(ListedLines(window).empty());
    EXPECT_FALSE(window.导出按钮->isEnabled());
  }
}

TEST(WheelWindowTest, SendsTheBetsToTheTicketCheckClipboardAndFile) {
  WheelWindow window;
  window.ChooseReds({2, 4, 6, 8, 10, 12, 14, 16, 18, 20});
  Click(window.蓝球按钮[0]);
  ChooseGuarantee(window, ssq::Guarantee::Six5);
  RunAndWait(window, window.旋转矩阵按钮);
  const std::vector<std::string> lines = window.AllLines();
  ASSERT_EQ(lines.size(), ssq::ShippedWheel(ssq::Guarantee::Six5, 10).size());
  std::vector<std::string> sent;
  window.SetTicketsSink([&](const std::vector<std::string>& l) { sent = l; });
  QTest::mouseClick(window.加入中奖查询按钮, Qt::LeftButton);
  // The sink receives exactly AllLines, in order.
  EXPECT_EQ(sent, lines);
  // Each line reads back as a single bet of the ticket check.
  for (const std::string& line : sent) {
    const ssq::TicketParse t = ssq::ParseTicket(line);
    ASSERT_TRUE(t.ticket) << line;
    // Each line carries one blue, so it parses as a single bet.
    EXPECT_EQ(ssq::BetCount(*t.ticket), 1);
  }
  QTest::mouseClick(window.复制按钮, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts).size(),
            static_cast<qsizetype>(lines.size()));
  QTemporaryDir folder;
  const QString path = folder.filePath("wheel.txt");
  // The chooser returns a fixed path, so no dialog opens.
  window.SetExportPathChooser([&](QWidget*, const QString&) { return path; });
  QTest::mouseClick(window.导出按钮, Qt::LeftButton);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString exported = QString::fromUtf8(file.readAll());
  // The export holds the honesty sentence and the proof text, and it ends with the last bet and a
  // newline.
  EXPECT_TRUE(exported.contains(QString::fromUtf8(std::string(ssq::HonestySentence()))));
  EXPECT_TRUE(exported.contains(QStringLiteral("已验证：开出的 6 个红球都在所选 10 个号码中时")));
  EXPECT_TRUE(exported.endsWith(QString::fromStdString(lines.back() + "\n")));
}

TEST(WheelWindowTest, KeepsBetsWithoutABlueOutOfTheTicketCheck) {
  WheelWindow window;
  window.ChooseReds({2, 4, 6, 8, 10, 12, 14, 16, 18, 20});
  ChooseGuarantee(window, ssq::Guarantee::Six5);
  RunAndWait(window, window.旋转矩阵按钮);
  ASSERT_FALSE(window.AllLines().empty());
  std::vector<BoxRecord> boxes;
  SetBoxResponder([&](const BoxRecord& box) {
    boxes.push_back(box);
    return BoxAnswer::Ok;
  });
  int sent = 0;
  window.SetTicketsSink([&](const std::vector<std::string>&) { ++sent; });
  // The bets have no blue, so a box refuses them and the sink is never called.
  QTest::mouseClick(window.加入中奖查询按钮, Qt::LeftButton);
  SetBoxResponder({});
  EXPECT_EQ(sent, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(LocalToUtf8(boxes[0].text), "这些号码还没有蓝球，不是完整的投注：请先选好蓝球，再生成后加入中奖查询。");
}

TEST(WheelWindowTest, ImportsHotRedsAndThePicks) {
  WheelWindow window;
  std::vector<ssq::Draw> draws;
  // Reds 1–5 come up five times. Reds 6–10 and 20–25 come up once each.
  for (int i = 0; i < 5; ++i) draws.push_back({std::to_string(26001 + i), {1, 2, 3, 4, 5, 6 + i}, 1});
  draws.push_back({"26006", {20, 21, 22, 23, 24, 25}, 2});
  window.SetDraws(draws);
  // Twelve reds are taken: 1–5 by count, then seven of the single-count reds, smallest first,
  // which are 6–10, 20 and 21.
  QTest::mouseClick(window.导入热号按钮, Qt::LeftButton);
  // 1–5 came five times, 20–25 once, 6–10 once: twelve, ties to the smaller number.
  EXPECT_EQ(window.ChosenReds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 21}));
  window.ChooseReds({});
  window.SetPicksSource([] { return std::vector<std::string>{"01 02 03 04 05 06  07", "05 06 07 08 09 10  01"}; });
  // The reds of the two picks together are 1–6 and 5–10, so 1–10 end up chosen.
  QTest::mouseClick(window.导入精选按钮, Qt::LeftButton);
  EXPECT_EQ(window.ChosenReds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

}  // namespace
