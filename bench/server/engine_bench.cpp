// How long one uncached answer takes on the real history: the server caches
// answers per latest issue and depth, so this is the cost after a new draw.
#include <benchmark/benchmark.h>

#include "server/core/draws.h"
#include "server/core/engine.h"

namespace {

const std::vector<qx::Draw>& History() {
  static const std::vector<qx::Draw> draws = [] {
    std::optional<qx::CsvError> error;
    return qx::ParseDrawsCsv(qx::BundledCsv(), error);
  }();
  return draws;
}

void Recommendation(benchmark::State& state) {
  const auto& draws = History();
  size_t start = qx::WindowStart(draws, int(state.range(0)));
  std::span<const qx::Draw> window(draws.data() + start, draws.size() - start);
  for (auto _ : state) benchmark::DoNotOptimize(qx::RecommendationAnswer(qx::Recommend(window, 2026097)));
  state.SetLabel(std::to_string(window.size()) + " draws");
}
BENCHMARK(Recommendation)->Arg(1)->Arg(36)->Arg(120)->Unit(benchmark::kMicrosecond);

void PastDraws(benchmark::State& state) {
  const auto& draws = History();
  for (auto _ : state) {
    size_t start = qx::WindowStart(draws, int(state.range(0)));
    benchmark::DoNotOptimize(qx::PastDrawsAnswer(draws, start));
  }
}
BENCHMARK(PastDraws)->Arg(36)->Unit(benchmark::kMicrosecond);

}  // namespace
