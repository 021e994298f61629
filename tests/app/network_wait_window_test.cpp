// The main window while a request waits for its answer: it paints and runs
// the timers marked for the wait, while clicks, the program's other timers
// and the login worker's hand-offs wait for the answer and then run in
// order; closing it ends the wait and the program at once.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/main_window.h"
#include "lottery/past_draws_view.h"
#include "net/http_client.h"
#include "tests/support/canned_server.h"
#include "tests/support/program_fixture.h"
#include "ui/browser.h"
#include "ui/network_wait.h"
#include "ui/results_grid.h"
#include "ui/window_thread.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

const char kDrawsPath[] = "/soft/qamrotix/php/index.php";

// Past draws at once; the recommendation's answer held until Release() (or
// never, when hang is set).
struct HoldingServer {
  CannedServer server;
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  bool hang = false;
  HoldingServer() {
    server.SetHandler([this](const CannedServer::Request& request) {
      CannedServer::Answer answer;
      if (request.path != kDrawsPath) {
        answer.status = 404;
      } else if (request.QueryValue("kz") != "2") {
        answer.body = "2020001*01020304050601*2020-01-01|2020002*07080910111202*2020-01-03";
      } else if (hang) {
        answer.hang = true;
      } else {
        // Bounded, so a window that cannot wait fails the test instead of
        // hanging it: the answer would then come while nothing ran.
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
        answer.body = "A*B*C*D|E*F*G*H";
      }
      return answer;
    });
  }
  ~HoldingServer() { Release(); }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    released.notify_all();
  }
  bool RecommendationArrived() const {
    for (const std::string& target : server.Targets()) {
      if (target.find("kz=2") != std::string::npos) return true;
    }
    return false;
  }
};

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class NetworkWait : public ::testing::Test {
 protected:
  void SetUp() override {
    FetchPastDraws("", "1", "");
    ASSERT_TRUE(window->推荐号码按钮->isEnabled());
    window->installEventFilter(&paints);
  }
  HoldingServer site;
  ProgramFixture fixture{site.server.Base()};
  MainWindow* window = fixture.Start(true);
  PaintCounter paints;
};

}  // namespace

TEST_F(NetworkWait, WindowPaintsWhileInputTimersAndHandOffsWaitForTheAnswer) {
  struct Seen {
    bool timerTicked = false;
    int paintsAtUpdate = -1;
    int paintsAfterUpdate = -1;
    int openedWhileWaiting = 99;
    bool programTimerFired = false;
    bool programTimerFiredWaiting = true;
    bool handOffRan = false;
    bool handOffRanWaiting = true;
    int clickHandled = 0;
    Text firstCellAtClick;
  } seen;
  // Clicks are handed back once the answer is in: the first cell of the
  // answer is already in the grid when the click's handler runs.
  SetBrowserOpener([&](const Text&) {
    ++seen.clickHandled;
    seen.firstCellAtClick = window->推荐结果表格->CellText(1, 1);
  });
  std::thread worker;
  int step = 0;
  QTimer watch;
  RunDuringWaits(&watch);
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!WaitingForAnswer() || !site.RecommendationArrived()) return;
    seen.timerTicked = true;
    if (step == 0) {
      seen.paintsAtUpdate = paints.paints;
      window->update();
      // A click on another control: its handler opens the maker's site.
      QTest::mouseClick(window->版权标签, Qt::LeftButton);
      QTimer::singleShot(1, window, [&] {
        seen.programTimerFired = true;
        seen.programTimerFiredWaiting = WaitingForAnswer();
      });
      worker = std::thread([&] {
        RunOnWindowThread([&] {
          seen.handOffRan = true;
          seen.handOffRanWaiting = WaitingForAnswer();
        });
      });
      step = 1;
    } else if (paints.paints > seen.paintsAtUpdate) {
      // Several ticks after the click and the program's timer were due.
      seen.paintsAfterUpdate = paints.paints;
      seen.openedWhileWaiting = seen.clickHandled;
      site.Release();
      watch.stop();
    }
  });
  watch.start();
  QTest::mouseClick(window->推荐号码按钮, Qt::LeftButton);

  EXPECT_TRUE(seen.timerTicked);
  EXPECT_GT(seen.paintsAfterUpdate, seen.paintsAtUpdate);
  EXPECT_EQ(seen.openedWhileWaiting, 0);
  EXPECT_EQ(fixture.Titles(), (std::vector<std::string>{"荐号成功"}));
  EXPECT_TRUE(
      ProgramFixture::WaitFor([&] { return seen.clickHandled == 1 && seen.programTimerFired && seen.handOffRan; }));
  EXPECT_EQ(seen.firstCellAtClick, "A");
  if (worker.joinable()) worker.join();
  EXPECT_FALSE(seen.programTimerFiredWaiting);
  EXPECT_FALSE(seen.handOffRanWaiting);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(NetworkWait, ClosingTheWindowDuringAWaitEndsTheProgram) {
  site.hang = true;
  SetHttpTimeouts({60000, 60000});
  QObject::connect(window, &MainWindow::Closed, qApp, &QApplication::quit, Qt::QueuedConnection);
  bool closed = false;
  Qt::CursorShape cursorWhileWaiting = Qt::ArrowCursor;
  QElapsedTimer sinceClose;
  QTimer watch;
  RunDuringWaits(&watch);
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (closed || !WaitingForAnswer() || !site.RecommendationArrived()) return;
    if (QApplication::overrideCursor() != nullptr) cursorWhileWaiting = QApplication::overrideCursor()->shape();
    closed = true;
    sinceClose.start();
    window->close();
  });
  watch.start();
  // Ends the test's loop should the close never come (a window that cannot
  // wait); held, like every program timer, while the window waits.
  QTimer fallback;
  fallback.setSingleShot(true);
  QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::quit(); });
  fallback.start(40000);
  QTimer::singleShot(0, window, [this] { window->推荐号码按钮->click(); });
  QApplication::exec();
  const qint64 closeToExit = sinceClose.elapsed();
  SetHttpTimeouts(DefaultHttpTimeouts());

  EXPECT_TRUE(closed);
  EXPECT_EQ(cursorWhileWaiting, Qt::WaitCursor);
  // The close ended the wait, not a time-out: the program is done within
  // the second a player gives it (a few milliseconds here).
  EXPECT_LT(closeToExit, 1000);
  EXPECT_FALSE(WaitingForAnswer());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// What Windows asks before it marks a window "not responding" and greys it:
// a WM_NULL sent with SendMessageTimeout, which a waiting window answers
// within the second.
TEST_F(NetworkWait, WindowAnswersTheSystemDuringAWait) {
#ifndef _WIN32
  GTEST_SKIP() << "a Windows message";
#else
  if (QGuiApplication::platformName() != "windows") GTEST_SKIP() << "needs the windows platform";
  const HWND hwnd = reinterpret_cast<HWND>(window->winId());
  const int kProbes = 5;
  std::atomic<int> answered{0};
  std::atomic<bool> probed{false};
  std::thread prober;
  QTimer watch;
  RunDuringWaits(&watch);
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!WaitingForAnswer() || !site.RecommendationArrived()) return;
    if (!prober.joinable()) {
      prober = std::thread([&] {
        for (int i = 0; i < kProbes; ++i) {
          DWORD_PTR result = 0;
          if (SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &result) != 0) ++answered;
        }
        probed = true;
      });
    } else if (probed) {
      site.Release();
      watch.stop();
    }
  });
  watch.start();
  QTest::mouseClick(window->推荐号码按钮, Qt::LeftButton);
  if (prober.joinable()) prober.join();
  EXPECT_TRUE(probed);
  EXPECT_EQ(answered, kProbes);
#endif
}
