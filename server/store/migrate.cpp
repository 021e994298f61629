// Moves a site from its SQLite file to an empty PostgreSQL database: every
// table of the file, row for row and id for id, in one PostgreSQL
// transaction, so the target holds all of it or nothing.
#include "server/store/migrate.h"

#include <sqlite3.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "server/core/draws.h"
#include "server/store/postgres/pg_connection.h"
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

class SqliteReader {
 public:
  explicit SqliteReader(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + message);
    }
  }
  ~SqliteReader() { sqlite3_close(db_); }

  // Rows of a query, every value as text (nullopt for NULL).
  std::vector<std::vector<PgParam>> Rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw StoreError(std::string("reading the SQLite file: ") + sqlite3_errmsg(db_));
    std::vector<std::vector<PgParam>> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<PgParam>& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
          row.push_back(std::nullopt);
        } else {
          const unsigned char* text = sqlite3_column_text(stmt, i);
          row.push_back(std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(stmt, i))));
        }
      }
    }
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw StoreError("reading the SQLite file: " + message);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

using Rows = std::vector<std::vector<PgParam>>;

// The rows of the draws table that make sound draws in order: a hand edit, an
// old version or a hostile file may hold any values, and every reader of the
// new database relies on sound ones.
Rows SoundDrawRows(Rows rows, const Rows& columns, std::vector<std::string>& skipped, std::set<std::string>& issues) {
  std::map<std::string, size_t> at;
  for (size_t i = 0; i < columns.size(); ++i) at[columns[i][0].value_or("")] = i;
  auto number = [](const PgParam& value, int& out) {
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

  SqliteReader source(from);
  PgConnection target(to);
  MigrationReport report;
  target.Exec("BEGIN");
  // Members may name inviters with higher ids; references are checked at
  // commit instead of per row.
  target.Exec("SET CONSTRAINTS ALL DEFERRED");
  // Draws first: the rows that hang on a draw (its prizes) follow only the
  // draws that were copied.
  auto tables = source.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                            "ORDER BY name <> 'draws', name");
  std::set<std::string> copiedIssues;
  auto targetColumns = [&target](const std::string& table) {
    return target.Exec(
        "SELECT column_name, is_identity FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND table_name = $1",
        {Param(table)});
  };
  for (const auto& table : tables) {
    const std::string name = *table[0];
    if (targetColumns(name).Rows() == 0) throw StoreError("the PostgreSQL database has no table " + name);
    // Nobody else may write while the copy runs, and nothing may be there.
    target.Exec(("LOCK TABLE " + Quoted(name) + " IN EXCLUSIVE MODE").c_str());
    if (target.Exec(("SELECT 1 FROM " + Quoted(name) + " LIMIT 1").c_str()).Rows() > 0)
      throw StoreError("the PostgreSQL database is not empty (table " + name + " has rows); nothing was copied");
  }
  for (const auto& table : tables) {
    const std::string name = *table[0];
    PgResult pgColumns = targetColumns(name);
    std::vector<std::string> identity;
    auto columns = source.Rows("SELECT name FROM pragma_table_info(" + Quoted(name) + ")");
    std::string list, placeholders;
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string column = *columns[i][0];
      bool known = false;
      for (int r = 0; r < pgColumns.Rows(); ++r) {
        if (pgColumns.Text(r, 0) != column) continue;
        known = true;
        if (pgColumns.Text(r, 1) == "YES") identity.push_back(column);
      }
      if (!known) throw StoreError("the PostgreSQL table " + name + " has no column " + column);
      list += (i ? ", " : "") + Quoted(column);
      placeholders += (i ? ", $" : "$") + std::to_string(i + 1);
    }
    const std::string insert = "INSERT INTO " + Quoted(name) + "(" + list + ") VALUES(" + placeholders + ")";
    auto rows = source.Rows("SELECT " + list + " FROM " + Quoted(name) + " ORDER BY rowid");
    if (name == "draws") rows = SoundDrawRows(std::move(rows), columns, report.skipped, copiedIssues);
    if (name == "draw_prizes" || name == "prize_grades") {
      size_t issue = 0;
      while (issue < columns.size() && columns[issue][0] != "issue") ++issue;
      if (issue == columns.size()) throw StoreError("the SQLite table " + name + " has no column issue");
      std::erase_if(rows, [&](const std::vector<PgParam>& row) { return !row[issue] || !copiedIssues.count(*row[issue]); });
    }
    for (const auto& row : rows) target.Exec(insert.c_str(), row);
    // Ids copied as they were: the next new row continues after the highest.
    for (const std::string& column : identity)
      target.Exec(("SELECT setval(pg_get_serial_sequence($1, $2), coalesce((SELECT max(" + Quoted(column) +
                   ") FROM " + Quoted(name) + "), 0) + 1, false)")
                      .c_str(),
                  {Param(Quoted(name)), Param(column)});
    report.tables.emplace_back(name, int64_t(rows.size()));
  }
  target.Exec("COMMIT");
  return report;
}

}  // namespace qx
