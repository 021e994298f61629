// A canned-answer HTTP server on 127.0.0.1 for tests: it records the raw
// bytes of every request and answers what the test told it for each path.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/text.h"

class CannedServer {
 public:
  struct Request {
    std::string raw;                                       // request line, headers and body exactly as received
    std::string method;                                    // "GET"
    std::string target;                                    // "/soft/qamrotix/php/index.php?zh=&mm=1&sc="
    std::string path;                                      // target up to "?"
    std::string query;                                     // after "?", "" when none
    std::string Header(const std::string& name) const;     // case-insensitive, "" if absent
    std::string QueryValue(const std::string& key) const;  // raw value as sent
  };
  struct Answer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers
    int delayMs = 0;                                           // wait before answering
    bool hang = false;                                         // accept, read, never answer (until the server stops)
    bool close = false;                                        // close the connection without any answer
  };
  using Handler = std::function<Answer(const Request&)>;

  CannedServer();   // listens on an ephemeral port at once
  ~CannedServer();  // stops and joins its thread
  CannedServer(const CannedServer&) = delete;
  CannedServer& operator=(const CannedServer&) = delete;

  int Port() const;
  std::string Base() const;  // "http://127.0.0.1:PORT"
  Text BaseText() const;     // the same, as the client's text

  // Answer for an exact path (the target without its query).
  void Set(const std::string& path, Answer answer);
  void Set(const std::string& path, const std::string& body);
  // Called for every request before the path table; return std::nullopt-like
  // behaviour by leaving it unset. A handler set here wins over Set().
  void SetHandler(Handler handler);

  std::vector<Request> Requests() const;
  std::vector<std::string> Targets() const;  // targets of the requests, in order
  void ClearRequests();
  // Waits until at least n requests have arrived; false on time-out.
  bool WaitForRequests(size_t n, int timeoutMs) const;

 private:
  struct Impl;
  Impl* impl_;
};
