// The featured picks the server records: one per issue, written only while
// the issue is undrawn, on every store.
#include <gtest/gtest.h>

#include "server/store/store.h"
#include "tests/support/server_process.h"

namespace qxtest {
namespace {

TEST(ServerPicks, APickIsRecordedOnlyBeforeItsDrawAndTheFirstStands) {
  ServerProcess server;
  qx::Pick offered;
  offered.reds = {1, 2, 3, 4, 5, 6};
  offered.blue = 1;
  {
    auto store = qx::OpenStore(server.db(), 1);
    // The bundled history ends with 2026096; the server recorded 2026097.
    auto next = store->RecordedPick(2026097);
    ASSERT_TRUE(next);
    for (int issue : {2026096, 2026090, 2026097}) store->RecordPick(issue, 36, offered);
    EXPECT_FALSE(store->RecordedPick(2026096));
    EXPECT_FALSE(store->RecordedPick(2026090));
    EXPECT_EQ(store->RecordedPick(2026097)->reds, next->reds);
    store->RecordPick(2026098, 36, offered);  // not drawn: recorded
    ASSERT_TRUE(store->RecordedPick(2026098));
    EXPECT_EQ(store->RecordedPick(2026098)->reds, offered.reds);
  }
  // The latest draw has no recorded pick, and the pages say so.
  EXPECT_NE(server.Get("/soft/qamrotix/php/ycjg.php").body.find("本期推荐为按开奖前数据回算"), std::string::npos);
  std::string record = server.Get("/news/news.php?class2=81").body;
  EXPECT_NE(record.find("服务器记录的推荐还没有开奖"), std::string::npos);
}

}  // namespace
}  // namespace qxtest
