// Rebates, the wallet answer, withdrawals and what survives a restart,
// against the real server and its operator commands.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/core/server_text.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

// The text before the first '*', or the whole answer when it has none, as with a bare "cg".
std::string Status(const std::string& answer) { return answer.substr(0, answer.find('*')); }

struct Member {
  std::string account, password;
};

// Requires "cg" for a pair's first login; an ASSERT inside a void helper only returns from the
// helper, so the calling test keeps running after a failure.
void Register(const ServerProcess& server, const Member& m) {
  ASSERT_EQ(Status(server.Get("/payjs/dl.php?" + Pair(m.account, m.password) + "&lx=qamrotix").body), "cg");
}

// Links m to inviter through cz=yq; credits to m then pay the inviter a rebate.
void Invite(const ServerProcess& server, const Member& m, const Member& inviter) {
  ASSERT_EQ(Status(server
                       .Get("/payjs/zc.php?" + Pair(m.account, m.password) +
                            "&lx=qamrotix&yqzh=" + Cred(inviter.account) + "&cz=yq")
                       .body),
            "cg");
}

// As the tests below trace it: before '|' the rebates, each B64(member)*yuan, joined by commas;
// after it balance*pending*B64(payee)*paid out.
std::string Wallet(const ServerProcess& server, const Member& m) {
  return server.Get("/payjs/dl.php?" + Pair(m.account, m.password) + "&lx=qamrotix&cz=tx").body;
}

// tx carries the amount and txzh the payee; the answer's status is "cg" when accepted and "sb"
// when refused.
std::string Withdraw(const ServerProcess& server, const Member& m, const std::string& amount,
                     const std::string& payee) {
  return server
      .Get("/payjs/zc.php?" + Pair(m.account, m.password) + "&tx=" + amount + "&txzh=" + Cred(payee) +
           "&lx=qamrotix&cz=tx")
      .body;
}

std::string B64(const std::string& text) { return qx::Base64Encode(text); }

TEST(ServerMoney, CreditEarnsTheInviterARebateInTheWallet) {
  ServerProcess server;
  const Member host{"主人", "pw"}, guest{"guest", "pw"}, loner{"loner", "pw"};
  Register(server, host);
  Register(server, guest);
  Register(server, loner);
  Invite(server, guest, host);
  // Before any credit: no rebates, balance 0, nothing pending, no payee, 0 paid out.
  EXPECT_EQ(Wallet(server, host), "|0*0**0");

  // With the default share, a credit of 100 pays the inviter 20, so the share is 20%.
  CommandResult paid = server.Run({"credit", "guest", "100"});
  ASSERT_EQ(paid.exitCode, 0) << paid.err;
  EXPECT_NE(paid.out.find("rebate 20 yuan to 主人"), std::string::npos) << paid.out;
  // A share of 0.5 on 25 adds a second rebate of 12.5.
  ASSERT_EQ(server.Run({"credit", "--share", "0.5", "guest", "25"}).exitCode, 0);
  ASSERT_EQ(server.Run({"credit", "loner", "50"}).exitCode, 0);  // no inviter: no rebate anywhere
  // The two rebates are listed in the order paid, and the balance is their sum: 20 + 12.5 = 32.5.
  EXPECT_EQ(Wallet(server, host), B64("guest") + "*20," + B64("guest") + "*12.5|32.5*0**0");
  EXPECT_EQ(Wallet(server, guest), "|0*0**0");

  struct Case {
    std::vector<std::string> args;
  };
  // Refused: an unknown member, a negative amount, a non-number, a share above 1, and a missing
  // amount.
  const Case refused[] = {{{"credit", "nobody", "10"}},
                          {{"credit", "guest", "-5"}},
                          {{"credit", "guest", "abc"}},
                          {{"credit", "--share", "2", "guest", "10"}},
                          {{"credit", "guest"}}};
  for (const Case& c : refused) EXPECT_NE(server.Run(c.args).exitCode, 0) << c.args.back();
  // None of the refused credits touched the host's wallet.
  EXPECT_EQ(Wallet(server, host), B64("guest") + "*20," + B64("guest") + "*12.5|32.5*0**0");
  // Wrong credentials get an answer the client shows as empty.
  EXPECT_EQ(Wallet(server, {"主人", "bad"}).find('|'), std::string::npos);
}

TEST(ServerMoney, RebateIsTheShareRoundedDownToTheFenWithoutLosingOne) {
  ServerProcess server;
  const Member host{"host", "pw"}, guest{"guest", "pw"};
  Register(server, host);
  Register(server, guest);
  Invite(server, guest, host);
  struct Case {
    std::string share, amount, rebate;
  };
  // Shares and amounts such as 0.29 × 1 land, in binary floating point, just under the exact fen
  // (0.29 × 100 gives 28.999…), so a plain floor over doubles would drop a fen; 0.333 shows a true
  // fraction being cut down to 0.33.
  const Case cases[] = {
      {"0.29", "1", "0.29"},
      {"0.35", "7", "2.45"},
      {"0.57", "25", "14.25"},
      {"0.333", "1", "0.33"},
      {"1", "0.01", "0.01"},
  };
  // Each credit appends one rebate entry, so after the second case the prefix is
  // B64(guest)*0.29,B64(guest)*2.45.
  std::string expected;
  for (const Case& c : cases) {
    CommandResult paid = server.Run({"credit", "--share", c.share, "guest", c.amount});
    ASSERT_EQ(paid.exitCode, 0) << paid.err;
    expected += (expected.empty() ? "" : ",") + B64("guest") + "*" + c.rebate;
    std::string wallet = Wallet(server, host);
    EXPECT_EQ(wallet.substr(0, wallet.find('|')), expected) << c.share << " of " << c.amount;
  }
}

TEST(ServerMoney, WithdrawalRulesPendingPayoutAndRejection) {
  ServerProcess server;
  const Member host{"host", "pw"}, guest{"guest", "pw"};
  Register(server, host);
  Register(server, guest);
  Invite(server, guest, host);
  // The host starts with 20% of 162.5, that is 32.5.
  ASSERT_EQ(server.Run({"credit", "guest", "162.5"}).exitCode, 0);  // 32.5 to host
  const std::string alipay = "支付宝:pay@example.com|";
  const std::string bank = "|储蓄卡:张三 6222020200112233";

  struct Case {
    std::string amount, payee;
  };
  // Amounts must be whole yuan above 0, written as plain digits, and not above the 32.5 balance
  // (40 and 33 fail). A payee has exactly one '|', and one side carries a known label with a
  // value.
  const Case refused[] = {
      {"0", alipay},
      {"", alipay},
      {"12.5", alipay},
      {"0.5", alipay},
      {"-5", alipay},
      {"abc", alipay},
      {"1e3", alipay},
      {"40", alipay},
      {"33", alipay},
      {"12", "|"},
      {"12", ""},
      {"12", "支付宝:|"},
      {"12", "|储蓄卡:张三"},
      {"12", "微信:x|"},
      {"12", "支付宝:a|b|c"},
  };
  for (const Case& c : refused) {
    std::string answer = Withdraw(server, host, c.amount, c.payee);
    EXPECT_EQ(Status(answer), "sb") << c.amount << " " << c.payee;
    // The refusal carries a message after the status, not just "sb".
    EXPECT_GT(answer.size(), 3u);  // with a message
  }
  EXPECT_EQ(Status(Withdraw(server, {"host", "bad"}, "12", alipay)), "sb");
  // After all the refusals the balance is still 32.5, with nothing pending or paid.
  EXPECT_EQ(Wallet(server, host).substr(Wallet(server, host).find('|')), "|32.5*0**0");

  EXPECT_EQ(Status(Withdraw(server, host, "12", alipay)), "cg");
  // 12 moves from the balance to pending (32.5 − 12 = 20.5), and the payee is recorded.
  EXPECT_EQ(Wallet(server, host).substr(Wallet(server, host).find('|')), "|20.5*12*" + B64(alipay) + "*0");
  EXPECT_EQ(Status(Withdraw(server, host, "1", bank)), "sb");  // one pending at a time

  CommandResult list = server.Run({"withdrawals", "list"});
  ASSERT_EQ(list.exitCode, 0);
  EXPECT_NE(list.out.find("host"), std::string::npos) << list.out;
  EXPECT_EQ(server.Run({"withdrawals", "pay", "1"}).exitCode, 0);
  EXPECT_NE(server.Run({"withdrawals", "pay", "1"}).exitCode, 0);  // no longer pending
  // Paying moves the 12 from pending to paid out; the balance stays 20.5.
  EXPECT_EQ(Wallet(server, host).substr(Wallet(server, host).find('|')), "|20.5*0*" + B64(alipay) + "*12");

  EXPECT_EQ(Status(Withdraw(server, host, "20", bank)), "cg");
  EXPECT_EQ(server.Run({"withdrawals", "reject", "2"}).exitCode, 0);
  // 20 of the 20.5 was taken and then rejected, so it returns to the balance; paid out stays 12,
  // and the payee shown is now the card.
  EXPECT_EQ(Wallet(server, host).substr(Wallet(server, host).find('|')), "|20.5*0*" + B64(bank) + "*12");
  EXPECT_NE(server.Run({"withdrawals", "reject", "99"}).exitCode, 0);
}

TEST(ServerMoney, TwentySimultaneousWithdrawalsOfTheWholeBalanceAcceptOne) {
  ServerProcess server;
  const Member host{"host", "pw"}, guest{"guest", "pw"};
  Register(server, host);
  Register(server, guest);
  Invite(server, guest, host);
  ASSERT_EQ(server.Run({"credit", "guest", "250"}).exitCode, 0);  // 50 to host
  ASSERT_EQ(Wallet(server, host).substr(Wallet(server, host).find('|')), "|50*0**0");

  // Each thread spins until all 20 have started, so the requests reach the server together rather
  // than one after another.
  std::atomic<int> ready{0};
  std::atomic<int> accepted{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&] {
      ++ready;
      while (ready < 20) std::this_thread::yield();
      // Every thread asks for the whole 50 balance.
      std::string status = Status(Withdraw(server, host, "50", "支付宝:pay@example.com|"));
      (status == "cg" ? accepted : refused)++;
    });
  }
  for (auto& t : threads) t.join();
  // Exactly one request may win; any more would make the balance negative.
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(refused, 19);
  // Balance 0, 50 pending: the money is conserved and never negative.
  EXPECT_EQ(SplitText(Wallet(server, host), '|').at(1).substr(0, 5), "0*50*");
  // The operator's totals must agree with the wallet.
  CommandResult stats = server.Run({"stats"});
  EXPECT_NE(stats.out.find("balances: 0 yuan; pending withdrawals: 50 yuan; paid out: 0 yuan"), std::string::npos)
      << stats.out;
}

TEST(ServerMoney, RestartKeepsEveryRow) {
  ServerProcess server;
  const Member host{"host", "pw"}, guest{"guest", "pw"};
  Register(server, host);
  Register(server, guest);
  Invite(server, guest, host);
  ASSERT_EQ(server.Run({"credit", "guest", "100"}).exitCode, 0);
  // The pending withdrawal must survive the restart and block the one at the end.
  ASSERT_EQ(Status(Withdraw(server, host, "5", "支付宝:x|")), "cg");
  ASSERT_EQ(server.Run({"add-draw", "2026097", "2026-08-23", "1", "2", "3", "4", "5", "6", "7"}).exitCode, 0);
  ASSERT_EQ(server.Run({"set-notice", "v4.3 http://e.example/x.zip。"}).exitCode, 0);
  server.Get("/soft/qamrotix/qamrotix4.2.html");
  const std::string wallet = Wallet(server, host);
  const std::string stats = server.Run({"stats"}).out;

  server.Stop();
  // Same folder and store, so everything read afterwards comes from what was written before the
  // stop.
  server.Start();
  EXPECT_EQ(Wallet(server, host), wallet);
  EXPECT_EQ(server.Run({"stats"}).out, stats);
  EXPECT_EQ(Status(server.Get("/payjs/dl.php?" + Pair("guest", "pw") + "&lx=qamrotix").body), "ok");
  EXPECT_EQ(server.Get("/payjs/dl.php?zh=" + Cred("guest") + "&lx=qamrotix&cz=yqcx").body, "1");
  // Draw 2026097 with reds 1 to 6 and blue 7 prints as two-digit numbers: 01020304050607.
  EXPECT_EQ(server.Get("/soft/qamrotix/php/index.php?zh=&mm=1&sc=").body.substr(0, 30),
            "2026097*01020304050607*2026-08");
  EXPECT_EQ(server.Get("/soft/qamrotix/bbxx_win.php").body, "v4.3 http://e.example/x.zip。");
  EXPECT_EQ(Status(Withdraw(server, host, "1", "支付宝:x|")), "sb");  // still pending
}

}  // namespace
}  // namespace qxtest
