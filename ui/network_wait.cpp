#include "ui/network_wait.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <atomic>
#include <cassert>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "ui/window_thread.h"

namespace {

const char kRunsDuringWaits[] = "qxRunsDuringWaits";

// One request and its answer, shared by the waiting window thread and the
// request's own thread: either may end first (the window stops waiting when
// the program quits).
struct Exchange {
  std::function<Bytes()> request;
  RequestAbort abort;
  std::mutex mutex;  // guards what follows
  Bytes answer;
  bool done = false;
  QEventLoop* loop = nullptr;  // set while the window thread waits in it
};

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

// The program's own timers are QTimer objects and the helpers behind
// QTimer::singleShot; Qt's widgets keep their internal timers elsewhere.
bool IsProgramTimer(const QObject* receiver) {
  if (receiver->property(kRunsDuringWaits).toBool()) return false;
  return qobject_cast<const QTimer*>(receiver) != nullptr ||
         qstrcmp(receiver->metaObject()->className(), "QSingleShotTimer") == 0;
}

// Installed on the application while the window thread waits. The event
// loop's own flag keeps the window system's input queued where it is; this
// filter holds what reaches the widgets by another road (input sent straight
// to a control) and the program's timers, and hands them back in order.
class WaitGate : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (IsUserInput(event->type())) {
      held_.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
      return true;
    }
    if (event->type() == QEvent::Timer && IsProgramTimer(receiver)) {
      const int id = static_cast<QTimerEvent*>(event)->timerId();
      // A repeating timer fires again while held; it is owed one tick.
      for (const Held& held : held_) {
        if (held.receiver == receiver && held.event->type() == QEvent::Timer &&
            static_cast<QTimerEvent*>(held.event.get())->timerId() == id) {
          return true;
        }
      }
      held_.push_back({receiver, std::make_unique<QTimerEvent>(id)});
      return true;
    }
    return false;
  }

  // Posted, so they run once the handler that waited has returned (or at its
  // next event handling), in the order they came.
  void HandBack() {
    std::vector<Held> held = std::move(held_);
    held_.clear();
    for (Held& item : held) {
      if (item.receiver != nullptr) QCoreApplication::postEvent(item.receiver, item.event.release());
    }
  }

 private:
  struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  std::vector<Held> held_;
};

int waitDepth = 0;  // window thread only

WaitGate& Gate() {
  static WaitGate* gate = new WaitGate;  // lives as long as the application's filters may
  return *gate;
}

// The outermost wait shuts the gate, shows the wait cursor and holds the
// login worker's hand-offs; its end undoes all three.
class WaitScope {
 public:
  WaitScope() {
    if (waitDepth++ > 0) return;
    QCoreApplication::instance()->installEventFilter(&Gate());
    HoldHandOffs();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
  }
  ~WaitScope() {
    assert(waitDepth > 0);
    if (--waitDepth > 0) return;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
      QGuiApplication::restoreOverrideCursor();
    }
    QCoreApplication::instance()->removeEventFilter(&Gate());
    Gate().HandBack();
    ReleaseHandOffs();
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;
};

}  // namespace

Bytes WaitForAnswer(std::function<Bytes()> request) {
  if (QCoreApplication::instance() == nullptr || !OnWindowThread()) return request();
  auto exchange = std::make_shared<Exchange>();
  exchange->request = std::move(request);
  QEventLoop loop;
  exchange->loop = &loop;
  std::thread([exchange] {
    SetRequestAbort(&exchange->abort);
    Bytes answer = exchange->abort.Aborted() ? Bytes() : exchange->request();
    std::lock_guard<std::mutex> lock(exchange->mutex);
    exchange->answer = std::move(answer);
    exchange->done = true;
    // No loop: the window stopped waiting and the application may be gone.
    if (exchange->loop == nullptr) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [exchange] {
          std::lock_guard<std::mutex> lock(exchange->mutex);
          if (exchange->loop != nullptr) exchange->loop->quit();
        },
        Qt::QueuedConnection);
  }).detach();
  {
    WaitScope scope;
    // Returns early only when the application quits: every loop of the
    // thread is told to end, and a loop entered afterwards returns at once.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  std::lock_guard<std::mutex> lock(exchange->mutex);
  exchange->loop = nullptr;
  if (!exchange->done) {
    exchange->abort.Abort();
    return Bytes();
  }
  return std::move(exchange->answer);
}

std::string FetchTextWaiting(const Text& url) {
  return Utf8FromBytes(WaitForAnswer([url] { return Bytes(FetchText(url)); }));
}

Bytes HttpGetBytesWaiting(const Text& url) {
  return WaitForAnswer([url] { return HttpGetBytes(url); });
}

void RunDuringWaits(QTimer* timer) { timer->setProperty(kRunsDuringWaits, true); }

bool WaitingForAnswer() { return waitDepth > 0; }
