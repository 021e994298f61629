/*
 * Holds the lottery's program-wide state in file-level statics: the past-draw lists, the attached
 * window controls, the session reader and the past-draw listener, each set by the shell and read
 * by lottery code.
 */
#include "lottery/lottery_values.h"

#include <optional>
#include <utility>

namespace {

std::optional<LotteryControls> attached;
std::function<SessionQuery()> sessionReader;
PastDrawsListener pastDrawsListener;

}  // namespace

LotteryValues& lotteryValues() {
  static LotteryValues values;
  return values;
}

void AttachLotteryControls(const LotteryControls& controls) { attached = controls; }

void DetachLotteryControls() { attached.reset(); }

// The pointer is into the optional, so it holds only until the next attach or detach.
const LotteryControls* AttachedLotteryControls() { return attached ? &*attached : nullptr; }

void SetSessionReader(std::function<SessionQuery()> reader) { sessionReader = std::move(reader); }

SessionQuery CurrentSession() { return sessionReader ? sessionReader() : SessionQuery{}; }

void SetPastDrawsListener(PastDrawsListener listener) { pastDrawsListener = std::move(listener); }

void NotifyPastDrawsListed() {
  const LotteryValues& values = lotteryValues();
  if (pastDrawsListener) pastDrawsListener(values.pastIssues, values.pastNumbers);
}
