// HTTP/1.1 front of the handler on Boost.Beast: one session object per
// connection, keep-alive, limits on the request line, headers and body, a
// time-out per read. Each network thread runs an io_context of its own; a
// request the handler's lane says may block goes to a pool of threads, one
// that costs CPU to a lane of its own (heavy_lane.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/http/address.h"
#include "server/http/log.h"
#include "server/http/message.h"

namespace qx {

// Limits of one request: the request line with the headers, and the body of
// a form sent by POST (the site's forms; any other request carries none).
inline constexpr std::uint32_t kRequestHeaderLimit = 8 * 1024;
inline constexpr std::uint64_t kDefaultFormLimit = 64 * 1024;

struct ServeOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;  // 0: any free port
  // A path: listen on this unix socket instead, its file given this mode.
  // Its peers are the proxy's: they name the client in X-Real-IP.
  std::string unixSocket;
  unsigned unixSocketMode = 0660;
  int threads = 0;  // 0: one per core
  // How often draws and settings are reloaded: once a second keeps a draw
  // added by a command or another instance within two seconds everywhere.
  int refreshSeconds = 1;
  // Open connections, overall (0: the open-file limit less a reserve) and
  // per client address. At the cap the oldest idle connection is closed for
  // a new one; with none idle the new one is closed.
  int maxConnections = 0;
  int maxConnectionsPerAddress = 128;
  // The largest form body a POST may carry; a larger one gets 413.
  std::uint64_t maxFormBytes = kDefaultFormLimit;
  // A write that moves no byte for this long is given up: a reader that
  // stopped reading would otherwise hold its connection for ever.
  int writeStallSeconds = 30;
  int blockingThreads = 4;  // at least; more when the hashing queue needs them
  // The heavy lane of pages that cost CPU: its threads (0: half the cores,
  // at least 2), the requests that may wait beyond the running ones, and the
  // requests of one client in it at once. Past these, 503 at once.
  int heavyThreads = 0;
  int heavyWaiting = 16;
  int heavyPerClient = 4;
  int heavyPauseMs = 0;  // tests: each heavy page waits this long before it runs
  // The addresses of a reverse proxy whose X-Real-IP header names the
  // client (login limits count per client address); empty trusts no header.
  AddressSet trustedProxies;
  // "HOST:PORT" or "unix:PATH": a listener of its own that answers GET
  // /metrics for the operator's monitoring; "" opens none.
  std::string metricsListen;
  // Called with "http://HOST:PORT" once the socket is bound, before serving.
  std::function<void(const std::string&)> onListening;
};

// Runs until SIGINT or SIGTERM. Prints "listening on http://HOST:PORT" (or
// "listening on unix:PATH") to stdout once the socket accepts. Returns a
// process exit code.
int Serve(HttpHandler& handler, RequestLog& log, const ServeOptions& options);

}  // namespace qx
