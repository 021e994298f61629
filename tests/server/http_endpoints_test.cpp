// The data endpoints, pages and settings of the real server, and what it does
// with requests that are not what the client sends.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "tests/support/server_process.h"

namespace qxtest {
namespace {

const std::string kDraws = "/soft/qamrotix/php/index.php";

// Polls until the answer of target satisfies ok (the server reloads settings
// and draws that operator commands wrote within about a second).
template <class Ok>
HttpAnswer WaitFor(const ServerProcess& server, const std::string& target, Ok ok) {
  HttpAnswer answer;
  for (int i = 0; i < 50; ++i) {
    answer = server.Get(target);
    if (ok(answer.body)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return answer;
}

TEST(ServerEndpoints, PastDrawsAreRecordsOfTheBundledHistoryNewestFirst) {
  ServerProcess server;
  HttpAnswer answer = server.Get(kDraws + "?zh=&mm=1&sc=");
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers["content-type"], "text/plain; charset=utf-8");
  auto records = SplitText(answer.body, '|');
  ASSERT_GT(records.size(), 400u);  // three years of three draws a week
  EXPECT_EQ(records.front(), "2026096*01041622263104*2026-08-20");
  const std::regex shape(R"(\d{7}\*\d{14}\*\d{4}-\d\d-\d\d)");
  int previous = 9999999;
  for (const auto& record : records) {
    ASSERT_TRUE(std::regex_match(record, shape)) << record;
    int issue = std::stoi(record.substr(0, 7));
    EXPECT_LT(issue, previous);
    previous = issue;
  }
  // 36 months back from 2026-08-20: nothing on or before 2023-08-20.
  EXPECT_GT(records.back().substr(16), "2023-08-20");

  struct Case {
    std::string query;
    std::string sameAs;  // another query with the same answer, "" for none
    size_t most;         // at most this many records
  };
  const Case cases[] = {
      {"?zh=&mm=1&sc=1", "", 14},                // one month: at most 14 draws
      {"?zh=&mm=1&sc=36", "?zh=&mm=1&sc=", 0},   // the default library is 36 months
      {"?zh=&mm=1&sc=120", "?zh=&mm=1&sc=", 0},  // a visitor gets at most 36
      {"?zh=&mm=1&sc=abc", "?zh=&mm=1&sc=", 0},  // invalid sc: the default
      {"?zh=&mm=1&sc=-5", "?zh=&mm=1&sc=", 0},
      {"?zh=&mm=1", "?zh=&mm=1&sc=", 0},
      {"?zh=" + Cred("nobody") + "&mm=" + Cred("x") + "&sc=120", "?zh=&mm=1&sc=", 0},  // no such member
  };
  for (const Case& c : cases) {
    std::string body = server.Get(kDraws + c.query).body;
    if (!c.sameAs.empty()) {
      EXPECT_EQ(body, server.Get(kDraws + c.sameAs).body) << c.query;
    }
    if (c.most) {
      EXPECT_LE(SplitText(body, '|').size(), c.most) << c.query;
    }
  }
}

TEST(ServerEndpoints, MembersGetTheirDeeperLibrary) {
  ServerProcess server;
  ASSERT_EQ(SplitText(server.Get("/payjs/dl.php?" + Pair("deep", "pw1") + "&lx=qamrotix").body, '*').at(2), "120");
  size_t visitor = SplitText(server.Get(kDraws + "?zh=&mm=1&sc=120").body, '|').size();
  size_t member = SplitText(server.Get(kDraws + "?" + Pair("deep", "pw1") + "&sc=120").body, '|').size();
  size_t wrong = SplitText(server.Get(kDraws + "?" + Pair("deep", "bad") + "&sc=120").body, '|').size();
  EXPECT_GT(member, visitor * 3);
  EXPECT_EQ(wrong, visitor);
}

TEST(ServerEndpoints, RecommendationHasTheGridRowsAndTwoCombinedPicks) {
  ServerProcess server;
  std::string body = server.Get(kDraws + "?zh=&mm=1&sc=12&kz=2").body;
  auto rows = SplitText(body, '|');
  ASSERT_EQ(rows.size(), 4u) << body;
  const std::regex cell(R"((\d\d)( \d\d)*)");
  struct Row {
    size_t featured;
    size_t levelLow, levelHigh;
    int highest;
  };
  const Row grid[] = {{6, 4, 8, 33}, {1, 2, 3, 16}};
  for (int r = 0; r < 2; ++r) {
    auto cells = SplitText(rows[r], '*');
    ASSERT_EQ(cells.size(), 4u) << rows[r];
    for (size_t k = 0; k < cells.size(); ++k) {
      ASSERT_TRUE(std::regex_match(cells[k], cell)) << cells[k];
      size_t count = (cells[k].size() + 1) / 3;
      if (k == 0)
        EXPECT_EQ(count, grid[r].featured);
      else
        EXPECT_TRUE(count >= grid[r].levelLow && count <= grid[r].levelHigh) << cells[k];
      for (size_t i = 0; i < count; ++i) {
        int n = std::stoi(cells[k].substr(i * 3, 2));
        EXPECT_TRUE(n >= 1 && n <= grid[r].highest) << cells[k];
      }
    }
  }
  for (int r = 2; r < 4; ++r) {
    auto cells = SplitText(rows[r], '*');
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ((cells[0] + "  " + cells[1]).size(), 21u) << rows[r];  // six reds and a blue
  }
  // Deterministic, and each depth is its own library.
  EXPECT_EQ(server.Get(kDraws + "?zh=&mm=1&sc=12&kz=2").body, body);
  EXPECT_NE(server.Get(kDraws + "?zh=&mm=1&sc=2&kz=2").body, body);
}

TEST(ServerEndpoints, DiscoveryAndNoticeFollowTheOperator) {
  ServerProcess server;
  EXPECT_EQ(server.Get("/payjs/fh.php").body.find('*'), std::string::npos);
  std::string notice = server.Get("/soft/qamrotix/bbxx_win.php").body;
  size_t stop = notice.rfind("。");
  size_t http = notice.rfind("http://", stop);
  ASSERT_NE(stop, std::string::npos);
  ASSERT_NE(http, std::string::npos);
  EXPECT_NE(notice.find("v4.2"), std::string::npos);
  EXPECT_EQ(notice.substr(http, stop - http),
            "http://127.0.0.1:" + std::to_string(server.port()) + "/soft/qamrotix/qamrotix4.2.zip");

  EXPECT_EQ(server.Run({"set-discovery", "data.example.org:8080"}).exitCode, 0);
  EXPECT_EQ(server.Run({"set-notice", "新版本v4.3发布，下载：http://x.example/q43.zip。"}).exitCode, 0);
  auto fields =
      SplitText(WaitFor(server, "/payjs/fh.php", [](auto& b) { return b.find('*') != std::string::npos; }).body, '*');
  EXPECT_EQ(fields.at(0), "data.example.org:8080");
  EXPECT_EQ(WaitFor(server, "/soft/qamrotix/bbxx_win.php", [](auto& b) { return b.find("v4.3") != std::string::npos; })
                .body,
            "新版本v4.3发布，下载：http://x.example/q43.zip。");
  EXPECT_EQ(server.Run({"set-discovery", "--unset"}).exitCode, 0);
  EXPECT_EQ(WaitFor(server, "/payjs/fh.php", [](auto& b) { return b.find('*') == std::string::npos; }).body.find('*'),
            std::string::npos);
  EXPECT_NE(server.Run({"set-discovery", "evil/host?x"}).exitCode, 0);
}

TEST(ServerEndpoints, StatisticsPageCountsStartsPerVersion) {
  ServerProcess server;
  for (const char* version : {"4.2", "4.2", "4.1"}) {
    HttpAnswer page = server.Get(std::string("/soft/qamrotix/qamrotix") + version + ".html");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
  }
  EXPECT_EQ(server.Get("/soft/qamrotix/qamrotix<script>.html").status, 404);
  CommandResult stats = server.Run({"stats"});
  ASSERT_EQ(stats.exitCode, 0) << stats.err;
  EXPECT_TRUE(std::regex_search(stats.out, std::regex(R"(\d{4}-\d\d-\d\d +4\.2 +2\n)"))) << stats.out;
  EXPECT_TRUE(std::regex_search(stats.out, std::regex(R"(\d{4}-\d\d-\d\d +4\.1 +1\n)"))) << stats.out;
}

TEST(ServerEndpoints, ForecastPageShowsTheRecordedPickAgainstTheDraw) {
  ServerProcess server;
  // Before any pick was issued for the latest draw, the page says the pick
  // was recomputed.
  std::string page = server.Get("/soft/qamrotix/php/ycjg.php").body;
  EXPECT_NE(page.find("第2026096期"), std::string::npos);
  EXPECT_NE(page.find("回算"), std::string::npos);
  EXPECT_NE(page.find("随机"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);

  // The featured pick of the default library is recorded for the next issue;
  // once that issue is drawn with exactly those numbers, all are hits.
  auto featured = SplitText(server.Get(kDraws + "?zh=&mm=1&sc=&kz=2").body, '|');
  std::string reds = SplitText(featured.at(0), '*').at(0);
  std::string blue = SplitText(featured.at(1), '*').at(0);
  // Fill the answer caches of every server thread before the draw comes.
  const std::vector<std::string> cached = {kDraws + "?zh=&mm=1&sc=&kz=2",
                                           kDraws + "?zh=&mm=1&sc=12&kz=2",
                                           kDraws + "?zh=&mm=1&sc=12"};
  for (int i = 0; i < 8; ++i)
    for (const auto& target : cached) server.Get(target);
  std::vector<std::string> args = {"add-draw", "2026097", "2026-08-23"};
  for (const auto& n : SplitText(reds, ' ')) args.push_back(n);
  args.push_back(blue);
  ASSERT_EQ(server.Run(args).exitCode, 0);
  page = WaitFor(server, "/soft/qamrotix/php/ycjg.php", [](auto& b) {
           return b.find("第2026097期") != std::string::npos;
         }).body;
  EXPECT_NE(page.find("第2026097期"), std::string::npos);
  EXPECT_EQ(page.find("回算"), std::string::npos);
  EXPECT_NE(page.find("红球6个，蓝球命中"), std::string::npos) << page;
  for (const auto& n : SplitText(reds, ' '))
    EXPECT_NE(page.find("<b><font color=\"#ff0000\">" + n + "</font></b>"), std::string::npos) << n;
  // The new draw leads the past draws, and the cached recommendation is gone.
  EXPECT_EQ(SplitText(server.Get(kDraws + "?zh=&mm=1&sc=").body, '|').front().substr(0, 7), "2026097");
  // From every thread, the running server answers as a fresh start does.
  std::vector<std::string> running;
  for (int i = 0; i < 8; ++i)
    for (const auto& target : cached) running.push_back(server.Get(target).body);
  server.Stop();
  server.Start();
  for (size_t i = 0; i < running.size(); ++i)
    EXPECT_EQ(running[i], server.Get(cached[i % cached.size()]).body) << cached[i % cached.size()];
}

TEST(ServerEndpoints, MalformedRequestsAreRefusedAndTheServerKeepsServing) {
  ServerProcess server;
  struct Case {
    std::string bytes;
    std::string statusLine;  // the answer starts with it
  };
  const Case cases[] = {
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400"},
      {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n", "HTTP/1.1 400"},
      {"POST /payjs/dl.php HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'c'),
       "HTTP/1.1 400"},
      {"DELETE /payjs/dl.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 405"},
      {"GET /etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
      {"GET /soft/qamrotix/../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RawExchange(server.port(), c.bytes).substr(0, c.statusLine.size()), c.statusLine)
        << c.bytes.substr(0, 40);
  // Keep-alive: two requests on one connection get two answers.
  std::string two = RawExchange(server.port(),
                                "GET /payjs/fh.php HTTP/1.1\r\nHost: x\r\n\r\nGET /payjs/fh.php HTTP/1.1\r\nHost: x\r\n"
                                "Connection: close\r\n\r\n");
  size_t first = two.find("HTTP/1.1 200");
  ASSERT_NE(first, std::string::npos) << two;
  EXPECT_NE(two.find("HTTP/1.1 200", first + 1), std::string::npos) << two;
  EXPECT_EQ(server.Get("/payjs/fh.php").status, 200);
}

TEST(ServerEndpoints, LogLinesNeverCarryCredentialsOrCookies) {
  ServerProcess server;
  std::string pair = Pair("logme", "pw123");
  HttpAnswer login = server.Get("/payjs/dl.php?" + pair + "&lx=qamrotix");
  std::string cookie = SessionCookie(login);
  ASSERT_FALSE(cookie.empty());
  server.Get("/payjs/zc.php?" + Pair("logme", "new12") + "&lx=qamrotix&cz=mm", cookie);
  server.Get("/payjs/zc.php?" + pair + "&tx=5&txzh=" + Cred("支付宝:a|") + "&lx=qamrotix&cz=tx&yqzh=" + Cred("x"));
  // Escaped keys read as the same keys.
  EXPECT_EQ(server.Get("/payjs/dl.php?%7Ah=" + Cred("esczh") + "&%6dm=" + Cred("escpw") + "&lx=qamrotix")
                .body.substr(0, 3),
            "cg*");
  server.Stop();
  EXPECT_EQ(server.lastExitCode(), 0);  // SIGTERM stops it cleanly
  std::string log = server.Log();
  EXPECT_NE(log.find("GET /payjs/dl.php?zh=-&mm=-&lx=qamrotix 200"), std::string::npos) << log;
  for (const std::string& secret :
       {Cred("logme"), Cred("pw123"), Cred("new12"), Cred("支付宝:a|"), cookie.substr(6), Cred("esczh"), Cred("escpw")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace qxtest
