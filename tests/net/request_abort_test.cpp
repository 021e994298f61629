// An aborted request gives up at once, whatever its time limits: the
// window's waits rely on it when the window closes during a wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/http_client.h"
#include "tests/support/canned_server.h"

namespace {

using Clock = std::chrono::steady_clock;

class RequestAbortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CannedServer::Answer held;
    held.hang = true;
    server.Set("/held", held);
    server.Set("/quick", CannedServer::Answer{});
    SetHttpTimeouts({60000, 60000});
  }
  void TearDown() override { SetHttpTimeouts(DefaultHttpTimeouts()); }
  CannedServer server;
};

}  // namespace

// curl wakes about once a second while a connection waits for its answer
// (once sooner, for its own timers, just after connecting); an abort must
// not wait for that. The moments are where such a wait would show: at once,
// and deep into the idle second.
TEST_F(RequestAbortTest, AbortEndsAHeldRequestAtOnceWithAnEmptyAnswer) {
  const auto kPrompt = std::chrono::milliseconds(300);
  size_t sent = 0;
  for (int abortAfterMs : {0, 400, 800}) {
    SCOPED_TRACE(abortAfterMs);
    RequestAbort abort;
    Bytes answer = "unset";
    Clock::time_point returnedAt;
    std::thread request([&] {
      SetRequestAbort(&abort);
      answer = HttpRequest(server.BaseText() + "/held");
      returnedAt = Clock::now();
      SetRequestAbort(nullptr);
    });
    const bool arrived = server.WaitForRequests(++sent, 10000);
    // Only chooses where in curl's wait the abort lands; never waited on.
    std::this_thread::sleep_for(std::chrono::milliseconds(abortAfterMs));
    const Clock::time_point abortedAt = Clock::now();
    abort.Abort();
    request.join();
    ASSERT_TRUE(arrived);
    EXPECT_LT(returnedAt - abortedAt, kPrompt);
    EXPECT_EQ(answer, "");
  }
}

// Once aborted, the thread's later requests go nowhere: the window has stopped
// waiting for them.
TEST_F(RequestAbortTest, RequestsAfterTheAbortAreNotSent) {
  RequestAbort abort;
  abort.Abort();
  Bytes answer = "unset";
  std::thread request([&] {
    SetRequestAbort(&abort);
    answer = HttpRequest(server.BaseText() + "/quick");
    SetRequestAbort(nullptr);
  });
  request.join();
  EXPECT_EQ(answer, "");
  EXPECT_TRUE(server.Targets().empty());
}
