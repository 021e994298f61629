// One listening thread accepts; each connection gets its own short-lived
// thread, so a delayed or hanging answer never holds up the next request.
// Every answer closes its connection ("Connection: close"), which serves
// HTTP/1.0 and HTTP/1.1 clients alike.
#include "tests/support/canned_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tests/support/loopback_socket.h"

namespace {

// Folds only ASCII letters, which is enough for HTTP header names.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Unlisted codes still get a reason phrase, so the status line stays well formed.
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Keeps sending until everything is out. Returns false as soon as a send fails or reports zero
// bytes.
bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const long n = SendSome(fd, data.data() + sent, data.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Value of a header in a raw header block, "" if absent.
std::string HeaderIn(const std::string& raw, const std::string& name) {
  // Matching ignores case. The value has spaces and tabs trimmed from both ends, and the first
  // matching header wins.
  const std::string wanted = Lower(name);
  // The first line is the request line, so the search starts after it; a block without any CRLF
  // has no headers.
  size_t lineStart = raw.find("\r\n");
  if (lineStart == std::string::npos) return "";
  lineStart += 2;
  while (lineStart < raw.size()) {
    size_t lineEnd = raw.find("\r\n", lineStart);
    // An empty line marks the end of the headers, so the body is never scanned.
    if (lineEnd == std::string::npos || lineEnd == lineStart) break;
    std::string line = raw.substr(lineStart, lineEnd - lineStart);
    size_t colon = line.find(':');
    if (colon != std::string::npos && Lower(line.substr(0, colon)) == wanted) {
      size_t v = colon + 1;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
      size_t e = line.size();
      while (e > v && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
      return line.substr(v, e - v);
    }
    lineStart = lineEnd + 2;
  }
  return "";
}

}  // namespace

std::string CannedServer::Request::Header(const std::string& name) const {
  size_t end = raw.find("\r\n\r\n");
  // Cutting at the blank line while keeping its final CRLF lets HeaderIn read the last header line
  // without seeing the body.
  return HeaderIn(end == std::string::npos ? raw : raw.substr(0, end + 2), name);
}

std::string CannedServer::Request::QueryValue(const std::string& key) const {
  size_t pos = 0;
  // Using <= lets an empty item after a trailing "&" be visited. For "a=1&b=2", key "b" gives "2";
  // values are returned as written, without percent-decoding, and items without "=" never match.
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string item = query.substr(pos, amp - pos);
    size_t eq = item.find('=');
    if (eq != std::string::npos && item.substr(0, eq) == key) return item.substr(eq + 1);
    pos = amp + 1;
  }
  return "";
}

struct CannedServer::Impl {
  int listenFd = -1;
  int port = 0;
  // Read without the lock, but set under the lock by the destructor so condition waits cannot miss
  // the change.
  std::atomic<bool> stopping{false};
  std::thread acceptThread;

  mutable std::mutex mutex;  // guards everything below
  mutable std::condition_variable changed;
  std::map<std::string, Answer> answers;
  Handler handler;
  std::vector<Request> requests;

  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Connection> connections;  // touched by the accept thread and the destructor only

  void AcceptLoop();
  void Serve(int fd);
  bool ReadRequest(int fd, std::string& raw);
  Answer AnswerFor(const Request& request);
  // Sleeps up to ms (forever when ms < 0) or until the server stops.
  void Wait(int ms);
};

// Waiting on `changed` under `mutex` means the destructor's notify wakes delayed and hanging
// answers at once.
void CannedServer::Impl::Wait(int ms) {
  std::unique_lock<std::mutex> lock(mutex);
  auto stopped = [this] { return stopping.load(); };
  if (ms < 0) {
    changed.wait(lock, stopped);
  } else {
    changed.wait_for(lock, std::chrono::milliseconds(ms), stopped);
  }
}

void CannedServer::Impl::AcceptLoop() {
  // Polling in 50 ms steps lets the loop see `stopping` without a blocking accept.
  while (!stopping) {
    const bool ready = WaitReadable(listenFd, 50);
    // Reap connections whose threads have finished.
    for (auto it = connections.begin(); it != connections.end();) {
      // `done` is set only after Serve returns, so join here never blocks for long.
      if (it->done->load()) {
        it->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
    if (!ready) continue;
    int fd = AcceptConnection(listenFd);
    if (fd < 0) continue;
    // The flag is shared by the list entry and the thread, so it stays valid whichever side
    // finishes first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    connections.push_back({std::thread([this, fd, done] {
                             Serve(fd);
                             done->store(true);
                           }),
                           done});
  }
  // On shutdown every connection thread is joined; their waits end because `stopping` is set.
  for (auto& c : connections) c.thread.join();
  connections.clear();
}

// Reads the request line, the headers and a body of Content-Length bytes.
bool CannedServer::Impl::ReadRequest(int fd, std::string& raw) {
  // `wanted` is the total size, headers plus body, known once the blank line is found.
  size_t headerEnd = std::string::npos;
  size_t wanted = 0;
  bool continued = false;
  char buffer[4096];
  while (!stopping) {
    if (headerEnd == std::string::npos) {
      headerEnd = raw.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        std::string head = raw.substr(0, headerEnd + 2);
        wanted =
            headerEnd + 4 + static_cast<size_t>(std::strtoul(HeaderIn(head, "Content-Length").c_str(), nullptr, 10));
        // "100 Continue" is sent at most once, and only while the body is still missing.
        if (!continued && Lower(HeaderIn(head, "Expect")) == "100-continue" && raw.size() < wanted) {
          continued = true;
          SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        }
      }
    }
    if (headerEnd != std::string::npos && raw.size() >= wanted) return true;
    // Short polls let the read give up soon after the server starts stopping.
    if (!WaitReadable(fd, 50)) continue;
    const long n = ReceiveSome(fd, buffer, sizeof buffer);
    // When the peer closes, any data read so far is still served as a request.
    if (n <= 0) return headerEnd != std::string::npos || !raw.empty();
    raw.append(buffer, static_cast<size_t>(n));
  }
  return false;
}

CannedServer::Answer CannedServer::Impl::AnswerFor(const Request& request) {
  Handler h;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The handler, when set, replaces the path table. It is copied under the lock and then run
    // outside it.
    h = handler;
    if (!h) {
      // The table is keyed by path alone, so the query string does not affect the lookup.
      auto it = answers.find(request.path);
      if (it != answers.end()) return it->second;
      Answer missing;
      missing.status = 404;
      missing.body = "404 Not Found: " + request.path;
      return missing;
    }
  }
  return h(request);  // outside the lock: the handler may call back into the server
}

void CannedServer::Impl::Serve(int fd) {
  std::string raw;
  if (!ReadRequest(fd, raw)) {
    CloseSocket(fd);
    return;
  }
  Request request;
  request.raw = raw;
  size_t lineEnd = raw.find("\r\n");
  // For "GET /a?b=1 HTTP/1.1", the first and last spaces bound the target "/a?b=1". With only one
  // space, the target is the rest of the line; with no space, method and target stay empty.
  std::string line = raw.substr(0, lineEnd);
  size_t sp1 = line.find(' ');
  size_t sp2 = line.rfind(' ');
  if (sp1 != std::string::npos) {
    request.method = line.substr(0, sp1);
    request.target = sp2 > sp1 ? line.substr(sp1 + 1, sp2 - sp1 - 1) : line.substr(sp1 + 1);
  }
  size_t q = request.target.find('?');
  // When there is no "?", substr with npos keeps the whole target as the path.
  request.path = request.target.substr(0, q);
  request.query = q == std::string::npos ? "" : request.target.substr(q + 1);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The request is recorded and waiters are woken before any answer is chosen, so
    // WaitForRequests also sees requests whose answers hang.
    requests.push_back(request);
  }
  changed.notify_all();

  Answer answer = AnswerFor(request);
  if (answer.hang) {
    // A hanging answer waits until the server stops and then closes without sending anything.
    Wait(-1);
  } else if (answer.delayMs > 0) {
    Wait(answer.delayMs);
  }
  // `close` drops the connection without a reply, and a server that is stopping sends nothing
  // either.
  if (!answer.close && !answer.hang && !stopping) {
    auto has = [&answer](const char* name) {
      return std::any_of(answer.headers.begin(), answer.headers.end(), [name](const auto& h) {
        return Lower(h.first) == Lower(name);
      });
    };
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
    // Default headers are added only when the answer does not already give them, compared without
    // regard to case.
    if (!has("Content-Type")) out += "Content-Type: text/plain; charset=utf-8\r\n";
    if (!has("Content-Length")) out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    if (!has("Connection")) out += "Connection: close\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    // HEAD gets the same headers, Content-Length included, but no body.
    if (request.method != "HEAD") out += answer.body;
    SendAll(fd, out);
    // Closing our sending side while still reading lets the client see end-of-stream before the
    // socket is closed.
    ShutdownSending(fd);
    // Let the client read everything before the socket goes away.
    char drain[512];
    // Drains for at most 20 × 50 ms, about one second, and stops early once the client closes.
    for (int i = 0; i < 20 && !stopping; ++i) {
      if (WaitReadable(fd, 50) && ReceiveSome(fd, drain, sizeof drain) <= 0) break;
    }
  }
  CloseSocket(fd);
}

CannedServer::CannedServer() : impl_(new Impl) {
  // The chosen port is written into impl_->port.
  impl_->listenFd = ListenOnLoopback(&impl_->port);
  if (impl_->listenFd < 0) {
    // impl_ is freed here because the destructor never runs when a constructor throws.
    delete impl_;
    throw std::runtime_error("canned server: cannot listen on 127.0.0.1");
  }
  impl_->acceptThread = std::thread([this] { impl_->AcceptLoop(); });
}

CannedServer::~CannedServer() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Set under the mutex so that waiters which have checked `stopping` but not yet slept cannot
    // miss the notify.
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  // Joining the accept thread also joins every connection thread, so the listening socket is
  // closed only after no thread uses it.
  impl_->acceptThread.join();
  CloseSocket(impl_->listenFd);
  delete impl_;
}

int CannedServer::Port() const { return impl_->port; }

std::string CannedServer::Base() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

Text CannedServer::BaseText() const { return Text(Base()); }

// Replaces any earlier answer for this exact path; it has no effect while a handler is set.
void CannedServer::Set(const std::string& path, Answer answer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->answers[path] = std::move(answer);
}

void CannedServer::Set(const std::string& path, const std::string& body) {
  Answer answer;
  answer.body = body;
  Set(path, std::move(answer));
}

// Once set, every request goes to this handler and the path table is bypassed.
void CannedServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

// Returns a copy, so callers can read it while new requests arrive.
std::vector<CannedServer::Request> CannedServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

std::vector<std::string> CannedServer::Targets() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<std::string> targets;
  // The targets keep their query strings, unlike the paths used for lookup.
  for (const auto& r : impl_->requests) targets.push_back(r.target);
  return targets;
}

void CannedServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->requests.clear();
}

// Counts requests since the last ClearRequests. Returns false if fewer than n arrived within
// timeoutMs; Serve's notify after each recorded request rechecks the count.
bool CannedServer::WaitForRequests(size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, n] {
    return impl_->requests.size() >= n;
  });
}
