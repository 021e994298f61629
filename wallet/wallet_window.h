// The earnings wallet: rebate list, balances and the withdrawal form.
// Every show reloads the wallet; closing it only hides it.
#pragma once

#include <QWidget>

#include "net/text.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QShowEvent;
class QCloseEvent;
class QEvent;

class WalletWindow : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls hidden and runs the created handler; registers
  // itself as walletValues().walletWindow. The shell applies skin 4 after.
  explicit WalletWindow(QWidget* owner);
  ~WalletWindow() override;

  QTabWidget* 选择夹2 = nullptr;
  QLabel* 总收益标题标签 = nullptr;
  QLabel* 总收益标签 = nullptr;
  QLabel* 收益明细标题标签 = nullptr;
  QListWidget* 收益明细列表框 = nullptr;
  QLabel* 收益明细提示标签 = nullptr;
  QPushButton* 躺赚按钮 = nullptr;
  QLabel* 账户余额标题标签 = nullptr;
  QLabel* 账户余额内容标签 = nullptr;
  QLabel* 累计提现标题标签 = nullptr;
  QLabel* 累计提现内容标签 = nullptr;
  QLabel* 最近提现标题标签 = nullptr;
  QLabel* 最近提现内容标签 = nullptr;
  QLabel* 申请提现信息标签 = nullptr;
  QTabWidget* 选择夹1 = nullptr;
  QLabel* 提现金额标签 = nullptr;
  QLineEdit* 提现金额编辑框 = nullptr;
  QPushButton* 提现金额加按钮 = nullptr;
  QPushButton* 提现金额减按钮 = nullptr;
  QPushButton* 全部提现金额按钮 = nullptr;
  QLabel* 提现标签1 = nullptr;
  QLabel* 支付宝账号标签 = nullptr;
  QLineEdit* 支付宝账号编辑框 = nullptr;
  QLabel* 提现标签2 = nullptr;
  QLabel* 收款人姓名标签 = nullptr;
  QLineEdit* 收款人姓名编辑框 = nullptr;
  QLabel* 储蓄卡卡号标签 = nullptr;
  QLineEdit* 储蓄卡卡号编辑框 = nullptr;
  QLabel* 提现介绍标签 = nullptr;
  QPushButton* 提现按钮 = nullptr;

  Text walletTitle;
  Text walletServerBase;
  Text walletProductCode;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // Keeps the amount between 0 and the balance shown; LoadWallet runs it
  // once the balance is in.
  void CorrectAmountBox();
  // Sizes the window so that its frame included it has the designed size.
  void KeepOuterSize();

 private:
  void StepAmount(int step);
  void WithdrawAll();
  void SubmitClicked();

  bool correctingAmount_ = false;
};

void SetupWalletWindow(const Text& title, const Text& code, const Text& base);
// Shows the wallet window (which loads the wallet), as the wallet guide ends.
void ShowWallet();
// Handler of every show; also called after a successful withdrawal.
void LoadWallet();
void ResetWalletView();
// Sends the withdrawal of the form and reports the server's answer.
void SubmitWithdrawal();
