/*
 * Turns a WheelJob into a WheelOutcome. A filter job (缩水) keeps every bet of the chosen reds, or
 * of the whole game, that passes the filters; a wheel job calls MakeWheel under the job's time
 * limit. Both fill in the bets, the bet count and three Chinese lines for display. Progress is
 * reported in thousandths and is set to 1000 when the job ends, whatever its outcome.
 */
#include "ssq/wheel_job.h"

#include <cstdio>

#include "ssq/draw.h"
#include "ssq/ticket.h"

namespace ssq {
namespace {

std::string Share(long long part) {
  char text[96];
  std::snprintf(text,
                sizeof text,
                "%lld / %lld ≈ %.4g%%",
                part,
                kRedCombinations,
                100.0 * static_cast<double>(part) / static_cast<double>(kRedCombinations));
  return text;
}

// For example, 14 bets give "14 注，每注 2 元，共 28 元".
std::string CostText(long long bets) {
  return std::to_string(bets) + " 注，每注 " + std::to_string(kYuanPerBet) + " 元，共 " +
         std::to_string(bets * kYuanPerBet) + " 元";
}

std::string BluesText(const WheelJob& job) {
  if (job.blues.empty()) return "（未选蓝球，只列红球）";
  return "；蓝球 " + std::to_string(job.blues.size()) + " 个，" + std::string(NameOf(job.blueMode));
}

WheelOutcome RunFilter(const WheelJob& job) {
  WheelOutcome out;
  const WheelRequest& r = job.request;
  const int chosen = SizeOf(r.reds);
  // One to five chosen reds cannot form a bet, while none means the whole game is the pool.
  if (chosen > 0 && chosen < kRedsPerBet) {
    out.error = "缩水要选至少 6 个红球（不选则从全部 1107568 注中缩水）";
    return out;
  }
  const RedSet pool = chosen == 0 ? kAllReds : r.reds;
  Filters filters = r.filters;
  // The request's bankers join the filters' own bankers, so every kept bet holds them.
  filters.bankers |= r.bankers;
  FilterBets(filters, pool, &out.bets);
  // The pool's bet count before filtering, for example C(10, 6) = 210 for ten chosen reds.
  const long long all = Binomial(SizeOf(pool), kRedsPerBet);
  out.betCount = WheelBetCount(out.bets.size(), job.blues.size(), job.blueMode);
  out.summary = "缩水：" + (chosen == 0 ? std::string("全部红球组合") : std::to_string(chosen) + " 个红球的复式") +
                "，保留 " + CostText(out.betCount) + BluesText(job);
  out.proofLine =
      "从 " + std::to_string(all) + " 注中保留 " + std::to_string(out.bets.size()) + " 注（逐注检查每个条件）";
  // The share counts red bets only, out of all C(33, 6) red draws; blues do not enter it.
  out.probabilityLine = "开出的 6 个红球正是其中一注的概率：" + Share(static_cast<long long>(out.bets.size()));
  return out;
}

WheelOutcome RunWheel(const WheelJob& job, std::atomic<int>* progress, const std::atomic<bool>* stop) {
  WheelOutcome out;
  out.error = CheckWheelRequest(job.request);
  if (!out.error.empty()) return out;
  SearchLimits limits;
  limits.seconds = job.seconds;
  // Scales `used` to thousandths and returns false once *stop is set; either pointer may be null,
  // and both must outlive the search.
  limits.progress = [progress, stop](double used, int) {
    if (progress) progress->store(static_cast<int>(used * 1000));
    return !(stop && stop->load());
  };
  const Wheel wheel = MakeWheel(job.request, limits);
  // A request that passed the check still gives no bets when no draw passes its filters, as
  // MakeWheel shows.
  if (wheel.bets.empty()) {
    out.error = "没有一注开奖号码能通过这些缩水条件，无从保证";
    return out;
  }
  out.bets = wheel.bets;
  out.betCount = WheelBetCount(out.bets.size(), job.blues.size(), job.blueMode);
  out.summary = "旋转矩阵 " + std::string(NameOf(job.request.guarantee)) + "：" +
                std::to_string(SizeOf(job.request.reds)) + " 个红球，" + CostText(out.betCount) + BluesText(job) +
                (wheel.shipped ? "（内置矩阵）" : "（现场搜索）");
  out.proofLine = ProofLine(job.request, wheel.proof);
  out.probabilityLine = ProbabilityLine(job.request, ConditionDraws(job.request));
  return out;
}

}  // namespace

WheelOutcome RunWheelJob(const WheelJob& job, std::atomic<int>* progress, const std::atomic<bool>* stop) {
  WheelOutcome out = job.kind == WheelJobKind::Filter ? RunFilter(job) : RunWheel(job, progress, stop);
  if (progress) progress->store(1000);
  return out;
}

std::vector<std::string> OutcomeLines(const WheelOutcome& outcome, const WheelJob& job, size_t most) {
  return WheelLines(outcome.bets, job.blues, job.blueMode, most);
}

}  // namespace ssq
