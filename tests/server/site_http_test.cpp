// The maker's website served by the real server: every page with its facts
// against a small history with recorded picks, the downloads folder, and
// what the site refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "server/core/server_text.h"
#include "server/store/store.h"
#include "tests/support/server_process.h"
#include "tests/support/form_post.h"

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
  size_t at = html.find(">" + std::to_string(issue) + "期");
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
  const Case rows[] = {{2026003, 5, true, false},
                       {2026004, 4, false, false},
                       {2026006, 2, true, false},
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
      {"/",
       {"第 2026096 期（2026-08-20）",
        "共有 3493 期开奖号码",
        "三等奖</td><td>5+1</td><td>3000 元",
        "六等奖</td><td>2+1、1+1、0+1</td><td>5 元",
        "浮动",
        "/static/main_window.png",
        "每周二、四、日晚开奖"}},
      {"/news/news.php?class2=81",
       {"服务器记录的推荐还没有开奖",
        "已记录，待开奖",
        "开奖后回算",
        "全部历史回测",
        "对 2003002 期至 2026096 期",
        "3492 注"}},
      {"/news/80.html", {"<b>20%</b>", "只能有一笔申请中的提现", "整数元，至少 1 元", "不是可以依靠的收入来源"}},
  };
  for (const Case& c : cases) {
    HttpAnswer answer = server.Get(c.target);
    ExpectSitePage(answer, c.target);
    for (const std::string& fact : c.facts)
      EXPECT_NE(answer.body.find(fact), std::string::npos) << c.target << ": " << fact;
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
    EXPECT_EQ(answer.headers["cache-control"], "public, max-age=3600") << asset.target;
    EXPECT_GT(answer.body.size(), 100u) << asset.target;
  }
  EXPECT_EQ(server.Get("/static/main_window.png").body.substr(1, 3), "PNG");
}

TEST(Site, RebatesPageStatesTheShareCreditUses) {
  ServerProcess server;
  for (const char* bad : {"1.5", "-0.1", "nan", "x", "", "0.1234567", "1e-1"})
    EXPECT_EQ(server.Run({"set-rebate-share", bad}).exitCode, 2) << bad;
  EXPECT_NE(server.Get("/news/80.html").body.find("<b>20%</b>"), std::string::npos);
  ASSERT_EQ(server.Run({"set-rebate-share", "0.15"}).exitCode, 0);
  EXPECT_NE(server.Get("/news/80.html").body.find("<b>15%</b>"), std::string::npos);

  // An inviter and the member it invited; a payment of 100 yuan.
  const std::string login = "/payjs/dl.php?";
  ASSERT_EQ(server.Get(login + Pair("boss", "pw1") + "&lx=qamrotix").body.substr(0, 2), "cg");
  ASSERT_EQ(server.Get(login + Pair("kid", "pw2") + "&lx=qamrotix").body.substr(0, 2), "cg");
  ASSERT_EQ(server.Get("/payjs/zc.php?" + Pair("kid", "pw2") + "&lx=qamrotix&yqzh=" + Cred("boss") + "&cz=yq")
                .body.substr(0, 2),
            "cg");
  CommandResult configured = server.Run({"credit", "kid", "100"});
  EXPECT_NE(configured.out.find("rebate 15 yuan to boss"), std::string::npos) << configured.out << configured.err;
  CommandResult given = server.Run({"credit", "--share", "0.3", "kid", "100"});
  EXPECT_NE(given.out.find("rebate 30 yuan to boss"), std::string::npos) << given.out << given.err;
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
  EXPECT_EQ(zip.headers["content-disposition"], "attachment; filename=\"qamrotix4.2.zip\"");
  EXPECT_EQ(zip.headers["cache-control"], "no-cache");
  HttpAnswer deb = server.Get("/soft/qamrotix/qamrotix_4.2_amd64.deb");
  EXPECT_EQ(deb.headers["content-type"], "application/vnd.debian.binary-package");
  EXPECT_EQ(deb.body, "!<arch>\n");
  std::string head = RawExchange(server.port(),
                                 "HEAD /soft/qamrotix/qamrotix4.2.zip HTTP/1.1\r\nHost: x\r\n"
                                 "Connection: close\r\n\r\n");
  EXPECT_NE(head.find("Content-Length: " + std::to_string(bytes.size())), std::string::npos) << head;
  EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "");

  // A file replaced on disk is served anew.
  std::ofstream(folder + "/qamrotix4.2.zip", std::ios::binary | std::ios::trunc) << "new bytes, longer than before";
  EXPECT_EQ(server.Get("/soft/qamrotix/qamrotix4.2.zip").body, "new bytes, longer than before");

  const char* refused[] = {"/soft/qamrotix/.hidden",
                           "/soft/qamrotix/sub/inner.txt",
                           "/soft/qamrotix/sub",
                           "/soft/qamrotix/../outside.txt",
                           "/soft/qamrotix/..%2Foutside.txt",
                           "/soft/qamrotix/%2e%2e/outside.txt",
                           "/soft/qamrotix/",
                           "/soft/qamrotix/test.db",
                           "/soft/other/qamrotix4.2.zip",
                           "/nothing",
                           "/news/news.php?class2=80",
                           "/news/news.php",
                           "/news/81.html",
                           "/index.php"};
  for (const char* target : refused) EXPECT_EQ(server.Get(target).status, 404) << target;

  // The home page links the notice's file with its size, and lists the folder:
  // Windows first, then Debian, then the rest, each with the SHA-256 of what
  // a download gets.
  std::ofstream(folder + "/qamrotix-4.2-setup.exe", std::ios::binary) << "MZ";
  std::ofstream(folder + "/aaa-notes.txt", std::ios::binary) << "notes";
  home = server.Get("/").body;
  EXPECT_NE(home.find("<a href=\"" + server.Base() + "/soft/qamrotix/qamrotix4.2.zip\">qamrotix4.2.zip</a>（29 B"),
            std::string::npos)
      << home;
  const std::pair<const char*, const char*> rows[] = {
      {"qamrotix-4.2-setup.exe\">qamrotix-4.2-setup.exe</a> <span class=\"tag\">Windows</span>",
       "9b8db510ef42b8ed54a3712636fda55a4f8cfcd5493e20b74ab00cd4f3979f2d"},
      {"qamrotix4.2.zip\">qamrotix4.2.zip</a> <span class=\"tag\">Windows</span>",
       "f64e3211b0b1d2b5ffabe3e66b177e71c20de51375942e942d0cd86f6c5a0aa5"},
      {"qamrotix_4.2_amd64.deb\">qamrotix_4.2_amd64.deb</a> <span class=\"tag\">Debian/Ubuntu</span>",
       "f0a17a43c74d2fe5474fa2fd29c8f14799e777d7d75a2cc4d11c20a6e7b161c5"},
      {"aaa-notes.txt\">aaa-notes.txt</a> <span class=\"nowrap\">", nullptr},
  };
  size_t previous = 0;
  for (const auto& [row, hash] : rows) {
    size_t at = home.find(std::string("<li><a href=\"/soft/qamrotix/") + row);
    ASSERT_NE(at, std::string::npos) << row << home;
    EXPECT_GT(at, previous) << row;
    previous = at;
    if (hash) {
      EXPECT_EQ(home.substr(home.find("<code class=\"hash\">", at) + 19, 64), hash) << row;
    }
  }
  EXPECT_EQ(home.find(".hidden"), std::string::npos);
  // The client endpoints under the same folder are unchanged.
  EXPECT_EQ(server.Get("/soft/qamrotix/bbxx_win.php").body,
            "Qalmor双色球荐号器 最新版本v4.2，修正了已知问题。下载地址：" + server.Base() +
                "/soft/qamrotix/qamrotix4.2.zip。");
}

// The status line, the named header and the body of a raw answer.
struct RawAnswer {
  std::string status, header, body;
};
RawAnswer Split(const std::string& raw, const std::string& header) {
  RawAnswer out;
  const size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return out;
  out.status = raw.substr(0, raw.find("\r\n"));
  const std::string head = raw.substr(0, end + 2), name = "\r\n" + header + ": ";
  const size_t at = head.find(name);
  if (at != std::string::npos) out.header = head.substr(at + name.size(), head.find("\r\n", at + 2) - at - name.size());
  out.body = raw.substr(end + 4);
  return out;
}

TEST(Site, ABrokenDownloadResumesFromAByteRange) {
  ServerProcess server;
  const std::string folder = server.folder() + "/downloads";
  fs::create_directories(folder);
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += char('a' + i % 26);
  std::ofstream(folder + "/qamrotix-4.2-setup.exe", std::ios::binary) << bytes;
  auto get = [&](const std::string& range) {
    return RawExchange(server.port(),
                       "GET /soft/qamrotix/qamrotix-4.2-setup.exe HTTP/1.1\r\nHost: x\r\n" + range +
                           "Connection: close\r\n\r\n");
  };
  const std::string whole = get("");
  EXPECT_NE(whole.find("\r\nAccept-Ranges: bytes\r\n"), std::string::npos) << whole;
  EXPECT_EQ(Split(whole, "Content-Length").body, bytes);

  const struct {
    const char* range;
    const char* status;
    const char* contentRange;
    size_t from, count;
  } cases[] = {
      {"bytes=600-", "HTTP/1.1 206 Partial Content", "bytes 600-999/1000", 600, 400},
      {"bytes=10-19", "HTTP/1.1 206 Partial Content", "bytes 10-19/1000", 10, 10},
      {"bytes=-1", "HTTP/1.1 206 Partial Content", "bytes 999-999/1000", 999, 1},
      {"bytes=1000-", "HTTP/1.1 416 Range Not Satisfiable", "bytes */1000", 0, 0},
      {"bytes=0-1,5-6", "HTTP/1.1 200 OK", "", 0, 1000},
  };
  for (const auto& c : cases) {
    const std::string raw = get(std::string("Range: ") + c.range + "\r\n");
    const RawAnswer answer = Split(raw, "Content-Range");
    EXPECT_EQ(answer.status, c.status) << c.range;
    EXPECT_EQ(answer.header, c.contentRange) << c.range;
    EXPECT_EQ(answer.body, bytes.substr(c.from, c.count)) << c.range;
    EXPECT_NE(raw.find("Content-Length: " + std::to_string(c.count) + "\r\n"), std::string::npos) << raw;
  }
  // Pages are whole whatever is asked.
  EXPECT_EQ(Split(RawExchange(server.port(),
                              "GET / HTTP/1.1\r\nHost: x\r\nRange: bytes=0-1\r\nConnection: close\r\n\r\n"),
                  "Content-Range")
                .status,
            "HTTP/1.1 200 OK");
}

TEST(Site, AReaderThatStopsReadingIsLetGo) {
  ServerProcess server;
  server.Stop();
  server.SetServeArgs({"--test-write-stall-seconds", "2"});
  server.Start();
  const std::string folder = server.folder() + "/downloads";
  fs::create_directories(folder);
  const size_t size = 64u << 20;  // far more than the socket buffers hold
  {
    std::ofstream file(folder + "/qamrotix4.2.zip", std::ios::binary);
    const std::string block(1 << 20, 'z');
    for (size_t i = 0; i < size / block.size(); ++i) file << block;
  }
  const int socket = OpenConnection(server.port());
  ASSERT_GE(socket, 0);
  const std::string request = "GET /soft/qamrotix/qamrotix4.2.zip HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(write(socket, request.data(), request.size()), ssize_t(request.size()));
  // Reads nothing for longer than the server waits for a write to move.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  // What was already on its way still arrives, then the connection ends
  // (bounded: at most 20 s of reading).
  size_t received = 0;
  bool ended = false;
  std::vector<char> buffer(1 << 16);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd wait{socket, POLLIN, 0};
    if (poll(&wait, 1, 1000) <= 0) continue;
    const ssize_t n = read(socket, buffer.data(), buffer.size());
    if (n <= 0)
      ended = true;
    else
      received += size_t(n);
  }
  close(socket);
  EXPECT_TRUE(ended) << "the stalled connection stayed open";
  EXPECT_LT(received, size / 2);
  // The server serves on.
  EXPECT_EQ(server.Get("/").status, 200);
}

TEST(Site, DownloadsServeNoLinkOutOfTheFolder) {
  ServerProcess server;
  const std::string folder = server.folder() + "/downloads";
  fs::create_directories(folder);
  const std::string outside = server.folder() + "/secret.txt";
  std::ofstream(outside, std::ios::binary) << "outside the folder";
  std::ofstream(folder + "/qamrotix4.2.zip", std::ios::binary) << "zip";
  fs::create_symlink(outside, folder + "/symlink.txt");
  fs::create_symlink("qamrotix4.2.zip", folder + "/alias.zip");  // even to a file inside
  fs::create_hard_link(outside, folder + "/hardlink.txt");
  for (const char* name : {"symlink.txt", "alias.zip", "hardlink.txt"})
    EXPECT_EQ(server.Get(std::string("/soft/qamrotix/") + name).status, 404) << name;
  EXPECT_EQ(server.Get("/soft/qamrotix/qamrotix4.2.zip").body, "zip");
  const std::string home = server.Get("/").body;
  for (const char* name : {"symlink.txt", "alias.zip", "hardlink.txt"})
    EXPECT_EQ(home.find(name), std::string::npos) << name;
}

TEST(Site, DownloadsFolderIsASettingOfServe) {
  ServerProcess server;
  const std::string other = server.folder() + "/elsewhere";
  fs::create_directories(other);
  std::ofstream(other + "/qamrotix4.2.zip", std::ios::binary) << "from elsewhere";
  EXPECT_EQ(server.Get("/soft/qamrotix/qamrotix4.2.zip").status, 404);
  server.Stop();
  server.SetServeArgs({"--downloads", other});
  server.Start();
  EXPECT_EQ(server.Get("/soft/qamrotix/qamrotix4.2.zip").body, "from elsewhere");
}

// The form encoding of a browser: a space is "+", everything else but
// letters and digits is %XX.
std::string FormEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

TEST(Site, TrendChartHasOneRowPerDrawAndTheSummaryRows) {
  ServerProcess server;
  struct Case {
    std::string query;
    size_t rows;
  };
  const Case cases[] = {{"", 30}, {"?n=30", 30}, {"?n=50", 50}, {"?n=100", 100}, {"?n=7", 30}, {"?n=%3Cb%3E", 30}};
  const std::regex issue(R"(>(20\d{5})</text>)");
  for (const Case& c : cases) {
    HttpAnswer answer = server.Get("/zst/" + c.query);
    ExpectSitePage(answer, "/zst/" + c.query);
    const std::string& html = answer.body;
    std::vector<int> issues;
    for (std::sregex_iterator it(html.begin(), html.end(), issue), end; it != end; ++it)
      issues.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(issues.size(), c.rows) << c.query;
    EXPECT_EQ(issues.back(), 2026096);  // oldest on top, the latest last
    EXPECT_TRUE(std::is_sorted(issues.begin(), issues.end()));
    // Seven balls a row, the blue ones joined by one line through every row.
    EXPECT_EQ(Count(html, "<circle"), 7 * c.rows) << c.query;
    size_t line = html.find("<polyline points=\"");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(Count(html.substr(line, html.find('"', line + 18) - line), ","), c.rows);
    for (const char* label : {"出现次数", "平均遗漏", "最大遗漏", "最大连出"})
      EXPECT_EQ(Count(html, std::string(">") + label + "</text>"), 1u) << label;
  }
  EXPECT_EQ(server.Get("/zst").status, 200);
}

TEST(Site, TicketCheckGivesBetsCostAndTiersOrNamesTheBadLine) {
  ServerProcess server;
  HttpAnswer form = server.Get("/kj/");
  ExpectSitePage(form, "/kj/");
  EXPECT_NE(form.body.find("name=\"issue\" inputmode=\"numeric\" size=\"9\" value=\"2026096\""), std::string::npos);
  EXPECT_NE(form.body.find("胆拖：胆"), std::string::npos);  // the accepted forms are stated

  // The latest draw, 2026096, is 01 04 16 22 26 31+04.
  struct Case {
    std::string tickets;
    std::string issue;
    std::vector<std::string> facts;
  };
  const Case cases[] = {
      // A 7+2 复式 hitting 5+1: 14 bets; 5+1 twice, 5+0 twice and 4+1 five times, 4+0 five times.
      {"01 04 16 22 26 02 03+04 05",
       "",
       {"<td>复式</td><td>14</td><td>28</td><td>三等奖 2 注，四等奖 7 注，五等奖 5 注</td>",
        "合计 14 注，28 元；中奖 14 注，固定奖金 7450 元",
        "展开为 14 注",
        "<li><span class=\"balls\"><span class=\"ball r hit\">01</span><span class=\"ball r\">02</span>"
        "<span class=\"ball r\">03</span><span class=\"ball r hit\">04</span><span class=\"ball r hit\">16</span>"
        "<span class=\"ball r hit\">22</span><span class=\"ball b hit\">04</span></span> 四等奖</li>"}},
      // Too many bets to list: counted only.
      {"01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20+01",
       "",
       {"<td>复式</td><td>38760</td><td>77520</td>", "共 38760 注，超过 64 注不逐一列出"}},
      {"01 04 16 22 26 31+04\n\n胆 01 04 拖 16 22 26 05 06 07+01",
       "2026096",
       {"<td>单式</td><td>1</td><td>2</td><td>一等奖 1 注</td>",
        "<td>胆拖</td><td>15</td><td>30</td>",
        "另有一、二等奖（奖金浮动",
        "<td>一等奖</td><td>1</td><td>浮动</td><td>浮动</td>"}},
      {"01 02 03 04 05 06+07", "2026001", {"第 2026001 期（2026-01-01）", "未中奖", "合计 1 注，2 元；中奖 0 注"}},
      {"01 02 03 04 05 06+07\n01 02 03+04\n<b>x</b>",
       " 2026096 ",
       {"第 2 行“01 02 03+04”：", "第 3 行“&lt;b&gt;x&lt;/b&gt;”：", "合计 1 注"}},
      {"01 02 03 04 05 06+07", "1999001", {"没有第 1999001 期的开奖号码"}},
      {"", "", {"请输入要核对的号码"}},
  };
  EXPECT_NE(form.body.find("<form method=\"post\" action=\"/kj/\">"), std::string::npos);
  for (const Case& c : cases) {
    const std::string fields = "t=" + FormEncode(c.tickets) + "&issue=" + FormEncode(c.issue);
    HttpAnswer answer = server.Get("/kj/?" + fields);
    ExpectSitePage(answer, c.tickets);
    EXPECT_EQ(answer.body.find("<b>x</b>"), std::string::npos);
    for (const std::string& fact : c.facts)
      EXPECT_NE(answer.body.find(fact), std::string::npos) << c.tickets << ": " << fact;
    // The form as the page sends it, by POST, gets the same page as the link.
    HttpAnswer posted = Post(server.port(), "/kj/", fields);
    EXPECT_EQ(posted.status, 200) << c.tickets;
    EXPECT_EQ(posted.body, answer.body) << c.tickets;
  }
  std::string many;
  for (int i = 0; i < 60; ++i) many += "01 02 03 04 05 06+07\n";
  std::string tooMany = server.Get("/kj/?t=" + FormEncode(many)).body;
  EXPECT_NE(tooMany.find("一次最多核对 50 行"), std::string::npos);
  EXPECT_NE(tooMany.find("合计 50 注"), std::string::npos);
}

TEST(Site, CheckTicketCommandReportsTiersAndBadTickets) {
  ServerProcess server;
  CommandResult good = server.Run({"check-ticket", "--issue", "2026096", "01 04 16 22 26 02 03+04 05"});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_NE(good.out.find("draw 2026096 of 2026-08-20: 01 04 16 22 26 31+04"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("ticket 1: 01 02 03 04 16 22 26+04 05  复式  14 bet(s), 28 yuan: 三等奖 2 四等奖 7 五等奖 5"),
            std::string::npos)
      << good.out;
  EXPECT_NE(good.out.find("fixed prizes 7450 yuan"), std::string::npos);

  CommandResult bad = server.Run({"check-ticket", "01 02 03 04 05 06+07", "01 02+03"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("error: ticket 2 \"01 02+03\": "), std::string::npos) << bad.err;
  EXPECT_NE(bad.out.find("total: 1 bet(s), 2 yuan"), std::string::npos);

  EXPECT_EQ(server.Run({"check-ticket", "--issue", "1999001", "01 02 03 04 05 06+07"}).exitCode, 2);
  EXPECT_EQ(server.Run({"check-ticket"}).exitCode, 2);
}

// The form of /sx/ as a browser sends it: the toggles once per chosen ball.
std::string WheelForm(int reds, const std::string& rest) {
  std::string form;
  for (int n = 1; n <= reds; ++n) form += "r=" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "&";
  return form + rest;
}

TEST(Site, WheelPageGivesAProvedWheelItsCostAndProbability) {
  ServerProcess server;
  HttpAnswer empty = server.Get("/sx/");
  ExpectSitePage(empty, "/sx/");
  EXPECT_NE(empty.body.find("<form id=\"sx\" method=\"post\" action=\"/sx/\">"), std::string::npos);
  EXPECT_NE(empty.body.find("不会改变任何一注的中奖机会"), std::string::npos);
  EXPECT_NE(empty.body.find("AC值：6 个红球两两之差"), std::string::npos);   // the definitions are stated
  EXPECT_NE(server.Get("/").body.find("href=\"/sx/\""), std::string::npos);  // linked from the home page

  // The shipped 中6保5 wheel of 10 reds: 14 bets, each with both blues.
  const std::string wheel = WheelForm(10, "b=07&b=08&g=" + FormEncode("中6保5") + "&bm=every&do=wheel");
  HttpAnswer page = Post(server.port(), "/sx/", wheel);
  ExpectSitePage(page, "/sx/ wheel");
  for (const char* fact : {"已验证：开出的 6 个红球都在所选 10 个号码中时，至少一注中 5 个（穷举 210 种开奖）",
                           "保证条件成立的概率：210 / 1107568",
                           "28 注，每注 2 元，共 56 元",
                           "（内置矩阵）",
                           "name=\"r\" value=\"10\" checked",
                           "name=\"r\" value=\"11\">",
                           "下载全部号码（14 行，文本）"})
    EXPECT_NE(page.body.find(fact), std::string::npos) << fact;
  EXPECT_EQ(Count(page.body, "<li><span class=\"balls\">"), 14u);
  // The same form as a GET link gives the same page.
  EXPECT_EQ(server.Get("/sx/?" + wheel).body, page.body);

  HttpAnswer text = Post(server.port(), "/sx/", WheelForm(10, "b=07&b=08&g=" + FormEncode("中6保5") + "&do=wheel.txt"));
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.headers["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(text.headers["content-disposition"], "attachment; filename=\"wheel.txt\"");
  const std::vector<std::string> lines = SplitText(text.body, '\n');
  ASSERT_GT(lines.size(), 14u);
  for (size_t i = 0; i < 14; ++i)
    EXPECT_TRUE(std::regex_match(lines[i], std::regex("(0\\d|10)( (0\\d|10)){5}\\+07 08"))) << lines[i];
  EXPECT_EQ(lines[14].rfind("# 旋转矩阵 中6保5：10 个红球", 0), 0u) << lines[14];
  EXPECT_NE(text.body.find("# 已验证："), std::string::npos);

  // With a 胆码 the wheel is searched now, and proved the same way.
  HttpAnswer banker = Post(server.port(), "/sx/", WheelForm(9, "g=" + FormEncode("中5保5") + "&dan=01&do=wheel"));
  EXPECT_EQ(banker.status, 200);
  EXPECT_NE(banker.body.find("（现场搜索）"), std::string::npos);
  EXPECT_NE(banker.body.find("已验证：开出的红球至少 5 个在所选 9 个号码中、胆码全部开出"), std::string::npos);
  EXPECT_NE(banker.body.find("实心红球为胆码"), std::string::npos);
}

TEST(Site, WheelPageFiltersAndNamesWhatIsWrong) {
  ServerProcess server;
  struct Case {
    std::string form;
    int status;
    std::string fact;
  };
  const Case cases[] = {
      // 10 reds, 5 odd: C(5,3)·C(5,3) bets with three odd reds.
      {WheelForm(10, "odd=3&do=filter"), 200, "从 210 注中保留 100 注"},
      {WheelForm(10, "sum=21-21&do=filter"), 200, "从 210 注中保留 1 注"},
      {WheelForm(10, "dan=01+02&sha=10&do=filter"), 200, "从 210 注中保留 35 注"},  // C(7,4)
      {"do=filter&sum=21", 200, "从 1107568 注中保留 1 注"},
      {WheelForm(10, "sum=120-90&do=filter"), 400, "和值要写成一个数或“下限-上限”"},
      {WheelForm(10, "zones=3:3:1&do=filter"), 400, "区间比“3:3:1”要写成三个相加为 6 的数"},
      {WheelForm(10, "g=" + FormEncode("中7保5") + "&do=wheel"), 400, "保证类型只有 中6保5、"},
      {WheelForm(10, "dan=11&do=wheel"), 400, "胆码必须在所选红球之中"},
      {WheelForm(6, "do=wheel"), 400, "中6保5要选 7–20 个红球，现在选了 6 个"},
      {WheelForm(10, "dan=%3Cb%3Ex&do=wheel"), 400, "胆码：“&lt;”不是号码"},
      {WheelForm(10, "b=00&do=wheel"), 400, "蓝球：蓝球0不在01-16之间"},
      {WheelForm(10, "dan=20&do=filter"), 400, "胆码必须在所选红球之中"},
      // A full-width digit is quoted whole, a broken byte as U+FFFD.
      {WheelForm(10, "dan=%EF%BC%91&do=wheel"), 400, "胆码：“１”不是号码"},
      {WheelForm(10, "dan=%EF&do=wheel"), 400, "胆码：“\uFFFD”不是号码"},
  };
  for (const Case& c : cases) {
    HttpAnswer answer = Post(server.port(), "/sx/", c.form);
    EXPECT_EQ(answer.status, c.status) << c.form;
    if (c.status == 200) ExpectSitePage(answer, c.form);
    EXPECT_EQ(answer.headers["content-type"], "text/html; charset=utf-8") << c.form;
    EXPECT_NE(answer.body.find(c.fact), std::string::npos) << c.form << "\n" << c.fact;
    EXPECT_EQ(answer.body.find("<b>"), std::string::npos) << c.form;
  }
  // Bets without a blue are no tickets: the page does not offer them to the
  // ticket check as they are.
  const std::string noBlue = Post(server.port(), "/sx/", WheelForm(10, "do=wheel")).body;
  EXPECT_NE(noBlue.find("这些号码还没有蓝球"), std::string::npos);
  EXPECT_EQ(noBlue.find("可整段粘贴"), std::string::npos);
  EXPECT_NE(Post(server.port(), "/sx/", WheelForm(10, "b=07&do=wheel")).body.find("可整段粘贴"), std::string::npos);
  // Broken UTF-8 typed into the ticket check comes back as U+FFFD, never as
  // the stray bytes.
  const std::string echoed = server.Get("/kj/?t=01+02%FF%EF%BC&issue=2026096").body;
  EXPECT_TRUE(qx::IsValidUtf8(echoed));
  EXPECT_NE(echoed.find("01 02\uFFFD"), std::string::npos) << echoed;
  // The whole game unfiltered lists a hundred bets and offers the rest as text.
  HttpAnswer all = Post(server.port(), "/sx/", "do=filter");
  EXPECT_NE(all.body.find("共 1107568 注，下面列出前 100 注"), std::string::npos);
  EXPECT_EQ(Count(all.body, "<li><span class=\"balls\">"), 100u);
}

TEST(Site, TooLargeOrMalformedRequestsGetAPageSayingWhatToDo) {
  ServerProcess server;
  const std::string bigForm = "t=" + std::string(70 * 1024, '1') + "&issue=";
  struct Case {
    std::string bytes;
    std::string statusLine;
    std::string fact;  // in the page
  };
  const Case cases[] = {
      {"POST /kj/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(bigForm.size()) + "\r\n\r\n" + bigForm,
       "HTTP/1.1 413",
       "请减少每次核对的行数"},
      {"GET /kj/?t=" + std::string(9000, '1') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400", "请用页面上的表单提交"},
      {"POST /kj/ HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\nt=1",
       "HTTP/1.1 400",
       "请回到表单重新填写"},
      {"POST /sx/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\nr=%zz",
       "HTTP/1.1 400",
       "请回到表单重新填写"},
      {"POST /sx/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: "
       "chunked\r\n\r\n10000\r\n" +
           std::string(0x10000, 'a') + "\r\n10000\r\n" + std::string(0x10000, 'a') + "\r\n0\r\n\r\n",
       "HTTP/1.1 413",
       "请减少所填的号码和条件"},
  };
  for (const Case& c : cases) {
    const std::string raw = RawExchange(server.port(), c.bytes);
    HttpAnswer answer = ParseAnswer(raw);
    EXPECT_EQ(raw.substr(0, c.statusLine.size()), c.statusLine) << c.bytes.substr(0, 60);
    EXPECT_EQ(answer.headers["content-type"], "text/html; charset=utf-8") << c.bytes.substr(0, 60);
    EXPECT_NE(answer.body.find(c.fact), std::string::npos) << c.bytes.substr(0, 60);
    EXPECT_NE(answer.body.find("lang=\"zh-CN\""), std::string::npos);
  }
  // A form within the limit goes through: 45 KB of escaped blank lines and one bet.
  HttpAnswer fits =
      Post(server.port(), "/kj/", "t=" + FormEncode(std::string(15 * 1024, '\n') + "01 02 03 04 05 06+07"));
  EXPECT_EQ(fits.status, 200);
  EXPECT_NE(fits.body.find("合计 1 注"), std::string::npos);

  // The client's endpoints answer as they always did, byte for byte.
  const std::string bare =
      "HTTP/1.1 400 Bad Request\r\nServer: qamrotix\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: "
      "close\r\nContent-Length: 11\r\n\r\nbad request";
  for (
      const std::string& bytes : std::vector<std::string>{
          "GET /payjs/dl.php?zh=" + std::string(9000, 'A') + " HTTP/1.1\r\nHost: x\r\n\r\n",
          "POST /payjs/dl.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
          "3\r\n\r\nzh=",
          "GET /payjs/fh.php HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"})
    EXPECT_EQ(RawExchange(server.port(), bytes), bare) << bytes.substr(0, 40);
  EXPECT_EQ(RawExchange(server.port(), "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").substr(0, 12),
            "HTTP/1.1 405");
  EXPECT_EQ(server.Get("/payjs/fh.php").status, 200);
}

// One request on a connection of its own from a loopback address standing
// for a client; the server closes after its answer.
int Send(int port, const std::string& target, const std::string& source) {
  const int socket = OpenConnection(port, source);
  const std::string bytes = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  if (socket >= 0 && write(socket, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    close(socket);
    return -1;
  }
  return socket;
}

bool Answered(int socket) {
  pollfd wait{socket, POLLIN, 0};
  return poll(&wait, 1, 0) > 0;
}

// The whole answer, read until the server closes (at most 30 s).
std::string ReadAnswer(int socket) {
  std::string raw;
  char buffer[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{socket, POLLIN, 0};
    if (poll(&wait, 1, 200) <= 0) continue;
    const ssize_t n = read(socket, buffer, sizeof buffer);
    if (n <= 0) break;
    raw.append(buffer, size_t(n));
  }
  close(socket);
  return raw;
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

TEST(Site, PagesThatCostCpuHaveABoundedLaneOfTheirOwn) {
  ServerProcess server;
  server.Stop();
  // One thread, two waiting, two per client; each page holds the lane 3 s.
  server.SetServeArgs({"--test-heavy-lane", "1,2,2,3000"});
  server.Start();
  const int port = server.port();
  const std::string a = "127.0.0.2", b = "127.0.0.3", c = "127.0.0.4";
  const int running = Send(port, "/zst/?n=30", a);
  Pause();
  const int waiting = Send(port, "/kj/?t=01+02+03+04+05+06%2B07", a);
  Pause();
  const int third = Send(port, "/zst/", a);  // a third of one client
  Pause();
  const int other = Send(port, "/zst/?n=50", b);
  Pause();
  const int full = Send(port, "/sx/", c);  // nothing left for anyone
  struct Refused {
    int socket;
    const char* todo;
  };
  for (const Refused& refused : {Refused{third, "请过几秒刷新本页"}, Refused{full, "请过几秒再提交一次"}}) {
    const std::string raw = ReadAnswer(refused.socket);
    EXPECT_EQ(raw.substr(0, 12), "HTTP/1.1 503");
    EXPECT_NE(raw.find("服务器繁忙"), std::string::npos);
    EXPECT_NE(raw.find(refused.todo), std::string::npos) << raw;
  }
  // Members and data requests do not wait for the lane: the blocking pool
  // (the forecast page), and the network threads (past draws, the home page
  // and other pages).
  EXPECT_EQ(server.Get("/soft/qamrotix/php/ycjg.php", "", c).status, 200);
  EXPECT_EQ(server.Get("/soft/qamrotix/php/index.php?zh=&mm=1&sc=36", "", c).status, 200);
  EXPECT_EQ(server.Get("/", "", c).status, 200);
  EXPECT_FALSE(Answered(running)) << "the requests above waited for the heavy lane";
  // What the lane took is answered in turn.
  for (int taken : {running, waiting, other}) {
    const std::string raw = ReadAnswer(taken);
    EXPECT_EQ(raw.substr(0, 12), "HTTP/1.1 200");
    EXPECT_NE(raw.find("</html>"), std::string::npos);
  }
  EXPECT_EQ(server.Get("/zst/", "", c).status, 200);  // room again
}

TEST(Site, APageWhoseClientLeftIsNotWorkedOut) {
  ServerProcess server;
  server.Stop();
  server.SetServeArgs({"--test-heavy-lane", "1,4,4,1500"});
  server.Start();
  const int stayed = Send(server.port(), "/kj/?t=01+02+03+04+05+06%2B07&issue=stayed", "");
  Pause();
  const int left = Send(server.port(), "/kj/?t=01+02+03+04+05+06%2B07&issue=left", "");
  Pause();
  close(left);  // gone while it waits behind the first
  EXPECT_EQ(ReadAnswer(stayed).substr(0, 12), "HTTP/1.1 200");
  // The lane reaches it 1.5 s later and only logs it (the request log is
  // written out in the background).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string log;
  while (std::chrono::steady_clock::now() < deadline && log.find("issue=left") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    log = server.Log();
  }
  const size_t line = log.find("issue=left");
  ASSERT_NE(line, std::string::npos) << log;
  const std::string logged = log.substr(line, log.find('\n', line) - line);
  EXPECT_NE(logged.find(" 499 "), std::string::npos) << logged;
  EXPECT_NE(log.find("issue=stayed 200 "), std::string::npos) << log;
}

// Waits (bounded) until `count` of the sockets have something to read and
// gives which.
std::vector<int> AnsweredOf(const std::vector<int>& sockets, size_t count) {
  std::vector<int> answered;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (answered.size() < count && std::chrono::steady_clock::now() < deadline) {
    answered.clear();
    std::vector<pollfd> waits;
    for (int socket : sockets) waits.push_back({socket, POLLIN, 0});
    poll(waits.data(), waits.size(), 100);
    for (const pollfd& wait : waits)
      if (wait.revents) answered.push_back(wait.fd);
  }
  return answered;
}

// The metrics listener's port, from the server's log.
int MetricsPort(const ServerProcess& server) {
  std::smatch found;
  const std::string log = server.Log();
  if (!std::regex_search(log, found, std::regex("metrics on http://127\\.0\\.0\\.1:(\\d+)"))) return 0;
  return std::stoi(found[1]);
}

// Waits (bounded) until the metrics page shows series at value.
bool WaitForGauge(int metricsPort, const std::string& series, int value) {
  const std::string line = series + " " + std::to_string(value) + "\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (qxtest::Get(metricsPort, "/metrics").body.find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(Site, TheLaneServesANewVisitorWhileAnotherFloodsIt) {
  ServerProcess server;
  server.Stop();
  // One thread, two waiting, three per client; each page holds the lane 3 s,
  // long enough that the flood's pages still fill it when the newcomer asks.
  server.SetServeArgs({"--test-heavy-lane", "1,2,3,3000", "--metrics-listen", "127.0.0.1:0"});
  server.Start();
  const int port = server.port();
  const int metrics = MetricsPort(server);
  ASSERT_GT(metrics, 0) << server.Log();
  // The flood's first page runs before the rest arrive (the lane's thread
  // runs at a lower priority and may start late on a busy machine).
  std::vector<int> flood{Send(port, "/zst/?flood=0", "127.0.0.2")};
  ASSERT_TRUE(WaitForGauge(metrics, "qamrotix_heavy_lane_running", 1));
  for (int i = 1; i < 5; ++i) flood.push_back(Send(port, "/zst/?flood=" + std::to_string(i), "127.0.0.2"));
  // Two are refused at once (past the flood's share of three), so its other
  // two fill the waiting places.
  ASSERT_GE(AnsweredOf(flood, 2).size(), 2u);
  // A newcomer's page is taken all the same, and answered after at most one
  // more of the flood's: the flood's newest waiting page gives way.
  const int visitor = Send(port, "/zst/?visitor", "127.0.0.3");
  const std::string page = ReadAnswer(visitor);
  EXPECT_EQ(page.substr(0, 12), "HTTP/1.1 200");
  int served = 0, refused = 0;
  for (int socket : flood) {
    const std::string raw = ReadAnswer(socket);
    served += raw.starts_with("HTTP/1.1 200");
    refused += raw.starts_with("HTTP/1.1 503") && raw.find("服务器繁忙") != std::string::npos;
  }
  EXPECT_EQ(served, 2);
  EXPECT_EQ(refused, 3);
}

// The text of every bet of the whole game with all 16 blues: 200,000 lines
// of 66 bytes, about 13.2 MB.
std::string LargestDownload() {
  std::string target = "/sx/?do=filter.txt";
  for (int blue = 1; blue <= 16; ++blue) target += "&b=" + std::string(blue < 10 ? "0" : "") + std::to_string(blue);
  return target;
}

TEST(Site, TextDownloadsThatNobodyReadsHoldNoMoreThanTheirBudget) {
  ServerProcess server;
  server.Stop();
  // Room for two of the largest downloads in all, one per client.
  server.SetServeArgs({"--test-text-download-memory", "30000000,14000000"});
  server.Start();
  const int port = server.port();
  const std::string download = LargestDownload();
  // Each socket buffer holds far less than the text, so the server keeps
  // the rest for as long as the client does not read.
  const int first = Send(port, download, "127.0.0.2");
  ASSERT_EQ(AnsweredOf({first}, 1).size(), 1u);
  const struct {
    const char* source;
    const char* why;
  } refusals[] = {{"127.0.0.2", "past the client's share"}, {"127.0.0.4", "past the whole budget"}};
  const int second = Send(port, download, "127.0.0.3");  // another client: room
  ASSERT_EQ(AnsweredOf({second}, 1).size(), 1u);
  for (const auto& refusal : refusals) {
    const std::string raw = ReadAnswer(Send(port, download, refusal.source));
    EXPECT_EQ(raw.substr(0, 12), "HTTP/1.1 503") << refusal.why;
    EXPECT_NE(raw.find("服务器正忙于把号码文本发给其他访客"), std::string::npos) << refusal.why;
  }
  // What a client that left held is free again.
  close(first);
  std::string raw;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!raw.starts_with("HTTP/1.1 200") && std::chrono::steady_clock::now() < deadline) {
    raw = ReadAnswer(Send(port, download, "127.0.0.4"));
    if (!raw.starts_with("HTTP/1.1 200")) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(raw.substr(0, 12), "HTTP/1.1 200");
  const HttpAnswer text = ParseAnswer(raw);
  EXPECT_EQ(Count(text.body, "\n"), 200000u + 5u);
  EXPECT_EQ(text.body.substr(0, 66), "01 02 03 04 05 06+01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16\n");
  // The reader that stayed gets its whole answer.
  EXPECT_EQ(ParseAnswer(ReadAnswer(second)).body.size(), text.body.size());
}

}  // namespace
}  // namespace qxtest
