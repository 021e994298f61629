/*
 * Reads a WheelInput option by option into an ssq::WheelJob and gives the first problem as a
 * Chinese message, or "" when the job can run. The job is reset first, and a failed read leaves it
 * partly filled. Then writes an outcome as text. WheelOutcomeTextBytes and WheelOutcomeTextBound
 * use the same LineBytes rule as the writer, so a caller can size the text before writing it, or
 * before the job runs.
 */
#include "server/core/wheel_input.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace qx {

// The order of these entries is the order of WheelInput::ranges: ReadWheelInput pairs entry i with
// ranges[i].
const std::array<RangeFilterKey, kRangeFilterCount> kRangeFilterKeys{{
    {"sum", "和值", &ssq::Filters::sum},
    {"span", "跨度", &ssq::Filters::span},
    {"odd", "奇数个数", &ssq::Filters::odd},
    {"big", "大号个数", &ssq::Filters::big},
    {"ac", "AC值", &ssq::Filters::ac},
    {"consecutive", "连号", &ssq::Filters::consecutive},
    {"repeat", "重号", &ssq::Filters::repeat},
    {"tails", "尾数", &ssq::Filters::tails},
}};

namespace {

bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string ReadWheelInput(const WheelInput& input, std::span<const Draw> draws, ssq::WheelJob* job) {
  *job = ssq::WheelJob{};
  job->kind = input.kind;
  job->seconds = input.seconds;
  ssq::WheelRequest& r = job->request;
  const auto guarantee = ssq::GuaranteeNamed(Trimmed(input.guarantee));
  if (!guarantee) {
    std::string names;
    // The refusal names every guarantee in kGuarantees, joined by "、".
    for (ssq::Guarantee g : ssq::kGuarantees) names += (names.empty() ? "" : "、") + std::string(ssq::NameOf(g));
    return "保证类型只有 " + names;
  }
  r.guarantee = *guarantee;
  const ssq::RedsParse reds = ssq::ParseReds(input.reds);
  if (!reds.error.empty()) return "红球：" + reds.error;
  r.reds = reds.reds;
  const ssq::RedsParse bankers = ssq::ParseReds(input.bankers);
  if (!bankers.error.empty()) return "胆码：" + bankers.error;
  r.bankers = bankers.reds;
  const ssq::RedsParse kills = ssq::ParseReds(input.kills);
  if (!kills.error.empty()) return "杀号：" + kills.error;
  r.filters.kills = kills.reds;
  // The reds are read as bit sets, so a nonzero "&" means some number is both a banker and a kill.
  if (r.bankers & r.filters.kills) return "胆码和杀号不能有同一个号码";
  // A filter over chosen reds keeps no bet with a banker outside them: say
  // so, as the wheel does, rather than "保留 0 注".
  if (r.reds != 0 && (r.bankers & ~r.reds) != 0) return "胆码必须在所选红球之中";
  const ssq::RedsParse blues = ssq::ParseBlues(input.blues);
  if (!blues.error.empty()) return "蓝球：" + blues.error;
  job->blues = ssq::RedsOf(blues.reds);
  // Blues are parsed with the red parser, so numbers above 16 are refused here, judged by the
  // list's last entry.
  if (!job->blues.empty() && job->blues.back() > 16) return "蓝球只有01-16";
  job->blueMode = input.rotateBlues ? ssq::BlueMode::Rotate : ssq::BlueMode::EveryBet;
  // A blank field leaves its filter unset. Otherwise the range is stored through the entry's
  // member pointer into r.filters.
  for (size_t i = 0; i < kRangeFilterCount; ++i) {
    if (Blank(input.ranges[i])) continue;
    const auto range = ssq::ParseRange(Trimmed(input.ranges[i]));
    if (!range) return std::string(kRangeFilterKeys[i].name) + "要写成一个数或“下限-上限”，如 90-120，下限不大于上限";
    r.filters.*kRangeFilterKeys[i].member = *range;
  }
  std::string_view zones = input.zones;
  // words counts the ratios read, so the 29th is refused before it is parsed and an endless field
  // is never read to its end.
  for (size_t words = 0; !Blank(zones); ++words) {
    if (words == kMostZoneRatios)
      return "区间比最多写 " + std::to_string(kMostZoneRatios) + " 个（三个区相加为 6 的比只有这么多种）";
    zones = Trimmed(zones);
    // "，" and "、" are looked for whole: a byte of theirs may sit inside
    // another character. Only inside the word, so the whole field is read
    // once however many words it holds.
    std::string_view word = zones.substr(0, std::min(zones.find_first_of(" ,"), zones.size()));
    word = word.substr(0, std::min(word.find("，"), word.find("、")));
    const size_t end = word.size();
    const auto counts = ssq::ParseZones(word);
    if (!counts) return "区间比“" + std::string(word) + "”要写成三个相加为 6 的数，如 2:2:2";
    // A repeated ratio is stored once but still counts as a word toward the limit.
    if (std::find(r.filters.zones.begin(), r.filters.zones.end(), *counts) == r.filters.zones.end())
      r.filters.zones.push_back(*counts);
    zones.remove_prefix(end);
    while (!zones.empty() && (zones.front() == ',' || zones.front() == ' ')) zones.remove_prefix(1);
    // Both "，" and "、" take three bytes in UTF-8.
    if (zones.starts_with("，") || zones.starts_with("、")) zones.remove_prefix(3);
  }
  if (r.filters.repeat) {
    if (draws.empty()) return "还没有往期开奖，不能按重号缩水";
    // draws run oldest first, so back() is the latest draw that 重号 compares with.
    r.filters.latest = ssq::RedSetOf(draws.back().reds);
  }
  return {};
}

namespace {

// Bytes of one bet's line with its newline: six reds ("01 02 03 04 05 06"),
// then "+" and every blue, or the bet's one blue when they rotate.
size_t LineBytes(const ssq::WheelJob& job) {
  // Six two-digit reds with five spaces make 17 bytes. Every blue adds "+" or a space plus two
  // digits, or 3 bytes in all. Two blues on each bet give 17 + 6 + 1 = 24 bytes per line.
  constexpr size_t kReds = 6 * 3 - 1;
  if (job.blues.empty()) return kReds + 1;
  return kReds + (job.blueMode == ssq::BlueMode::Rotate ? 3 : 3 * job.blues.size()) + 1;
}

// number must be 0 to 99: 7 is written "07".
void AppendTwo(std::string& out, int number) {
  out += static_cast<char>('0' + number / 10);
  out += static_cast<char>('0' + number % 10);
}

std::string Trailer(const ssq::WheelJob&, const ssq::WheelOutcome& outcome, size_t lines) {
  std::string text;
  if (outcome.bets.size() > lines)
    text += "# 只列出前 " + std::to_string(lines) + " 注，共 " + std::to_string(outcome.bets.size()) + " 注\n";
  return text + "# " + outcome.summary + "\n# " + outcome.proofLine + "\n# " + outcome.probabilityLine + "\n# " +
         std::string(ssq::HonestySentence()) + "\n";
}

}  // namespace

size_t WheelOutcomeTextBytes(const ssq::WheelJob& job, const ssq::WheelOutcome& outcome, size_t most) {
  const size_t lines = std::min(most, outcome.bets.size());
  return lines * LineBytes(job) + Trailer(job, outcome, lines).size();
}

size_t WheelOutcomeTextBound(const ssq::WheelJob& job, size_t lines) {
  // The summary, proof and probability lines are a few hundred bytes.
  constexpr size_t kTrailerBound = 4096;
  return lines * LineBytes(job) + kTrailerBound;
}

// Written straight into one buffer of the final size: a download of 200,000
// lines is one allocation, not a string per line.
std::string WheelOutcomeText(const ssq::WheelJob& job, const ssq::WheelOutcome& outcome, size_t most) {
  const size_t lines = std::min(most, outcome.bets.size());
  const std::string trailer = Trailer(job, outcome, lines);
  std::string text;
  text.reserve(lines * LineBytes(job) + trailer.size());
  for (size_t i = 0; i < lines; ++i) {
    bool first = true;
    // Each bet is a bit set of reds: rest &= rest - 1 clears the lowest bit, and countr_zero names
    // it, so the reds come out in ascending order.
    for (ssq::RedSet rest = outcome.bets[i] & ssq::kAllReds; rest; rest &= rest - 1) {
      if (!first) text += ' ';
      first = false;
      AppendTwo(text, std::countr_zero(rest));
    }
    if (!job.blues.empty()) {
      text += '+';
      if (job.blueMode == ssq::BlueMode::Rotate) {
        // Bet i takes blue i mod n: with three blues, bet 4 gets blues[1].
        AppendTwo(text, job.blues[i % job.blues.size()]);
      } else {
        for (size_t b = 0; b < job.blues.size(); ++b) {
          if (b) text += ' ';
          AppendTwo(text, job.blues[b]);
        }
      }
    }
    text += '\n';
  }
  text += trailer;
  // The assert holds only when every written bet has exactly six reds, which LineBytes assumes.
  assert(text.size() == lines * LineBytes(job) + trailer.size());
  return text;
}

}  // namespace qx
