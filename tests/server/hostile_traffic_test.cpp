// Random and hostile traffic against the real server: concurrent withdrawals
// of one member next to the operator's payouts, then a few thousand requests
// with random keys and values, then random bytes. The server must answer
// each one in its formats, never move money it was not asked to move, and
// stop cleanly at the end. The seed is fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <regex>
#include <thread>

#include "tests/support/server_process.h"

namespace qxtest {
namespace {

// Everything before the first '*' of an answer, e.g. "cg*…" gives "cg". With no '*', find returns
// npos and substr keeps the whole answer, so bodies like "0" or "1" come back unchanged.
std::string Status(const std::string& answer) { return answer.substr(0, answer.find('*')); }

// Balance, pending and withdrawn of a wallet answer, in fen.
struct Money {
  // All three start at -1, so an answer of the wrong shape fails the later checks that balance and
  // pending are at least zero.
  long long balance = -1, pending = -1, withdrawn = -1;
};

// Rounds to the nearest fen after scaling, so a yuan text such as "49.99" gives 4999 and not 4998
// when the double lands just below it. A text that is not a number makes std::stod throw.
long long Fen(const std::string& yuan) { return std::llround(std::stod(yuan) * 100); }

// Expects exactly two '|'-separated pieces, the second holding exactly four '*' fields. Fields 0,
// 1 and 3 are balance, pending and withdrawn; field 2 is not read. Any other shape returns the -1
// defaults.
Money WalletMoney(const std::string& answer) {
  Money money;
  auto pieces = SplitText(answer, '|');
  if (pieces.size() != 2) return money;
  auto fields = SplitText(pieces[1], '*');
  if (fields.size() != 4) return money;
  money.balance = Fen(fields[0]);
  money.pending = Fen(fields[1]);
  money.withdrawn = Fen(fields[3]);
  return money;
}

// The engine is seeded with a fixed value, so each run draws the same sequence of requests.
class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  // Uniform over 0 to n-1 inclusive; n must be at least one.
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }
  std::string Bytes(size_t most) {
    // The length is anywhere from 0 to `most` inclusive, so empty strings are drawn too.
    std::string out(Below(most + 1), '\0');
    for (char& c : out) c = char(Below(256));
    return out;
  }
  // Bytes that may stand in a request line: printable ones as they are,
  // the others escaped.
  std::string QueryText(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
      // Space, control bytes, '#', DEL and bytes above 0x7E are escaped. '%' itself is kept as it
      // is, so the text can hold a percent sign that is not followed by two hex digits.
      if (c > 0x20 && c < 0x7F && c != '#') {
        out += char(c);
      } else {
        // For example, byte 0x0A becomes "%0A": the high nibble is 0 and the low nibble is A.
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  }

 private:
  std::mt19937 engine_;
};

std::string RandomValue(Random& random) {
  static const std::vector<std::string> fixed = {"",
                                                 "0",
                                                 "1",
                                                 "2",
                                                 "36",
                                                 "-1",
                                                 "1.5",
                                                 "1e3",
                                                 "0x10",
                                                 "99999999999999999999",
                                                 "%",
                                                 "%zz",
                                                 "%00",
                                                 "%E4%B8%AD",
                                                 "' OR '1'='1",
                                                 "1;DROP%20TABLE%20members",
                                                 "\"",
                                                 "@@@@",
                                                 "====",
                                                 "qamrotix",
                                                 "tx",
                                                 "mm",
                                                 "yq",
                                                 "yqcx",
                                                 Cred("' OR 1=1 --"),
                                                 Cred("支付宝:a|"),
                                                 Cred("|储蓄卡:张 1"),
                                                 Cred("\x01\x02"),
                                                 std::string(3000, 'A')};
  // Each of the four kinds is equally likely: a listed value, escaped random bytes, a credential
  // built from random bytes, or a whole number.
  switch (random.Below(4)) {
    case 0:
      return random.Pick(fixed);
    case 1:
      return random.QueryText(random.Bytes(24));
    case 2:
      return Cred(random.Bytes(8));  // often not UTF-8, sometimes a new account
    default:
      // Below(2000) gives 0 to 1999, so after the shift the number ranges from -100 to 1899.
      return std::to_string(long(random.Below(2000)) - 100);
  }
}

std::string RandomTarget(Random& random) {
  static const std::vector<std::string> paths = {"/soft/qamrotix/php/index.php",
                                                 "/payjs/dl.php",
                                                 "/payjs/zc.php",
                                                 "/payjs/fh.php",
                                                 "/soft/qamrotix/bbxx_win.php",
                                                 "/soft/qamrotix/php/ycjg.php",
                                                 "/soft/qamrotix/qamrotix4.2.html",
                                                 "/soft/qamrotix/qamrotix%00.html",
                                                 "/soft/qamrotix/qamrotix" + std::string(40, '9') + ".html",
                                                 "/",
                                                 "/payjs/",
                                                 "/payjs/dl.php/x"};
  static const std::vector<std::string> keys =
      {"zh", "mm", "sc", "kz", "lx", "cz", "tx", "txzh", "yqzh", "ZH", "%7Ah", ""};
  std::string target = random.Pick(paths);
  // Zero to seven pairs are drawn. Keys can repeat, and with a count of zero the path has no query
  // at all.
  size_t count = random.Below(8);
  for (size_t i = 0; i < count; ++i) {
    target += i == 0 ? "?" : "&";
    const std::string& key = random.Pick(keys);
    std::string value = RandomValue(random);
    // About three in four "lx" keys and half of the "kz" keys get fixed values, so these pairs
    // carry the values the endpoints use rather than random ones.
    if (key == "lx" && random.Below(4) != 0) value = "qamrotix";
    if (key == "kz" && random.Below(2) != 0) value = "2";
    target += key + "=" + value;
  }
  return target;
}

// The answer fits the endpoint: a status word the client knows, data in
// its shape, or a plain refusal of the request.
bool AnswerFits(const std::string& target, const HttpAnswer& answer) {
  // One or more past-draw records joined by '|'. Each record is seven digits, fourteen digits and
  // a date, separated by '*'.
  static const std::regex pastDraws(R"((\d{7}\*\d{14}\*\d{4}-\d\d-\d\d)(\|\d{7}\*\d{14}\*\d{4}-\d\d-\d\d)*)");
  // A refusal with 400 or 404 fits on any path; any status other than 200 does not fit.
  if (answer.status == 400 || answer.status == 404) return true;
  if (answer.status != 200) return false;
  const std::string path = target.substr(0, target.find('?'));
  const std::string& body = answer.body;
  if (path == "/soft/qamrotix/php/index.php") {
    return std::regex_match(body, pastDraws) || SplitText(body, '|').size() == 4;
  }
  if (path == "/payjs/zc.php") return Status(body) == "cg" || Status(body) == "sb";
  if (path == "/payjs/dl.php") {
    std::string status = Status(body);
    return status == "ok" || status == "cg" || status == "cw" || body == "0" || body == "1" ||
           SplitText(body, '|').size() == 2;
  }
  return true;  // discovery, notice and pages
}

// The setup logs in a host and a guest, then registers the guest with the host named under yqzh.
TEST(ServerHostileTraffic, RandomRequestsGetTheirAnswersAndMoveNoMoney) {
  ServerProcess server;
  const std::string host = Pair("host", "pw");
  ASSERT_EQ(Status(server.Get("/payjs/dl.php?" + host + "&lx=qamrotix").body), "cg");
  ASSERT_EQ(Status(server.Get("/payjs/dl.php?" + Pair("guest", "pw") + "&lx=qamrotix").body), "cg");
  ASSERT_EQ(Status(server.Get("/payjs/zc.php?" + Pair("guest", "pw") + "&lx=qamrotix&yqzh=" + Cred("host") + "&cz=yq")
                       .body),
            "cg");
  ASSERT_EQ(server.Run({"credit", "guest", "250"}).exitCode, 0);  // 50 yuan to host
  // The total is in fen and equals the 50 yuan noted on the credit above. Only the host's wallet
  // is checked against it.
  const long long total = 5000;

  // Withdrawals of the member from four connections at once while the
  // operator pays out and rejects: the money is conserved throughout.
  std::atomic<int> misfits{0}, accepted{0};
  std::vector<std::thread> members;
  for (unsigned t = 0; t < 4; ++t) {
    members.emplace_back([&, t] {
      // Each thread has its own seed, 1000 to 1003, so the threads send different but repeatable
      // amounts and payees.
      Random random(1000 + t);
      const std::vector<std::string> amounts =
          {"1", "2", "5", "49", "50", "51", "0", "-1", "1.5", "abc", "%31", "99999999999", "1e2", ""};
      const std::vector<std::string> payees = {Cred("支付宝:pay@example.com|"),
                                               Cred("|储蓄卡:张三 6222"),
                                               Cred("|"),
                                               "",
                                               "%%%",
                                               Cred("支付宝:x|储蓄卡:y z")};
      for (int i = 0; i < 40; ++i) {
        std::string target = "/payjs/zc.php?" + host + "&tx=" + random.Pick(amounts) + "&txzh=" + random.Pick(payees) +
                             "&lx=qamrotix&cz=tx";
        HttpAnswer answer = server.Get(target);
        // This is stricter than AnswerFits on its own: a 400 or 404 also counts as a misfit here.
        if (!AnswerFits(target, answer) || answer.status != 200) ++misfits;
        if (Status(answer.body) == "cg") ++accepted;
      }
    });
  }
  // Runs while the member threads are still sending. Ids 3, 6, 9 and 12 are rejected and the other
  // eight are paid.
  for (int id = 1; id <= 12; ++id) server.Run({"withdrawals", id % 3 == 0 ? "reject" : "pay", std::to_string(id)});
  for (auto& thread : members) thread.join();
  EXPECT_EQ(misfits, 0);
  EXPECT_GT(accepted, 0);
  Money money = WalletMoney(server.Get("/payjs/dl.php?" + host + "&lx=qamrotix&cz=tx").body);
  EXPECT_GE(money.balance, 0);
  EXPECT_GE(money.pending, 0);
  // Payouts and rejections may shift money among the three fields, but their sum must stay at the
  // total.
  EXPECT_EQ(money.balance + money.pending + money.withdrawn, total);
  // Takes the stats line that begins with "balances:" up to its newline. If there is no such line,
  // the whole stats output is compared instead.
  auto moneyLine = [&] {
    std::string stats = server.Run({"stats"}).out;
    size_t at = stats.find("balances:");
    return at == std::string::npos ? stats : stats.substr(at, stats.find('\n', at) - at);
  };
  // Read after the withdrawal phase, so the random requests below must leave this line exactly as
  // it is.
  const std::string before = moneyLine();

  // Random keys and values on every path.
  Random random(20261212);
  for (int i = 0; i < 2000; ++i) {
    std::string target = RandomTarget(random);
    HttpAnswer answer = server.Get(target);
    // The assertion stops at the first misfit and reports its target, status and the first 80
    // bytes of its body.
    ASSERT_TRUE(AnswerFits(target, answer)) << target << " -> " << answer.status << " " << answer.body.substr(0, 80);
  }
  // Random bytes, and random bytes after a sound request line.
  for (int i = 0; i < 300; ++i) {
    std::string bytes = random.Bytes(600);
    // Odd rounds put a well-formed GET line before the random bytes, so header parsing is
    // exercised as well as request-line parsing.
    if (i % 2 == 1) bytes = "GET /payjs/dl.php?" + random.QueryText(random.Bytes(40)) + " HTTP/1.1\r\n" + bytes;
    std::string raw = RawExchange(server.port(), bytes);
    // An empty reply, meaning the connection closed without an answer, is accepted. Anything else
    // must start with an HTTP/1.1 or HTTP/1.0 status line.
    EXPECT_TRUE(raw.empty() || raw.compare(0, 9, "HTTP/1.1 ") == 0 || raw.compare(0, 9, "HTTP/1.0 ") == 0)
        << raw.substr(0, 40);
  }

  // The server must still answer a normal request after all the malformed input.
  EXPECT_EQ(server.Get("/payjs/fh.php").status, 200);
  EXPECT_EQ(moneyLine(), before);
  // Stop must end the process with exit code 0, which lastExitCode reports.
  server.Stop();
  EXPECT_EQ(server.lastExitCode(), 0);
}

}  // namespace
}  // namespace qxtest
