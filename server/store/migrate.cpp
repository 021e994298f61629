// Moves a site from its SQLite file to an empty PostgreSQL database: every
// table of the file, row for row and id for id, in one PostgreSQL
// transaction, so the target holds all of it or nothing.
#include "server/store/migrate.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "server/core/draws.h"
#include "server/store/postgres/pg_connection.h"
#include "server/store/sqlite/sqlite_connection.h"
#include "server/store/store.h"

namespace qx {

namespace {

std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

using Cell = std::optional<std::string>;  // nullopt is NULL
using Rows = std::vector<std::vector<Cell>>;

// The rows of a query, every value as text, in the order of its columns:
// a table of any shape is copied whole.
Rows RowsOf(sql::Connection& c, const std::string& query) {
  sql::Result r = c.Exec(query);
  const std::vector<sql::Field> fields = r.Fields();
  Rows rows;
  rows.reserve(size_t(r.Rows()));
  for (const sql::Row row : r) {
    std::vector<Cell>& cells = rows.emplace_back();
    for (const sql::Field field : fields) cells.push_back(row.IsNull(field) ? std::nullopt : Cell(row.String(field)));
  }
  return rows;
}

// The rows of the draws table that make sound draws in order: a hand edit, an
// old version or a hostile file may hold any values, and every reader of the
// new database relies on sound ones.
Rows SoundDrawRows(Rows rows, const Rows& columns, std::vector<std::string>& skipped, std::set<std::string>& issues) {
  std::map<std::string, size_t> at;
  for (size_t i = 0; i < columns.size(); ++i) at[columns[i][0].value_or("")] = i;
  auto number = [](const Cell& value, int& out) {
    if (!value) return false;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), out);
    return ec == std::errc() && end == value->data() + value->size();
  };
  Rows sound;
  std::optional<Draw> previous;
  for (auto& row : rows) {
    Draw draw;
    bool read = at.count("issue") && number(row[at["issue"]], draw.issue) && at.count("date") && row[at["date"]] &&
                at.count("blue") && number(row[at["blue"]], draw.blue);
    if (read) draw.date = *row[at["date"]];
    for (int i = 0; read && i < 6; ++i) {
      const std::string column = "r" + std::to_string(i + 1);
      read = at.count(column) && number(row[at[column]], draw.reds[size_t(i)]);
    }
    std::string reason = read ? CheckDraw(draw) : "not a draw";
    if (reason.empty() && previous) reason = CheckOrder(*previous, draw);
    if (!reason.empty()) {
      skipped.push_back(std::to_string(draw.issue) + ": " + reason);
      continue;
    }
    previous = draw;
    issues.insert(std::to_string(draw.issue));
    sound.push_back(std::move(row));
  }
  return sound;
}

}  // namespace

MigrationReport MigrateSqliteToPostgres(const std::string& from, const std::string& to) {
  if (IsPostgresUrl(from) || !std::filesystem::is_regular_file(from))
    throw StoreError("no SQLite database file " + from);
  if (!IsPostgresUrl(to)) throw StoreError("the target must be a postgresql:// URL");
  // Both brought to the current schema by their own stores first, so the
  // tables match column for column.
  OpenSqliteStore(from).reset();
  OpenPostgresStore(to, 1).reset();

  const auto sourceFile = OpenSqlitePool(from, /*readOnly=*/true);
  const auto lease = sourceFile->Acquire();
  sql::Connection& source = *lease;
  PgConnection target(to);
  MigrationReport report;
  target.Begin(sql::Kind::kWrite);
  // Members may name inviters with higher ids; references are checked at
  // commit instead of per row.
  target.ExecScript("SET CONSTRAINTS ALL DEFERRED");
  // Draws first: the rows that hang on a draw (its prizes) follow only the
  // draws that were copied.
  auto tables = RowsOf(source,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                       "ORDER BY name <> 'draws', name");
  std::set<std::string> copiedIssues;
  auto targetColumns = [&target](const std::string& table) {
    return target.Exec(
        "SELECT column_name, is_identity FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND table_name = $1",
        {table});
  };
  for (const auto& table : tables) {
    const std::string name = *table[0];
    if (targetColumns(name).Empty()) throw StoreError("the PostgreSQL database has no table " + name);
    // Nobody else may write while the copy runs, and nothing may be there.
    target.ExecScript("LOCK TABLE " + Quoted(name) + " IN EXCLUSIVE MODE");
    if (!target.Exec("SELECT 1 FROM " + Quoted(name) + " LIMIT 1").Empty())
      throw StoreError("the PostgreSQL database is not empty (table " + name + " has rows); nothing was copied");
  }
  for (const auto& table : tables) {
    const std::string name = *table[0];
    sql::Result pgColumns = targetColumns(name);
    const sql::Field pgName = pgColumns.Named("column_name"), pgIdentity = pgColumns.Named("is_identity");
    std::vector<std::string> identity;
    auto columns = RowsOf(source, "SELECT name FROM pragma_table_info(" + Quoted(name) + ")");
    std::string list, placeholders;
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string column = *columns[i][0];
      bool known = false;
      for (const sql::Row pg : pgColumns) {
        if (pg.String(pgName) != column) continue;
        known = true;
        if (pg.String(pgIdentity) == "YES") identity.push_back(column);
      }
      if (!known) throw StoreError("the PostgreSQL table " + name + " has no column " + column);
      list += (i ? ", " : "") + Quoted(column);
      placeholders += (i ? ", $" : "$") + std::to_string(i + 1);
    }
    const std::string insert = "INSERT INTO " + Quoted(name) + "(" + list + ") VALUES(" + placeholders + ")";
    auto rows = RowsOf(source, "SELECT " + list + " FROM " + Quoted(name) + " ORDER BY rowid");
    if (name == "draws") rows = SoundDrawRows(std::move(rows), columns, report.skipped, copiedIssues);
    if (name == "draw_prizes" || name == "prize_grades") {
      size_t issue = 0;
      while (issue < columns.size() && columns[issue][0] != "issue") ++issue;
      if (issue == columns.size()) throw StoreError("the SQLite table " + name + " has no column issue");
      std::erase_if(rows,
                    [&](const std::vector<Cell>& row) { return !row[issue] || !copiedIssues.count(*row[issue]); });
    }
    for (const auto& row : rows) {
      std::vector<sql::Value> values;
      for (const Cell& cell : row) values.push_back(cell ? sql::Value(*cell) : sql::Value());
      target.Exec(insert, values);
    }
    // Ids copied as they were: the next new row continues after the highest.
    for (const std::string& column : identity)
      target.Exec("SELECT setval(pg_get_serial_sequence($1, $2), coalesce((SELECT max(" + Quoted(column) + ") FROM " +
                      Quoted(name) + "), 0) + 1, false)",
                  {Quoted(name), column});
    report.tables.push_back({.name = name, .rows = int64_t(rows.size())});
  }
  target.Commit();
  return report;
}

}  // namespace qx
