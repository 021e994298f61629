// GET /healthz on the public listener, for nginx or a load balancer that
// asks every second: 200 "ok" while the store answers within a second, 503
// otherwise. Answered from memory: the server's reload of draws and
// settings (once a second) is the store's probe, so asking costs nothing.
#pragma once

#include "server/api/dispatcher.h"

namespace qx {

Route HealthRoute();

}  // namespace qx
