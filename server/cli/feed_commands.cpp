// sync-draws: the draws and prizes of the publisher's feed, once.
#include <cstdio>

#include "server/cli/command.h"
#include "server/cli/feed_sync.h"

namespace qx::cli {

namespace {

struct SyncArgs {
  Database database;
  Arguments arguments;
  std::string from;
  std::string today;  // tests only: the day in China taken as today
};

int SyncDrawsOnce(const SyncArgs& args) {
  args.arguments.Expect(0);
  if (args.from.empty()) throw CommandError("--from needs a URL or a FILE");
  FeedAnswer answer = ReadFeedSource(args.from);
  if (!answer.error.empty()) {
    std::fprintf(stderr, "error: %s\nnothing was written\n", Shown(answer.error).c_str());
    return 1;
  }
  auto store = args.database.Open();
  const std::string today = TodayInChina(args.today);
  SyncOutcome outcome = SyncDraws(*store, answer.body, today);
  if (!outcome.error.empty()) {
    std::fprintf(stderr, "error: %s\nnothing was written\n", Shown(outcome.error).c_str());
    return 1;
  }
  std::printf("%s", SyncReport(outcome).c_str());
  // What did not fit is not stored; the operator looks at why.
  for (const std::string& skipped : outcome.skipped) std::fprintf(stderr, "skipped %s\n", Shown(skipped).c_str());
  return outcome.skipped.empty() ? 0 : 1;
}

}  // namespace

std::function<int()> DeclareSyncDraws(CLI::App& command) {
  auto args = std::make_shared<SyncArgs>();
  command.add_option("--from", args->from, "the feed's address (http:// or https://) or a saved answer")
      ->type_name("URL|FILE")
      ->required();
  command.add_option("--test-today", args->today)->group("");
  args->database.Declare(command);
  args->arguments.Declare(command, "");
  return [args] { return SyncDrawsOnce(*args); };
}

}  // namespace qx::cli
