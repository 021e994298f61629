// What the website reads of the client's endpoints: the sound draws and the
// version notice they keep in memory, refreshed with every reload. A narrow
// interface, so the site depends on this and not on the endpoints' service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/core/draws.h"

namespace qx {

class DrawsInForce {
 public:
  virtual ~DrawsInForce() = default;
  virtual std::shared_ptr<const std::vector<Draw>> SoundDraws() = 0;
  virtual std::shared_ptr<const std::string> CurrentNotice() = 0;
};

}  // namespace qx
