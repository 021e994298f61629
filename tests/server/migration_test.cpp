// Moving a site from its SQLite file to PostgreSQL: every kind of row comes
// along, the figures agree to the fen, members keep passwords and sessions.
#include <gtest/gtest.h>

#include "tests/server/database_access.h"
#include "tests/server/scale_out_support.h"

namespace qxtest {
namespace {

TEST(ServerMigration, RoundTripFromSqliteKeepsEveryKindOfRow) {
  // The move needs a PostgreSQL target, so the test fails outright when the suite is not run
  // against the PostgreSQL test cluster.
  ASSERT_TRUE(TestDatabase::OnPostgres()) << "runs on the PostgreSQL test cluster (QX_TEST_PG_STATE)";
  // The source site runs on its SQLite file, so every row made below is written there first and
  // must survive the copy.
  ServerProcess site(StoreKind::kSqlite);
  const Account host{"主人", "pw"}, guest{"guest", "g1"}, third{"third", "t1"};
  HostWithRebate(site, host, guest, "100");
  // third joins under guest, so the inviter row of guest comes after it.
  ASSERT_EQ(Status(Login(site, third)), "cg");
  ASSERT_EQ(Status(site.Get("/payjs/zc.php?" + Pair("third", "t1") + "&lx=qamrotix&yqzh=" + Cred("guest") + "&cz=yq")
                       .body),
            "cg");
  // Each operator step from here leaves a row of a different kind: a payment, a paid withdrawal
  // (id 1), a rejected one (id 2), a pending one, a draw, the notice and the discovery setting.
  ASSERT_EQ(site.Run({"credit", "third", "50.55"}).exitCode, 0);
  ASSERT_EQ(Status(Withdraw(site, host, "5")), "cg");
  ASSERT_EQ(site.Run({"withdrawals", "pay", "1"}).exitCode, 0);
  ASSERT_EQ(Status(Withdraw(site, host, "3")), "cg");
  ASSERT_EQ(site.Run({"withdrawals", "reject", "2"}).exitCode, 0);
  ASSERT_EQ(Status(Withdraw(site, guest, "10")), "cg");  // stays pending
  ASSERT_EQ(site.Run({"add-draw", "2026097", "2026-08-23", "3", "9", "14", "22", "27", "32", "1"}).exitCode, 0);
  ASSERT_EQ(site.Run({"set-notice", "v4.3 http://e.example/x.zip。"}).exitCode, 0);
  ASSERT_EQ(site.Run({"set-discovery", "other.example:8080"}).exitCode, 0);
  site.Get("/soft/qamrotix/qamrotix4.2.html");
  site.Get("/soft/qamrotix/qamrotix4.1.html");
  // This login happens before the stop, so the session in its cookie exists only in the SQLite
  // store and is reused on the moved site further down.
  HttpAnswer session = site.Get("/payjs/dl.php?" + Pair("third", "t1") + "&lx=qamrotix");
  ASSERT_EQ(Status(session.body), "ok");
  // The server is stopped before the file is edited by hand and read by migrate, so the running
  // process is not writing the file at the same time.
  site.Stop();

  // The prizes the draw feed stored for the new draw, one figure still unknown.
  Database(site.db()).Run(
      "INSERT INTO draw_prizes VALUES(2026097, 1234567890, NULL);"
      "INSERT INTO prize_grades VALUES(2026097, 1, 7, 6543210), (2026097, 2, NULL, NULL)");

  // The stats and the full withdrawal list from SQLite are the reference the moved site must
  // reproduce exactly; the check below makes sure they really hold 10 yuan pending and 5 paid, so
  // two empty reports cannot pass.
  const std::string stats = site.Run({"stats"}).out;
  const std::string withdrawals = site.Run({"withdrawals", "list", "--all"}).out;
  ASSERT_NE(stats.find("pending withdrawals: 10 yuan; paid out: 5 yuan"), std::string::npos) << stats;

  TestDatabase target(site.folder());
  // migrate runs as its own process from the site folder; a nonzero exit fails here and shows its
  // stderr.
  CommandResult moved = RunBinary({"migrate", "--from", site.db(), "--to", target.db()}, site.folder());
  ASSERT_EQ(moved.exitCode, 0) << moved.err;
  EXPECT_NE(moved.out.find("members      3 rows"), std::string::npos) << moved.out;

  // A second server runs on the PostgreSQL copy with no extra serve arguments, beside the stopped
  // SQLite site.
  ServerProcess moved_site(target.db(), {});
  EXPECT_EQ(moved_site.Run({"stats"}).out, stats);
  Database moved_db(target.db());
  // coalesce turns NULL into -1, so the expected -1 for sales shows the unknown figure arrived as
  // NULL rather than as 0 or a dropped row.
  EXPECT_EQ(moved_db.Rows("SELECT concat_ws('|', issue, pool_yuan, coalesce(sales_yuan, -1)) FROM draw_prizes"),
            std::vector<std::string>{"2026097|1234567890|-1"});
  EXPECT_EQ(moved_db.Rows("SELECT concat_ws('|', issue, type, coalesce(winners, -1), coalesce(yuan_per_bet, -1)) "
                          "FROM prize_grades ORDER BY type"),
            (std::vector<std::string>{"2026097|1|7|6543210", "2026097|2|-1|-1"}));
  EXPECT_EQ(moved_site.Run({"withdrawals", "list", "--all"}).out, withdrawals);
  // The SQLite site is started again so that each public page can be fetched from both servers and
  // compared answer for answer.
  site.Start();
  for (const char* path : {"/soft/qamrotix/php/index.php?zh=&mm=&sc=",
                           "/soft/qamrotix/php/ycjg.php",
                           "/soft/qamrotix/bbxx_win.php",
                           "/payjs/fh.php"})
    EXPECT_EQ(moved_site.Get(path).body, site.Get(path).body) << path;
  // Equal wallets, then an "ok" login rather than a first login's "cg", show that each member's
  // balance and stored password hash were carried over.
  for (const Account& a : {host, guest, third}) {
    EXPECT_EQ(Wallet(moved_site, a), Wallet(site, a)) << a.name;
    EXPECT_EQ(Status(Login(moved_site, a)), "ok") << a.name;  // the hash came along
  }
  // yqcx answers "1" for third, so the inviter link made under guest came across.
  EXPECT_EQ(moved_site.Get("/payjs/dl.php?zh=" + Cred("third") + "&lx=qamrotix&cz=yqcx").body, "1");
  // The session made on the old site still allows the password change.
  EXPECT_EQ(Status(moved_site.Get("/payjs/zc.php?" + Pair("third", "t2") + "&lx=qamrotix&cz=mm", SessionCookie(session))
                       .body),
            "cg");
  // New rows continue after the copied ids.
  CommandResult credit = moved_site.Run({"credit", "guest", "1"});
  // The number 3 is checked exactly; a payment counter restarted on PostgreSQL would print a lower
  // number here.
  EXPECT_NE(credit.out.find("payment 3 of"), std::string::npos) << credit.out;

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case refusals[] = {
      {{"migrate", "--from", site.db(), "--to", target.db()}, "not empty"},
      {{"migrate", "--from", site.folder() + "/missing.db", "--to", target.db()}, "no SQLite database file"},
      {{"migrate", "--from", site.db(), "--to", site.folder() + "/x.db"}, "postgresql://"},
      {{"migrate", "--from", site.db()}, "--from and --to"},
  };
  for (const Case& c : refusals) {
    CommandResult refused = RunBinary(c.args, site.folder());
    EXPECT_NE(refused.exitCode, 0) << c.message;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
  }
  // After the refused runs the copy still counts three members, two with an inviter (guest and
  // third), so none of them changed the moved data.
  EXPECT_EQ(moved_site.Run({"stats"}).out.find("members: 3 (2 with an inviter)") != std::string::npos, true);
}

TEST(ServerMigration, DrawsThatAreNotSoundStayBehindNamed) {
  ASSERT_TRUE(TestDatabase::OnPostgres()) << "runs on the PostgreSQL test cluster (QX_TEST_PG_STATE)";
  ServerProcess site(StoreKind::kSqlite);
  // Stopped so that rows the server would refuse can be written straight into its file.
  site.Stop();
  // What a hostile or hand-edited file may hold; the server never wrote it.
  Database(site.db()).Run(
      "INSERT INTO draws VALUES(2026097, '2026-08-23', 1, 2, 3, 4, 5, 99, 1);"
      "INSERT INTO draws VALUES(2026098, 'x', 1, 2, 3, 4, 5, 6, 1);"
      "INSERT INTO draws VALUES(2026099, '2026-08-27', 1, 2, 3, 4, 5, 6, 2);"
      "INSERT INTO prize_grades VALUES(2026097, 1, 1, 5000000), (2026099, 1, 2, 6000000);"
      "INSERT INTO draw_prizes VALUES(2026098, 1, 2), (2026099, 3, 4);");
  TestDatabase target(site.folder());
  CommandResult moved = RunBinary({"migrate", "--from", site.db(), "--to", target.db()}, site.folder());
  // Unsound draws do not fail the move; the migration exits 0 and reports them instead.
  ASSERT_EQ(moved.exitCode, 0) << moved.err;
  // 2026097 (a red of 99) and 2026098 (the date 'x') must each be named on stderr.
  EXPECT_NE(moved.err.find("draw 2026097: "), std::string::npos) << moved.err;
  EXPECT_NE(moved.err.find("draw 2026098: "), std::string::npos) << moved.err;
  ServerProcess moved_site(target.db(), {});
  // Only 2026099 is sound, so it becomes the latest issue on the moved site.
  EXPECT_NE(moved_site.Run({"stats"}).out.find("latest issue 2026099"), std::string::npos);
  EXPECT_EQ(Database(target.db()).Rows("SELECT count(*) FROM draws WHERE issue IN (2026097, 2026098)").at(0), "0");
  // The prizes of the draws left behind stay behind with them.
  EXPECT_EQ(Database(target.db()).Rows("SELECT string_agg(issue::text, ',') FROM prize_grades").at(0), "2026099");
  // string_agg over every row gives just "2026099", so the prize rows of 2026098 were dropped
  // along with its draw.
  EXPECT_EQ(Database(target.db()).Rows("SELECT string_agg(issue::text, ',') FROM draw_prizes").at(0), "2026099");
}

}  // namespace
}  // namespace qxtest
