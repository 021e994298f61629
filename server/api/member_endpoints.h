// The member endpoints: login and registration, the invite query and
// binding, the wallet, the password change and withdrawals. Each operation
// is a row of the route table under its path and cz; the credential checks
// they share are in credentials.h.
#pragma once

#include <string>
#include <vector>

#include "server/api/credentials.h"
#include "server/api/dispatcher.h"
#include "server/api/service_options.h"

namespace qx {

class MemberEndpoints {
 public:
  MemberEndpoints(Store& store, Credentials& credentials, Throttle& throttle, const ServiceOptions& options);
  // The member operations, for the one route table.
  std::vector<Route> Routes();

 private:
  using Operation = HttpResponse (MemberEndpoints::*)(const Call&);
  // The operation behind the product check: a request whose lx names
  // another product is refused before anything else is read.
  RouteHandler ForProduct(Operation operation);
  HttpResponse LoginOrRegister(const Call&);
  HttpResponse InviteQuery(const Call&);
  HttpResponse Wallet(const Call&);
  HttpResponse ChangePassword(const Call&);
  HttpResponse BindInvite(const Call&);
  HttpResponse Withdraw(const Call&);
  HttpResponse UnknownOperation(const Call&);

  Store& store_;
  Credentials& credentials_;
  Throttle& throttle_;
  const ServiceOptions& options_;
};

}  // namespace qx
