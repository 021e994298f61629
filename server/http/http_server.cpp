#include "server/http/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/http/address.h"
#include "server/http/heavy_lane.h"
#include "server/http/metrics.h"
#include "server/http/metrics_server.h"

namespace qx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using unix_socket = asio::local::stream_protocol;

namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(30);
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);  // after the file table ran full
constexpr int kReservedFiles = 64;  // database, log, reactors, pipes: never handed to connections
constexpr int kClientGone = 499;    // logged for a request whose client left before it was worked out

// Concrete executors instead of the type-erased default: every completion
// would otherwise go through a polymorphic wrapper.
using Executor = asio::io_context::executor_type;
template <class Protocol>
using Socket = asio::basic_stream_socket<Protocol, Executor>;

// A body that shares the cached answer instead of copying it.
struct SharedBody {
  using value_type = std::shared_ptr<const std::string>;
  static std::uint64_t size(const value_type& body) { return body ? body->size() : 0; }
  class writer {
   public:
    using const_buffers_type = asio::const_buffer;
    template <bool isRequest, class Fields>
    writer(const http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}
    void init(beast::error_code& ec) { ec = {}; }
    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      ec = {};
      if (!body_ || body_->empty()) return boost::none;
      return {{asio::const_buffer(body_->data(), body_->size()), false}};
    }

   private:
    const value_type& body_;
  };
};

// Room for the head of one request (its target and fields), used again by
// every request of a connection: the parser would otherwise take a block of
// the heap for the target and for each field. A head larger than the room
// (a browser's long cookies) takes the rest from the heap.
class HeadArena {
 public:
  void* Take(size_t bytes, size_t align) {
    const size_t at = (used_ + align - 1) & ~(align - 1);
    if (at + bytes > sizeof room_) return ::operator new(bytes);
    used_ = at + bytes;
    return room_ + at;
  }
  void Give(void* block) {
    if (block < static_cast<void*>(room_) || block >= static_cast<void*>(room_ + sizeof room_))
      ::operator delete(block);
  }
  // Only when nothing taken is in use any more: between two requests.
  void Clear() { used_ = 0; }

 private:
  alignas(std::max_align_t) char room_[1536];
  size_t used_ = 0;
};

template <class T>
struct HeadAllocator {
  using value_type = T;
  explicit HeadAllocator(HeadArena& arena) noexcept : arena(&arena) {}
  template <class U>
  HeadAllocator(const HeadAllocator<U>& other) noexcept : arena(other.arena) {}
  T* allocate(size_t n) { return static_cast<T*>(arena->Take(n * sizeof(T), alignof(T))); }
  void deallocate(T* block, size_t) noexcept { arena->Give(block); }
  template <class U>
  bool operator==(const HeadAllocator<U>& other) const noexcept {
    return arena == other.arena;
  }
  template <class U>
  bool operator!=(const HeadAllocator<U>& other) const noexcept {
    return arena != other.arena;
  }
  HeadArena* arena;
};

using Request = http::request<http::string_body, http::basic_fields<HeadAllocator<char>>>;
using RequestParser = http::request_parser<http::string_body, HeadAllocator<char>>;

class Session;

// Every open connection, in one list guarded by a mutex that only admission
// and removal take. A session marks itself idle (waiting for a request) with
// atomics, so serving a request takes no lock; the oldest idle connection is
// looked for only when a cap is reached.
class ConnectionTable {
 public:
  ConnectionTable(size_t most, size_t mostPerAddress) : most_(most), mostPerAddress_(mostPerAddress) {}

  // Room for one more connection from a client (by its limit key). At a
  // cap, the oldest idle connection (of that client, for its own cap) is
  // taken out of the table and given back to be closed. False when there is
  // no room. A connection stalled in a write counts and is never idle.
  bool Admit(const std::string& key, bool proxy, std::shared_ptr<Session>& evicted);
  // Enters a session that Admit made room for.
  void Add(Session& session);
  // The oldest idle connection, out of the table, to free a file.
  std::shared_ptr<Session> EvictOldest();
  void Remove(Session& session);
  size_t Open() {
    std::lock_guard lock(mutex_);
    return open_;
  }

 private:
  std::shared_ptr<Session> OldestIdle(const std::string* key);
  void Unlink(Session& session);
  const size_t most_, mostPerAddress_;
  std::mutex mutex_;
  size_t open_ = 0;  // admitted, including those still being set up
  std::unordered_map<std::string, size_t> perAddress_;
  Session* first_ = nullptr;
};

// What the connection table keeps of a connection, whatever its socket.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(std::string peer, std::string key, std::shared_ptr<ConnectionTable> table)
      : peer_(std::move(peer)), key_(std::move(key)), table_(std::move(table)) {}
  virtual ~Session() { table_->Remove(*this); }
  virtual void Start() = 0;
  // Closes the connection from any thread; its pending read ends.
  virtual void Evict() = 0;

 protected:
  friend class ConnectionTable;
  const std::string peer_;  // as the log shows it
  const std::string key_;   // what the per-client cap counts
  std::shared_ptr<ConnectionTable> table_;
  std::atomic<bool> idle_{false};
  std::atomic<int64_t> idleSince_{0};
  // The table's, under its mutex.
  bool listed_ = false;
  Session* prev_ = nullptr;
  Session* next_ = nullptr;
};

// One connection on a TCP or a unix socket.
template <class Protocol>
class Connection final : public Session {
 public:
  Connection(Socket<Protocol>&& socket, std::string peer, std::string key, HttpHandler& handler, RequestLog& log,
             asio::thread_pool& blocking, HeavyLane& heavy, std::shared_ptr<ConnectionTable> table, bool fromProxy,
             std::uint64_t formLimit, std::chrono::seconds writeStall)
      : Session(std::move(peer), key, std::move(table)),
        stream_(std::move(socket)),
        watch_(stream_.get_executor()),
        delay_(stream_.get_executor()),
        handler_(handler),
        log_(log),
        blocking_(blocking),
        heavy_(heavy),
        address_(peer_),
        clientKey_(std::move(key)),
        fromProxy_(fromProxy),
        formLimit_(formLimit),
        writeStall_(writeStall) {}

  void Start() override {
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Connection::Read, self()));
  }

  void Evict() override {
    asio::post(stream_.get_executor(), [self = self()] {
      beast::error_code ec;
      self->stream_.shutdown(asio::socket_base::shutdown_both, ec);
      self->stream_.close(ec);
    });
  }

 private:
  std::shared_ptr<Connection> self() { return std::static_pointer_cast<Connection>(shared_from_this()); }

  void Read() {
    const auto now = std::chrono::steady_clock::now();
    idleSince_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
    idle_.store(true, std::memory_order_release);
    parser_.reset();
    arena_.Clear();
    parser_.emplace(std::piecewise_construct, std::make_tuple(), std::make_tuple(HeadAllocator<char>(arena_)));
    route_ = kNoRoute;
    lane_ = Lane::kNetwork;
    parser_->header_limit(kRequestHeaderLimit);
    // The header alone first: whether a body may follow depends on the target.
    parser_->body_limit(formLimit_);
    Watch(now + kIdleTimeout);
    http::async_read_header(stream_, buffer_, *parser_, beast::bind_front_handler(&Connection::OnHeader, self()));
  }

  bool Gone(beast::error_code ec) {
    return ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::connection_reset ||
           ec == asio::error::eof || ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor ||
           !stream_.is_open();
  }

  void OnHeader(beast::error_code ec, std::size_t) {
    idle_.store(false, std::memory_order_release);
    if (ec || parser_->is_done()) return OnRead(ec, 0);
    const auto& request = parser_->get();
    const std::string_view target(request.target().data(), request.target().size());
    // Only a form sent by POST to a target that takes one may carry a body
    // (up to formLimit_, checked by the parser); elsewhere a body is refused
    // as it always was.
    if (request.method() != http::verb::post || !handler_.TakesForm(target))
      return Refuse(http::status::bad_request, target);
    const auto expect = request[http::field::expect];
    if (!beast::iequals(std::string_view(expect.data(), expect.size()), "100-continue")) return ReadBody();
    // A client that asks first (curl does for larger bodies) waits for this.
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(stream_,
                      asio::buffer(kContinue.data(), kContinue.size()),
                      [self = self()](beast::error_code written, std::size_t) {
                        if (written) return self->Close();
                        self->ReadBody();
                      });
  }

  void ReadBody() {
    Watch(std::chrono::steady_clock::now() + kIdleTimeout);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Connection::OnRead, self()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    idle_.store(false, std::memory_order_release);
    Unwatch();  // the handler may take its time; the next read or write watches again
    if (Gone(ec)) return Close();
    auto started = std::chrono::steady_clock::now();
    // The buffer holds no more than the header limit: a head that fills it
    // is as much too large as one the parser measured.
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
      return Refuse(http::status::request_header_fields_too_large, BufferedPath());
    if (ec == http::error::body_limit) return Refuse(http::status::payload_too_large, ParsedTarget());
    // Any other malformed request: answer 400 once, then close.
    if (ec) return Refuse(http::status::bad_request, ParsedTarget());
    auto& request = parser_->get();
    std::string_view target(request.target().data(), request.target().size());
    const bool post = request.method() == http::verb::post;
    if (post && !handler_.TakesForm(target)) {
      SendError(http::status::method_not_allowed, "method not allowed", started, target);
      return;
    }
    if (!post && request.method() != http::verb::get && request.method() != http::verb::head) {
      SendError(http::status::method_not_allowed, "method not allowed", started, target);
      return;
    }
    if (post && !IsUrlEncodedForm(request)) return Refuse(http::status::bad_request, target);
    auto cookie = request[http::field::cookie];
    if (fromProxy_) {
      address_ = ForwardedAddress(request);
      clientKey_ = LimitKey(address_);
    }
    auto range = request[http::field::range];
    // Kept by the connection: the client's key is copied into the room the
    // last request left, not into a new block.
    HttpRequest& call = call_;
    call.target = target;
    call.cookie = std::string_view(cookie.data(), cookie.size());
    call.clientAddress = clientKey_;
    call.post = post;
    call.form = request.body();
    call.range = std::string_view(range.data(), range.size());
    const auto routing = handler_.RouteOf(target);
    route_ = routing.route;
    lane_ = routing.lane;
    switch (routing.lane) {
      case Lane::kNetwork:
        return Respond(handler_.Handle(call), started);
      case Lane::kBlocking:
        // Password hashing and database writes take milliseconds: they run on
        // the blocking pool so that the connections of this thread keep moving.
        asio::post(blocking_, [self = self(), call, started] { self->Deliver(self->handler_.Handle(call), started); });
        return;
      case Lane::kHeavy:
        return RunHeavy(call, started);
    }
  }

  // A page that costs CPU waits its turn in the heavy lane, or is refused at
  // once when the lane or this client's share of it is full, or later when
  // it gives way to another client's.
  void RunHeavy(const HttpRequest& call, std::chrono::steady_clock::time_point started) {
    auto gaveWay = [self = self(), started] {
      ServerMetrics().HeavyRefused(false);
      asio::post(self->stream_.get_executor(), [self, started] { self->Busy(started); });
    };
    const auto taken = heavy_.Submit(clientKey_, std::move(gaveWay), [self = self(), call, started] {
      // A client that left while its request waited costs no more work.
      if (self->PeerGone()) {
        asio::post(self->stream_.get_executor(), [self, started] {
          const auto& request = self->parser_->get();
          self->Log(request.method_string(),
                    std::string_view(request.target().data(), request.target().size()),
                    kClientGone,
                    started);
          self->Close();
        });
        return;
      }
      self->Deliver(self->handler_.Handle(call), started);
    });
    if (taken == HeavyLane::Admission::kTaken) return;
    ServerMetrics().HeavyRefused(taken == HeavyLane::Admission::kClientFull);
    Busy(started);
  }

  // The lane's 503 for the request read last.
  void Busy(std::chrono::steady_clock::time_point started) {
    const auto& request = parser_->get();
    const std::string_view target(request.target().data(), request.target().size());
    HttpResponse busy = handler_.Refusal(503, target.substr(0, target.find('?'))).value_or(PlainText("busy"));
    busy.status = 503;
    Respond(std::move(busy), started);
  }

  // Hands a pool's answer back to this connection's thread.
  void Deliver(HttpResponse answer, std::chrono::steady_clock::time_point started) {
    asio::post(stream_.get_executor(), [self = self(), answer = std::move(answer), started]() mutable {
      if (answer.delayMs <= 0) return self->Respond(std::move(answer), started);
      // A slowed password check waits on a timer, holding no thread.
      self->delay_.expires_after(std::chrono::milliseconds(answer.delayMs));
      self->delay_.async_wait([self, answer = std::move(answer), started](beast::error_code) mutable {
        self->Respond(std::move(answer), started);
      });
    });
  }

  // True when the peer closed or reset the connection (behind nginx: when
  // the browser left, nginx closes its side too). Peeks, taking no byte; no
  // operation of this connection runs meanwhile, so the socket stays put.
  bool PeerGone() {
    char byte;
    const ssize_t got = ::recv(stream_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }

  // The header is written by hand into a buffer the session keeps, and goes
  // out with the shared body in one gathered write: no field container, no
  // copy of the answer. The bytes are those Beast writes for the same
  // response (status line, fields in this order, Connection only where the
  // version's default needs saying).
  void Respond(HttpResponse answer, std::chrono::steady_clock::time_point started) {
    auto& request = parser_->get();
    const unsigned version = request.version();
    keepAlive_ = request.keep_alive();
    const auto status = static_cast<http::status>(answer.status);
    const size_t size = answer.body ? answer.body->size() : 0;
    const size_t from = std::min(answer.bodyFrom, size);
    const size_t length = std::min(answer.bodyCount, size - from);
    head_.clear();
    head_ += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    AppendNumber(head_, unsigned(answer.status));
    head_ += ' ';
    head_.append(http::obsolete_reason(status));
    head_ += "\r\nServer: qamrotix\r\nContent-Type: ";
    head_ += answer.contentType;
    head_ += "\r\nCache-Control: ";
    head_ += answer.cacheControl;
    head_ += "\r\n";
    if (!answer.disposition.empty()) {
      head_ += "Content-Disposition: ";
      head_ += answer.disposition;
      head_ += "\r\n";
    }
    if (answer.acceptsRanges) head_ += "Accept-Ranges: bytes\r\n";
    if (!answer.contentRange.empty()) {
      head_ += "Content-Range: ";
      head_ += answer.contentRange;
      head_ += "\r\n";
    }
    if (!answer.setCookie.empty()) {
      head_ += "Set-Cookie: ";
      head_ += answer.setCookie;
      head_ += "\r\n";
    }
    if (version >= 11 && !keepAlive_) head_ += "Connection: close\r\n";
    if (version < 11 && keepAlive_) head_ += "Connection: keep-alive\r\n";
    head_ += "Content-Length: ";
    AppendNumber(head_, length);
    head_ += "\r\n\r\n";
    body_ = request.method() != http::verb::head ? std::move(answer.body) : nullptr;
    std::string_view target(request.target().data(), request.target().size());
    Log(request.method_string(), target, answer.status, started);
    pending_.emplace(
        std::array<asio::const_buffer, 2>{asio::buffer(head_),
                                          body_ ? asio::buffer(body_->data() + from, length) : asio::const_buffer()});
    WriteSome();
  }

  // The answer goes out in as many writes as the peer's reading allows,
  // each moving the deadline on: a slow reader is served, one that stopped
  // is let go.
  void WriteSome() {
    Watch(std::chrono::steady_clock::now() + writeStall_);
    stream_.async_write_some(*pending_, [self = self()](beast::error_code ec, std::size_t written) {
      if (ec) return self->Close();
      self->pending_->consume(written);
      if (beast::buffer_bytes(*self->pending_) > 0) return self->WriteSome();
      self->OnWrite(ec, 0);
    });
  }

  // One timer per connection bounds whatever read or write is under way.
  // Moving the deadline is a store: the timer is armed again only when it
  // fires before the deadline, or when a deadline comes sooner than the one
  // it waits for. Arming a timer for every read and write cost a quarter of
  // the throughput of a cached answer.
  void Watch(std::chrono::steady_clock::time_point deadline) {
    deadline_ = deadline;
    if (watching_ && deadline >= watchAt_) return;
    Arm(deadline);
  }

  void Unwatch() { deadline_ = std::chrono::steady_clock::time_point::max(); }

  void Arm(std::chrono::steady_clock::time_point at) {
    watching_ = true;
    watchAt_ = at;
    watch_.expires_at(at);
    // The timer keeps no connection alive: a closed one goes at once.
    watch_.async_wait([weak = weak_from_this(), turn = ++watchTurn_](beast::error_code) {
      auto session = weak.lock();
      if (!session) return;
      auto& self = static_cast<Connection&>(*session);
      if (turn == self.watchTurn_) self.OnWatch();
    });
  }

  void OnWatch() {
    watching_ = false;
    if (deadline_ == std::chrono::steady_clock::time_point::max()) return;
    if (std::chrono::steady_clock::now() < deadline_) return Arm(deadline_);
    // Out of time: the pending operation ends with operation_aborted.
    beast::error_code ec;
    stream_.close(ec);
  }

  static void AppendNumber(std::string& out, uint64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
  }

  // A request refused before the handler: the handler's page for the path
  // when it has one, else the bare 400 it always was. Either way the
  // connection closes, as what follows on it cannot be trusted.
  void Refuse(http::status status, std::string_view target) {
    const auto started = std::chrono::steady_clock::now();
    const std::string_view path = target.substr(0, target.find('?'));
    if (auto page = handler_.Refusal(int(status), path)) {
      SendError(http::status(page->status), page->body, started, "-", page->contentType);
      return;
    }
    SendError(http::status::bad_request, "bad request", started, "-");
  }

  // The target when the parser got as far as the request line, else "".
  std::string ParsedTarget() const {
    const auto& request = parser_->get();
    if (request.target().empty()) return BufferedPath();
    return std::string(request.target().data(), request.target().size());
  }

  // What of the target is in the buffer ("GET /kj/?t=..." cut anywhere):
  // a header too large is refused before the parser reads the request line.
  std::string BufferedPath() const {
    const auto data = buffer_.cdata();
    std::string_view head(static_cast<const char*>(data.data()), std::min<size_t>(data.size(), 2048));
    const size_t space = head.find(' ');
    if (space == std::string_view::npos) return "";
    head.remove_prefix(space + 1);
    return std::string(head.substr(0, head.find_first_of(" ?\r\n")));
  }

  // A form body must say its type and be well formed: "%" only before two
  // hex digits, no bytes a browser would have escaped.
  static bool IsUrlEncodedForm(const Request& request) {
    const auto type = request[http::field::content_type];
    std::string_view kind(type.data(), type.size());
    kind = kind.substr(0, kind.find(';'));
    while (!kind.empty() && kind.back() == ' ') kind.remove_suffix(1);
    if (!beast::iequals(kind, "application/x-www-form-urlencoded")) return false;
    const std::string& body = request.body();
    for (size_t i = 0; i < body.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(body[i]);
      if (c == '%') {
        if (i + 2 >= body.size() || !std::isxdigit(static_cast<unsigned char>(body[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(body[i + 2])))
          return false;
        i += 2;
      } else if (c <= ' ' || c >= 0x7f) {
        return false;
      }
    }
    return true;
  }

  void SendError(http::status status, const char* text, std::chrono::steady_clock::time_point started,
                 std::string_view target) {
    SendError(status, std::make_shared<const std::string>(text), started, target, "text/plain; charset=utf-8");
  }

  void SendError(http::status status, std::shared_ptr<const std::string> body,
                 std::chrono::steady_clock::time_point started, std::string_view target, const char* contentType) {
    response_.emplace(status, 11);
    response_->set(http::field::server, "qamrotix");
    response_->set(http::field::content_type, contentType);
    response_->keep_alive(false);
    response_->body() = std::move(body);
    response_->prepare_payload();
    keepAlive_ = false;
    Log("-", target, int(status), started);
    Watch(std::chrono::steady_clock::now() + writeStall_);
    http::async_write(stream_, *response_, beast::bind_front_handler(&Connection::OnWrite, self()));
  }

  void Log(std::string_view method, std::string_view target, int status,
           std::chrono::steady_clock::time_point started) {
    const auto took = std::chrono::steady_clock::now() - started;
    ServerMetrics().CountRequest(route_, status, lane_, took);
    if (!log_.enabled()) return;
    long long us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    // One buffer per thread, reused: the line costs no allocation.
    thread_local std::string line;
    line.clear();
    line.append(method);
    line += ' ';
    handler_.AppendLoggedTarget(line, target.substr(0, 512));
    line += ' ';
    AppendNumber(line, unsigned(status));
    line += ' ';
    AppendNumber(line, uint64_t(std::max(0LL, us)));
    line += "us ";
    line += address_;
    log_.Line(line);
  }

  void OnWrite(beast::error_code ec, std::size_t) {
    if (ec) return Close();
    if (!keepAlive_) return Close(true);
    response_.reset();
    body_.reset();
    Read();
  }

  // With drain, what the peer still sends is read and dropped for a moment
  // before the socket closes: closing with unread bytes would reset the
  // connection and could destroy the answer before the peer has read it.
  void Close(bool drain = false) {
    beast::error_code ec;
    stream_.shutdown(asio::socket_base::shutdown_send, ec);
    if (!drain || ec) return;
    Watch(std::chrono::steady_clock::now() + std::chrono::seconds(2));
    Drain();
  }

  void Drain() {
    stream_.async_read_some(asio::buffer(scratch_), [self = self()](beast::error_code ec, std::size_t) {
      if (!ec) self->Drain();
    });
  }

  Socket<Protocol> stream_;
  asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, Executor> watch_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  std::chrono::steady_clock::time_point watchAt_;  // when the pending wait ends
  bool watching_ = false;
  unsigned watchTurn_ = 0;  // a wait overtaken by a sooner one is ignored
  asio::steady_timer delay_;
  beast::flat_buffer buffer_{kRequestHeaderLimit};
  std::array<char, 4096> scratch_;
  HttpHandler& handler_;
  RequestLog& log_;
  asio::thread_pool& blocking_;
  HeavyLane& heavy_;
  // Behind the operator's reverse proxy the client is the one it names in
  // X-Real-IP; any other peer's header is ignored, it could name anyone.
  std::string ForwardedAddress(const Request& request) const {
    auto named = request["X-Real-IP"];
    beast::error_code ec;
    auto parsed = asio::ip::make_address(std::string_view(named.data(), named.size()), ec);
    return ec ? peer_ : Unmapped(parsed).to_string();
  }

  static constexpr size_t kNoRoute = size_t(-1);
  size_t route_ = kNoRoute;  // of the request being answered, for the metrics
  Lane lane_ = Lane::kNetwork;
  std::string address_;    // the client: the peer, or whom a trusted proxy names
  std::string clientKey_;  // what limits count it by (an IPv6 client by its /64)
  const bool fromProxy_;
  const std::uint64_t formLimit_;
  const std::chrono::seconds writeStall_;  // a write that moves no byte for this long is given up
  HeadArena arena_;                        // declared before the parser, which gives its blocks back to it
  std::optional<RequestParser> parser_;
  HttpRequest call_;
  std::optional<http::response<SharedBody>> response_;  // the error answers
  std::string head_;
  std::shared_ptr<const std::string> body_;
  std::optional<beast::buffers_suffix<std::array<asio::const_buffer, 2>>> pending_;  // what is still to write
  bool keepAlive_ = true;
};

bool ConnectionTable::Admit(const std::string& key, bool proxy, std::shared_ptr<Session>& evicted) {
  std::lock_guard lock(mutex_);
  auto mine = perAddress_.find(key);
  if (!proxy && mine != perAddress_.end() && mine->second >= mostPerAddress_) {
    evicted = OldestIdle(&key);
    if (!evicted) return false;
  } else if (open_ >= most_) {
    evicted = OldestIdle(nullptr);
    if (!evicted) return false;
  }
  ++open_;
  ++perAddress_[key];
  return true;
}

void ConnectionTable::Add(Session& session) {
  std::lock_guard lock(mutex_);
  session.listed_ = true;
  session.next_ = first_;
  if (first_) first_->prev_ = &session;
  first_ = &session;
}

std::shared_ptr<Session> ConnectionTable::EvictOldest() {
  std::lock_guard lock(mutex_);
  return OldestIdle(nullptr);
}

void ConnectionTable::Remove(Session& session) {
  std::lock_guard lock(mutex_);
  Unlink(session);
}

// Under the mutex. A whole scan, but only at a cap. The session found leaves
// the counts at once, so the room it frees is there before its own thread
// gets round to closing it.
std::shared_ptr<Session> ConnectionTable::OldestIdle(const std::string* key) {
  Session* oldest = nullptr;
  for (Session* s = first_; s; s = s->next_) {
    if (!s->idle_.load(std::memory_order_acquire) || (key && s->key_ != *key)) continue;
    if (!oldest || s->idleSince_.load(std::memory_order_relaxed) < oldest->idleSince_.load(std::memory_order_relaxed))
      oldest = s;
  }
  // A session whose last owner is gone is in its destructor, waiting for
  // this mutex; it is no longer one to close.
  std::shared_ptr<Session> found = oldest ? oldest->weak_from_this().lock() : nullptr;
  if (found) Unlink(*found);
  return found;
}

void ConnectionTable::Unlink(Session& session) {
  if (!session.listed_) return;
  session.listed_ = false;
  (session.prev_ ? session.prev_->next_ : first_) = session.next_;
  if (session.next_) session.next_->prev_ = session.prev_;
  session.prev_ = session.next_ = nullptr;
  --open_;
  auto count = perAddress_.find(session.key_);
  if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
}

// Who is on the other end of an accepted socket, for the log and the limits,
// and whether it is the operator's proxy, whose X-Real-IP names the client.
struct Peer {
  std::string shown;
  std::string key;
  bool proxy = false;
};

Peer PeerOf(const Socket<tcp>& socket, const AddressSet& trusted) {
  beast::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  if (ec) return {};
  const auto address = Unmapped(endpoint.address());
  return {address.to_string(), LimitKey(address), trusted.Contains(address)};
}

// Whoever may open the socket file is the proxy: the file's mode, set by
// the server, is the check.
Peer PeerOf(const Socket<unix_socket>&, const AddressSet&) { return {"unix", "unix", true}; }

// Accepts on the first io_context and hands each connection to the next one
// in turn. Every io_context runs on one thread, so a session needs no strand
// and the reactors never contend for a lock.
template <class Protocol>
class Listener : public std::enable_shared_from_this<Listener<Protocol>> {
 public:
  using Acceptor = typename Protocol::acceptor;
  Listener(std::vector<std::unique_ptr<asio::io_context>>& contexts, Acceptor& acceptor, HttpHandler& handler,
           RequestLog& log, asio::thread_pool& blocking, HeavyLane& heavy, std::shared_ptr<ConnectionTable> table,
           const ServeOptions& options)
      : contexts_(contexts),
        acceptor_(acceptor),
        backoff_(acceptor.get_executor()),
        handler_(handler),
        log_(log),
        blocking_(blocking),
        heavy_(heavy),
        table_(std::move(table)),
        trustedProxies_(options.trustedProxies),
        formLimit_(options.maxFormBytes),
        writeStall_(options.writeStallSeconds) {}
  void Accept() {
    auto& next = *contexts_[turn_++ % contexts_.size()];
    acceptor_.async_accept(next, beast::bind_front_handler(&Listener::OnAccept, this->shared_from_this()));
  }
  void Stop() { backoff_.cancel(); }

 private:
  void OnAccept(beast::error_code ec, Socket<Protocol> socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
        ec.value() == ENFILE) {
      // The file table is full: accepting again at once would fail again and
      // spin. Free a file from the oldest idle connection and wait a moment.
      if (auto oldest = table_->EvictOldest()) oldest->Evict();
      backoff_.expires_after(kAcceptBackoff);
      backoff_.async_wait([self = this->shared_from_this()](beast::error_code wait) {
        if (!wait) self->Accept();
      });
      return;
    }
    if (!ec) {
      Peer peer = PeerOf(socket, trustedProxies_);
      std::shared_ptr<Session> evicted;
      // The operator's proxy carries many clients: only the overall cap holds it.
      if (table_->Admit(peer.key, peer.proxy, evicted)) {
        if (evicted) evicted->Evict();
        beast::error_code ignored;
        if constexpr (std::is_same_v<Protocol, tcp>) socket.set_option(tcp::no_delay(true), ignored);
        auto session = std::make_shared<Connection<Protocol>>(std::move(socket),
                                                              std::move(peer.shown),
                                                              std::move(peer.key),
                                                              handler_,
                                                              log_,
                                                              blocking_,
                                                              heavy_,
                                                              table_,
                                                              peer.proxy,
                                                              formLimit_,
                                                              writeStall_);
        table_->Add(*session);
        session->Start();
      } else {
        beast::error_code ignored;
        socket.close(ignored);  // at the cap with nothing idle to give way
        ServerMetrics().ConnectionRefused();
      }
    }
    Accept();
  }
  std::vector<std::unique_ptr<asio::io_context>>& contexts_;
  Acceptor& acceptor_;
  asio::steady_timer backoff_;
  HttpHandler& handler_;
  RequestLog& log_;
  asio::thread_pool& blocking_;
  HeavyLane& heavy_;
  std::shared_ptr<ConnectionTable> table_;
  const AddressSet trustedProxies_;
  const std::uint64_t formLimit_;
  const std::chrono::seconds writeStall_;
  size_t turn_ = 0;
};

// The refresh reads the database, which another process may hold locked for
// seconds: it runs on the blocking pool, never on a thread that accepts or
// serves connections. The timer lives on the main context and is re-armed
// there once a refresh is done, so two never overlap.
// The first runs at once, so /healthz knows the store from the start.
void ScheduleRefresh(asio::steady_timer& timer, asio::thread_pool& blocking, HttpHandler& handler, int seconds,
                     bool first = false) {
  timer.expires_after(std::chrono::seconds(first ? 0 : seconds));
  timer.async_wait([&timer, &blocking, &handler, seconds](beast::error_code ec) {
    if (ec) return;
    asio::post(blocking, [&timer, &blocking, &handler, seconds] {
      // Its timing tells /healthz whether the store answers.
      ServerMetrics().RefreshStarted();
      bool ok = true;
      try {
        handler.Refresh();
      } catch (const std::exception& e) {
        ok = false;
        std::fprintf(stderr, "refresh failed: %s\n", e.what());
      }
      ServerMetrics().RefreshEnded(ok);
      asio::post(timer.get_executor(),
                 [&timer, &blocking, &handler, seconds] { ScheduleRefresh(timer, blocking, handler, seconds); });
    });
  });
}

// Raises the soft open-file limit to the hard one (a server's connections
// need files; the soft default is often 1024) and gives the limit.
size_t RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? size_t(1) << 20 : size_t(limit.rlim_cur);
}

}  // namespace

namespace {

// Serves on a bound, listening acceptor until SIGINT or SIGTERM.
template <class Protocol>
int Run(std::vector<std::unique_ptr<asio::io_context>>& contexts, typename Protocol::acceptor& acceptor,
        HttpHandler& handler, RequestLog& log, const ServeOptions& options, MetricsServer* metricsServer) {
  asio::io_context& main = *contexts[0];
  const int threads = int(contexts.size());
  size_t files = RaiseFileLimit();
  size_t most = files > size_t(2 * kReservedFiles) ? files - kReservedFiles : files / 2;
  if (options.maxConnections > 0) most = std::min(most, size_t(options.maxConnections));
  auto table = std::make_shared<ConnectionTable>(most, size_t(std::max(1, options.maxConnectionsPerAddress)));

  // Enough threads that Argon2 work, bounded by the handler's hashing queue,
  // never occupies all of them: the rest keep serving database requests.
  asio::thread_pool blocking(std::max({2, threads, options.blockingThreads}) + handler.BlockingThreads());
  // Declared after the contexts' users above and before the listener: it is
  // joined before the sessions its queue still holds are let go.
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  HeavyLane heavy(options.heavyThreads > 0 ? options.heavyThreads : std::max(2, cores / 2),
                  size_t(std::max(0, options.heavyWaiting)),
                  size_t(std::max(1, options.heavyPerClient)),
                  std::chrono::milliseconds(options.heavyPauseMs));
  auto listener =
      std::make_shared<Listener<Protocol>>(contexts, acceptor, handler, log, blocking, heavy, table, options);
  listener->Accept();
  asio::steady_timer refresh(main);
  Metrics& metrics = ServerMetrics();
  metrics.SetRoutes(handler.RouteNames());
  metrics.SetRefreshPeriod(std::chrono::seconds(options.refreshSeconds));
  metrics.AddCollector([table](std::string& out) {
    Metrics::AppendSeries(out, "qamrotix_connections_open", "gauge", "Connections open.", double(table->Open()));
  });
  if (metricsServer) metricsServer->Start();
  ScheduleRefresh(refresh, blocking, handler, options.refreshSeconds, true);
  asio::signal_set signals(main, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) {
    beast::error_code ignored;
    acceptor.close(ignored);
    listener->Stop();
    if (metricsServer) metricsServer->Stop();
    refresh.cancel();
    for (auto& context : contexts) context->stop();
  });

  // Workers keep running while idle until stopped.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  for (auto& context : contexts) guards.push_back(asio::make_work_guard(*context));
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i)
    pool.emplace_back([&contexts, i] {
      ServerMetrics().BindThread();
      contexts[i]->run();
    });
  metrics.BindThread();
  main.run();
  for (auto& context : contexts) context->stop();
  for (auto& thread : pool) thread.join();
  blocking.join();
  return 0;
}

void SayListening(const std::string& url) {
  std::printf("listening on %s\n", url.c_str());
  std::fflush(stdout);
}

int ServeUnix(std::vector<std::unique_ptr<asio::io_context>>& contexts, HttpHandler& handler, RequestLog& log,
              const ServeOptions& options, MetricsServer* metrics) {
  const std::string& path = options.unixSocket;
  // A socket left by a server that did not stop cleanly is replaced; one
  // that a running server answers on, or any other file, stays.
  struct stat status {};
  beast::error_code ec;
  if (lstat(path.c_str(), &status) == 0) {
    const char* taken = S_ISSOCK(status.st_mode) ? nullptr : "a file that is no socket is there";
    if (!taken) {
      unix_socket::socket probe(*contexts[0]);
      probe.connect(unix_socket::endpoint(path), ec);
      if (!ec) taken = "another server listens there";
    }
    if (taken) {
      std::fprintf(stderr, "error: cannot listen on unix:%s: %s\n", path.c_str(), taken);
      return 1;
    }
    unlink(path.c_str());
    ec = {};
  }
  unix_socket::acceptor acceptor(*contexts[0]);
  acceptor.open(unix_socket(), ec);
  if (!ec) {
    // Created without rights for others, then given exactly the mode asked
    // for: no moment in which another user could connect.
    const mode_t before = umask(0177);
    acceptor.bind(unix_socket::endpoint(path), ec);
    umask(before);
  }
  if (!ec && chmod(path.c_str(), options.unixSocketMode) != 0) ec.assign(errno, beast::system_category());
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  // The file this process made, by device and inode: at stop only that one
  // goes, not whatever has been put in its place since.
  struct stat made {};
  if (!ec && lstat(path.c_str(), &made) != 0) ec.assign(errno, beast::system_category());
  if (ec) {
    std::fprintf(stderr, "error: cannot listen on unix:%s: %s\n", path.c_str(), ec.message().c_str());
    return 1;
  }
  SayListening("unix:" + path);
  const int code = Run<unix_socket>(contexts, acceptor, handler, log, options, metrics);
  struct stat now {};
  if (lstat(path.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
    unlink(path.c_str());
  return code;
}

int ServeTcp(std::vector<std::unique_ptr<asio::io_context>>& contexts, HttpHandler& handler, RequestLog& log,
             const ServeOptions& options, MetricsServer* metrics) {
  beast::error_code ec;
  auto address = asio::ip::make_address(options.host, ec);
  if (ec) {
    std::fprintf(stderr, "error: bad listen address %s\n", options.host.c_str());
    return 2;
  }
  tcp::endpoint endpoint(address, options.port);
  tcp::acceptor acceptor(*contexts[0]);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr,
                 "error: cannot listen on %s:%u: %s\n",
                 options.host.c_str(),
                 options.port,
                 ec.message().c_str());
    return 1;
  }
  auto bound = acceptor.local_endpoint();
  if (!options.trustedProxies.empty() && !options.trustedProxies.MayHoldPeerOf(bound.address()))
    std::fprintf(stderr,
                 "warning: --trusted-proxy %s can never be the peer of a socket on %s: the X-Real-IP header is "
                 "never read and every client counts by its own address\n",
                 options.trustedProxies.ToString().c_str(),
                 bound.address().to_string().c_str());
  std::string shown = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  std::string url = "http://" + shown + ":" + std::to_string(bound.port());
  if (options.onListening) options.onListening(url);
  SayListening(url);
  return Run<tcp>(contexts, acceptor, handler, log, options, metrics);
}

}  // namespace

int Serve(HttpHandler& handler, RequestLog& log, const ServeOptions& options) {
  int threads = options.threads > 0 ? options.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  // Bound before the public listener, so a bad address stops the start.
  std::unique_ptr<MetricsServer> metrics;
  if (!options.metricsListen.empty()) {
    try {
      metrics = std::make_unique<MetricsServer>(*contexts[0], options.metricsListen, options.unixSocketMode);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      return 1;
    }
    std::fprintf(stderr, "metrics on %s\n", metrics->shown().c_str());
    ServerMetrics().SetCountingRequests(true);
  }
  return options.unixSocket.empty() ? ServeTcp(contexts, handler, log, options, metrics.get())
                                    : ServeUnix(contexts, handler, log, options, metrics.get());
}

}  // namespace qx
