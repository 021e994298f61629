// The store's tables, one text for both databases, and their migrations.
#pragma once

#include "server/store/sql/sql.h"

namespace qx {

// Brings the database to the schema of this server, every missing step in
// one transaction (servers starting together migrate once: the others wait
// for the turn, then find the version current); refuses a schema newer than
// this server's as broken.
void MigrateSchema(sql::Pool& pool);

}  // namespace qx
