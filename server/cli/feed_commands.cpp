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
  SyncOutcome outcome = SyncDraws(*store, answer.body);
  if (!outcome.error.empty()) {
    std::fprintf(stderr, "error: %s\nnothing was written\n", Shown(outcome.error).c_str());
    return 1;
  }
  std::printf("%s", SyncReport(outcome).c_str());
  return 0;
}

}  // namespace

std::function<int()> DeclareSyncDraws(CLI::App& command) {
  auto args = std::make_shared<SyncArgs>();
  command.add_option("--from", args->from, "the feed's address (http:// or https://) or a saved answer")
      ->type_name("URL|FILE")
      ->required();
  args->database.Declare(command);
  args->arguments.Declare(command, "");
  return [args] { return SyncDrawsOnce(*args); };
}

}  // namespace qx::cli
