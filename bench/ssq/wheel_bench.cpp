// 缩水 over the whole game with every filter on, the exhaustive proof of the
// largest shipped wheels, and the run-time search of a filtered wheel.
#include <benchmark/benchmark.h>

#include <vector>

#include "ssq/draw.h"
#include "ssq/filters.h"
#include "ssq/wheel.h"

namespace {

ssq::Filters EveryFilter() {
  ssq::Filters f;
  f.sum = ssq::Range{90, 130};
  f.span = ssq::Range{20, 30};
  f.odd = ssq::Range{2, 4};
  f.big = ssq::Range{2, 4};
  f.ac = ssq::Range{6, 10};
  f.consecutive = ssq::Range{0, 1};
  f.repeat = ssq::Range{0, 1};
  f.tails = ssq::Range{5, 6};
  f.zones = {{2, 2, 2}, {2, 1, 3}, {3, 2, 1}};
  f.bankers = ssq::RedSet{1} << 12;
  f.kills = (ssq::RedSet{1} << 1) | (ssq::RedSet{1} << 33);
  f.latest = ssq::RedSetOf(std::vector<int>{3, 8, 13, 18, 25, 30});
  return f;
}

void FilterWholeGame(benchmark::State& state) {
  ssq::Filters f = EveryFilter();
  if (state.range(0) == 0) f.bankers = 0;
  std::vector<ssq::RedSet> passing;
  for (auto _ : state) {
    passing.clear();
    benchmark::DoNotOptimize(ssq::FilterBets(f, ssq::kAllReds, &passing));
  }
  state.counters["passing"] = static_cast<double>(passing.size());
}
BENCHMARK(FilterWholeGame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Without a filter: Arg(0) only counts the 1,107,568 bets, Arg(1) lists
// every one of them, as `filter` and the /sx/ download do.
void FilterWholeGameNoFilter(benchmark::State& state) {
  const bool listed = state.range(0) == 1;
  size_t count = 0;
  for (auto _ : state) {
    std::vector<ssq::RedSet> bets;  // grown afresh each time, as a command's list is
    benchmark::DoNotOptimize(ssq::FilterBets({}, ssq::kAllReds, listed ? &bets : nullptr));
    count = bets.size();
  }
  state.counters["listed"] = static_cast<double>(count);
}
BENCHMARK(FilterWholeGameNoFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ProveShippedWheel(benchmark::State& state) {
  const auto g = static_cast<ssq::Guarantee>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  std::vector<ssq::RedSet> bets;
  for (ssq::PointSet b : ssq::ShippedWheel(g, n)) bets.push_back(ssq::RedSet{b} << 1);
  for (auto _ : state) benchmark::DoNotOptimize(ssq::Verify(bets, g, n));
  state.counters["bets"] = static_cast<double>(bets.size());
  state.SetLabel(std::string(ssq::NameOf(g)) + " " + std::to_string(n));
}
BENCHMARK(ProveShippedWheel)
    ->Args({static_cast<int>(ssq::Guarantee::Six5), 20})
    ->Args({static_cast<int>(ssq::Guarantee::Five5), 20})
    ->Args({static_cast<int>(ssq::Guarantee::Five4), 20})
    ->Args({static_cast<int>(ssq::Guarantee::Six4), 24})
    ->Args({static_cast<int>(ssq::Guarantee::Four4), 24})
    ->Unit(benchmark::kMillisecond);

// A filtered 中6保5 wheel over 16 reds within the client's 2-second budget.
void SearchFilteredWheel(benchmark::State& state) {
  ssq::WheelRequest r;
  r.guarantee = ssq::Guarantee::Six5;
  r.reds = ssq::RedSetOf(std::vector<int>{2, 4, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33});
  r.filters.sum = ssq::Range{90, 130};
  r.filters.odd = ssq::Range{2, 4};
  r.filters.consecutive = ssq::Range{0, 1};
  ssq::SearchLimits limits;
  limits.seconds = 2;
  size_t size = 0;
  for (auto _ : state) size = ssq::MakeWheel(r, limits).bets.size();
  state.counters["bets"] = static_cast<double>(size);
  state.counters["unfiltered"] = static_cast<double>(ssq::ShippedWheel(r.guarantee, 16).size());
  state.counters["draws"] = static_cast<double>(ssq::GuaranteeDraws(r).size());
}
BENCHMARK(SearchFilteredWheel)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
