/*
 * Answers /healthz from the server metrics without blocking: StoreHealthy picks 200 with "ok" or
 * 503 with a message, each body a static string built once and shared.
 */
#include "server/api/health.h"

#include "server/http/metrics.h"

namespace qx {

Route HealthRoute() {
  return {.path = "/healthz", .blocking = Blocking::kNo, .handler = [](const Call&) -> std::optional<HttpResponse> {
            static const auto kOk = std::make_shared<const std::string>("ok");
            static const auto kDown = std::make_shared<const std::string>("the database does not answer");
            HttpResponse response;
            const bool healthy = ServerMetrics().StoreHealthy();
            response.status = healthy ? 200 : 503;
            response.body = healthy ? kOk : kDown;
            return response;
          }};
}

}  // namespace qx
