// What the lottery subsystem keeps for the whole program (the past-draw
// lists) and what it is handed at start: the main window's controls it fills
// and a reader of the member's session. It never includes the account, the
// wallet or the application shell; the shell wires these up.
#pragma once

#include <functional>
#include <vector>

#include "net/text.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class ResultsGrid;

struct LotteryValues {
  std::vector<Text> pastIssues;   // "20054", ... of the last past-draw answer
  std::vector<Text> pastNumbers;  // "03 09 14 22 27 32|01", ...
};
LotteryValues& lotteryValues();

// The main window's controls the lottery fills. They stay the main window's;
// the lottery reaches no other control.
struct LotteryControls {
  QComboBox* 选择号库组合框 = nullptr;
  ResultsGrid* 推荐结果表格 = nullptr;
  QListWidget* 往期号列表框 = nullptr;
  QLabel* 号库信息标签 = nullptr;
  QLabel* 精选号码标签 = nullptr;
  QLabel* 综合号1标签 = nullptr;
  QLabel* 综合号2标签 = nullptr;
  QPushButton* 推荐号码按钮 = nullptr;
  QWidget* boxOwner = nullptr;  // owner of the recommendation's message boxes
};
// Window thread. Attach before the window's created handler runs; detach
// when the window goes, so a job that handled events meanwhile stops filling.
void AttachLotteryControls(const LotteryControls& controls);
void DetachLotteryControls();
// The attached controls, or nullptr when none are attached.
const LotteryControls* AttachedLotteryControls();

// Called on the window thread each time the past-draw list has been refilled,
// with the records it now lists (newest first); the player's tools follow the
// list this way. A failed fetch leaves the list, and so calls nothing.
using PastDrawsListener = std::function<void(const std::vector<Text>& issues, const std::vector<Text>& numbers)>;
void SetPastDrawsListener(PastDrawsListener listener);
void NotifyPastDrawsListed();

// The session values as the requests carry them ("" and "1" for a visitor).
struct SessionQuery {
  Text account;
  Text password = "1";
};
// Where the number library's selection and the recommendation read the
// session; unset, they ask as a visitor. Window thread.
void SetSessionReader(std::function<SessionQuery()> reader);
SessionQuery CurrentSession();
