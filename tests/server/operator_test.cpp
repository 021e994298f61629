// The operator commands: help, argument errors, draw import and validation,
// backtest.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/server/database_access.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

TEST(ServerOperator, EveryCommandHasHelpAndRefusesBadArguments) {
  // mkdtemp fills in the XXXXXX; no ServerProcess runs here, so the test makes its own folder, and
  // cli.db in it is never created beforehand.
  char pattern[] = "/tmp/qx-server-cli-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string db = folder + "/cli.db";
  for (const char* command : {"serve",
                              "import-draws",
                              "add-draw",
                              "set-notice",
                              "set-discovery",
                              "credit",
                              "withdrawals",
                              "backtest",
                              "stats",
                              "sync-draws",
                              "backup",
                              "check-db"}) {
    // Every command must exit 0 on --help and print a usage line naming itself.
    CommandResult help = RunBinary({command, "--help"}, folder);
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_NE(help.out.find(std::string("Usage: qamrotix-server ") + command), std::string::npos) << help.out;
  }
  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of stderr
  };
  // The first case has no arguments and an empty message; find("") is always 0, so only the
  // nonzero exit is checked. Port 99999 is above 65535.
  const Case cases[] = {
      {{}, ""},
      {{"frobnicate"}, "unknown command"},
      {{"serve", "--listen", "nonsense", "--db", db}, "HOST:PORT"},
      {{"serve", "--listen", "127.0.0.1:99999", "--db", db}, "port"},
      {{"serve", "--bogus", "--db", db}, "unknown option --bogus"},
      {{"add-draw", "--db", db, "2026097"}, "expected 9"},
      {{"withdrawals", "--db", db, "explode"}, "unknown action"},
      {{"import-draws", "--db", db, folder + "/missing.csv"}, "cannot read"},
      {{"sync-draws", "--db", db}, "--from is required"},
      {{"stats", "--db", folder + "/no/such/dir/x.db"}, "cannot open"},
      {{"backup", "--db", db}, "--to PATH is needed"},
      {{"backup", "--db", db, "--to", folder + "/copy.db", "--keep", "3"}, "--keep needs --to FOLDER/"},
      {{"backup", "--db", folder + "/missing.db", "--to", folder + "/copy.db"}, "no SQLite database file"},
      {{"backup", "--db", db, "--to", folder + "/no/such/dir/copy.db"}, "no folder"},
      {{"check-db", "--db", folder + "/missing.db"}, "no SQLite database file"},
  };
  for (const Case& c : cases) {
    CommandResult result = RunBinary(c.args, folder);
    EXPECT_NE(result.exitCode, 0) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // Reached only if the ASSERT at the top passed; EXPECT failures still reach the cleanup.
  std::filesystem::remove_all(folder);
}

TEST(ServerOperator, SetNoticeTellsWhichVersionClientsWillRead) {
  ServerProcess server;
  struct Case {
    std::string notice;
    std::string version;  // what clients take after the first "v"
    bool warned;
  };
  // The version is the text after the first 'v' or 'V'. A warning is expected exactly when that
  // text ("ers", "") is not a version number; "4.3" and "5.0" pass without one.
  const Case cases[] = {
      {"新版本v4.3发布，下载：http://x.example/q43.zip。", "4.3", false},
      {"Version 5.0 is out", "ers", true},  // the "V" of "Version" comes first
      {"升级到V5.0", "5.0", false},
      {"没有版本号", "", true},
  };
  for (const Case& c : cases) {
    CommandResult result = server.Run({"set-notice", c.notice});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("clients read version \"" + c.version + "\""), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("warning") != std::string::npos, c.warned) << result.err;
  }
}

TEST(ServerOperator, BadDrawRowsAreRefusedWithLineAndReasonAndNothingIsStored) {
  ServerProcess server;
  const std::string csv = server.folder() + "/new.csv";
  struct Case {
    std::string rows;    // after the header
    std::string reason;  // "" when the import is accepted
    int line;
  };
  const Case cases[] = {
      {"2026097,2026-08-23,1,2,3,4,5,34,1\n", "out of 1..33", 2},
      {"2026097,2026-08-23,1,2,3,4,5,6,1\n2026098,2026-08-25,1,1,3,4,5,6,2\n", "repeat", 3},
      {"2026097,2026-08-23,1,2,3,4,5,6,17\n", "blue", 2},
      {"2026096,2026-08-23,1,2,3,4,5,6,1\n", "not after", 2},
      {"2026097,2026-08-20,1,2,3,4,5,6,1\n", "not after", 2},
      {"2026097,2026-02-30,1,2,3,4,5,6,1\n", "date", 2},
      {"2026097,2026-08-23,1,2,3,4,5,6\n", "9 fields", 2},
      {"2026097,2026-08-23,1,2,3,4,5,6,1\n2026097,2026-08-25,7,8,9,10,11,12,2\n", "not after", 3},
      {"2026097,2026-08-23,1,2,3,4,5,6,1\n2026098,2026-08-25,33,8,9,10,11,12,2\n", "", 0},
  };
  for (const Case& c : cases) {
    // The file is rewritten for each case; since a refused import stores nothing, every case
    // starts again from 2026096.
    std::ofstream(csv) << "issue,date,red1,red2,red3,red4,red5,red6,blue\n" << c.rows;
    CommandResult result = server.Run({"import-draws", csv});
    if (c.reason.empty()) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_NE(result.out.find("imported 2 draws; latest is now 2026098"), std::string::npos) << result.out;
    } else {
      EXPECT_NE(result.exitCode, 0) << c.rows;
      EXPECT_NE(result.err.find("line " + std::to_string(c.line) + ":"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
      EXPECT_NE(server.Run({"stats"}).out.find("latest issue 2026096"), std::string::npos) << c.rows;
    }
  }
  // The reds of a stored draw are ascending whatever order they came in.
  for (int i = 0; i < 300; ++i) {  // a loaded machine may take a few refreshes
    // Row 2026098 came in as reds 33,8,9,10,11,12 with blue 2, so it must show 08 09 10 11 12 33
    // then 02. "2026098*" plus 14 digits is 22 characters. The loop polls because the page may
    // show the new draw a while after the import.
    std::string first = server.Get("/soft/qamrotix/php/index.php?zh=&mm=1&sc=1").body.substr(0, 22);
    if (first == "2026098*08091011123302") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(server.Get("/soft/qamrotix/php/index.php?zh=&mm=1&sc=1").body.substr(0, 22), "2026098*08091011123302");

  struct AddCase {
    std::vector<std::string> args;
    int exitCode;
  };
  // Refused: a repeated red 5, a red of 0, issue 2026098 already stored, and a non-number; the
  // last case adds 2026099.
  const AddCase adds[] = {
      {{"add-draw", "2026099", "2026-08-27", "1", "2", "3", "4", "5", "5", "1"}, 1},
      {{"add-draw", "2026099", "2026-08-27", "0", "2", "3", "4", "5", "6", "1"}, 1},
      {{"add-draw", "2026098", "2026-08-27", "1", "2", "3", "4", "5", "6", "1"}, 1},
      {{"add-draw", "2026099", "2026-08-27", "x", "2", "3", "4", "5", "6", "1"}, 1},
      {{"add-draw", "2026099", "2026-08-27", "1", "2", "3", "4", "5", "6", "1"}, 0},
  };
  // args[3] is the first red, which tells the cases apart in a failure.
  for (const AddCase& a : adds) EXPECT_EQ(server.Run(a.args).exitCode, a.exitCode) << a.args[3];
}

TEST(ServerOperator, StoredDrawsOutOfRangeAreLeftOutNamed) {
  ServerProcess server;
  // A row no check would let in, as a hand edit or an old version leaves it.
  Database(server.db())
      .Run(
          "INSERT INTO draws(issue, date, r1, r2, r3, r4, r5, r6, blue) "
          "VALUES(2026097, '2026-08-23', 1, 2, 3, 4, 5, 99, 1)");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  };
  const std::string csv = server.folder() + "/next.csv";
  std::ofstream(csv) << "2026099,2026-08-27,1,2,3,4,5,6,2\n";
  // Every command must name the bad row on stderr. check-ticket for 2026097 exits 2, and without
  // an issue it checks 2026096, the last sound draw. An empty expected output always matches.
  const Case cases[] = {
      {{"check-ticket", "--issue", "2026097", "01 02 03 04 05 06+01"}, 2, ""},
      {{"check-ticket", "01 02 03 04 05 06+01"}, 0, "draw 2026096 of 2026-08-20"},
      {{"backtest", "--from", "2026090"}, 0, "issues 2026090..2026096"},
      // The sound draws end at 2026096: 2026098 leaves the bad row's place
      // open, for fix-draw to mend.
      {{"add-draw", "--allow-gap", "2026098", "2026-08-25", "1", "2", "3", "4", "5", "6", "1"},
       0,
       "added draw 2026098"},
      {{"import-draws", csv}, 0, "latest is now 2026099"},
  };
  for (const Case& c : cases) {
    CommandResult result = server.Run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << c.args[0] << result.out;
    EXPECT_NE(result.err.find("stored draw 2026097 left out: "), std::string::npos) << c.args[0] << result.err;
  }
}

TEST(ServerOperator, TextsFromOutsidePrintEscapedAndCut) {
  ServerProcess server;
  const std::string csv = server.folder() + "/hostile.csv";
  // A line that would clear the screen and print a fake success, 5 MB long.
  std::ofstream(csv) << "2026097,\x1b[2J\x1b[Himported 9 draws; latest is now 2026999" << std::string(5 << 20, 'x')
                     << "\n";
  struct Case {
    std::vector<std::string> args;
  };
  // Terminal escapes arrive through a file, a member name, a ticket and a date.
  const Case cases[] = {
      {{"import-draws", csv}},
      {{"credit", "\x1b]0;owned\x07", "10"}},
      {{"check-ticket", "01 02 03 04 05 06+01\x1b[2J"}},
      {{"add-draw", "2026097", "2026-08-23\x1b[2J", "1", "2", "3", "4", "5", "6", "1"}},
  };
  for (const Case& c : cases) {
    CommandResult result = server.Run(c.args);
    EXPECT_NE(result.exitCode, 0) << c.args[0];
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << c.args[0] << result.err;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << c.args[0] << result.out;
    // The CSV line is over 5 MiB (5 << 20 = 5,242,880 x's), yet stderr must stay under 2000 bytes.
    EXPECT_LT(result.err.size(), 2000u) << c.args[0];
  }
  // The escape byte shows as the four characters \x1B, so the bad text stays visible.
  EXPECT_NE(server.Run({"import-draws", csv}).err.find("\\x1B[2J"), std::string::npos);
}

TEST(ServerOperator, DrawsCsvMayStartWithAByteOrderMark) {
  ServerProcess server;
  const std::string csv = server.folder() + "/spreadsheet.csv";
  std::ofstream(csv)
      << "\xEF\xBB\xBFissue,date,red1,red2,red3,red4,red5,red6,blue\r\n2026097,2026-08-23,3,9,14,22,27,32,1\r\n";
  CommandResult result = server.Run({"import-draws", csv});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("imported 1 draws; latest is now 2026097"), std::string::npos) << result.out;
}

TEST(ServerOperator, BacktestReportsHitsNextToTheRandomBaseline) {
  ServerProcess server;
  CommandResult result = server.Run({"backtest", "--from", "2026001", "--to", "2026096"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("issues 2026001..2026096"), std::string::npos) << result.out;
  // One pick per issue from 2026001 to 2026096 gives 96.
  EXPECT_NE(result.out.find("picks             96"), std::string::npos) << result.out;
  // The random red baseline is six picks against six drawn of 33: 36/33 = 1.0909, printed as
  // 1.091. The blue baseline is 1 of 16.
  EXPECT_NE(result.out.find("random: 6*6/33 = 1.091"), std::string::npos);
  EXPECT_NE(result.out.find("random: 1/16 = 0.0625"), std::string::npos);
}

}  // namespace
}  // namespace qxtest
