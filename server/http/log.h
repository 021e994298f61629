// Request log: one line per request to stderr. Lines are gathered in memory
// and written by a background thread in batches, so a busy server pays a
// short copy per request instead of a system call.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qx {

class RequestLog {
 public:
  explicit RequestLog(bool enabled);
  ~RequestLog();  // writes what is left
  void Line(std::string_view line);
  bool enabled() const { return enabled_; }

 private:
  void Run();
  bool enabled_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string pending_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace qx
