/*
 * Runs the public HTTP listener with one io_context per thread. Each context is run by its own
 * thread, and the listener accepts on the first and hands sockets to all of them in turn. A
 * session reads a bodyless GET or HEAD and asks Service for the answer, on the blocking pool when
 * Service::MayBlock says so and then back on its own thread. It writes the answer with the body
 * shared rather than copied, logs one line per request, and loops while the client keeps the
 * connection alive. Serve binds, reports the URL, schedules Service::Refresh on the first context,
 * stops every context on SIGINT or SIGTERM, and then joins the threads and the pool.
 */
#include "server/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

namespace qx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(30);

// Concrete executors instead of the type-erased default: every completion
// would otherwise go through a polymorphic wrapper.
using Executor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Stream = beast::basic_stream<tcp, Executor, beast::unlimited_rate_policy>;

// A body that shares the cached answer instead of copying it.
struct SharedBody {
  using value_type = std::shared_ptr<const std::string>;
  // A null body counts as zero bytes.
  static std::uint64_t size(const value_type& body) { return body ? body->size() : 0; }
  class writer {
   public:
    using const_buffers_type = asio::const_buffer;
    template <bool isRequest, class Fields>
    writer(const http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}
    void init(beast::error_code& ec) { ec = {}; }
    // The whole body goes out as one buffer, and false marks it as the last. An empty or null body
    // yields none, so nothing is written.
    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      ec = {};
      if (!body_ || body_->empty()) return boost::none;
      return {{asio::const_buffer(body_->data(), body_->size()), false}};
    }

   private:
    // This refers to the message's own body pointer, which the session keeps alive in response_
    // until the write completes.
    const value_type& body_;
  };
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Socket&& socket, Service& service, RequestLog& log, asio::thread_pool& blocking,
          const std::string& trustedProxy)
      : stream_(std::move(socket)), service_(service), log_(log), blocking_(blocking) {
    beast::error_code ec;
    auto endpoint = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_ = address_ = endpoint.address().to_string();
    // The peer is compared as text with trustedProxy, so the proxy must be written exactly as
    // to_string prints it (for example "::1").
    fromProxy_ = !trustedProxy.empty() && peer_ == trustedProxy;
  }

  void Start() {
    // Listener runs this on the first context. The dispatch moves the session onto the context
    // that owns its socket.
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::Read, shared_from_this()));
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->header_limit(kRequestHeaderLimit);
    parser_->body_limit(kRequestBodyLimit);
    // The timer covers the whole read. A client silent for 30 seconds ends with a timeout and is
    // closed quietly.
    stream_.expires_after(kIdleTimeout);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    // These endings close without an answer or a log line.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::connection_reset ||
        ec == asio::error::eof) {
      return Close();
    }
    auto started = std::chrono::steady_clock::now();
    if (ec) {
      // A malformed or oversized request: answer 400 once, then close.
      SendError(http::status::bad_request, "bad request", started, "-");
      return;
    }
    auto& request = parser_->get();
    std::string_view target(request.target().data(), request.target().size());
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      SendError(http::status::method_not_allowed, "method not allowed", started, target);
      return;
    }
    auto cookie = request[http::field::cookie];
    // With a trusted proxy, address_ is set again for each request from that request's header.
    if (fromProxy_) address_ = ForwardedAddress(request);
    HttpRequest call{target, std::string_view(cookie.data(), cookie.size()), address_};
    // call holds views into parser_'s message. No new read starts until the answer has been
    // written, so the views stay valid even while the call runs on the pool.
    if (!service_.MayBlock(target)) return Respond(service_.Handle(call), started);
    // Password hashing and database writes take milliseconds: they run on the
    // blocking pool so that the connections of this thread keep moving.
    asio::post(blocking_, [self = shared_from_this(), call, started] {
      HttpResponse answer = self->service_.Handle(call);
      // The answer comes back to the session's own thread, so the stream and response_ are only
      // touched there.
      asio::post(self->stream_.get_executor(), [self, answer = std::move(answer), started]() mutable {
        self->Respond(std::move(answer), started);
      });
    });
  }

  void Respond(HttpResponse answer, std::chrono::steady_clock::time_point started) {
    auto& request = parser_->get();
    std::string_view target(request.target().data(), request.target().size());
    response_.emplace(static_cast<http::status>(answer.status), request.version());
    response_->set(http::field::server, "qamrotix");
    response_->set(http::field::content_type, answer.contentType);
    response_->set(http::field::cache_control, "no-store");
    if (!answer.setCookie.empty()) response_->set(http::field::set_cookie, answer.setCookie);
    response_->keep_alive(request.keep_alive());
    // Content-Length is set for HEAD too, but only GET moves the body in, so HEAD announces the
    // length with no body.
    response_->content_length(answer.body ? answer.body->size() : 0);
    if (request.method() == http::verb::get) response_->body() = std::move(answer.body);
    Log(request.method_string(), target, answer.status, started);
    Write();
  }

  void SendError(http::status status, const char* text, std::chrono::steady_clock::time_point started,
                 std::string_view target) {
    // 11 stands for HTTP/1.1. Without keep-alive, OnWrite closes with a drain.
    response_.emplace(status, 11);
    response_->set(http::field::server, "qamrotix");
    response_->set(http::field::content_type, "text/plain; charset=utf-8");
    response_->keep_alive(false);
    response_->body() = std::make_shared<const std::string>(text);
    response_->prepare_payload();
    Log("-", target, int(status), started);
    Write();
  }

  void Log(std::string_view method, std::string_view target, int status, std::chrono::steady_clock::time_point started) {
    // The time runs from the end of the read, so for a blocking call it includes the wait on the
    // pool.
    long long us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    std::string line;
    line.reserve(160);
    line.append(method);
    line += ' ';
    line += Service::LoggedTarget(target.substr(0, 512));
    line += ' ';
    line += std::to_string(status);
    line += ' ';
    line += std::to_string(us);
    line += "us ";
    line += address_;
    log_.Line(line);
  }

  void Write() {
    http::async_write(stream_, *response_, beast::bind_front_handler(&Session::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, std::size_t) {
    if (ec) return Close();
    if (!response_->keep_alive()) return Close(true);
    // Resetting response_ drops the shared body before the next read begins.
    response_.reset();
    Read();
  }

  // With drain, what the peer still sends is read and dropped for a moment
  // before the socket closes: closing with unread bytes would reset the
  // connection and could destroy the answer before the peer has read it.
  void Close(bool drain = false) {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (!drain || ec) return;
    // The drain ends when the peer closes, when a read fails, or when these 2 seconds run out.
    stream_.expires_after(std::chrono::seconds(2));
    Drain();
  }

  void Drain() {
    stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->Drain();
    });
  }

  Stream stream_;
  beast::flat_buffer buffer_{kRequestHeaderLimit};
  std::array<char, 4096> scratch_;
  Service& service_;
  RequestLog& log_;
  asio::thread_pool& blocking_;
  // Behind the operator's reverse proxy the client is the one it names in
  // X-Real-IP; any other peer's header is ignored, it could name anyone.
  std::string ForwardedAddress(const http::request<http::empty_body>& request) const {
    auto named = request["X-Real-IP"];
    beast::error_code ec;
    auto parsed = asio::ip::make_address(std::string_view(named.data(), named.size()), ec);
    // A missing or malformed header falls back to the proxy's own address.
    return ec ? peer_ : parsed.to_string();
  }

  std::string peer_;
  std::string address_;  // the client: the peer, or whom a trusted proxy names
  bool fromProxy_ = false;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::optional<http::response<SharedBody>> response_;
};

// Accepts on the first io_context and hands each connection to the next one
// in turn. Every io_context runs on one thread, so a session needs no strand
// and the reactors never contend for a lock.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(std::vector<std::unique_ptr<asio::io_context>>& contexts, tcp::acceptor& acceptor, Service& service,
           RequestLog& log, asio::thread_pool& blocking, std::string trustedProxy)
      : contexts_(contexts),
        acceptor_(acceptor),
        service_(service),
        log_(log),
        blocking_(blocking),
        trustedProxy_(std::move(trustedProxy)) {}
  void Accept() {
    // The accepted socket belongs to next: with 4 contexts, sockets go to 0, 1, 2, 3, 0 and so on.
    auto& next = *contexts_[turn_++ % contexts_.size()];
    acceptor_.async_accept(next, beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
  }

 private:
  void OnAccept(beast::error_code ec, Socket socket) {
    // An abort means the acceptor was closed on a signal, so the loop ends. Any other error drops
    // that one connection.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(std::move(socket), service_, log_, blocking_, trustedProxy_)->Start();
    }
    Accept();
  }
  std::vector<std::unique_ptr<asio::io_context>>& contexts_;
  tcp::acceptor& acceptor_;
  Service& service_;
  RequestLog& log_;
  asio::thread_pool& blocking_;
  std::string trustedProxy_;
  size_t turn_ = 0;
};

// Refresh runs on the first context every given number of seconds. An exception is printed and the
// schedule goes on, and only a cancel ends it.
void ScheduleRefresh(asio::steady_timer& timer, Service& service, int seconds) {
  timer.expires_after(std::chrono::seconds(seconds));
  timer.async_wait([&timer, &service, seconds](beast::error_code ec) {
    if (ec) return;
    try {
      service.Refresh();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "refresh failed: %s\n", e.what());
    }
    ScheduleRefresh(timer, service, seconds);
  });
}

}  // namespace

int Serve(Service& service, RequestLog& log, const ServeOptions& options) {
  int threads = options.threads > 0 ? options.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  // A concurrency hint of 1 tells each context that a single thread runs it.
  for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  asio::io_context& main = *contexts[0];
  beast::error_code ec;
  auto address = asio::ip::make_address(options.host, ec);
  if (ec) {
    std::fprintf(stderr, "error: bad listen address %s\n", options.host.c_str());
    // Serve returns 2 for a bad address, 1 when it cannot listen, and 0 after a normal stop.
    return 2;
  }
  tcp::endpoint endpoint(address, options.port);
  tcp::acceptor acceptor(main);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "error: cannot listen on %s:%u: %s\n", options.host.c_str(), options.port,
                 ec.message().c_str());
    return 1;
  }
  auto bound = acceptor.local_endpoint();
  std::string shown = bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  std::string url = "http://" + shown + ":" + std::to_string(bound.port());
  // The URL is reported only after listen, so with port 0 it carries the port the system chose.
  if (options.onListening) options.onListening(url);
  std::printf("listening on %s\n", url.c_str());
  std::fflush(stdout);

  // The blocking pool has at least two threads, even when there is a single network thread.
  asio::thread_pool blocking(std::max(2, threads));
  std::make_shared<Listener>(contexts, acceptor, service, log, blocking, options.trustedProxy)->Accept();
  asio::steady_timer refresh(main);
  ScheduleRefresh(refresh, service, options.refreshSeconds);
  asio::signal_set signals(main, SIGINT, SIGTERM);
  // The handler closes the acceptor, cancels the refresh timer and stops every context, so
  // main.run and the workers' run calls return.
  signals.async_wait([&](beast::error_code, int) {
    beast::error_code ignored;
    acceptor.close(ignored);
    refresh.cancel();
    for (auto& context : contexts) context->stop();
  });

  // Workers keep running while idle until stopped.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  // Without these guards, a context with no pending work would return from run at once.
  for (auto& context : contexts) guards.push_back(asio::make_work_guard(*context));
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([&contexts, i] { contexts[i]->run(); });
  main.run();
  for (auto& context : contexts) context->stop();
  for (auto& thread : pool) thread.join();
  // Waits for the tasks already on the pool to finish before the function returns.
  blocking.join();
  return 0;
}

}  // namespace qx
