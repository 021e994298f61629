/*
 * Runs a login or password change on a detached thread, one at a time, guarded by an atomic flag.
 * Every read or change of a control or the session values is a RunOnWindowThread hand-off, so the
 * window thread must keep handling events while the worker runs. The status answer picks the
 * outcome. A login stores the session, calls the hooks, saves the credentials and binds an invite
 * account. A password change resets the session and returns the window to login mode.
 */
#include "account/login_worker.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <thread>

#include "account/account_values.h"
#include "account/login_rules.h"
#include "account/login_window.h"
#include "account/saved_login.h"
#include "account/session.h"
#include "net/codepage.h"
#include "net/encodings.h"
#include "net/http_client.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/window_thread.h"

namespace {

// Set by StartLoginWorker's exchange and cleared on the window thread after the worker body ends.
std::atomic<bool> workerRunning{false};

void InformationBox(const Text& title, const Text& text) {
  ShowMessageBox(BoxIcon::Information, BoxButtons::Ok, title, text, AccountBoxOwner());
}

void StopBox(const Text& title, const Text& text) {
  ShowMessageBox(BoxIcon::Stop, BoxButtons::Ok, title, text, AccountBoxOwner());
}

// Controls are read on the window thread only; the text is copied there and handed back.
Text EditText(QLineEdit* edit) {
  Text text;
  RunOnWindowThread([&] { text = FromQt(edit->text()); });
  return text;
}

// Locks every input, including the button, for the whole request; LoginWorker re-enables them
// after every outcome.
void SetInputEnabled(LoginWindow* window, bool enabled) {
  RunOnWindowThread([&] {
    for (QWidget* control : {static_cast<QWidget*>(window->账号编辑框),
                             static_cast<QWidget*>(window->密码编辑框),
                             static_cast<QWidget*>(window->确认密码编辑框),
                             static_cast<QWidget*>(window->邀请码编辑框),
                             static_cast<QWidget*>(window->自动登录选择框),
                             static_cast<QWidget*>(window->记住密码选择框),
                             static_cast<QWidget*>(window->修改密码按钮),
                             static_cast<QWidget*>(window->注册登录按钮)}) {
      control->setEnabled(enabled);
    }
  });
}

// The window's copies of title, code and base, read on the window thread,
// where the menu may replace them while the worker runs.
struct LoginCopies {
  Text title, code, base;
};
LoginCopies CopiesOf(LoginWindow* window) {
  LoginCopies copies;
  RunOnWindowThread([&] {
    copies.title = window->loginTitle;
    copies.code = window->loginCode;
    copies.base = window->loginBase;
  });
  return copies;
}

// The answer bytes are read as UTF-8 and turned into the code page 936 text that the rules
// compare.
Text FetchAnswer(const Text& url) { return Utf8ToLocal(Utf8FromBytes(HttpGetBytes(url))); }

void LoggedIn(LoginWindow* window, const StatusAnswer& answer) {
  RunOnWindowThread([&] { window->hide(); });
  // The session values hold the query forms, while SaveCredentials below gets the plain typed
  // text.
  const Text account = EncodeCredential(EditText(window->账号编辑框));
  const Text password = EncodeCredential(EditText(window->密码编辑框));
  // The window thread reads the session values at any time (a recommendation,
  // the wallet): they change only there.
  RunOnWindowThread([&] {
    accountValues().sessionAccount = account;
    accountValues().sessionPassword = password;
  });
  const AccountHooks& hooks = accountHooks();
  if (hooks.fetchPastDraws) hooks.fetchPastDraws(account, password, "");
  SaveCredentials(EditText(window->账号编辑框), EditText(window->密码编辑框));
  InformationBox(Local("已登陆"), answer.Field(2));
  // A third field, when present, is the depth given to fillLibraryCombo; "ok*hi*3" gives 3, and
  // "ok*hi" leaves the combo as it is.
  if (answer.fields.size() >= 3) {
    const int depth = ToInt(answer.Field(3));
    RunOnWindowThread([&hooks, depth] {
      if (hooks.fillLibraryCombo) hooks.fillLibraryCombo(depth);
    });
  }
  // Runs after the login box, so any invite result appears as a second box.
  VerifyInviteAccount();
}

void PasswordChanged(LoginWindow* window, const StatusAnswer& answer) {
  // The session is dropped, and the window goes back to login mode with copies read on the window
  // thread, since this SetupLoginWindow call comes from the worker.
  ResetSession();
  InformationBox(Local("已修改"), answer.Field(2));
  const LoginCopies copies = CopiesOf(window);
  SetupLoginWindow(1, copies.title, copies.code, copies.base);
}

}  // namespace

void LoginWorker(const Text& kind) {
  LoginWindow* window = accountValues().loginWindow;
  if (window == nullptr) return;
  SetInputEnabled(window, false);
  const LoginCopies copies = CopiesOf(window);
  const Text url =
      LoginRequestUrl(copies.base, kind, EditText(window->账号编辑框), EditText(window->密码编辑框), copies.code);
  // An unknown kind gives no URL and so an empty answer, which reads as a network error.
  const StatusAnswer answer = ReadStatusAnswer(url.empty() ? Text() : FetchAnswer(url));
  switch (ClassifyLoginAnswer(answer)) {
    case LoginOutcome::NetworkError:
      StopBox(Local("错误"), Local("网络错误：请重试！"));
      break;
    case LoginOutcome::Success:
      if (kind == LoginKind()) {
        LoggedIn(window, answer);
      } else if (kind == ChangePasswordKind()) {
        PasswordChanged(window, answer);
      }
      break;
    case LoginOutcome::WrongAccount:
      ResetSession();
      InformationBox(Local("登陆失败"), answer.Field(2));
      break;
    case LoginOutcome::ChangeRefused:
      ResetSession();
      InformationBox(Local("修改失败"), answer.Field(2));
      break;
    case LoginOutcome::OtherRefusal:
      ResetSession();
      break;
  }
  SetInputEnabled(window, true);
}

void VerifyInviteAccount() {
  LoginWindow* window = accountValues().loginWindow;
  if (window == nullptr) return;
  const Text invite = EditText(window->邀请码编辑框);
  // Nothing is sent for an empty box or for the untouched placeholder.
  if (invite.empty() || invite == window->invitePlaceholder) return;
  const LoginCopies copies = CopiesOf(window);
  const Text url =
      InviteBindUrl(copies.base, EditText(window->账号编辑框), EditText(window->密码编辑框), copies.code, invite);
  const StatusAnswer answer = ReadStatusAnswer(FetchAnswer(url));
  if (!answer.hasSeparator) {
    StopBox(Local("验证失败"), Local("邀请账号验证超时，请检查网络后重试！"));
    return;
  }
  // Only "cg" counts as bound; any other status shows the server's message under a failure title.
  InformationBox(answer.Field(1) == "cg" ? Local("验证成功") : Local("验证失败"), answer.Field(2));
}

bool StartLoginWorker() {
  LoginWindow* window = accountValues().loginWindow;
  if (window == nullptr) return false;
  bool expected = false;
  if (!workerRunning.compare_exchange_strong(expected, true)) return false;
  // The kind is copied on the calling thread before the thread starts, so later changes to
  // loginRequestKind do not affect this run.
  const Text kind = window->loginRequestKind;
  std::thread([kind, window] {
    LoginWorker(kind);
    // Done before the button can be clicked again: a click that found a
    // worker still running would disable the button for good.
    RunOnWindowThread([window] {
      workerRunning = false;
      window->注册登录按钮->setEnabled(true);
    });
  }).detach();
  return true;
}

bool LoginWorkerRunning() { return workerRunning; }

void WaitForLoginWorker() {
  while (workerRunning) {
    // Pumping events here lets the worker's pending hand-offs run; off the window thread, or
    // without an application, the loop only sleeps.
    if (OnWindowThread() && QCoreApplication::instance() != nullptr) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QThread::msleep(2);
  }
}
