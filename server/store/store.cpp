// What both stores share: choosing one by the --db text, and the stored
// form of a recorded pick.
#include "server/store/store.h"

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

std::string StoredPickReds(const Pick& pick) { return NumbersText(pick.reds); }

Pick StoredPick(const std::string& reds, int64_t blue) {
  Pick pick;
  for (int i = 0; i < 6 && size_t(i * 3 + 2) <= reds.size(); ++i) pick.reds[i] = std::stoi(reds.substr(i * 3, 2));
  pick.blue = int(blue);
  return pick;
}

}  // namespace qx
