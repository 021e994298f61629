// Several servers on one PostgreSQL database, as behind a load balancer:
// money exact across them, and nothing that one of them keeps to itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/server/scale_out_support.h"

namespace qxtest {
namespace {

class ScaleOut : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestDatabase::OnPostgres()) << "runs on the PostgreSQL test cluster (QX_TEST_PG_STATE)";
  }
};

TEST_F(ScaleOut, InstancesStartingTogetherShareOneSchemaAndOneHistory) {
  ServerProcess first;
  // Two more started at the same moment on a fresh database of their own.
  TestDatabase fresh(first.folder() + "/unused");
  std::unique_ptr<ServerProcess> b, c;
  std::thread tb([&] { b = std::make_unique<ServerProcess>(fresh.db(), std::vector<std::string>{}); });
  std::thread tc([&] { c = std::make_unique<ServerProcess>(fresh.db(), std::vector<std::string>{}); });
  tb.join();
  tc.join();
  ASSERT_TRUE(b && c);
  const std::string draws = "/soft/qamrotix/php/index.php?zh=&mm=&sc=";
  EXPECT_EQ(b->Get(draws).body, first.Get(draws).body);
  EXPECT_EQ(c->Get(draws).body, first.Get(draws).body);
  EXPECT_NE(b->Run({"stats"}).out.find("draws: 3493,"), std::string::npos);
}

TEST_F(ScaleOut, FiftyWithdrawalsOfTheWholeBalanceOverThreeInstancesAcceptOne) {
  ServerProcess a;
  ServerProcess b(a), c(a);
  const ServerProcess* servers[] = {&a, &b, &c};
  const Account host{"host", "pw"}, guest{"guest", "pw"};
  HostWithRebate(a, host, guest, "100");  // host holds 20 yuan
  for (int round = 0; round < 2; ++round) {
    std::atomic<int> accepted{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 50; ++i)
      threads.emplace_back([&, i] {
        std::string status = Status(Withdraw(*servers[i % 3], host, "20"));
        (status == "cg" ? accepted : refused)++;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(accepted.load(), 1) << "round " << round;
    EXPECT_EQ(refused.load(), 49);
    WalletFigures w = ParseWallet(Wallet(c, host));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.balance, 0);
    EXPECT_EQ(w.pending, 2000);
    EXPECT_EQ(w.rebates, w.balance + w.pending + w.withdrawn);
    auto pending = WithdrawalIds(b, "host", false);
    ASSERT_EQ(pending.size(), 1u);
    ASSERT_EQ(a.Run({"withdrawals", "reject", std::to_string(pending[0])}).exitCode, 0);
  }
}

TEST_F(ScaleOut, PayAndRejectOfOneWithdrawalAtOnceExactlyOneWins) {
  ServerProcess a;
  ServerProcess b(a);
  const Account host{"host", "pw"}, guest{"guest", "pw"};
  HostWithRebate(a, host, guest, "500");  // 100 yuan
  int64_t paid = 0;
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(Status(Withdraw(round % 2 ? a : b, host, "10")), "cg");
    auto ids = WithdrawalIds(a, "host", false);
    ASSERT_EQ(ids.size(), 1u);
    const std::string id = std::to_string(ids[0]);
    CommandResult pay, reject;
    std::thread t1([&] { pay = a.Run({"withdrawals", "pay", id}); });
    std::thread t2([&] { reject = b.Run({"withdrawals", "reject", id}); });
    t1.join();
    t2.join();
    EXPECT_EQ((pay.exitCode == 0) + (reject.exitCode == 0), 1) << pay.err << reject.err;
    if (pay.exitCode == 0) paid += 1000;
    WalletFigures w = ParseWallet(Wallet(b, host));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.pending, 0);
    EXPECT_EQ(w.withdrawn, paid);
    EXPECT_EQ(w.balance, 10000 - paid);
  }
}

TEST_F(ScaleOut, DrawAddedThroughOneInstanceIsServedByAllWithinSeconds) {
  ServerProcess a;
  ServerProcess b(a), c(a);
  const ServerProcess* servers[] = {&a, &b, &c};
  const std::string draws = "/soft/qamrotix/php/index.php?zh=&mm=&sc=";
  const std::string recommend = draws + "&kz=2";
  std::vector<std::string> before;
  for (const ServerProcess* s : servers) before.push_back(s->Get(recommend).body);  // cached everywhere
  ASSERT_EQ(b.Run({"add-draw", "2026097", "2026-08-23", "3", "9", "14", "22", "27", "32", "1"}).exitCode, 0);
  auto started = std::chrono::steady_clock::now();
  for (const ServerProcess* s : servers) {
    while (s->Get(draws).body.substr(0, 7) != "2026097" &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s->Get(draws).body.substr(0, 7), "2026097");
  }
  // Each instance reloads once a second here (two by default); the bound
  // leaves room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
  for (size_t i = 0; i < 3; ++i) {
    std::string after = servers[i]->Get(recommend).body;
    EXPECT_NE(after, before[i]);  // the old cached answer is gone
    EXPECT_EQ(after, a.Get(recommend).body);
  }
}

TEST_F(ScaleOut, LoginOnOneInstancePasswordChangeOnAnother) {
  ServerProcess a;
  ServerProcess b(a), c(a);
  const Account member{"mover", "old"};
  ASSERT_EQ(Status(Login(a, member)), "cg");
  HttpAnswer login = a.Get("/payjs/dl.php?" + Pair("mover", "old") + "&lx=qamrotix");
  ASSERT_EQ(Status(login.body), "ok");
  EXPECT_TRUE(ParseWallet(Wallet(c, member)).ok);  // verified (and remembered) on c too
  HttpAnswer change = b.Get("/payjs/zc.php?" + Pair("mover", "new") + "&lx=qamrotix&cz=mm", SessionCookie(login));
  ASSERT_EQ(Status(change.body), "cg") << change.body;
  // The old password is dead on every instance, whatever each remembered (c
  // verified it for the wallet). Four tries, under the five failures one
  // address may make on an account before it is refused.
  EXPECT_EQ(Status(Wallet(c, member)), "cw");
  EXPECT_EQ(Status(Wallet(a, member)), "cw");
  EXPECT_EQ(Status(Login(a, member)), "cw");
  EXPECT_EQ(Status(Login(b, member)), "cw");
  EXPECT_EQ(Status(Login(c, {"mover", "new"})), "ok");
  // The session ended with the change, on every instance.
  EXPECT_EQ(Status(c.Get("/payjs/zc.php?" + Pair("mover", "abc") + "&lx=qamrotix&cz=mm", SessionCookie(login)).body),
            "sb");
}

TEST_F(ScaleOut, FailedLoginsCountAcrossInstances) {
  ServerProcess a;
  ServerProcess b(a), c(a);
  const ServerProcess* servers[] = {&a, &b, &c};
  ASSERT_EQ(Status(Login(a, {"target", "right"})), "cg");
  // Spread over the instances, the failures of one address still add up.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Status(Login(*servers[i % 3], {"target", "wrong"})), "cw");
  for (const ServerProcess* s : servers) {
    std::string refused = Login(*s, {"target", "right"});
    EXPECT_NE(refused.find("次数过多"), std::string::npos) << refused;
  }
}

}  // namespace
}  // namespace qxtest
