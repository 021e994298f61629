#include "ui/window_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

bool OnWindowThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

void RunOnWindowThread(const std::function<void()>& work) {
  if (OnWindowThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

void ProcessPendingEvents() {
  if (OnWindowThread() && QCoreApplication::instance() != nullptr) {
    QCoreApplication::processEvents();
  }
}
