// The commands about draws: import-draws, add-draw, fix-draw, fix-prize,
// backtest, check-ticket.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "server/api/service.h"
#include "server/cli/command.h"
#include "server/core/draw_rules.h"
#include "server/core/figures.h"
#include "server/core/ticket_check.h"

namespace qx::cli {

namespace {

// What a refusal for a gap adds: the way past it, where that is meant.
std::string GapHint(const std::string& reason) {
  // GapHint adds the way past a gap only when the reason contains " are missing", as the reason
  // ImportDraws builds for a gap does. Any other reason gets an empty string.
  return reason.find(" are missing") != std::string::npos
             ? " (add the missing draws first, or give --allow-gap to leave the gap)"
             : "";
}

// DrawArgs is shared by import-draws and add-draw. today is set only by the hidden --test-today
// option.
struct DrawArgs {
  Database database;
  Arguments arguments;
  bool allowGap = false;
  std::string today;  // tests only: the day in China taken as today
};

// ImportDraws works all or nothing. It reads the file in binary, parses every row, checks the
// placement of the first row against the stored draws and of each later row against the one before
// it, and stores nothing if any check fails. Otherwise it adds every row at once and records the
// next pick from the extended list. The store is opened, and may be seeded, even when the file
// failed to parse.
int ImportDraws(const DrawArgs& args) {
  args.arguments.Expect(1);
  const std::string& path = args.arguments.values[0];
  std::ifstream file(path, std::ios::binary);
  if (!file) throw CommandError("cannot read " + path);
  std::stringstream content;
  content << file.rdbuf();
  std::optional<CsvError> error;
  std::vector<Draw> draws = ParseDrawsCsv(content.str(), error);
  auto store = args.database.Open();
  std::vector<Draw> stored = LoadSoundDraws(*store);
  const std::string today = TodayInChina(args.today);
  std::string gap;
  if (!error && !draws.empty()) {
    // The file's rows are in order among themselves (ParseDrawsCsv); they
    // must follow the stored draws without a gap, none dated after today.
    const Draw* bad = &draws.front();
    // If the first row's issue is not beyond the latest stored issue, it is judged with CheckOrder
    // against that latest draw. Otherwise CheckPlace applies the today and gap rules and fills gap
    // when --allow-gap leaves one.
    std::string reason = !stored.empty() && draws.front().issue <= stored.back().issue
                             ? CheckOrder(stored.back(), draws.front())
                             : CheckPlace(stored, draws.front(), today, args.allowGap, &gap);
    // The loop stops at the first reason found, and bad is left pointing at that row for the
    // message.
    for (size_t i = 1; reason.empty() && i < draws.size(); ++i) {
      bad = &draws[i];
      // Dates are zero-padded YYYY-MM-DD strings, so comparing them as text compares them by day.
      if (draws[i].date > today)
        reason = "it is dated " + draws[i].date + ", after today (" + today + " in China)";
      else if (!args.allowGap && !IssueFollows(draws[i - 1].issue, draws[i].issue))
        reason = "it does not follow draw " + std::to_string(draws[i - 1].issue) + ": the draws between " +
                 std::to_string(draws[i - 1].issue) + " and " + std::to_string(draws[i].issue) + " are missing";
    }
    if (!reason.empty()) {
      // Find the line of the row for the message.
      std::string text = content.str();
      // The line of the bad row is 1 plus the count of newlines before the first place its issue
      // number appears in the text. When the issue is not found, at is npos, and the text.size()
      // bound stops the count at the end of the text.
      int line = 1;
      std::string key = std::to_string(bad->issue);
      size_t at = text.find(key);
      for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
      error = CsvError{line, key, reason + GapHint(reason)};
    }
  }
  // error holds either the parse failure or the placement failure, and it is checked before
  // AddDraws, so nothing is stored on either one.
  if (error) {
    std::fprintf(stderr,
                 "error: %s line %d: %s\n  %s\nnothing was imported\n",
                 Shown(path).c_str(),
                 error->line,
                 Shown(error->reason).c_str(),
                 Shown(error->text).c_str());
    return 1;
  }
  store->AddDraws(draws);
  // The new rows are appended to the in-memory list so that RecordNextPick sees them without
  // reloading.
  stored.insert(stored.end(), draws.begin(), draws.end());
  RecordNextPick(*store, stored, kLibraryMonths);
  // The count is for this file only. With an empty file and an empty database the latest issue is
  // shown as 0.
  std::printf("imported %zu draws; latest is now %d\n", draws.size(), stored.empty() ? 0 : stored.back().issue);
  if (!gap.empty()) std::printf("left a gap: %s\n", gap.c_str());
  return 0;
}

// AddDraw joins the nine arguments with commas so the CSV line parser checks them. For example,
// "2026097 2026-08-23 3 9 14 22 27 32 1" becomes "2026097,2026-08-23,3,9,14,22,27,32,1".
int AddDraw(const DrawArgs& args) {
  args.arguments.Expect(9);
  std::string line;
  for (size_t i = 0; i < 9; ++i) line += (i ? "," : "") + args.arguments.values[i];
  std::string reason;
  auto draw = ParseDrawLine(line, reason);
  auto store = args.database.Open();
  std::vector<Draw> stored = LoadSoundDraws(*store);
  std::string gap;
  // After the latest, or a missing draw in its place.
  if (draw) reason = CheckPlace(stored, *draw, TodayInChina(args.today), args.allowGap, &gap);
  if (!draw || !reason.empty()) {
    std::fprintf(stderr,
                 "error: %s%s\n  %s\nnothing was added\n",
                 Shown(reason).c_str(),
                 draw ? GapHint(reason).c_str() : "",
                 Shown(line).c_str());
    return 1;
  }
  store->AddDraws({*draw});
  // The draw may fill a missing place in the middle, so lower_bound inserts it at its issue
  // position and keeps the list sorted for RecordNextPick.
  stored.insert(std::lower_bound(stored.begin(),
                                 stored.end(),
                                 draw->issue,
                                 [](const Draw& d, int issue) { return d.issue < issue; }),
                *draw);
  RecordNextPick(*store, stored, kLibraryMonths);
  std::printf("added draw %d of %s: %s\n", draw->issue, draw->date.c_str(), DigitsOf(*draw).c_str());
  if (!gap.empty()) std::printf("left a gap: %s\n", gap.c_str());
  return 0;
}

// Shared by fix-draw and fix-prize; fix-prize declares no --test-today, so today stays empty for
// it.
struct FixArgs {
  Database database;
  Arguments arguments;
  std::string today;  // tests only
};

// fix-draw ISSUE DATE R1..R6 BLUE: the stored draw of ISSUE replaced, the
// old one printed and kept in the corrections.
int FixDraw(const FixArgs& args) {
  // The date is checked against today here, and the draw's place among its neighbours is left to
  // store->FixDraw. A StoreError of kind kBroken is reported with exit 1, other StoreErrors reach
  // RunCommand, and an empty result means no draw has that issue.
  args.arguments.Expect(9);
  std::string line;
  for (size_t i = 0; i < 9; ++i) line += (i ? "," : "") + args.arguments.values[i];
  std::string reason;
  auto draw = ParseDrawLine(line, reason);
  const std::string today = TodayInChina(args.today);
  if (draw && draw->date > today) reason = "it is dated " + draw->date + ", after today (" + today + " in China)";
  if (!draw || !reason.empty()) {
    std::fprintf(stderr, "error: %s\n  %s\nnothing was changed\n", Shown(reason).c_str(), Shown(line).c_str());
    return 1;
  }
  auto store = args.database.Open();
  std::optional<Draw> old;
  try {
    old = store->FixDraw(*draw);
  } catch (const StoreError& e) {
    // Only kBroken is handled here, as "nothing was changed". Every other failure is rethrown and
    // reported by RunCommand as error: with exit 1.
    if (e.failure != StoreFailure::kBroken) throw;
    std::fprintf(stderr, "error: %s\nnothing was changed\n", Shown(e.what()).c_str());
    return 1;
  }
  if (!old) {
    std::fprintf(stderr, "error: no draw %d in the database\nnothing was changed\n", draw->issue);
    return 1;
  }
  std::printf("draw %d was %s: %s\n", old->issue, old->date.c_str(), DrawText(*old).c_str());
  std::printf("draw %d is now %s: %s\n", draw->issue, draw->date.c_str(), DrawText(*draw).c_str());
  return 0;
}

// fix-prize ISSUE TIER AMOUNT: the amount of one winning bet of a tier (or
// "-": not known), within the game's caps; the old amount printed and kept.
int FixPrize(const FixArgs& args) {
  // ISSUE must have seven digits and TIER must be 1 to 99. An AMOUNT of "-" or 0 means unknown: 0
  // is reset to nullopt, so it is stored exactly like "-".
  args.arguments.Expect(3);
  const int issue = ToNumber(args.arguments.values[0], "ISSUE", 1000000, 9999999);
  const int type = ToNumber(args.arguments.values[1], "TIER", 1, 99);
  std::optional<long long> amount;
  if (args.arguments.values[2] != "-") amount = ToNumber(args.arguments.values[2], "AMOUNT", 0, 2'000'000'000);
  if (amount == 0) amount.reset();
  auto store = args.database.Open();
  std::optional<long long> previousPool, pool;
  // Loads the prizes of the thousand issues up to this one. The record of the issue itself gives
  // pool, and each other record overwrites previousPool, so it ends as the last earlier pool
  // returned.
  for (const DrawPrizes& prizes : store->LoadPrizes(issue - 1000, issue))
    (prizes.issue == issue ? pool : previousPool) = prizes.poolYuan;
  if (amount) {
    // A one-tier DrawPrizes is built only to let SettlePrizes check the amount against the game's
    // caps. An unknown amount skips the check.
    DrawPrizes checked{issue, pool, std::nullopt, {{type, std::nullopt, amount}}};
    if (std::string reason = SettlePrizes(checked, previousPool); !reason.empty()) {
      std::fprintf(stderr, "error: %s\nnothing was changed\n", reason.c_str());
      return 1;
    }
  }
  // FixPrize returns the old prize record, or nothing when the draw does not exist; in that case
  // nothing is written.
  auto old = store->FixPrize(issue, type, amount);
  if (!old) {
    std::fprintf(stderr, "error: no draw %d in the database\nnothing was changed\n", issue);
    return 1;
  }
  auto yuan = [](const std::optional<long long>& v) {
    return v ? std::to_string(*v) + " yuan" : std::string("unknown");
  };
  std::printf("draw %d %s a bet was %s, is now %s\n",
              issue,
              PrizeTypeName(type).c_str(),
              yuan(old->yuanPerBet).c_str(),
              yuan(amount).c_str());
  return 0;
}

// months is text so that ToNumber can range-check it against kMostMonths; its default is
// kLibraryMonths, shown in help through capture_default_str.
struct BacktestArgs {
  Database database;
  Arguments arguments;
  std::string months = std::to_string(kLibraryMonths);
  std::string from, to;
};

// RunBacktest maps --from and --to to indexes into the sound draws, recomputes picks over that
// range, and prints the hit rates against the random baseline and its 95% band. It then scores the
// picks recorded in the store for the same range.
int RunBacktest(const BacktestArgs& args) {
  args.arguments.Expect(0);
  int months = ToNumber(args.months, "--months", 1, kMostMonths);
  auto store = args.database.Open();
  std::vector<Draw> draws = LoadSoundDraws(*store);
  if (draws.size() < 2) throw CommandError("need at least two draws");
  // indexOf returns the first index whose issue is at least the wanted one, or the last index when
  // none is. Empty text gives the fallback.
  auto indexOf = [&](const std::string& issue, size_t fallback) {
    if (issue.empty()) return fallback;
    int wanted = ToNumber(issue, "ISSUE", 1000000, 9999999);
    for (size_t i = 0; i < draws.size(); ++i)
      if (draws[i].issue >= wanted) return i;
    return draws.size() - 1;
  };
  // By default the range is the last kBacktestDraws draws, or starts at index 1 when there are
  // fewer.
  size_t first = indexOf(args.from, draws.size() > size_t(kBacktestDraws) ? draws.size() - kBacktestDraws : 1);
  size_t last = indexOf(args.to, draws.size() - 1);
  // indexOf rounds a missing --to issue up, so this steps back one index. With draws 100, 102 and
  // 104 and --to 103, last first lands on 104 and is moved back to 102.
  if (!args.to.empty() && draws[last].issue > ToNumber(args.to, "ISSUE", 1000000, 9999999) && last > 0) --last;
  // Index 0 is never scored, because each pick is computed from the draws before it.
  first = std::max<size_t>(first, 1);
  if (first > last) throw CommandError("empty range");
  BacktestResult result = Backtest(draws, first, last, months);
  std::printf("featured picks recomputed from the %d months before each draw, issues %d..%d\n",
              months,
              draws[first].issue,
              draws[last].issue);
  std::printf("  picks             %d\n", result.picks);
  std::printf("  red hits per pick %.3f   (random: 6*6/33 = 1.091)\n", double(result.redHits) / result.picks);
  std::printf("  blue hit rate     %.4f  (random: 1/16 = 0.0625)\n", double(result.blueHits) / result.picks);
  std::printf("  picks by red hits ");
  for (int k = 0; k <= 6; ++k) std::printf(" %d:%d", k, result.redHitCounts[k]);
  std::printf("\n");
  // A 95%% band around the random mean, so a reader can tell noise from skill.
  HitBand band = RedHitBand(result.picks);
  std::printf("  random 95%% band for red hits per pick: %.3f .. %.3f\n", band.low, band.high);

  // The map holds pointers into draws, which is not changed after this, so the pointers stay
  // valid.
  std::map<int, const Draw*> byIssue;
  for (const Draw& d : draws) byIssue[d.issue] = &d;
  int picks = 0, red = 0, blue = 0;
  for (const auto& [issue, pick] : store->RecordedPicks()) {
    auto drawn = byIssue.find(issue);
    // A recorded pick is skipped when it has no sound stored draw or falls outside the recomputed
    // range, so both figures cover the same issues.
    if (drawn == byIssue.end() || issue < draws[first].issue || issue > draws[last].issue) continue;
    const Draw& draw = *drawn->second;
    ++picks;
    red += RedHits(pick, draw);
    blue += pick.blue == draw.blue;
  }
  if (picks > 0)
    std::printf("recorded picks issued before their draw: %d, red hits per pick %.3f, blue hit rate %.4f\n",
                picks,
                double(red) / picks,
                double(blue) / picks);
  else
    std::printf("recorded picks issued before their draw: none in this range yet\n");
  std::printf("draws are random; no pick beats the baseline for long.\n");
  return 0;
}

// issueGiven points at the --issue option, so count() tells whether it was given at all,
// separately from what text it holds.
struct CheckTicketArgs {
  Database database;
  Arguments arguments;
  std::string issue;
  CLI::Option* issueGiven = nullptr;
};

int CheckTicket(const CheckTicketArgs& args) {
  // CheckTicket defaults to the latest sound draw, or uses the draw of --issue. It joins the
  // tickets one per line for CheckTickets and prints each ticket's bets, cost and wins, then the
  // totals and the per-tier prizes. A malformed ticket is reported but does not stop the others.
  if (args.arguments.values.empty()) throw CommandError("expected at least one TICKET");
  auto store = args.database.Open();
  std::vector<Draw> draws = LoadSoundDraws(*store);
  if (draws.empty()) throw CommandError("no draws in the database");
  const Draw* draw = &draws.back();
  if (args.issueGiven->count()) {
    int issue = ToNumber(args.issue, "ISSUE", 1000000, 9999999);
    auto it = std::find_if(draws.begin(), draws.end(), [issue](const Draw& d) { return d.issue == issue; });
    if (it == draws.end()) throw CommandError("no draw " + args.issue + " in the database");
    draw = &*it;
  }
  std::string text;
  for (const std::string& ticket : args.arguments.values) {
    // The tickets are joined with newlines, so a line break inside one would split it and shift
    // the numbers of the tickets after it.
    if (ticket.find_first_of("\r\n") != std::string::npos) throw CommandError("a TICKET is one line");
    text += ticket + "\n";
  }
  TicketCheck check = CheckTickets(text, *draw);
  if (check.lines.empty() && check.error.empty()) throw CommandError("every TICKET is empty");
  std::printf("draw %d of %s: %s\n", draw->issue, Shown(draw->date).c_str(), DrawText(*draw).c_str());
  // A general error or any bad line makes the exit code 1, but the good tickets are still printed
  // first.
  bool malformed = !check.error.empty();
  if (malformed) std::fprintf(stderr, "error: %s\n", Shown(check.error).c_str());
  for (const TicketLine& line : check.lines) {
    if (!line.ticket) {
      std::fprintf(stderr,
                   "error: ticket %d \"%s\": %s\n",
                   line.lineNumber,
                   Shown(line.text).c_str(),
                   Shown(line.error).c_str());
      malformed = true;
      continue;
    }
    std::printf("ticket %d: %s  %s  %lld bet(s), %lld yuan:",
                line.lineNumber,
                ssq::FormatTicket(*line.ticket).c_str(),
                std::string(ssq::KindName(ssq::KindOf(*line.ticket))).c_str(),
                line.bets,
                line.bets * ssq::kYuanPerBet);
    if (line.wins.WinningBets() == 0) std::printf(" no prize");
    for (int tier = 1; tier <= 6; ++tier)
      if (line.wins.bets[tier] > 0)
        std::printf(" %s %lld", std::string(ssq::TierName(tier)).c_str(), line.wins.bets[tier]);
    std::printf("\n");
  }
  std::printf("total: %lld bet(s), %lld yuan; winning bets %lld; fixed prizes %lld yuan\n",
              check.bets,
              check.CostYuan(),
              check.wins.WinningBets(),
              check.wins.FixedPrizeYuan());
  // Tiers one and two at the amounts announced for this draw, where known.
  const auto stored = store->LoadPrizes(draw->issue, draw->issue);
  const DrawPrizes* prizes = stored.empty() ? nullptr : &stored.front();
  const PrizeSum sum = PrizeOfWins(check.wins, prizes);
  // The extra line is printed only when the announced amounts change the total from the fixed
  // prizes alone.
  if (sum.yuan != check.wins.FixedPrizeYuan())
    std::printf("prizes with the announced amounts: %lld yuan%s\n",
                sum.yuan,
                sum.floatingBets > 0 ? " (and floating prizes not announced yet)" : "");
  for (int tier = 1; tier <= 6; ++tier) {
    // A tier without a known amount is shown as floating instead of being multiplied out.
    auto prize = TierPrizeYuan(tier, prizes);
    std::printf("  %s %lld", std::string(ssq::TierName(tier)).c_str(), check.wins.bets[tier]);
    if (prize)
      std::printf(" x %lld = %lld yuan\n", *prize, *prize * check.wins.bets[tier]);
    else
      std::printf(" (浮动: floating prize)\n");
  }
  return malformed ? 1 : 0;
}

}  // namespace

// --test-today is put in the empty group, which hides it from the usage line and the reference
// table.
std::function<int()> DeclareImportDraws(CLI::App& command) {
  auto args = std::make_shared<DrawArgs>();
  command.add_flag("--allow-gap", args->allowGap, "import even though draws before the file's are missing");
  command.add_option("--test-today", args->today)->group("");
  args->database.Declare(command);
  args->arguments.Declare(command, "CSV");
  return [args] { return ImportDraws(*args); };
}

std::function<int()> DeclareAddDraw(CLI::App& command) {
  auto args = std::make_shared<DrawArgs>();
  command.add_flag("--allow-gap", args->allowGap, "add it even though draws before it are missing");
  command.add_option("--test-today", args->today)->group("");
  args->database.Declare(command);
  args->arguments.Declare(command, "ISSUE DATE R1 R2 R3 R4 R5 R6 BLUE");
  return [args] { return AddDraw(*args); };
}

std::function<int()> DeclareFixDraw(CLI::App& command) {
  auto args = std::make_shared<FixArgs>();
  command.add_option("--test-today", args->today)->group("");
  args->database.Declare(command);
  args->arguments.Declare(command, "ISSUE DATE R1 R2 R3 R4 R5 R6 BLUE");
  return [args] { return FixDraw(*args); };
}

std::function<int()> DeclareFixPrize(CLI::App& command) {
  auto args = std::make_shared<FixArgs>();
  args->database.Declare(command);
  args->arguments.Declare(command, "ISSUE TIER AMOUNT");
  return [args] { return FixPrize(*args); };
}

std::function<int()> DeclareBacktest(CLI::App& command) {
  auto args = std::make_shared<BacktestArgs>();
  args->database.Declare(command);
  command.add_option("--months", args->months, "the library each pick is computed from")
      ->type_name("N")
      ->capture_default_str();
  command.add_option("--from", args->from, "the first issue of the range")->type_name("ISSUE");
  command.add_option("--to", args->to, "the last issue of the range")->type_name("ISSUE");
  args->arguments.Declare(command, "");
  return [args] { return RunBacktest(*args); };
}

std::function<int()> DeclareCheckTicket(CLI::App& command) {
  auto args = std::make_shared<CheckTicketArgs>();
  args->database.Declare(command);
  // The Option pointer is kept so that CheckTicket can ask whether --issue was given.
  args->issueGiven =
      command.add_option("--issue", args->issue, "the draw to check against (default: the latest)")->type_name("ISSUE");
  args->arguments.Declare(command, "TICKET...");
  return [args] { return CheckTicket(*args); };
}

}  // namespace qx::cli

namespace qx::cli {

// Without --test-today, the day comes from the clock through ChinaToday. Given text must pass
// DayNumber, otherwise it is a usage error.
std::string TodayInChina(const std::string& testToday) {
  if (testToday.empty()) return ChinaToday(int64_t(std::time(nullptr)));
  if (!DayNumber(testToday)) throw CommandError("--test-today needs a date YYYY-MM-DD");
  return testToday;
}

}  // namespace qx::cli
