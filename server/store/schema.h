// The store's tables, one text for both databases, and their migrations.
#pragma once

#include <array>

#include "server/core/draws.h"
#include "server/store/sql/sql.h"

namespace qx {

// Brings the database to the schema of this server, every missing step in
// one transaction (servers starting together migrate once: the others wait
// for the turn, then find the version current); refuses a schema newer than
// this server's as broken.
void MigrateSchema(sql::Pool& pool);

// Reads the draws of a result that selects the draws table's columns
// (issue, date, r1 .. r6, blue), found by name once per result.
class DrawReader {
 public:
  explicit DrawReader(const sql::Result& r);
  Draw operator()(const sql::Row& row) const;

 private:
  sql::Field issue_, date_;
  std::array<sql::Field, 6> reds_;
  sql::Field blue_;
};

}  // namespace qx
