// The store's hot reads on SQLite: the whole draw history (read at start and
// after every new draw) and a member by account (every login and wallet
// request), each a statement and the reading of its rows by column name.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "server/core/draws.h"
#include "server/store/store.h"

namespace {

// A fresh database file with the bundled history and one member, removed
// when the program ends.
class Seeded {
 public:
  Seeded() : path_(std::filesystem::temp_directory_path() / ("qx_store_bench_" + std::to_string(::getpid()) + ".db")) {
    Remove();
    store_ = qx::OpenSqliteStore(path_.string());
    std::optional<qx::CsvError> error;
    store_->AddDraws(qx::ParseDrawsCsv(qx::BundledCsv(), error));
    store_->CreateMember("bench1", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g", 36);
  }
  ~Seeded() {
    store_.reset();
    Remove();
  }
  qx::Store& store() { return *store_; }

 private:
  void Remove() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + suffix);
  }
  std::filesystem::path path_;
  std::unique_ptr<qx::Store> store_;
};

qx::Store& Store() {
  static Seeded seeded;
  return seeded.store();
}

void LoadDraws(benchmark::State& state) {
  size_t draws = 0;
  for (auto _ : state) {
    auto loaded = Store().LoadDraws();
    draws = loaded.size();
    benchmark::DoNotOptimize(loaded);
  }
  state.SetLabel(std::to_string(draws) + " draws");
}
BENCHMARK(LoadDraws)->Unit(benchmark::kMicrosecond);

void FindMember(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Store().FindMember("bench1"));
}
BENCHMARK(FindMember)->Unit(benchmark::kMicrosecond);

void DrawsVersion(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Store().DrawsVersion());
}
BENCHMARK(DrawsVersion)->Unit(benchmark::kMicrosecond);

}  // namespace
