// wheel and filter: 旋转矩阵 and 缩水 on the command line, read with the
// site's own reading of the options (WheelInput) and run by the same ssq
// rules, so a wheel or a count here is the one the page gives.
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "server/cli/command.h"
#include "server/core/wheel_input.h"
#include "ssq/wheel_job.h"

namespace qx::cli {

namespace {

// Bad input of these commands: "error: ..." and exit code 1 (RunCommand
// reports any error that is not a CommandError so).
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The upper limit for --seconds. It also appears in the error message as a whole number.
constexpr double kMostSeconds = 3600;

// Every option is kept as raw text. ReadWheelInput reads it exactly as it reads the page's form.
// reds collects the positional red numbers.
struct WheelArgs {
  std::string guarantee, bankers, blues, seconds = "2";
  bool rotateBlues = false;
  Arguments reds;
};

// ranges[i] belongs to kRangeFilterKeys[i], and an empty string means that filter is not given.
// The database is opened only when the 重号 range needs it.
struct FilterArgs {
  Database database;
  std::array<std::string, kRangeFilterCount> ranges;
  std::string zones, bankers, kills;
  bool countOnly = false;
  Arguments reds;
};

// Looks up the position of the 重号 range in the key table by its Filters member. A table without it
// throws logic_error, which RunCommand reports as a plain error.
size_t RepeatFilter() {
  for (size_t i = 0; i < kRangeFilterCount; ++i)
    if (kRangeFilterKeys[i].member == &ssq::Filters::repeat) return i;
  throw std::logic_error("no 重号 filter");
}

// Joins with single spaces, so {"01","02","03"} gives "01 02 03", the form a typed list of reds
// takes.
std::string Joined(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& value : values) out += (out.empty() ? "" : " ") + value;
  return out;
}

// The whole text must be read. "2.5" passes; "2s" fails because used stops short. NaN and infinity
// fail isfinite, and the bounds are (0, 3600]. Parse exceptions from stod are swallowed, so every
// failure ends in the same InputError.
double Seconds(const std::string& text) {
  try {
    size_t used = 0;
    const double value = std::stod(text, &used);
    if (used == text.size() && std::isfinite(value) && value > 0 && value <= kMostSeconds) return value;
  } catch (const std::exception&) {
  }
  throw InputError("--seconds must be a number of seconds above 0 and at most " + std::to_string(int(kMostSeconds)) +
                   ", got \"" + text + "\"");
}

// Runs the job and prints its bets, then its "#" lines; bad input or a
// request that cannot be wheeled is an InputError.
int PrintOutcome(const ssq::WheelJob& job) {
  // When RunWheelJob reports an error, that error becomes the InputError and nothing is printed.
  const ssq::WheelOutcome outcome = ssq::RunWheelJob(job, nullptr, nullptr);
  if (!outcome.error.empty()) throw InputError(outcome.error);
  // The largest size_t is passed as the limit, so the text holds every bet with no cut-off.
  const std::string text = WheelOutcomeText(job, outcome, std::numeric_limits<size_t>::max());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// --guarantee is the one required option. A wheel reads no draws, so no database is opened.
int RunWheel(const WheelArgs& args) {
  if (args.guarantee.empty()) throw InputError("--guarantee is required (中6保5, 中6保4, 中5保5, 中5保4 or 中4保4)");
  WheelInput input;
  input.kind = ssq::WheelJobKind::Wheel;
  input.guarantee = args.guarantee;
  input.reds = Joined(args.reds.values);
  input.bankers = args.bankers;
  input.blues = args.blues;
  input.rotateBlues = args.rotateBlues;
  input.seconds = Seconds(args.seconds);
  ssq::WheelJob job;
  const std::string problem = ReadWheelInput(input, {}, &job);
  if (!problem.empty()) throw InputError(problem);
  return PrintOutcome(job);
}

int RunFilter(const FilterArgs& args) {
  WheelInput input;
  input.kind = ssq::WheelJobKind::Filter;
  input.reds = Joined(args.reds.values);
  input.bankers = args.bankers;
  input.kills = args.kills;
  input.zones = args.zones;
  input.ranges = args.ranges;
  // 重号 counts against the latest stored draw: only then is a database read.
  std::vector<Draw> draws;
  // Only a non-empty 重号 range opens the store. All other filters run without a database.
  if (!args.ranges[RepeatFilter()].empty()) draws = LoadSoundDraws(*args.database.Open());
  ssq::WheelJob job;
  const std::string problem = ReadWheelInput(input, draws, &job);
  if (!problem.empty()) throw InputError(problem);
  // --count runs the same job but prints only the number of passing bets, not the bets.
  if (!args.countOnly) return PrintOutcome(job);
  const ssq::WheelOutcome outcome = ssq::RunWheelJob(job, nullptr, nullptr);
  if (!outcome.error.empty()) throw InputError(outcome.error);
  std::printf("%zu\n", outcome.bets.size());
  return 0;
}

}  // namespace

// The closure keeps the shared arguments alive until the command runs.
std::function<int()> DeclareWheel(CLI::App& command) {
  auto args = std::make_shared<WheelArgs>();
  command.add_option("--guarantee", args->guarantee, "中6保5, 中6保4, 中5保5, 中5保4 or 中4保4")->type_name("TYPE");
  command.add_option("--banker", args->bankers, "胆码: 1 to 5 of the chosen reds, in every bet")->type_name("01,02");
  command.add_option("--blue", args->blues, "blues that go with every bet")->type_name("07,08");
  command.add_flag("--rotate-blues", args->rotateBlues, "bet i takes the i-th blue (蓝球轮转) instead of all of them");
  command.add_option("--seconds", args->seconds, "time budget of a search (wheels with 胆码)")
      ->type_name("S")
      ->capture_default_str();
  args->reds.Declare(command, "REDS...");
  return [args] { return RunWheel(*args); };
}

// kHelp is indexed like kRangeFilterKeys, so its entries must stay in the table's order. Each
// range option is named "--" plus its key.
std::function<int()> DeclareFilter(CLI::App& command) {
  auto args = std::make_shared<FilterArgs>();
  static const char* const kHelp[kRangeFilterCount] = {"和值: the six reds added",
                                                       "跨度: largest - smallest",
                                                       "奇数个数: odd reds, 0-6",
                                                       "大号个数: reds of 17-33",
                                                       "AC值: distinct positive differences - 5, 0-10",
                                                       "连号: consecutive pairs (05 06 07 has two)",
                                                       "重号: reds shared with the latest stored draw (reads --db)",
                                                       "尾数: distinct last digits"};
  for (size_t i = 0; i < kRangeFilterCount; ++i)
    command.add_option(std::string("--") + kRangeFilterKeys[i].key, args->ranges[i], kHelp[i])->type_name("A-B");
  command.add_option("--zones", args->zones, "区间比 allowed: reds in 1-11:12-22:23-33, several separated by commas")
      ->type_name("2:2:2");
  command.add_option("--banker", args->bankers, "胆码: every bet holds all of them")->type_name("01,02");
  command.add_option("--kill", args->kills, "杀号: no bet holds any of them")->type_name("33");
  command.add_flag("--count", args->countOnly, "print only the number of bets that pass");
  args->database.Declare(command);
  args->reds.Declare(command, "[REDS...]");
  return [args] { return RunFilter(*args); };
}

}  // namespace qx::cli
