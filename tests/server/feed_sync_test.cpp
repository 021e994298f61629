// sync-draws and serve --sync-draws against a fake feed on 127.0.0.1: new
// draws and their prizes stored, nothing stored from a contradicting or
// malformed answer, amounts filled later, and a served server picking a new
// draw up by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "server/core/draws.h"
#include "tests/server/database_access.h"
#include "tests/support/canned_server.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

// The bundled history ends with these two draws.
const char kDraw95[] = R"j({"code":"2026095","date":"2026-08-18(二)","red":"04,06,14,21,22,33","blue":"16"})j";
// The feed's date carries a weekday suffix in parentheses after the ISO date. The stored and
// served date is the plain ISO part, as the past-draw answers below show. Numbers arrive as
// zero-padded strings.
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
// Dated 2026-08-25, after the 2026-08-24 that the hostile-answer test takes as today by default.
const char kDraw98[] = R"j({"code":"2026098","date":"2026-08-25(二)","red":"02,05,11,19,28,30","blue":"12"})j";

// The answer of the feed: draws newest first.
std::string Feed(const std::vector<std::string>& newestFirst) {
  // Wraps the items in the state-0 envelope of a successful query, in the order given, which is
  // newest first.
  std::string out = R"j({"state":0,"message":"查询成功","result":[)j";
  for (size_t i = 0; i < newestFirst.size(); ++i) out += (i ? "," : "") + newestFirst[i];
  return out + "]}";
}

// Requested with or without a query string; the canned server answers on the path.
const char kFeedPath[] = "/cwlgzw/ssq/findDrawNotice";

// The past-draw answer lists the newest draw first, so the text before the first '|' is the newest
// record. If there is no '|', the whole body is returned.
std::string LatestPastDraw(const ServerProcess& server) {
  const std::string body = server.Get("/soft/qamrotix/php/index.php?zh=&mm=&sc=").body;
  return body.substr(0, body.find('|'));
}

TEST(ServerDrawFeed, SyncDrawsAddsNewDrawsWithTheirPrizesAndFillsAmountsLater) {
  ServerProcess server;
  CannedServer feed;
  const std::string url = feed.Base() + kFeedPath + "?name=ssq&issueCount=30";
  feed.Set(kFeedPath, Feed({Draw97("", ""), kDraw96, kDraw95}));

  // The bundled history already ends with 2026095 and 2026096, so only 2026097 is new and
  // reported.
  CommandResult first = server.Run({"sync-draws", "--from", url});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, "added draw 2026097 of 2026-08-23: 03 09 14 22 27 32+01\n");
  ASSERT_EQ(feed.Requests().size(), 1u);
  const auto request = feed.Requests()[0];
  EXPECT_EQ(request.target, std::string(kFeedPath) + "?name=ssq&issueCount=30");
  // The request must carry a browser-like User-Agent and a Referer of the feed's base with a
  // trailing slash.
  EXPECT_NE(request.Header("User-Agent").find("Mozilla/5.0"), std::string::npos);
  EXPECT_EQ(request.Header("Referer"), feed.Base() + "/");

  Database db(server.db());
  // coalesce turns NULL winners or amounts into -1, so unannounced figures are visible in the
  // rows.
  auto grades = [&db] {
    return db.Rows(
        "SELECT issue || ':' || type || ':' || coalesce(winners, -1) || ':' || coalesce(yuan_per_bet, -1) "
        "FROM prize_grades ORDER BY issue, type");
  };
  // The empty amounts of tiers 1 and 2 and both empty fields of tier 7 are NULL, while tier 3's
  // figures are stored as given.
  EXPECT_EQ(grades(),
            (std::vector<std::string>{"2026097:1:7:-1", "2026097:2:102:-1", "2026097:3:1500:3000", "2026097:7:-1:-1"}));
  EXPECT_EQ(db.Rows("SELECT issue || ':' || pool_yuan || ':' || sales_yuan FROM draw_prizes"),
            std::vector<std::string>{"2026097:2296445434:412345678"});
  // A running server serves it within its refresh.
  for (int i = 0; i < 50 && LatestPastDraw(server) != "2026097*03091422273201*2026-08-23"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The loop above gives the running server up to 5 s to read the new draw from the database
  // without a restart.
  EXPECT_EQ(LatestPastDraw(server), "2026097*03091422273201*2026-08-23");

  // The amounts announced later fill what was empty; a known figure stays.
  feed.Set(kFeedPath, Feed({Draw97("6543210", "187654"), kDraw96}));
  CommandResult filled = server.Run({"sync-draws", "--from", url});
  ASSERT_EQ(filled.exitCode, 0) << filled.err;
  // Only the NULL amounts are filled; tier 3's 3000 and the winner counts stay as stored.
  EXPECT_EQ(filled.out, "filled the prizes of draw 2026097\n");
  EXPECT_EQ(grades(),
            (std::vector<std::string>{"2026097:1:7:6543210",
                                      "2026097:2:102:187654",
                                      "2026097:3:1500:3000",
                                      "2026097:7:-1:-1"}));
  // An unchanged feed is not a failure: the exit code is 0 with its own message.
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
  // Polls for up to 200 × 100 ms and returns the last answer, so a timeout shows what was served
  // instead.
  auto waitFor = [&](const std::string& target, const std::string& body) {
    std::string answer;
    // Up to 20 s: a loaded machine may take a few of the server's 2 s reloads.
    for (int i = 0; i < 200 && (answer = server.Get(target).body) != body; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return answer;
  };
  feed.Set(kFeedPath, Feed({Draw97("", ""), kDraw96}));
  ASSERT_EQ(server.Run({"sync-draws", "--from", url}).exitCode, 0);
  // Each record is issue*digits*first-tier amount*second-tier amount, with both empty until
  // announced. The range runs to 2026099 but lists only the issues that are drawn.
  const std::string unannounced = "2026095*04061421223316**|2026096*01041622263104**|2026097*03091422273201**";
  EXPECT_EQ(waitFor(path + "?qs=2026095&jz=2026099", unannounced), unannounced);
  feed.Set(kFeedPath, Feed({Draw97("6543210", "187654"), kDraw96}));
  ASSERT_EQ(server.Run({"sync-draws", "--from", url}).exitCode, 0);
  // The amounts are those of one bet, as filled by the second sync.
  const std::string announced = "2026097*03091422273201*6543210*187654";
  EXPECT_EQ(waitFor(path + "?qs=2026097&jz=2026097", announced), announced);

  struct Case {
    std::string query, answer;
  };
  // A range wholly beyond the stored draws answers "0". A reversed range, a missing end, a
  // six-digit issue, a letter O in place of a zero, and no query each answer an empty body, all
  // with status 200.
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

// In every case the whole answer is refused: exit 1, stderr names the cause and says nothing was
// written, the newest stored draw stays 2026096, and no prize rows appear. That holds even though
// each answer carries a sound new 2026097.
TEST(ServerDrawFeed, AContradictingOrMalformedAnswerWritesNothing) {
  ServerProcess server;
  CannedServer feed;
  const std::string url = feed.Base() + kFeedPath;
  // Differs from the stored 2026096 only in its last red, 32 for 31.
  const std::string otherNumbers =
      R"j({"code":"2026096","date":"2026-08-20(四)","red":"01,04,16,22,26,32","blue":"04"})j";
  // Differs from the stored 2026096 only in its date, a day earlier.
  const std::string otherDate = R"j({"code":"2026096","date":"2026-08-19(三)","red":"01,04,16,22,26,31","blue":"04"})j";
  // Red 34 is outside 1..33.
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
    // Checked after each case, so one refusal cannot hide a write made by another.
    EXPECT_EQ(db.Number("SELECT max(issue) FROM draws"), 2026096);
    EXPECT_EQ(db.Number("SELECT count(*) FROM prize_grades") + db.Number("SELECT count(*) FROM draw_prizes"), 0);
  }
  // A missing file fails with exit 1. Running without --from gives exit 2, distinct from a failed
  // sync.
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
  // The issue holds only this pick afterwards: all six reds and blue 1, which is the drawn blue
  // 01.
  db.Run("DELETE FROM picks WHERE issue = 2026097");
  db.Run("INSERT INTO picks(issue, depth, reds, blue) VALUES(2026097, 36, '03 09 14 22 27 32', 1)");
  // Waits until the running server serves 2026097 before the pages are asked for it.
  for (int i = 0; i < 50 && LatestPastDraw(server).rfind("2026097", 0) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // URL-encoded: '+' is a space, %2B a literal '+', %0A a newline. That makes two tickets with the
  // drawn reds, one with the drawn blue 01 and one with blue 02.
  const std::string tickets = "03+09+14+22+27+32%2B01%0A03+09+14+22+27+32%2B02";
  const std::string checked = server.Get("/kj/?t=" + tickets + "&issue=2026097").body;
  // Tier 1 shows its announced amount; tier 2, with no amount stored, shows the floating marker in
  // both amount cells.
  for (const char* part : {"<td>一等奖</td><td>1</td><td>6543210</td><td>6543210</td>",
                           "<td>二等奖</td><td>1</td><td>浮动</td><td>浮动</td>",
                           "中奖 2 注，奖金 6543210 元，另有一、二等奖"})
    EXPECT_NE(checked.find(part), std::string::npos) << part;
  // Another draw, whose amounts nobody told, stays floating.
  const std::string older = server.Get("/kj/?t=01+04+16+22+26+31%2B04&issue=2026096").body;
  EXPECT_NE(older.find("<td>一等奖</td><td>1</td><td>浮动</td><td>浮动</td>"), std::string::npos) << older;

  // The command-line check reports the same two tiers and the same total as the web page.
  CommandResult cli =
      server.Run({"check-ticket", "--issue", "2026097", "03 09 14 22 27 32+01", "03 09 14 22 27 32+02"});
  EXPECT_EQ(cli.exitCode, 0) << cli.err;
  for (const char* part : {"一等奖 1 x 6543210 = 6543210 yuan",
                           "二等奖 1 (浮动: floating prize)",
                           "prizes with the announced amounts: 6543210 yuan (and floating prizes not announced yet)"})
    EXPECT_NE(cli.out.find(part), std::string::npos) << part << "\n" << cli.out;

  // The home page groups the pool and amounts with commas and shows tier 2's winner count with the
  // unannounced marker.
  const std::string home = server.Get("/").body;
  for (const char* part : {"奖池 2,296,445,434 元",
                           "<td>一等奖</td><td>7</td><td>6,543,210</td>",
                           "<td>二等奖</td><td>102</td><td>未公布</td>"})
    EXPECT_NE(home.find(part), std::string::npos) << part;

  const std::string record = server.Get("/news/news.php?class2=81").body;
  EXPECT_NE(record.find("<td>一等奖</td><td>1</td><td>按开奖公告</td><td>6543210</td>"), std::string::npos);
  // A prefix of the total, matched whatever follows it.
  EXPECT_NE(record.find("奖金共 65432"), std::string::npos);
}

// The server is restarted with a one-second sync period against a feed that first answers 500.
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
  // The first look has failed (not merely arrived) before the feed mends.
  ASSERT_TRUE(server.WaitForLog("HTTP status 500; trying again later", 20000)) << server.Log();
  // While the feed is down, the server still serves the bundled newest draw.
  EXPECT_EQ(LatestPastDraw(server), "2026096*01041622263104*2026-08-20");
  feed.Set(kFeedPath, Feed({Draw97("6543210", "187654"), kDraw96}));
  bool served = false;
  // Up to 20 s for a later attempt to add 2026097 and the server to serve it.
  for (int i = 0; i < 200 && !served; ++i) {
    served = LatestPastDraw(server) == "2026097*03091422273201*2026-08-23";
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(served) << server.Log();
  const std::string home = server.Get("/").body;
  EXPECT_NE(home.find("2026097"), std::string::npos);
  EXPECT_TRUE(server.WaitForLog("draw feed: added draw 2026097", 20000)) << server.Log();
  server.Stop();
  // Stop must end the server with exit code 0 even though its sync loop was running.
  EXPECT_EQ(server.lastExitCode(), 0);
}

// The second process is built from the first and so shares its database. Both sync the same feed
// every second, and each row must still be stored once.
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
  // Four requests mean both have asked again after adding, and a repeat look must add nothing.
  ASSERT_TRUE(feed.WaitForRequests(4, 20000));  // both have looked again since
  Database db(first.db());
  EXPECT_EQ(db.Number("SELECT count(*) FROM draws WHERE issue > 2026096"), 2);
  // Only 2026097 carries prize grades (four) and a pool (one row), because kDraw98 has neither.
  EXPECT_EQ(db.Number("SELECT count(*) FROM prize_grades"), 4);
  EXPECT_EQ(db.Number("SELECT count(*) FROM draw_prizes"), 1);
  // Neither server logged a retry, so a draw already stored by the other was not treated as a
  // failure.
  for (const ServerProcess* server : {&first, &second})
    EXPECT_EQ(server->Log().find("trying again later"), std::string::npos) << server->Log();
  const std::string added = first.Log() + second.Log();
  EXPECT_NE(added.find("draw feed: added draw 2026098"), std::string::npos) << added;
  // The first and last occurrence coincide, so exactly one of the two logged adding 2026098.
  EXPECT_EQ(added.find("draw feed: added draw 2026098"), added.rfind("draw feed: added draw 2026098")) << added;
}

// A draw of the feed as the publisher writes it.
std::string FeedItem(const std::string& code, const std::string& date, const std::string& red, const std::string& blue,
                     const std::string& extra = "") {
  // extra is spliced before the closing brace, so it must begin with a comma.
  return R"j({"code":")j" + code + R"j(","date":")j" + date + R"j(","red":")j" + red + R"j(","blue":")j" + blue +
         R"j(")j" + extra + "}";
}

// 2026097 with one prize grade of the given figures and a pool.
std::string Draw97With(const std::string& type, const std::string& winners, const std::string& money,
                       const std::string& pool = "2296445434") {
  // Builds 2026097 with a single prize grade of the given figures, for cases that check one rule
  // at a time.
  return FeedItem("2026097",
                  "2026-08-23(日)",
                  "03,09,14,22,27,32",
                  "01",
                  R"j(,"poolmoney":")j" + pool + R"j(","prizegrades":[{"type":)j" + type + R"j(,"typenum":")j" +
                      winners + R"j(","typemoney":")j" + money + R"j("}])j");
}

// Each hostile answer must be refused with exit 1 and nothing written, and no stderr may carry the
// internal service's marker. An honest answer through a same-host redirect must then add both
// draws.
TEST(ServerDrawFeed, HostileAnswersAreRefusedWithNothingWrittenAndTheHonestOneAddsTheRealDraws) {
  ServerProcess server;
  CannedServer feed;
  // Every answer of this server carries the marker text, and the test also checks that it never
  // receives a request.
  CannedServer secret;  // a service of the server's own network
  secret.Set("/", R"j({"state":1,"message":"internal-secret-12345 and more"})j");
  const std::string url = feed.Base() + kFeedPath;
  // 600 draws on every day after 2026096, each following the one before.
  std::string many;
  {
    // 600 consecutive daily draws after 2026096, numbered as in IssueFollows: +1 within a year, or
    // year*1000+1 when the year changes. Each is prepended so the list stays newest first. The
    // case's day of 2030-01-01 puts them all before today, so only their count is refused.
    qx::Draw previous{2026096, "2026-08-20", {}, 0};
    for (int i = 0; i < 600; ++i) {
      const std::string date = qx::DateFromDayNumber(*qx::DayNumber(previous.date) + 1);
      const int issue = date.substr(0, 4) != previous.date.substr(0, 4) ? std::stoi(date.substr(0, 4)) * 1000 + 1
                                                                        : previous.issue + 1;
      many = FeedItem(std::to_string(issue), date, "01,02,03,04,05,06", "07") + (i ? "," : "") + many;
      previous = qx::Draw{issue, date, {}, 0};
    }
  }

  struct Case {
    const char* name;
    CannedServer::Answer answer;
    std::string message;             // part of stderr
    // Each case's today, passed as --test-today.
    std::string day = "2026-08-24";  // taken as today: 2026098 is dated after it
  };
  auto ok = [](const std::string& body) { return CannedServer::Answer{200, body, {}}; };
  CannedServer::Answer offHost;
  offHost.status = 302;
  offHost.headers = {{"Location", "http://localhost:" + std::to_string(secret.Port()) + "/"}};
  // The feed's own host but the internal service's port, which also counts as leaving the host.
  CannedServer::Answer otherPort;
  otherPort.status = 302;
  otherPort.headers = {{"Location", secret.Base() + "/"}};
  const Case cases[] = {
      {"a draw dated after today",
       ok(Feed({FeedItem("2026097", "2026-08-25", "03,09,14,22,27,32", "01"), kDraw96})),
       "skipped draw 2026097 of 2026-08-25: it is dated 2026-08-25, after today (2026-08-24 in China)"},
      {"a gap",
       ok(Feed({FeedItem("2026098", "2026-08-23", "03,09,14,22,27,32", "01"), kDraw96})),
       "the draws between 2026096 and 2026098 are missing"},
      {"a far issue",
       ok(Feed({FeedItem("2099001", "2099-01-04", "03,09,14,22,27,32", "01"), kDraw96})),
       "skipped draw 2099001"},
      {"too many draws", ok(Feed({many})), "the answer would add 600 draws; one answer adds at most 500", "2030-01-01"},
      {"a prize beyond the game's cap",
       ok(Feed({Draw97With("1", "7", "999999999999999"), kDraw96})),
       "一等奖 of 999999999999999 yuan a bet is over the game's cap of 10000000"},
      {"a zero-winner tier that pays",
       ok(Feed({Draw97With("1", "0", "5000000"), kDraw96})),
       "一等奖 has 0 winners but pays 5000000 yuan a bet"},
      {"a fixed tier at another amount",
       ok(Feed({Draw97With("3", "10", "30000"), kDraw96})),
       "三等奖 of 30000 yuan a bet is not its fixed 3000"},
      {"a redirect off the feed's host", offHost, "it redirects off its host, to http://localhost:"},
      {"a redirect to another port of the host", otherPort, "it redirects off its host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed.Set(kFeedPath, c.answer);
    CommandResult result = server.Run({"sync-draws", "--test-today", c.day, "--from", url});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("internal-secret"), std::string::npos) << result.err;
    Database db(server.db());
    EXPECT_EQ(db.Number("SELECT max(issue) FROM draws"), 2026096);
    EXPECT_EQ(db.Number("SELECT count(*) FROM prize_grades") + db.Number("SELECT count(*) FROM draw_prizes"), 0);
  }
  EXPECT_TRUE(secret.Requests().empty()) << "a redirect off the feed's host was followed";

  // A refusal quotes the feed's own words short and escaped.
  feed.Set(kFeedPath, ok(R"j({"state":1,"message":"internal-secret-12345\u001b[2J and a long tail"})j"));
  CommandResult refused = server.Run({"sync-draws", "--from", url});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("the feed refused the query: internal-secret-12345\\x1B[2…"), std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("long tail"), std::string::npos) << refused.err;

  // A redirect within the feed's host is followed.
  CannedServer::Answer moved;
  moved.status = 301;
  moved.headers = {{"Location", "/moved"}};
  feed.Set(kFeedPath, moved);
  feed.Set("/moved", Feed({kDraw98, Draw97("6543210", "187654"), kDraw96}));
  CommandResult honest = server.Run({"sync-draws", "--from", url});
  EXPECT_EQ(honest.exitCode, 0) << honest.err;
  // Both draws are added and reported oldest first.
  EXPECT_EQ(honest.out,
            "added draw 2026097 of 2026-08-23: 03 09 14 22 27 32+01\n"
            "added draw 2026098 of 2026-08-25: 02 05 11 19 28 30+12\n");
  Database db(server.db());
  EXPECT_EQ(db.Number("SELECT yuan_per_bet FROM prize_grades WHERE issue = 2026097 AND type = 1"), 6543210);

  // A feed that now disagrees with a stored amount writes nothing, not even
  // a new draw, and says so.
  const std::string d99 = FeedItem("2026099", "2026-08-27", "01,02,03,04,05,06", "07");
  feed.Set("/moved", Feed({d99, kDraw98, Draw97("6543211", "187654"), kDraw96}));
  CommandResult disagreeing = server.Run({"sync-draws", "--from", url});
  EXPECT_EQ(disagreeing.exitCode, 1);
  EXPECT_NE(disagreeing.err.find("draw 2026097 of the feed disagrees with the stored prizes: 一等奖 per bet: the "
                                 "feed says 6543211, the store holds 6543210"),
            std::string::npos)
      << disagreeing.err;
  EXPECT_EQ(db.Number("SELECT max(issue) FROM draws"), 2026098);
}

TEST(ServerDrawFeed, AMissingDrawIsAddedLaterInItsPlace) {
  ServerProcess server;
  CannedServer feed;
  const std::string url = feed.Base() + kFeedPath;
  const std::string d99 = FeedItem("2026099", "2026-08-27", "01,02,03,04,05,06", "07");
  const std::string d100 = FeedItem("2026100", "2026-08-30", "07,08,09,10,11,12", "08");
  // The feed lists 2026098 and 2026100 but not 2026099: the run up to
  // 2026098 goes in, 2026100 is skipped and named.
  feed.Set(kFeedPath, Feed({d100, kDraw98, Draw97("", ""), kDraw96}));
  CommandResult first = server.Run({"sync-draws", "--from", url});
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_EQ(first.out,
            "added draw 2026097 of 2026-08-23: 03 09 14 22 27 32+01\n"
            "added draw 2026098 of 2026-08-25: 02 05 11 19 28 30+12\n");
  EXPECT_NE(first.err.find("skipped draw 2026100 of 2026-08-30: it does not follow draw 2026098: the draws between "
                           "2026098 and 2026100 are missing"),
            std::string::npos)
      << first.err;

  // add-draw refuses the gap too, unless told to leave it.
  const std::vector<std::string> add100 = {"add-draw", "2026100", "2026-08-30", "7", "8", "9", "10", "11", "12", "8"};
  CommandResult refused = server.Run(add100);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("the draws between 2026098 and 2026100 are missing (add the missing draws first, or "
                             "give --allow-gap to leave the gap)"),
            std::string::npos)
      << refused.err;
  // --allow-gap goes right after the command name.
  std::vector<std::string> allowed = add100;
  allowed.insert(allowed.begin() + 1, "--allow-gap");
  CommandResult gap = server.Run(allowed);
  EXPECT_EQ(gap.exitCode, 0) << gap.err;
  EXPECT_NE(gap.out.find("left a gap: the draws between 2026098 and 2026100 are missing"), std::string::npos)
      << gap.out;

  // The missing draw comes later, from the feed, into its place.
  feed.Set(kFeedPath, Feed({d100, d99, kDraw98}));
  CommandResult filled = server.Run({"sync-draws", "--from", url});
  EXPECT_EQ(filled.exitCode, 0) << filled.err;
  EXPECT_EQ(filled.out, "added draw 2026099 of 2026-08-27: 01 02 03 04 05 06+07\n");
  Database db(server.db());
  EXPECT_EQ(db.Rows("SELECT issue FROM draws WHERE issue > 2026096 ORDER BY issue"),
            (std::vector<std::string>{"2026097", "2026098", "2026099", "2026100"}));

  // add-draw fills a gap in its place the same way.
  const std::vector<std::string> add102 =
      {"add-draw", "--allow-gap", "2026102", "2026-09-03", "1", "2", "3", "4", "5", "6", "9"};
  ASSERT_EQ(server.Run(add102).exitCode, 0);
  CommandResult add101 = server.Run({"add-draw", "2026101", "2026-09-01", "1", "2", "3", "4", "5", "6", "1"});
  EXPECT_EQ(add101.exitCode, 0) << add101.err;
  EXPECT_EQ(server.Run({"add-draw", "2026101", "2026-09-01", "1", "2", "3", "4", "5", "6", "1"}).exitCode, 1);
  EXPECT_EQ(db.Number("SELECT count(*) FROM draws WHERE issue BETWEEN 2026097 AND 2026102"), 6);
  // A served server shows the filled draws in order, once it has read the
  // last of them (it may have refreshed between the two commands).
  const auto past = [&server] { return server.Get("/soft/qamrotix/php/index.php?zh=&mm=&sc=").body; };
  // "|2026101*" only appears once another record precedes it, so the loop waits until the server
  // has read 2026102 as well.
  for (int i = 0; i < 200 && past().find("|2026101*") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string served = past();
  // rfind at position 0 tests that the served list starts with 2026102, 2026101 and then 2026100.
  EXPECT_EQ(served.rfind("2026102*01020304050609*2026-09-03|2026101*01020304050601*2026-09-01|2026100*", 0), 0u)
      << served.substr(0, 120);
}

TEST(ServerDrawFeed, FixPrizeAndFixDrawChangeOneValueAndLogTheOldOne) {
  ServerProcess server;
  CannedServer feed;
  feed.Set(kFeedPath, Feed({Draw97("6543210", "187654"), kDraw96}));
  ASSERT_EQ(server.Run({"sync-draws", "--from", feed.Base() + kFeedPath}).exitCode, 0);
  Database db(server.db());
  auto grades = [&db] {
    return db.Rows(
        "SELECT type || ':' || coalesce(winners, -1) || ':' || coalesce(yuan_per_bet, -1) "
        "FROM prize_grades WHERE issue = 2026097 ORDER BY type");
  };
  const std::vector<std::string> before = grades();

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string output;  // part of stdout, or of stderr on failure
  };
  // Refused in turn: an amount over the cap, tier 3 off its fixed amount, an absent draw, a
  // non-numeric tier (usage, exit 2), a correction of an absent draw, a date that does not come
  // after 2026096's, and a date after the given today.
  const Case refused[] = {
      {{"fix-prize", "2026097", "1", "10000001"}, 1, "over the game's cap of 10000000"},
      {{"fix-prize", "2026097", "3", "2999"}, 1, "not its fixed 3000"},
      {{"fix-prize", "2026200", "1", "5000000"}, 1, "no draw 2026200"},
      {{"fix-prize", "2026097", "x", "5000000"}, 2, "TIER"},
      {{"fix-draw", "2026098", "2026-08-25", "1", "2", "3", "4", "5", "6", "7"}, 1, "no draw 2026098"},
      {{"fix-draw", "2026097", "2026-08-20", "1", "2", "3", "4", "5", "6", "7"}, 1, "out of order"},
      {{"fix-draw", "--test-today", "2026-08-22", "2026097", "2026-08-23", "1", "2", "3", "4", "5", "6", "7"},
       1,
       "after today"},
  };
  for (const Case& c : refused) {
    CommandResult result = server.Run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << result.err;
    EXPECT_NE(result.err.find(c.output), std::string::npos) << result.err;
  }
  // No refusal changed a grade or logged a correction.
  EXPECT_EQ(grades(), before);
  EXPECT_EQ(db.Number("SELECT count(*) FROM corrections"), 0);

  CommandResult prize = server.Run({"fix-prize", "2026097", "1", "5000000"});
  EXPECT_EQ(prize.exitCode, 0) << prize.err;
  EXPECT_EQ(prize.out, "draw 2026097 一等奖 a bet was 6543210 yuan, is now 5000000 yuan\n");
  EXPECT_EQ(grades(), (std::vector<std::string>{"1:7:5000000", "2:102:187654", "3:1500:3000", "7:-1:-1"}));
  // Each correction stores the draw, what changed, and the old and new values as text.
  EXPECT_EQ(db.Rows("SELECT issue || '|' || what || '|' || old_value || '|' || new_value FROM corrections"),
            std::vector<std::string>{"2026097|一等奖 per bet|6543210|5000000"});
  // The feed's next word agrees with the correction or is reported.
  CommandResult resync = server.Run({"sync-draws", "--from", feed.Base() + kFeedPath});
  EXPECT_EQ(resync.exitCode, 1);
  EXPECT_NE(resync.err.find("the feed says 6543210, the store holds 5000000"), std::string::npos) << resync.err;

  // Changes the last red to 33 and the blue to 02. Both the old and the new draw are printed, and
  // logged as one row of text.
  CommandResult draw = server.Run({"fix-draw", "2026097", "2026-08-23", "3", "9", "14", "22", "27", "33", "2"});
  EXPECT_EQ(draw.exitCode, 0) << draw.err;
  EXPECT_EQ(draw.out,
            "draw 2026097 was 2026-08-23: 03 09 14 22 27 32+01\n"
            "draw 2026097 is now 2026-08-23: 03 09 14 22 27 33+02\n");
  EXPECT_EQ(db.Rows("SELECT old_value || '>' || new_value FROM corrections WHERE what = 'draw'"),
            std::vector<std::string>{"2026-08-23 03 09 14 22 27 32+01>2026-08-23 03 09 14 22 27 33+02"});
  // A running server serves the corrected draw.
  for (int i = 0; i < 200 && LatestPastDraw(server) != "2026097*03091422273302*2026-08-23"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(LatestPastDraw(server), "2026097*03091422273302*2026-08-23");
}

}  // namespace
}  // namespace qxtest
