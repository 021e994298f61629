#include "server/http/log.h"

#include <unistd.h>

#include <chrono>

namespace qx {

namespace {
void WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(2, text.data() + done, text.size() - done);
    if (n <= 0) return;  // stderr closed: the log is lost, the server goes on
    done += size_t(n);
  }
}
}  // namespace

RequestLog::RequestLog(bool enabled) : enabled_(enabled) {
  if (enabled_) writer_ = std::thread([this] { Run(); });
}

RequestLog::~RequestLog() {
  if (!enabled_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void RequestLog::Line(std::string_view line) {
  if (!enabled_) return;
  bool full;
  {
    std::lock_guard lock(mutex_);
    // A stalled stderr must not grow memory without bound: drop lines then.
    if (pending_.size() > 8 * 1024 * 1024) return;
    pending_.append(line);
    pending_ += '\n';
    full = pending_.size() > 64 * 1024;
  }
  if (full) wake_.notify_one();
}

void RequestLog::Run() {
  std::string batch;
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait_for(lock, std::chrono::milliseconds(50));
    batch.swap(pending_);
    bool stop = stopping_;
    lock.unlock();
    WriteAll(batch);
    batch.clear();
    lock.lock();
    if (stop && pending_.empty()) return;
  }
}

}  // namespace qx
