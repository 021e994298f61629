// The login window's controls, its arrangement per mode and its handlers.
// Arranging may run on the login worker (the return to login mode after a
// password change), so every control change goes through RunOnWindowThread.
#include "account/login_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>

#include "account/account_values.h"
#include "account/login_rules.h"
#include "account/login_worker.h"
#include "account/saved_login.h"
#include "net/codepage.h"
#include "net/site_values.h"
#include "ui/browser.h"
#include "ui/byte_limited_edit.h"
#include "ui/message_box.h"
#include "ui/network_wait.h"
#include "ui/qt_text.h"
#include "ui/window_placement.h"
#include "ui/window_thread.h"

namespace {

// Client area as designed (outer 483 x 391 with the frame).
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 358;

const char* const kLabelStyle = "QLabel { color: rgb(255,255,255); background-color: rgb(84,165,213); }";
const char* const kCopyrightStyle = "QLabel { color: rgb(182,182,182); background-color: rgb(224,238,252); }";
// The product's password boxes show "*" for each character. A style sheet
// rule for this is not applied under an application style sheet (the skin),
// so the style answers it itself.
class StarPasswordStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

void ShowStars(QLineEdit* edit) {
  // The style is parented to the edit so it is deleted with it, and each password edit gets its
  // own instance.
  auto* style = new StarPasswordStyle;
  style->setParent(edit);
  edit->setStyle(style);
  edit->setEchoMode(QLineEdit::Password);
}

// Labels are right-aligned so their text ends at x 142 (70 + 72), where every edit begins.
QLabel* MakeLabel(QWidget* window, const char* name, int left, int top, int width, int height) {
  auto* label = new QLabel(window);
  label->setObjectName(QString::fromUtf8(name));
  label->setGeometry(left, top, width, height);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setStyleSheet(QString::fromLatin1(kLabelStyle));
  label->setAutoFillBackground(true);
  return label;
}

ByteLimitedEdit* MakeEdit(QWidget* window, const char* name, int top, int byteLimit, bool password) {
  auto* edit = new ByteLimitedEdit(window);
  edit->setObjectName(QString::fromUtf8(name));
  edit->setGeometry(142, top, 264, 32);
  edit->setAlignment(Qt::AlignCenter);
  edit->SetByteLimit(byteLimit);
  if (password) ShowStars(edit);
  return edit;
}

void StopBox(const char* text) {
  ShowMessageBox(BoxIcon::Stop, BoxButtons::Ok, Local("错误"), Local(text), AccountBoxOwner());
}

Text SiteUrl() {
  const Text& site = siteValues().makerSiteUrl;
  return site.empty() ? MakerSiteUrlSetting() : site;
}

// Finish of modes 1 and 2: copyright row under the button, the client area
// ending 2 pixels above the label's bottom edge, the window centred on the
// main window inside the screen (the frame is known only once the window has
// been shown, so it is placed again then).
void FinishLayout(LoginWindow* window) {
  // Example: with the button at y 168 the row goes to 248, and the client height becomes 248 + 24
  // - 2 = 270.
  window->版权标签->move(window->版权标签->x(), window->注册登录按钮->y() + 80);
  window->setFixedSize(kClientWidth, window->版权标签->y() + window->版权标签->height() - 2);
  PlaceWindow(window, window->parentWidget());
  window->show();
  PlaceWindow(window, window->parentWidget());
}

// First half of mode 1, done before the invite query so the title and labels change at once;
// ArrangeLoginRows adds the rows once the answer is in.
void ArrangeLoginHead(LoginWindow* window) {
  window->setWindowTitle(ToQt(window->loginTitle + Local("_登陆")));
  window->账号标签->setText(QString::fromUtf8("登陆账号："));
  window->密码标签->setText(QString::fromUtf8("登陆密码："));
  window->密码标签->setVisible(true);
  window->密码编辑框->setVisible(true);
  window->确认密码标签->setVisible(false);
  window->确认密码编辑框->setVisible(false);
}

void ArrangeLoginRows(LoginWindow* window, bool inviteRowWanted) {
  QLabel* confirmLabel = window->确认密码标签;
  int autoLoginTop = 0;
  if (!inviteRowWanted) {
    // Without an invite row, the hidden invite controls are parked one row below the confirm row,
    // and the check boxes sit right under the password row.
    const int inviteTop = confirmLabel->y() + confirmLabel->height() + 16;
    window->邀请码标签->move(window->邀请码标签->x(), inviteTop);
    window->邀请码编辑框->move(window->邀请码编辑框->x(), inviteTop);
    window->邀请码标签->setVisible(false);
    window->邀请码编辑框->setVisible(false);
    // 96 + 32 + 8 = 136, so the button lands at 136 + 24 + 8 = 168 and the client height at 270.
    autoLoginTop = window->密码标签->y() + window->密码标签->height() + 8;
  } else {
    // The invite row takes the hidden confirm row's place at y 144; the check boxes follow at 144
    // + 32 + 8 = 184, the button at 216 and the client height at 318.
    window->邀请码标签->move(window->邀请码标签->x(), confirmLabel->y());
    window->邀请码编辑框->move(window->邀请码编辑框->x(), confirmLabel->y());
    window->邀请码标签->setVisible(true);
    window->邀请码编辑框->setVisible(true);
    autoLoginTop = confirmLabel->y() + confirmLabel->height() + 8;
  }
  window->自动登录选择框->move(window->自动登录选择框->x(), autoLoginTop);
  window->记住密码选择框->move(window->记住密码选择框->x(), autoLoginTop);
  window->修改密码按钮->move(window->修改密码按钮->x(), autoLoginTop);
  window->自动登录选择框->setVisible(true);
  window->记住密码选择框->setVisible(true);
  window->修改密码按钮->setVisible(true);
  window->注册登录按钮->move(window->注册登录按钮->x(), autoLoginTop + window->自动登录选择框->height() + 8);
  // MainButtonClicked picks the request kind by this exact caption.
  window->注册登录按钮->setText(QString::fromUtf8("立 即 登 录"));
  FinishLayout(window);
}

void ArrangeChangePassword(LoginWindow* window) {
  window->setWindowTitle(ToQt(window->loginTitle + Local("_改密")));
  window->账号标签->setText(QString::fromUtf8("用户账号："));
  window->密码标签->setText(QString::fromUtf8("重设密码："));
  window->密码标签->setVisible(true);
  window->密码编辑框->setVisible(true);
  window->确认密码标签->setText(QString::fromUtf8("确认密码："));
  // Cleared so the confirmation must be typed again each time the mode is entered.
  window->确认密码编辑框->clear();
  window->确认密码编辑框->setEchoMode(QLineEdit::Password);
  if (auto* limited = qobject_cast<ByteLimitedEdit*>(window->确认密码编辑框)) {
    // The confirmation gets the same 5-byte limit as 密码编辑框, so both can hold the same text.
    limited->SetByteLimit(5);
  }
  window->确认密码标签->setVisible(true);
  window->确认密码编辑框->setVisible(true);
  window->邀请码标签->setVisible(false);
  window->邀请码编辑框->setVisible(false);
  window->自动登录选择框->setVisible(false);
  window->记住密码选择框->setVisible(false);
  window->修改密码按钮->setVisible(false);
  window->注册登录按钮->move(window->注册登录按钮->x(),
                             window->确认密码标签->y() + window->确认密码标签->height() + 16);
  // This caption makes MainButtonClicked demand matching passwords and send a change request.
  window->注册登录按钮->setText(QString::fromUtf8("修 改 密 码"));
  FinishLayout(window);
}

}  // namespace

LoginWindow::LoginWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("LoginWindow"));
  move(50, 50);
  resize(kClientWidth, kClientHeight);

  账号标签 = MakeLabel(this, "账号标签", 70, 48, 72, 32);
  账号编辑框 = MakeEdit(this, "账号编辑框", 48, 6, false);
  密码标签 = MakeLabel(this, "密码标签", 70, 96, 72, 32);
  密码编辑框 = MakeEdit(this, "密码编辑框", 96, 5, true);
  确认密码标签 = MakeLabel(this, "确认密码标签", 70, 144, 72, 32);
  确认密码标签->setText(QString::fromUtf8("确认密码："));
  确认密码编辑框 = MakeEdit(this, "确认密码编辑框", 144, 5, true);
  邀请码标签 = MakeLabel(this, "邀请码标签", 70, 192, 72, 32);
  邀请码标签->setText(QString::fromUtf8("邀请账号："));
  邀请码编辑框 = MakeEdit(this, "邀请码编辑框", 192, 0, false);

  // The check boxes and the change-password link start hidden at y 136; only ArrangeLoginRows
  // moves them and shows them.
  自动登录选择框 = new QCheckBox(QString::fromUtf8("自动登陆"), this);
  自动登录选择框->setObjectName(QString::fromUtf8("自动登录选择框"));
  自动登录选择框->setGeometry(70, 136, 80, 24);
  自动登录选择框->setVisible(false);
  记住密码选择框 = new QCheckBox(QString::fromUtf8("记住密码"), this);
  记住密码选择框->setObjectName(QString::fromUtf8("记住密码选择框"));
  记住密码选择框->setGeometry(206, 136, 77, 24);
  记住密码选择框->setVisible(false);

  修改密码按钮 = new QPushButton(QString::fromUtf8("修改密码"), this);
  修改密码按钮->setObjectName(QString::fromUtf8("修改密码按钮"));
  修改密码按钮->setGeometry(350, 136, 64, 24);
  修改密码按钮->setFlat(true);
  修改密码按钮->setCursor(Qt::PointingHandCursor);
  修改密码按钮->setVisible(false);

  注册登录按钮 = new QPushButton(this);
  注册登录按钮->setObjectName(QString::fromUtf8("注册登录按钮"));
  注册登录按钮->setGeometry(70, 288, 336, 40);
  QFont buttonFont(QString::fromUtf8("宋体"));
  buttonFont.setPixelSize(14);
  注册登录按钮->setFont(buttonFont);

  版权标签 = new QLabel(ToQt(Local("Qalmor科技 QALMOR | ") + SiteUrl()), this);
  版权标签->setObjectName(QString::fromUtf8("版权标签"));
  版权标签->setGeometry(0, 336, 480, 24);
  版权标签->setAlignment(Qt::AlignCenter);
  版权标签->setStyleSheet(QString::fromLatin1(kCopyrightStyle));
  版权标签->setAutoFillBackground(true);
  版权标签->setCursor(Qt::PointingHandCursor);

  // A running worker is waited for when the program ends (after its event
  // loop) and by the destructor, never from the owner's close: that close may
  // be handled inside a hand-off the worker itself is waiting for.
  for (QWidget* watched : {static_cast<QWidget*>(账号编辑框),
                           static_cast<QWidget*>(密码编辑框),
                           static_cast<QWidget*>(确认密码编辑框),
                           static_cast<QWidget*>(邀请码编辑框),
                           static_cast<QWidget*>(版权标签)}) {
    watched->installEventFilter(this);
  }
  connect(注册登录按钮, &QPushButton::clicked, this, [this] { MainButtonClicked(); });
  connect(修改密码按钮, &QPushButton::clicked, this, [this] { ChangePasswordButtonClicked(); });
  // Only clicked reaches these handlers, not toggled, so setChecked from loading or from the other
  // handler saves nothing.
  connect(自动登录选择框, &QCheckBox::clicked, this, [this] { AutoLoginBoxClicked(); });
  connect(记住密码选择框, &QCheckBox::clicked, this, [this] { RememberPasswordBoxClicked(); });

  // Created handler.
  autoLoginFlag = "0";
  rememberPasswordFlag = "0";
  // The placeholder is real text in 邀请码编辑框, so the focus handling and VerifyInviteAccount compare
  // against this value.
  invitePlaceholder = Local("请输入邀请账号(领取现金红包)");
  setVisible(false);
  // Registration makes the window reachable from SetupLoginWindow, the worker and the saved-login
  // code; until then they return early.
  accountValues().loginWindow = this;
}

LoginWindow::~LoginWindow() {
  // Waiting first keeps the registration in place while a worker still reaches the window through
  // accountValues.
  WaitForLoginWorker();
  // Cleared only when still registered, so a newer window's registration survives.
  if (accountValues().loginWindow == this) accountValues().loginWindow = nullptr;
}

void LoginWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a change from hidden to shown, not a restore by the window system.
  if (!event->spontaneous()) 邀请码编辑框->setText(ToQt(invitePlaceholder));
}

void LoginWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window alive and registered, so the next SetupLoginWindow reuses
  // it with the text already typed.
  hide();
  event->ignore();
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == 邀请码编辑框) {
    // The hint is real text: it is removed when the box gains focus and put back when focus leaves
    // the box empty.
    if (event->type() == QEvent::FocusIn && FromQt(邀请码编辑框->text()) == invitePlaceholder) {
      邀请码编辑框->clear();
    } else if (event->type() == QEvent::FocusOut && 邀请码编辑框->text().isEmpty()) {
      邀请码编辑框->setText(ToQt(invitePlaceholder));
    }
    return false;
  }
  if (watched == 版权标签) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      OpenInBrowser(SiteUrl());
    }
    return false;
  }
  // Only Enter and Tab in the three credential edits are handled; any other key or watched object
  // passes through.
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool tab = key == Qt::Key_Tab;
  if (!enter && !tab) return false;
  if (watched == 账号编辑框) {
    密码编辑框->setFocus(Qt::OtherFocusReason);
  } else if (watched == 密码编辑框) {
    // In login mode the confirm box is hidden, so Enter or Tab in the password box submits at
    // once.
    if (确认密码编辑框->isVisible()) {
      确认密码编辑框->setFocus(Qt::OtherFocusReason);
    } else {
      MainButtonClicked();
    }
  } else if (watched == 确认密码编辑框) {
    MainButtonClicked();
  } else {
    return false;
  }
  // Enter goes on to the box as usual; Tab would move the focus a second time.
  return tab;
}

void LoginWindow::MainButtonClicked() {
  // The checks run in order: account, password, then a matching confirmation for every caption
  // except the login one. Each failure puts focus on the box that needs fixing.
  if (账号编辑框->text().isEmpty()) {
    StopBox("账号不能为空！");
    账号编辑框->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (密码编辑框->text().isEmpty()) {
    StopBox("密码不能为空！");
    密码编辑框->setFocus(Qt::OtherFocusReason);
    return;
  }
  const Text caption = FromQt(注册登录按钮->text());
  // Login mode skips the comparison because the hidden confirmation box plays no part in a login.
  if (FromQt(密码编辑框->text()) != FromQt(确认密码编辑框->text()) && caption != Local("立 即 登 录")) {
    StopBox("两次密码输入不一致，请重新输入密码！");
    密码编辑框->clear();
    确认密码编辑框->clear();
    密码编辑框->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (caption == Local("立 即 登 录")) {
    loginRequestKind = Local("登陆");
  } else if (caption == Local("修 改 密 码")) {
    loginRequestKind = Local("改密");
  } else {
    // Any other caption starts nothing, such as the empty one before a mode is arranged.
    return;
  }
  // If a worker is already running, StartLoginWorker returns false; that worker's end re-enables
  // the button.
  注册登录按钮->setEnabled(false);
  StartLoginWorker();
}

// Re-arranges with the current title, code and base, which SetupLoginWindow copies before it
// writes them back.
void LoginWindow::ChangePasswordButtonClicked() { SetupLoginWindow(2, loginTitle, loginCode, loginBase); }

void SetupLoginWindow(int mode, const Text& title, const Text& code, const Text& base) {
  // Without a registered window every mode does nothing.
  LoginWindow* window = accountValues().loginWindow;
  if (window == nullptr) return;
  // Copies first: the arguments may be the window's own values.
  const Text titleCopy = title, codeCopy = code, baseCopy = base;
  // The window's copies change on the window thread only; a running worker
  // reads them there too (the menu may re-arrange the window meanwhile).
  RunOnWindowThread([&] {
    window->loginTitle = titleCopy;
    window->loginCode = codeCopy;
    window->loginBase = baseCopy;
  });
  // Modes other than 1, 2 and 4 only store the copies.
  switch (mode) {
    case 1: {
      Text account;
      RunOnWindowThread([&] {
        ArrangeLoginHead(window);
        // The account is read in the same hand-off, so the query uses what the box holds right
        // after the head is arranged.
        account = FromQt(window->账号编辑框->text());
      });
      // The arrangement waits for the invite query on either thread.
      const Text answer = TextFromBytes(HttpGetBytesWaiting(InviteQueryUrl(baseCopy, account, codeCopy)));
      // An answer of exactly "1" hides the invite row; any other answer shows it.
      RunOnWindowThread([&] { ArrangeLoginRows(window, InviteRowWanted(answer)); });
      break;
    }
    case 2:
      RunOnWindowThread([&] { ArrangeChangePassword(window); });
      break;
    case 4: {
      bool automatic = false;
      RunOnWindowThread([&] {
        // Loading and reading the check box share one hand-off, so automatic reflects the state
        // just loaded from the settings file.
        LoadSavedLogin();
        automatic = window->自动登录选择框->isChecked();
      });
      if (automatic) {
        // Auto-login bypasses MainButtonClicked, so no empty-field checks run and the button is
        // not disabled first; the worker's end still enables it.
        window->loginRequestKind = Local("登陆");
        StartLoginWorker();
      }
      break;
    }
    default:
      break;
  }
}

int LoginClientHeight() {
  LoginWindow* window = accountValues().loginWindow;
  // 0 when no window is registered.
  return window == nullptr ? 0 : window->height();
}
