// The commands that keep a site's books safe: backup and check-db. And the
// settings a packaged service takes from its environment file.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "server/cli/command.h"
#include "server/core/server_text.h"
#include "server/store/backup.h"
#include "server/store/ledger_check.h"
#include "server/store/postgres/pg_connection.h"

namespace qx::cli {

namespace {

namespace fs = std::filesystem;

// Names of the copies a backup into a folder makes: the UTC time sorts them.
constexpr const char* kPrefix = "qamrotix-";
// kPrefix and kSuffix together choose what Prune may delete: only regular files whose names start
// with kPrefix and end with kSuffix, so other files in the folder are never touched. The strftime
// format in StampedName spells the same prefix and suffix out literally, so a change to one must
// be made in the other too.
constexpr const char* kSuffix = ".db";

// The parsed options of backup. keep stays text so that ToNumber can turn a bad value into a
// CommandError that names its range, and "0" means no pruning.
struct BackupArgs {
  Database database;
  Arguments arguments;
  std::string to;
  std::string keep = "0";
};

// Formats the current UTC time with gmtime_r, e.g. qamrotix-20240102-030405.db. The fields are
// fixed-width and zero-padded, so sorting these names as text sorts them by time, which Prune
// relies on. The 64-byte buffer is far longer than the 27 characters produced.
std::string StampedName() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char name[64];
  std::strftime(name, sizeof name, "qamrotix-%Y%m%d-%H%M%S.db", &utc);
  return name;
}

// Removes the oldest stamped copies in folder beyond the newest `keep`.
void Prune(const fs::path& folder, size_t keep) {
  // Lists the stamped copies. The iterator is built without an error_code, so a folder that cannot
  // be read throws; RunCommand then reports it and exits 1, after the new copy has already been
  // written.
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.starts_with(kPrefix) && name.ends_with(kSuffix)) copies.push_back(entry.path());
  }
  // Ascending path order is oldest first, because the stamp decides the order within the one
  // folder.
  std::sort(copies.begin(), copies.end());
  // Removes the first size minus keep entries. Writing i + keep < size rather than i < size - keep
  // keeps the unsigned subtraction from wrapping when keep exceeds size. For example, 5 copies
  // with keep 2 removes indexes 0, 1 and 2, while 1 copy with keep 3 removes nothing.
  for (size_t i = 0; i + keep < copies.size(); ++i) {
    // With an error_code, fs::remove does not throw. A copy that cannot be removed is reported as
    // a warning and the loop goes on, and the exit code stays 0.
    std::error_code error;
    if (fs::remove(copies[i], error))
      std::printf("removed the old backup %s\n", Shown(copies[i].string()).c_str());
    else
      std::fprintf(stderr,
                   "warning: cannot remove %s: %s\n",
                   Shown(copies[i].string()).c_str(),
                   error.message().c_str());
  }
}

// Backup refuses PostgreSQL with guidance and exits 1. Otherwise it resolves the target as a file
// or as a stamped name inside a folder, times BackupSqlite on the steady clock, prints the size
// and duration, and only then prunes.
int Backup(const BackupArgs& args) {
  args.arguments.Expect(0);
  const std::string& db = args.database.db;
  if (IsPostgresUrl(db)) {
    std::fprintf(stderr,
                 "error: %s is a PostgreSQL database; its backups belong to PostgreSQL's own tools:\n"
                 "  pg_dump -Fc -f qamrotix.dump DBNAME        a consistent dump while the servers run\n"
                 "                                             (restore with pg_restore -d DBNAME)\n"
                 "  pg_basebackup with WAL archiving           (archive_mode, archive_command) for\n"
                 "                                             point-in-time recovery\n",
                 ShownDatabase(db).c_str());
    return 1;
  }
  // A CommandError reaches RunCommand's usageError, which prints the usage line and exits 2.
  if (args.to.empty()) throw CommandError("--to PATH is needed: a file, or a folder ending in /");
  const int keep = ToNumber(args.keep, "--keep", 0, 100000);
  std::error_code error;
  // The target is a folder when --to ends in '/' (even if the folder does not exist yet) or names
  // an existing directory. The error_code stops is_directory from throwing, so a missing path
  // without a slash is treated as a file name.
  const bool intoFolder = args.to.back() == '/' || fs::is_directory(args.to, error);
  // Only stamped names tell the copies apart, so pruning is refused for a plain file target.
  if (keep > 0 && !intoFolder) throw CommandError("--keep needs --to FOLDER/, where the copies are named by time");
  const fs::path target = intoFolder ? fs::path(args.to) / StampedName() : fs::path(args.to);
  const auto start = std::chrono::steady_clock::now();
  BackupResult result = BackupSqlite(db, target.string());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("backup of %s: %s, %lld bytes, %.2f s\n",
              Shown(db).c_str(),
              Shown(target.string()).c_str(),
              static_cast<long long>(result.bytes),
              seconds);
  // Pruning runs only after the backup returned, so the new copy counts among the newest kept. For
  // a target such as "dir/qamrotix-…db", the parent path "dir" is the folder that was asked for.
  if (keep > 0) Prune(target.parent_path(), size_t(keep));
  return 0;
}

struct CheckArgs {
  Database database;
  Arguments arguments;
};

// CheckDb passes the --db text straight to CheckLedger instead of opening a Store through
// Database::Open. Any violation is listed on stdout and gives exit 1.
int CheckDb(const CheckArgs& args) {
  args.arguments.Expect(0);
  LedgerReport report = CheckLedger(args.database.db);
  if (!report.violations.empty()) {
    std::printf("%s: the books do not hold:\n", ShownDatabase(args.database.db).c_str());
    for (const std::string& violation : report.violations) std::printf("  %s\n", violation.c_str());
    // report.more marks that more violations exist than the ones listed.
    if (report.more) std::printf("  (and more)\n");
    return 1;
  }
  std::printf("ok: %lld members, balances %s yuan = rebates %s - withdrawals %s; %lld draws %d..%d in order\n",
              static_cast<long long>(report.members),
              YuanText(report.balanceCents).c_str(),
              YuanText(report.rebateCents).c_str(),
              YuanText(report.withdrawnCents).c_str(),
              static_cast<long long>(report.draws),
              report.firstIssue,
              report.latestIssue);
  return 0;
}

}  // namespace

// The shared_ptr keeps the option targets alive after this returns. CLI11 writes into them during
// parsing and the returned lambda reads them afterwards; every Declare function uses this pattern.
std::function<int()> DeclareBackup(CLI::App& command) {
  auto args = std::make_shared<BackupArgs>();
  args->database.Declare(command);
  command.add_option("--to", args->to, "the copy's file, or a folder (ending in /) for a copy named by the time")
      ->type_name("PATH");
  command.add_option("--keep", args->keep, "with a folder: keep the newest N copies there, remove older ones")
      ->type_name("N");
  // The empty shape adds nothing to the usage line, but stray words are still collected so that
  // Expect(0) can refuse them.
  args->arguments.Declare(command, "");
  return [args] { return Backup(*args); };
}

std::function<int()> DeclareCheckDb(CLI::App& command) {
  auto args = std::make_shared<CheckArgs>();
  args->database.Declare(command);
  args->arguments.Declare(command, "");
  return [args] { return CheckDb(*args); };
}

// Called for every subcommand in RunCommand after its options are declared, because envname can
// only be set on an option that already exists.
void TakeServiceSettings(CLI::App& command) {
  // The options of the packaged service's settings file
  // (/etc/default/qamrotix-server), which systemd puts in the environment.
  // An option given on the command line wins; an empty variable is unset.
  static const std::pair<const char*, const char*> kSettings[] = {
      {"--db", "QAMROTIX_DB"},
      {"--site", "QAMROTIX_SITE"},
      {"--sync-draws", "QAMROTIX_SYNC_DRAWS"},
      {"--trusted-proxy", "QAMROTIX_TRUSTED_PROXY"},
      {"--cookie-domain", "QAMROTIX_COOKIE_DOMAIN"},
      {"--threads", "QAMROTIX_THREADS"},
  };
  // get_option_no_throw returns null for an option this command does not declare, so each command
  // takes only the variables for its own options.
  for (const auto& [option, variable] : kSettings)
    if (CLI::Option* declared = command.get_option_no_throw(option)) declared->envname(variable);
}

}  // namespace qx::cli
