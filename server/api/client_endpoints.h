// The client's endpoints that need no member: past draws and
// recommendations (deeper for a member's credentials), discovery, the
// version notice, the forecast page and the start statistics. Each handler
// reads the query, asks the draw cache or the store, and writes the answer
// in the client's format.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/api/credentials.h"
#include "server/api/dispatcher.h"
#include "server/api/draw_cache.h"
#include "server/api/service_options.h"

namespace qx {

// The day of a time as "YYYY-MM-DD" in UTC: the day a start is counted under.
std::string UtcDay(std::time_t time);

class ClientEndpoints {
 public:
  ClientEndpoints(Store& store, DrawCache& draws, Credentials& credentials, const ServiceOptions& options);
  // The client's paths, for the one route table.
  std::vector<Route> Routes();

 private:
  HttpResponse Discovery(const Call&);
  HttpResponse Notice(const Call&);
  HttpResponse DrawsOrRecommendation(const Call& call);
  HttpResponse Forecast(const Call&);
  // The draws and announced top prizes of a range of issues, for the ledger.
  HttpResponse Prizes(const Call&);
  // A program start counted and its page; nullopt for a path that names no version.
  std::optional<HttpResponse> StatisticsPage(std::string_view path);

  Store& store_;
  DrawCache& draws_;
  Credentials& credentials_;
  const ServiceOptions& options_;
  const std::string statsPrefix_;  // "/soft/qamrotix/qamrotix", followed by VERSION.html
};

}  // namespace qx
