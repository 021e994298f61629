// sync-draws and serve --sync-draws against a fake feed on 127.0.0.1: new
// draws and their prizes stored, nothing stored from a contradicting or
// malformed answer, amounts filled later, and a served server picking a new
// draw up by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/server/database_access.h"
#include "tests/support/canned_server.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

// The bundled history ends with these two draws.
const char kDraw95[] = R"j({"code":"2026095","date":"2026-08-18(二)","red":"04,06,14,21,22,33","blue":"16"})j";
const char kDraw96[] = R"j({"code":"2026096","date":"2026-08-20(四)","red":"01,04,16,22,26,31","blue":"04"})j";

// 2026097 as the publisher writes it, with the amounts of the first two
// tiers given or not announced yet ("").
std::string Draw97(const std::string& first, const std::string& second) {
  return R"j({"name":"双色球","code":"2026097","date":"2026-08-23(日)","week":"日","red":"03,09,14,22,27,32",)j"
         R"j("blue":"01","sales":"412345678","poolmoney":"2296445434","content":"",)j"
         R"j("prizegrades":[{"type":1,"typenum":"7","typemoney":")j" +
         first + R"j("},{"type":2,"typenum":"102","typemoney":")j" + second +
         R"j("},{"type":3,"typenum":"1500","typemoney":"3000"},{"type":7,"typenum":"","typemoney":""}]})j";
}
const char kDraw98[] = R"j({"code":"2026098","date":"2026-08-25(二)","red":"02,05,11,19,28,30","blue":"12"})j";

// The answer of the feed: draws newest first.
std::string Feed(const std::vector<std::string>& newestFirst) {
  std::string out = R"j({"state":0,"message":"查询成功","result":[)j";
  for (size_t i = 0; i < newestFirst.size(); ++i) out += (i ? "," : "") + newestFirst[i];
  return out + "]}";
}

const char kFeedPath[] = "/cwlgzw/ssq/findDrawNotice";

std::string LatestPastDraw(const ServerProcess& server) {
  const std::string body = server.Get("/soft/qamrotix/php/index.php?zh=&mm=&sc=").body;
  return body.substr(0, body.find('|'));
}

TEST(ServerDrawFeed, SyncDrawsAddsNewDrawsWithTheirPrizesAndFillsAmountsLater) {
  ServerProcess server;
  CannedServer feed;
  const std::string url = feed.Base() + kFeedPath + "?name=ssq&issueCount=30";
  feed.Set(kFeedPath, Feed({Draw97("", ""), kDraw96, kDraw95}));

  CommandResult first = server.Run({"sync-draws", "--from", url});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, "added draw 2026097 of 2026-08-23: 03 09 14 22 27 32+01\n");
  ASSERT_EQ(feed.Requests().size(), 1u);
  const auto request = feed.Requests()[0];
  EXPECT_EQ(request.target, std::string(kFeedPath) + "?name=ssq&issueCount=30");
  EXPECT_NE(request.Header("User-Agent").find("Mozilla/5.0"), std::string::npos);
  EXPECT_EQ(request.Header("Referer"), feed.Base() + "/");

  Database db(server.db());
  auto grades = [&db] {
    return db.Rows(
        "SELECT issue || ':' || type || ':' || coalesce(winners, -1) || ':' || coalesce(yuan_per_bet, -1) "
        "FROM prize_grades ORDER BY issue, type");
  };
  EXPECT_EQ(grades(),
            (std::vector<std::string>{"2026097:1:7:-1", "2026097:2:102:-1", "2026097:3:1500:3000", "2026097:7:-1:-1"}));
  EXPECT_EQ(db.Rows("SELECT issue || ':' || pool_yuan || ':' || sales_yuan FROM draw_prizes"),
            std::vector<std::string>{"2026097:2296445434:412345678"});
  // A running server serves it within its refresh.
  for (int i = 0; i < 50 && LatestPastDraw(server) != "2026097*03091422273201*2026-08-23"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(LatestPastDraw(server), "2026097*03091422273201*2026-08-23");

  // The amounts announced later fill what was empty; a known figure stays.
  feed.Set(kFeedPath, Feed({Draw97("6543210", "187654"), kDraw96}));
  CommandResult filled = server.Run({"sync-draws", "--from", url});
  ASSERT_EQ(filled.exitCode, 0) << filled.err;
  EXPECT_EQ(filled.out, "filled the prizes of draw 2026097\n");
  EXPECT_EQ(grades(),
            (std::vector<std::string>{"2026097:1:7:6543210",
                                      "2026097:2:102:187654",
                                      "2026097:3:1500:3000",
                                      "2026097:7:-1:-1"}));
  CommandResult again = server.Run({"sync-draws", "--from", url});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, "nothing new: the stored draws and prizes are current\n");

  // A saved answer works as well as the address.
  const std::string saved = server.folder() + "/feed.json";
  std::ofstream(saved) << Feed({kDraw98, Draw97("6543210", "187654")});
  CommandResult fromFile = server.Run({"sync-draws", "--from", saved});
  EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, "added draw 2026098 of 2026-08-25: 02 05 11 19 28 30+12\n");
  EXPECT_EQ(db.Number("SELECT count(*) FROM draws WHERE issue > 2026096"), 2);
}

// What the client's ledger asks for: the draws of a range of issues with the
// announced prize of one bet of 一等奖 and 二等奖, empty until announced.
TEST(ServerDrawFeed, LedgerRouteAnswersDrawsWithTheirAnnouncedTopPrizes) {
  ServerProcess server;
  CannedServer feed;
  const std::string url = feed.Base() + kFeedPath;
  const std::string path = "/soft/qamrotix/php/jj.php";
  auto waitFor = [&](const std::string& target, const std::string& body) {
    std::string answer;
    for (int i = 0; i < 50 && (answer = server.Get(target).body) != body; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return answer;
  };
  feed.Set(kFeedPath, Feed({Draw97("", ""), kDraw96}));
  ASSERT_EQ(server.Run({"sync-draws", "--from", url}).exitCode, 0);
  const std::string unannounced = "2026095*04061421223316**|2026096*01041622263104**|2026097*03091422273201**";
  EXPECT_EQ(waitFor(path + "?qs=2026095&jz=2026099", unannounced), unannounced);
  feed.Set(kFeedPath, Feed({Draw97("6543210", "187654"), kDraw96}));
  ASSERT_EQ(server.Run({"sync-draws", "--from", url}).exitCode, 0);
  const std::string announced = "2026097*03091422273201*6543210*187654";
  EXPECT_EQ(waitFor(path + "?qs=2026097&jz=2026097", announced), announced);

  struct Case {
    std::string query, answer;
  };
  const Case cases[] = {
      {"?qs=2026098&jz=2026120", "0"},  // nothing drawn yet
      {"?qs=2026097&jz=2026096", ""},   // backwards
      {"?qs=2026097", ""},
      {"?qs=202609&jz=2026097", ""},
      {"?qs=2026O97&jz=2026097", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const HttpAnswer answer = server.Get(path + c.query);
    EXPECT_EQ(answer.status, 200) << c.query;
    EXPECT_EQ(answer.body, c.answer) << c.query;
  }
  // At most 200 draws an answer, oldest first: the client asks on from the last.
  const std::string many = server.Get(path + "?qs=2003001&jz=2026097").body;
  EXPECT_EQ(std::count(many.begin(), many.end(), '|'), 199);
  EXPECT_TRUE(many.starts_with("2003001*")) << many.substr(0, 40);
}

TEST(ServerDrawFeed, AContradictingOrMalformedAnswerWritesNothing) {
  ServerProcess server;
  CannedServer feed;
  const std::string url = feed.Base() + kFeedPath;
  const std::string otherNumbers =
      R"j({"code":"2026096","date":"2026-08-20(四)","red":"01,04,16,22,26,32","blue":"04"})j";
  const std::string otherDate = R"j({"code":"2026096","date":"2026-08-19(三)","red":"01,04,16,22,26,31","blue":"04"})j";
  const std::string unsound = R"j({"code":"2026097","date":"2026-08-23(日)","red":"03,09,14,22,27,34","blue":"01"})j";
  CannedServer::Answer failing;
  failing.status = 503;
  failing.body = "busy";
  struct Case {
    const char* name;
    CannedServer::Answer answer;
    std::string message;  // part of stderr
  };
  const Case cases[] = {
      {"other numbers for a stored issue",
       CannedServer::Answer{200, Feed({Draw97("1", "2"), otherNumbers}), {}},
       "draw 2026096 of the feed"},
      {"another date for a stored issue",
       CannedServer::Answer{200, Feed({Draw97("1", "2"), otherDate}), {}},
       "2026-08-19"},
      {"not JSON", CannedServer::Answer{200, "<html>维护中</html>", {}}, "not JSON"},
      {"a draw that is not sound", CannedServer::Answer{200, Feed({unsound, kDraw96}), {}}, "draw 2026097"},
      {"a refused query", CannedServer::Answer{200, R"j({"state":1,"message":"系统繁忙"})j", {}}, "系统繁忙"},
      {"an HTTP failure", failing, "HTTP status 503"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed.Set(kFeedPath, c.answer);
    CommandResult result = server.Run({"sync-draws", "--from", url});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was written"), std::string::npos) << result.err;
    Database db(server.db());
    EXPECT_EQ(db.Number("SELECT max(issue) FROM draws"), 2026096);
    EXPECT_EQ(db.Number("SELECT count(*) FROM prize_grades") + db.Number("SELECT count(*) FROM draw_prizes"), 0);
  }
  CommandResult missing = server.Run({"sync-draws", "--from", server.folder() + "/none.json"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
  EXPECT_EQ(server.Run({"sync-draws"}).exitCode, 2);
}

TEST(ServerDrawFeed, AnnouncedAmountsShowInTheTicketCheckTheHomePageAndTheRecord) {
  ServerProcess server;
  CannedServer feed;
  // 一等奖 announced, 二等奖 not yet.
  feed.Set(kFeedPath, Feed({Draw97("6543210", ""), kDraw96}));
  ASSERT_EQ(server.Run({"sync-draws", "--from", feed.Base() + kFeedPath}).exitCode, 0);
  // A recorded pick that hit every number of 2026097.
  Database db(server.db());
  db.Run("DELETE FROM picks WHERE issue = 2026097");
  db.Run("INSERT INTO picks(issue, depth, reds, blue) VALUES(2026097, 36, '03 09 14 22 27 32', 1)");
  for (int i = 0; i < 50 && LatestPastDraw(server).rfind("2026097", 0) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const std::string tickets = "03+09+14+22+27+32%2B01%0A03+09+14+22+27+32%2B02";
  const std::string checked = server.Get("/kj/?t=" + tickets + "&issue=2026097").body;
  for (const char* part : {"<td>一等奖</td><td>1</td><td>6543210</td><td>6543210</td>",
                           "<td>二等奖</td><td>1</td><td>浮动</td><td>浮动</td>",
                           "中奖 2 注，奖金 6543210 元，另有一、二等奖"})
    EXPECT_NE(checked.find(part), std::string::npos) << part;
  // Another draw, whose amounts nobody told, stays floating.
  const std::string older = server.Get("/kj/?t=01+04+16+22+26+31%2B04&issue=2026096").body;
  EXPECT_NE(older.find("<td>一等奖</td><td>1</td><td>浮动</td><td>浮动</td>"), std::string::npos) << older;

  CommandResult cli =
      server.Run({"check-ticket", "--issue", "2026097", "03 09 14 22 27 32+01", "03 09 14 22 27 32+02"});
  EXPECT_EQ(cli.exitCode, 0) << cli.err;
  for (const char* part : {"一等奖 1 x 6543210 = 6543210 yuan",
                           "二等奖 1 (浮动: floating prize)",
                           "prizes with the announced amounts: 6543210 yuan (and floating prizes not announced yet)"})
    EXPECT_NE(cli.out.find(part), std::string::npos) << part << "\n" << cli.out;

  const std::string home = server.Get("/").body;
  for (const char* part : {"奖池 2,296,445,434 元",
                           "<td>一等奖</td><td>7</td><td>6,543,210</td>",
                           "<td>二等奖</td><td>102</td><td>未公布</td>"})
    EXPECT_NE(home.find(part), std::string::npos) << part;

  const std::string record = server.Get("/news/news.php?class2=81").body;
  EXPECT_NE(record.find("<td>一等奖</td><td>1</td><td>按开奖公告</td><td>6543210</td>"), std::string::npos);
  EXPECT_NE(record.find("奖金共 65432"), std::string::npos);
}

TEST(ServerDrawFeed, AServedServerPicksUpANewDrawByItself) {
  ServerProcess server;
  CannedServer feed;
  // Down at first: the server keeps serving and tries again.
  CannedServer::Answer down;
  down.status = 500;
  feed.Set(kFeedPath, down);
  server.Stop();
  server.SetServeArgs({"--sync-draws", feed.Base() + kFeedPath, "--test-sync-seconds", "1"});
  server.Start();
  ASSERT_TRUE(feed.WaitForRequests(1, 20000));
  EXPECT_EQ(LatestPastDraw(server), "2026096*01041622263104*2026-08-20");
  feed.Set(kFeedPath, Feed({Draw97("6543210", "187654"), kDraw96}));
  bool served = false;
  for (int i = 0; i < 200 && !served; ++i) {
    served = LatestPastDraw(server) == "2026097*03091422273201*2026-08-23";
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(served) << server.Log();
  const std::string home = server.Get("/").body;
  EXPECT_NE(home.find("2026097"), std::string::npos);
  EXPECT_NE(server.Log().find("HTTP status 500; trying again later"), std::string::npos) << server.Log();
  EXPECT_NE(server.Log().find("draw feed: added draw 2026097"), std::string::npos) << server.Log();
  server.Stop();
  EXPECT_EQ(server.lastExitCode(), 0);
}

TEST(ServerDrawFeed, TwoInstancesSyncingTheSameFeedStoreEachDrawOnce) {
  CannedServer feed;
  feed.Set(kFeedPath, Feed({kDraw98, Draw97("6543210", "187654"), kDraw96}));
  const std::vector<std::string> sync = {"--sync-draws", feed.Base() + kFeedPath, "--test-sync-seconds", "1"};
  ServerProcess first;
  first.Stop();
  first.SetServeArgs(sync);
  first.Start();
  ServerProcess second(first, sync);
  const std::string newest = "2026098*02051119283012*2026-08-25";
  for (int i = 0; i < 100 && (LatestPastDraw(first) != newest || LatestPastDraw(second) != newest); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(LatestPastDraw(first), newest);
  EXPECT_EQ(LatestPastDraw(second), newest);
  ASSERT_TRUE(feed.WaitForRequests(4, 20000));  // both have looked again since
  Database db(first.db());
  EXPECT_EQ(db.Number("SELECT count(*) FROM draws WHERE issue > 2026096"), 2);
  EXPECT_EQ(db.Number("SELECT count(*) FROM prize_grades"), 4);
  EXPECT_EQ(db.Number("SELECT count(*) FROM draw_prizes"), 1);
  for (const ServerProcess* server : {&first, &second})
    EXPECT_EQ(server->Log().find("trying again later"), std::string::npos) << server->Log();
  const std::string added = first.Log() + second.Log();
  EXPECT_NE(added.find("draw feed: added draw 2026098"), std::string::npos) << added;
  EXPECT_EQ(added.find("draw feed: added draw 2026098"), added.rfind("draw feed: added draw 2026098")) << added;
}

}  // namespace
}  // namespace qxtest
