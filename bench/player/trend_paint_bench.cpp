// A full repaint of the trend chart (1,300 x 700, 3,500 draws, scrolled to
// the newest and to the middle), painted into an image offscreen.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>

#include "bench/ssq/random_draws.h"
#include "player/trend_chart.h"

namespace {

std::shared_ptr<const TrendChartData> Library(int count) {
  auto data = std::make_shared<TrendChartData>();
  data->draws = RandomDraws(count);
  data->trend = ssq::TrendStatistics(data->draws);
  return data;
}

void FullRepaint(benchmark::State& state) {
  TrendChart chart;
  chart.resize(1300, 700);
  chart.SetData(Library(3500));
  if (state.range(0) == 0) chart.verticalScrollBar()->setValue(chart.verticalScrollBar()->maximum() / 2);
  QImage image(chart.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    chart.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["rows"] = chart.PaintedLastRow() - chart.PaintedFirstRow();
}
// Arg 1: scrolled to the newest draw; 0: the middle of the library.
BENCHMARK(FullRepaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
