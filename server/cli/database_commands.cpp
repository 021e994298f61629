// The commands about the database as a whole: stats, migrate.
#include <cstdio>

#include "server/cli/command.h"
#include "server/core/server_text.h"
#include "server/store/migrate.h"

namespace qx::cli {

namespace {

// The parsed options of stats: the database and its positional arguments, of which none are
// accepted.
struct StatsArgs {
  Database database;
  Arguments arguments;
};

// Stats opens the store through Database::Open, so running stats on a new file creates and seeds
// it and then reports the seeded draws. It prints the start counts ("(none)" when there are none),
// the draw count and latest issue, members, and money totals.
int Stats(const StatsArgs& args) {
  args.arguments.Expect(0);
  auto store = args.database.Open();
  auto counts = store->StartCounts();
  std::printf("program starts per version and day:\n");
  for (const StartCount& c : counts)
    std::printf("  %-12s %-10s %lld\n",
                Shown(c.day).c_str(),
                Shown(c.version).c_str(),
                static_cast<long long>(c.count));
  if (counts.empty()) std::printf("  (none)\n");
  StoreTotals t = store->Totals();
  // The pair is unpacked as the latest issue, then the number of draws, matching the order in
  // which the next line prints them.
  auto [latest, draws] = store->DrawsVersion();
  std::printf("draws: %lld, latest issue %d\n", static_cast<long long>(draws), latest);
  std::printf("members: %lld (%lld with an inviter)\n",
              static_cast<long long>(t.members),
              static_cast<long long>(t.invitedMembers));
  std::printf("payments: %s yuan; rebates: %s yuan\n",
              YuanText(t.paymentsCents).c_str(),
              YuanText(t.rebatesCents).c_str());
  std::printf("balances: %s yuan; pending withdrawals: %s yuan; paid out: %s yuan\n",
              YuanText(t.balanceCents).c_str(),
              YuanText(t.pendingCents).c_str(),
              YuanText(t.withdrawnCents).c_str());
  return 0;
}

// There is no Database member, so migrate declares no --db; the source and the target each come
// from their own option.
struct MigrateArgs {
  Arguments arguments;
  std::string from, to;
};

// Migrate requires both ends, then prints the row count of each table and their sum. Skipped draws
// are warned about on stderr but do not change the exit code of 0.
int Migrate(const MigrateArgs& args) {
  args.arguments.Expect(0);
  if (args.from.empty() || args.to.empty()) throw CommandError("--from and --to are both needed");
  MigrationReport report = MigrateSqliteToPostgres(args.from, args.to);
  int64_t rows = 0;
  // Sums the per-table counts into the total printed at the end.
  for (const auto& [table, count] : report.tables) {
    std::printf("  %-12s %lld rows\n", Shown(table).c_str(), static_cast<long long>(count));
    rows += count;
  }
  for (const std::string& skipped : report.skipped)
    std::fprintf(stderr, "warning: draw %s; not copied\n", Shown(skipped).c_str());
  std::printf("copied %lld rows of %zu tables to %s\n",
              static_cast<long long>(rows),
              report.tables.size(),
              ShownDatabase(args.to).c_str());
  return 0;
}

}  // namespace

std::function<int()> DeclareStats(CLI::App& command) {
  auto args = std::make_shared<StatsArgs>();
  args->database.Declare(command);
  args->arguments.Declare(command, "");
  return [args] { return Stats(*args); };
}

// Neither option captures a default, so both are empty unless given, and the check in Migrate
// catches that.
std::function<int()> DeclareMigrate(CLI::App& command) {
  auto args = std::make_shared<MigrateArgs>();
  command.add_option("--from", args->from, "the SQLite file")->type_name("FILE.db");
  command.add_option("--to", args->to, "the empty PostgreSQL database")->type_name("postgresql://USER@HOST:PORT/NAME");
  args->arguments.Declare(command, "");
  return [args] { return Migrate(*args); };
}

}  // namespace qx::cli
