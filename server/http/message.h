// What the HTTP layer and the handlers above it exchange: a request as read
// off the connection, the answer to write, and the handler that turns one
// into the other. The HTTP layer knows no path and no product rule beyond
// this file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

struct HttpRequest {
  std::string_view target;  // path and query as sent
  std::string_view cookie;  // the Cookie header, "" when none
  // The client as limits count it: an IPv4 address, or an IPv6 client's
  // /64 ("2001:db8::/64"); behind the trusted proxy, the one it names.
  std::string clientAddress;
  bool post = false;       // a POST of a form, to a target that takes one
  std::string_view form;   // its application/x-www-form-urlencoded body
  std::string_view range;  // the Range header, "" when none
};

struct HttpResponse {
  int status = 200;
  const char* contentType = "text/plain; charset=utf-8";
  std::shared_ptr<const std::string> body;
  std::string setCookie;  // a Set-Cookie value, "" for none
  // Answers change with every draw and login; only the site's fixed assets
  // and downloads may be kept by a browser or a cache in front.
  const char* cacheControl = "no-store";
  std::string disposition;  // a Content-Disposition value, "" for none
  int delayMs = 0;          // hold the answer this long (a throttled password check)
  // A download says it can be resumed; a part of it (206) is the bytes
  // [bodyFrom, bodyFrom + bodyCount) of body, named by contentRange.
  bool acceptsRanges = false;
  std::string contentRange;
  size_t bodyFrom = 0;
  size_t bodyCount = std::string::npos;
};

// A plain-text answer with status 200.
inline HttpResponse PlainText(std::string text) {
  HttpResponse response;
  response.body = std::make_shared<const std::string>(std::move(text));
  return response;
}

// Where a request runs.
enum class Lane {
  kNetwork,   // answered from memory, on the network thread
  kBlocking,  // may hash a password or wait on the database: the blocking pool
  kHeavy,     // costs CPU (a page worked out from the request): the heavy lane
};

// The server's side of every request. Handle and LaneOf are called from
// the network threads and the blocking pool at once.
class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  virtual HttpResponse Handle(const HttpRequest& request) = 0;
  virtual Lane LaneOf(std::string_view target) const = 0;
  // The lane and the route of target at once (one look at the route table),
  // the route as an index into RouteNames(); none is RouteNames().size().
  struct Routing {
    Lane lane = Lane::kNetwork;
    size_t route = 0;
  };
  virtual Routing RouteOf(std::string_view target) const { return {LaneOf(target), RouteNames().size()}; }
  // The routes as the metrics name them.
  virtual std::vector<std::string> RouteNames() const { return {}; }
  // Work run now and then on the blocking pool, never on a network thread.
  virtual void Refresh() = 0;
  // Threads the blocking pool needs beyond its base size.
  virtual int BlockingThreads() const = 0;
  // True when target takes a form by POST; a POST anywhere else is refused.
  virtual bool TakesForm(std::string_view /*target*/) const { return false; }
  // The answer to a request refused before any handler saw it (400, 413,
  // 431), by the path asked for as far as it could be read; nullopt gives
  // the bare "bad request".
  virtual std::optional<HttpResponse> Refusal(int /*status*/, std::string_view /*path*/) const { return std::nullopt; }
  // The target as the request log may show it (no credentials).
  virtual void AppendLoggedTarget(std::string& out, std::string_view target) const = 0;
};

}  // namespace qx
