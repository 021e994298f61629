// Logins, registration, password change, invites and the refusals of member
// requests, against the real server.
#include <gtest/gtest.h>

#include "server/core/server_text.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

std::string Login(const ServerProcess& server, const std::string& account, const std::string& password,
                  std::string* cookie = nullptr) {
  HttpAnswer answer = server.Get("/payjs/dl.php?" + Pair(account, password) + "&lx=qamrotix");
  if (cookie) *cookie = SessionCookie(answer);
  return answer.body;
}

std::string Base64(const std::string& text) { return qx::Base64Encode(text); }

std::string Status(const std::string& answer) { return answer.substr(0, answer.find('*')); }

TEST(ServerMembers, UnknownAccountRegistersThenLogsInWithItsPassword) {
  ServerProcess server;
  std::string cookie;
  EXPECT_EQ(Login(server, "王小明", "a+b/c", &cookie), "cg*注册成功，欢迎加入！*120");
  EXPECT_TRUE(cookie.starts_with("qxsid="));
  HttpAnswer again = server.Get("/payjs/dl.php?" + Pair("王小明", "a+b/c") + "&lx=qamrotix");
  EXPECT_EQ(again.body, "ok*登录成功，欢迎回来！*120");
  EXPECT_NE(again.headers["set-cookie"].find("HttpOnly"), std::string::npos);
  EXPECT_NE(again.headers["set-cookie"].find("Path=/"), std::string::npos);
  EXPECT_EQ(Status(Login(server, "王小明", "wrong")), "cw");
  // Base64 with "+" written as "@" is what the client sends; a plain "+"
  // form of the same text is another text and does not match.
  EXPECT_EQ(Status(Login(server, "王小明", "a+b/c")), "ok");
}

TEST(ServerMembers, MemberTextsOutsideTheClientsLimitsAreRefused) {
  ServerProcess server;
  struct Case {
    std::string query;
    std::string status;
  };
  const std::string lx = "&lx=qamrotix";
  const Case cases[] = {
      {Pair("abcdef", "12345") + lx, "cg"},                                     // 6 and 5 bytes: the limits
      {Pair("abcdefg", "12345") + lx, "cw"},                                    // account 7 bytes
      {Pair("张三李四", "12345") + lx, "cw"},                                   // 8 bytes in code page 936
      {Pair("张三李", "123456") + lx, "cw"},                                    // password 6 bytes
      {Pair("张三李", "密码") + lx, "cg"},                                      // 6 and 4 bytes
      {Pair("a😀", "12345") + lx, "cw"},                                         // no code page 936 form
      {"zh=%%%&mm=" + Cred("x") + lx, "cw"},                                    // garbage Base64
      {"zh=" + Cred("ab") + "&mm=" + Cred("1") + "x" + lx, "cw"},               // a broken length
      {"zh=" + Cred(std::string("a\x01", 2)) + "&mm=" + Cred("1") + lx, "cw"},  // control character
      {"zh=" + Cred("ok") + lx, "cw"},                                          // no mm
      {"zh=&mm=1" + lx, "cw"},                                                  // the visitor's values
      {Pair("ok", "pw"), "cw"},                                                 // no lx
      {Pair("ok", "pw") + "&lx=other", "cw"},                                   // another product
      {"zh=" + std::string(3000, 'A') + "&mm=" + Cred("1") + lx, "cw"},         // very long (a line over 8 KB gets 400)
      {Pair("a'--", "1") + lx, "cg"},                                           // quotes are just text
      {Pair("1;DROP", "1") + lx, "cg"},                                         // 6 bytes of SQL-looking text
      {Pair("' OR 1=1 --", "1") + lx, "cw"},                                    // too long
  };
  for (const Case& c : cases) EXPECT_EQ(Status(server.Get("/payjs/dl.php?" + c.query).body), c.status) << c.query;
  // The hostile-looking accounts are ordinary members, and nothing else changed.
  EXPECT_EQ(Status(Login(server, "a'--", "1")), "ok");
  EXPECT_EQ(Status(Login(server, "1;DROP", "1")), "ok");
  CommandResult stats = server.Run({"stats"});
  EXPECT_NE(stats.out.find("members: 4 "), std::string::npos) << stats.out;
}

TEST(ServerMembers, MissingOrHostileKeysGetTheEndpointsRefusalAndChangeNoRow) {
  ServerProcess server;
  for (const char* account : {"guest", "host", "third"}) ASSERT_EQ(Status(Login(server, account, "pw")), "cg");
  // guest invited host and earns 20 from host's payment: every refusal below
  // would otherwise have been accepted.
  ASSERT_EQ(Status(server.Get("/payjs/zc.php?" + Pair("host", "pw") + "&lx=qamrotix&yqzh=" + Cred("guest") + "&cz=yq")
                       .body),
            "cg");
  ASSERT_EQ(server.Run({"credit", "host", "100"}).exitCode, 0);
  const std::string guest = Pair("guest", "pw");
  const std::string third = Pair("third", "pw");
  const std::string payee = "&txzh=" + Cred("支付宝:a|");
  const std::string wallet = Base64(std::string("host")) + "*20|20*0**0";
  struct Case {
    std::string target;
    std::string status;
  };
  const Case cases[] = {
      {"/payjs/zc.php?" + third + "&lx=qamrotix&yqzh=" + Cred("host"), "sb"},        // no cz
      {"/payjs/zc.php?" + third + "&lx=qamrotix&cz=zz&yqzh=" + Cred("host"), "sb"},  // unknown cz
      {"/payjs/zc.php?" + third + "&cz=yq&yqzh=" + Cred("host"), "sb"},              // no lx
      {"/payjs/zc.php?" + third + "&lx=qamrotix&cz=yq", "sb"},                       // no yqzh
      {"/payjs/zc.php?" + third + "&lx=qamrotix&cz=yq&yqzh=" + Cred("h'; DELETE FROM members;--"), "sb"},
      {"/payjs/zc.php?zh=" + Cred("third") + "&lx=qamrotix&cz=yq&yqzh=" + Cred("host"), "sb"},  // no mm
      {"/payjs/zc.php?" + guest + "&lx=qamrotix&cz=tx" + payee, "sb"},                          // no tx
      {"/payjs/zc.php?" + guest + "&lx=qamrotix&cz=tx&tx=1", "sb"},                             // no txzh
      {"/payjs/zc.php?" + guest + "&lx=qamrotix&cz=tx&tx=1&txzh=%%%", "sb"},                    // garbage payee
      {"/payjs/zc.php?" + guest + "&lx=qamrotix&cz=tx&tx=1'%20OR%201=1" + payee, "sb"},
      {"/payjs/zc.php?" + guest + "&lx=qamrotix&cz=tx&tx=" + std::string(3000, '9') + payee, "sb"},
      {"/payjs/zc.php?zh=" + Cred("guest") + "&lx=qamrotix&cz=tx&tx=1" + payee, "sb"},  // no mm
      {"/payjs/zc.php?zh=" + Cred("guest") + "&lx=qamrotix&cz=mm", "sb"},               // no new password
      {"/payjs/dl.php?zh=" + Cred("guest") + "&lx=qamrotix&cz=tx", "cw"},               // wallet without mm
      {"/payjs/dl.php?" + guest + "&lx=qamrotix&cz=zz", "cw"},                          // unknown cz
  };
  for (const Case& c : cases) EXPECT_EQ(Status(server.Get(c.target).body), c.status) << c.target.substr(0, 120);
  EXPECT_NE(server.Get("/payjs/dl.php?zh=" + Cred("third") + "&lx=qamrotix&cz=yqcx").body, "1");  // still unbound
  EXPECT_EQ(server.Get("/payjs/dl.php?" + guest + "&lx=qamrotix&cz=tx").body, wallet);
  EXPECT_NE(server.Run({"stats"}).out.find("members: 3 (1 with an inviter)"), std::string::npos);
  // The same keys done right are accepted: the refusals above were the keys'.
  EXPECT_EQ(Status(server.Get("/payjs/zc.php?" + third + "&lx=qamrotix&cz=yq&yqzh=" + Cred("host")).body), "cg");
  EXPECT_EQ(Status(server.Get("/payjs/zc.php?" + guest + "&lx=qamrotix&cz=tx&tx=1" + payee).body), "cg");
}

TEST(ServerMembers, PasswordChangeNeedsTheSessionOfThatSameMember) {
  ServerProcess server;
  std::string alice, bob;
  ASSERT_EQ(Status(Login(server, "alice", "old", &alice)), "cg");
  ASSERT_EQ(Status(Login(server, "bob", "bobpw", &bob)), "cg");
  const std::string change = "/payjs/zc.php?" + Pair("alice", "new") + "&lx=qamrotix&cz=mm";
  struct Case {
    std::string cookie;
    std::string status;
  };
  const Case refused[] = {{"", "sb"}, {bob, "sb"}, {"qxsid=" + std::string(64, 'a'), "sb"}, {"qxsid=garbage", "sb"}};
  for (const Case& c : refused) {
    std::string answer = server.Get(change, c.cookie).body;
    EXPECT_EQ(Status(answer), c.status) << c.cookie;
    EXPECT_NE(answer.find("请先登录"), std::string::npos) << answer;
  }
  EXPECT_EQ(Status(Login(server, "alice", "old")), "ok");  // nothing changed so far

  EXPECT_EQ(Status(server.Get(change, alice).body), "cg");
  EXPECT_EQ(Status(Login(server, "alice", "old")), "cw");
  EXPECT_EQ(Status(Login(server, "alice", "new")), "ok");
  // The session that changed it is spent: a second change needs a new login.
  EXPECT_EQ(Status(server.Get("/payjs/zc.php?" + Pair("alice", "third") + "&lx=qamrotix&cz=mm", alice).body), "sb");
  // Data requests with the old password fall back to the visitor's library.
  EXPECT_EQ(server.Get("/soft/qamrotix/php/index.php?" + Pair("alice", "old") + "&sc=120").body,
            server.Get("/soft/qamrotix/php/index.php?zh=&mm=1&sc=").body);
}

TEST(ServerMembers, InviteBindsOnceNeverSelfUnknownOrInACycle) {
  ServerProcess server;
  for (const char* account : {"a", "b", "c"}) ASSERT_EQ(Status(Login(server, account, "pw")), "cg");
  auto query = [&](const std::string& account) {
    return server.Get("/payjs/dl.php?zh=" + Cred(account) + "&lx=qamrotix&cz=yqcx").body;
  };
  auto bind = [&](const std::string& account, const std::string& inviter, const std::string& password = "pw") {
    return Status(
        server.Get("/payjs/zc.php?" + Pair(account, password) + "&lx=qamrotix&yqzh=" + Cred(inviter) + "&cz=yq").body);
  };
  EXPECT_NE(query("b"), "1");
  EXPECT_NE(query("stranger"), "1");
  struct Case {
    std::string account, inviter, password, status;
  };
  const Case cases[] = {
      {"b", "b", "pw", "sb"},         // oneself
      {"b", "nobody", "pw", "sb"},    // unknown inviter
      {"b", "a", "wrong", "sb"},      // wrong password
      {"b", "a", "pw", "cg"},         // a invites b
      {"b", "c", "pw", "sb"},         // only once
      {"a", "b", "pw", "sb"},         // b -> a would close a cycle
      {"c", "b", "pw", "cg"},         // b invites c
      {"a", "c", "pw", "sb"},         // a <- b <- c <- a: a cycle of three
      {"stranger", "a", "pw", "sb"},  // not a member
  };
  for (const Case& c : cases)
    EXPECT_EQ(bind(c.account, c.inviter, c.password), c.status) << c.account << "<-" << c.inviter;
  EXPECT_EQ(query("b"), "1");
  EXPECT_EQ(query("c"), "1");
  EXPECT_NE(query("a"), "1");
  EXPECT_EQ(server.Get("/payjs/zc.php?" + Pair("a", "pw") + "&lx=qamrotix&yqzh=%%%&cz=yq").body.substr(0, 3), "sb*");
}

TEST(ServerMembers, RepeatedFailedLoginsAreRefusedForAWhile) {
  ServerProcess server;
  ASSERT_EQ(Status(Login(server, "target", "right")), "cg");
  ASSERT_EQ(Status(Login(server, "other", "right")), "cg");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Status(Login(server, "target", "wrong")), "cw");
  std::string refused = Login(server, "target", "right");
  EXPECT_EQ(Status(refused), "cw");
  EXPECT_NE(refused.find("次数过多"), std::string::npos) << refused;
  EXPECT_EQ(Status(Login(server, "other", "right")), "ok");  // another account is not locked out
}

}  // namespace
}  // namespace qxtest
