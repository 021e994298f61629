// The server's connections under pressure: more idle connections than the
// open-file limit allows, and another process holding the database (the
// SQLite file's lock, or PostgreSQL table locks). New
// clients must keep getting their answers and the server must not spin.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "server/store/postgres/pg_connection.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

using Clock = std::chrono::steady_clock;

// User and system CPU time of a process, in seconds.
double CpuSeconds(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stoll(field);  // utime, stime
  return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

TEST(ServerConnectionFlood, IdleConnectionsBeyondTheFileLimitNeitherSpinNorShutOutNewClients) {
  rlimit own{};
  getrlimit(RLIMIT_NOFILE, &own);
  if (own.rlim_max < 1400) GTEST_SKIP() << "the test itself needs 1400 open files";
  own.rlim_cur = own.rlim_max;
  setrlimit(RLIMIT_NOFILE, &own);

  // Soft and hard limit 1024, as a common default: the server cannot raise
  // the soft limit past it.
  ServerProcess server;
  server.Stop();
  server.SetFileLimit(1024);
  server.Start();
  std::vector<int> held;
  for (int i = 0; i < 1100; ++i) {
    int fd = OpenConnection(server.port(), "127.0.0." + std::to_string(2 + i % 10));
    if (fd >= 0) held.push_back(fd);
  }
  ASSERT_EQ(held.size(), 1100u);
  std::this_thread::sleep_for(std::chrono::seconds(1));

  double before = CpuSeconds(server.pid());
  std::this_thread::sleep_for(std::chrono::seconds(3));
  double spent = CpuSeconds(server.pid()) - before;
  std::printf("server CPU in 3 s of the flood: %.2f s\n", spent);
  EXPECT_LT(spent, 0.3) << "CPU seconds of the server in 3 s of an idle flood";

  // While the flood is held, a new client is answered: the oldest idle
  // connection gives way to it.
  EXPECT_EQ(server.Get("/payjs/fh.php").body, "0");
  for (int i = 0; i < 100; ++i) {
    ::close(held.back());
    held.pop_back();
  }
  auto started = Clock::now();
  EXPECT_EQ(server.Get("/payjs/fh.php").body, "0");
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  for (int fd : held) ::close(fd);
  EXPECT_EQ(server.Get("/soft/qamrotix/php/index.php?zh=&mm=1&sc=1").status, 200);
}

TEST(ServerConnectionFlood, CachedAnswersAndNewConnectionsFlowWhileAnotherProcessHoldsTheDatabase) {
  if (TestDatabase::OnPostgres()) GTEST_SKIP() << "holds the lock of a SQLite file";
  ServerProcess server;
  const std::string pastDraws = "/soft/qamrotix/php/index.php?zh=&mm=1&sc=1";
  ASSERT_EQ(server.Get(pastDraws).body.substr(0, 7), "2026096");

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(server.db().c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  // A new draw makes the server reload and record its next pick, a write;
  // then this process keeps the write lock for 8 seconds.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO draws(issue, date, r1, r2, r3, r4, r5, r6, blue) "
                         "VALUES(2026097, '2026-08-23', 3, 9, 14, 22, 27, 32, 1);"
                         "BEGIN IMMEDIATE; INSERT INTO settings(key, value) VALUES('held', '1');",
                         nullptr,
                         nullptr,
                         nullptr),
            SQLITE_OK);
  auto release = Clock::now() + std::chrono::seconds(8);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Clock::duration slowest{};
  int answered = 0;
  while (Clock::now() < release - std::chrono::seconds(1)) {
    auto started = Clock::now();
    HttpAnswer answer = server.Get(pastDraws);
    slowest = std::max(slowest, Clock::now() - started);
    answered += answer.status == 200 && answer.body.size() > 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // A request that needs the database gets a refusal, not a hang.
  HttpAnswer member = server.Get("/payjs/dl.php?" + Pair("during", "pw") + "&lx=qamrotix");
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  EXPECT_GE(answered, 5);
  EXPECT_LT(slowest, std::chrono::seconds(4)) << "a new connection waited on the database";
  EXPECT_NE(member.status, 0);
  // Once the lock is gone the new draw is served.
  for (int i = 0; i < 100 && server.Get(pastDraws).body.substr(0, 7) != "2026097"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server.Get(pastDraws).body.substr(0, 7), "2026097");
}

TEST(ServerConnectionFlood, MemberRequestsAreRefusedNotHeldWhileAnotherSessionLocksThePostgresTables) {
  if (!TestDatabase::OnPostgres()) GTEST_SKIP() << "the SQLite form is the test above";
  ServerProcess server;
  const std::string pastDraws = "/soft/qamrotix/php/index.php?zh=&mm=1&sc=1";
  const std::string login = "/payjs/dl.php?" + Pair("during", "pw") + "&lx=qamrotix";
  ASSERT_EQ(server.Get(pastDraws).status, 200);

  // An operator's session that forgot to end its transaction.
  qx::PgConnection holder(server.db());
  holder.Exec("BEGIN");
  holder.Exec("LOCK TABLE members, events IN ACCESS EXCLUSIVE MODE");
  auto started = Clock::now();
  HttpAnswer member = server.Get(login);
  auto waited = Clock::now() - started;
  HttpAnswer draws = server.Get(pastDraws);
  holder.Exec("ROLLBACK");

  EXPECT_EQ(member.status, 503);
  EXPECT_EQ(member.body, "cw*服务器繁忙，请稍后重试！");
  EXPECT_LT(waited, std::chrono::seconds(10)) << "the request waited for the lock instead of giving up";
  EXPECT_EQ(draws.status, 200);
  // The lock gone, the same request is served.
  EXPECT_EQ(server.Get(login).status, 200);
}

}  // namespace
}  // namespace qxtest
