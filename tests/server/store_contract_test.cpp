// What store.h promises, checked on the store itself without HTTP: every case
// runs on SQLite (a fresh file) and on PostgreSQL (a fresh database of the
// test cluster), so the two databases cannot drift apart unnoticed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "server/store/store.h"
#include "tests/server/database_access.h"
#include "tests/support/server_process.h"

namespace qx {
void PrintTo(const StoredDraws& stored, std::ostream* out) {
  *out << "latest " << stored.latestIssue << ", " << stored.count << " draws";
}
}  // namespace qx

namespace qxtest {
namespace {

using qx::BindResult;
using qx::Store;
using qx::WithdrawResult;

enum class Backend { kSqlite, kPostgres };

std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
}

void PrintTo(Backend backend, std::ostream* out) { *out << (backend == Backend::kSqlite ? "Sqlite" : "Postgres"); }

constexpr std::optional<long long> kUnknown;  // a prize figure not announced yet

// Draw n (1..336) of a made-up history: issues and dates rise with n.
qx::Draw NthDraw(int n) {
  qx::Draw draw;
  draw.issue = 2026000 + n;
  char date[32];
  std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + (n - 1) / 28, 1 + (n - 1) % 28);
  draw.date = date;
  for (int i = 0; i < 6; ++i) draw.reds[size_t(i)] = 1 + n % 27 + i;
  draw.blue = 1 + n % 16;
  return draw;
}

std::vector<qx::Draw> Draws(int first, int last) {
  std::vector<qx::Draw> draws;
  for (int n = first; n <= last; ++n) draws.push_back(NthDraw(n));
  return draws;
}

using DrawFields = std::tuple<int, std::string, std::array<int, 6>, int>;
std::vector<DrawFields> Fields(const std::vector<qx::Draw>& draws) {
  std::vector<DrawFields> fields;
  for (const qx::Draw& d : draws) fields.emplace_back(d.issue, d.date, d.reds, d.blue);
  return fields;
}

qx::Pick MakePick(std::array<int, 6> reds, int blue) {
  qx::Pick pick;
  pick.reds = reds;
  pick.blue = blue;
  return pick;
}

// What DrawsVersion gives once draws 1..n are stored.
qx::StoredDraws Stored(int n) { return {.latestIssue = n ? NthDraw(n).issue : 0, .count = n}; }

using PickFields = std::pair<std::array<int, 6>, int>;
PickFields Fields(const qx::Pick& pick) { return {pick.reds, pick.blue}; }

qx::DrawPrizes Prizes(int n, std::optional<long long> pool, std::optional<long long> sales,
                      std::vector<qx::PrizeGrade> grades) {
  return {NthDraw(n).issue, pool, sales, std::move(grades)};
}

std::string Figure(const std::optional<long long>& figure) { return figure ? std::to_string(*figure) : "-"; }

// "issue pool/sales type:winners*yuan ...; next issue ...": a whole answer
// of LoadPrizes in one comparable line.
std::string PrizesText(const std::vector<qx::DrawPrizes>& prizes) {
  std::string text;
  for (const qx::DrawPrizes& draw : prizes) {
    if (!text.empty()) text += "; ";
    text += std::to_string(draw.issue) + " " + Figure(draw.poolYuan) + "/" + Figure(draw.salesYuan);
    for (const qx::PrizeGrade& g : draw.grades)
      text += " " + std::to_string(g.type) + ":" + Figure(g.winners) + "*" + Figure(g.yuanPerBet);
  }
  return text;
}

using Figures = std::pair<int64_t, int64_t>;

using StartFields = std::tuple<std::string, std::string, int64_t>;  // version, day, count
std::vector<StartFields> SortedStarts(Store& store) {
  std::vector<StartFields> starts;
  for (const qx::StartCount& s : store.StartCounts()) starts.emplace_back(s.version, s.day, s.count);
  std::sort(starts.begin(), starts.end());
  return starts;
}

// Rebates earned so far equal what is still in balances, waiting as pending
// withdrawals and paid out: money moves, it is never made or lost.
void ExpectMoneyAddsUp(const qx::StoreTotals& t) {
  EXPECT_EQ(t.rebatesCents, t.balanceCents + t.pendingCents + t.withdrawnCents)
      << "rebates " << t.rebatesCents << ", balances " << t.balanceCents << ", pending " << t.pendingCents << ", paid "
      << t.withdrawnCents;
}

// The first schema as each database held it before both shared one text (on
// PostgreSQL the session expiry index came with it already), with a member,
// a live session and a draw in it.
const char* const kFirstSchemaSqlite = R"sql(
CREATE TABLE IF NOT EXISTS draws(
  issue INTEGER PRIMARY KEY, date TEXT NOT NULL,
  r1 INTEGER NOT NULL, r2 INTEGER NOT NULL, r3 INTEGER NOT NULL,
  r4 INTEGER NOT NULL, r5 INTEGER NOT NULL, r6 INTEGER NOT NULL, blue INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS picks(
  issue INTEGER PRIMARY KEY, depth INTEGER NOT NULL, reds TEXT NOT NULL, blue INTEGER NOT NULL,
  created TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS starts(
  version TEXT NOT NULL, day TEXT NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(version, day));
CREATE TABLE IF NOT EXISTS members(
  id INTEGER PRIMARY KEY, account TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  inviter_id INTEGER REFERENCES members(id), depth_months INTEGER NOT NULL,
  balance_cents INTEGER NOT NULL DEFAULT 0 CHECK(balance_cents >= 0),
  payee TEXT NOT NULL DEFAULT '', created TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS payments(
  id INTEGER PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES members(id),
  cents INTEGER NOT NULL CHECK(cents > 0), created TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS rebates(
  id INTEGER PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES members(id),
  from_member_id INTEGER NOT NULL REFERENCES members(id),
  payment_id INTEGER NOT NULL REFERENCES payments(id), cents INTEGER NOT NULL,
  created TEXT NOT NULL DEFAULT (datetime('now')));
CREATE INDEX IF NOT EXISTS rebates_member ON rebates(member_id);
CREATE TABLE IF NOT EXISTS withdrawals(
  id INTEGER PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES members(id),
  cents INTEGER NOT NULL CHECK(cents > 0), payee TEXT NOT NULL,
  status TEXT NOT NULL CHECK(status IN ('pending','paid','rejected')),
  created TEXT NOT NULL DEFAULT (datetime('now')), decided TEXT);
CREATE UNIQUE INDEX IF NOT EXISTS one_pending_withdrawal ON withdrawals(member_id)
  WHERE status = 'pending';
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES members(id),
  expires_at INTEGER NOT NULL);
)sql";
const char* const kFirstSchemaPostgres = R"sql(
CREATE TABLE draws(
  issue integer PRIMARY KEY, date text NOT NULL,
  r1 integer NOT NULL, r2 integer NOT NULL, r3 integer NOT NULL,
  r4 integer NOT NULL, r5 integer NOT NULL, r6 integer NOT NULL, blue integer NOT NULL);
CREATE TABLE settings(key text PRIMARY KEY, value text NOT NULL);
CREATE TABLE picks(
  issue integer PRIMARY KEY, depth integer NOT NULL, reds text NOT NULL, blue integer NOT NULL,
  created text NOT NULL DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'));
CREATE TABLE starts(
  version text NOT NULL, day text NOT NULL, count bigint NOT NULL, PRIMARY KEY(version, day));
CREATE TABLE members(
  id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, account text NOT NULL UNIQUE,
  password_hash text NOT NULL,
  inviter_id bigint REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE, depth_months integer NOT NULL,
  balance_cents bigint NOT NULL DEFAULT 0 CHECK(balance_cents >= 0),
  payee text NOT NULL DEFAULT '', created text NOT NULL DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'));
CREATE TABLE payments(
  id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  cents bigint NOT NULL CHECK(cents > 0), created text NOT NULL DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'));
CREATE TABLE rebates(
  id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  from_member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  payment_id bigint NOT NULL REFERENCES payments(id) DEFERRABLE INITIALLY IMMEDIATE, cents bigint NOT NULL,
  created text NOT NULL DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'));
CREATE INDEX rebates_member ON rebates(member_id);
CREATE TABLE withdrawals(
  id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  cents bigint NOT NULL CHECK(cents > 0), payee text NOT NULL,
  status text NOT NULL CHECK(status IN ('pending','paid','rejected')),
  created text NOT NULL DEFAULT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'), decided text);
CREATE UNIQUE INDEX one_pending_withdrawal ON withdrawals(member_id) WHERE status = 'pending';
CREATE TABLE sessions(
  token_hash text PRIMARY KEY,
  member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  expires_at bigint NOT NULL);
CREATE INDEX sessions_expiry ON sessions(expires_at);
)sql";
const char* const kFirstRows = R"sql(
INSERT INTO draws VALUES(2026001, '2026-01-01', 2, 3, 4, 5, 6, 7, 2);
INSERT INTO members(account, password_hash, depth_months, balance_cents) VALUES('老会员', '$argon2id$old', 6, 150);
INSERT INTO sessions(token_hash, member_id, expires_at) VALUES('old-token', 1, 4000000000);
)sql";

// Calls body(thread, round) `rounds` times on each of `threads` threads,
// released together. A busy or conflicting store refused that call (the
// caller serves the next request): counted and given back, not failed.
int OnThreads(int threads, int rounds, const std::function<void(int, int)>& body) {
  std::latch start(threads);
  std::atomic<int> refused{0};
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int r = 0; r < rounds; ++r) {
        try {
          body(t, r);
        } catch (const qx::StoreError& e) {
          if (e.failure == qx::StoreFailure::kBroken) ADD_FAILURE() << e.what();
          ++refused;
        } catch (const std::exception& e) {
          ADD_FAILURE() << e.what();
        }
      }
    });
  for (std::thread& t : running) t.join();
  return refused;
}

class StoreContract : public testing::TestWithParam<Backend> {
 protected:
  static constexpr int kConnections = 4;
  static constexpr int64_t kFar = 4000000000;  // an expiry no case reaches

  void SetUp() override {
    if (GetParam() == Backend::kPostgres && !TestDatabase::OnPostgres())
      GTEST_SKIP() << "no PostgreSQL test cluster here; these cases run as server.pg.* (QX_TEST_PG_STATE)";
    char pattern[] = "/tmp/qx-store-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    database_ =
        std::make_unique<TestDatabase>(folder_,
                                       GetParam() == Backend::kSqlite ? StoreKind::kSqlite : StoreKind::kAsConfigured);
    store_ = Open();
  }

  void TearDown() override {
    store_.reset();
    database_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  bool OnPostgres() const { return GetParam() == Backend::kPostgres; }
  // Another store on the same database, as a second server or an operator
  // command has one.
  std::unique_ptr<Store> Open() { return qx::OpenStore(database_->db(), kConnections); }
  Store& store() { return *store_; }

  int64_t AddMember(const std::string& account) {
    EXPECT_TRUE(store_->CreateMember(account, "$argon2id$" + account, 6)) << account;
    return store_->FindMember(account).value().id;
  }
  int64_t Generation(int64_t memberId) { return store_->PasswordGeneration(memberId).value(); }
  qx::Member Find(const std::string& account) { return store_->FindMember(account).value(); }

  // Gives a member (made when new) `cents` more balance: a member it invited
  // pays that much with a share of 1.
  int64_t Fund(const std::string& account, int64_t cents) {
    if (!store_->FindMember(account)) AddMember(account);
    const std::string payer = "payer of " + account;
    if (!store_->FindMember(payer)) {
      EXPECT_TRUE(store_->CreateMember(payer, "$argon2id$payer", 6));
      EXPECT_EQ(store_->BindInviter(payer, account), BindResult::kBound);
    }
    EXPECT_EQ(store_->Credit(payer, cents, 1.0).value().rebateCents, cents);
    return Find(account).id;
  }

  // The id of the member's pending withdrawal.
  int64_t PendingOf(const std::string& account) {
    for (const qx::Withdrawal& w : store_->Withdrawals(true))
      if (w.account == account) return w.id;
    ADD_FAILURE() << "no pending withdrawal of " << account;
    return 0;
  }

  std::string folder_;
  std::unique_ptr<TestDatabase> database_;
  std::unique_ptr<Store> store_;
};

INSTANTIATE_TEST_SUITE_P(Backend, StoreContract, testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

// --- Opening ---

TEST_P(StoreContract, ReopenedDatabaseKeepsItsRows) {
  store().AddDraws(Draws(1, 2));
  const int64_t id = AddMember("会员");
  store().SetSetting("notice", "停售");
  store_.reset();
  store_ = Open();  // migrating an up-to-date database changes nothing
  EXPECT_EQ(Fields(store().LoadDraws()), Fields(Draws(1, 2)));
  EXPECT_EQ(Find("会员").id, id);
  EXPECT_EQ(store().Setting("notice"), "停售");
}

TEST_P(StoreContract, SchemaOfANewerServerIsRefusedAsBroken) {
  // What a newer server leaves behind: a schema version beyond this one's.
  Database(database_->db())
      .Run(OnPostgres() ? "UPDATE schema_version SET version = 1000" : "PRAGMA user_version = 1000");
  try {
    Open();
    ADD_FAILURE() << "opened a database of a newer schema";
  } catch (const qx::StoreError& e) {
    EXPECT_EQ(e.failure, qx::StoreFailure::kBroken) << e.what();  // waiting will not help
  }
}

TEST_P(StoreContract, ADatabaseOfTheFirstSchemaOpensAndMigrates) {
  store_.reset();
  if (!OnPostgres())
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(database_->db() + suffix);
  {
    Database db(database_->db());
    if (OnPostgres()) {
      db.Run("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
      db.Run(kFirstSchemaPostgres);
      db.Run("CREATE TABLE schema_version(version integer NOT NULL); INSERT INTO schema_version VALUES(1)");
    } else {
      db.Run(kFirstSchemaSqlite);
      db.Run("PRAGMA user_version = 1");
    }
    db.Run(kFirstRows);
  }
  store_ = Open();
  EXPECT_EQ(Fields(store().LoadDraws()), Fields({qx::Draw{2026001, "2026-01-01", {2, 3, 4, 5, 6, 7}, 2}}));
  const qx::Member old = Find("老会员");
  EXPECT_EQ(Figures(old.balanceCents, old.passwordGeneration), Figures(150, 0));
  EXPECT_EQ(store().SessionMember("old-token", 1000), old.id);  // logged in before, still
  // What the later steps added works on the old rows.
  EXPECT_TRUE(store().ChangePasswordHash(old.id, 0, "$argon2id$new"));
  EXPECT_EQ(store().SessionMember("old-token", 1000), std::nullopt);
  EXPECT_EQ(store().CountEvent("login:老会员", 3, 60, 1000).count, 1);
  EXPECT_TRUE(store().AddFeed(2026001, {}, {{2026001, 100, kUnknown, {{1, 2, 5000000}}}}));
  EXPECT_EQ(PrizesText(store().LoadPrizes(2026001, 2026001)), "2026001 100/- 1:2*5000000");
  EXPECT_EQ(AddMember("新会员"), old.id + 1);  // numbering goes on after the old rows
  store_ = Open();                             // now current: opens without a step
  EXPECT_EQ(Find("老会员").passwordGeneration, 1);
}

TEST(StoreOpening, ShownDatabaseLeavesOutOnlyThePassword) {
  struct Case {
    std::string db, shown;
  };
  const Case cases[] = {
      {"postgresql://qx:secret@db.internal:5432/qamrotix", "postgresql://qx:-@db.internal:5432/qamrotix"},
      {"postgres://qx:secret@127.0.0.1/qamrotix", "postgres://qx:-@127.0.0.1/qamrotix"},
      {"postgresql://qx@127.0.0.1:5432/qamrotix", "postgresql://qx@127.0.0.1:5432/qamrotix"},
      {"postgresql://127.0.0.1:5432/qamrotix", "postgresql://127.0.0.1:5432/qamrotix"},
      {"/var/lib/qamrotix/server.db", "/var/lib/qamrotix/server.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(qx::ShownDatabase(c.db), c.shown) << c.db;
}

// Each database names a result's columns as the query does (an alias, or
// the column itself), and a name read that the query does not give, or
// gives twice, is a fault of the query.
TEST_P(StoreContract, ColumnsAreReadByTheirNames) {
  Database db(database_->db());
  const qx::sql::Result r = db.Query(
      "SELECT issue, 'x' AS label, NULL AS missing FROM (SELECT 7 AS issue UNION ALL SELECT 8) AS t "
      "ORDER BY issue");
  ASSERT_EQ(r.Rows(), 2);
  EXPECT_EQ(r[0].Int("issue"), 7);
  EXPECT_EQ(r[1].String("issue"), "8");
  EXPECT_EQ(r[1].String("label"), "x");
  EXPECT_TRUE(r[1].IsNull("missing"));
  EXPECT_EQ(r[1].MaybeInt("missing"), std::nullopt);
  const qx::sql::Field issue = r.Named("issue");
  std::vector<int64_t> issues;
  for (const qx::sql::Row row : r) issues.push_back(row.Int(issue));
  EXPECT_EQ(issues, (std::vector<int64_t>{7, 8}));

  const qx::sql::Result twice = db.Query("SELECT 1 AS a, 2 AS a");
  for (const char* name : {"a", "b"}) {
    try {
      twice.Named(name);
      ADD_FAILURE() << name;
    } catch (const qx::StoreError& e) {
      EXPECT_EQ(e.failure, qx::StoreFailure::kBroken) << e.what();
    }
  }
}

// --- Draws and prizes ---

TEST_P(StoreContract, DrawsComeBackOldestFirstAndTheVersionFollows) {
  EXPECT_TRUE(store().LoadDraws().empty());
  EXPECT_EQ(store().DrawsVersion(), Stored(0));
  store().AddDraws(Draws(1, 3));
  store().AddDraws({});
  store().AddDraws(Draws(4, 5));
  EXPECT_EQ(Fields(store().LoadDraws()), Fields(Draws(1, 5)));
  EXPECT_EQ(store().DrawsVersion(), Stored(5));
}

TEST_P(StoreContract, AddDrawsAddsAllOrNone) {
  store().AddDraws(Draws(1, 2));
  qx::Draw sameDay = NthDraw(3);
  sameDay.date = NthDraw(2).date;
  struct Case {
    const char* what;
    std::vector<qx::Draw> draws;
  };
  const Case cases[] = {
      {"an issue stored already", Draws(2, 3)},
      {"a date not after the latest", {sameDay, NthDraw(4)}},
      // The first draw follows the stored ones; its repeat fails after it
      // was written, so a store writing row by row would keep it.
      {"a batch repeating its first draw", {NthDraw(3), NthDraw(4), NthDraw(3)}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(store().AddDraws(c.draws), qx::StoreError) << c.what;
    EXPECT_EQ(store().DrawsVersion(), Stored(2)) << c.what;
  }
  store().AddDraws(Draws(3, 4));
  EXPECT_EQ(Fields(store().LoadDraws()), Fields(Draws(1, 4)));
}

TEST_P(StoreContract, AMissingDrawGoesInItsPlaceAndOnlyThere) {
  store().AddDraws({NthDraw(1), NthDraw(4)});
  qx::Draw late = NthDraw(3);
  late.date = NthDraw(4).date;
  EXPECT_THROW(store().AddDraws({late}), qx::StoreError);
  EXPECT_THROW(store().AddDraws({NthDraw(1)}), qx::StoreError);
  store().AddDraws(Draws(2, 3));
  EXPECT_EQ(Fields(store().LoadDraws()), Fields(Draws(1, 4)));
  // A feed filling the same gap as another writer came first writes nothing.
  store().AddDraws({NthDraw(6)});
  EXPECT_FALSE(store().AddFeed(NthDraw(6).issue, {NthDraw(2)}, {}));
  EXPECT_TRUE(store().AddFeed(NthDraw(6).issue, {NthDraw(5)}, {Prizes(5, 100, kUnknown, {})}));
  EXPECT_EQ(Fields(store().LoadDraws()), Fields(Draws(1, 6)));
}

TEST_P(StoreContract, CorrectionsChangeOneValueAndKeepTheOld) {
  store().AddDraws(Draws(1, 3));
  ASSERT_TRUE(store().AddFeed(NthDraw(3).issue, {}, {Prizes(2, 100, kUnknown, {{1, 2, 4000000}, {2, 5, 100000}})}));
  EXPECT_EQ(store().CorrectionCount(), 0);

  auto old = store().FixPrize(NthDraw(2).issue, 1, 3000000);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->yuanPerBet, 4000000);
  EXPECT_EQ(PrizesText(store().LoadPrizes(0, 2026999)), "2026002 100/- 1:2*3000000 2:5*100000");
  // A tier not stored yet: it was unknown.
  old = store().FixPrize(NthDraw(3).issue, 2, 200000);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->yuanPerBet, std::nullopt);
  EXPECT_FALSE(store().FixPrize(NthDraw(9).issue, 1, 1));

  qx::Draw fixed = NthDraw(2);
  fixed.blue = fixed.blue % 16 + 1;
  const auto replaced = store().FixDraw(fixed);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(Fields({*replaced}), Fields({NthDraw(2)}));
  EXPECT_EQ(Fields(store().LoadDraws()), Fields({NthDraw(1), fixed, NthDraw(3)}));
  qx::Draw outOfOrder = NthDraw(2);
  outOfOrder.date = NthDraw(3).date;
  EXPECT_THROW(store().FixDraw(outOfOrder), qx::StoreError);
  EXPECT_FALSE(store().FixDraw(NthDraw(9)));
  EXPECT_EQ(Fields(store().LoadDraws()), Fields({NthDraw(1), fixed, NthDraw(3)}));

  std::vector<std::string> log;
  for (const qx::Correction& c : store().Corrections())
    log.push_back(std::to_string(c.issue) + " " + c.what + ": " + c.oldValue + " > " + c.newValue);
  EXPECT_EQ(
      log,
      (std::vector<std::string>{"2026002 一等奖 per bet: 4000000 > 3000000",
                                "2026003 二等奖 per bet: - > 200000",
                                "2026002 draw: 2026-01-02 03 04 05 06 07 08+03 > 2026-01-02 03 04 05 06 07 08+04"}));
  EXPECT_EQ(store().CorrectionCount(), 3);
}

TEST_P(StoreContract, FeedAddsDrawsAndPrizesReadBackInIssueOrder) {
  store().AddDraws(Draws(1, 1));
  ASSERT_TRUE(store().AddFeed(NthDraw(1).issue,
                              Draws(2, 3),
                              {Prizes(3, 900, 400, {{1, 2, 5000000}, {2, kUnknown, kUnknown}}),
                               Prizes(1, 800, kUnknown, {{1, 0, 0}})}));
  EXPECT_EQ(store().DrawsVersion(), Stored(3));
  EXPECT_EQ(Fields(store().LoadDraws()), Fields(Draws(1, 3)));
  struct Case {
    int from, to;
    std::string prizes;
  };
  const Case cases[] = {
      {0, 2026999, "2026001 800/- 1:0*0; 2026003 900/400 1:2*5000000 2:-*-"},
      {2026002, 2026003, "2026003 900/400 1:2*5000000 2:-*-"},
      {2026001, 2026002, "2026001 800/- 1:0*0"},
      {2026004, 2026999, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PrizesText(store().LoadPrizes(c.from, c.to)), c.prizes) << c.from;
}

TEST_P(StoreContract, FeedWritesNothingWhenAnotherWriterCameFirst) {
  store().AddDraws(Draws(1, 2));
  struct Case {
    int latestIssue;
    std::vector<qx::Draw> added;
  };
  const Case cases[] = {{0, Draws(3, 3)},
                        {NthDraw(1).issue, Draws(3, 3)},
                        {NthDraw(3).issue, Draws(4, 4)},
                        {NthDraw(1).issue, {}}};
  for (const Case& c : cases) {
    EXPECT_FALSE(store().AddFeed(c.latestIssue, c.added, {Prizes(2, 100, 200, {{1, 1, 1000}})})) << c.latestIssue;
    EXPECT_EQ(store().DrawsVersion(), Stored(2)) << c.latestIssue;
    EXPECT_EQ(PrizesText(store().LoadPrizes(0, 2026999)), "") << c.latestIssue;
  }
}

TEST_P(StoreContract, FeedFillsOnlyUnknownFigures) {
  store().AddDraws(Draws(1, 1));
  const int latest = NthDraw(1).issue;
  struct Step {
    qx::DrawPrizes feed;
    std::string stored;
  };
  const Step steps[] = {
      {Prizes(1, 100, kUnknown, {{1, kUnknown, 5000000}, {2, 3, kUnknown}}), "2026001 100/- 1:-*5000000 2:3*-"},
      {Prizes(1, 999, 300, {{1, 7, 999}, {2, 9, 20000}, {3, 40, 3000}}),
       "2026001 100/300 1:7*5000000 2:3*20000 3:40*3000"},
      // A feed that lost a figure again does not erase the known one.
      {Prizes(1, kUnknown, kUnknown, {{1, kUnknown, kUnknown}}), "2026001 100/300 1:7*5000000 2:3*20000 3:40*3000"},
      // A second writer with the same feed changes nothing.
      {Prizes(1, 999, 300, {{1, 7, 999}, {2, 9, 20000}, {3, 40, 3000}}),
       "2026001 100/300 1:7*5000000 2:3*20000 3:40*3000"},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(store().AddFeed(latest, {}, {s.feed}));
    EXPECT_EQ(PrizesText(store().LoadPrizes(latest, latest)), s.stored);
  }
}

TEST_P(StoreContract, FeedIsOneTransaction) {
  store().AddDraws(Draws(1, 1));
  // Prizes of a draw neither stored nor added fail after the new draw and
  // the first prizes were written: none of it may stay.
  EXPECT_THROW(store().AddFeed(NthDraw(1).issue, Draws(2, 2), {Prizes(1, 100, 200, {}), Prizes(9, 100, 200, {})}),
               qx::StoreError);
  EXPECT_EQ(store().DrawsVersion(), Stored(1));
  EXPECT_EQ(PrizesText(store().LoadPrizes(0, 2026999)), "");
}

// --- Settings and recorded picks ---

TEST_P(StoreContract, SettingIsSetReplacedAndCleared) {
  using Text = std::optional<std::string>;
  struct Step {
    const char* key;
    Text value;
    Text notice, share;  // both keys afterwards
  };
  const Step steps[] = {
      {"notice", "今日停售", "今日停售", std::nullopt},
      {"notice", "恢复销售", "恢复销售", std::nullopt},
      {"rebate_share", "0.3", "恢复销售", "0.3"},
      {"notice", "", "", "0.3"},  // an empty text is a value, not a clear
      {"notice", std::nullopt, std::nullopt, "0.3"},
      {"notice", std::nullopt, std::nullopt, "0.3"},  // clearing an absent key is harmless
  };
  EXPECT_EQ(store().Setting("notice"), std::nullopt);
  for (const Step& s : steps) {
    store().SetSetting(s.key, s.value);
    EXPECT_EQ(store().Setting("notice"), s.notice) << s.key << " = " << s.value.value_or("(cleared)");
    EXPECT_EQ(store().Setting("rebate_share"), s.share) << s.key << " = " << s.value.value_or("(cleared)");
  }
}

TEST_P(StoreContract, FirstPickRecordedForAnIssueStands) {
  const qx::Pick first = MakePick({1, 2, 3, 4, 5, 6}, 7), second = MakePick({10, 11, 12, 13, 14, 33}, 16);
  EXPECT_EQ(store().RecordedPick(2026001), std::nullopt);
  store().RecordPick(2026001, 6, first);
  store().RecordPick(2026001, 12, second);
  ASSERT_TRUE(store().RecordedPick(2026001));
  EXPECT_EQ(Fields(*store().RecordedPick(2026001)), Fields(first));
}

TEST_P(StoreContract, NoPickIsRecordedOnceItsIssueOrALaterOneIsDrawn) {
  store().AddDraws(Draws(1, 3));
  struct Case {
    int issue;
    bool recorded;
  };
  const Case cases[] = {{NthDraw(3).issue, false},
                        {NthDraw(2).issue, false},
                        {2025150, false},  // never drawn itself, but later issues are
                        {NthDraw(4).issue, true},
                        {NthDraw(6).issue, true}};
  for (const Case& c : cases) {
    store().RecordPick(c.issue, 6, MakePick({3, 8, 13, 21, 29, 33}, 9));
    EXPECT_EQ(store().RecordedPick(c.issue).has_value(), c.recorded) << c.issue;
  }
  store().AddDraws(Draws(4, 4));
  EXPECT_TRUE(store().RecordedPick(NthDraw(4).issue)) << "a pick recorded before its draw stays after it";
}

TEST_P(StoreContract, RecordedPicksListEveryPickInIssueOrder) {
  const qx::Pick a = MakePick({1, 9, 17, 25, 32, 33}, 1), b = MakePick({2, 4, 6, 8, 10, 12}, 16),
                 c = MakePick({5, 6, 7, 8, 9, 10}, 8);
  store().RecordPick(2026005, 6, a);
  store().RecordPick(2026003, 6, b);
  store().RecordPick(2026004, 6, c);
  std::vector<std::pair<int, PickFields>> listed;
  for (const auto& [issue, pick] : store().RecordedPicks()) listed.emplace_back(issue, Fields(pick));
  const std::vector<std::pair<int, PickFields>> expected = {{2026003, Fields(b)},
                                                            {2026004, Fields(c)},
                                                            {2026005, Fields(a)}};
  EXPECT_EQ(listed, expected);
}

// --- Program starts ---

TEST_P(StoreContract, StartsOfVersionsBeyondTheDaysCapCountAsOther) {
  struct Start {
    const char* version;
    const char* day;
    int versionsPerDay;
  };
  const Start starts[] = {
      {"1.0", "2026-03-01", 2},
      {"1.1", "2026-03-01", 2},
      {"1.2", "2026-03-01", 2},  // a third version that day
      {"1.0", "2026-03-01", 2},  // a version with its row counts there
      {"1.3", "2026-03-01", 2},
      {"1.2", "2026-03-02", 2},  // each day has its own cap
      {"1.0", "2026-03-03", 0},
  };
  for (const Start& s : starts) store().CountStart(s.version, s.day, s.versionsPerDay);
  const std::vector<StartFields> expected = {{"1.0", "2026-03-01", 2},
                                             {"1.1", "2026-03-01", 1},
                                             {"1.2", "2026-03-02", 1},
                                             {"other", "2026-03-01", 2},
                                             {"other", "2026-03-03", 1}};
  EXPECT_EQ(SortedStarts(store()), expected);
}

TEST_P(StoreContract, TidyFoldsDaysBeforeTheGivenDayIntoMonths) {
  struct Start {
    const char* version;
    const char* day;
    int times;
  };
  const Start starts[] = {{"1.0", "2025-12-31", 1},
                          {"1.0", "2026-01-05", 2},
                          {"1.0", "2026-01-20", 3},
                          {"1.1", "2026-01-20", 1},
                          {"1.0", "2026-02-01", 4},
                          {"1.0", "2026-02-03", 5}};
  for (const Start& s : starts)
    for (int i = 0; i < s.times; ++i) store().CountStart(s.version, s.day, 100);
  store().CountStart("0.9", "2026-01-07", 0);  // "other" folds too
  store().Tidy(0, "2026-02-01", 100);
  std::vector<StartFields> expected = {{"1.0", "2025-12", 1},
                                       {"1.0", "2026-01", 5},
                                       {"1.0", "2026-02-01", 4},
                                       {"1.0", "2026-02-03", 5},
                                       {"1.1", "2026-01", 1},
                                       {"other", "2026-01", 1}};
  EXPECT_EQ(SortedStarts(store()), expected);
  // A day reported late adds to its month's row; folded rows stay as they are.
  store().CountStart("1.0", "2026-01-31", 100);
  store().Tidy(0, "2026-02-01", 100);
  expected[1] = {"1.0", "2026-01", 6};
  EXPECT_EQ(SortedStarts(store()), expected);
}

// --- Members ---

TEST_P(StoreContract, AnAccountIsCreatedOnce) {
  EXPECT_FALSE(store().FindMember("主人"));
  ASSERT_TRUE(store().CreateMember("主人", "$argon2id$first", 12));
  EXPECT_FALSE(store().CreateMember("主人", "$argon2id$second", 3));
  const qx::Member m = Find("主人");
  EXPECT_EQ(m.account, "主人");
  EXPECT_EQ(m.passwordHash, "$argon2id$first");
  EXPECT_EQ(m.depthMonths, 12);
  EXPECT_EQ(m.inviterId, std::nullopt);
  EXPECT_EQ(std::tuple(m.balanceCents, m.pendingCents, m.withdrawnCents, m.payee), std::tuple(0, 0, 0, ""));
  EXPECT_EQ(store().PasswordGeneration(m.id), m.passwordGeneration);
  EXPECT_EQ(store().PasswordGeneration(m.id + 1000), std::nullopt);
  EXPECT_EQ(store().Totals().members, 1);
}

TEST_P(StoreContract, PasswordChangeNeedsTheCurrentGeneration) {
  const int64_t id = AddMember("m");
  const int64_t first = Generation(id);
  ASSERT_TRUE(store().ChangePasswordHash(id, first, "$argon2id$second"));
  const int64_t second = Generation(id);
  EXPECT_GT(second, first);
  EXPECT_EQ(Find("m").passwordGeneration, second);
  // A change checked against the old password lost the race.
  EXPECT_FALSE(store().ChangePasswordHash(id, first, "$argon2id$stale"));
  EXPECT_EQ(Find("m").passwordHash, "$argon2id$second");
  EXPECT_EQ(Generation(id), second);
  EXPECT_FALSE(store().ChangePasswordHash(id + 1000, 0, "$argon2id$nobody"));
  ASSERT_TRUE(store().ChangePasswordHash(id, second, "$argon2id$third"));
  EXPECT_EQ(Find("m").passwordHash, "$argon2id$third");
}

TEST_P(StoreContract, PasswordChangeDropsEverySessionOfTheMember) {
  const int64_t id = AddMember("m"), otherId = AddMember("o");
  const int64_t generation = Generation(id);
  ASSERT_TRUE(store().AddSession("m-home", id, generation, kFar, 5));
  ASSERT_TRUE(store().AddSession("m-work", id, generation, kFar, 5));
  ASSERT_TRUE(store().AddSession("o-home", otherId, Generation(otherId), kFar, 5));
  ASSERT_TRUE(store().ChangePasswordHash(id, generation, "$argon2id$new"));
  EXPECT_EQ(store().SessionMember("m-home", 0), std::nullopt);
  EXPECT_EQ(store().SessionMember("m-work", 0), std::nullopt);
  EXPECT_EQ(store().SessionMember("o-home", 0), otherId);
}

TEST_P(StoreContract, BindInviterGivesEachResult) {
  for (const char* account : {"a", "b", "c", "d"}) AddMember(account);
  ASSERT_EQ(store().BindInviter("b", "a"), BindResult::kBound);
  ASSERT_EQ(store().BindInviter("c", "b"), BindResult::kBound);  // a <- b <- c
  struct Case {
    const char* account;
    const char* inviter;
    BindResult result;
  };
  const Case cases[] = {
      {"nobody", "a", BindResult::kUnknownMember},
      {"d", "nobody", BindResult::kUnknownInviter},
      {"d", "d", BindResult::kSelf},
      {"a", "b", BindResult::kCycle},
      {"a", "c", BindResult::kCycle},
      {"b", "d", BindResult::kAlreadyBound},
      {"d", "c", BindResult::kBound},
      {"d", "a", BindResult::kAlreadyBound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(int(store().BindInviter(c.account, c.inviter)), int(c.result)) << c.account << " by " << c.inviter;
  EXPECT_EQ(Find("a").inviterId, std::nullopt);
  EXPECT_EQ(Find("b").inviterId, Find("a").id);
  EXPECT_EQ(Find("d").inviterId, Find("c").id);  // the first binding stands
  EXPECT_EQ(store().Totals().invitedMembers, 3);
}

// --- Money ---

TEST_P(StoreContract, RebateIsTheShareRoundedDownToTheFen) {
  AddMember("host");
  AddMember("guest");
  ASSERT_EQ(store().BindInviter("guest", "host"), BindResult::kBound);
  struct Case {
    int64_t cents;
    double share;
    int64_t rebate;
  };
  // Several of these come out a hair under the whole fen in floating point
  // (100 * 0.29 is 28.999...).
  const Case cases[] = {{100, 0.29, 29},
                        {100, 0.57, 57},
                        {100, 0.58, 58},
                        {1, 0.29, 0},
                        {7, 0.35, 2},
                        {2500, 0.57, 1425},
                        {100, 0.333, 33},
                        {1, 1.0, 1},
                        {99, 0.2, 19},
                        {12345, 0.07, 864},
                        {999999, 0.2, 199999},
                        {1000, 0.001, 1},
                        {999, 0.001, 0},
                        {100, 0.0, 0},
                        // The share counts to the nearest millionth (the operator
                        // commands take no more decimals than that).
                        {81, 0.1234567, 10},
                        {10000000, 0.3333333, 3333330},
                        {10000000, 0.3333334, 3333330}};
  int64_t balance = 0;
  for (const Case& c : cases) {
    auto credit = store().Credit("guest", c.cents, c.share);
    ASSERT_TRUE(credit) << c.cents;
    EXPECT_EQ(credit->rebateCents, c.rebate) << c.cents << " at " << c.share;
    EXPECT_EQ(credit->inviterAccount, "host");
    balance += c.rebate;
    EXPECT_EQ(Find("host").balanceCents, balance) << c.cents << " at " << c.share;
  }
}

TEST_P(StoreContract, CreditWithoutAnInviterEarnsNoRebate) {
  AddMember("loner");
  auto first = store().Credit("loner", 500, 0.5), second = store().Credit("loner", 700, 0.5);
  ASSERT_TRUE(first && second);
  EXPECT_GT(first->paymentId, 0);
  EXPECT_NE(first->paymentId, second->paymentId);
  EXPECT_EQ(first->inviterAccount, std::nullopt);
  EXPECT_EQ(first->rebateCents, 0);
  EXPECT_FALSE(store().Credit("nobody", 500, 0.5));
  const qx::StoreTotals t = store().Totals();
  EXPECT_EQ(t.paymentsCents, 1200);  // the unknown account paid nothing
  EXPECT_EQ(t.rebatesCents, 0);
  EXPECT_EQ(t.balanceCents, 0);
}

TEST_P(StoreContract, RebatesListEachPaymentOfTheInvitedInTheOrderEarned) {
  const int64_t host = AddMember("host");
  AddMember("客人");
  AddMember("guest");
  AddMember("loner");
  ASSERT_EQ(store().BindInviter("客人", "host"), BindResult::kBound);
  ASSERT_EQ(store().BindInviter("guest", "host"), BindResult::kBound);
  store().Credit("客人", 1000, 0.2);
  store().Credit("loner", 1000, 0.2);
  store().Credit("guest", 555, 0.29);
  store().Credit("客人", 250, 0.2);
  std::vector<std::pair<std::string, int64_t>> listed;
  for (const qx::Rebate& r : store().Rebates(host)) listed.emplace_back(r.fromAccount, r.cents);
  const std::vector<std::pair<std::string, int64_t>> expected = {{"客人", 200}, {"guest", 160}, {"客人", 50}};
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(store().Rebates(Find("客人").id).empty());
}

TEST_P(StoreContract, WithdrawalGivesEachResult) {
  const int64_t id = Fund("host", 1000);
  const int64_t generation = Generation(id);
  struct Case {
    int64_t memberId, generation, cents;
    WithdrawResult result;
    int64_t balance, pending;  // afterwards
  };
  const Case cases[] = {
      {.memberId = id + 1000,
       .generation = generation,
       .cents = 100,
       .result = WithdrawResult::kUnknownMember,
       .balance = 1000,
       .pending = 0},
      {.memberId = id,
       .generation = generation,
       .cents = 1001,
       .result = WithdrawResult::kOverBalance,
       .balance = 1000,
       .pending = 0},
      {.memberId = id,
       .generation = generation,
       .cents = 600,
       .result = WithdrawResult::kAccepted,
       .balance = 400,
       .pending = 600},
      {.memberId = id,
       .generation = generation,
       .cents = 100,
       .result = WithdrawResult::kPendingExists,
       .balance = 400,
       .pending = 600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(int(store().RequestWithdrawal(c.memberId, c.generation, c.cents, "支付宝 a@b.cn")), int(c.result))
        << c.cents;
    EXPECT_EQ(Find("host").balanceCents, c.balance) << c.cents;
    EXPECT_EQ(Find("host").pendingCents, c.pending) << c.cents;
  }
  EXPECT_EQ(Find("host").payee, "支付宝 a@b.cn");
  const auto pending = store().Withdrawals(true);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(std::tuple(pending[0].account, pending[0].cents, pending[0].payee, pending[0].status),
            std::tuple("host", 600, "支付宝 a@b.cn", "pending"));
  EXPECT_FALSE(pending[0].created.empty());

  // Once the password changed, a withdrawal checked against the old one is refused.
  ASSERT_TRUE(store().DecideWithdrawal(pending[0].id, false));
  ASSERT_TRUE(store().ChangePasswordHash(id, generation, "$argon2id$new"));
  EXPECT_EQ(int(store().RequestWithdrawal(id, generation, 100, "other payee")), int(WithdrawResult::kPasswordChanged));
  EXPECT_EQ(Find("host").balanceCents, 1000);
  EXPECT_TRUE(store().Withdrawals(true).empty());
  EXPECT_EQ(int(store().RequestWithdrawal(id, Generation(id), 1000, "other payee")), int(WithdrawResult::kAccepted));
  EXPECT_EQ(Find("host").balanceCents, 0);
}

TEST_P(StoreContract, DecisionPaysOrReturnsAWithdrawalOnce) {
  struct Case {
    const char* account;
    bool pay;
    const char* status;
    int64_t balance, withdrawn;
  };
  const Case cases[] = {
      {.account = "paid", .pay = true, .status = "paid", .balance = 400, .withdrawn = 600},
      {.account = "rejected", .pay = false, .status = "rejected", .balance = 1000, .withdrawn = 0},
  };
  for (const Case& c : cases) {
    const int64_t id = Fund(c.account, 1000);
    ASSERT_EQ(store().RequestWithdrawal(id, Generation(id), 600, "payee"), WithdrawResult::kAccepted);
    const int64_t withdrawal = PendingOf(c.account);
    EXPECT_TRUE(store().DecideWithdrawal(withdrawal, c.pay)) << c.account;
    for (bool pay : {true, false}) EXPECT_FALSE(store().DecideWithdrawal(withdrawal, pay)) << c.account;
    const qx::Member m = Find(c.account);
    EXPECT_EQ(std::tuple(m.balanceCents, m.pendingCents, m.withdrawnCents), std::tuple(c.balance, 0, c.withdrawn))
        << c.account;
    const auto all = store().Withdrawals(false);
    auto it = std::find_if(all.begin(), all.end(), [&](const qx::Withdrawal& w) { return w.id == withdrawal; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->status, c.status);
  }
  EXPECT_TRUE(store().Withdrawals(true).empty());
  EXPECT_FALSE(store().DecideWithdrawal(store().Withdrawals(false).back().id + 1000, true));
}

TEST_P(StoreContract, TotalsAddUpAfterASequence) {
  for (const char* account : {"host", "guest1", "guest2", "loner", "host2", "guest3"}) AddMember(account);
  ASSERT_EQ(store().BindInviter("guest1", "host"), BindResult::kBound);
  ASSERT_EQ(store().BindInviter("guest2", "host"), BindResult::kBound);
  ASSERT_EQ(store().BindInviter("guest3", "host2"), BindResult::kBound);
  store().Credit("guest1", 1000, 0.2);  // 200 to host
  store().Credit("guest2", 555, 0.29);  // 160 to host
  store().Credit("loner", 300, 0.2);
  store().Credit("guest3", 400, 0.5);  // 200 to host2
  const int64_t host = Find("host").id, host2 = Find("host2").id;
  ASSERT_EQ(store().RequestWithdrawal(host, Generation(host), 150, "p"), WithdrawResult::kAccepted);
  ASSERT_TRUE(store().DecideWithdrawal(PendingOf("host"), true));
  ASSERT_EQ(store().RequestWithdrawal(host, Generation(host), 100, "p"), WithdrawResult::kAccepted);
  ASSERT_EQ(store().RequestWithdrawal(host2, Generation(host2), 50, "p"), WithdrawResult::kAccepted);
  ASSERT_TRUE(store().DecideWithdrawal(PendingOf("host2"), false));
  const qx::StoreTotals t = store().Totals();
  EXPECT_EQ(std::tuple(t.members, t.invitedMembers, t.paymentsCents, t.rebatesCents), std::tuple(6, 3, 2255, 560));
  EXPECT_EQ(std::tuple(t.balanceCents, t.pendingCents, t.withdrawnCents), std::tuple(310, 100, 150));
  ExpectMoneyAddsUp(t);
}

// --- Sessions ---

TEST_P(StoreContract, SessionLivesUntilItsExpiry) {
  const int64_t id = AddMember("m");
  ASSERT_TRUE(store().AddSession("token", id, Generation(id), 1000, 5));
  struct Case {
    int64_t now;
    bool live;
  };
  const Case cases[] = {{0, true}, {999, true}, {1000, false}, {5000, false}};
  for (const Case& c : cases)
    EXPECT_EQ(store().SessionMember("token", c.now), c.live ? std::optional(id) : std::nullopt) << c.now;
  EXPECT_EQ(store().SessionMember("another token", 0), std::nullopt);
}

TEST_P(StoreContract, SessionNeedsTheCurrentGeneration) {
  const int64_t id = AddMember("m");
  const int64_t generation = Generation(id);
  ASSERT_TRUE(store().ChangePasswordHash(id, generation, "$argon2id$new"));
  // A login that checked the password before the change.
  EXPECT_FALSE(store().AddSession("stale", id, generation, kFar, 5));
  EXPECT_EQ(store().SessionMember("stale", 0), std::nullopt);
  EXPECT_FALSE(store().AddSession("nobody", id + 1000, 0, kFar, 5));
  ASSERT_TRUE(store().AddSession("current", id, Generation(id), kFar, 5));
  EXPECT_EQ(store().SessionMember("current", 0), id);
}

TEST_P(StoreContract, SessionsBeyondTheLimitDropTheOldest) {
  struct Case {
    const char* what;
    std::array<int64_t, 3> expiresAt;  // of three logins in turn, two kept
  };
  // Logins in one second get the same expiry; the oldest still goes.
  const Case cases[] = {{"later expiries", {1100, 1200, 1300}}, {"one expiry", {5000, 5000, 5000}}};
  for (const Case& c : cases) {
    const int64_t id = AddMember(std::string("m ") + c.what), otherId = AddMember(std::string("o ") + c.what);
    const std::string other = std::string("o-session ") + c.what;
    ASSERT_TRUE(store().AddSession(other, otherId, Generation(otherId), 100, 2));
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(store().AddSession(c.what + std::to_string(i), id, Generation(id), c.expiresAt[size_t(i)], 2));
    EXPECT_EQ(store().SessionMember(c.what + std::string("0"), 0), std::nullopt) << c.what;
    EXPECT_EQ(store().SessionMember(c.what + std::string("1"), 0), id) << c.what;
    EXPECT_EQ(store().SessionMember(c.what + std::string("2"), 0), id) << c.what;
    EXPECT_EQ(store().SessionMember(other, 0), otherId) << c.what << ": another member's session";
  }
}

TEST_P(StoreContract, TidyRemovesExpiredSessionsABatchAtATime) {
  const int64_t id = AddMember("m");
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(store().AddSession("old" + std::to_string(i), id, Generation(id), 100 + i, 10));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(store().AddSession("live" + std::to_string(i), id, Generation(id), kFar, 10));
  for (int64_t removed : {2, 2, 1, 0}) EXPECT_EQ(store().Tidy(1000, "2000-01-01", 2), removed);
  EXPECT_EQ(store().SessionMember("live0", 1000), id);
  EXPECT_EQ(store().SessionMember("live1", 1000), id);
}

// --- Throttling counters ---

TEST_P(StoreContract, EventsAreRefusedPastTheLimitUntilTheWindowEnds) {
  constexpr int kLimit = 3;
  constexpr int64_t kWindow = 60;
  struct Step {
    const char* key;
    bool counts;  // else peeks
    int64_t now;
    int64_t count, waitSeconds;
  };
  const Step steps[] = {
      {"login:a", false, 1000, 0, 0},
      {"login:a", true, 1000, 1, 0},  // the window opens at the first event: 1000..1060
      {"login:a", true, 1010, 2, 0},
      {"login:b", true, 1015, 1, 0},   // keys count apart: 1015..1075
      {"login:a", false, 1015, 2, 0},  // peeking counts nothing
      {"login:a", true, 1020, 3, 0},   // the limit-th event is still counted
      {"login:a", false, 1020, 3, 40},
      {"login:a", true, 1030, 3, 30},  // refused, and not counted
      {"login:a", true, 1059, 3, 1},
      {"login:a", true, 1060, 1, 0},  // a new window
      {"login:a", false, 1060, 1, 0},
      {"login:b", false, 1075, 0, 0},
  };
  for (const Step& s : steps) {
    const qx::EventCount got =
        s.counts ? store().CountEvent(s.key, kLimit, kWindow, s.now) : store().PeekEvents(s.key, kLimit, s.now);
    EXPECT_EQ(std::pair(got.count, got.waitSeconds), std::pair(s.count, s.waitSeconds))
        << (s.counts ? "count " : "peek ") << s.key << " at " << s.now;
  }
}

TEST_P(StoreContract, UncountTakesBackOneEventOrAll) {
  const auto count = [&] { return store().CountEvent("pw:m", 3, 60, 0); };
  const auto peek = [&] { return store().PeekEvents("pw:m", 3, 0); };
  for (int i = 0; i < 3; ++i) count();
  EXPECT_EQ(peek().waitSeconds, 60);
  store().UncountEvent("pw:m", false);
  EXPECT_EQ(std::pair(peek().count, peek().waitSeconds), Figures(2, 0));
  EXPECT_EQ(count().count, 3);  // the place taken back is free again
  store().UncountEvent("pw:m", true);
  EXPECT_EQ(peek().count, 0);
  store().UncountEvent("pw:m", false);  // nothing left to take back
  store().UncountEvent("never counted", false);
  EXPECT_EQ(peek().count, 0);
  EXPECT_EQ(count().count, 1);
}

TEST_P(StoreContract, TidyRemovesExpiredCounters) {
  store().CountEvent("a", 5, 10, 0);
  store().CountEvent("b", 5, 10, 0);
  store().CountEvent("c", 5, 100, 0);
  EXPECT_EQ(store().Tidy(50, "2000-01-01", 10), 2);
  EXPECT_EQ(store().Tidy(50, "2000-01-01", 10), 0);
  EXPECT_EQ(store().PeekEvents("c", 5, 50).count, 1);
}

// --- Several writers at once: two stores on one database, as two servers
// or a server and an operator command have ---

class StoreRaces : public StoreContract {
 protected:
  void SetUp() override {
    StoreContract::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    other_ = Open();
  }
  void TearDown() override {
    other_.reset();
    StoreContract::TearDown();
  }
  Store& StoreOf(int thread) { return thread % 2 ? *other_ : *store_; }

  std::unique_ptr<Store> other_;
};

INSTANTIATE_TEST_SUITE_P(Backend, StoreRaces, testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

TEST_P(StoreRaces, OnlyOneOfManyWithdrawalsOfTheWholeBalanceIsAccepted) {
  const int64_t id = Fund("host", 5000);
  const int64_t generation = Generation(id);
  std::atomic<int> accepted{0};
  OnThreads(20, 1, [&](int t, int) {
    const WithdrawResult r = StoreOf(t).RequestWithdrawal(id, generation, 5000, "payee " + std::to_string(t));
    if (r == WithdrawResult::kAccepted)
      ++accepted;
    else if (r != WithdrawResult::kPendingExists && r != WithdrawResult::kOverBalance)
      ADD_FAILURE() << int(r);
  });
  EXPECT_EQ(accepted.load(), 1);
  const qx::Member m = Find("host");
  EXPECT_EQ(std::pair(m.balanceCents, m.pendingCents), Figures(0, 5000));
  EXPECT_EQ(store().Withdrawals(true).size(), 1u);
  ExpectMoneyAddsUp(store().Totals());
}

TEST_P(StoreRaces, ConcurrentEventsNeverOvershootTheLimit) {
  constexpr int kLimit = 25;
  std::atomic<int> counted{0};
  const int refused = OnThreads(8, 10, [&](int t, int) {
    if (StoreOf(t).CountEvent("login:guesser", kLimit, 600, 1000).waitSeconds == 0) ++counted;
  });
  EXPECT_EQ(counted.load(), kLimit) << refused << " tries refused as busy";
  EXPECT_EQ(store().PeekEvents("login:guesser", kLimit, 1000).count, kLimit);
}

TEST_P(StoreRaces, ConcurrentCreditsSumExactly) {
  constexpr int kThreads = 8;
  const int64_t host = AddMember("host");
  for (int t = 0; t < kThreads; ++t) {
    AddMember("guest" + std::to_string(t));
    ASSERT_EQ(store().BindInviter("guest" + std::to_string(t), "host"), BindResult::kBound);
  }
  std::atomic<int> credited{0};
  const int refused = OnThreads(kThreads, 10, [&](int t, int) {
    if (StoreOf(t).Credit("guest" + std::to_string(t), 101, 0.29)) ++credited;  // 29 fen each
  });
  EXPECT_EQ(credited.load() + refused, kThreads * 10);
  ASSERT_GT(credited.load(), 0);
  EXPECT_EQ(Find("host").balanceCents, 29 * credited);
  EXPECT_EQ(store().Rebates(host).size(), size_t(credited));
  const qx::StoreTotals t = store().Totals();
  EXPECT_EQ(std::pair(t.paymentsCents, t.rebatesCents), Figures(101 * credited, 29 * credited));
}

TEST_P(StoreRaces, TotalsAddUpWhileMoneyMoves) {
  AddMember("host");
  for (const char* guest : {"guest0", "guest1"}) {
    AddMember(guest);
    ASSERT_EQ(store().BindInviter(guest, "host"), BindResult::kBound);
  }
  std::atomic<bool> done{false};
  std::thread payer([&] {
    for (int i = 0; i < 60; ++i) {
      try {
        other_->Credit(i % 2 ? "guest1" : "guest0", 101, 0.29);
      } catch (const qx::StoreError&) {
        // A refused payment moves nothing; the reader checks what did move.
      }
    }
    done = true;
  });
  for (int reads = 0; !done && reads < 5000; ++reads) {
    const qx::StoreTotals t = store().Totals();
    if (t.paymentsCents / 101 * 29 != t.rebatesCents ||
        t.rebatesCents != t.balanceCents + t.pendingCents + t.withdrawnCents) {
      ADD_FAILURE() << "read " << reads << ": payments " << t.paymentsCents << ", rebates " << t.rebatesCents
                    << ", balances " << t.balanceCents;
      break;
    }
  }
  payer.join();
}

TEST_P(StoreRaces, ConcurrentInvitesCannotCloseACycle) {
  for (int round = 0; round < 10; ++round) {
    const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
    AddMember(a);
    AddMember(b);
    std::array<BindResult, 2> results{BindResult::kUnknownMember, BindResult::kUnknownMember};
    OnThreads(2, 1, [&](int t, int) { results[size_t(t)] = StoreOf(t).BindInviter(t ? a : b, t ? b : a); });
    std::sort(results.begin(), results.end());
    EXPECT_EQ(std::pair(int(results[0]), int(results[1])), std::pair(int(BindResult::kBound), int(BindResult::kCycle)))
        << "round " << round;
  }
}

TEST_P(StoreRaces, ConcurrentLoginsKeepAtMostPerMember) {
  const int64_t id = AddMember("m");
  const int64_t generation = Generation(id);
  OnThreads(8, 1, [&](int t, int) { StoreOf(t).AddSession("token" + std::to_string(t), id, generation, kFar + t, 3); });
  int live = 0;
  for (int t = 0; t < 8; ++t) live += store().SessionMember("token" + std::to_string(t), 0).has_value();
  EXPECT_EQ(live, 3);
}

TEST_P(StoreRaces, ConcurrentDecisionsDecideAWithdrawalOnce) {
  const int64_t id = Fund("host", 1000);
  ASSERT_EQ(store().RequestWithdrawal(id, Generation(id), 1000, "payee"), WithdrawResult::kAccepted);
  const int64_t withdrawal = PendingOf("host");
  std::atomic<int> decided{0};
  OnThreads(8, 1, [&](int t, int) { decided += StoreOf(t).DecideWithdrawal(withdrawal, t % 4 < 2); });
  EXPECT_EQ(decided.load(), 1);
  const qx::Member m = Find("host");
  EXPECT_EQ(m.pendingCents, 0);
  EXPECT_TRUE(std::pair(m.balanceCents, m.withdrawnCents) == Figures(1000, 0) ||
              std::pair(m.balanceCents, m.withdrawnCents) == Figures(0, 1000))
      << m.balanceCents << " / " << m.withdrawnCents;
  ExpectMoneyAddsUp(store().Totals());
}

TEST_P(StoreRaces, ConcurrentNewVersionsKeepTheDaysCap) {
  OnThreads(8, 1, [&](int t, int) { StoreOf(t).CountStart("1." + std::to_string(t), "2026-03-01", 3); });
  int64_t versions = 0, other = 0;
  for (const auto& [version, day, count] : SortedStarts(store())) {
    if (version == "other")
      other += count;
    else
      versions += count == 1;
  }
  EXPECT_EQ(std::pair(versions, other), Figures(3, 5));
}

TEST_P(StoreRaces, ConcurrentFeedsWriteOnce) {
  store().AddDraws(Draws(1, 1));
  std::atomic<int> written{0};
  OnThreads(4, 1, [&](int t, int) {
    written += StoreOf(t).AddFeed(NthDraw(1).issue, Draws(2, 2), {Prizes(2, 100 + t, 200, {})});
  });
  EXPECT_EQ(written.load(), 1);
  EXPECT_EQ(store().DrawsVersion(), Stored(2));
}

TEST_P(StoreRaces, ConcurrentRegistrationsOfOneAccountCreateOne) {
  std::atomic<int> created{0};
  OnThreads(8, 1, [&](int t, int) {
    created += StoreOf(t).CreateMember("同一个", "$argon2id$" + std::to_string(t), 6);
  });
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(store().Totals().members, 1);
}

}  // namespace
}  // namespace qxtest
