// The route table: which route answers a path, which requests go to the
// blocking pool, and what a failing handler answers and logs.
#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>

#include "server/api/dispatcher.h"
#include "server/cli/server_app.h"
#include "server/store/store.h"

namespace qx {
namespace {

// Answer wraps text with PlainText, and the tests read it back through the response's body, so
// each handler's text is what a case compares.
HttpResponse Answer(std::string text) { return PlainText(std::move(text)); }

// A table with every kind of entry: exact routes, a prefix that takes only
// names ending in ".html", a wider prefix after it, and handlers that fail.
struct Fixture {
  // Each line the dispatcher hands to its fault log is appended here in order. The failure test
  // expects one line for a 500 and none for a 503 refusal.
  std::vector<std::string> faults;
  // Order inside this list matters to the cases. The "/soft/x" prefix comes before the wider
  // "/soft/", so it is tried first. "/soft/exact" is listed after both prefixes, yet the cases
  // expect it to win. The four "/op" rows differ only by cz, and the one with no cz takes every
  // operation no other row names. Rows that set no refusalWord answer with "sb", as in
  // "/op?cz=page" giving "sb page". The trailing {} and 0 are the constructor's other arguments.
  Dispatcher dispatcher{
      {
          {.path = "/a", .blocking = Blocking::kNo, .handler = [](const Call&) { return Answer("a"); }},
          {.path = "/draws",
           .blocking = Blocking::kWithAccount,
           .handler = [](const Call& call) { return Answer("draws " + QueryValue(call.query, "sc").value_or("-")); }},
          {.path = "/soft/x",
           .prefix = true,
           .blocking = Blocking::kYes,
           .handler = [](const Call& call) -> std::optional<HttpResponse> {
             // Returning nullopt declines the path. The cases expect "/soft/x4.2.zip" to be
             // answered by the next prefix, "/soft/", while LaneOf still reports this row's
             // blocking lane.
             if (!call.path.ends_with(".html")) return std::nullopt;
             return Answer("page");
           }},
          {.path = "/soft/",
           .prefix = true,
           .blocking = Blocking::kNo,
           .handler = [](const Call& call) { return Answer("file " + std::string(call.path)); }},
          {.path = "/soft/exact", .blocking = Blocking::kYes, .handler = [](const Call&) { return Answer("exact"); }},
          {.path = "/chart", .blocking = Blocking::kHeavy, .handler = [](const Call&) { return Answer("chart"); }},
          // One path, an operation per row, and a row for the operations no row names.
          {.path = "/op",
           .cz = "",
           .blocking = Blocking::kNo,
           .handler = [](const Call& call) { return Answer(std::string(call.refusalWord) + " none"); },
           .refusalWord = "cw"},
          {.path = "/op",
           .cz = "slow",
           .blocking = Blocking::kYes,
           .handler = [](const Call& call) { return Answer(std::string(call.refusalWord) + " slow"); },
           .refusalWord = "cw"},
          {.path = "/op",
           .cz = "page",
           .blocking = Blocking::kHeavy,
           .handler = [](const Call& call) { return Answer(std::string(call.refusalWord) + " page"); }},
          {.path = "/op",
           .blocking = Blocking::kNo,
           .handler =
               [](const Call& call) {
                 // This catch-all row reads cz itself. Matching is case sensitive, so
                 // "/op?cz=SLOW" reaches it and answers "sb other SLOW".
                 return Answer(std::string(call.refusalWord) + " other " + QueryValue(call.query, "cz").value_or("-"));
               }},
          {.path = "/only",
           .cz = "a",
           .blocking = Blocking::kNo,
           .handler = [](const Call&) { return Answer("only a"); }},
          {.path = "/busy",
           .blocking = Blocking::kYes,
           .handler = [](const Call&) -> std::optional<HttpResponse> {
             // A kBusy store failure is expected to become a 503 with this row's refusal word
             // ("sb" by default) and no fault line.
             throw StoreError("locked", StoreFailure::kBusy);
           }},
          {.path = "/race",
           .blocking = Blocking::kYes,
           .handler = [](const Call&) -> std::optional<HttpResponse> {
             // kConflict is refused the same way as kBusy. The body starts with "cw" because this
             // row sets that refusal word.
             throw StoreError("lost", StoreFailure::kConflict);
           },
           .refusalWord = "cw"},
          {.path = "/broken",
           .blocking = Blocking::kYes,
           .handler = [](const Call&) -> std::optional<HttpResponse> { throw StoreError("disk I/O error"); }},
          {.path = "/bug",
           .blocking = Blocking::kYes,
           .handler = [](const Call&) -> std::optional<HttpResponse> { throw std::out_of_range("vector::at"); },
           .refusalWord = "cw"},
          {.path = "/op-bug",
           .cz = "x",
           .blocking = Blocking::kYes,
           .handler = [](const Call&) -> std::optional<HttpResponse> { throw std::out_of_range("vector::at"); }},
      },
      {},
      0};
  // The log sink is installed before any Get call, so every fault that Handle reports during a
  // test lands in faults.
  Fixture() {
    dispatcher.SetFaultLog([this](const std::string& line) { faults.push_back(line); });
  }
  // Only the target varies between requests. The remaining HttpRequest fields stay fixed for every
  // case.
  HttpResponse Get(std::string_view target) {
    return dispatcher.Handle(HttpRequest{target, "", "127.0.0.1", false, {}, {}});
  }
};

// The query never takes part in path matching, so "/a?x=1" finds "/a". "/a/" is another path and
// falls to the 404 body "not found".
TEST(ServerRoutes, ExactPathsComeBeforePrefixesAndAPrefixMayPassAPathOn) {
  struct Case {
    const char* target;
    int status;
    const char* body;
  };
  // The cz cases check that routing reads cz as a handler would. "c%7A=sl%6Fw" percent-decodes to
  // cz=slow. With "cz=slow&cz=page", the first value wins. An empty cz picks the row declared with
  // cz "". "/only" has no catch-all row, so any other cz, or none, gives 404.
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
      // Operations: cz as the handlers read it (the first one, escapes decoded).
      {"/op", 200, "cw none"},
      {"/op?cz=", 200, "cw none"},
      {"/op?x=1&cz=slow", 200, "cw slow"},
      {"/op?cz=page", 200, "sb page"},
      {"/op?c%7A=sl%6Fw", 200, "cw slow"},
      {"/op?cz=slow&cz=page", 200, "cw slow"},
      {"/op?cz=SLOW", 200, "sb other SLOW"},
      {"/op?cz=zz", 200, "sb other zz"},
      {"/only?cz=a", 200, "only a"},
      {"/only?cz=b", 404, "not found"},
      {"/only", 404, "not found"},
  };
  // One fixture serves every case. None of these targets fails, so its fault list must stay empty.
  Fixture fixture;
  for (const Case& c : cases) {
    HttpResponse answer = fixture.Get(c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(*answer.body, c.body) << c.target;
  }
  // A 404 is an ordinary answer and is not logged as a fault.
  EXPECT_TRUE(fixture.faults.empty());
}

// LaneOf looks only at the target and runs no handler. By the cases, kNo and unmatched paths give
// kNetwork, kYes gives kBlocking, and kHeavy gives kHeavy. kWithAccount gives kBlocking only when
// zh is present and non-empty.
TEST(ServerRoutes, OnlyRoutesThatMayWaitGoToTheBlockingPoolAndPagesThatCostCpuToTheHeavyLane) {
  struct Case {
    const char* target;
    Lane lane;
  };
  // "/op?cz=page&cz=slow" goes heavy because the first cz, page, picks the row. "/only?cz=b"
  // matches no row and stays on the network lane, like a 404.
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
      {"/op", Lane::kNetwork},
      {"/op?cz=slow", Lane::kBlocking},
      {"/op?cz=page&cz=slow", Lane::kHeavy},
      {"/op?c%7A=slow", Lane::kBlocking},  // read as the handler reads it
      {"/op?cz=zz", Lane::kNetwork},
      {"/only?cz=b", Lane::kNetwork},
  };
  Fixture fixture;
  // The target string alone decides the lane, so this choice is made before any handler could run
  // or fail.
  for (const Case& c : cases) EXPECT_EQ(fixture.dispatcher.LaneOf(c.target), c.lane) << c.target;
}

// A refused store failure answers 503 without a log line. Any other exception answers 500 and logs
// one line.
TEST(ServerRoutes, AFailingStoreIsRefusedAndAFaultIsA500WithALogLine) {
  struct Case {
    const char* target;
    int status;
    const char* body;
    const char* logged;  // part of the one fault line, "" for none
  };
  // Each body is the row's refusal word, then "*", then the message. The logged route for a row
  // that has a cz includes "?cz=" and its value, but no other part of the query, so "mm=secret"
  // must not appear.
  const Case cases[] = {
      {"/busy?zh=YQ==", 503, "sb*服务器繁忙，请稍后重试！", ""},
      {"/race", 503, "cw*服务器繁忙，请稍后重试！", ""},
      {"/broken?mm=secret",
       500,
       "sb*服务器出错，请稍后重试！",
       "500 on route /broken: the store failed: disk I/O error"},
      {"/bug?mm=secret", 500, "cw*服务器出错，请稍后重试！", "500 on route /bug: vector::at"},
      {"/op-bug?cz=x&mm=secret", 500, "sb*服务器出错，请稍后重试！", "500 on route /op-bug?cz=x: vector::at"},
  };
  for (const Case& c : cases) {
    // A fresh fixture per case makes the fault count belong to this one request.
    Fixture fixture;
    HttpResponse answer = fixture.Get(c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(*answer.body, c.body) << c.target;
    // An empty logged text marks a refusal case, which must leave the log empty.
    if (*c.logged == 0) {
      EXPECT_TRUE(fixture.faults.empty()) << c.target;
      continue;
    }
    // ASSERT stops this case before faults[0] is read when nothing was logged.
    ASSERT_EQ(fixture.faults.size(), 1u) << c.target;
    EXPECT_NE(fixture.faults[0].find(c.logged), std::string::npos) << fixture.faults[0];
    EXPECT_EQ(fixture.faults[0].find("secret"), std::string::npos) << "a query may hold credentials";
  }
}

// The constructor rejects its table with std::invalid_argument in three cases: two rows with the
// same path and cz, two catch-all rows on one path, or a cz on a prefix row.
TEST(ServerRoutes, AnOperationDeclaredTwiceOrOnAPrefixIsAFaultOfTheTable) {
  auto answer = [](const Call&) { return Answer("x"); };
  const std::vector<std::vector<Route>> tables = {
      {{.path = "/p", .cz = "a", .handler = answer}, {.path = "/p", .cz = "a", .handler = answer}},
      {{.path = "/p", .handler = answer}, {.path = "/p", .handler = answer}},
      {{.path = "/p/", .cz = "a", .prefix = true, .handler = answer}},
  };
  // Each table fails as a whole, so no Dispatcher is ever built from a table with one of these
  // faults.
  for (const auto& table : tables) EXPECT_THROW(Dispatcher(table, {}, 0), std::invalid_argument) << table[0].path;
  // One row with a cz plus one catch-all on the same path is the allowed shape, the one the "/op"
  // rows use.
  EXPECT_NO_THROW(Dispatcher({{.path = "/p", .cz = "a", .handler = answer}, {.path = "/p", .handler = answer}}, {}, 0));
}

// The server's own table: each path and each operation of the client's wire
// declared once, with its lane and its refusal word.
TEST(ServerRoutes, EveryOperationOfTheClientIsOneRowOfTheTable) {
  // Crypto setup is asserted first, and the test stops there if it fails, before any service is
  // built.
  ASSERT_TRUE(InitCrypto());
  // ":memory:" is SQLite's private in-memory database, so the test touches no file.
  auto store = OpenSqliteStore(":memory:");
  ServerApp app(*store, ServiceOptions{});
  // The defaults are the commonest route shape: a blocking, non-prefix catch-all with refusal word
  // "sb". A row names only what differs from this.
  struct Row {
    std::string path;
    std::optional<std::string> cz = std::nullopt;  // unset: the path's other operations, or a path without any
    bool prefix = false;
    Blocking blocking = Blocking::kYes;
    std::string refusalWord = "sb";
  };
  const Row rows[] = {
      {.path = "/soft/qamrotix/php/index.php", .blocking = Blocking::kWithAccount},
      {.path = "/payjs/fh.php", .blocking = Blocking::kNo},
      {.path = "/soft/qamrotix/bbxx_win.php", .blocking = Blocking::kNo},
      {.path = "/soft/qamrotix/php/ycjg.php"},
      {.path = "/soft/qamrotix/php/jj.php"},                         // the ledger's draws and prizes
      {.path = "/soft/qamrotix/qamrotix", .prefix = true},           // the start statistics
      {.path = "/payjs/dl.php", .cz = "", .refusalWord = "cw"},      // login or registration
      {.path = "/payjs/dl.php", .cz = "tx", .refusalWord = "cw"},    // the wallet
      {.path = "/payjs/dl.php", .cz = "yqcx", .refusalWord = "cw"},  // the invite query
      {.path = "/payjs/dl.php", .refusalWord = "cw"},
      {.path = "/payjs/zc.php", .cz = "mm"},  // the password change
      {.path = "/payjs/zc.php", .cz = "yq"},  // invite binding
      {.path = "/payjs/zc.php", .cz = "tx"},  // a withdrawal
      {.path = "/payjs/zc.php"},
  };
  // With the counts equal and each row found exactly once, the table holds no unlisted row and no
  // duplicate.
  const std::vector<Route> routes = app.service.Routes();
  EXPECT_EQ(routes.size(), std::size(rows));
  for (const Row& row : rows) {
    const std::string name = row.path + (row.cz ? "?cz=" + *row.cz : "");
    int found = 0;
    for (const Route& route : routes) {
      // A route is identified by its path, cz and prefix together. cz is compared as an optional,
      // so an unset cz and "" are different rows.
      if (route.path != row.path || route.cz != row.cz || route.prefix != row.prefix) continue;
      ++found;
      EXPECT_EQ(route.blocking, row.blocking) << name;
      EXPECT_EQ(route.refusalWord, row.refusalWord) << name;
      // None of these wire routes may set page.
      EXPECT_FALSE(route.page) << name;
    }
    EXPECT_EQ(found, 1) << name;
  }

  // Each operation behind its path's product check, but the invite query,
  // which the client asks before it knows the product.
  struct Case {
    const char* target;
    const char* body;
  };
  // Each answer passes the product check on lx before the operation runs, except cz=yqcx, which
  // answers "0" even with a wrong lx. dl.php has a row for cz "", so an empty cz reaches it.
  // zc.php has none, so there an empty or missing cz falls to its catch-all.
  const Case cases[] = {
      {"/payjs/dl.php?lx=x", "cw*产品代码不正确！"},
      {"/payjs/dl.php?cz=tx&lx=x", "cw*产品代码不正确！"},
      {"/payjs/dl.php?cz=zz&lx=x", "cw*产品代码不正确！"},
      {"/payjs/dl.php?cz=yqcx&lx=x&zh=YQ==", "0"},
      {"/payjs/dl.php?cz=zz&lx=qamrotix", "cw*未知的操作！"},
      {"/payjs/dl.php?cz=tx&lx=qamrotix", "cw*账号和密码不能为空！"},
      {"/payjs/dl.php?c%7A=tx&lx=qamrotix", "cw*账号和密码不能为空！"},
      {"/payjs/dl.php?cz=&lx=qamrotix", "cw*账号和密码不能为空！"},
      {"/payjs/zc.php?cz=mm&lx=x", "sb*产品代码不正确！"},
      {"/payjs/zc.php?cz=zz", "sb*产品代码不正确！"},
      {"/payjs/zc.php?lx=qamrotix", "sb*未知的操作！"},
      {"/payjs/zc.php?cz=&lx=qamrotix", "sb*未知的操作！"},
      {"/payjs/zc.php?cz=yq&lx=qamrotix", "sb*账号和密码不能为空！"},
      {"/payjs/zc.php?cz=tx&lx=qamrotix", "sb*账号和密码不能为空！"},
      {"/payjs/zc.php?cz=mm&lx=qamrotix", "sb*账号或密码格式不正确！"},
  };
  for (const Case& c : cases) {
    // Refusals still come back as status 200, with the refusal carried in the body text.
    HttpResponse answer = app.dispatcher.Handle(HttpRequest{c.target, "", "127.0.0.1", false, {}, {}});
    EXPECT_EQ(answer.status, 200) << c.target;
    EXPECT_EQ(*answer.body, c.body) << c.target;
  }
}

}  // namespace
}  // namespace qx
