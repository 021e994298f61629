// The maker's website inside qamrotix-server: the pages the client opens in a
// browser (the home page, the prediction record, the rebate rules), the
// stylesheet and picture they use, and the downloads folder under
// /soft/<code>/. Each handler gathers the facts and hands them to a page
// function of site_pages.h or record_page.h. The site reads the draws and
// the notice the client's endpoints keep (api/), and declares its own paths
// in the one route table.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/api/dispatcher.h"
#include "server/core/draws_in_force.h"
#include "server/core/figures.h"
#include "server/store/store.h"
#include "server/site/answer_memory.h"
#include "server/site/downloads.h"
#include "server/site/search_turns.h"
#include "server/site/record_page.h"

namespace qx::site {

// What a request of the site may read besides the store.
struct SiteContext {
  const std::vector<Draw>& draws;   // sound draws, oldest first
  std::string_view notice;          // the version notice in force
  std::string_view rawQuery;        // the form as sent: the query, or the body of a POST
  std::string_view client;          // the client as limits count it
  int pickMonths = kLibraryMonths;  // the library of the recorded picks
};

class Site {
 public:
  // Reads the draws and the notice in force from `inForce`; serves the files
  // of downloadsFolder ("" for none) under /soft/<productCode>/; lists the
  // recorded picks of the pickMonths library.
  Site(Store& store, DrawsInForce& inForce, const std::string& productCode, int pickMonths,
       std::string downloadsFolder);

  // Memory the /sx/ text downloads may hold while clients read them, in all
  // and per client (IPv4 address, IPv6 /64).
  static constexpr size_t kTextDownloadMemory = 64u << 20;
  static constexpr size_t kTextDownloadMemoryPerClient = 16u << 20;
  void LimitTextDownloads(size_t whole, size_t perClient) { textDownloads_.Limit(whole, perClient); }

  // The site's paths, for the one route table.
  std::vector<Route> Routes();
  // Reads what pages show from the store (the latest draw's prizes), so
  // that a page never waits on the database; run with the service's reload.
  void Refresh();

 private:
  HttpResponse Home(const Query&, const SiteContext& context);
  HttpResponse Record(const Query& query, const SiteContext& context);
  HttpResponse Rebates(const Query&, const SiteContext&);
  HttpResponse Trend(const Query& query, const SiteContext& context);
  HttpResponse TicketCheckPage(const Query&, const SiteContext& context);
  HttpResponse WheelTools(const Query&, const SiteContext& context);
  std::optional<HttpResponse> Download(std::string_view path, std::string_view range);
  // Runs a page of the site with the draws and notice in force.
  RouteHandler WithContext(HttpResponse (Site::*page)(const Query&, const SiteContext&));
  // The engine's backtest over the whole history, once per set of draws.
  BacktestFacts WholeHistoryBacktest(const std::vector<Draw>& draws, int months);

  Store& store_;
  DrawsInForce& inForce_;
  const int pickMonths_;
  std::string softPath_;  // "/soft/qamrotix/"
  DownloadsFolder downloads_;
  SearchTurns searches_;  // run-time wheel searches under way
  AnswerMemory textDownloads_{kTextDownloadMemory, kTextDownloadMemoryPerClient};
  std::mutex latestMutex_;
  std::optional<DrawPrizes> latestPrizes_;  // of the latest draw as last read
  int latestPrizesIssue_ = 0;               // the issue they were read for (0: none yet)
  std::mutex backtestMutex_;
  // The last backtest, and the draws it was worked out over.
  struct CachedBacktest {
    int latestIssue = 0;
    size_t draws = 0;
    BacktestFacts facts;
  };
  std::optional<CachedBacktest> backtest_;
};

}  // namespace qx::site
