// The maker's website served by the real server: every page with its facts
// against a small history with recorded picks, the downloads folder, and
// what the site refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "server/store.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

namespace fs = std::filesystem;

// Thirty draws two days apart from 2026-01-01; draw i has the reds
// i+1, i+6, ..., i+26 (mod 33) and the blue i % 16 + 1.
std::vector<qx::Draw> FixtureDraws() {
  std::vector<qx::Draw> draws;
  const long first = *qx::DayNumber("2026-01-01");
  for (int i = 0; i < 30; ++i) {
    qx::Draw draw;
    draw.issue = 2026001 + i;
    draw.date = qx::DateFromDayNumber(first + 2 * i);
    for (int k = 0; k < 6; ++k) draw.reds[k] = (i + 5 * k) % 33 + 1;
    std::sort(draw.reds.begin(), draw.reds.end());
    draw.blue = i % 16 + 1;
    draws.push_back(draw);
  }
  return draws;
}

// A pick with `reds` of the draw's reds, the rest from outside it, and the
// draw's blue or another one.
qx::Pick PickHitting(const qx::Draw& draw, int reds, bool blue) {
  qx::Pick pick;
  std::vector<int> numbers(draw.reds.begin(), draw.reds.begin() + reds);
  for (int n = 1; numbers.size() < 6; ++n)
    if (std::find(draw.reds.begin(), draw.reds.end(), n) == draw.reds.end()) numbers.push_back(n);
  std::sort(numbers.begin(), numbers.end());
  std::copy(numbers.begin(), numbers.end(), pick.reds.begin());
  pick.blue = blue ? draw.blue : draw.blue % 16 + 1;
  return pick;
}

struct RecordedCase {
  int index;  // into FixtureDraws()
  int reds;
  bool blue;
};
// 5+1 (三等奖 3000), 4+0 (五等奖 10), 2+1 (六等奖 5), 6+1 (一等奖, floating).
const RecordedCase kRecorded[] = {{2, 5, true}, {3, 4, false}, {5, 2, true}, {29, 6, true}};

// Replaces the server's database with the fixture: each pick is recorded
// while its issue is still undrawn, as the server does; one more is offered
// after its draw and must be refused.
void UseFixture(ServerProcess& server) {
  server.Stop();
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(server.db() + suffix);
  auto store = qx::OpenSqliteStore(server.db());
  const auto draws = FixtureDraws();
  for (size_t i = 0; i < draws.size(); ++i) {
    for (const RecordedCase& c : kRecorded)
      if (size_t(c.index) == i) store->RecordPick(draws[i].issue, 36, PickHitting(draws[i], c.reds, c.blue));
    store->AddDraws({draws[i]});
  }
  store->RecordPick(draws[10].issue, 36, PickHitting(draws[10], 6, true));  // after its draw: refused
  qx::Pick pending;
  pending.reds = {2, 4, 6, 8, 10, 12};
  pending.blue = 7;
  store->RecordPick(2026031, 36, pending);
  store.reset();
  server.Start();
}

// The table row of an issue on a record page.
std::string RowOf(const std::string& html, int issue) {
  size_t at = html.find("<td>" + std::to_string(issue) + "期");
  if (at == std::string::npos) return "";
  return html.substr(at, html.find("</tr>", at) - at);
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

void ExpectSitePage(const HttpAnswer& answer, const std::string& what) {
  EXPECT_EQ(answer.status, 200) << what;
  EXPECT_EQ(answer.headers.at("content-type"), "text/html; charset=utf-8") << what;
  EXPECT_EQ(answer.body.rfind("<!DOCTYPE html>\n<html lang=\"zh-CN\">", 0), 0u) << what;
  EXPECT_NE(answer.body.find("<meta charset=\"utf-8\">"), std::string::npos) << what;
  EXPECT_NE(answer.body.find("理性购彩"), std::string::npos) << what;
  EXPECT_NE(answer.body.find("<link rel=\"stylesheet\" href=\"/site.css\">"), std::string::npos) << what;
  EXPECT_EQ(answer.body.find("<script"), std::string::npos) << what;
}

TEST(Site, RecordCountsOnlyPicksRecordedBeforeTheirDraw) {
  ServerProcess server;
  UseFixture(server);
  const std::string record = "/news/news.php?class2=81";
  HttpAnswer first = server.Get(record);
  ExpectSitePage(first, record);
  const std::string& html = first.body;
  // Four recorded picks: 5+4+2+6 red hits, three blue hits.
  EXPECT_NE(html.find("共 4 期在开奖前记录的精选推荐"), std::string::npos);
  EXPECT_NE(html.find("<td>平均每注红球命中</td><td>4.250</td><td>1.091</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>蓝球命中率</td><td>0.7500</td><td>0.0625</td>"), std::string::npos);
  // 2 yuan a pick; 3000 + 10 + 5 fixed, the 6+1 floating and left out.
  EXPECT_NE(html.find("投入 4 注 × 2 元 = 8 元，固定奖金共 3015 元，回报率 37687.5%（另有一、二等奖 1 注"),
            std::string::npos);
  EXPECT_NE(html.find("<svg"), std::string::npos);
  // The whole-history backtest of the fixture's draws.
  EXPECT_NE(html.find("对 2026002 期至 2026030 期的每一期"), std::string::npos);

  // Newest first: the pending pick, then the draws from the first recorded
  // one on; 29 rows over two pages.
  EXPECT_LT(html.find("2026031期"), html.find("2026030期"));
  EXPECT_NE(RowOf(html, 2026031).find("已记录，待开奖"), std::string::npos);
  std::string latest = RowOf(html, 2026030);
  EXPECT_EQ(Count(latest, "ball r hit"), 12u) << latest;  // drawn six and the six hits
  EXPECT_EQ(Count(latest, "ball b hit"), 2u);
  EXPECT_EQ(latest.find("开奖后回算"), std::string::npos);
  EXPECT_NE(RowOf(html, 2026029).find("开奖后回算"), std::string::npos);
  EXPECT_NE(html.find("class2=81&amp;page=2"), std::string::npos);
  EXPECT_EQ(RowOf(html, 2026011), "");  // on page two

  HttpAnswer second = server.Get(record + "&page=2");
  ExpectSitePage(second, "page 2");
  struct Case {
    int issue;
    size_t redHitsInPick;
    bool blueHit;
    bool recomputed;
  };
  const Case rows[] = {{2026003, 5, true, false}, {2026004, 4, false, false}, {2026006, 2, true, false},
                       {2026011, 0, false, true},  // offered after its draw: not recorded
                       {2026005, 0, false, true}};
  for (const Case& c : rows) {
    std::string row = RowOf(second.body, c.issue);
    ASSERT_FALSE(row.empty()) << c.issue;
    EXPECT_EQ(row.find("开奖后回算") != std::string::npos, c.recomputed) << c.issue;
    if (!c.recomputed) {
      EXPECT_EQ(Count(row, "ball r hit"), 6 + c.redHitsInPick) << c.issue;
      EXPECT_EQ(Count(row, "ball b hit"), c.blueHit ? 2u : 1u) << c.issue;
    }
  }
  EXPECT_EQ(RowOf(second.body, 2026002), "");  // before the first recorded pick
  // A page past the end shows the last one; garbage shows the first.
  EXPECT_EQ(server.Get(record + "&page=99").body, second.body);
  EXPECT_EQ(server.Get(record + "&page=x%3C").body, first.body);
}

TEST(Site, PagesTheClientOpensAnswerWithTheirFacts) {
  ServerProcess server;
  struct Case {
    std::string target;
    std::vector<std::string> facts;
  };
  const Case cases[] = {
      {"/", {"第 2026096 期（2026-08-20）", "共有 3493 期开奖号码", "三等奖</td><td>5+1</td><td>3000 元",
             "六等奖</td><td>2+1、1+1、0+1</td><td>5 元", "浮动", "/static/main_window.png", "每周二、四、日晚开奖"}},
      {"/news/news.php?class2=81", {"服务器记录的推荐还没有开奖", "已记录，待开奖", "开奖后回算", "全部历史回测",
                                    "对 2003002 期至 2026096 期", "3492 注"}},
      {"/news/80.html", {"<b>20%</b>", "只能有一笔申请中的提现", "整数元，至少 1 元", "不是可以依靠的收入来源"}},
  };
  for (const Case& c : cases) {
    HttpAnswer answer = server.Get(c.target);
    ExpectSitePage(answer, c.target);
    for (const std::string& fact : c.facts) EXPECT_NE(answer.body.find(fact), std::string::npos) << c.target << ": " << fact;
  }
  // The page's sub-requests.
  struct Asset {
    std::string target;
    std::string type;
  };
  const Asset assets[] = {{"/site.css", "text/css; charset=utf-8"},
                          {"/favicon.svg", "image/svg+xml"},
                          {"/static/main_window.png", "image/png"}};
  for (const Asset& asset : assets) {
    HttpAnswer answer = server.Get(asset.target);
    EXPECT_EQ(answer.status, 200) << asset.target;
    EXPECT_EQ(answer.headers["content-type"], asset.type) << asset.target;
    EXPECT_GT(answer.body.size(), 100u) << asset.target;
  }
  EXPECT_EQ(server.Get("/static/main_window.png").body.substr(1, 3), "PNG");
}

TEST(Site, ServesTheDownloadsFolderAndNothingBeyondIt) {
  ServerProcess server;
  const std::string folder = server.folder() + "/downloads";
  // Before the folder exists the notice's file is missing, and said so.
  std::string home = server.Get("/").body;
  EXPECT_NE(home.find("下载目录中暂时没有文件"), std::string::npos);
  EXPECT_EQ(server.Get("/soft/qamrotix/qamrotix4.2.zip").status, 404);

  fs::create_directories(folder + "/sub");
  std::string bytes("PK\x03\x04\0\0binary\xff\r\n", 16);
  std::ofstream(folder + "/qamrotix4.2.zip", std::ios::binary) << bytes;
  std::ofstream(folder + "/qamrotix_4.2_amd64.deb", std::ios::binary) << "!<arch>\n";
  std::ofstream(folder + "/.hidden", std::ios::binary) << "secret";
  std::ofstream(folder + "/sub/inner.txt", std::ios::binary) << "inner";
  std::ofstream(server.folder() + "/outside.txt", std::ios::binary) << "outside";

  HttpAnswer zip = server.Get("/soft/qamrotix/qamrotix4.2.zip");
  EXPECT_EQ(zip.status, 200);
  EXPECT_EQ(zip.headers["content-type"], "application/zip");
  EXPECT_EQ(zip.headers["content-length"], std::to_string(bytes.size()));
  EXPECT_EQ(zip.body, bytes);
  HttpAnswer deb = server.Get("/soft/qamrotix/qamrotix_4.2_amd64.deb");
  EXPECT_EQ(deb.headers["content-type"], "application/vnd.debian.binary-package");
  EXPECT_EQ(deb.body, "!<arch>\n");
  std::string head = RawExchange(server.port(), "HEAD /soft/qamrotix/qamrotix4.2.zip HTTP/1.1\r\nHost: x\r\n"
                                                "Connection: close\r\n\r\n");
  EXPECT_NE(head.find("Content-Length: " + std::to_string(bytes.size())), std::string::npos) << head;
  EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "");

  // A file replaced on disk is served anew.
  std::ofstream(folder + "/qamrotix4.2.zip", std::ios::binary | std::ios::trunc) << "new bytes, longer than before";
  EXPECT_EQ(server.Get("/soft/qamrotix/qamrotix4.2.zip").body, "new bytes, longer than before");

  const char* refused[] = {"/soft/qamrotix/.hidden", "/soft/qamrotix/sub/inner.txt", "/soft/qamrotix/sub",
                           "/soft/qamrotix/../outside.txt", "/soft/qamrotix/..%2Foutside.txt",
                           "/soft/qamrotix/%2e%2e/outside.txt", "/soft/qamrotix/", "/soft/qamrotix/test.db",
                           "/soft/other/qamrotix4.2.zip", "/nothing", "/news/news.php?class2=80",
                           "/news/news.php", "/news/81.html", "/index.php"};
  for (const char* target : refused) EXPECT_EQ(server.Get(target).status, 404) << target;

  // The home page links the notice's file with its size, and lists the folder.
  home = server.Get("/").body;
  EXPECT_NE(home.find("<a href=\"" + server.Base() + "/soft/qamrotix/qamrotix4.2.zip\">qamrotix4.2.zip</a>（29 B"),
            std::string::npos)
      << home;
  EXPECT_NE(home.find("<a href=\"/soft/qamrotix/qamrotix_4.2_amd64.deb\">"), std::string::npos);
  EXPECT_EQ(home.find(".hidden"), std::string::npos);
  // The client endpoints under the same folder are unchanged.
  EXPECT_EQ(server.Get("/soft/qamrotix/bbxx_win.php").body,
            "Qalmor双色球荐号器 最新版本v4.2，修正了已知问题。下载地址：" + server.Base() +
                "/soft/qamrotix/qamrotix4.2.zip。");
}

TEST(Site, DownloadsFolderIsASettingOfServe) {
  ServerProcess server;
  const std::string other = server.folder() + "/elsewhere";
  fs::create_directories(other);
  std::ofstream(other + "/qamrotix4.2.zip", std::ios::binary) << "from elsewhere";
  EXPECT_EQ(server.Get("/soft/qamrotix/qamrotix4.2.zip").status, 404);
  server.Stop();
  server.extraServeArgs = {"--downloads", other};
  server.Start();
  EXPECT_EQ(server.Get("/soft/qamrotix/qamrotix4.2.zip").body, "from elsewhere");
}

}  // namespace
}  // namespace qxtest
