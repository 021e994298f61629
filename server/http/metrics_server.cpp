/*
 * Serves the registry's page to scrapers over TCP or a unix socket. The constructor parses the
 * address, binds and listens at once, and keeps the acceptor in a variant over the two protocols.
 * Start begins an accept loop that gives each connection its own session, and Stop closes the
 * acceptor. A session reads one bodyless request under a timer, answers it, and reads again while
 * the client keeps the connection alive. The acceptor and its sessions share a count of open
 * connections, and a connection beyond the limit is closed as soon as it is accepted.
 */
#include "server/http/metrics_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <variant>

#include "server/http/metrics.h"

namespace qx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using unix_socket = asio::local::stream_protocol;

namespace {

// One limit covers both the read of each request and the write of each answer; when the timer
// fires first, it closes the socket.
constexpr auto kRequestTimeout = std::chrono::seconds(10);  // a scraper asks at once or goes
constexpr int kMostConnections = 16;                        // scrapers are few

// One scraper's connection: requests in turn, each answered in full.
template <class Protocol>
class MetricsSession : public std::enable_shared_from_this<MetricsSession<Protocol>> {
 public:
  // The acceptor has already counted this connection in open; the destructor gives the place back
  // however the session ends.
  MetricsSession(typename Protocol::socket socket, std::shared_ptr<std::atomic<int>> open)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), open_(std::move(open)) {}
  ~MetricsSession() { open_->fetch_sub(1); }

  void Read() {
    // Each request gets a fresh parser. A body limit of 0 makes any request with a body fail the
    // read, which ends the session with no answer.
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(0);
    timer_.expires_after(kRequestTimeout);
    // The timer holds only a weak pointer, so it never keeps the session alive. A cancel completes
    // it with an error, which leaves the socket alone.
    timer_.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
      if (auto self = weak.lock(); self && !ec) self->socket_.close(ec);
    });
    // Only the pending handler holds the session. After an error nothing new starts, so the
    // session is destroyed when this handler returns.
    http::async_read(socket_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      self->timer_.cancel();
      if (!ec) self->Answer();
    });
  }

 private:
  void Answer() {
    const auto& request = parser_->get();
    const std::string_view target(request.target().data(), request.target().size());
    const bool read = request.method() == http::verb::get || request.method() == http::verb::head;
    response_ = {};
    response_.version(request.version());
    response_.set(http::field::server, "qamrotix");
    response_.set(http::field::cache_control, "no-store");
    // The query is cut off before the comparison: "/metrics?x=1" matches, but "/metrics/" does
    // not.
    if (read && target.substr(0, target.find('?')) == "/metrics") {
      response_.result(http::status::ok);
      response_.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
      response_.body() = ServerMetrics().Text();
    } else {
      // GET or HEAD on any other path gets 404, and every other method gets 405.
      response_.result(read ? http::status::not_found : http::status::method_not_allowed);
      response_.set(http::field::content_type, "text/plain; charset=utf-8");
      response_.body() = read ? "not found" : "method not allowed";
    }
    response_.keep_alive(request.keep_alive());
    response_.prepare_payload();
    // prepare_payload has already set Content-Length from the full body, so a HEAD answer
    // announces the page's length without sending it.
    if (request.method() == http::verb::head) response_.body().clear();
    timer_.expires_after(kRequestTimeout);
    timer_.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
      if (auto self = weak.lock(); self && !ec) self->socket_.close(ec);
    });
    http::async_write(socket_, response_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
      self->timer_.cancel();
      // On an error or without keep-alive, the send side is shut and no read follows, so the
      // session ends.
      if (ec || !self->response_.keep_alive()) {
        self->socket_.shutdown(asio::socket_base::shutdown_send, ec);
        return;
      }
      self->Read();
    });
  }

  typename Protocol::socket socket_;
  asio::steady_timer timer_;
  std::shared_ptr<std::atomic<int>> open_;  // the acceptor's count, which may go first
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  http::response<http::string_body> response_;
};

template <class Protocol>
class Acceptor {
 public:
  Acceptor(asio::io_context& context) : acceptor_(context) {}
  typename Protocol::acceptor acceptor_;
  std::shared_ptr<std::atomic<int>> open_ = std::make_shared<std::atomic<int>>(0);

  void Accept() {
    acceptor_.async_accept([this](beast::error_code ec, typename Protocol::socket socket) {
      // An abort or a closed acceptor ends the loop without rearming. Any other error drops just
      // that connection and keeps accepting.
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
      if (!ec) {
        // fetch_add returns the count before the add. With 16 open, the 17th sees 16, so it is
        // closed and the count is put back.
        if (open_->fetch_add(1) >= kMostConnections) {
          open_->fetch_sub(1);
          socket.close(ec);
        } else {
          std::make_shared<MetricsSession<Protocol>>(std::move(socket), open_)->Read();
        }
      }
      Accept();
    });
  }
};

}  // namespace

struct MetricsServer::Impl {
  // The constructor fills exactly one alternative, by the address's form.
  std::variant<std::unique_ptr<Acceptor<tcp>>, std::unique_ptr<Acceptor<unix_socket>>> acceptor;
  std::string shown;
  std::string unixPath;  // "" on TCP
};

MetricsServer::MetricsServer(asio::io_context& context, const std::string& address, unsigned unixMode)
    : impl_(std::make_unique<Impl>()) {
  beast::error_code ec;
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("cannot listen for metrics on " + address + ": " + why);
  };
  if (address.rfind("unix:", 0) == 0) {
    const std::string path = address.substr(5);
    // The path is the text after "unix:". It must be 1 to 107 bytes, so that it fits with its
    // terminating zero in a unix socket address.
    if (path.empty() || path.size() > 107) fail("a unix socket's path has 1 to 107 bytes");
    // A socket left by a server that did not stop cleanly is replaced; one
    // that answers, or any other file, stays.
    struct stat status {};
    // lstat does not follow links, so a symlink at the path counts as no socket and fails.
    if (lstat(path.c_str(), &status) == 0) {
      if (!S_ISSOCK(status.st_mode)) fail("a file that is no socket is there");
      unix_socket::socket probe(context);
      // If connect succeeds, a live server owns the socket. If it fails, the file is stale and is
      // removed.
      probe.connect(unix_socket::endpoint(path), ec);
      if (!ec) fail("another server listens there");
      unlink(path.c_str());
      ec = {};
    }
    auto acceptor = std::make_unique<Acceptor<unix_socket>>(context);
    acceptor->acceptor_.open(unix_socket(), ec);
    if (!ec) {
      // The umask is process-wide. 0177 makes bind create the file with at most owner read and
      // write, so no wider permissions exist before chmod applies unixMode.
      const mode_t before = umask(0177);
      acceptor->acceptor_.bind(unix_socket::endpoint(path), ec);
      umask(before);
    }
    if (!ec && chmod(path.c_str(), unixMode) != 0) ec.assign(errno, beast::system_category());
    if (!ec) acceptor->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) fail(ec.message());
    impl_->unixPath = path;
    impl_->shown = address;
    impl_->acceptor = std::move(acceptor);
    return;
  }
  // rfind keeps an IPv6 address's colons in the host: "[::1]:9100" gives host "[::1]", stripped to
  // "::1", and port "9100". A colon at 0 means an empty host.
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) fail("give HOST:PORT or unix:PATH");
  std::string host = address.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string portText = address.substr(colon + 1);
  unsigned port = 0;
  // The whole text must be digits up to 65535. "9100x" stops early and fails the end check, and a
  // number too large for unsigned fails with an error.
  auto [end, bad] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || bad != std::errc() || end != portText.data() + portText.size() || port > 65535)
    fail("the port is a number from 0 to 65535");
  const auto ip = asio::ip::make_address(host, ec);
  if (ec) fail("\"" + host + "\" is no IP address");
  auto acceptor = std::make_unique<Acceptor<tcp>>(context);
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  acceptor->acceptor_.open(endpoint.protocol(), ec);
  // reuse_address lets a restart bind the port while old connections still linger in TIME_WAIT.
  if (!ec) acceptor->acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor->acceptor_.bind(endpoint, ec);
  if (!ec) acceptor->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) fail(ec.message());
  // The endpoint is read back so that with port 0 the port the system chose is shown.
  const auto bound = acceptor->acceptor_.local_endpoint();
  const std::string shownHost =
      bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
  impl_->shown = "http://" + shownHost + ":" + std::to_string(bound.port());
  impl_->acceptor = std::move(acceptor);
}

MetricsServer::~MetricsServer() {
  Stop();
  // Only a unix listener has a path, and Stop runs before the file is removed.
  if (!impl_->unixPath.empty()) unlink(impl_->unixPath.c_str());
}

const std::string& MetricsServer::shown() const { return impl_->shown; }

void MetricsServer::Start() {
  std::visit([](auto& acceptor) { acceptor->Accept(); }, impl_->acceptor);
}

// Closing the acceptor aborts the pending accept and ends the loop. Sessions already open run on
// until they close.
void MetricsServer::Stop() {
  std::visit(
      [](auto& acceptor) {
        beast::error_code ignored;
        acceptor->acceptor_.close(ignored);
      },
      impl_->acceptor);
}

}  // namespace qx
