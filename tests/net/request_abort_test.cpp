// A request whose abort flag turns true gives up at once, whatever its time
// limits: the window's waits rely on it when the window closes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/http_client.h"
#include "tests/support/canned_server.h"

TEST(RequestAbort, FlagEndsAHeldRequestWithAnEmptyAnswer) {
  CannedServer server;
  CannedServer::Answer held;
  held.hang = true;
  server.Set("/held", held);
  SetHttpTimeouts({60000, 60000});
  std::atomic<bool> abort{false};
  Bytes answer = "unset";
  std::thread request([&] {
    SetRequestAbortFlag(&abort);
    answer = HttpRequest(server.BaseText() + "/held");
    SetRequestAbortFlag(nullptr);
  });
  const bool arrived = server.WaitForRequests(1, 10000);
  const auto aborted = std::chrono::steady_clock::now();
  abort = true;
  request.join();
  ASSERT_TRUE(arrived);
  // Far below the limits: the flag ended it, not a time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - aborted, std::chrono::seconds(30));
  EXPECT_EQ(answer, "");
  SetHttpTimeouts(DefaultHttpTimeouts());
}
