#include "server/api/service.h"

#include <ctime>

namespace qx {

namespace {

constexpr int kStartDays = 90;   // per-day start counts kept; older ones fold into months
constexpr int kTidyBatch = 500;  // rows removed per refresh, so no call holds the database long

}  // namespace

Service::Service(Store& store, ServiceOptions options)
    : store_(store),
      options_(std::move(options)),
      draws_(store, options_.defaultMonths, options_.siteUrl, options_.productCode),
      throttle_(store, options_.limits),
      credentials_(store, throttle_, options_.memberMonths, options_.hashingAtOnce, options_.hashingQueue),
      client_(store, draws_, credentials_, options_),
      members_(store, credentials_, throttle_, options_) {
  Refresh();
}

std::vector<Route> Service::Routes() {
  std::vector<Route> routes = client_.Routes();
  for (Route& route : members_.Routes()) routes.push_back(std::move(route));
  return routes;
}

void Service::Refresh() {
  draws_.Reload();
  const std::time_t now = std::time(nullptr);
  store_.Tidy(now, UtcDay(now - kStartDays * 86400), kTidyBatch);
}

void Service::SetSiteUrl(const std::string& url) {
  draws_.SetSiteUrl(url);
  Refresh();
}

std::string Service::LoggedTarget(std::string_view target) {
  std::string out;
  AppendLoggedTarget(out, target);
  return out;
}

void Service::AppendLoggedTarget(std::string& out, std::string_view target) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) {
    out.append(target);
    return;
  }
  out.append(target.substr(0, q + 1));
  std::string_view query = target.substr(q + 1);
  bool first = true;
  while (!query.empty() || first) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (!first) out += '&';
    first = false;
    size_t eq = piece.find('=');
    std::string_view rawKey = piece.substr(0, eq);
    // Keys are compared as the query parser reads them: "%7Ah" is "zh" too.
    const bool escaped = rawKey.find('%') != std::string_view::npos;
    const std::string decoded = escaped ? PercentDecode(rawKey) : std::string();
    std::string_view key = escaped ? std::string_view(decoded) : rawKey;
    if (key == "zh" || key == "mm" || key == "yqzh" || key == "txzh") {
      out.append(rawKey);
      out += "=-";
    } else {
      out.append(piece.substr(0, 64));
    }
    if (amp == std::string_view::npos) break;
  }
}

}  // namespace qx
