// The login window: login (mode 1), change of password (mode 2) and the
// start-up mode 4 that loads the saved login. Closing it only hides it.
#pragma once

#include <QWidget>

#include "net/text.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class LoginWindow : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls hidden and runs the created handler.
  explicit LoginWindow(QWidget* owner);
  // Waits for a running login worker, which may still touch the controls.
  ~LoginWindow() override;

  QLabel* 账号标签 = nullptr;
  QLineEdit* 账号编辑框 = nullptr;
  QLabel* 密码标签 = nullptr;
  QLineEdit* 密码编辑框 = nullptr;
  QLabel* 确认密码标签 = nullptr;
  QLineEdit* 确认密码编辑框 = nullptr;
  QLabel* 邀请码标签 = nullptr;
  QLineEdit* 邀请码编辑框 = nullptr;
  QCheckBox* 自动登录选择框 = nullptr;
  QCheckBox* 记住密码选择框 = nullptr;
  QPushButton* 修改密码按钮 = nullptr;
  QPushButton* 注册登录按钮 = nullptr;
  QLabel* 版权标签 = nullptr;

  Text loginTitle;
  Text loginCode;
  Text loginBase;
  Text loginRequestKind;
  Text invitePlaceholder;
  Text autoLoginFlag = "0";
  Text rememberPasswordFlag = "0";

  // Handlers, public so the keys and the tests reach them the way a click does.
  void MainButtonClicked();
  void ChangePasswordButtonClicked();
  void AutoLoginBoxClicked();
  void RememberPasswordBoxClicked();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Takes copies of title, code and base, then arranges the window for mode.
// Callable from the window thread and from the login worker.
void SetupLoginWindow(int mode, const Text& title, const Text& code, const Text& base);

// Client height of the window as the mode's layout leaves it (tests, screenshots).
int LoginClientHeight();
