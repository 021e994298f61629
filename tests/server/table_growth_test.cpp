// What outside requests can leave in the database: session rows, start
// counts, and texts that reach the operator's terminal. Each table stays
// bounded however many requests come, and stored texts stay printable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "server/api/accounts.h"
#include "tests/server/database_access.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

std::string Status(const std::string& answer) { return answer.substr(0, answer.find('*')); }

template <class Body>
void OnThreads(int threads, int count, Body body) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i = next++; i < count; i = next++) body(i);
    });
  for (auto& thread : pool) thread.join();
}

TEST(ServerTableGrowth, SessionsOfOneMemberStayCappedAndTheirPurgeUsesAnIndex) {
  ServerProcess server;
  const std::string login = "/payjs/dl.php?" + Pair("often", "pw") + "&lx=qamrotix";
  ASSERT_EQ(Status(server.Get(login).body), "cg");
  // Fewer on PostgreSQL, where each login is a few round trips more; the
  // cap is the same rule either way.
  const int logins = TestDatabase::OnPostgres() ? 3000 : 20000;
  std::atomic<int> ok{0};
  OnThreads(4, logins, [&](int) { ok += Status(server.Get(login).body) == "ok"; });
  EXPECT_EQ(ok.load(), logins);

  Database db(server.db());
  long long rows =
      db.Number("SELECT count(*) FROM sessions s JOIN members m ON m.id = s.member_id WHERE m.account = 'often'");
  EXPECT_LE(rows, 10) << "live sessions kept per member";
  EXPECT_GE(rows, 1);
  // Sessions live as long as the cookie: 7 days.
  long long longest = db.Number("SELECT max(expires_at) - " + db.Now() + " FROM sessions");
  EXPECT_LE(longest, 7 * 86400);
  EXPECT_GT(longest, 7 * 86400 - 600);
  // The purge of expired sessions and the per-member cap read an index,
  // not the whole table.
  struct Case {
    std::string query, index;
  };
  const Case cases[] = {{"SELECT token_hash FROM sessions WHERE expires_at <= 1 LIMIT 500", "sessions_expiry"},
                        {"SELECT token_hash FROM sessions WHERE member_id = 1 ORDER BY expires_at DESC",
                         "sessions_member"}};
  for (const Case& c : cases) {
    if (db.postgres()) break;  // PostgreSQL plans a table this small with a plain scan whatever its indexes
    std::string plan;
    for (const std::string& row : db.Rows("EXPLAIN QUERY PLAN " + c.query)) plan += row + "\n";
    EXPECT_NE(plan.find("INDEX " + c.index), std::string::npos) << c.query << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN sessions\n"), std::string::npos) << plan;
  }

  // Expired rows go in small batches, off the request path, without any
  // login asking for it.
  db.Run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO sessions(token_hash, member_id, expires_at) SELECT 'old' || i, 1, 1000 + i FROM n");
  for (int i = 0; i < 150 && db.Number("SELECT count(*) FROM sessions WHERE expires_at < 100000") > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(db.Number("SELECT count(*) FROM sessions WHERE expires_at < 100000"), 0);
}

TEST(ServerTableGrowth, RefusedLoginTriesWriteNoLimitRows) {
  ServerProcess server;
  Database db(server.db());
  const std::string counters = "SELECT key, count, expires FROM events ORDER BY key";
  auto ask =
      [&](const std::string& account, const std::string& password, const std::string& cz, const std::string& source) {
        return server.Get("/payjs/dl.php?" + Pair(account, password) + "&lx=qamrotix" + cz, "", source).body;
      };
  // A new account name each time from one address: a name that is no
  // member costs the address alone, and once it is refused nothing is written.
  int unknown = 0, refused = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string body = ask("w" + std::to_string(i), "pw", "&cz=tx", "127.0.0.5");
    unknown += body == "cw*账号不存在，请先登录注册！";
    refused += body.find("分钟后再试") != std::string::npos;
  }
  EXPECT_EQ(unknown, 20);
  EXPECT_EQ(refused, 40);
  EXPECT_EQ(db.Rows(counters).size(), 1u) << "the address's own row";

  // Members guessed at from one address until it is refused everywhere;
  // then no try of it, right or wrong, on a member or not, writes a row.
  for (int m = 0; m < 4; ++m) ASSERT_EQ(Status(ask("m" + std::to_string(m), "pw", "", "127.0.0.3")), "cg");
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(ask("m" + std::to_string(i % 4), "x" + std::to_string(i), "", "127.0.0.6"), "cw*密码错误，请重新输入！");
  const std::vector<std::string> before = db.Rows(counters);
  for (int i = 0; i < 12; ++i) {
    const std::string account = i % 3 == 2 ? "n" + std::to_string(i) : "m" + std::to_string(i % 4);
    const std::string body = ask(account, i % 2 ? "pw" : "y", i % 4 == 1 ? "&cz=tx" : "", "127.0.0.6");
    EXPECT_NE(body.find("分钟后再试"), std::string::npos) << body;
  }
  EXPECT_EQ(db.Rows(counters), before);
}

TEST(ServerTableGrowth, StartCountsStayBoundedUnderMadeUpVersions) {
  ServerProcess server;
  const std::string page = "/soft/qamrotix/qamrotix";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(server.Get(page + "4.2.html").status, 200);
  std::mt19937 random(7);
  OnThreads(4, 10000, [&](int i) {
    std::string version;
    unsigned seed = unsigned(i) * 2654435761u;
    if (i % 2 == 0) {
      version = std::to_string(seed % 100) + "." + std::to_string(seed / 100 % 1000);  // looks like a version
    } else {
      static const char kAlphabet[] = "abcxyz0123456789.-_";
      for (int k = 0; k < 1 + int(seed % 12); ++k) version += kAlphabet[(seed >> k) % 19];
    }
    server.Get(page + version + ".html");
  });
  for (int i = 0; i < 2; ++i) ASSERT_EQ(server.Get(page + "4.2.html").status, 200);

  Database db(server.db());
  EXPECT_LE(db.Number("SELECT count(*) FROM starts"), 17);
  EXPECT_EQ(db.Number("SELECT count FROM starts WHERE version = '4.2' AND day = " + db.Today()), 5);
  CommandResult stats = server.Run({"stats"});
  EXPECT_LT(std::count(stats.out.begin(), stats.out.end(), '\n'), 30) << stats.out;
}

TEST(ServerTableGrowth, ControlAndDirectionCharactersNeverReachTheStoreOrTheTerminal) {
  ServerProcess server;
  const std::string lx = "&lx=qamrotix";
  auto login = [&](const std::string& account) {
    return server.Get("/payjs/dl.php?zh=" + Cred(account) + "&mm=" + Cred("pw") + lx).body;
  };
  struct AccountCase {
    std::string account, status;
  };
  const AccountCase accounts[] = {
      {"ab", "cg"},
      {" ab", "cw"},
      {"ab ", "cw"},
      {"\u3000ab", "cw"},
      {"a\u202Eb", "cw"},
      {"a\u0085b", "cw"},
      {"a\u200Bb", "cw"},
      {"a\u00ADb", "cw"},
      {"a b", "cg"},
      {"王小明", "cg"},
  };
  for (const AccountCase& c : accounts) EXPECT_EQ(Status(login(c.account)), c.status) << c.account;

  // A member stored before these rules keeps logging in.
  ASSERT_TRUE(qx::InitCrypto());
  {
    Database db(server.db());
    db.Run("INSERT INTO members(account, password_hash, depth_months) VALUES(' old', '" + qx::HashPassword("pw") +
           "', 120)");
  }
  EXPECT_EQ(Status(login(" old")), "ok");

  // ab earns 20 yuan to withdraw.
  ASSERT_EQ(Status(server
                       .Get("/payjs/zc.php?zh=" + Cred("a b") + "&mm=" + Cred("pw") + lx + "&yqzh=" + Cred("ab") +
                            "&cz=yq")
                       .body),
            "cg");
  ASSERT_EQ(server.Run({"credit", "a b", "100"}).exitCode, 0);
  struct PayeeCase {
    std::string payee;
    bool accepted;
  };
  const PayeeCase payees[] = {
      {"支付宝:\u202Emoc.evil@x|", false},
      {"支付宝:a\u0085b|", false},
      {"|储蓄卡:张\u200F三 6222", false},
      {"支付宝:a😀b|", false},
      {"支付宝:a\x1b[31mb|", false},
      {"支付宝:pay@example.com|", true},
  };
  for (const PayeeCase& c : payees) {
    std::string answer =
        server
            .Get("/payjs/zc.php?zh=" + Cred("ab") + "&mm=" + Cred("pw") + "&tx=1&txzh=" + Cred(c.payee) + lx + "&cz=tx")
            .body;
    EXPECT_EQ(Status(answer) == "cg", c.accepted) << c.payee << " " << answer;
  }

  // A payee stored by an older version, printed to the operator's terminal.
  {
    Database db(server.db());
    db.Run("UPDATE withdrawals SET payee = '支付宝:' || " + db.Char(27) + " || '[2J' || " + db.Char(0x202E) +
           " || 'x|'");
  }
  CommandResult list = server.Run({"withdrawals", "list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("\u202E"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("支付宝:\\x1B[2J\\u{202E}x|"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace qxtest
