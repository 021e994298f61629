// The route table: which route answers a path, which requests go to the
// blocking pool, and what a failing handler answers and logs.
#include <gtest/gtest.h>

#include <stdexcept>

#include "server/api/dispatcher.h"
#include "server/store/store.h"

namespace qx {
namespace {

HttpResponse Answer(std::string text) { return Text(std::move(text)); }

// A table with every kind of entry: exact routes, a prefix that takes only
// names ending in ".html", a wider prefix after it, and handlers that fail.
struct Fixture {
  std::vector<std::string> faults;
  Dispatcher dispatcher{
      {
          {"/a", false, Blocking::kNo, [](const Call&) { return Answer("a"); }},
          {"/draws",
           false,
           Blocking::kWithAccount,
           [](const Call& call) { return Answer("draws " + QueryValue(call.query, "sc").value_or("-")); }},
          {"/soft/x",
           true,
           Blocking::kYes,
           [](const Call& call) -> std::optional<HttpResponse> {
             if (!call.path.ends_with(".html")) return std::nullopt;
             return Answer("page");
           }},
          {"/soft/", true, Blocking::kNo, [](const Call& call) { return Answer("file " + std::string(call.path)); }},
          {"/soft/exact", false, Blocking::kYes, [](const Call&) { return Answer("exact"); }},
          {"/chart", false, Blocking::kHeavy, [](const Call&) { return Answer("chart"); }},
          {"/busy",
           false,
           Blocking::kYes,
           [](const Call&) -> std::optional<HttpResponse> { throw StoreError("locked", StoreFailure::kBusy); }},
          {"/race",
           false,
           Blocking::kYes,
           [](const Call&) -> std::optional<HttpResponse> { throw StoreError("lost", StoreFailure::kConflict); },
           "cw"},
          {"/broken",
           false,
           Blocking::kYes,
           [](const Call&) -> std::optional<HttpResponse> { throw StoreError("disk I/O error"); }},
          {"/bug",
           false,
           Blocking::kYes,
           [](const Call&) -> std::optional<HttpResponse> { throw std::out_of_range("vector::at"); },
           "cw"},
      },
      {},
      0};
  Fixture() {
    dispatcher.SetFaultLog([this](const std::string& line) { faults.push_back(line); });
  }
  HttpResponse Get(std::string_view target) {
    return dispatcher.Handle(HttpRequest{target, "", "127.0.0.1", false, {}, {}});
  }
};

TEST(ServerRoutes, ExactPathsComeBeforePrefixesAndAPrefixMayPassAPathOn) {
  struct Case {
    const char* target;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"/a", 200, "a"},
      {"/a?x=1", 200, "a"},
      {"/a/", 404, "not found"},
      {"/draws?zh=&sc=12", 200, "draws 12"},
      {"/soft/exact", 200, "exact"},  // declared after the prefixes, still first
      {"/soft/x4.2.html", 200, "page"},
      {"/soft/x4.2.zip", 200, "file /soft/x4.2.zip"},  // the first prefix passes it on
      {"/soft/", 200, "file /soft/"},
      {"/nothing", 404, "not found"},
  };
  Fixture fixture;
  for (const Case& c : cases) {
    HttpResponse answer = fixture.Get(c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(*answer.body, c.body) << c.target;
  }
  EXPECT_TRUE(fixture.faults.empty());
}

TEST(ServerRoutes, OnlyRoutesThatMayWaitGoToTheBlockingPoolAndPagesThatCostCpuToTheHeavyLane) {
  struct Case {
    const char* target;
    Lane lane;
  };
  const Case cases[] = {
      {"/a", Lane::kNetwork},
      {"/draws?zh=&mm=&sc=36", Lane::kNetwork},  // a visitor: from memory
      {"/draws?sc=36", Lane::kNetwork},
      {"/draws?sc=36&zh=", Lane::kNetwork},
      {"/draws?zh=YQ==&mm=Yg==", Lane::kBlocking},  // a member: a password check
      {"/draws?sc=1&zh=YQ==", Lane::kBlocking},
      {"/draws?%7Ah=YQ==", Lane::kBlocking},  // an escaped key may read as zh
      {"/soft/x1.html", Lane::kBlocking},
      {"/soft/xy.zip", Lane::kBlocking},  // the first matching prefix decides, though it passes the path on
      {"/soft/file.zip", Lane::kNetwork},
      {"/soft/exact", Lane::kBlocking},
      {"/chart?n=100", Lane::kHeavy},
      {"/nothing", Lane::kNetwork},  // the 404 comes from memory
  };
  Fixture fixture;
  for (const Case& c : cases) EXPECT_EQ(fixture.dispatcher.LaneOf(c.target), c.lane) << c.target;
}

TEST(ServerRoutes, AFailingStoreIsRefusedAndAFaultIsA500WithALogLine) {
  struct Case {
    const char* target;
    int status;
    const char* body;
    const char* logged;  // part of the one fault line, "" for none
  };
  const Case cases[] = {
      {"/busy?zh=YQ==", 503, "sb*服务器繁忙，请稍后重试！", ""},
      {"/race", 503, "cw*服务器繁忙，请稍后重试！", ""},
      {"/broken?mm=secret",
       500,
       "sb*服务器出错，请稍后重试！",
       "500 on route /broken: the store failed: disk I/O error"},
      {"/bug?mm=secret", 500, "cw*服务器出错，请稍后重试！", "500 on route /bug: vector::at"},
  };
  for (const Case& c : cases) {
    Fixture fixture;
    HttpResponse answer = fixture.Get(c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(*answer.body, c.body) << c.target;
    if (*c.logged == 0) {
      EXPECT_TRUE(fixture.faults.empty()) << c.target;
      continue;
    }
    ASSERT_EQ(fixture.faults.size(), 1u) << c.target;
    EXPECT_NE(fixture.faults[0].find(c.logged), std::string::npos) << fixture.faults[0];
    EXPECT_EQ(fixture.faults[0].find("secret"), std::string::npos) << "a query may hold credentials";
  }
}

}  // namespace
}  // namespace qx
