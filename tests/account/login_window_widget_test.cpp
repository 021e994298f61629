// The login window: its controls, its arrangement per mode, the main button's
// checks, the keys, the invite hint and the typing limits.
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "account/account_values.h"
#include "account/login_window.h"
#include "account/login_worker.h"
#include "app/main_window.h"
#include "net/codepage.h"
#include "net/encodings.h"
#include "net/site_values.h"
#include "tests/account/account_test_support.h"
#include "ui/byte_limited_edit.h"
#include "ui/qt_text.h"

namespace {

// Turns the tests' UTF-8 literals into QString.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

using LoginWindowTest = AccountTest;

// StartProgram builds the login window hidden, as a top-level window whose parent is the main
// window. Each case gives a control's object name, its geometry in window coordinates and its
// expected text. A null text skips the text check, while an empty text demands an empty control.
// The text is read from whichever of label, line edit or button the control turns out to be.
TEST_F(LoginWindowTest, ControlsStandWhereDesignedAndTheWindowStartsHidden) {
  StartProgram();
  LoginWindow* window = Login();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->parentWidget(), static_cast<QWidget*>(Main()));
  struct Case {
    const char* name;
    QRect geometry;
    const char* text;
  };
  const Case cases[] = {
      {"账号标签", {70, 48, 72, 32}, ""},
      {"账号编辑框", {142, 48, 264, 32}, ""},
      {"密码标签", {70, 96, 72, 32}, ""},
      {"密码编辑框", {142, 96, 264, 32}, ""},
      {"确认密码标签", {70, 144, 72, 32}, "确认密码："},
      {"确认密码编辑框", {142, 144, 264, 32}, ""},
      {"邀请码标签", {70, 192, 72, 32}, "邀请账号："},
      {"邀请码编辑框", {142, 192, 264, 32}, ""},
      {"自动登录选择框", {70, 136, 80, 24}, "自动登陆"},
      {"记住密码选择框", {206, 136, 77, 24}, "记住密码"},
      {"修改密码按钮", {350, 136, 64, 24}, "修改密码"},
      {"注册登录按钮", {70, 288, 336, 40}, ""},
      {"版权标签", {0, 336, 480, 24}, nullptr},
  };
  for (const Case& c : cases) {
    auto* control = window->findChild<QWidget*>(U(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->geometry(), c.geometry) << c.name;
    if (c.text == nullptr) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) text = edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
    EXPECT_EQ(text, U(c.text)) << c.name;
  }
  // isVisibleTo is needed here because the window itself is hidden, so isVisible would be false
  // for every child.
  EXPECT_FALSE(window->自动登录选择框->isChecked());
  EXPECT_FALSE(window->记住密码选择框->isChecked());
  EXPECT_FALSE(window->自动登录选择框->isVisibleTo(window));
  EXPECT_FALSE(window->修改密码按钮->isVisibleTo(window));
  EXPECT_EQ(window->密码编辑框->echoMode(), QLineEdit::Password);
  EXPECT_EQ(window->确认密码编辑框->echoMode(), QLineEdit::Password);
  EXPECT_EQ(window->账号标签->alignment(), Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(window->账号编辑框->alignment(), Qt::AlignCenter);
  EXPECT_EQ(window->注册登录按钮->font().pixelSize(), 14);
  EXPECT_EQ(window->版权标签->text(), ToQt(Local("Qalmor科技 QALMOR | ") + siteValues().makerSiteUrl));
  EXPECT_EQ(window->invitePlaceholder, Local("请输入邀请账号(领取现金红包)"));
  EXPECT_EQ(window->autoLoginFlag, "0");
  EXPECT_EQ(window->rememberPasswordFlag, "0");
  // The copyright line opens the maker's site, whatever serverBase became.
  siteValues().serverBase = "http://elsewhere.invalid";
  QTest::mouseClick(window->版权标签, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], siteValues().makerSiteUrl);
}

// Each case gives an invite answer and the layout it must produce. With the row hidden, the
// controls below it move up by 48 pixels: the check boxes from 184 to 136, the button from 216 to
// 168, and the height from 318 to 270.
TEST_F(LoginWindowTest, InviteQueryDecidesTheLoginLayout) {
  struct Case {
    const char* what;
    std::string inviteAnswer;
    bool inviteRow;
    int clientHeight;
    int autoLoginTop;
    int buttonTop;
  };
  const Case cases[] = {
      {"answer 1", "1", false, 270, 136, 168},
      {"empty answer", "", true, 318, 184, 216},
      {"other answer", "0", true, 318, 184, 216},
      {"an error page", "<html>1</html>", true, 318, 184, 216},
  };
  StartProgram();
  Main()->show();  // the login window opens centred on it
  LoginWindow* window = Login();
  window->账号编辑框->setText(U("张三"));
  for (const Case& c : cases) {
    AccountAnswers answers;
    answers.invite = c.inviteAnswer;
    SetAnswers(answers);
    // Requests are cleared and the window is hidden before each arrangement. That way Targets()
    // holds only this round's invite query, and the window is shown afresh.
    server_->ClearRequests();
    window->hide();
    Arrange(1);
    ASSERT_EQ(Targets().size(), 1u) << c.what;
    // The query carries the account typed above, encoded by EncodeCredential.
    EXPECT_EQ(Targets()[0], ("/payjs/dl.php?zh=" + EncodeCredential(Local("张三")) + "&lx=qamrotix&cz=yqcx").bytes())
        << c.what;
    EXPECT_TRUE(window->isVisible()) << c.what;
    EXPECT_EQ(window->windowTitle(), U("Qalmor双色球荐号器_登陆")) << c.what;
    EXPECT_EQ(window->账号标签->text(), U("登陆账号：")) << c.what;
    EXPECT_EQ(window->密码标签->text(), U("登陆密码：")) << c.what;
    EXPECT_FALSE(window->确认密码编辑框->isVisible()) << c.what;
    EXPECT_EQ(window->邀请码编辑框->isVisible(), c.inviteRow) << c.what;
    EXPECT_EQ(window->邀请码标签->isVisible(), c.inviteRow) << c.what;
    // With the row shown, the invite edit takes the confirmation row's place at 144; hidden, it
    // keeps its designed top of 192.
    EXPECT_EQ(window->邀请码编辑框->y(), c.inviteRow ? 144 : 192) << c.what;
    EXPECT_EQ(window->自动登录选择框->y(), c.autoLoginTop) << c.what;
    EXPECT_EQ(window->记住密码选择框->y(), c.autoLoginTop) << c.what;
    EXPECT_EQ(window->修改密码按钮->y(), c.autoLoginTop) << c.what;
    EXPECT_TRUE(window->修改密码按钮->isVisible()) << c.what;
    EXPECT_EQ(window->注册登录按钮->y(), c.buttonTop) << c.what;
    EXPECT_EQ(window->注册登录按钮->text(), U("立 即 登 录")) << c.what;
    EXPECT_EQ(window->版权标签->y(), c.buttonTop + 80) << c.what;
    EXPECT_EQ(window->height(), c.clientHeight) << c.what;
    // The program-wide client height must agree with the window's own height.
    EXPECT_EQ(LoginClientHeight(), c.clientHeight) << c.what;
    // Centred on the main window, inside the screen.
    const QRect frame = window->frameGeometry();
    const QPoint offCentre = frame.center() - window->parentWidget()->frameGeometry().center();
    // A tolerance of 2 pixels allows for rounding when odd sizes are halved.
    EXPECT_LE(offCentre.manhattanLength(), 2) << c.what;
    EXPECT_TRUE(window->screen()->availableGeometry().contains(frame)) << c.what;
  }
  // A server that does not answer also shows the invite row.
  server_.reset();
  window->hide();
  Arrange(1);
  EXPECT_TRUE(window->邀请码编辑框->isVisible());
  EXPECT_EQ(window->height(), 318);
}

TEST_F(LoginWindowTest, ChangePasswordLayout) {
  StartProgram();
  LoginWindow* window = Login();
  Arrange(1);
  window->确认密码编辑框->setText("old");
  QTest::mouseClick(window->修改密码按钮, Qt::LeftButton);
  EXPECT_EQ(window->windowTitle(), U("Qalmor双色球荐号器_改密"));
  EXPECT_EQ(window->账号标签->text(), U("用户账号："));
  EXPECT_EQ(window->密码标签->text(), U("重设密码："));
  EXPECT_EQ(window->确认密码标签->text(), U("确认密码："));
  EXPECT_TRUE(window->确认密码编辑框->isVisible());
  EXPECT_TRUE(window->确认密码编辑框->text().isEmpty());
  EXPECT_EQ(window->确认密码编辑框->echoMode(), QLineEdit::Password);
  for (QWidget* hidden : {static_cast<QWidget*>(window->邀请码标签),
                          static_cast<QWidget*>(window->邀请码编辑框),
                          static_cast<QWidget*>(window->自动登录选择框),
                          static_cast<QWidget*>(window->记住密码选择框),
                          static_cast<QWidget*>(window->修改密码按钮)}) {
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  }
  EXPECT_EQ(window->注册登录按钮->y(), 192);
  EXPECT_EQ(window->注册登录按钮->text(), U("修 改 密 码"));
  EXPECT_EQ(window->版权标签->y(), 272);
  EXPECT_EQ(window->height(), 294);
  // The menu's mode 2 arranges the same; no invite query is made for it.
  server_->ClearRequests();
  window->hide();
  Arrange(2);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->height(), 294);
  // Mode 2 from the menu sends no request at all.
  EXPECT_TRUE(Targets().empty());
}

// Mode 3 only stores the title, code and base copies on the window; the window stays hidden and no
// request is made.
TEST_F(LoginWindowTest, OtherModesOnlyTakeTheCopies) {
  StartProgram();
  LoginWindow* window = Login();
  SetupLoginWindow(3, "T", "C", "B");
  EXPECT_EQ(window->loginTitle, "T");
  EXPECT_EQ(window->loginCode, "C");
  EXPECT_EQ(window->loginBase, "B");
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(Targets().empty());
}

// Each case leaves one input wrong. It expects exactly one Stop box owned by the main window,
// focus on the offending edit, no worker and no request. boxesEmptied marks the differing
// confirmation, the only case that empties the password box; otherwise the password box stays as
// it was.
TEST_F(LoginWindowTest, MainButtonChecksTheInputFirst) {
  struct Case {
    const char* what;
    int mode;
    const char* account;
    const char* password;
    const char* confirmation;
    const char* box;    // "" when the request starts
    const char* focus;  // control that gets the focus
    bool boxesEmptied;
  };
  const Case cases[] = {
      {"empty account", 1, "", "12345", "", "账号不能为空！", "账号编辑框", false},
      {"empty account, empty password", 1, "", "", "", "账号不能为空！", "账号编辑框", false},
      {"empty password", 1, "qx01", "", "", "密码不能为空！", "密码编辑框", false},
      {"change, differing confirmation",
       2,
       "qx01",
       "111",
       "222",
       "两次密码输入不一致，请重新输入密码！",
       "密码编辑框",
       true},
      {"change, empty password", 2, "qx01", "", "", "密码不能为空！", "密码编辑框", false},
  };
  StartProgram();
  LoginWindow* window = Login();
  for (const Case& c : cases) {
    Arrange(c.mode);
    // The focus checks need an active window, so each round activates it and waits for that.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << c.what;
    window->账号编辑框->setText(U(c.account));
    window->密码编辑框->setText(U(c.password));
    window->确认密码编辑框->setText(U(c.confirmation));
    server_->ClearRequests();
    boxes.clear();
    QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].icon, BoxIcon::Stop) << c.what;
    EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok) << c.what;
    EXPECT_EQ(boxes[0].title, Local("错误")) << c.what;
    EXPECT_EQ(boxes[0].text, Local(c.box)) << c.what;
    EXPECT_EQ(boxes[0].owner, static_cast<QWidget*>(Main())) << c.what;
    EXPECT_EQ(QApplication::focusWidget(), window->findChild<QWidget*>(U(c.focus))) << c.what;
    EXPECT_EQ(window->密码编辑框->text().isEmpty(), c.boxesEmptied || *c.password == '\0') << c.what;
    EXPECT_FALSE(LoginWorkerRunning()) << c.what;
    EXPECT_TRUE(window->注册登录按钮->isEnabled()) << c.what;
    EXPECT_TRUE(Targets().empty()) << c.what;
  }
  // In login mode the hidden confirmation does not matter.
  Arrange(1);
  window->账号编辑框->setText("qx01");
  window->密码编辑框->setText("123");
  window->确认密码编辑框->setText("456");
  boxes.clear();
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  WaitForWorker();
  // With the default answers the login succeeds and shows the welcome text from the default login
  // body.
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"已登陆|welcome"});
}

// What the main button does depends on its caption, so an unknown caption starts no worker, shows
// no box and sends no request.
TEST_F(LoginWindowTest, AnUnknownButtonCaptionStartsNothing) {
  StartProgram();
  LoginWindow* window = Login();
  window->账号编辑框->setText("qx01");
  window->密码编辑框->setText("1");
  window->确认密码编辑框->setText("1");
  window->注册登录按钮->setText("?");
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  EXPECT_FALSE(LoginWorkerRunning());
  EXPECT_TRUE(window->注册登录按钮->isEnabled());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(Targets().empty());
}

// Return and Tab move from one edit to the next. From the mode's last edit (the password in mode
// 1, the confirmation in mode 2) they run the main button's handler instead.
TEST_F(LoginWindowTest, EnterAndTabMoveThroughTheBoxes) {
  StartProgram();
  LoginWindow* window = Login();
  struct Case {
    int mode;
    const char* from;
    Qt::Key key;
    const char* focus;  // nullptr: the main button's handler ran
  };
  const Case cases[] = {
      {1, "账号编辑框", Qt::Key_Return, "密码编辑框"},
      {1, "账号编辑框", Qt::Key_Tab, "密码编辑框"},
      {1, "密码编辑框", Qt::Key_Return, nullptr},
      {1, "密码编辑框", Qt::Key_Tab, nullptr},
      {2, "账号编辑框", Qt::Key_Tab, "密码编辑框"},
      {2, "密码编辑框", Qt::Key_Return, "确认密码编辑框"},
      {2, "密码编辑框", Qt::Key_Tab, "确认密码编辑框"},
      {2, "确认密码编辑框", Qt::Key_Return, nullptr},
      {2, "确认密码编辑框", Qt::Key_Tab, nullptr},
  };
  for (const Case& c : cases) {
    Arrange(c.mode);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // An empty account makes the main button's handler show its first box.
    window->账号编辑框->clear();
    auto* from = window->findChild<QWidget*>(U(c.from));
    from->setFocus();
    boxes.clear();
    QTest::keyClick(from, c.key);
    if (c.focus != nullptr) {
      EXPECT_EQ(QApplication::focusWidget(), window->findChild<QWidget*>(U(c.focus))) << c.from << " " << c.mode;
      EXPECT_TRUE(boxes.empty()) << c.from;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.from << " " << c.mode;
      EXPECT_EQ(boxes[0].text, Local("账号不能为空！"));
    }
  }
}

// An empty invite answer shows the row, holding the placeholder as real text. Focusing the edit
// empties it, leaving it empty puts the placeholder back, and typed text stays.
TEST_F(LoginWindowTest, InviteBoxHint) {
  StartProgram();
  LoginWindow* window = Login();
  AccountAnswers answers;
  answers.invite = "";
  SetAnswers(answers);
  Arrange(1);
  const QString placeholder = U("请输入邀请账号(领取现金红包)");
  EXPECT_EQ(window->邀请码编辑框->text(), placeholder);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  window->邀请码编辑框->setFocus();
  EXPECT_TRUE(window->邀请码编辑框->text().isEmpty());
  window->账号编辑框->setFocus();
  EXPECT_EQ(window->邀请码编辑框->text(), placeholder);
  window->邀请码编辑框->setFocus();
  TypeInto(window->邀请码编辑框, U("李四abcdefgh"));  // no length limit
  window->账号编辑框->setFocus();
  EXPECT_EQ(window->邀请码编辑框->text(), U("李四abcdefgh"));
  // Re-arranging a shown window keeps what was typed; hiding and showing does not.
  Arrange(1);
  EXPECT_EQ(window->邀请码编辑框->text(), U("李四abcdefgh"));
  window->close();
  EXPECT_FALSE(window->isVisible());
  Arrange(1);
  EXPECT_EQ(window->邀请码编辑框->text(), placeholder);
}

// close() returns false because the close becomes a hide. The window stays registered in
// accountValues and keeps its input for the next arrangement.
TEST_F(LoginWindowTest, CloseOnlyHidesAndKeepsTheInput) {
  StartProgram();
  LoginWindow* window = Login();
  Arrange(1);
  window->账号编辑框->setText("qx01");
  window->密码编辑框->setText("12345");
  EXPECT_FALSE(window->close());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(accountValues().loginWindow, window);
  Arrange(1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->账号编辑框->text(), U("qx01"));
  EXPECT_EQ(window->密码编辑框->text(), U("12345"));
}

// The limits count bytes, and each Chinese character here takes two. The account takes 6 bytes and
// the password and confirmation take 5, so "张三李" in a password stops at "张三". The invite edit has
// no limit.
TEST_F(LoginWindowTest, TypingStopsAtTheByteLimits) {
  StartProgram();
  LoginWindow* window = Login();
  Arrange(2);
  struct Case {
    QLineEdit* edit;
    QString typed;
    QString kept;
  };
  const Case cases[] = {
      {window->账号编辑框, U("abcdefgh"), U("abcdef")},
      {window->账号编辑框, U("张三李四"), U("张三李")},
      {window->账号编辑框, U("a张三李"), U("a张三")},  // a fourth two-byte character would make 7
      {window->账号编辑框, U("ab张三cd"), U("ab张三")},
      {window->密码编辑框, U("1234567"), U("12345")},
      {window->密码编辑框, U("张三李"), U("张三")},
      {window->确认密码编辑框, U("1234567"), U("12345")},
      {window->邀请码编辑框, U("abcdefghijkl张三李四"), U("abcdefghijkl张三李四")},
  };
  for (const Case& c : cases) {
    c.edit->clear();
    TypeInto(c.edit, c.typed);
    EXPECT_EQ(c.edit->text(), c.kept) << c.edit->objectName().toStdString() << " " << c.typed.toStdString();
  }
  // Text the program writes is not cut; typing more into it is refused, deleting is not.
  window->账号编辑框->setText(U("张三李四五"));
  EXPECT_EQ(window->账号编辑框->text(), U("张三李四五"));
  window->账号编辑框->setCursorPosition(5);
  TypeInto(window->账号编辑框, U("x"));
  EXPECT_EQ(window->账号编辑框->text(), U("张三李四五"));
  QTest::keyClick(window->账号编辑框, Qt::Key_Backspace);
  EXPECT_EQ(window->账号编辑框->text(), U("张三李四"));
  // A paste is cut to what fits.
  window->密码编辑框->clear();
  TypeInto(window->密码编辑框, U("12"));
  int cursor = 0;
  // FitEditToLimit takes the text before the paste, the text after it, the byte limit and a cursor
  // out-parameter. "12abcdef" is cut to its first 5 bytes with the cursor after them. "12张45"
  // would take 6 bytes, so the earlier text is kept and the cursor is set to 2. "1张" fits in 3
  // bytes and stays.
  EXPECT_EQ(FitEditToLimit(U("12"), U("12abcdef"), 5, &cursor), U("12abc"));
  EXPECT_EQ(cursor, 5);
  EXPECT_EQ(FitEditToLimit(U("1245"), U("12张45"), 5, &cursor), U("1245"));
  EXPECT_EQ(cursor, 2);
  EXPECT_EQ(FitEditToLimit(U("1"), U("1张"), 5, &cursor), U("1张"));
}

TEST_F(LoginWindowTest, DrawsItsColoursAndMasksPasswordsWithStars) {
  StartProgram();
  LoginWindow* window = Login();
  window->账号编辑框->setText(U("张三"));
  window->密码编辑框->setText(U("12345"));
  Arrange(1);
  EXPECT_EQ(window->密码编辑框->displayText(), U("*****"));
  const QImage picture = window->grab().toImage();
  struct Case {
    const char* what;
    QPoint where;
    QColor colour;
  };
  const Case cases[] = {
      {"account label", {window->账号标签->x() + 3, window->账号标签->y() + 3}, {84, 165, 213}},
      {"password label", {window->密码标签->x() + 3, window->密码标签->y() + 3}, {84, 165, 213}},
      {"copyright line", {3, window->版权标签->y() + 3}, {224, 238, 252}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QColor(picture.pixel(c.where)), c.colour) << c.what;
  }
  // For docs/playing.md: QX_SCREENSHOT_DIR=docs/screenshots keeps the picture.
  const QByteArray folder = qgetenv("QX_SCREENSHOT_DIR");
  if (!folder.isEmpty()) picture.save(QString::fromLocal8Bit(folder) + U("/login_window.png"));
}

}  // namespace
