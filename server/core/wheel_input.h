// A 缩水 or 旋转矩阵 request as the site's form and the operator commands
// take it: plain texts, one per option, read into the job the ssq rules run.
// Both read them here so that an option means the same on the page and on
// the command line.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "server/core/draws.h"
#include "ssq/filters.h"
#include "ssq/wheel_job.h"

namespace qx {

// The range filters: the key of the form field and command option ("sum":
// --sum, sum=), the name players know, the member of ssq::Filters.
struct RangeFilterKey {
  const char* key;
  const char* name;
  std::optional<ssq::Range> ssq::Filters::*member;
};
inline constexpr size_t kRangeFilterCount = 8;
extern const std::array<RangeFilterKey, kRangeFilterCount> kRangeFilterKeys;

// Three zones' counts that add up to 6 come in 28 ways: a 区间比 field of
// more words than that is refused unread.
inline constexpr size_t kMostZoneRatios = 28;

struct WheelInput {
  ssq::WheelJobKind kind = ssq::WheelJobKind::Wheel;
  std::string guarantee = "中6保5";
  // Numbers separated by spaces, commas or 、 ("01 02 03", "1,2,3").
  std::string reds, bankers, kills, blues;
  bool rotateBlues = false;
  // "90-120" or "3"; "" leaves the filter off. In kRangeFilterKeys' order.
  std::array<std::string, kRangeFilterCount> ranges;
  std::string zones;   // "2:2:2 3:2:1": the 区间比 allowed, "" for any
  double seconds = 2;  // budget of a run-time search
};

// Reads input into *job. Gives what is wrong, in Chinese and naming the
// option, or "" when the job can run. 重号 counts against the latest of
// draws (oldest first).
std::string ReadWheelInput(const WheelInput& input, std::span<const Draw> draws, ssq::WheelJob* job);

// The answer as the command prints it and the site offers it for download:
// one bet per line in the ticket form ("01 02 03 04 05 06+07 08"), at most
// `most` with a line saying how many were left out, then the summary, the
// proof and the probability on lines starting with "# ".
std::string WheelOutcomeText(const ssq::WheelJob& job, const ssq::WheelOutcome& outcome, size_t most);
// Its length, known before it is written.
size_t WheelOutcomeTextBytes(const ssq::WheelJob& job, const ssq::WheelOutcome& outcome, size_t most);
// At least that length for any outcome of the job with at most `lines` bets,
// known before the job runs.
size_t WheelOutcomeTextBound(const ssq::WheelJob& job, size_t lines);

}  // namespace qx
