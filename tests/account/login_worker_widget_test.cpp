// The login worker against a canned server: every kind of answer, the
// follow-up work in its order, the password change, the invite binding and
// logout.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QAbstractItemModel>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "account/account_values.h"
#include "account/login_window.h"
#include "account/login_worker.h"
#include "account/saved_login_file.h"
#include "account/session.h"
#include "app/main_window.h"
#include "net/codepage.h"
#include "net/encodings.h"
#include "tests/account/account_test_support.h"
#include "ui/qt_text.h"

namespace {

// Turns the tests' UTF-8 literals into QString.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

using LoginWorkerTest = AccountTest;

// The controls the worker disables while it runs and enables again when it ends.
std::vector<QWidget*> WorkerControls(LoginWindow* window) {
  return {window->账号编辑框,
          window->密码编辑框,
          window->确认密码编辑框,
          window->邀请码编辑框,
          window->自动登录选择框,
          window->记住密码选择框,
          window->修改密码按钮,
          window->注册登录按钮};
}

// Each case runs on a fresh program, because TearDown and SetUp at the end of the loop give a new
// window, scratch folder and server. A case gives the login body and what must follow: whether the
// member is logged in, whether the session was reset, the boxes, and the library combo's entry
// count and index. With a third field of 12 the combo gets 36 entries with index 11; with 40 it
// gets 40 entries with index 39.
TEST_F(LoginWorkerTest, EveryLoginAnswer) {
  struct Case {
    const char* what;
    std::string answer;
    bool loggedIn;
    bool reset;  // ResetSession ran
    std::vector<std::string> boxes;
    bool stopBox;
    int comboEntries;  // entries of 选择号库组合框 afterwards
    int comboIndex;
  };
  const std::string welcome = "欢迎回来";
  const Case cases[] = {
      {"ok, two fields", "ok*" + welcome, true, false, {"已登陆|" + welcome}, false, 0, -1},
      {"ok, three fields", "ok*" + welcome + "*12", true, false, {"已登陆|" + welcome}, false, 36, 11},
      {"ok, a deep library", "ok*hi*40", true, false, {"已登陆|hi"}, false, 40, 39},
      {"cg counts as ok", "cg*hi", true, false, {"已登陆|hi"}, false, 0, -1},
      {"cw", "cw*密码错误", false, true, {"登陆失败|密码错误"}, false, 36, 0},
      {"sb", "sb*no", false, true, {"修改失败|no"}, false, 36, 0},
      {"another status", "zz*no", false, true, {}, false, 36, 0},
      {"no star", "<html>502 Bad Gateway</html>", false, false, {"错误|网络错误：请重试！"}, true, 0, -1},
      {"empty body", "", false, false, {"错误|网络错误：请重试！"}, true, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartProgram();
    LoginWindow* window = Login();
    AccountAnswers answers;
    answers.login = c.answer;
    SetAnswers(answers);
    Arrange(1);
    window->账号编辑框->setText(U("张三"));
    window->密码编辑框->setText(U("12345"));
    // A member was logged in before: a failure logs out, a network error does not.
    accountValues().sessionAccount = "before";
    accountValues().sessionPassword = "before";
    // This marker text shows afterwards whether the reset relabelled the window.
    Main()->精选号码标签->setText("X");
    server_->ClearRequests();
    boxes.clear();
    credentialsAtBox.clear();
    QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
    // The button is disabled right after the click, before the worker ends.
    EXPECT_FALSE(window->注册登录按钮->isEnabled());
    WaitForWorker();

    const Text account = EncodeCredential(Local("张三"));
    const Text password = EncodeCredential("12345");
    std::vector<std::string> targets = Targets();
    ASSERT_FALSE(targets.empty());
    // The invite query of Arrange(1) was cleared, so the login request comes first.
    EXPECT_EQ(targets[0], ("/payjs/dl.php?zh=" + account + "&mm=" + password + "&lx=qamrotix").bytes());
    EXPECT_EQ(BoxLines(boxes), c.boxes);
    for (const BoxRecord& box : boxes) {
      EXPECT_EQ(box.icon, c.stopBox ? BoxIcon::Stop : BoxIcon::Information);
      EXPECT_EQ(box.owner, static_cast<QWidget*>(Main()));
    }
    const auto draws = RequestsTo("/soft/qamrotix/php/index.php");
    if (c.loggedIn) {
      // On success the session keeps the encoded account and password.
      EXPECT_EQ(accountValues().sessionAccount, account);
      EXPECT_EQ(accountValues().sessionPassword, password);
      EXPECT_FALSE(window->isVisible());
      // The past draws come with the session values, before the box, and
      // the credentials are on disk before the box too.
      ASSERT_EQ(draws.size(), 1u);
      EXPECT_EQ(draws[0].target, ("/soft/qamrotix/php/index.php?zh=" + account + "&mm=" + password + "&sc=").bytes());
      ASSERT_EQ(credentialsAtBox.size(), 1u);
      EXPECT_TRUE(credentialsAtBox[0]);
      // The credentials are read back with the program's reader and key, and the password comes
      // back as typed.
      const SavedCredentials saved = ReadCredentialsFile(ReadSavedFile(CredentialsPath()), "Dravune");
      EXPECT_TRUE(saved.found);
      EXPECT_EQ(saved.account, Local("张三"));
      EXPECT_EQ(saved.password, "12345");
      // The two entries come from the two draws in the default pastDraws answer.
      EXPECT_EQ(Main()->往期号列表框->count(), 2);
      EXPECT_EQ(targets.size(), 2u);  // no invite binding with the placeholder
    } else {
      EXPECT_TRUE(window->isVisible());
      EXPECT_FALSE(std::filesystem::exists(CredentialsPath()));
      // A refusal resets to the visitor, whose session is an empty account with password "1", and
      // fetches the past draws with those values. A network error leaves the earlier session, the
      // label and the draws as they were.
      if (c.reset) {
        EXPECT_EQ(accountValues().sessionAccount, "");
        EXPECT_EQ(accountValues().sessionPassword, "1");
        EXPECT_EQ(Main()->精选号码标签->text(), U("未 推 荐"));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].target, "/soft/qamrotix/php/index.php?zh=&mm=1&sc=");
      } else {
        EXPECT_EQ(accountValues().sessionAccount, "before");
        EXPECT_EQ(Main()->精选号码标签->text(), U("X"));
        EXPECT_TRUE(draws.empty());
      }
    }
    EXPECT_EQ(Main()->选择号库组合框->count(), c.comboEntries);
    EXPECT_EQ(Main()->选择号库组合框->currentIndex(), c.comboIndex);
    for (QWidget* control : WorkerControls(window)) {
      EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
    TearDown();
    SetUp();
  }
}

// Only the plain login is delayed, by 400 ms, which is long enough to see the controls disabled.
// The invite query answers 1 at once.
TEST_F(LoginWorkerTest, ControlsAreDisabledWhileTheRequestRuns) {
  StartProgram();
  LoginWindow* window = Login();
  server_->SetHandler([](const CannedServer::Request& request) {
    CannedServer::Answer answer;
    answer.body = request.QueryValue("cz") == "yqcx" ? "1" : "cw*no";
    if (request.path == "/payjs/dl.php" && request.QueryValue("cz").empty()) answer.delayMs = 400;
    return answer;
  });
  Arrange(1);
  window->账号编辑框->setText("qx01");
  window->密码编辑框->setText("1");
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->账号编辑框->isEnabled(); }, 5000));
  for (QWidget* control : WorkerControls(window)) {
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  }
  // One worker at a time.
  EXPECT_FALSE(StartLoginWorker());
  WaitForWorker();
  for (QWidget* control : WorkerControls(window)) EXPECT_TRUE(control->isEnabled());
  EXPECT_EQ(RequestsTo("/payjs/dl.php").size(), 2u);  // invite query and one login
}

// Records, each time the main button becomes enabled, whether a worker still
// counts as running, and clicks the button once right after the first time.
class EnableWatcher : public QObject {
 public:
  // Filters the button's events. The test keeps the watcher on its stack, so it outlives the
  // button's last enabling.
  explicit EnableWatcher(QPushButton* button) : button_(button) { button->installEventFilter(this); }
  std::vector<bool> runningWhenEnabled;

 protected:
  // Returns false so the button still handles every event. The click is queued rather than made
  // here, so it runs only after the enabling event has been delivered.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == button_ && event->type() == QEvent::EnabledChange && button_->isEnabled()) {
      runningWhenEnabled.push_back(LoginWorkerRunning());
      if (runningWhenEnabled.size() == 1) {
        QMetaObject::invokeMethod(
            button_, [button = button_] { button->click(); }, Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  QPushButton* button_;
};

// As the worker ends, the button is enabled twice: once by the worker itself and once when its
// thread finishes. The queued click lands between the two, while the worker still counts as
// running, and must start nothing; the count of two dl.php requests shows that no second login
// went out.
TEST_F(LoginWorkerTest, AClickAsTheWorkerEndsNeverLeavesTheButtonDead) {
  StartProgram();
  LoginWindow* window = Login();
  AccountAnswers answers;
  answers.login = "cw*no";
  SetAnswers(answers);
  Arrange(1);
  window->账号编辑框->setText("qx01");
  window->密码编辑框->setText("12345");
  EnableWatcher watcher(window->注册登录按钮);
  // The click comes between the worker's own enabling of the controls and
  // the enabling by its thread's end; it finds the worker still running.
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  WaitForWorker();
  // When the button is enabled for the last time no worker may count as
  // running, or a click then would disable it for good.
  ASSERT_EQ(watcher.runningWhenEnabled.size(), 2u);
  EXPECT_FALSE(watcher.runningWhenEnabled.back());
  EXPECT_TRUE(window->注册登录按钮->isEnabled());
  EXPECT_EQ(RequestsTo("/payjs/dl.php").size(), 2u);  // invite query and one login
}

// The account is typed in mode 1 and the change is made in mode 2. A cg or ok answer resets the
// session and returns to the login arrangement; any other answer keeps the change arrangement. The
// password box keeps the new password in every case, and no credentials file is written.
TEST_F(LoginWorkerTest, PasswordChangeReturnsToLoginWithTheNewPassword) {
  struct Case {
    const char* what;
    std::string answer;
    std::vector<std::string> boxes;
    bool changed;
  };
  const Case cases[] = {
      {"changed", "cg*密码已修改", {"已修改|密码已修改"}, true},
      {"ok too", "ok*done", {"已修改|done"}, true},
      {"refused", "sb*请先登录", {"修改失败|请先登录"}, false},
      {"cw", "cw*no", {"登陆失败|no"}, false},
      {"no star", "", {"错误|网络错误：请重试！"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartProgram();
    LoginWindow* window = Login();
    AccountAnswers answers;
    answers.change = c.answer;
    SetAnswers(answers);
    Arrange(1);
    window->账号编辑框->setText("qx01");
    Arrange(2);
    window->密码编辑框->setText("54321");
    window->确认密码编辑框->setText("54321");
    accountValues().sessionAccount = "before";
    server_->ClearRequests();
    QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
    WaitForWorker();
    const std::vector<std::string> targets = Targets();
    ASSERT_FALSE(targets.empty());
    // The change request carries the new password typed in mode 2.
    EXPECT_EQ(targets[0],
              ("/payjs/zc.php?zh=" + EncodeCredential("qx01") + "&mm=" + EncodeCredential("54321") +
               "&lx=qamrotix&cz=mm")
                  .bytes());
    EXPECT_EQ(BoxLines(boxes), c.boxes);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->密码编辑框->text(), U("54321"));
    if (c.changed) {
      EXPECT_EQ(accountValues().sessionAccount, "");
      EXPECT_EQ(window->注册登录按钮->text(), U("立 即 登 录"));
      EXPECT_EQ(window->windowTitle(), U("Qalmor双色球荐号器_登陆"));
      EXPECT_FALSE(window->确认密码编辑框->isVisible());
      // Reset's past draws, then the invite query of login mode, in that order.
      ASSERT_EQ(targets.size(), 3u);
      EXPECT_EQ(targets[1], "/soft/qamrotix/php/index.php?zh=&mm=1&sc=");
      EXPECT_EQ(targets[2], ("/payjs/dl.php?zh=" + EncodeCredential("qx01") + "&lx=qamrotix&cz=yqcx").bytes());
    } else {
      EXPECT_EQ(window->注册登录按钮->text(), U("修 改 密 码"));
    }
    EXPECT_FALSE(std::filesystem::exists(CredentialsPath()));
    for (QWidget* control : WorkerControls(window)) EXPECT_TRUE(control->isEnabled());
    TearDown();
    SetUp();
  }
}

// An empty invite answer shows the invite row. A binding is requested only when real text other
// than the placeholder was typed, and its box follows the login's box. An empty body gives a Stop
// box with a timeout text, while starred answers give Information boxes.
TEST_F(LoginWorkerTest, InviteAccountIsBoundAfterTheLogin) {
  struct Case {
    const char* what;
    QString invite;  // typed into the invite box; the placeholder stays when null
    bool typed;
    std::string bindAnswer;
    std::vector<std::string> boxes;
    bool stopBox;
  };
  const Case cases[] = {
      {"bound", U("李四"), true, "cg*绑定成功", {"已登陆|welcome", "验证成功|绑定成功"}, false},
      {"refused", U("李四"), true, "sb*不能绑定", {"已登陆|welcome", "验证失败|不能绑定"}, false},
      {"no star", U("李四"), true, "", {"已登陆|welcome", "验证失败|邀请账号验证超时，请检查网络后重试！"}, true},
      {"placeholder", QString(), false, "cg*x", {"已登陆|welcome"}, false},
      {"emptied", QString(), true, "cg*x", {"已登陆|welcome"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartProgram();
    LoginWindow* window = Login();
    AccountAnswers answers;
    answers.invite = "";
    answers.bind = c.bindAnswer;
    SetAnswers(answers);
    Arrange(1);
    window->账号编辑框->setText("qx01");
    window->密码编辑框->setText("12345");
    if (c.typed) window->邀请码编辑框->setText(c.invite);
    server_->ClearRequests();
    QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
    WaitForWorker();
    EXPECT_EQ(BoxLines(boxes), c.boxes);
    const auto binds = RequestsTo("/payjs/zc.php");
    // Two boxes mean a binding was requested, and its request carries the invite account encoded
    // the same way as the account and password.
    if (c.boxes.size() == 2) {
      ASSERT_EQ(binds.size(), 1u);
      EXPECT_EQ(binds[0].target,
                ("/payjs/zc.php?zh=" + EncodeCredential("qx01") + "&mm=" + EncodeCredential("12345") +
                 "&lx=qamrotix&yqzh=" + EncodeCredential(FromQt(c.invite)) + "&cz=yq")
                    .bytes());
      EXPECT_EQ(boxes[1].icon, c.stopBox ? BoxIcon::Stop : BoxIcon::Information);
      // The binding comes last.
      EXPECT_EQ(Targets().back(), binds[0].target);
    } else {
      EXPECT_TRUE(binds.empty());
    }
    TearDown();
    SetUp();
  }
}

// Logs in first, so there is a member session and a saved credentials file to compare against.
// Logout then resets the title, the three labels and the 36-entry combo, and fetches the past
// draws once as the visitor. It confirms with an Information box that has no owner.
TEST_F(LoginWorkerTest, LogoutResetsToTheVisitorAndConfirms) {
  StartProgram();
  LoginWindow* window = Login();
  Arrange(1);
  window->账号编辑框->setText("qx01");
  window->密码编辑框->setText("12345");
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  WaitForWorker();
  ASSERT_EQ(accountValues().sessionAccount, EncodeCredential("qx01"));
  const std::string savedBefore = ReadSavedFile(CredentialsPath());
  Main()->setWindowTitle("changed");
  Main()->综合号1标签->setText("1");
  Main()->综合号2标签->setText("2");
  server_->ClearRequests();
  boxes.clear();
  ChooseLogout();
  WaitForWorker();
  EXPECT_EQ(accountValues().sessionAccount, "");
  EXPECT_EQ(accountValues().sessionPassword, "1");
  EXPECT_EQ(Main()->windowTitle(), U("Qalmor双色球荐号器v4.2"));
  for (QLabel* label : {Main()->精选号码标签, Main()->综合号1标签, Main()->综合号2标签}) {
    EXPECT_EQ(label->text(), U("未 推 荐"));
  }
  EXPECT_EQ(Main()->选择号库组合框->count(), 36);
  EXPECT_EQ(Main()->选择号库组合框->currentIndex(), 0);
  EXPECT_EQ(Targets(), std::vector<std::string>{"/soft/qamrotix/php/index.php?zh=&mm=1&sc="});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"成功|退出登陆成功！"});
  EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes[0].owner, nullptr);
  // Nothing of the login window and nothing on disk changes.
  EXPECT_EQ(window->账号编辑框->text(), U("qx01"));
  EXPECT_EQ(window->密码编辑框->text(), U("12345"));
  EXPECT_EQ(ReadSavedFile(CredentialsPath()), savedBefore);
  // Logging out again while logged out does the same.
  boxes.clear();
  ChooseLogout();
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"成功|退出登陆成功！"});
}

}  // namespace

namespace {

using LoginWorkerShutdownTest = AccountTest;

// Fails the test binary instead of letting it hang when a step never returns.
class Watchdog {
 public:
  // thread_ is declared last, so it starts only after what_, the mutex, the condition and done_
  // exist. It then waits up to 30 seconds for the destructor.
  explicit Watchdog(const char* what) : what_(what), thread_([this] { Watch(); }) {}
  // done_ is set under the lock before notifying, so the watch ends even if the destructor runs
  // before the wait has begun.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wake-ups. Only a timeout with done_ still false
    // aborts, ending the whole binary with a message naming the step.
    if (!wake_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) {
      std::fprintf(stderr, "hung: %s\n", what_);
      std::abort();
    }
  }
  const char* what_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// Closes the main window from inside the first rowsInserted of the past-draws list, while the
// window thread is filling it for the worker. The close is queued so it runs after the current
// insertion returns, and the closed flag stops later insertions from queueing more closes.
TEST_F(LoginWorkerShutdownTest, ClosingTheMainWindowWhileTheWorkerFillsItsListsDoesNotHang) {
  StartProgram();
  LoginWindow* window = Login();
  Arrange(1);
  window->账号编辑框->setText("qx01");
  window->密码编辑框->setText("12345");
  Main()->show();
  // The close arrives while the window thread fills the past draws the
  // worker fetched, with the worker waiting for that fill.
  bool closed = false;
  QObject::connect(Main()->往期号列表框->model(), &QAbstractItemModel::rowsInserted, Main(), [&] {
    if (closed) return;
    closed = true;
    QMetaObject::invokeMethod(
        Main(), [this] { Main()->close(); }, Qt::QueuedConnection);
  });
  // The watchdog is created before the click, so its 30 seconds cover both the login and the wait.
  Watchdog watchdog("closing the main window during the worker's fill");
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  WaitForWorker();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(Main()->isVisible());
  // The login still completes with its welcome box even though the window was closed.
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"已登陆|welcome"});
}

}  // namespace
