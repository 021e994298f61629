// One request of the player's tools as the client window, the site page and
// the command make it: 缩水 (filter a 复式 or the whole game) or 旋转矩阵 (a
// wheel), with the blues, and what every one of them shows of the answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ssq/filters.h"
#include "ssq/wheel.h"

namespace ssq {

enum class WheelJobKind { Filter, Wheel };  // 缩水, 旋转矩阵

struct WheelJob {
  WheelJobKind kind = WheelJobKind::Wheel;
  WheelRequest request;  // reds, bankers (for 缩水: the filter's 胆码), filters
  std::vector<int> blues;
  BlueMode blueMode = BlueMode::EveryBet;
  double seconds = 2;  // budget of a run-time wheel search
};

struct WheelOutcome {
  std::string error;         // in Chinese; nothing else is set when present
  std::vector<RedSet> bets;  // the red parts, in order
  long long betCount = 0;    // with the blues
  std::string summary;       // "旋转矩阵 中6保5：12 个红球，39 注，每注 2 元，共 78 元"
  std::string proofLine;     // the proof, or what 缩水 kept
  std::string probabilityLine;
};

// Runs the job. `progress` gets permille of the search budget used; setting
// `stop` ends a search early with the best proved wheel so far.
WheelOutcome RunWheelJob(const WheelJob& job, std::atomic<int>* progress, const std::atomic<bool>* stop);

// The ticket lines of the outcome ("01 02 03 04 05 06+07 08"; no "+" part
// without blues), at most `most` of them.
std::vector<std::string> OutcomeLines(const WheelOutcome& outcome, const WheelJob& job, size_t most);

}  // namespace ssq
