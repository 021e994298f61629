/*
 * Serves the client's endpoints that need no member. Routes binds each path to a handler, and each
 * handler reads the call's query, takes its data from the draw cache or the store, and answers as
 * plain text or as an HTML page. DrawsOrRecommendation consults the credentials only to deepen the
 * history a member may see. StatisticsPage counts a start in the store under the UTC day before it
 * renders its page. The constructor's arguments are held as references, so they must outlive the
 * object.
 */
#include "server/api/client_endpoints.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <span>

#include "server/api/pages.h"

namespace qx {

namespace {

// Takes PlainText's response and changes only the content type, so the HTML goes out as UTF-8
// text.
HttpResponse Page(Html page) {
  HttpResponse response = PlainText(std::move(page).str());
  response.contentType = "text/html; charset=utf-8";
  return response;
}

// sc: a whole number of months; anything else asks for the default library.
std::optional<int> ParseMonths(const std::optional<std::string>& sc) {
  // Refusing more than four characters keeps months at most 9999, so the sum below cannot overflow
  // an int.
  if (!sc || sc->empty() || sc->size() > 4) return std::nullopt;
  int months = 0;
  for (char c : *sc) {
    if (c < '0' || c > '9') return std::nullopt;
    months = months * 10 + (c - '0');
  }
  // "0" or "00" gets through the digit loop, and is sent to the default here.
  if (months < 1) return std::nullopt;
  return months;
}

// "4.2", "10.0.3": up to four numbers of up to four digits. Anything else is
// counted as "other", so made-up names cannot add rows.
bool LooksLikeVersion(std::string_view version) {
  // numbers counts the runs of digits, and digits is the length of the current run. A dot must end
  // a run, so "4..2" and ".4" fail at the dot, and a trailing dot fails the final test. "10.0.3"
  // has three runs of at most two digits and passes. "1.2.3.4.5" has five runs and fails.
  int numbers = 0, digits = 0;
  for (char c : version) {
    if (c == '.') {
      if (digits == 0) return false;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (digits++ == 0) ++numbers;
      if (digits > 4) return false;
    } else {
      return false;
    }
  }
  return digits > 0 && numbers <= 4;
}

}  // namespace

// gmtime_r gives the UTC fields whatever the local zone. The ten characters and the terminator fit
// in sixteen bytes for any four-digit year.
std::string UtcDay(std::time_t time) {
  std::tm tm{};
  gmtime_r(&time, &tm);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
  return buffer;
}

// The product code appears twice: code "x" gives "/soft/x/x", which the version and ".html"
// follow.
ClientEndpoints::ClientEndpoints(Store& store, DrawCache& draws, Credentials& credentials,
                                 const ServiceOptions& options)
    : store_(store),
      draws_(draws),
      credentials_(credentials),
      options_(options),
      statsPrefix_("/soft/" + options.productCode + "/" + options.productCode) {}

std::vector<Route> ClientEndpoints::Routes() {
  const std::string soft = "/soft/" + options_.productCode;
  // Wraps a member handler as a RouteHandler that always gives a response, so these exact routes
  // never pass a path on.
  auto plain = [this](HttpResponse (ClientEndpoints::*handler)(const Call&)) {
    return [this, handler](const Call& call) -> std::optional<HttpResponse> { return (this->*handler)(call); };
  };
  return {
      {.path = soft + "/php/index.php",
       .blocking = Blocking::kWithAccount,
       .handler = plain(&ClientEndpoints::DrawsOrRecommendation)},
      {.path = "/payjs/fh.php", .blocking = Blocking::kNo, .handler = plain(&ClientEndpoints::Discovery)},
      {.path = soft + "/bbxx_win.php", .blocking = Blocking::kNo, .handler = plain(&ClientEndpoints::Notice)},
      {.path = soft + "/php/ycjg.php", .blocking = Blocking::kYes, .handler = plain(&ClientEndpoints::Forecast)},
      {.path = soft + "/php/jj.php", .blocking = Blocking::kYes, .handler = plain(&ClientEndpoints::Prizes)},
      // /soft/qamrotix/qamrotixVERSION.html; another name under the prefix
      // goes on to the downloads folder.
      {.path = statsPrefix_,
       .prefix = true,
       .blocking = Blocking::kYes,
       .handler = [this](const Call& call) { return StatisticsPage(call.path); }},
  };
}

HttpResponse ClientEndpoints::Discovery(const Call&) {
  HttpResponse response;
  response.body = draws_.Discovery();
  return response;
}

HttpResponse ClientEndpoints::Notice(const Call&) {
  HttpResponse response;
  response.body = draws_.CurrentNotice();
  return response;
}

HttpResponse ClientEndpoints::DrawsOrRecommendation(const Call& call) {
  const Query& query = call.query;
  // cap can only grow. A member's depth counts only on kOk and only when it is higher, so a failed
  // or absent login keeps the visitor's depth.
  int cap = options_.visitorMonths;
  int delayMs = 0;  // a slowed password check slows this answer too: its depth tells a right guess
  auto zh = QueryValue(query, "zh");
  if (zh && !zh->empty()) {
    try {
      Auth auth = credentials_.Authenticate(query, call.request.clientAddress, false);
      if (auth.status == AuthStatus::kOk) cap = std::max(cap, auth.member.depthMonths);
      delayMs = auth.delayMs;
    } catch (const StoreError&) {
      // The database is held elsewhere: the answer from memory, at a
      // visitor's depth, beats a refusal.
    }
  }
  // Takes the smallest of four limits. Example: sc=120, a visitor depth of 12 and a member depth
  // of 60 give 60, provided kMostMonths and the cache's history are both higher.
  int months = std::min({ParseMonths(QueryValue(query, "sc")).value_or(options_.defaultMonths),
                         cap,
                         kMostMonths,
                         draws_.HistoryMonths()});
  HttpResponse response;
  // Answer gets true only when kz is exactly "2"; any other value, or none, gives false.
  response.body = draws_.Answer(months, QueryValue(query, "kz") == "2");
  response.delayMs = delayMs;
  return response;
}

HttpResponse ClientEndpoints::Forecast(const Call&) {
  const auto sound = draws_.SoundDraws();
  const std::vector<Draw>& draws = *sound;
  std::vector<ForecastLine> lines;
  // Steps back from the newest draw over at most five, so the lines come out newest first.
  for (size_t back = 0; back < 5 && back < draws.size(); ++back) {
    size_t i = draws.size() - 1 - back;
    ForecastLine line{draws[i], {}, false};
    if (auto recorded = store_.RecordedPick(draws[i].issue)) {
      line.pick = *recorded;
      line.recorded = true;
    } else if (back == 0) {
      std::span<const Draw> before(draws.data(), i);
      // before is empty only when the newest draw is the only one, so the page gets no lines.
      if (before.empty()) break;
      line.pick = FeaturedPick(before, options_.defaultMonths, draws[i].issue);
    } else {
      continue;  // older lines only for picks really issued
    }
    lines.push_back(line);
  }
  return Page(ForecastPage(lines));
}

std::optional<HttpResponse> ClientEndpoints::StatisticsPage(std::string_view path) {
  // At least one character must lie between the prefix and ".html". The prefix followed by
  // "4.2.html" leaves the version "4.2"; the prefix followed by ".html" alone is refused.
  if (path.size() <= statsPrefix_.size() + 5 || !path.ends_with(".html")) return std::nullopt;
  std::string_view version = path.substr(statsPrefix_.size(), path.size() - statsPrefix_.size() - 5);
  // At most 16 letters, digits, dots, dashes or underscores. Any other name returns nullopt, so
  // the dispatcher can try a later prefix route.
  bool sound = version.size() <= 16 && std::all_of(version.begin(), version.end(), [](char c) {
                 return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
               });
  if (!sound) return std::nullopt;
  // Only names shaped like versions are counted under their own name, so "beta" is counted as
  // "other". The store gets the UTC day and options_.versionsPerDay with it.
  store_.CountStart(LooksLikeVersion(version) ? std::string(version) : "other",
                    UtcDay(std::time(nullptr)),
                    options_.versionsPerDay);
  return Page(qx::StatisticsPage(options_.productCode, std::string(version)));
}

}  // namespace qx
