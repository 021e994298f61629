// The client's side of the server, put together: the draw cache, the
// throttle, the credential checks, the client's endpoints and the member
// endpoints over one store, their routes for the one table, the reload, and
// the log form of a target. Knows nothing of sockets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/api/client_endpoints.h"
#include "server/api/credentials.h"
#include "server/api/dispatcher.h"
#include "server/api/draw_cache.h"
#include "server/api/member_endpoints.h"
#include "server/api/service_options.h"
#include "server/api/throttle.h"

namespace qx {

class Service : public DrawsInForce {
 public:
  Service(Store& store, ServiceOptions options);
  // The client's and the member paths, for the one route table.
  std::vector<Route> Routes();
  // Reloads draws and settings when another process changed them, and
  // tidies the tables a little. Touches the database: never call it on a
  // thread that serves connections.
  void Refresh();
  // Threads the blocking pool needs so that requests without hashing never
  // wait behind queued Argon2 work.
  int HashingThreads() const { return credentials_.HashingThreads(); }
  // The site named in the default notice; call before serving.
  void SetSiteUrl(const std::string& url);
  const ServiceOptions& options() const { return options_; }
  // The sound draws, oldest first, and the notice in force, as the last
  // refresh left them: what the website shows.
  std::shared_ptr<const std::vector<Draw>> SoundDraws() override { return draws_.SoundDraws(); }
  std::shared_ptr<const std::string> CurrentNotice() override { return draws_.CurrentNotice(); }
  // The log form of a target: values of credential keys replaced by "-".
  static std::string LoggedTarget(std::string_view target);
  static void AppendLoggedTarget(std::string& out, std::string_view target);

 private:
  Store& store_;
  const ServiceOptions options_;
  DrawCache draws_;
  Throttle throttle_;
  Credentials credentials_;
  ClientEndpoints client_;
  MemberEndpoints members_;
};

}  // namespace qx
