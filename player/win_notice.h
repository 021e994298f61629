// Telling the player when the saved tickets won: which listed draws the
// tickets file has not been checked against yet, its wins in them, and the
// words of the notice. No Qt here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ssq/draw.h"
#include "ssq/prize.h"

// The issue of a listed draw in full ("26097" -> "2026097"): the past-draw
// list carries only the last five characters, and every draw of the game
// falls in this century. An issue already in full stays as it is.
std::string FullIssue(std::string_view listedIssue);

// The last checked issue as its file beside the tickets file holds it
// ("2026097\n"); "" when the content is no issue.
std::string ReadCheckedIssue(std::string_view content);
std::string CheckedIssueFileText(std::string_view issue);

// The listed draws (oldest first) newer than the last checked issue; only the
// latest one when none was checked yet (a new tickets file is not checked
// against the whole library).
std::span<const ssq::Draw> DrawsToCheck(std::span<const ssq::Draw> draws, std::string_view lastChecked);

struct DrawWinnings {
  std::string issue;  // in full
  ssq::Wins wins;
};

// The wins of the tickets file's readable lines in each draw, oldest first;
// draws in which nothing won are left out.
std::vector<DrawWinnings> SavedTicketWins(std::string_view ticketsFile, std::span<const ssq::Draw> draws);

// One line per draw: "第2026097期：您的 2 注彩票中奖，合计 15 元". A draw with a
// 一等奖 or 二等奖 says the prize floats. At most `most` lines, the newest;
// one more line counts the draws left out.
std::string WinNoticeText(const std::vector<DrawWinnings>& winnings, size_t most);
inline constexpr size_t kMostNoticeLines = 8;
