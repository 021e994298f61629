// Serving one deployment from several hosts: the session cookie for the
// parent domain, and the client address a trusted reverse proxy names.
#include <gtest/gtest.h>

#include "tests/support/server_process.h"

namespace qxtest {
namespace {

std::string Login(const ServerProcess& server, const std::string& account, std::string* setCookie = nullptr) {
  HttpAnswer answer = server.Get("/payjs/dl.php?" + Pair(account, "pw") + "&lx=qamrotix");
  if (setCookie) *setCookie = answer.headers["set-cookie"];
  return answer.body;
}

// A wallet request of an unknown account, as if from `realIp` behind a proxy.
std::string WalletVia(const ServerProcess& server, const std::string& account, const std::string& realIp) {
  std::string raw = RawExchange(server.port(),
                                "GET /payjs/dl.php?" + Pair(account, "pw") +
                                    "&lx=qamrotix&cz=tx HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Real-IP: " + realIp +
                                    "\r\nConnection: close\r\n\r\n");
  size_t end = raw.find("\r\n\r\n");
  return end == std::string::npos ? "" : raw.substr(end + 4);
}

bool Locked(const std::string& answer) { return answer.find("次数过多") != std::string::npos; }

TEST(ServerDeployment, SessionCookieNamesTheParentDomainOnlyWhenAsked) {
  ServerProcess server;
  std::string cookie;
  ASSERT_EQ(Login(server, "plain", &cookie).substr(0, 3), "cg*");
  EXPECT_EQ(cookie.find("Domain="), std::string::npos) << cookie;

  server.Stop();
  server.SetServeArgs({"--cookie-domain", "lottery.example"});
  server.Start();
  ASSERT_EQ(Login(server, "shared", &cookie).substr(0, 3), "cg*");
  EXPECT_NE(cookie.find("; Domain=lottery.example;"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  // The change that ends the session clears the cookie for the same domain.
  HttpAnswer change =
      server.Get("/payjs/zc.php?" + Pair("shared", "new") + "&lx=qamrotix&cz=mm", cookie.substr(0, cookie.find(';')));
  EXPECT_EQ(change.body.substr(0, 3), "cg*");
  EXPECT_NE(change.headers["set-cookie"].find("Max-Age=0; Domain=lottery.example;"), std::string::npos)
      << change.headers["set-cookie"];

  for (const char* bad : {"lottery example", "a..b", ".", "x;y=z", ""}) {
    CommandResult refused =
        RunBinary({"serve", "--db", server.folder() + "/other.db", "--cookie-domain", bad}, server.folder());
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_NE(refused.err.find("--cookie-domain"), std::string::npos) << refused.err;
  }
}

TEST(ServerDeployment, OnlyTheTrustedProxyNamesTheClientAddress) {
  ServerProcess direct;
  ServerProcess proxied(direct, {"--trusted-proxy", "127.0.0.1"});
  // Behind the proxy, failures count per address it names: one address
  // locked leaves the next one free.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(Locked(WalletVia(proxied, "nx" + std::to_string(i), "192.0.2.7")));
  EXPECT_TRUE(Locked(WalletVia(proxied, "nxlast", "192.0.2.7")));
  EXPECT_FALSE(Locked(WalletVia(proxied, "nxlast", "192.0.2.8")));
  EXPECT_FALSE(Locked(WalletVia(proxied, "nxlast", "not an address")));  // the peer's own count

  // Facing clients directly, the header is theirs to forge and is ignored:
  // a new name per guess does not escape the limit.
  for (int i = 0; i < 20; ++i) WalletVia(direct, "ny" + std::to_string(i), "198.51.100." + std::to_string(i));
  EXPECT_TRUE(Locked(WalletVia(direct, "nylast", "198.51.100.99")));
}

TEST(ServerDeployment, TrustedProxiesAreAddressesAndNetworksAndIpv6ClientsCountByTheirSlash64) {
  ServerProcess server;
  server.Stop();
  server.SetServeArgs({"--trusted-proxy", "10.0.0.0/8, 127.0.0.0/8,::1"});
  server.Start();
  EXPECT_EQ(server.Log().find("warning:"), std::string::npos) << server.Log();
  // Fresh addresses of one /64, one per guess, are one client.
  for (int i = 0; i < 20; ++i)
    EXPECT_FALSE(Locked(WalletVia(server, "v6" + std::to_string(i), "2001:db8:7:7::" + std::to_string(i + 1))));
  EXPECT_TRUE(Locked(WalletVia(server, "v6last", "2001:db8:7:7:ffff:1:2:3")));
  EXPECT_FALSE(Locked(WalletVia(server, "v6last", "2001:db8:7:8::1")));
  // An IPv4 client named in its mapped form is the same client.
  for (int i = 0; i < 20; ++i) WalletVia(server, "v4" + std::to_string(i), "192.0.2.9");
  EXPECT_TRUE(Locked(WalletVia(server, "v4last", "::ffff:192.0.2.9")));
}

TEST(ServerDeployment, AProxyListThatNoPeerCanMatchIsWarnedAboutAndABadOneRefused) {
  ServerProcess server;
  server.Stop();
  server.SetServeArgs({"--trusted-proxy", "10.0.0.1"});
  server.Start();
  EXPECT_NE(server.Log().find("warning: --trusted-proxy 10.0.0.1 can never be the peer of a socket on 127.0.0.1"),
            std::string::npos)
      << server.Log();
  // Nobody is the proxy, so a named address is ignored: the peer counts.
  for (int i = 0; i < 20; ++i) WalletVia(server, "w" + std::to_string(i), "192.0.2." + std::to_string(i));
  EXPECT_TRUE(Locked(WalletVia(server, "wlast", "192.0.2.99")));

  for (const char* bad : {"localhost", "10.0.0.0/33", "127.0.0.1,", ""}) {
    CommandResult refused =
        RunBinary({"serve", "--db", server.folder() + "/other.db", "--trusted-proxy", bad}, server.folder());
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_NE(refused.err.find("--trusted-proxy must list IP addresses or networks"), std::string::npos) << refused.err;
  }
  CommandResult mode = RunBinary({"serve",
                                  "--db",
                                  server.folder() + "/other.db",
                                  "--listen",
                                  "unix:" + server.folder() + "/s.sock",
                                  "--socket-mode",
                                  "999"},
                                 server.folder());
  EXPECT_EQ(mode.exitCode, 2);
  EXPECT_NE(mode.err.find("--socket-mode must be an octal file mode"), std::string::npos) << mode.err;
}

}  // namespace
}  // namespace qxtest
