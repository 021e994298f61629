// The maker's website inside qamrotix-server: the pages the client opens in a
// browser (the home page, the prediction record, the rebate rules), the
// stylesheet and picture they use, and the downloads folder under
// /soft/<code>/. Each handler gathers the facts and hands them to a page
// function of site_pages.h or record_page.h.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/service.h"
#include "server/site/downloads.h"
#include "server/site/record_page.h"

namespace qx::site {

// What a request of the site may read besides the store.
struct SiteContext {
  const std::vector<Draw>& draws;  // sound draws, oldest first
  std::string_view notice;         // the version notice in force
  std::string_view rawQuery;       // as sent, for the forms of the site
  int pickMonths = 36;             // the library of the recorded picks
};

class Site {
 public:
  Site(Store& store, std::string productCode, std::string downloadsFolder);

  // Whether path is a page or file of the site; asked for every request that
  // no endpoint of the client took.
  bool Owns(std::string_view path) const;
  // The answer for a path the site owns, or nullopt.
  std::optional<HttpResponse> Handle(std::string_view path, const Query& query, const SiteContext& context);

 private:
  HttpResponse Home(const SiteContext& context);
  HttpResponse Record(const Query& query, const SiteContext& context);
  HttpResponse Rebates();
  HttpResponse Trend(const Query& query, const SiteContext& context);
  HttpResponse TicketCheckPage(const SiteContext& context);
  std::optional<HttpResponse> Download(std::string_view name);
  // The engine's backtest over the whole history, once per set of draws.
  BacktestFacts WholeHistoryBacktest(const std::vector<Draw>& draws, int months);

  Store& store_;
  std::string softPath_;  // "/soft/qamrotix/"
  DownloadsFolder downloads_;
  std::mutex backtestMutex_;
  std::optional<std::pair<std::pair<int, size_t>, BacktestFacts>> backtest_;
};

}  // namespace qx::site
