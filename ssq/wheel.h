// 旋转矩阵: from N chosen reds, a small set of bets with a guarantee, proved by
// enumerating every draw the guarantee speaks of. A wheel never changes the
// chance of any single bet; it only spreads the bets so that a stated
// condition brings a stated hit.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ssq/cover_search.h"
#include "ssq/filters.h"
#include "ssq/red_set.h"
#include "ssq/ticket.h"

namespace ssq {

enum class Guarantee { Six5, Six4, Five5, Five4, Four4 };
inline constexpr std::array<Guarantee, 5> kGuarantees{Guarantee::Six5,
                                                      Guarantee::Six4,
                                                      Guarantee::Five5,
                                                      Guarantee::Five4,
                                                      Guarantee::Four4};

// 中<drawn>保<hit>: when at least `drawn` of the six drawn reds are among the
// chosen (all six for 中6), some bet holds at least `hit` of them.
struct GuaranteeRule {
  int drawn = 0;
  int hit = 0;
};
GuaranteeRule RuleOf(Guarantee g);
std::string_view NameOf(Guarantee g);  // "中6保5"
std::optional<Guarantee> GuaranteeNamed(std::string_view name);

inline constexpr int kFewestWheelReds = 7;
int MostWheelReds(Guarantee g);  // 20; 24 for 中6保4 and 中4保4

struct WheelRequest {
  Guarantee guarantee = Guarantee::Six5;
  RedSet reds = 0;     // the chosen reds, bankers included
  RedSet bankers = 0;  // 胆码: in every bet; the guarantee then asks for them to be drawn
  Filters filters;     // when set, the guarantee speaks only of draws that pass them
};

// What is wrong with a request (in Chinese), empty when it can be wheeled.
std::string CheckWheelRequest(const WheelRequest& request);

// The draws a guarantee speaks of, as their reds among the chosen: every
// `drawn`-subset of the chosen that holds the bankers, or with filters the
// chosen part of every passing draw of the game that meets the condition.
std::vector<RedSet> GuaranteeDraws(const WheelRequest& request);

struct WheelProof {
  bool holds = false;
  long long drawsChecked = 0;
  std::optional<RedSet> counterExample;  // the first such draw that no bet covers
};
// Exhaustive: every draw GuaranteeDraws lists is checked against the bets.
WheelProof Verify(std::span<const RedSet> bets, const WheelRequest& request);
// The shipped form: the wheel's bets over reds 01..n, no bankers, no filters.
WheelProof Verify(std::span<const RedSet> bets, Guarantee g, int n);

// How many of the game's 1,107,568 draws meet the guarantee's condition (and
// pass the filters when set): the chance it holds is this / kRedCombinations.
long long ConditionDraws(const WheelRequest& request);

struct Wheel {
  std::vector<RedSet> bets;  // ascending reds, in a fixed order
  WheelProof proof;
  bool shipped = false;  // taken from the shipped table, not searched now
};
// The shipped wheel when there are no bankers or filters; otherwise a search
// within `limits` (starting, when filters are set, from the shipped wheel).
// The bets returned are always proved; an unsound request gives no bets.
Wheel MakeWheel(const WheelRequest& request, const SearchLimits& limits);

// The shipped table: the best wheel found offline for each guarantee and
// number of reds, over points 0..n−1; empty when none is shipped.
std::span<const PointSet> ShippedWheel(Guarantee g, int n);
std::string_view ShippedWheelsText();  // the data file, embedded by the build
struct ShippedEntry {
  Guarantee guarantee;
  int reds = 0;
  std::vector<PointSet> bets;
};
// Reads the data file's text; an entry with a malformed line is left out and
// named in *errors.
std::vector<ShippedEntry> ParseWheels(std::string_view text, std::string* errors);
std::string FormatWheels(std::span<const ShippedEntry> entries);

// Lower bounds on any wheel's size: Schönheim's for the coverings (中5保5,
// 中4保4: every draw must lie inside a bet), and for the others the
// counting bound (draws divided by the most draws one bet can cover).
long long SchonheimBound(int points, int blockSize, int t);
long long LowerBound(Guarantee g, int n);

// Blues: the chosen blues go with every bet (a 复式 of blues), or bet i takes
// blue i mod B (蓝球轮转).
enum class BlueMode { EveryBet, Rotate };
std::string_view NameOf(BlueMode mode);  // "每注全部蓝球（蓝球复式）", "蓝球轮转"
std::vector<Ticket> WheelTickets(std::span<const RedSet> bets, std::span<const int> blues, BlueMode mode);
long long WheelBetCount(size_t redBets, size_t blues, BlueMode mode);
// The bets as ticket lines, "01 02 03 04 05 06+07 08" (the reds alone when no
// blue is chosen), at most `most` of them.
std::vector<std::string> WheelLines(std::span<const RedSet> bets, std::span<const int> blues, BlueMode mode,
                                    size_t most);

// The sentence every screen and page with a wheel or a filter shows.
std::string_view HonestySentence();
// "已验证：开出的 6 个红球都在所选 12 个号码中时，至少一注中 5 个（穷举 924 种开奖）"
std::string ProofLine(const WheelRequest& request, const WheelProof& proof);
// "条件成立的概率：924 / 1107568 ≈ 0.0834%"
std::string ProbabilityLine(const WheelRequest& request, long long conditionDraws);

}  // namespace ssq
