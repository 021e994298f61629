// The tables of the store, the same on SQLite and PostgreSQL column for
// column, so a site moves between the two without translation. Foreign keys
// are deferrable so that the move can copy members before their inviters.
#include "server/store/schema.h"

#include <iterator>

namespace qx {

namespace {

// Step i brings the database to version i + 1. A step is never edited once
// released: databases of every version open and migrate.
const char* const kSteps[] = {
    R"sql(
CREATE TABLE IF NOT EXISTS draws(
  issue integer PRIMARY KEY, date text NOT NULL,
  r1 integer NOT NULL, r2 integer NOT NULL, r3 integer NOT NULL,
  r4 integer NOT NULL, r5 integer NOT NULL, r6 integer NOT NULL, blue integer NOT NULL);
CREATE TABLE IF NOT EXISTS settings(key text PRIMARY KEY, value text NOT NULL);
CREATE TABLE IF NOT EXISTS picks(
  issue integer PRIMARY KEY, depth integer NOT NULL, reds text NOT NULL, blue integer NOT NULL,
  created text NOT NULL DEFAULT {now});
CREATE TABLE IF NOT EXISTS starts(
  version text NOT NULL, day text NOT NULL, count bigint NOT NULL, PRIMARY KEY(version, day));
CREATE TABLE IF NOT EXISTS members(
  id {id}, account text NOT NULL UNIQUE, password_hash text NOT NULL,
  inviter_id bigint REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE, depth_months integer NOT NULL,
  balance_cents bigint NOT NULL DEFAULT 0 CHECK(balance_cents >= 0),
  payee text NOT NULL DEFAULT '', created text NOT NULL DEFAULT {now});
CREATE TABLE IF NOT EXISTS payments(
  id {id}, member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  cents bigint NOT NULL CHECK(cents > 0), created text NOT NULL DEFAULT {now});
CREATE TABLE IF NOT EXISTS rebates(
  id {id}, member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  from_member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  payment_id bigint NOT NULL REFERENCES payments(id) DEFERRABLE INITIALLY IMMEDIATE, cents bigint NOT NULL,
  created text NOT NULL DEFAULT {now});
CREATE INDEX IF NOT EXISTS rebates_member ON rebates(member_id);
CREATE TABLE IF NOT EXISTS withdrawals(
  id {id}, member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  cents bigint NOT NULL CHECK(cents > 0), payee text NOT NULL,
  status text NOT NULL CHECK(status IN ('pending','paid','rejected')),
  created text NOT NULL DEFAULT {now}, decided text);
CREATE UNIQUE INDEX IF NOT EXISTS one_pending_withdrawal ON withdrawals(member_id) WHERE status = 'pending';
CREATE TABLE IF NOT EXISTS sessions(
  token_hash text PRIMARY KEY, member_id bigint NOT NULL REFERENCES members(id) DEFERRABLE INITIALLY IMMEDIATE,
  expires_at bigint NOT NULL);
)sql",
    // Password generations, session indexes and the shared throttling
    // counters. (Databases made on PostgreSQL before both stores shared this
    // text have sessions_expiry from the first step already.)
    R"sql(
ALTER TABLE members ADD COLUMN password_gen bigint NOT NULL DEFAULT 0;
ALTER TABLE sessions ADD COLUMN generation bigint NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions(expires_at);
CREATE INDEX IF NOT EXISTS sessions_member ON sessions(member_id, expires_at);
CREATE TABLE IF NOT EXISTS events(key text PRIMARY KEY, count bigint NOT NULL, expires bigint NOT NULL);
CREATE INDEX IF NOT EXISTS events_expiry ON events(expires);
)sql",
    // The prizes the publisher's feed announces: per draw the pool and the
    // sales, per draw and prize type the winning bets and the yuan per bet.
    // A figure not announced yet is NULL.
    R"sql(
CREATE TABLE IF NOT EXISTS draw_prizes(
  issue integer PRIMARY KEY REFERENCES draws(issue) DEFERRABLE INITIALLY IMMEDIATE,
  pool_yuan bigint, sales_yuan bigint);
CREATE TABLE IF NOT EXISTS prize_grades(
  issue integer NOT NULL REFERENCES draws(issue) DEFERRABLE INITIALLY IMMEDIATE, type integer NOT NULL,
  winners bigint, yuan_per_bet bigint, PRIMARY KEY(issue, type));
)sql",
    // The operator's corrections of stored draws and prizes, each with the
    // value it replaced, so that a wrong figure can be put right without
    // losing what was there.
    R"sql(
CREATE TABLE IF NOT EXISTS corrections(
  id {id}, issue integer NOT NULL, what text NOT NULL, old_value text NOT NULL, new_value text NOT NULL,
  created text NOT NULL DEFAULT {now});
)sql",
    // Later versions add their steps here.
};

constexpr int kVersion = int(std::size(kSteps));

}  // namespace

void MigrateSchema(sql::Pool& pool) {
  // Nearly every open (each operator command) finds the schema current: it
  // only reads, without taking the write turn a migration needs.
  if (pool.Acquire()->SchemaVersion() == kVersion) return;
  sql::InTransaction(pool, sql::Kind::kWrite, [](sql::Connection& c) {
    c.TakeTurn(sql::Turn::kSchema);
    const int version = c.SchemaVersion();
    if (version > kVersion)
      throw StoreError("database schema " + std::to_string(version) + " is newer than this server");
    for (int step = version; step < kVersion; ++step) c.ExecScript(kSteps[step]);
    if (version < kVersion) c.SetSchemaVersion(kVersion);
    return 0;
  });
}

DrawReader::DrawReader(const sql::Result& r)
    : issue_(r.Named("issue")),
      date_(r.Named("date")),
      reds_{r.Named("r1"), r.Named("r2"), r.Named("r3"), r.Named("r4"), r.Named("r5"), r.Named("r6")},
      blue_(r.Named("blue")) {}

Draw DrawReader::operator()(const sql::Row& row) const {
  Draw draw;
  draw.issue = int(row.Int(issue_));
  draw.date = row.String(date_);
  for (size_t k = 0; k < reds_.size(); ++k) draw.reds[k] = int(row.Int(reds_[k]));
  draw.blue = int(row.Int(blue_));
  return draw;
}

}  // namespace qx
