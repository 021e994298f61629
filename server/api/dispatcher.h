// The one route table of the server and the dispatcher that reads it. Every
// operation the server answers is declared once, as a Route, by the part
// that answers it (the client's and the member endpoints here, the website
// in site/): a path, or a path and the operation the client names in its
// query's cz. The dispatcher, the choice of thread (LaneOf) and the 404 all
// read that one table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/server_text.h"
#include "server/http/message.h"

namespace qx {

// Where the requests of a route run.
enum class Blocking {
  kNo,           // answered from memory, on the network thread
  kYes,          // may hash a password or touch the database: the blocking pool
  kWithAccount,  // the blocking pool only when the query names an account (zh=...)
  kHeavy,        // a page worked out from the request: the heavy lane, refused when full
};

// One request as a route's handler sees it.
struct Call {
  const HttpRequest& request;
  std::string_view path;
  std::string_view rawQuery;  // as sent, for the site's forms
  const Query& query;
  std::string_view refusalWord;  // the route's, for handlers that refuse in its form
};

// nullopt: a prefix route does not take this path after all; a later one may.
using RouteHandler = std::function<std::optional<HttpResponse>(const Call&)>;

// Rows are written with designated initializers, so that a field added
// later cannot shift the meaning of the others.
struct Route {
  std::string path;  // the whole path, or its start when prefix
  // The operation this row answers on its exact path, as the client's query
  // names it in cz ("" for a request that names none). A path may have a row
  // per operation; its row without cz answers the operations no row names.
  std::optional<std::string> cz = std::nullopt;
  bool prefix = false;
  Blocking blocking = Blocking::kYes;
  RouteHandler handler;
  // The status word that starts the endpoint's refusal when the store fails.
  const char* refusalWord = "sb";
  // A page of the site, read by a browser: a request refused before it is
  // handled (too large, malformed) gets the site's page, not the bare text.
  bool page = false;
  bool form = false;  // takes a form sent by POST
};

class Dispatcher : public HttpHandler {
 public:
  // Exact paths are tried before prefixes; among each, the table's order.
  // A (path, cz) declared twice, or a prefix with a cz, is a fault of the
  // table (std::invalid_argument). refresh runs on the blocking pool now and then; blockingThreads is
  // what the handlers' own queues need on that pool.
  Dispatcher(std::vector<Route> routes, std::function<void()> refresh, int blockingThreads);

  // A failing store gets the route's refusal with status 503; any other
  // exception is a fault of the program: 500 and one line in the fault log.
  HttpResponse Handle(const HttpRequest& request) override;
  Lane LaneOf(std::string_view target) const override;
  Routing RouteOf(std::string_view target) const override;
  // Each route's path, a prefix route's with "*" after it, an operation's
  // with its "?cz=NAME" ("?cz=*": the row for operations no row names).
  std::vector<std::string> RouteNames() const override;
  bool TakesForm(std::string_view target) const override;
  // The refusal page for a page route or an unknown path; the client's
  // endpoints keep their bare answers.
  std::optional<HttpResponse> Refusal(int status, std::string_view path) const override;
  void Refresh() override;
  int BlockingThreads() const override { return blockingThreads_; }
  void AppendLoggedTarget(std::string& out, std::string_view target) const override;

  // What a browser gets for a request refused before it was handled.
  void SetRefusalPage(std::function<HttpResponse(int status, std::string_view path)> page) {
    refusalPage_ = std::move(page);
  }

  // Where the lines of faults go; stderr unless set (tests read them).
  void SetFaultLog(std::function<void(const std::string&)> log) { faultLog_ = std::move(log); }

  // The route that answers a target, nullptr for none (the 404).
  const Route* RouteFor(std::string_view target) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  // The exact route of path for operation: its row, else the path's row
  // without one; nullptr when path has no exact route for it.
  const Route* Exact(std::string_view path, std::string_view operation) const;
  // The operation a query names, read only when path has rows per operation.
  std::string OperationOf(std::string_view path, std::string_view rawQuery, const Query* parsed) const;
  // The route for path (and the query's operation): an exact one, else the first prefix.
  const Route* Find(std::string_view path, std::string_view rawQuery, const Query* parsed = nullptr) const;
  HttpResponse Fault(const Route* route, int status, std::string_view word, const char* message,
                     const std::string& logLine);

  std::vector<Route> routes_;  // exact ones first
  size_t firstPrefix_ = 0;
  std::function<void()> refresh_;
  int blockingThreads_ = 0;
  std::function<void(const std::string&)> faultLog_;
  std::function<HttpResponse(int, std::string_view)> refusalPage_;
};

}  // namespace qx
