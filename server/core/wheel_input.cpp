#include "server/core/wheel_input.h"

namespace qx {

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
  if (r.bankers & r.filters.kills) return "胆码和杀号不能有同一个号码";
  // A filter over chosen reds keeps no bet with a banker outside them: say
  // so, as the wheel does, rather than "保留 0 注".
  if (r.reds != 0 && (r.bankers & ~r.reds) != 0) return "胆码必须在所选红球之中";
  const ssq::RedsParse blues = ssq::ParseBlues(input.blues);
  if (!blues.error.empty()) return "蓝球：" + blues.error;
  job->blues = ssq::RedsOf(blues.reds);
  if (!job->blues.empty() && job->blues.back() > 16) return "蓝球只有01-16";
  job->blueMode = input.rotateBlues ? ssq::BlueMode::Rotate : ssq::BlueMode::EveryBet;
  for (size_t i = 0; i < kRangeFilterCount; ++i) {
    if (Blank(input.ranges[i])) continue;
    const auto range = ssq::ParseRange(Trimmed(input.ranges[i]));
    if (!range) return std::string(kRangeFilterKeys[i].name) + "要写成一个数或“下限-上限”，如 90-120，下限不大于上限";
    r.filters.*kRangeFilterKeys[i].member = *range;
  }
  std::string_view zones = input.zones;
  while (!Blank(zones)) {
    zones = Trimmed(zones);
    // "，" and "、" are looked for whole: a byte of theirs may sit inside
    // another character.
    size_t end = std::min(zones.find_first_of(" ,"), zones.size());
    if (zones.find("，") < end) end = zones.find("，");
    if (zones.find("、") < end) end = zones.find("、");
    const std::string_view word = zones.substr(0, end);
    const auto counts = ssq::ParseZones(word);
    if (!counts) return "区间比“" + std::string(word) + "”要写成三个相加为 6 的数，如 2:2:2";
    r.filters.zones.push_back(*counts);
    zones.remove_prefix(end);
    while (!zones.empty() && (zones.front() == ',' || zones.front() == ' ')) zones.remove_prefix(1);
    if (zones.starts_with("，") || zones.starts_with("、")) zones.remove_prefix(3);
  }
  if (r.filters.repeat) {
    if (draws.empty()) return "还没有往期开奖，不能按重号缩水";
    r.filters.latest = ssq::RedSetOf(draws.back().reds);
  }
  return {};
}

std::string WheelOutcomeText(const ssq::WheelJob& job, const ssq::WheelOutcome& outcome, size_t most) {
  std::string text;
  const std::vector<std::string> lines = ssq::OutcomeLines(outcome, job, most);
  text.reserve(lines.size() * 27 + 512);
  for (const std::string& line : lines) text += line + "\n";
  if (outcome.bets.size() > lines.size())
    text += "# 只列出前 " + std::to_string(lines.size()) + " 注，共 " + std::to_string(outcome.bets.size()) + " 注\n";
  text += "# " + outcome.summary + "\n# " + outcome.proofLine + "\n# " + outcome.probabilityLine + "\n# " +
          std::string(ssq::HonestySentence()) + "\n";
  return text;
}

}  // namespace qx
