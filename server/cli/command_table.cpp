// The one table of the operator commands, and the parsing, help and error
// reporting they share.
#include <cstdio>
#include <cstring>

#include "server/api/accounts.h"
#include "server/api/service.h"
#include "server/core/figures.h"
#include "server/cli/command.h"
#include "server/store/store.h"

namespace qx::cli {

namespace {

// The order here sets the order of the overview, of the Markdown reference and of the search in
// RunCommand. Each help text becomes the subcommand's description.
const Command kCommands[] = {
    {"serve",
     "Runs the web server until SIGINT or SIGTERM, one thread per core unless --threads says.\n"
     "--db postgresql://USER@HOST:PORT/NAME shares one PostgreSQL database among several servers.\n"
     "A new database is created and filled with the bundled draw history.",
     DeclareServe},
    {"import-draws",
     "Adds the draws of CSV (issue,date,red1..red6,blue; a header line is allowed). Every row is\n"
     "checked (reds distinct 1..33, blue 1..16, issue and date after the previous one); a bad row\n"
     "is reported with its line and reason and nothing of the file is stored.",
     DeclareImportDraws},
    {"add-draw",
     "Adds one draw, e.g. add-draw 2026097 2026-08-23 3 9 14 22 27 32 1: after the latest, or a missing draw\n"
     "in its place. It must not be dated after today (China time) and must directly follow the draw before\n"
     "it; a gap is refused with the draws that are missing, unless --allow-gap is given.",
     DeclareAddDraw},
    {"fix-draw",
     "Replaces the stored draw of ISSUE with DATE and the numbers (it must stay in order among its\n"
     "neighbours), prints the old one and records it in the corrections.",
     DeclareFixDraw},
    {"fix-prize",
     "Sets the amount one winning bet of TIER (1-6, or the feed's type of a bonus prize) of draw ISSUE is\n"
     "paid, in yuan within the game's caps (\"-\": not known yet), prints the old amount and records it in\n"
     "the corrections.",
     DeclareFixPrize},
    {"sync-draws",
     "Reads the publisher's draw feed (a JSON list of recent draws with their prize grades) from URL, or\n"
     "a saved answer from FILE, checks every draw as add-draw does, and in one transaction adds the run of\n"
     "draws after the latest stored one (and missing draws in their place) with their prizes and fills\n"
     "prizes still unknown of stored draws. A draw that does not fit is skipped and named, and the exit\n"
     "code is 1. A feed that contradicts a stored draw or prize, pays an amount beyond the game's caps or\n"
     "is malformed writes nothing, names the draw and exits 1.",
     DeclareSyncDraws},
    {"set-notice",
     "Replaces the version announcement. It must hold \"v\" and the version (e.g. v4.3) and the\n"
     "download address starting http:// and ending before a \"。\".",
     DeclareSetNotice},
    {"set-discovery",
     "Makes the discovery answer name HOST (host[:port], no scheme), so clients use http://HOST.",
     DeclareSetDiscovery},
    {"set-rebate-share",
     "Sets the share (0 to 1, default 0.2) of a member's payment credited to the inviter: credit uses it\n"
     "unless given --share, and the rebates page (/news/80.html) states it.",
     DeclareSetRebateShare},
    {"credit",
     "Records a payment of AMOUNT yuan by member ACCOUNT and credits the member's inviter the share\n"
     "of it as a rebate, in one transaction.",
     DeclareCredit},
    {"withdrawals",
     "list: the pending withdrawals (--all: every one); pay ID: marks one paid (to the total\n"
     "withdrawn); reject ID: the amount goes back to the balance.",
     DeclareWithdrawals},
    {"backtest",
     "Recomputes the featured pick of every draw in the range (default: the last 300 draws) from the\n"
     "months before it and compares the hits with the random baseline (1.09 red hits and a 1/16 blue\n"
     "hit per pick); also reports the recorded picks.",
     DeclareBacktest},
    {"check-ticket",
     "Checks each TICKET (one bet, a 复式 or a 胆拖 in the site's forms, e.g. \"01 02 03 04 05 06+07\",\n"
     "\"01 02 03 04 05 06 07+01 02\", \"胆 01 02 拖 03 04 05 06 07+08\") against the draw of ISSUE (default\n"
     "the latest): the bets, their cost and the winning bets per tier with the fixed prizes. A malformed\n"
     "ticket is reported with its number and reason, and the exit code is then 1.",
     DeclareCheckTicket},
    {"stats", "Prints program starts per version and day, members and money totals.", DeclareStats},
    {"wheel",
     "Prints a 旋转矩阵 over the chosen REDS (7 to 20; 中6保4 and 中4保4 up to 24) for the guarantee: one bet a\n"
     "line in the ticket form (\"01 02 03 04 05 06+07 08\"), then lines starting with \"#\": the count and cost,\n"
     "the exhaustive proof and the probability that the guarantee's condition holds. 中6保5: all six drawn reds\n"
     "among the chosen, some bet holds 5 of them; 中6保4: ... at least 4; 中5保5: at least five among the\n"
     "chosen, some bet holds 5 of them; 中5保4: ... at least 4; 中4保4: at least four among the chosen, some bet\n"
     "holds 4 of them. Without --banker the shipped wheel is printed; with it one is searched for --seconds.\n"
     "Bad input is reported and the exit code is 1.",
     DeclareWheel},
    {"filter",
     "Prints the bets of the 复式 of REDS (all 33 reds when none are given) that pass every filter given\n"
     "(A-B is a range, a single number is itself), then a line starting with \"#\" with their count and cost;\n"
     "--count prints only the count. Bad input is reported and the exit code is 1.",
     DeclareFilter},
    {"migrate",
     "Copies everything of a SQLite database (draws and their prizes, members and their password hashes, invites,\n"
     "payments, rebates, balances, withdrawals, sessions, settings, recorded picks, start counts)\n"
     "into an empty PostgreSQL database in one transaction. Refuses a target that holds any row.\n"
     "Stop the server on the file first; afterwards `stats` on both gives the same figures.",
     DeclareMigrate},
    {"backup",
     "Copies a SQLite database to PATH while servers keep writing to it (SQLite's online backup): one\n"
     "consistent state, written under a temporary name with mode 600, synced to disk and renamed into\n"
     "place. --to FOLDER/ names the copy by the time (qamrotix-YYYYMMDD-HHMMSS.db, UTC) and --keep N\n"
     "removes all but the newest N there. A PostgreSQL database is backed up with its own tools\n"
     "(pg_dump -Fc, base backups with WAL archiving); the command says so and exits 1.",
     DeclareBackup},
    {"check-db",
     "Checks the database: SQLite's integrity check, every balance equal to the rebates credited minus\n"
     "the withdrawals asked (pending and paid), no balance below zero, every rebate tied to its payment\n"
     "and the payer's inviter, no invite cycle, every draw sound and in issue order with none missing.\n"
     "Prints a one-line summary and exits 0, or names the first violations and exits 1.",
     DeclareCheckDb},
};

// "serve [--listen HOST:PORT] [--db FILE|URL] ...", from the declarations.
std::string Synopsis(const CLI::App& command) {
  // Synopsis walks the options in declaration order. It skips help, shows a positional only by its
  // type name (the shape passed to Arguments::Declare), and brackets the other options. For
  // example, backup gives "backup [--db FILE|URL] [--to PATH] [--keep N]", and the args positional
  // adds nothing because its shape is empty.
  std::string line = command.get_name();
  for (const CLI::Option* option : command.get_options()) {
    if (option == command.get_help_ptr()) continue;
    // The positional test comes before the hidden test. Arguments::Declare puts args in the empty
    // group, and its shape must still appear in the line.
    if (option->get_positional()) {
      if (!option->get_type_name().empty()) line += " " + option->get_type_name();
      continue;
    }
    // An option in the empty group, such as --test-today, is left out of the usage line.
    if (option->get_group().empty()) continue;  // hidden
    line += " [" + option->get_name();
    if (!option->get_type_name().empty()) line += " " + option->get_type_name();
    line += "]";
  }
  return line;
}

// CLI11's help with the usage line of Synopsis, which names the arguments.
class Help : public CLI::Formatter {
 public:
  // The usage line ignores the name CLI11 passes and always uses Synopsis, so --help shows the
  // same line as a usage error.
  std::string make_usage(const CLI::App* app, std::string) const override {
    return "Usage: qamrotix-server " + Synopsis(*app) + "\n";
  }
};

// An empty filter makes get_subcommands return every subcommand in the order added, which is the
// order of kCommands.
void PrintOverview(FILE* out, const CLI::App& app) {
  std::fprintf(out,
               "qamrotix-server: the maker's web server of Qalmor双色球荐号器 and its operator commands.\n\nUsage:\n");
  for (const CLI::App* command : app.get_subcommands({}))
    std::fprintf(out, "  qamrotix-server %s\n", Synopsis(*command).c_str());
  std::fprintf(
      out,
      "\nEvery command accepts --help; --help-all prints them all in Markdown. --db takes a SQLite file (default qamrotix.db in the working folder)\n"
      "or a PostgreSQL URL postgresql://USER@HOST:PORT/NAME shared by several servers.\n");
}

// The command reference in Markdown, made from the same declarations as
// --help; docs/commands.md is this output and a test keeps the two equal.
void PrintReference(FILE* out, const CLI::App& app) {
  // This is the text of --help-all. Each command gets a heading, its synopsis in a code block and
  // its description, then a table of its visible options.
  std::fprintf(out,
               "# qamrotix-server commands\n\n"
               "<!-- Made by `qamrotix-server --help-all > docs/commands.md`; a test keeps it current. -->\n\n"
               "Every command accepts `--help`; `--db` takes a SQLite file (default `qamrotix.db` in the working\n"
               "folder) or a PostgreSQL URL `postgresql://USER@HOST:PORT/NAME` shared by several servers. A wrong\n"
               "use prints the usage line and exits 2; a failure prints `error: ...` and exits 1.\n");
  for (const CLI::App* command : app.get_subcommands({})) {
    std::fprintf(out,
                 "\n## %s\n\n```\nqamrotix-server %s\n```\n\n%s\n",
                 command->get_name().c_str(),
                 Synopsis(*command).c_str(),
                 command->get_description().c_str());
    // The table header is written once, before a command's first visible option. A command with
    // only help, positionals and hidden options gets no table.
    bool header = false;
    for (const CLI::Option* option : command->get_options()) {
      if (option == command->get_help_ptr() || option->get_positional() || option->get_group().empty()) continue;
      if (!header) std::fprintf(out, "\n| Option | Meaning | Default |\n|---|---|---|\n");
      header = true;
      std::string name = option->get_name();
      if (!option->get_type_name().empty()) name += " " + option->get_type_name();
      std::string meaning = option->get_description();
      // A '|' would end a Markdown table cell, so a backslash is inserted before each one. The
      // step of 2 moves past both the backslash and the pipe, so the same pipe is not found again;
      // for example, "FILE|URL" becomes "FILE\|URL".
      for (size_t at = 0; (at = meaning.find('|', at)) != std::string::npos; at += 2) meaning.insert(at, "\\");
      for (size_t at = 0; (at = name.find('|', at)) != std::string::npos; at += 2) name.insert(at, "\\");
      // get_default_str is empty unless the option called capture_default_str, as --db and
      // --months do, so most defaults show as blank.
      std::fprintf(out, "| `%s` | %s | %s |\n", name.c_str(), meaning.c_str(), option->get_default_str().c_str());
    }
  }
}

}  // namespace

// capture_default_str records "qamrotix.db" so that --help and the reference show it as the
// default.
void Database::Declare(CLI::App& command) {
  command.add_option("--db", db, "the SQLite file, or postgresql://USER@HOST:PORT/NAME")
      ->type_name("FILE|URL")
      ->capture_default_str();
}

// Every command that needs a Store goes through here, so opening a new database also fills it. The
// seeding note goes to stderr, which keeps stdout for the command's own output.
std::unique_ptr<Store> Database::Open(int connections, int replySeconds) const {
  auto store = OpenStore(db, connections, replySeconds);
  size_t seeded = SeedDraws(*store, kLibraryMonths);
  if (seeded > 0)
    std::fprintf(stderr, "%s: seeded %zu draws of the bundled history\n", ShownDatabase(db).c_str(), seeded);
  return store;
}

// Sound draws come back; each draw left out is named as a warning with its reason passed through
// Shown, and the remaining draws are the result.
std::vector<Draw> LoadSoundDraws(Store& store) {
  return KeepSoundDraws(store.LoadDraws(), [](const Draw& draw, const std::string& reason) {
    std::fprintf(stderr, "warning: stored draw %d left out: %s\n", draw.issue, Shown(reason).c_str());
  });
}

std::string Shown(std::string_view text) { return TerminalSafe(text, kShownChars); }

// A single positional takes every remaining word, so the count check is done by Expect rather than
// by CLI11, and its message states the expected count.
void Arguments::Declare(CLI::App& command, const std::string& shape) {
  // Shown in the usage line only; a command without arguments still
  // catches stray ones here and refuses them.
  command.add_option("args", values)->type_name(shape)->group("");
}

// The thrown CommandError becomes a usage error, so a wrong count exits 2 with the usage line.
void Arguments::Expect(size_t count) const {
  if (values.size() != count)
    throw CommandError("expected " + std::to_string(count) + " argument(s), got " + std::to_string(values.size()));
}

// The whole text must be consumed, so "12x" is refused. An empty string or an out-of-range value
// makes stol throw, and that is turned into the same CommandError. Because value is checked
// against low and high first, the cast to int cannot lose digits; for example, ToNumber("abc",
// "--keep", 0, 100000) throws "--keep must be a whole number from 0 to 100000, got \"abc\"".
int ToNumber(const std::string& text, const std::string& what, int low, int high) {
  try {
    size_t used = 0;
    long value = std::stol(text, &used);
    if (used == text.size() && value >= low && value <= high) return int(value);
  } catch (const std::exception&) {
  }
  throw CommandError(what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", got \"" + text + "\"");
}

// The steps run in this order: build a subcommand per kCommands entry, handle the top-level help
// and an unknown command before parsing, parse, refuse leftovers, start crypto, then run. Exit
// code 2 means a wrong use, 1 a failure and 0 success.
int RunCommand(int argc, char** argv) {
  CLI::App app("the maker's web server of Qalmor双色球荐号器 and its operator commands", "qamrotix-server");
  app.require_subcommand(1);
  app.formatter(std::make_shared<Help>());
  std::vector<std::pair<CLI::App*, std::function<int()>>> commands;
  for (const Command& command : kCommands) {
    // Without allow_extras, CLI11 would fail the parse on an unknown option with its own message.
    // With it, the option lands in remaining() and is reported below with the command's usage
    // line.
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    // Unknown options are reported in the command's own words below.
    sub->allow_extras();
    // declare must run before TakeServiceSettings, because setting envname needs the options
    // declared.
    commands.emplace_back(sub, command.declare(*sub));
    TakeServiceSettings(*sub);
  }
  // Checked before parsing, so the top-level help is PrintOverview and not CLI11's. No arguments
  // at all counts as a wrong use and exits 2, while an explicit help request exits 0.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    PrintOverview(stdout, app);
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--help-all") == 0) {
    PrintReference(stdout, app);
    return 0;
  }
  // Looked up by argv[1] before parsing, so chosen is known for every usage line below. An option
  // placed before the command name is taken as the name and reported as an unknown command.
  const std::string name = argv[1];
  CLI::App* chosen = nullptr;
  std::function<int()> run;
  for (auto& [sub, action] : commands)
    if (sub->get_name() == name) chosen = sub, run = action;
  if (!chosen) {
    std::fprintf(stderr, "error: unknown command %s\n\n", Shown(name).c_str());
    PrintOverview(stderr, app);
    return 2;
  }
  // Returns 2 after printing the message and the chosen command's synopsis; it serves parse
  // errors, leftovers and CommandError alike.
  auto usageError = [&](const std::string& message) {
    std::fprintf(stderr, "error: %s\nUsage: qamrotix-server %s\n", Shown(message).c_str(), Synopsis(*chosen).c_str());
    return 2;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::printf("%s", app.help().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    return usageError(e.what());
  }
  // Only the first leftover is reported. A word longer than one character that starts with '-' is
  // called an option, anything else an argument.
  for (const std::string& extra : chosen->remaining())
    return usageError((extra.size() > 1 && extra[0] == '-' ? "unknown option " : "unexpected argument ") + extra);
  // Runs only after parsing succeeded, so a wrong use never depends on libsodium starting.
  if (!InitCrypto()) {
    std::fprintf(stderr, "error: libsodium failed to start\n");
    return 1;
  }
  try {
    return run();
  } catch (const CommandError& e) {
    return usageError(e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", Shown(e.what()).c_str());
    return 1;
  }
}

}  // namespace qx::cli
