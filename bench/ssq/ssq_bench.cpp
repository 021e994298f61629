// Trend statistics for the deepest number library (3,500 draws) and hit
// counting of the largest 复式 ticket, on random but sound draws.
#include <benchmark/benchmark.h>

#include "bench/ssq/random_draws.h"
#include "ssq/prize.h"
#include "ssq/trend.h"

namespace {

void TrendStatisticsOfLibrary(benchmark::State& state) {
  const auto draws = RandomDraws(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ssq::TrendStatistics(draws));
}
BENCHMARK(TrendStatisticsOfLibrary)->Arg(3500)->Unit(benchmark::kMicrosecond);

void CountWinsLargestMultiple(benchmark::State& state) {
  const auto ticket = ssq::ParseTicket(
                          "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20+"
                          "01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16")
                          .ticket;
  const ssq::Draw draw{"2026097", {3, 8, 13, 18, 25, 30}, 9};
  for (auto _ : state) benchmark::DoNotOptimize(ssq::CountWins(*ticket, draw));
}
BENCHMARK(CountWinsLargestMultiple);

}  // namespace
