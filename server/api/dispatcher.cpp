#include "server/api/dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "server/api/service.h"
#include "server/http/metrics.h"
#include "server/store/store.h"

namespace qx {

namespace {

bool Matches(const Route& route, std::string_view path) {
  return route.prefix ? path.starts_with(route.path) : path == route.path;
}

// Scanned without parsing: this runs for every request on a network thread.
bool NamesAccount(std::string_view query) {
  // An escaped key may still read as "zh": let the pool take it.
  if (query.find('%') != std::string_view::npos) return true;
  for (size_t at = 0; at < query.size();) {
    if (query.compare(at, 3, "zh=") == 0) return at + 3 < query.size() && query[at + 3] != '&';
    size_t amp = query.find('&', at);
    if (amp == std::string_view::npos) break;
    at = amp + 1;
  }
  return false;
}

}  // namespace

Dispatcher::Dispatcher(std::vector<Route> routes, std::function<void()> refresh, int blockingThreads)
    : routes_(std::move(routes)), refresh_(std::move(refresh)), blockingThreads_(blockingThreads) {
  std::stable_partition(routes_.begin(), routes_.end(), [](const Route& route) { return !route.prefix; });
  firstPrefix_ =
      size_t(std::find_if(routes_.begin(), routes_.end(), [](const Route& r) { return r.prefix; }) - routes_.begin());
  for (size_t i = 0; i < routes_.size(); ++i) {
    const Route& route = routes_[i];
    if (route.prefix && route.cz) throw std::invalid_argument("the prefix route " + route.path + " names an operation");
    for (size_t j = 0; j < i; ++j)
      if (routes_[j].path == route.path && routes_[j].prefix == route.prefix && routes_[j].cz == route.cz)
        throw std::invalid_argument("the route " + route.path + (route.cz ? "?cz=" + *route.cz : "") +
                                    " is declared twice");
  }
}

const Route* Dispatcher::Exact(std::string_view path, std::string_view operation) const {
  const Route* other = nullptr;
  for (size_t i = 0; i < firstPrefix_; ++i) {
    const Route& route = routes_[i];
    if (route.path != path) continue;
    if (!route.cz) {
      if (!other) other = &route;
    } else if (*route.cz == operation) {
      return &route;
    }
  }
  return other;
}

std::string Dispatcher::OperationOf(std::string_view path, std::string_view rawQuery, const Query* parsed) const {
  const bool operations = std::any_of(routes_.begin(), routes_.begin() + firstPrefix_, [path](const Route& r) {
    return r.cz && r.path == path;
  });
  if (!operations) return {};
  // Read as the handlers read it: the first cz, its key or value possibly escaped.
  // debt: LaneOf parses the query of such a path here, and Handle once more.
  if (parsed) return QueryValue(*parsed, "cz").value_or("");
  return QueryValue(ParseQuery(rawQuery), "cz").value_or("");
}

const Route* Dispatcher::Find(std::string_view path, std::string_view rawQuery, const Query* parsed) const {
  if (const Route* exact = Exact(path, OperationOf(path, rawQuery, parsed))) return exact;
  for (size_t i = firstPrefix_; i < routes_.size(); ++i)
    if (Matches(routes_[i], path)) return &routes_[i];
  return nullptr;
}

const Route* Dispatcher::RouteFor(std::string_view target) const {
  const size_t q = target.find('?');
  return Find(target.substr(0, q), q == std::string_view::npos ? std::string_view{} : target.substr(q + 1));
}

Lane Dispatcher::LaneOf(std::string_view target) const { return RouteOf(target).lane; }

HttpHandler::Routing Dispatcher::RouteOf(std::string_view target) const {
  const size_t q = target.find('?');
  const std::string_view rawQuery = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
  const Route* route = Find(target.substr(0, q), rawQuery);
  if (!route) return {Lane::kNetwork, routes_.size()};  // the 404 comes from memory
  const size_t index = size_t(route - routes_.data());
  switch (route->blocking) {
    case Blocking::kNo:
      return {Lane::kNetwork, index};
    case Blocking::kYes:
      return {Lane::kBlocking, index};
    case Blocking::kWithAccount:
      // Only a member's request may need a password check; a visitor's zh is empty.
      return {NamesAccount(rawQuery) ? Lane::kBlocking : Lane::kNetwork, index};
    case Blocking::kHeavy:
      return {Lane::kHeavy, index};
  }
  return {Lane::kBlocking, index};
}

std::vector<std::string> Dispatcher::RouteNames() const {
  std::vector<std::string> names;
  for (const Route& route : routes_) {
    std::string name = route.path + (route.prefix ? "*" : "");
    // A path's operations: the one that names none keeps the bare path, the
    // row for operations no row names is "?cz=*".
    if (route.cz && !route.cz->empty()) name += "?cz=" + *route.cz;
    if (!route.cz && !route.prefix && std::any_of(routes_.begin(), routes_.end(), [&](const Route& other) {
          return other.cz && other.path == route.path;
        }))
      name += "?cz=*";
    names.push_back(std::move(name));
  }
  return names;
}

bool Dispatcher::TakesForm(std::string_view target) const {
  const Route* route = RouteFor(target);
  return route && route->form;
}

std::optional<HttpResponse> Dispatcher::Refusal(int status, std::string_view path) const {
  const Route* route = Find(path, {});
  if (!refusalPage_ || (route && !route->page)) return std::nullopt;
  return refusalPage_(status, path);
}

HttpResponse Dispatcher::Handle(const HttpRequest& request) {
  const std::string_view target = request.target;
  const size_t q = target.find('?');
  const std::string_view path = target.substr(0, q);
  const std::string_view rawQuery = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
  const Route* route = nullptr;
  try {
    // One per thread, parsed into again: a cached answer allocates nothing.
    thread_local Query query;
    ParseQueryInto(rawQuery, query);
    // An exact route answers alone; prefixes may pass the path on.
    if ((route = Exact(path, OperationOf(path, rawQuery, &query)))) {
      if (auto answer = route->handler(Call{request, path, rawQuery, query, route->refusalWord}))
        return std::move(*answer);
    } else {
      for (size_t i = firstPrefix_; i < routes_.size(); ++i) {
        if (!Matches(routes_[i], path)) continue;
        route = &routes_[i];
        if (auto answer = route->handler(Call{request, path, rawQuery, query, route->refusalWord}))
          return std::move(*answer);
      }
    }
    HttpResponse response = PlainText("not found");
    response.status = 404;
    return response;
  } catch (const StoreError& e) {
    const std::string_view word = route ? route->refusalWord : "sb";
    ServerMetrics().StoreRefusal(e.failure == StoreFailure::kBroken);
    if (e.failure != StoreFailure::kBroken) {
      // The database is held elsewhere or lost a race: refuse this request
      // with the endpoint's failure word and keep serving.
      HttpResponse response = PlainText(std::string(word) + "*服务器繁忙，请稍后重试！");
      response.status = 503;
      return response;
    }
    return Fault(route, 500, word, "*服务器出错，请稍后重试！", std::string("the store failed: ") + e.what());
  } catch (const std::exception& e) {
    return Fault(route, 500, route ? route->refusalWord : "sb", "*服务器出错，请稍后重试！", e.what());
  }
}

HttpResponse Dispatcher::Fault(const Route* route, int status, std::string_view word, const char* message,
                               const std::string& what) {
  // The route as declared, never the query: it may carry credentials.
  std::string line = "error: " + std::to_string(status) + " on route " + (route ? route->path : std::string("-")) +
                     (route && route->prefix ? "*" : "") + (route && route->cz ? "?cz=" + *route->cz : "") + ": " +
                     what;
  if (faultLog_)
    faultLog_(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
  HttpResponse response = PlainText(std::string(word) + message);
  response.status = status;
  return response;
}

void Dispatcher::Refresh() {
  if (refresh_) refresh_();
}

void Dispatcher::AppendLoggedTarget(std::string& out, std::string_view target) const {
  Service::AppendLoggedTarget(out, target);
}

}  // namespace qx
