// The fixture every wire test stands on, checked over a plain socket so that
// a fault in the HTTP client cannot hide a fault here.
#include "tests/support/canned_server.h"

#include <gtest/gtest.h>

#include "tests/support/loopback_socket.h"

namespace {

// Sends raw bytes to 127.0.0.1:port and reads until the server closes or
// timeoutMs passes without data.
std::string Exchange(int port, const std::string& request, int timeoutMs = 3000) {
  // A failed connection returns a marker string instead of an empty answer, so a failing
  // comparison shows why.
  const int fd = ConnectToLoopback(port);
  if (fd < 0) return "<no connection>";
  SendSome(fd, request.data(), request.size());
  std::string answer;
  char buffer[1024];
  // Reads until the server closes (ReceiveSome returns zero or less) or no data arrives within
  // timeoutMs. The hang case below depends on this timeout to return at all.
  for (;;) {
    if (!WaitReadable(fd, timeoutMs)) break;
    const long n = ReceiveSome(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  CloseSocket(fd);
  return answer;
}

// The answer adds Content-Type, Content-Length and "Connection: close" ahead of the table's extra
// headers. The parsed request keeps query values percent-encoded ("%41" stays "%41"), gives ""
// both for an empty and for a missing key, and looks headers up without regard to case.
TEST(CannedServer, RecordsRawRequestAndAnswersByExactPath) {
  CannedServer server;
  server.Set("/a", CannedServer::Answer{200, "hello", {{"X-Extra", "1"}}});
  const std::string request =
      "POST /a?k=v&e=&z=%41 HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nX-Case: Mixed\r\n\r\nbody";
  std::string answer = Exchange(server.Port(), request);
  EXPECT_EQ(answer,
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
            "Connection: close\r\nX-Extra: 1\r\n\r\nhello");
  // Recording the request can lag the answer, so the test waits for it before reading Requests.
  ASSERT_TRUE(server.WaitForRequests(1, 1000));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.raw, request);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/a?k=v&e=&z=%41");
  EXPECT_EQ(r.path, "/a");
  EXPECT_EQ(r.query, "k=v&e=&z=%41");
  EXPECT_EQ(r.QueryValue("z"), "%41");
  EXPECT_EQ(r.QueryValue("e"), "");
  EXPECT_EQ(r.QueryValue("missing"), "");
  EXPECT_EQ(r.Header("x-case"), "Mixed");
  EXPECT_EQ(r.Header("Absent"), "");
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/a?k=v&e=&z=%41"});
  server.ClearRequests();
  EXPECT_TRUE(server.Requests().empty());
}

TEST(CannedServer, UnknownPathGets404AndHandlerWins) {
  CannedServer server;
  server.Set("/known", "table");
  std::string missing = Exchange(server.Port(), "GET /nowhere HTTP/1.0\r\n\r\n");
  EXPECT_EQ(missing.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << missing;
  EXPECT_NE(missing.find("\r\n\r\n404 Not Found: /nowhere"), std::string::npos) << missing;

  // Once a handler is set, it answers even for "/known", which still has a table entry.
  server.SetHandler([](const CannedServer::Request& r) {
    return CannedServer::Answer{201, "handled " + r.method, {}};
  });
  // For HEAD, Content-Length still counts the 12 bytes of "handled HEAD", but the answer ends
  // after the blank line with no body.
  std::string handled = Exchange(server.Port(), "HEAD /known HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(handled.rfind("HTTP/1.1 201 ", 0), 0u) << handled;
  EXPECT_NE(handled.find("Content-Length: 12\r\n"), std::string::npos) << handled;
  EXPECT_EQ(handled.substr(handled.size() - 4), "\r\n\r\n") << "HEAD answer carries no body";
}

// "close" drops the connection without sending anything. "hang" keeps it open silently, so
// Exchange returns "" only after its 300 ms wait. Both requests are still recorded.
TEST(CannedServer, CloseAndHangSendNothing) {
  CannedServer server;
  CannedServer::Answer close;
  close.close = true;
  server.Set("/close", close);
  CannedServer::Answer hang;
  hang.hang = true;
  server.Set("/hang", hang);
  EXPECT_EQ(Exchange(server.Port(), "GET /close HTTP/1.1\r\n\r\n"), "");
  EXPECT_EQ(Exchange(server.Port(), "GET /hang HTTP/1.1\r\n\r\n", 300), "");
  EXPECT_TRUE(server.WaitForRequests(2, 1000));
  // The destructor must end the hanging connection's thread.
}

}  // namespace
