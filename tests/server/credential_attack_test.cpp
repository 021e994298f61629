// Attacks on member credentials against the real server: a login with the
// old password racing a password change, guessing and locking out from
// many addresses, concurrent tries against the limits, and floods of
// password work. Clients stand for several hosts by connecting from
// 127.0.0.x addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/core/server_text.h"
#include "tests/server/database_access.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

std::string Status(const std::string& answer) { return answer.substr(0, answer.find('*')); }

const std::string kLx = "&lx=qamrotix";

HttpAnswer Login(const ServerProcess& server, const std::string& account, const std::string& password,
                 const std::string& source = "") {
  return server.Get("/payjs/dl.php?" + Pair(account, password) + kLx, "", source);
}

std::string Wallet(const ServerProcess& server, const std::string& account, const std::string& password,
                   const std::string& source = "") {
  return server.Get("/payjs/dl.php?" + Pair(account, password) + kLx + "&cz=tx", "", source).body;
}

std::string Withdraw(const ServerProcess& server, const std::string& account, const std::string& password,
                     const std::string& source = "") {
  return server
      .Get("/payjs/zc.php?" + Pair(account, password) + "&tx=1&txzh=" + Cred("支付宝:a@b.c|") + kLx + "&cz=tx",
           "",
           source)
      .body;
}

std::string ChangePassword(const ServerProcess& server, const std::string& account, const std::string& password,
                           const std::string& cookie, const std::string& source = "") {
  return server.Get("/payjs/zc.php?zh=" + Cred(account) + "&mm=" + Cred(password) + kLx + "&cz=mm", cookie, source)
      .body;
}

std::string Source(int host) { return "127.0.0." + std::to_string(host); }

// Runs body(i) for i in 0..count-1 on count threads started together.
template <class Body>
void AllAtOnce(int count, Body body) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      body(i);
    });
  go = true;
  for (auto& thread : threads) thread.join();
}

TEST(ServerCredentialAttack, LoginsWithTheOldPasswordDuringAChangeDoNotOutliveIt) {
  ServerProcess server;
  ASSERT_EQ(Status(Login(server, "victim", "p0").body), "cg");
  ASSERT_EQ(Status(Login(server, "payer", "pw").body), "cg");
  ASSERT_EQ(Status(
                server.Get("/payjs/zc.php?" + Pair("payer", "pw") + kLx + "&yqzh=" + Cred("victim") + "&cz=yq").body),
            "cg");
  ASSERT_EQ(server.Run({"credit", "payer", "100"}).exitCode, 0);  // victim's balance: 20 yuan
  // Three changes, each raced by logins with the password it replaces that
  // start while the new one is being hashed.
  for (int round = 0; round < 3; ++round) {
    const std::string before = "p" + std::to_string(round), after = "p" + std::to_string(round + 1);
    const std::string owner = SessionCookie(Login(server, "victim", before, Source(5)));
    ASSERT_FALSE(owner.empty()) << round;
    // A fresh process remembers no verification: the racing logins pay
    // Argon2 like the change does, so their checks overlap it.
    server.Stop();
    server.Start();
    std::mutex mutex;
    std::vector<std::string> oldSessions;
    std::string changed;
    AllAtOnce(5, [&](int i) {
      if (i == 0) {
        changed = ChangePassword(server, "victim", after, owner);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * i - 5));
      // Each racer from its own address, so no failure limit hides the result.
      HttpAnswer answer = Login(server, "victim", before, Source(10 + 10 * round + i));
      std::lock_guard lock(mutex);
      if (Status(answer.body) == "ok") oldSessions.push_back(SessionCookie(answer));
    });
    ASSERT_EQ(Status(changed), "cg") << changed;
    for (const std::string& cookie : oldSessions)
      EXPECT_EQ(Status(ChangePassword(server, "victim", "x", cookie, Source(50 + round))), "sb")
          << "a session of the old password, round " << round;
    EXPECT_EQ(Status(ChangePassword(server, "victim", "x", owner, Source(50 + round))), "sb");
    EXPECT_EQ(Status(Wallet(server, "victim", before, Source(60 + round))), "cw") << round;
    EXPECT_NE(Status(Withdraw(server, "victim", before, Source(70 + round))), "cg") << round;
  }
  // The newest password works everywhere, and the money is still there.
  EXPECT_EQ(Wallet(server, "victim", "p3", Source(80)), qx::Base64Encode("payer") + "*20|20*0**0");
  EXPECT_EQ(Status(Withdraw(server, "victim", "p3", Source(80))), "cg");
}

TEST(ServerCredentialAttack, AnAttackersFailuresDoNotLockTheOwnerOut) {
  ServerProcess server;
  ASSERT_EQ(Status(Login(server, "owner", "right").body), "cg");
  ASSERT_EQ(Status(Login(server, "other", "right", Source(3)).body), "cg");
  const std::string attacker = Source(2);
  int refused = 0;
  for (int i = 0; i < 12; ++i) {
    std::string body = Login(server, "owner", "g" + std::to_string(i), attacker).body;
    ASSERT_EQ(Status(body), "cw");
    refused += body.find("分钟后再试") != std::string::npos;
  }
  EXPECT_EQ(refused, 12 - 5) << "the attacker's address is refused on the account after 5 failures";
  // Refused even with the right password: the address learns nothing more.
  EXPECT_NE(Login(server, "owner", "right", attacker).body.find("分钟后再试"), std::string::npos);
  // The owner, elsewhere, gets in (slowed, not refused).
  EXPECT_EQ(Status(Login(server, "owner", "right", Source(4)).body), "ok");
  // 20 failures over several accounts refuse the address everywhere.
  for (int i = 0; i < 20; ++i) Wallet(server, "nob" + std::to_string(i % 4), "wrong", attacker);
  EXPECT_NE(Login(server, "other", "right", attacker).body.find("分钟后再试"), std::string::npos);
  EXPECT_EQ(Status(Login(server, "other", "right", Source(5)).body), "ok");
}

// A login as if from `client` behind the trusted proxy.
std::string LoginVia(const ServerProcess& server, const std::string& account, const std::string& password,
                     const std::string& client) {
  std::string raw =
      RawExchange(server.port(),
                  "GET /payjs/dl.php?" + Pair(account, password) + kLx +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Real-IP: " + client + "\r\nConnection: close\r\n\r\n");
  size_t end = raw.find("\r\n\r\n");
  return end == std::string::npos ? "" : raw.substr(end + 4);
}

TEST(ServerCredentialAttack, GuessesFromAThousandAddressesStayWithinTheAccountsDailyBudget) {
  ServerProcess server;
  server.Stop();
  server.SetServeArgs({"--trusted-proxy", "127.0.0.1"});
  server.Start();
  const std::string home = "198.51.100.1";
  ASSERT_EQ(Status(LoginVia(server, "target", "1234", home)), "cg");
  // Each address guesses once; together they would try every password of
  // four digits in a few hours without a bound on the account.
  std::atomic<int> checked{0}, limited{0}, answered{0};
  AllAtOnce(25, [&](int thread) {
    for (int i = thread; i < 1000; i += 25) {
      const std::string client = "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".7";
      const std::string body = LoginVia(server, "target", std::to_string(5000 + i), client);
      checked += body.find("密码错误") != std::string::npos;
      limited += body.find("分钟后再试") != std::string::npos;
      answered += !body.empty();
    }
  });
  EXPECT_EQ(answered.load(), 1000);
  // The day's 30, and one more in the slot that follows them.
  EXPECT_LE(checked.load(), 31) << "wrong passwords checked on one account in a day from addresses it does not know";
  EXPECT_GE(checked.load(), 5);
  EXPECT_GE(limited.load(), 900);
  // The right password from one more stranger is refused like a wrong one
  // while the slot is taken...
  EXPECT_NE(LoginVia(server, "target", "1234", "10.9.9.9").find("分钟后再试"), std::string::npos);
  // ...while the owner, from where it logged in before, gets in.
  EXPECT_EQ(Status(LoginVia(server, "target", "1234", home)), "ok");
  // Another account is not held by this one's budget.
  EXPECT_EQ(Status(LoginVia(server, "other", "pw", "10.9.9.9")), "cg");
}

TEST(ServerCredentialAttack, TheOwnerGetsInFromANewAddressAfterStrangersSpentTheDaysBudget) {
  ServerProcess server;
  server.Stop();
  // A budget of 3 instead of 30: the same rule, without the slowed checks
  // that 30 failures bring.
  server.SetServeArgs({"--test-stranger-guesses", "3"});
  server.Start();
  ASSERT_EQ(Status(Login(server, "owner", "1234", Source(2)).body), "cg");
  // Strangers, one guess each, spend the account's budget of the day.
  for (int stranger = 100; stranger < 103; ++stranger)
    ASSERT_EQ(Login(server, "owner", std::to_string(5000 + stranger), Source(stranger)).body,
              "cw*密码错误，请重新输入！");
  // The owner, from an address it never used, gets in at once...
  EXPECT_EQ(Status(Login(server, "owner", "1234", Source(200)).body), "ok");
  // ...and strangers go on at one guess a slot of 15 minutes.
  EXPECT_EQ(Login(server, "owner", "0000", Source(201)).body, "cw*密码错误，请重新输入！");
  Database db(server.db());
  const std::string counters = "SELECT key, count, expires FROM events ORDER BY key";
  const std::vector<std::string> before = db.Rows(counters);
  for (const char* password : {"1234", "1111"}) {
    const std::string refused = Login(server, "owner", password, Source(202)).body;
    EXPECT_TRUE(refused == "cw*登录失败次数过多，请15分钟后再试！" ||
                refused == "cw*登录失败次数过多，请14分钟后再试！")
        << refused;
  }
  EXPECT_EQ(db.Rows(counters), before) << "a refused try writes no row";
  // From where it logged in before, the owner is not held by the strangers' budget.
  EXPECT_EQ(Status(Login(server, "owner", "1234", Source(2)).body), "ok");
}

TEST(ServerCredentialAttack, ConcurrentTriesCannotOvershootTheLimits) {
  ServerProcess server;
  ASSERT_EQ(Status(Login(server, "target", "right").body), "cg");
  std::atomic<int> checked{0};
  AllAtOnce(60, [&](int i) {
    std::string body = Login(server, "target", "w" + std::to_string(i), Source(2)).body;
    checked += body.find("密码错误") != std::string::npos;
  });
  EXPECT_LE(checked.load(), 5) << "wrong passwords checked against a limit of 5";
  EXPECT_GE(checked.load(), 1);

  std::atomic<int> registered{0};
  AllAtOnce(45, [&](int i) {
    registered += Status(Login(server, "new" + std::to_string(i), "pw", Source(3)).body) == "cg";
  });
  EXPECT_LE(registered.load(), 30) << "registrations from one address against a limit of 30 an hour";
}

TEST(ServerCredentialAttack, PasswordWorkIsLimitedAndBounded) {
  ServerProcess server;
  ASSERT_EQ(Status(Login(server, "chgr", "p0").body), "cg");
  std::vector<std::string> answers;
  for (int i = 1; i <= 4; ++i) {
    std::string cookie = SessionCookie(Login(server, "chgr", "p" + std::to_string(i - 1)));
    answers.push_back(ChangePassword(server, "chgr", "p" + std::to_string(i), cookie));
  }
  EXPECT_EQ(Status(answers[2]), "cg");
  EXPECT_EQ(answers[3], "sb*修改密码过于频繁，请60分钟后再试！") << "3 changes an hour per member";

  // A flood of new registrations, each an Argon2 run, from 8 addresses:
  // what the hashing queue cannot hold is refused at once, and a member's
  // wallet with a remembered verification is answered meanwhile.
  ASSERT_EQ(Status(Login(server, "reader", "pw").body), "cg");
  std::atomic<int> busy{0}, wallets{0};
  AllAtOnce(65, [&](int i) {
    if (i == 64) {
      wallets += Wallet(server, "reader", "pw") == "|0*0**0";
      return;
    }
    std::string body = Login(server, "f" + std::to_string(i), "pw", Source(30 + i % 8)).body;
    busy += body == "cw*服务器繁忙，请稍后重试！";
  });
  EXPECT_GT(busy.load(), 0) << "the hashing queue is bounded";
  EXPECT_EQ(wallets.load(), 1);
}

}  // namespace
}  // namespace qxtest
