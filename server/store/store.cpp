// Choosing a database by the --db text, and the rules of stored values.
#include "server/store/store.h"

#include <cmath>

#include "server/store/postgres/pg_connection.h"

namespace qx {

std::unique_ptr<Store> OpenStore(const std::string& db, int connections, int replySeconds) {
  if (IsPostgresUrl(db)) return OpenPostgresStore(db, connections, replySeconds);
  return OpenSqliteStore(db);
}

std::string ShownDatabase(const std::string& db) {
  if (!IsPostgresUrl(db)) return db;
  size_t scheme = db.find("://") + 3;
  size_t at = db.find('@', scheme);
  size_t colon = db.find(':', scheme);
  if (at == std::string::npos || colon == std::string::npos || colon > at) return db;
  return db.substr(0, colon) + ":-" + db.substr(at);
}

int64_t RebateCents(int64_t cents, double share) {
  // In whole numbers: cents * 0.29 in floating point gives 28.999... for one
  // yuan and would lose a fen.
  return cents * std::llround(share * 1e6) / 1000000;
}

std::string StoredPickReds(const Pick& pick) { return NumbersText(pick.reds); }

Pick StoredPick(const std::string& reds, int64_t blue) {
  Pick pick;
  for (int i = 0; i < 6 && size_t(i * 3 + 2) <= reds.size(); ++i) pick.reds[i] = std::stoi(reds.substr(i * 3, 2));
  pick.blue = int(blue);
  return pick;
}

}  // namespace qx
