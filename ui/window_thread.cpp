#include "ui/window_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// A hand-off lives on the stack of the thread that waits for it.
struct HandOff {
  const std::function<void()>* work;
  bool done = false;
};

std::mutex handOffMutex;
std::condition_variable handOffDone;
std::deque<HandOff*> handOffs;
int holds = 0;  // window thread only
int owed = 0;   // runs that came while held, window thread only

// Window thread: one run per hand-off, posted when it came, so a hand-off
// never overtakes an event posted before it, nor one posted by the hand-off
// before it.
void RunHandOff() {
  if (holds > 0) {
    ++owed;
    return;
  }
  HandOff* next = nullptr;
  {
    std::lock_guard<std::mutex> lock(handOffMutex);
    if (handOffs.empty()) return;
    next = handOffs.front();
    handOffs.pop_front();
  }
  (*next->work)();
  {
    std::lock_guard<std::mutex> lock(handOffMutex);
    next->done = true;
  }
  handOffDone.notify_all();
}

void PostRunHandOff() { QMetaObject::invokeMethod(QCoreApplication::instance(), &RunHandOff, Qt::QueuedConnection); }

}  // namespace

bool OnWindowThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

void RunOnWindowThread(const std::function<void()>& work) {
  if (OnWindowThread()) {
    work();
    return;
  }
  HandOff handOff{&work};
  {
    std::lock_guard<std::mutex> lock(handOffMutex);
    handOffs.push_back(&handOff);
  }
  PostRunHandOff();
  std::unique_lock<std::mutex> lock(handOffMutex);
  handOffDone.wait(lock, [&handOff] { return handOff.done; });
}

void ProcessPendingEvents() {
  if (OnWindowThread() && QCoreApplication::instance() != nullptr) {
    QCoreApplication::processEvents();
  }
}

void HoldHandOffs() {
  assert(OnWindowThread());
  ++holds;
}

void ReleaseHandOffs() {
  assert(OnWindowThread() && holds > 0);
  if (--holds > 0) return;
  for (; owed > 0; --owed) PostRunHandOff();
}
