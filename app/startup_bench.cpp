/*
 * Measures one start when QAMROTIX_BENCH is exactly 1. A filter on the main window catches its
 * first paint, then prints the elapsed time, resident memory, the start-up tick's duration and the
 * past-draw count as key=value lines, and quits. Times use the realtime clock so they can be
 * compared with a T0 taken in another process.
 */
#include "app/startup_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "app/startup.h"
#include "ui/browser_box.h"

namespace {

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Seconds and nanoseconds are folded into one count; for example, 2 s and 5 ns give 2000000005.
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the spaces after the six-character prefix and stops at the unit, so "VmRSS:
    // 1234 kB" gives 1234. The result is -1 when the file or the line is missing.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(MainWindow* window, long long startNs) : QObject(window), window_(window), startNs_(startNs) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Queued: runs once this paint has been done.
      QTimer::singleShot(0, this, [this] { Painted(); });
    }
    return false;
  }

 private:
  void Painted() {
    const double paintMs = (NowNs() - startNs_) / 1e6;
    std::printf("first_paint_ms=%.1f\nrss_after_paint_kb=%ld\n", paintMs, ResidentKb());
    QElapsedTimer tick;
    tick.start();
    StartupTick();
    const long long tickMs = tick.elapsed();
    // The statistics page loads in the background; wait for it, bounded.
    QElapsedTimer wait;
    wait.start();
    // Events are pumped in 20 ms slices so the page can load. After 5000 ms the figures are
    // printed whether or not it has loaded.
    while (!window_->统计超文本浏览框->Loaded() && wait.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::printf("tick_ms=%lld\nrss_after_tick_kb=%ld\nlist_items=%d\n",
                tickMs,
                ResidentKb(),
                window_->往期号列表框->count());
    std::fflush(stdout);
    // The event loop is quit right after the figures are flushed, so the measured run ends here.
    QCoreApplication::quit();
  }
  MainWindow* window_;
  long long startNs_;
  bool seen_ = false;
};

}  // namespace

bool WatchStartForBenchmark(MainWindow* window) {
  const char* enabled = std::getenv("QAMROTIX_BENCH");
  if (enabled == nullptr || std::string(enabled) != "1") return false;
  const char* t0 = std::getenv("QAMROTIX_BENCH_T0");
  // Without T0 the clock starts here, after the window was built, so the printed paint time covers
  // less of the start.
  const long long startNs = t0 != nullptr ? std::atoll(t0) : NowNs();
  window->installEventFilter(new FirstPaintWatch(window, startNs));
  return true;
}
