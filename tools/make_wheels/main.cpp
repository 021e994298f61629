// make_wheels [--seconds S] [--jobs J] [--seed N] [--only 中6保5 [N]] [--from N] [--continue] [--file PATH]
// make_wheels --table [--file PATH]
//
// Searches a wheel for every guarantee and number of reds, proves it, and
// writes the data file the build embeds. A wheel already in the file stays
// when the new search does not beat it, so runs only ever improve the table.
// Each search stops early at the lower bound; S is the budget of one wheel,
// doubled for the ones the table's records are about. --continue starts each
// search from the file's wheel instead of a fresh greedy one (the large ones
// improve that way). --table prints the file's sizes beside the lower bounds.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ssq/draw.h"
#include "ssq/wheel.h"

namespace {

struct Job {
  ssq::Guarantee guarantee;
  int reds;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One row per number of reds, one column per guarantee: "size / bound".
void PrintTable(const std::map<std::pair<ssq::Guarantee, int>, ssq::ShippedEntry>& table) {
  std::printf("| reds |");
  for (ssq::Guarantee g : ssq::kGuarantees) std::printf(" %s |", std::string(ssq::NameOf(g)).c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < ssq::kGuarantees.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (int n = ssq::kFewestWheelReds; n <= ssq::kMostPoints; ++n) {
    std::printf("| %d |", n);
    for (ssq::Guarantee g : ssq::kGuarantees) {
      const auto it = table.find({g, n});
      if (it == table.end())
        std::printf(" |");
      else
        std::printf(" %zu / %lld |", it->second.bets.size(), ssq::LowerBound(g, n));
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2;
  int jobs = 1;
  unsigned long long seed = 1;
  std::string file = QX_WHEELS_FILE;
  std::optional<ssq::Guarantee> only;
  int onlyReds = 0;
  int fromReds = 0;
  bool resume = false;
  bool tableOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--seconds" && more)
      seconds = std::atof(argv[++i]);
    else if (a == "--jobs" && more)
      jobs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--seed" && more)
      seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--file" && more)
      file = argv[++i];
    else if (a == "--from" && more)
      fromReds = std::atoi(argv[++i]);
    else if (a == "--continue")
      resume = true;
    else if (a == "--table")
      tableOnly = true;
    else if (a == "--only" && more) {
      only = ssq::GuaranteeNamed(argv[++i]);
      if (!only) {
        std::fprintf(stderr, "unknown guarantee %s\n", argv[i]);
        return 1;
      }
      if (i + 1 < argc && argv[i + 1][0] != '-') onlyReds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: make_wheels [--seconds S] [--jobs J] [--seed N] [--only 中6保5 [N]] [--file PATH]\n");
      return 1;
    }
  }

  std::string errors;
  std::map<std::pair<ssq::Guarantee, int>, ssq::ShippedEntry> table;
  for (ssq::ShippedEntry& e : ssq::ParseWheels(ReadFile(file), &errors)) {
    const auto key = std::make_pair(e.guarantee, e.reds);
    table[key] = std::move(e);
  }
  if (!errors.empty()) std::fprintf(stderr, "%s: %s", file.c_str(), errors.c_str());

  if (tableOnly) {
    PrintTable(table);
    return 0;
  }

  std::vector<Job> todo;
  for (ssq::Guarantee g : ssq::kGuarantees)
    for (int n = ssq::kFewestWheelReds; n <= ssq::MostWheelReds(g); ++n)
      if ((!only || *only == g) && (onlyReds == 0 || onlyReds == n) && n >= fromReds) todo.push_back({g, n});

  std::mutex lock;
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t j; (j = next++) < todo.size();) {
      const Job job = todo[j];
      const ssq::GuaranteeRule rule = ssq::RuleOf(job.guarantee);
      const long long bound = ssq::LowerBound(job.guarantee, job.reds);
      ssq::SearchLimits limits;
      limits.seconds = seconds * (job.reds <= 13 ? 2 : 1);
      limits.seed = seed + static_cast<unsigned long long>(j);
      limits.enough = static_cast<int>(bound);
      std::vector<ssq::PointSet> old;
      {
        std::lock_guard<std::mutex> hold(lock);
        const auto it = table.find({job.guarantee, job.reds});
        if (it != table.end()) old = it->second.bets;
      }
      // Each search restarts from scratch: another seed finds another cover,
      // and the older wheel stays when it is smaller.
      const ssq::CoverProblem problem{job.reds, ssq::kRedsPerBet, rule.hit, rule.drawn, {}};
      if (resume) limits.start = old;
      std::vector<ssq::PointSet> found = ssq::SearchCover(problem, limits);
      std::vector<ssq::RedSet> bets;
      for (ssq::PointSet b : found) bets.push_back(ssq::RedSet{b} << 1);
      const ssq::WheelProof proof = ssq::Verify(bets, job.guarantee, job.reds);
      std::lock_guard<std::mutex> hold(lock);
      if (!proof.holds) {
        std::fprintf(stderr,
                     "%s %d: search gave an unproved wheel\n",
                     std::string(ssq::NameOf(job.guarantee)).c_str(),
                     job.reds);
        continue;
      }
      const bool better = old.empty() || found.size() < old.size();
      if (better) table[{job.guarantee, job.reds}] = ssq::ShippedEntry{job.guarantee, job.reds, found};
      std::printf("%s %2d reds: %5zu bets (bound %lld, was %zu)%s\n",
                  std::string(ssq::NameOf(job.guarantee)).c_str(),
                  job.reds,
                  found.size(),
                  bound,
                  old.size(),
                  better ? " new" : "");
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < jobs; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();

  std::vector<ssq::ShippedEntry> entries;
  for (auto& [key, e] : table) {
    std::vector<ssq::RedSet> bets;
    for (ssq::PointSet b : e.bets) bets.push_back(ssq::RedSet{b} << 1);
    if (!ssq::Verify(bets, e.guarantee, e.reds).holds) {
      std::fprintf(stderr,
                   "%s %d: the wheel in the file fails its proof; dropped\n",
                   std::string(ssq::NameOf(e.guarantee)).c_str(),
                   e.reds);
      continue;
    }
    entries.push_back(e);
  }
  std::ofstream out(file, std::ios::binary);
  out << "# 旋转矩阵: the smallest wheel found for each guarantee and number of reds.\n"
         "# Heading: guarantee, reds N, bets; then one bet per line over reds 01..N.\n"
         "# Written by tools/make_wheels; every wheel is proved by the tests.\n\n"
      << ssq::FormatWheels(entries);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
