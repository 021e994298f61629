/*
 * Drives the whole client under a test. The constructor points the site address and the home
 * folders at the test's choices, saving each old environment value. It also installs a box
 * responder and a browser opener that record into the fixture. Start then builds the main window.
 * The destructor undoes these steps in order: pending events, the login worker, the window, the
 * program-wide values, the hooks, and finally the environment. WaitFor keeps Qt events flowing
 * while a test waits.
 */
#include "tests/support/program_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <cstdlib>

#include "account/login_worker.h"
#include "app/app_values.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "lottery/lottery_values.h"
#include "net/codepage.h"
#include "tests/support/test_environment.h"
#include "ui/browser.h"
#include "ui/documents_folder.h"

namespace {

// For YesNo the answer is No and for OkCancel it is Cancel. Ok breaks out to the final return,
// which also covers any value the switch does not name.
BoxAnswer HarmlessAnswer(const BoxRecord& box) {
  switch (box.buttons) {
    case BoxButtons::YesNo:
      return BoxAnswer::No;
    case BoxButtons::OkCancel:
      return BoxAnswer::Cancel;
    case BoxButtons::Ok:
      break;
  }
  return BoxAnswer::Ok;
}

}  // namespace

std::string Utf8(const Text& text) { return LocalToUtf8(text); }

// HOME and both XDG folders point into the temporary directory, so settings and data files written
// by the program stay out of the real home.
ProgramFixture::ProgramFixture(const std::string& siteUrl) {
  const std::string home = home_.path().toStdString();
  const std::map<std::string, std::string> environment = {
      {"QAMROTIX_SITE_URL", siteUrl},
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_DATA_HOME", home + "/.local/share"},
  };
  for (const auto& [name, value] : environment) {
    const char* old = std::getenv(name.c_str());
    // An unset variable is saved as nullopt; the destructor restores it as an empty value.
    savedEnvironment_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    SetEnvironment(name.c_str(), value);
  }
  SetDocumentsFolder(QString::fromStdString(home + "/Documents"));
  // Each box is recorded first, then handed to onBox, then answered, so onBox already finds it in
  // Boxes(). The lambda captures this, so the fixture must outlive every box shown.
  SetBoxResponder([this](const BoxRecord& box) {
    boxes_.push_back(box);
    if (onBox) onBox(box);
    return answer ? answer(box) : HarmlessAnswer(box);
  });
  SetBrowserOpener([this](const Text& url) { opened_.push_back(url); });
}

ProgramFixture::~ProgramFixture() {
  // Hand-offs still queued for the window thread (a login worker, a page on
  // its way) run before the windows go.
  QCoreApplication::processEvents();
  // The window is deleted only after queued hand-offs have run and WaitForLoginWorker has
  // returned.
  WaitForLoginWorker();
  delete window_;  // the login and wallet windows are its children
  // Runs the events queued while the windows were being destroyed, before the program-wide values
  // they might read are reset.
  QCoreApplication::processEvents();
  ResetProgramValues();
  SetBoxResponder({});
  SetBrowserOpener({});
  SetDocumentsFolder({});
  for (const auto& [name, value] : savedEnvironment_) SetEnvironment(name.c_str(), value.value_or(""));
}

MainWindow* ProgramFixture::Start(bool show) {
  // Past issues and numbers are cleared so each test's window starts from an empty history, even
  // if an earlier test filled it.
  lotteryValues().pastIssues.clear();
  lotteryValues().pastNumbers.clear();
  window_ = new MainWindow();
  if (show) {
    window_->show();
    window_->activateWindow();
    (void)QTest::qWaitForWindowExposed(window_);
    // Waits up to 2000 ms; the result is ignored, so a slow first activation does not fail Start
    // itself.
    WaitFor([this] { return window_->FirstActivatedDone(); }, 2000);
  }
  return window_;
}

void ProgramFixture::Tick() { StartupTick(); }

std::vector<std::string> ProgramFixture::Titles() const {
  std::vector<std::string> titles;
  for (const BoxRecord& box : boxes_) titles.push_back(Utf8(box.title));
  return titles;
}

void ProgramFixture::ClearRecords() {
  boxes_.clear();
  opened_.clear();
}

// The condition is checked before the clock, so one that already holds returns true at once. Each
// round handles events for up to 20 ms and then sleeps 2 ms. With the default 5000, a condition
// that never holds gives false once more than 5000 ms have elapsed.
bool ProgramFixture::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}
