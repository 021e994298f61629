// The main window's event loop while 推荐号码 waits for a loopback server that
// accepts at once and answers only after SECONDS: the longest stretch the loop
// went without turning (gaps between the ticks of a 10 ms timer marked to run
// during waits) and how long repaint requests took to be painted. On Windows
// a second thread also sends the window WM_NULL with SendMessageTimeout (1 s),
// as the system does before it marks a window "not responding".
//   client_wait_bench [SECONDS] [blocking|close]
// "blocking" makes the same request straight on the window thread, as every
// request was made before the window learned to wait: the figures to compare.
// "close" closes the main window one second into the wait, as the player
// would, and times how long the program takes from there to the end of main.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "lottery/past_draws_view.h"
#include "net/http_client.h"
#include "tests/support/canned_server.h"
#include "ui/documents_folder.h"
#include "ui/fonts.h"
#include "ui/message_box.h"
#include "ui/network_wait.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

const char kDrawsPath[] = "/soft/qamrotix/php/index.php";
const int kTickMs = 10;

class PaintClock : public QObject {
 public:
  explicit PaintClock(const QElapsedTimer& clock) : clock_(clock) {}
  void Request(QWidget* window) {
    if (requestedAt_ >= 0) return;
    requestedAt_ = clock_.nsecsElapsed();
    window->update();
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && requestedAt_ >= 0) {
      latenciesMs.push_back((clock_.nsecsElapsed() - requestedAt_) / 1e6);
      requestedAt_ = -1;
    }
    return false;
  }
  std::vector<double> latenciesMs;

 private:
  const QElapsedTimer& clock_;
  qint64 requestedAt_ = -1;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const std::string mode = argc > 2 ? argv[2] : "waiting";
  const bool blocking = mode == "blocking";
  QTemporaryDir home;
  CannedServer server;
  server.SetHandler([seconds](const CannedServer::Request& request) {
    CannedServer::Answer answer;
    if (request.path != kDrawsPath) {
      answer.status = 404;
    } else if (request.QueryValue("kz") == "2") {
      answer.delayMs = seconds * 1000;
      answer.body = "01 02 03 04 05 06*01|07 08 09 10 11 12*02";
    } else {
      answer.body = "2020001*01020304050601*2020-01-01|2020002*07080910111202*2020-01-03";
    }
    return answer;
  });
  qputenv("QAMROTIX_SITE_URL", QByteArray::fromStdString(server.Base()));
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  QApplication application(argc, argv);
  InstallChineseFonts();
  SetDocumentsFolder(home.path() + "/Documents");
  SetBoxResponder([](const BoxRecord&) { return BoxAnswer::Ok; });

  auto* window = new MainWindow();
  window->show();
  (void)QTest::qWaitForWindowExposed(window);
  FetchPastDraws("", "1", "");
  window->初始化时钟->stop();  // its tick would only add requests of its own

  QElapsedTimer clock;
  clock.start();
  PaintClock paints(clock);
  window->installEventFilter(&paints);
  std::vector<qint64> ticksNs;
  bool measuring = false;
  QTimer tick;
  RunDuringWaits(&tick);
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(kTickMs);
  qint64 closedAt = -1;
  if (mode == "close") {
    QObject::connect(window, &MainWindow::Closed, &application, &QApplication::quit, Qt::QueuedConnection);
  }
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!measuring) return;
    if (mode == "close" && closedAt < 0 && clock.nsecsElapsed() - ticksNs.front() > 1000000000LL) {
      closedAt = clock.nsecsElapsed();
      window->close();
      return;
    }
    ticksNs.push_back(clock.nsecsElapsed());
    paints.Request(window);
  });

  std::atomic<bool> probing{false}, proberDone{true};
  std::atomic<int> probes{0}, probeFailures{0};
  std::mutex unansweredMutex;
  std::vector<double> unansweredAtMs;  // when each unanswered probe was sent
  std::atomic<long long> probeMaxUs{0};
  std::thread prober;
#ifdef _WIN32
  if (QGuiApplication::platformName() == "windows") {
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    probing = true;
    proberDone = false;
    prober = std::thread([&, hwnd] {
      while (probing) {
        const double sentAtMs = clock.nsecsElapsed() / 1e6;
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        DWORD_PTR result = 0;
        const bool answered = SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &result) != 0;
        QueryPerformanceCounter(&end);
        const long long us = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
        ++probes;
        if (!answered) {
          ++probeFailures;
          std::lock_guard<std::mutex> lock(unansweredMutex);
          unansweredAtMs.push_back(sentAtMs);
        }
        if (us > probeMaxUs) probeMaxUs = us;
        Sleep(100);
      }
      proberDone = true;
    });
  }
#endif

  double waitMs = 0;
  QTimer::singleShot(0, window, [&] {
    measuring = true;
    const qint64 start = clock.nsecsElapsed();
    ticksNs.push_back(start);
    paints.Request(window);
    if (blocking) {
      (void)FetchText(Text(server.Base() + kDrawsPath + "?zh=&mm=1&sc=1&kz=2"));
    } else {
      window->推荐号码按钮->click();
    }
    const qint64 end = clock.nsecsElapsed();
    ticksNs.push_back(end);
    measuring = false;
    waitMs = (end - start) / 1e6;
    // The probe covers the time the program runs its loop: its last message
    // is answered here, not left to time out while main joins the prober.
    probing = false;
    while (!proberDone) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::quit();
  });
  tick.start();
  QApplication::exec();
  probing = false;
  if (prober.joinable()) prober.join();

  std::vector<double> gapsMs;
  for (size_t i = 1; i < ticksNs.size(); ++i) gapsMs.push_back((ticksNs[i] - ticksNs[i - 1]) / 1e6);
  std::printf("platform=%s mode=%s server_delay_s=%d\n",
              qPrintable(QGuiApplication::platformName()),
              mode.c_str(),
              seconds);
  std::printf("wait_ms=%.0f ticks=%zu\n", waitMs, ticksNs.size() - 2);
  std::printf("tick_gap_ms median=%.1f p99=%.1f max=%.1f (timer %d ms)\n",
              Percentile(gapsMs, 0.5),
              Percentile(gapsMs, 0.99),
              Percentile(gapsMs, 1.0),
              kTickMs);
  std::printf("repaint_ms median=%.1f max=%.1f answered=%zu\n",
              Percentile(paints.latenciesMs, 0.5),
              Percentile(paints.latenciesMs, 1.0),
              paints.latenciesMs.size());
  if (probes > 0) {
    std::printf("wm_null probes=%d unanswered_in_1s=%d max_ms=%.1f\n",
                probes.load(),
                probeFailures.load(),
                probeMaxUs.load() / 1e3);
    for (double at : unansweredAtMs) std::printf("wm_null unanswered sent_at_ms=%.0f\n", at - ticksNs.front() / 1e6);
  }
  delete window;
  if (closedAt >= 0) std::printf("close_at_ms=%.0f\n", (closedAt - ticksNs.front()) / 1e6);
  if (closedAt >= 0) std::printf("close_to_exit_ms=%.1f\n", (clock.nsecsElapsed() - closedAt) / 1e6);
  return 0;
}
