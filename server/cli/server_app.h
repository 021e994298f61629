// The whole server over one store: the client's endpoints, the website and
// the dispatcher that reads their routes as one table. serve runs it; tests
// and fuzz targets build the same.
#pragma once

#include "server/api/dispatcher.h"
#include "server/api/service.h"
#include "server/site/site.h"

namespace qx {

class ServerApp {
 public:
  ServerApp(Store& store, ServiceOptions options)
      : service(store, std::move(options)),
        site(store, service, service.options().downloadsFolder),
        dispatcher(Joined(service.Routes(), site.Routes()), [this] { service.Refresh(); },
                   service.HashingThreads()) {}

  Service service;
  site::Site site;
  Dispatcher dispatcher;

 private:
  static std::vector<Route> Joined(std::vector<Route> first, std::vector<Route> second) {
    for (Route& route : second) first.push_back(std::move(route));
    return first;
  }
};

}  // namespace qx
