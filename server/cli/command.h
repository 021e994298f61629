// The operator commands of the one binary. Each command is a CLI11
// subcommand: its options and arguments are declared once, in the function
// that the one command table (command_table.cpp) names, and --help, the
// usage lines and the overview are made from those declarations.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "server/store/store.h"

namespace qx::cli {

// argv as main() got it; returns the process exit code.
int RunCommand(int argc, char** argv);

// A wrong use of a command: reported with its usage line, exit code 2.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Declares a command's options on its subcommand and gives what runs it once
// they are parsed.
using Declare = std::function<int()> (*)(CLI::App& command);

struct Command {
  const char* name;
  const char* help;  // what the command does, shown by --help under the description
  Declare declare;
};

// The database every command but migrate opens: a SQLite file or a
// postgresql:// URL.
struct Database {
  std::string db = "qamrotix.db";
  void Declare(CLI::App& command);
  // Opens (creating, migrating and seeding) it; `connections` bounds a
  // PostgreSQL pool, replySeconds its statements (see OpenStore).
  std::unique_ptr<Store> Open(int connections = 2, int replySeconds = 0) const;
};

// The store's draws that are sound (KeepSoundDraws), each one left out named
// on stderr, so no command counts or builds on a row that is out of range.
std::vector<Draw> LoadSoundDraws(Store& store);

// Text from outside (a file, the database, an argument) as an operator's
// terminal may show it: escaped and cut (TerminalSafe, kShownChars).
std::string Shown(std::string_view text);

// A command's positional arguments, counted by the command itself so that a
// wrong count says what was expected.
struct Arguments {
  std::vector<std::string> values;
  void Declare(CLI::App& command, const std::string& shape);
  void Expect(size_t count) const;
};

// Today in China ("YYYY-MM-DD"), or testToday when given (tests fix the day
// so that a date can lie after it).
std::string TodayInChina(const std::string& testToday);

// text as a whole number of low..high, else a CommandError naming `what`.
int ToNumber(const std::string& text, const std::string& what, int low, int high);

// The declarations, one function per command, in the files of their group.
std::function<int()> DeclareServe(CLI::App& command);        // serve_command.cpp
std::function<int()> DeclareImportDraws(CLI::App& command);  // draw_commands.cpp
std::function<int()> DeclareAddDraw(CLI::App& command);
std::function<int()> DeclareFixDraw(CLI::App& command);
std::function<int()> DeclareFixPrize(CLI::App& command);
std::function<int()> DeclareBacktest(CLI::App& command);
std::function<int()> DeclareCheckTicket(CLI::App& command);
std::function<int()> DeclareSyncDraws(CLI::App& command);  // feed_commands.cpp
std::function<int()> DeclareSetNotice(CLI::App& command);  // setting_commands.cpp
std::function<int()> DeclareSetDiscovery(CLI::App& command);
std::function<int()> DeclareSetRebateShare(CLI::App& command);
std::function<int()> DeclareCredit(CLI::App& command);  // money_commands.cpp
std::function<int()> DeclareWithdrawals(CLI::App& command);
std::function<int()> DeclareStats(CLI::App& command);  // database_commands.cpp
std::function<int()> DeclareMigrate(CLI::App& command);
std::function<int()> DeclareWheel(CLI::App& command);  // wheel_commands.cpp
std::function<int()> DeclareFilter(CLI::App& command);
std::function<int()> DeclareBackup(CLI::App& command);  // backup_commands.cpp
std::function<int()> DeclareCheckDb(CLI::App& command);

// Lets the options of the packaged service's settings file come from the
// environment (backup_commands.cpp).
void TakeServiceSettings(CLI::App& command);

}  // namespace qx::cli
