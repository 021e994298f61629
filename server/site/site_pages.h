// The pages of the maker's site as pure functions of the facts they show.
// The site (site.h) gathers the facts from the store and the draws.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/draws.h"
#include "server/site/downloads.h"

namespace qx::site {

struct HomeFacts {
  std::optional<Draw> latest;
  int drawCount = 0;
  std::string firstIssue, lastIssue;
  std::string downloadUrl;             // from the version notice, "" when it names none
  std::optional<DownloadFile> download;  // the notice's file, when it is in the folder
  std::vector<DownloadFile> files;     // everything the downloads folder offers
  std::string softPath;                // "/soft/qamrotix/"
};
std::string HomePage(const HomeFacts& facts);

struct RebateFacts {
  double share = 0.2;  // of each payment, to the inviter
};
std::string RebatesPage(const RebateFacts& facts);

// The download address of a version notice as the client finds it: from the
// last "http://" (any letter case) before the last "。" up to that "。";
// "" when there is none.
std::string NoticeDownloadUrl(std::string_view notice);

// "1.5 MB", "820 KB", "12 B"
std::string SizeText(uintmax_t bytes);

}  // namespace qx::site
