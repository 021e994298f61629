// The HTTP clients on the wire, against the canned server on loopback: the
// exact bytes of each request, what comes back, redirects, cookies, limits.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "net/codepage.h"
#include "net/http_client.h"
#include "tests/support/canned_server.h"
#include "tests/support/loopback_socket.h"

namespace {

// The wire tests write their addresses as the bytes that go out.
using ::FetchText;
using ::HttpGetBytes;
using ::HttpRequest;
std::string FetchText(const std::string& url) { return ::FetchText(Text(url)); }
Bytes HttpGetBytes(const std::string& url) { return ::HttpGetBytes(Text(url)); }
Bytes HttpRequest(const std::string& url, const HttpOptions& options = {}) { return ::HttpRequest(Text(url), options); }

const std::string kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const std::string kPlatformAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
const std::string kDefaultBlockTail = "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

using Answer = CannedServer::Answer;

Answer WithHeaders(std::string body, std::vector<std::pair<std::string, std::string>> headers, int status = 200) {
  Answer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.headers = std::move(headers);
  return answer;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

class HttpWire : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCookieStore();
    SetHttpTimeouts({5000, 10000});
  }
  void TearDown() override {
    SetHttpTimeouts(DefaultHttpTimeouts());
    ClearCookieStore();
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }
  // The last request the server saw; a request that was never made fails.
  CannedServer::Request Last() const {
    auto requests = server.Requests();
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? CannedServer::Request{} : requests.back();
  }
  CannedServer server;
};

TEST_F(HttpWire, FetchTextSendsTheFixedRequest) {
  server.Set("/payjs/fh.php", "127.0.0.1");
  const std::string url = server.Base() + "/payjs/fh.php";
  EXPECT_EQ(FetchText(url), "127.0.0.1");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(Last().raw,
            "GET /payjs/fh.php HTTP/1.1\r\nHost: " + Host() + "\r\nAccept: */*\r\nReferer: " + url + kDefaultBlockTail +
                "\r\nUser-Agent: " + kAgent + "\r\n\r\n");
}

TEST_F(HttpWire, UrlFormsReachTheirObjectWithRefererAsPassed) {
  struct Case {
    std::string url;  // {P} stands for the server's port
    std::string requestLine;
    std::string host;
  };
  const Case cases[] = {
      {"http://127.0.0.1:{P}/x", "GET /x HTTP/1.1", "127.0.0.1:{P}"},
      // Host in capitals: connected to in lower case, object as given.
      {"http://LocalHost:{P}/Soft/X.php?Zh=A", "GET /Soft/X.php?Zh=A HTTP/1.1", "localhost:{P}"},
      {"HTTP://127.0.0.1:{P}/q", "GET /q HTTP/1.1", "127.0.0.1:{P}"},
      // A URL that ends with its host.
      {"http://127.0.0.1:{P}", "GET / HTTP/1.1", "127.0.0.1:{P}"},
      {"127.0.0.1:{P}/no-scheme?a=1", "GET /no-scheme?a=1 HTTP/1.1", "127.0.0.1:{P}"},
      // Code page 936 bytes go out as they are; a space cannot stand in a
      // request line and is escaped.
      {"http://127.0.0.1:{P}/x?n=" + Local("双色球").bytes(),
       "GET /x?n=" + Local("双色球").bytes() + " HTTP/1.1",
       "127.0.0.1:{P}"},
      {"http://127.0.0.1:{P}/a b", "GET /a%20b HTTP/1.1", "127.0.0.1:{P}"},
  };
  server.SetHandler([](const CannedServer::Request&) { return WithHeaders("seen", {}); });
  const std::string port = std::to_string(server.Port());
  for (const Case& c : cases) {
    const std::string url = Replaced(c.url, "{P}", port);
    SCOPED_TRACE(url);
    server.ClearRequests();
    EXPECT_EQ(FetchText(url), "seen");
    CannedServer::Request r = Last();
    EXPECT_EQ(r.raw.substr(0, r.raw.find("\r\n")), c.requestLine);
    EXPECT_EQ(r.Header("Host"), Replaced(c.host, "{P}", port));
    EXPECT_EQ(r.Header("Referer"), url);
  }
}

// A line break in a URL (a discovery answer names the host every later
// request goes to) must not add a header line of the sender's choosing: not
// through the request line and not through the Referer, which carries the
// whole address.
TEST_F(HttpWire, LineBreakInAUrlForgesNoHeader) {
  struct Case {
    std::string url;  // {P} stands for the server's port
    bool reachesServer;
    std::string requestLine, referer;  // as sent, when it reaches the server
  };
  const Case cases[] = {
      {"http://127.0.0.1:{P}/x\r\nX-Forged: 1",
       true,
       "GET /x%0D%0AX-Forged:%201 HTTP/1.1",
       "http://127.0.0.1:{P}/x%0D%0AX-Forged: 1"},
      {"http://127.0.0.1:{P}/x?a=1\nX-Forged: 1\r\n\r\nGET /y HTTP/1.1",
       true,
       "GET /x?a=1%0AX-Forged:%201%0D%0A%0D%0AGET%20/y%20HTTP/1.1 HTTP/1.1",
       "http://127.0.0.1:{P}/x?a=1%0AX-Forged: 1%0D%0A%0D%0AGET /y HTTP/1.1"},
      {"http://127.0.0.1:{P}/x\tTab\x7f", true, "GET /x%09Tab%7F HTTP/1.1", "http://127.0.0.1:{P}/x%09Tab%7F"},
      // In the host part the address is no address: nothing is sent.
      {"http://127.0.0.1:{P}\r\nX-Forged: 1/soft/x", false, "", ""},
  };
  server.SetHandler([](const CannedServer::Request&) { return WithHeaders("seen", {}); });
  const std::string port = std::to_string(server.Port());
  for (const Case& c : cases) {
    const std::string url = Replaced(c.url, "{P}", port);
    SCOPED_TRACE(c.url);
    server.ClearRequests();
    EXPECT_EQ(FetchText(url), c.reachesServer ? "seen" : "");
    HttpGetBytes(url);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), c.reachesServer ? 2u : 0u);
    for (size_t i = 0; i < requests.size(); ++i) {
      const CannedServer::Request& r = requests[i];
      EXPECT_EQ(r.Header("X-Forged"), "");
      EXPECT_EQ(r.raw.find("\r\nGET /y"), std::string::npos);
      // The second request is the platform's GET, in HTTP/1.0.
      const std::string version = i == 0 ? " HTTP/1.1" : " HTTP/1.0";
      EXPECT_EQ(r.raw.substr(0, r.raw.find("\r\n")),
                c.requestLine.substr(0, c.requestLine.size() - version.size()) + version);
    }
    if (c.reachesServer) {
      EXPECT_EQ(requests[0].Header("Referer"), Replaced(c.referer, "{P}", port));
      // The whole request: every header line is one of ours.
      EXPECT_EQ(requests[0].raw,
                c.requestLine + "\r\nHost: " + Host() + "\r\nAccept: */*\r\nReferer: " +
                    Replaced(c.referer, "{P}", port) + kDefaultBlockTail + "\r\nUser-Agent: " + kAgent + "\r\n\r\n");
    }
  }
  // What the caller's header block reads afterwards is what went out.
  Text block;
  HttpOptions options;
  options.extraHeaders = &block;
  server.ClearRequests();
  HttpRequest(Replaced("http://127.0.0.1:{P}/z\r\nX-Forged: 1", "{P}", port), options);
  EXPECT_EQ(block.bytes().find("\r\nX-Forged"), std::string::npos) << block;
}

TEST_F(HttpWire, ErrorPagesAndZeroBytes) {
  server.Set("/gone", WithHeaders("page not here", {}, 404));
  EXPECT_EQ(FetchText(server.Base() + "/gone"), "page not here");
  EXPECT_EQ(FetchText(server.Base() + "/unknown"), "404 Not Found: /unknown");

  const std::string zero("ab\0cd", 5);
  server.Set("/zero", zero);
  EXPECT_EQ(FetchText(server.Base() + "/zero"), "ab");
  EXPECT_EQ(HttpRequest(server.Base() + "/zero"), zero);
  EXPECT_EQ(HttpGetBytes(server.Base() + "/zero"), zero);

  // An answer cut off before its announced length keeps what arrived.
  server.Set("/cut", WithHeaders("abcde", {{"Content-Length", "10"}}));
  EXPECT_EQ(HttpGetBytes(server.Base() + "/cut"), "abcde");
  EXPECT_EQ(FetchText(server.Base() + "/cut"), "abcde");
}

TEST_F(HttpWire, RefusedConnectionGivesEmptyAtOnce) {
  // A port that was free a moment ago: nothing listens there.
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";

  // With the full time limits: a refusal must not wait for them.
  SetHttpTimeouts(DefaultHttpTimeouts());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchText(url), "");
  EXPECT_EQ(HttpGetBytes(url), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(HttpWire, SilentServerGivesEmptyWithinTheTimeLimit) {
  SetHttpTimeouts({500, 700});
  struct Case {
    std::string path;
    bool platformGet;
  };
  const Case cases[] = {{"/hang", false}, {"/hang", true}, {"/late", false}, {"/late", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.platformGet ? " HttpGetBytes" : " FetchText"));
    // Declared before the server: should the call never come back, the
    // server's end releases it before the future waits for it.
    std::future<Bytes> answer;
    CannedServer silent;
    Answer hang;
    hang.hang = true;
    silent.Set("/hang", hang);
    Answer late;
    late.delayMs = 60000;
    late.body = "too late";
    silent.Set("/late", late);
    const std::string url = silent.Base() + c.path;
    answer =
        std::async(std::launch::async, [&c, url] { return c.platformGet ? HttpGetBytes(url) : Bytes(FetchText(url)); });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the request is still waiting for the silent server";
    EXPECT_EQ(answer.get(), "");
  }
}

TEST_F(HttpWire, RedirectsFollowedUnlessTurnedOff) {
  server.Set("/from", WithHeaders("moved", {{"Location", "/to"}}, 302));
  server.Set("/to", "arrived");
  const std::string url = server.Base() + "/from";

  EXPECT_EQ(FetchText(url), "arrived");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].raw,
            "GET /to HTTP/1.1\r\nHost: " + Host() + "\r\nAccept: */*\r\nReferer: " + url + kDefaultBlockTail +
                "\r\nUser-Agent: " + kAgent + "\r\n\r\n");

  server.ClearRequests();
  EXPECT_EQ(HttpGetBytes(url), "arrived");
  EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/from", "/to"}));

  // A POST that is redirected with 302 goes on as a GET without a body.
  server.ClearRequests();
  HttpOptions post;
  post.method = 1;
  post.formText = "a=1";
  EXPECT_EQ(HttpRequest(url, post), "arrived");
  requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].Header("Content-Length"), "");

  server.ClearRequests();
  HttpOptions stay;
  stay.noRedirect = true;
  Text headers;
  stay.responseHeaders = &headers;
  EXPECT_EQ(HttpRequest(url, stay), "moved");
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/from"});
  EXPECT_EQ(headers.bytes().rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << headers;
  EXPECT_NE(headers.bytes().find("\r\nLocation: /to\r\n"), std::string::npos) << headers;
  EXPECT_EQ(headers.bytes().substr(headers.size() - 4), "\r\n\r\n");
}

TEST_F(HttpWire, ResponseCookiesAndNormalisedHeaders) {
  server.Set("/c", WithHeaders("x", {{"Set-Cookie", "a=1; path=/"}, {"SET-COOKIE", "b=2"}}));
  server.Set("/none", "x");
  server.Set("/big", WithHeaders("body kept", {{"X-Big", std::string(5000, 'z')}, {"Set-Cookie", "a=1"}}));
  struct Case {
    std::string path;
    std::string cookies;
    std::string headerLine;  // a line the response headers hold, "" for none at all
  };
  const Case cases[] = {
      {"/c", "a=1; b=2", "\r\nSet-Cookie: b=2\r\n"},
      {"/none", "", "\r\nContent-Length: 1\r\n"},
      // A header block that does not fit its 5000-byte buffer gives neither.
      {"/big", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpOptions options;
    Text cookies = "stale";
    Text headers = "stale";
    options.responseCookies = &cookies;
    options.responseHeaders = &headers;
    Bytes body = HttpRequest(server.Base() + c.path, options);
    EXPECT_FALSE(body.empty());
    EXPECT_EQ(cookies.bytes(), c.cookies);
    if (c.headerLine.empty()) {
      EXPECT_EQ(headers, "");
    } else {
      EXPECT_NE(headers.bytes().find(c.headerLine), std::string::npos) << headers;
      EXPECT_EQ(headers.bytes().find("SET-COOKIE"), std::string::npos) << headers;
    }
  }
}

TEST_F(HttpWire, CookieVariableIsSentMergedAndKeepsTheStoreOut) {
  server.Set("/login", WithHeaders("in", {{"Set-Cookie", "sid=7; path=/"}}));
  server.Set("/jar", WithHeaders("jar", {{"Set-Cookie", "b=3; path=/"}, {"Set-Cookie", "c=deleted"}}));
  server.Set("/after", "after");
  ASSERT_EQ(FetchText(server.Base() + "/login"), "in");

  const std::string url = server.Base() + "/jar";
  HttpOptions options;
  Text cookies = "a=1; b=2";
  Text responseCookies;
  options.cookies = &cookies;
  options.responseCookies = &responseCookies;
  EXPECT_EQ(HttpRequest(url, options), "jar");
  // The variable's cookies close the block; the stored sid stays home.
  EXPECT_EQ(Last().raw,
            "GET /jar HTTP/1.1\r\nHost: " + Host() + "\r\nAccept: */*\r\nReferer: " + url + kDefaultBlockTail +
                "\r\nCookie: a=1; b=2\r\nUser-Agent: " + kAgent + "\r\n\r\n");
  EXPECT_EQ(cookies, "b=3; a=1");
  EXPECT_EQ(responseCookies, "b=3;c=deleted");

  // An empty variable still keeps the store out, both ways.
  Text empty;
  options.cookies = &empty;
  EXPECT_EQ(HttpRequest(url, options), "jar");
  EXPECT_EQ(Last().Header("Cookie"), "");
  EXPECT_EQ(empty, "b=3");

  // What the answers to the variable's requests set was not stored.
  EXPECT_EQ(FetchText(server.Base() + "/after"), "after");
  EXPECT_EQ(Last().Header("Cookie"), "sid=7");
}

TEST_F(HttpWire, OneCookieStoreServesBothClients) {
  server.Set("/set-by-fetch", WithHeaders("1", {{"Set-Cookie", "one=1; path=/"}}));
  server.Set("/set-by-get", WithHeaders("2", {{"Set-Cookie", "two=2; path=/"}}));
  server.Set("/check", "ok");

  FetchText(server.Base() + "/set-by-fetch");
  EXPECT_EQ(HttpGetBytes(server.Base() + "/check"), "ok");
  EXPECT_EQ(Last().Header("Cookie"), "one=1");

  HttpGetBytes(server.Base() + "/set-by-get");
  EXPECT_EQ(FetchText(server.Base() + "/check"), "ok");
  std::string sent = Last().Header("Cookie");
  EXPECT_NE(sent.find("one=1"), std::string::npos) << sent;
  EXPECT_NE(sent.find("two=2"), std::string::npos) << sent;

  ClearCookieStore();
  FetchText(server.Base() + "/check");
  EXPECT_EQ(Last().Header("Cookie"), "");
}

TEST_F(HttpWire, BothClientsRunTogetherOnTheSharedStore) {
  server.SetHandler([](const CannedServer::Request& r) {
    return WithHeaders("ok", {{"Set-Cookie", r.path.substr(1) + "=" + r.QueryValue("i") + "; path=/"}});
  });
  const int kEach = 20;
  int fetched = 0;
  int got = 0;
  std::thread window([&] {
    for (int i = 0; i < kEach; ++i) fetched += FetchText(server.Base() + "/w?i=" + std::to_string(i)) == "ok";
  });
  std::thread worker([&] {
    for (int i = 0; i < kEach; ++i) got += HttpGetBytes(server.Base() + "/k?i=" + std::to_string(i)) == "ok";
  });
  window.join();
  worker.join();
  EXPECT_EQ(fetched, kEach);
  EXPECT_EQ(got, kEach);
  FetchText(server.Base() + "/last?i=0");
  std::string sent = Last().Header("Cookie");
  EXPECT_NE(sent.find("w=19"), std::string::npos) << sent;
  EXPECT_NE(sent.find("k=19"), std::string::npos) << sent;
}

TEST_F(HttpWire, HttpGetBytesSendsItsOwnRequest) {
  server.Set("/payjs/dl.php", "ok*done");
  EXPECT_EQ(HttpGetBytes(server.Base() + "/payjs/dl.php?zh=a&mm=b#part"), "ok*done");
  EXPECT_EQ(Last().raw,
            "GET /payjs/dl.php?zh=a&mm=b HTTP/1.0\r\nHost: " + Host() +
                "\r\nAccept: */*\r\nUser-Agent: " + kPlatformAgent + "\r\n\r\n");

  server.ClearRequests();
  const std::string port = std::to_string(server.Port());
  for (const std::string& url :
       {std::string(), std::string("not a url"), "127.0.0.1:" + port + "/x", "ftp://127.0.0.1:" + port + "/x"}) {
    EXPECT_EQ(HttpGetBytes(url), "") << url;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpWire, ExtraHeadersAreCompletedInOrder) {
  struct Case {
    std::string extra;
    std::string cookies;    // "" with no variable
    std::string completed;  // {U} stands for the URL
    bool defaultAgent;
  };
  const Case cases[] = {
      {"", "", "Accept: */*\r\nReferer: {U}" + kDefaultBlockTail, true},
      {"Accept: text/html", "", "Accept: text/html\r\nReferer: {U}" + kDefaultBlockTail, true},
      // Each test is case-sensitive.
      {"accept: text/html", "", "accept: text/html\r\nAccept: */*\r\nReferer: {U}" + kDefaultBlockTail, true},
      {"Referer: http://r/\r\nAccept-Language: en\r\nContent-Type: text/plain",
       "",
       "Referer: http://r/\r\nAccept-Language: en\r\nContent-Type: text/plain\r\nAccept: */*",
       true},
      // An agent of the caller replaces the default one and stays in place.
      {"User-Agent: Tester/1.0",
       "",
       "User-Agent: Tester/1.0\r\nAccept: */*\r\nReferer: {U}" + kDefaultBlockTail,
       false},
      // The variable's cookies come last, whatever the block holds.
      {"Cookie: x=1",
       "k=v",
       "Cookie: x=1\r\nAccept: */*\r\nReferer: {U}" + kDefaultBlockTail + "\r\nCookie: k=v",
       true},
  };
  server.Set("/h", "ok");
  const std::string url = server.Base() + "/h";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    HttpOptions options;
    Text extra(c.extra);
    Text cookies(c.cookies);
    options.extraHeaders = &extra;
    if (!c.cookies.empty()) options.cookies = &cookies;
    EXPECT_EQ(HttpRequest(url, options), "ok");
    const std::string completed = Replaced(c.completed, "{U}", url);
    EXPECT_EQ(extra.bytes(), completed);
    EXPECT_EQ(Last().raw,
              "GET /h HTTP/1.1\r\nHost: " + Host() + "\r\n" + completed +
                  (c.defaultAgent ? "\r\nUser-Agent: " + kAgent : std::string()) + "\r\n\r\n");
  }
}

TEST_F(HttpWire, PostAndHeadSendFormTextOrBody) {
  struct Case {
    int method;
    std::string formText;
    std::string body;  // the caller's body bytes before the call
    std::string verb;
    std::string sent;       // body on the wire
    bool counted;           // a Content-Length line goes out
    std::string bodyAfter;  // the caller's body bytes after the call
    std::string answer;
  };
  const std::string zero("raw\0bytes", 9);
  const Case cases[] = {
      {1, "a=1&b=2", "", "POST", "a=1&b=2", true, "a=1&b=2", "ok"},
      {1, "a=1", zero, "POST", zero, true, zero, "ok"},
      {1, "", "", "POST", "", true, "", "ok"},
      {2, "q=1", "", "HEAD", "q=1", true, "q=1", ""},
      {2, "", "", "HEAD", "", false, "", ""},
      // Any other method is a GET, which sends and changes no body.
      {7, "a=1", "", "GET", "", false, "", "ok"},
      {-1, "a=1", "kept", "GET", "", false, "kept", "ok"},
  };
  server.Set("/p", "ok");
  const std::string url = server.Base() + "/p";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + " " + c.formText);
    HttpOptions options;
    options.method = c.method;
    options.formText = Text(c.formText);
    Bytes body = c.body;
    options.body = &body;
    EXPECT_EQ(HttpRequest(url, options), c.answer);
    EXPECT_EQ(body, c.bodyAfter);
    EXPECT_EQ(Last().raw,
              c.verb + " /p HTTP/1.1\r\nHost: " + Host() + "\r\nAccept: */*\r\nReferer: " + url + kDefaultBlockTail +
                  "\r\nUser-Agent: " + kAgent +
                  (c.counted ? "\r\nContent-Length: " + std::to_string(c.sent.size()) : "") + "\r\n\r\n" + c.sent);
  }
}

TEST_F(HttpWire, ProxyGetsTheWholeAddress) {
  // The canned server plays the proxy; the named host is never looked up.
  server.Set("http://qamrotix.invalid/x", "via proxy");
  HttpOptions options;
  options.proxy = Text("127.0.0.1:" + std::to_string(server.Port()));
  const std::string url = "http://qamrotix.invalid/x?y=1";
  EXPECT_EQ(HttpRequest(url, options), "via proxy");
  EXPECT_EQ(Last().raw,
            "GET http://qamrotix.invalid/x?y=1 HTTP/1.1\r\nHost: qamrotix.invalid\r\n"
            "Accept: */*\r\nReferer: " +
                url + kDefaultBlockTail + "\r\nUser-Agent: " + kAgent + "\r\n\r\n");
}

TEST_F(HttpWire, HttpsUrlSpeaksTls) {
  SetHttpTimeouts({1000, 1000});
  EXPECT_EQ(FetchText("https://127.0.0.1:" + std::to_string(server.Port()) + "/x"), "");
  ASSERT_TRUE(server.WaitForRequests(1, 5000));
  const std::string raw = Last().raw;
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw[0], '\x16') << "a TLS handshake record opens the connection";
}

}  // namespace
