// The pages of the maker's site as pure functions of the facts they show.
// The site (site.h) gathers the facts from the store and the draws.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/core/draws.h"
#include "server/core/html.h"
#include "server/site/downloads.h"
#include "server/core/ticket_check.h"
#include "server/core/wheel_input.h"
#include "ssq/wheel_job.h"

namespace qx::site {

struct HomeFacts {
  std::optional<Draw> latest;
  std::optional<DrawPrizes> latestPrizes;  // its pool and winners, when the feed told them
  int drawCount = 0;
  std::string firstIssue, lastIssue;
  std::string downloadUrl;               // from the version notice, "" when it names none
  std::optional<DownloadFile> download;  // the notice's file, when it is in the folder
  std::vector<DownloadFile> files;       // everything the downloads folder offers
  std::string softPath;                  // "/soft/qamrotix/"
};
Html HomePage(const HomeFacts& facts);

struct RebateFacts {
  double share = 0.2;  // of each payment, to the inviter
};
Html RebatesPage(const RebateFacts& facts);

struct TicketPageFacts {
  int latestIssue = 0;       // 0 when no draw is known
  std::string issueText;     // the issue asked for, as typed
  std::string ticketsText;   // the bets, as typed, to fill the form again
  std::optional<Draw> draw;  // the draw checked against
  std::optional<TicketCheck> check;
  std::optional<DrawPrizes> prizes;  // of the draw, when the feed told them
  std::string error;                 // the issue is unknown or malformed
};
Html TicketPage(const TicketPageFacts& facts);

// 缩水与旋转矩阵: the form, filled again with what was sent, and the answer.
inline constexpr size_t kWheelPageBets = 100;  // listed on the page; the rest in the download
struct WheelPageFacts {
  WheelInput input;                  // as sent
  bool asked = false;                // a request was sent (else the empty form)
  std::string error;                 // the request is malformed or the server is busy
  std::optional<ssq::WheelJob> job;  // as read
  std::optional<ssq::WheelOutcome> outcome;
};
Html WheelPage(const WheelPageFacts& facts);

// What a browser gets for a request refused before it was handled: status
// 400, 413 (form body too large), 431 (request line and headers too large)
// or 503 (no room in the heavy lane), for the path asked for.
Html RefusalPage(int status, std::string_view path);

struct TrendFacts {
  std::vector<Draw> draws;        // the rows, oldest first
  std::span<const Draw> earlier;  // the history before them, oldest first
  int rows = 30;                  // as asked: 30, 50 or 100
};
Html TrendPage(const TrendFacts& facts);
// The chart alone: one row per draw, the summary rows under it. Omission
// counts from each number's last appearance in earlier + draws.
Html TrendSvg(const std::vector<Draw>& draws, std::span<const Draw> earlier = {});

// The download address of a version notice as the client finds it: from the
// last "http://" (any letter case) before the last "。" up to that "。";
// "" when there is none.
std::string NoticeDownloadUrl(std::string_view notice);

// "1.5 MB", "820 KB", "12 B"
std::string SizeText(uintmax_t bytes);

}  // namespace qx::site
