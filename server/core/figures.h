// The figures that more than one part of the server uses, each named once:
// the endpoints, the site, the operator commands and the defaults of their
// options all read them from here.
#pragma once

#include <cstddef>

namespace qx {

// The number library (months of past draws) a visitor gets, the one an empty
// or invalid `sc` asks for, the one the recorded picks and the backtest use.
inline constexpr int kLibraryMonths = 36;
// The library depth a new member gets unless `serve --member-months` says.
inline constexpr int kMemberMonths = 120;
// The deepest library anyone may ask for; bounds the per-depth caches.
inline constexpr int kMostMonths = 1200;
// The draws the backtest covers when no range is given.
inline constexpr int kBacktestDraws = 300;
// Member texts as the client limits their typing, in code page 936 bytes.
inline constexpr std::size_t kAccountBytes = 6;
inline constexpr std::size_t kPasswordBytes = 5;
// The product code of the client's addresses (/soft/qamrotix/...) and queries (lx=).
inline constexpr const char* kProductCode = "qamrotix";

}  // namespace qx
