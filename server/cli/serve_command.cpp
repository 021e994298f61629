// serve: the web server on a listening address until SIGINT or SIGTERM.
#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "server/cli/command.h"
#include "server/cli/feed_sync.h"
#include "server/cli/server_app.h"
#include "server/core/figures.h"
#include "server/http/http_server.h"
#include "server/http/log.h"
#include "server/http/metrics.h"

namespace qx::cli {

namespace {

struct ServeArgs {
  Database database;
  Arguments arguments;
  std::string listen = "127.0.0.1:8080";
  std::string threads = "0";
  std::string maxFormBytes = std::to_string(kDefaultFormLimit);
  std::string site;
  std::string memberMonths = std::to_string(kMemberMonths);
  std::string cookieDomain;
  std::string trustedProxy;
  std::string socketMode = "660";
  std::string downloads;
  std::string refreshSeconds = "1";
  std::string writeStallSeconds = "30";
  std::vector<std::string> heavyLane;           // tests: THREADS,WAITING,PER-CLIENT,PAUSE-MS
  std::vector<std::string> textDownloadMemory;  // tests: WHOLE,PER-CLIENT in bytes
  std::string strangerGuesses;                  // tests: an account's daily budget of guesses from strangers
  std::string syncDraws;
  std::string syncSeconds = "0";
  std::string metricsListen;
  bool quiet = false;
  CLI::Option *siteGiven, *cookieGiven, *proxyGiven, *downloadsGiven;
};

// Letters, digits, "-" and "." in labels of 1 to 63 characters.
bool IsHostName(const std::string& name) {
  if (name.empty() || name.size() > 253) return false;
  size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      if (++label > 63) return false;
    } else {
      return false;
    }
  }
  return label > 0;
}

// An octal file mode such as 660: the owner and the group may connect.
// When a draw took place, in Unix time: 21:15 China time (13:15 UTC) of its
// date; 0 for a date that does not read.
int64_t DrawTime(const std::string& date) {
  std::tm tm{};
  if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_hour = 13;
  tm.tm_min = 15;
  return int64_t(timegm(&tm));
}

// The series the operator's monitoring reads from the store and the draws
// in force, when it asks.
void CollectStoreMetrics(Store& store, Service& service) {
  ServerMetrics().AddCollector([&store, &service](std::string& out) {
    const auto draws = service.SoundDraws();
    const Draw* latest = draws->empty() ? nullptr : &draws->back();
    Metrics::AppendSeries(out,
                          "qamrotix_latest_draw_issue",
                          "gauge",
                          "The issue of the latest stored draw (0: none).",
                          latest ? double(latest->issue) : 0);
    const int64_t at = latest ? DrawTime(latest->date) : 0;
    Metrics::AppendSeries(out,
                          "qamrotix_latest_draw_age_hours",
                          "gauge",
                          "Hours since the latest stored draw took place (21:15 China time of its date).",
                          at > 0 ? double(std::time(nullptr) - at) / 3600.0 : 0);
    const Store::PoolWaits waits = store.Waits();
    Metrics::AppendSeries(out,
                          "qamrotix_db_pool_waits_total",
                          "counter",
                          "Requests that found no database connection free and waited for one.",
                          double(waits.waits));
    Metrics::AppendSeries(out,
                          "qamrotix_db_pool_wait_seconds_total",
                          "counter",
                          "Time spent waiting for a free database connection.",
                          double(waits.micros) / 1e6);
  });
}

unsigned SocketMode(const std::string& text) {
  unsigned mode = 0;
  auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), mode, 8);
  if (text.empty() || failed != std::errc() || end != text.data() + text.size() || mode > 0777)
    throw CommandError("--socket-mode must be an octal file mode such as 660, got \"" + text + "\"");
  return mode;
}

int Serve(const ServeArgs& args) {
  args.arguments.Expect(0);
  ServeOptions serve;
  ServiceOptions service;
  const std::string& listen = args.listen;
  if (listen.rfind("unix:", 0) == 0) {
    serve.unixSocket = listen.substr(5);
    // sun_path holds 107 bytes and the end mark.
    if (serve.unixSocket.empty() || serve.unixSocket.size() > 107)
      throw CommandError("--listen unix:PATH needs a path of 1 to 107 bytes, got \"" + listen + "\"");
    serve.unixSocketMode = SocketMode(args.socketMode);
  } else {
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0)
      throw CommandError("--listen must be HOST:PORT or unix:PATH, got \"" + listen + "\"");
    serve.host = listen.substr(0, colon);
    if (serve.host.size() > 2 && serve.host.front() == '[' && serve.host.back() == ']')
      serve.host = serve.host.substr(1, serve.host.size() - 2);
    serve.port = static_cast<unsigned short>(ToNumber(listen.substr(colon + 1), "the port", 0, 65535));
  }
  serve.threads = ToNumber(args.threads, "--threads", 0, 256);
  serve.maxFormBytes = std::uint64_t(ToNumber(args.maxFormBytes, "--max-form-bytes", 1024, 1 << 20));
  if (args.siteGiven->count())
    service.siteUrl = args.site;
  else if (serve.unixSocket.empty())
    service.siteUrl = "http://" + listen;
  service.memberMonths = ToNumber(args.memberMonths, "--member-months", 1, kMostMonths);
  // The downloads folder sits beside an SQLite file, or in the working
  // folder when the database is a PostgreSQL URL.
  const std::string& db = args.database.db;
  const bool url = db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
  service.downloadsFolder =
      args.downloadsGiven->count()
          ? args.downloads
          : (std::filesystem::absolute(url ? "." : db).parent_path() / "downloads").lexically_normal().string();
  service.cookieDomain = args.cookieDomain;
  if (args.cookieGiven->count() && !IsHostName(service.cookieDomain))
    throw CommandError("--cookie-domain must be a domain name such as example.com, got \"" + service.cookieDomain +
                       "\"");
  if (args.proxyGiven->count()) {
    std::string error;
    auto proxies = AddressSet::Parse(args.trustedProxy, &error);
    if (!proxies || proxies->empty())
      throw CommandError("--trusted-proxy must list IP addresses or networks, such as 127.0.0.1 or 10.0.0.0/8: " +
                         (error.empty() ? "none given" : error));
    serve.trustedProxies = std::move(*proxies);
  }
  serve.refreshSeconds = ToNumber(args.refreshSeconds, "--test-refresh-seconds", 1, 3600);
  if (!args.strangerGuesses.empty())
    service.limits.strangerGuessesPerDay = ToNumber(args.strangerGuesses, "--test-stranger-guesses", 1, 1000);
  serve.writeStallSeconds = ToNumber(args.writeStallSeconds, "--test-write-stall-seconds", 1, 3600);
  if (!args.heavyLane.empty()) {
    const auto& parts = args.heavyLane;
    if (parts.size() != 4) throw CommandError("--test-heavy-lane takes THREADS,WAITING,PER-CLIENT,PAUSE-MS");
    serve.heavyThreads = ToNumber(parts[0], "the heavy lane's threads", 1, 64);
    serve.heavyWaiting = ToNumber(parts[1], "the heavy lane's waiting requests", 0, 4096);
    serve.heavyPerClient = ToNumber(parts[2], "the heavy lane's requests per client", 1, 4096);
    serve.heavyPauseMs = ToNumber(parts[3], "the heavy lane's pause", 0, 60000);
  }

  const int threads = serve.threads > 0 ? serve.threads : int(std::max(1u, std::thread::hardware_concurrency()));
  const int syncSeconds = ToNumber(args.syncSeconds, "--test-sync-seconds", 0, 86400);

  // One connection per thread that may wait on the database (the blocking
  // pool is as large as the thread count, at least 2), one for the reload
  // and one for the feed.
  // A stalled PostgreSQL turns a member's request into the busy answer
  // within this long instead of holding it (and a blocking thread).
  constexpr int kDatabaseReplySeconds = 4;
  auto store = args.database.Open(std::max(2, threads) + 2, kDatabaseReplySeconds);
  ServerApp app(*store, service);
  if (!args.textDownloadMemory.empty()) {
    const auto& parts = args.textDownloadMemory;
    if (parts.size() != 2) throw CommandError("--test-text-download-memory takes WHOLE,PER-CLIENT");
    app.site.LimitTextDownloads(size_t(ToNumber(parts[0], "the text downloads' memory", 0, 1 << 30)),
                                size_t(ToNumber(parts[1], "a client's text downloads' memory", 0, 1 << 30)));
  }
  // Blocks of a megabyte and more (a text download, a filter's bets) are
  // mapped for themselves and given back to the system when freed, so the
  // memory a flood of them took returns after it. Without this glibc raises
  // the threshold after the first such block is freed and keeps later ones
  // in its heaps.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::optional<FeedFollower> feed;
  if (!args.syncDraws.empty()) feed.emplace(*store, args.syncDraws, syncSeconds);
  serve.metricsListen = args.metricsListen;
  if (!serve.metricsListen.empty()) CollectStoreMetrics(*store, app.service);
  if (!args.siteGiven->count()) serve.onListening = [&app](const std::string& url) { app.service.SetSiteUrl(url); };
  int code;
  {
    RequestLog log(!args.quiet);  // written out when it goes
    code = qx::Serve(app.dispatcher, log, serve);
  }
  feed.reset();
  if (code == 0) std::fprintf(stderr, "stopped\n");
  return code;
}

}  // namespace

std::function<int()> DeclareServe(CLI::App& command) {
  auto args = std::make_shared<ServeArgs>();
  command
      .add_option("--listen",
                  args->listen,
                  "address to listen on; 127.0.0.1:0 takes a free port, [::1]:8080 is IPv6, "
                  "unix:/run/qamrotix/qamrotix.sock a unix socket for nginx in front (its peers name the client)")
      ->type_name("HOST:PORT|unix:PATH")
      ->capture_default_str();
  command.add_option("--socket-mode", args->socketMode, "the mode of the unix socket's file, in octal")
      ->type_name("MODE")
      ->capture_default_str();
  args->database.Declare(command);
  command.add_option("--threads", args->threads, "network threads; 0: one per core")
      ->type_name("N")
      ->capture_default_str();
  args->siteGiven = command
                        .add_option("--site",
                                    args->site,
                                    "the address the default notice names for the download (default: http://HOST:PORT)")
                        ->type_name("URL");
  command.add_option("--member-months", args->memberMonths, "library depth of new members")
      ->type_name("N")
      ->capture_default_str();
  args->cookieGiven =
      command
          .add_option("--cookie-domain",
                      args->cookieDomain,
                      "sets the session cookie for every host under DOMAIN, so a member moved to another host of "
                      "the deployment keeps the session")
          ->type_name("DOMAIN");
  args->proxyGiven = command
                         .add_option("--trusted-proxy",
                                     args->trustedProxy,
                                     "takes the client address from the X-Real-IP header of requests from these "
                                     "addresses or networks (nginx in front), so login limits count per client; "
                                     "a comma-separated list such as 127.0.0.1,::1 or 10.0.0.0/8")
                         ->type_name("ADDRESSES");
  args->downloadsGiven =
      command
          .add_option("--downloads",
                      args->downloads,
                      "the folder served under /soft/qamrotix/ (default: \"downloads\" beside the SQLite file, or in "
                      "the working folder with PostgreSQL)")
          ->type_name("DIR");
  command
      .add_option("--max-form-bytes",
                  args->maxFormBytes,
                  "the largest form body the site's pages take by POST (the ticket check, 缩水与旋转矩阵)")
      ->type_name("N")
      ->capture_default_str();
  command.add_flag("--quiet", args->quiet, "no request log");
  command
      .add_option("--metrics-listen",
                  args->metricsListen,
                  "serves GET /metrics in Prometheus' text format on a listener of its own (HOST:PORT, or unix:PATH "
                  "with the mode of --socket-mode); the public listener never answers /metrics")
      ->type_name("HOST:PORT|unix:PATH");
  command
      .add_option("--sync-draws",
                  args->syncDraws,
                  "syncs the draws and prizes from the publisher's feed at URL as sync-draws does: at start, on "
                  "draw days (Tue, Thu, Sun) from 21:40 China time every 10 minutes until the draw is in, and "
                  "once an hour otherwise")
      ->type_name("URL");
  // For tests: look at the feed every N seconds instead.
  command.add_option("--test-sync-seconds", args->syncSeconds)->group("");
  // For tests: how long a write may make no progress.
  command.add_option("--test-write-stall-seconds", args->writeStallSeconds)->group("");
  // For tests: the heavy lane's size, and a pause before each of its pages.
  command.add_option("--test-heavy-lane", args->heavyLane)->delimiter(',')->group("");
  // For tests: the memory the /sx/ text downloads may hold, in all and per client.
  command.add_option("--test-text-download-memory", args->textDownloadMemory)->delimiter(',')->group("");
  // For tests: a smaller daily budget of strangers' guesses on an account.
  command.add_option("--test-stranger-guesses", args->strangerGuesses)->group("");
  // For tests: how often draws and settings are reloaded.
  command.add_option("--test-refresh-seconds", args->refreshSeconds)->group("");
  args->arguments.Declare(command, "");
  return [args] { return Serve(*args); };
}

}  // namespace qx::cli
