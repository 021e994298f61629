// Faults under load with two servers on one PostgreSQL database: one server
// killed outright, PostgreSQL itself restarted. Afterwards every member's
// rebates equal balance + pending + withdrawn, every "cg" withdrawal is a
// stored row, every reported credit a stored rebate, and the servers that
// live keep answering.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/server/scale_out_support.h"

namespace qxtest {
namespace {

constexpr int kHosts = 3;

struct Load {
  std::atomic<bool> stop{false};
  std::atomic<int> withdrawalsAccepted[kHosts] = {};
  std::atomic<int> creditsReported[kHosts] = {};
  std::atomic<int> survivorFailures{0};  // memory answers that failed on a live server
  std::atomic<int> oddAnswers{0};        // a withdrawal answered neither "cg" nor "sb" by a live server
  std::mutex mutex;
  std::string oddAnswer;
};

Account Host(int i) { return {"host" + std::to_string(i), "pw"}; }
Account Guest(int i) { return {"guest" + std::to_string(i), "pw"}; }

// Runs withdrawals, credits and payouts against the servers until stopped.
// `alive(i)` says whether server i is meant to be up.
void RunLoad(Load& load, const std::vector<ServerProcess*>& servers, const std::function<bool(size_t)>& alive,
             const std::function<void()>& fault) {
  std::vector<std::thread> threads;
  for (int h = 0; h < kHosts; ++h) {
    threads.emplace_back([&, h] {  // a member asking for 1 yuan again and again
      for (size_t n = 0; !load.stop; ++n) {
        size_t s = (n + size_t(h)) % servers.size();
        if (!alive(s)) continue;
        std::string answer = Withdraw(*servers[s], Host(h), "1");
        std::string status = Status(answer);
        if (status == "cg") load.withdrawalsAccepted[h]++;
        if (status != "cg" && status != "sb" && alive(s)) {
          load.oddAnswers++;
          std::lock_guard lock(load.mutex);
          load.oddAnswer = answer;
        }
      }
    });
  }
  threads.emplace_back([&] {  // payments of the guests, so rebates keep coming
    for (int n = 0; !load.stop; ++n)
      if (servers.back()->Run({"credit", Guest(n % kHosts).name, "5"}).exitCode == 0)
        load.creditsReported[n % kHosts]++;
  });
  threads.emplace_back([&] {  // the operator paying out and rejecting
    for (int n = 0; !load.stop; ++n)
      for (int64_t id : WithdrawalIds(*servers.back(), Host(n % kHosts).name, false))
        servers.back()->Run({"withdrawals", n % 2 ? "pay" : "reject", std::to_string(id)});
  });
  threads.emplace_back([&] {  // visitors: answered from memory, database or not
    for (size_t n = 0; !load.stop; ++n) {
      size_t s = n % servers.size();
      if (alive(s) && servers[s]->Get("/soft/qamrotix/php/index.php?zh=&mm=&sc=6").status != 200 && alive(s))
        load.survivorFailures++;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  fault();
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  load.stop = true;
  for (auto& t : threads) t.join();
}

// Waits, bounded, until a member request succeeds again on server.
bool AnswersMembers(const ServerProcess& server) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ParseWallet(Wallet(server, Host(0))).ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void ExpectMoneyConserved(const Load& load, const ServerProcess& server) {
  for (int h = 0; h < kHosts; ++h) {
    WalletFigures w = ParseWallet(Wallet(server, Host(h)));
    ASSERT_TRUE(w.ok) << h;
    EXPECT_EQ(w.rebates, w.balance + w.pending + w.withdrawn) << "host " << h;
    EXPECT_GE(w.rebateCount, size_t(load.creditsReported[h] + 1)) << "a reported credit was lost";
    EXPECT_GE(WithdrawalIds(server, Host(h).name, true).size(), size_t(load.withdrawalsAccepted[h]))
        << "a withdrawal answered cg was lost";
    EXPECT_GT(load.withdrawalsAccepted[h], 0) << "the load never got through";
  }
}

class ServerFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TestDatabase::OnPostgres()) << "runs with the PostgreSQL tests (QX_TEST_PG_STATE)";
    db_ = cluster_.NewDatabase("faults");
    a_ = std::make_unique<ServerProcess>(db_, std::vector<std::string>{});
    b_ = std::make_unique<ServerProcess>(db_, std::vector<std::string>{});
    for (int h = 0; h < kHosts; ++h) HostWithRebate(*a_, Host(h), Guest(h), "100");
  }
  PrivateCluster cluster_;
  std::string db_;
  std::unique_ptr<ServerProcess> a_, b_;
};

TEST_F(ServerFaults, KillingOneInstanceMidLoadLosesNoMoney) {
  Load load;
  std::atomic<bool> aAlive{true};
  RunLoad(
      load,
      {a_.get(), b_.get()},
      [&](size_t s) { return s == 1 || aAlive; },
      [&] {
        aAlive = false;
        ::kill(a_->pid(), SIGKILL);
      });
  EXPECT_EQ(load.survivorFailures.load(), 0);
  EXPECT_EQ(load.oddAnswers.load(), 0) << load.oddAnswer;
  ASSERT_TRUE(AnswersMembers(*b_));
  ExpectMoneyConserved(load, *b_);
}

TEST_F(ServerFaults, PostgresRestartUnderLoadLosesNoMoneyAndServersRecover) {
  Load load;
  RunLoad(
      load, {a_.get(), b_.get()}, [](size_t) { return true; }, [&] { cluster_.Restart(); });
  // Visitors were answered from memory throughout.
  EXPECT_EQ(load.survivorFailures.load(), 0);
  // Members asking while the database was away got the endpoint's refusal.
  EXPECT_EQ(load.oddAnswers.load(), 0) << load.oddAnswer;
  ASSERT_TRUE(AnswersMembers(*a_));
  ASSERT_TRUE(AnswersMembers(*b_));
  ExpectMoneyConserved(load, *a_);
  EXPECT_EQ(Status(Login(*b_, Host(1))), "ok");
}

}  // namespace
}  // namespace qxtest
