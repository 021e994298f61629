// SQLite under the SQL layer.
#pragma once

#include <memory>
#include <string>

#include "server/store/sql/sql.h"

namespace qx {

// The SQLite file at path (created when missing, unless readOnly): WAL mode,
// one connection that callers take turns for. A caller waits a bounded time
// for the connection and for another process's lock, then fails as busy, so
// a held database turns into refusals instead of a queue.
std::unique_ptr<sql::Pool> OpenSqlitePool(const std::string& path, bool readOnly = false);

}  // namespace qx
