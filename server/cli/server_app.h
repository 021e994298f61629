// The whole server over one store: the client's endpoints, the website and
// the dispatcher that reads their routes as one table. serve runs it; tests
// and fuzz targets build the same.
#pragma once

#include "server/api/dispatcher.h"
#include "server/api/health.h"
#include "server/api/service.h"
#include "server/site/site.h"
#include "server/site/site_pages.h"

namespace qx {

class ServerApp {
 public:
  ServerApp(Store& store, ServiceOptions options)
      : service(store, std::move(options)),
        site(store, service, service.options().productCode, service.options().defaultMonths,
             service.options().downloadsFolder),
        dispatcher(
            Joined(Joined(service.Routes(), {HealthRoute()}), site.Routes()),
            [this] {
              service.Refresh();
              site.Refresh();
            },
            service.HashingThreads()) {
    dispatcher.SetRefusalPage([](int status, std::string_view path) {
      HttpResponse page = PlainText(site::RefusalPage(status, path).str());
      // A head too large is answered 400, as before and as nginx does; the
      // page says which limit it was.
      page.status = status == 431 ? 400 : status;
      page.contentType = "text/html; charset=utf-8";
      return page;
    });
  }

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
