// The two HTML pages. The client shows them in a plain rich-text box of
// 250 x 360 pixels, so they stay HTML 4 with inline styles and no script.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/core/draws.h"
#include "server/core/engine.h"
#include "server/core/html.h"

namespace qx {

struct ForecastLine {
  Draw draw;      // the real draw
  Pick pick;      // the featured pick for its issue
  bool recorded;  // issued before the draw (false: recomputed afterwards)
};

// The latest line first; empty lines give a page that says no draw is known.
Html ForecastPage(const std::vector<ForecastLine>& lines);
Html StatisticsPage(const std::string& productCode, const std::string& version);

}  // namespace qx
