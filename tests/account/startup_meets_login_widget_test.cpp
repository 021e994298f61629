// The start-up tick meeting an automatic login: whichever comes first, the
// list ends with the member's draws, the tick fetches only when the list
// holds fewer than 2 items, and the library combo ends as the later of the
// tick's FillLibraryCombo(0) and the login's preselect leaves it.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "account/account_values.h"
#include "account/login_worker.h"
#include "account/saved_login_file.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "lottery/lottery_jobs.h"
#include "lottery/lottery_values.h"
#include "net/encodings.h"
#include "tests/account/account_test_support.h"

namespace {

const char kVisitorDraws[] =
    "2020001*01020304050601*2020-01-01|2020002*07080910111202*2020-01-03|"
    "2020003*13141516171803*2020-01-05";
const char kMemberDraws[] =
    "2021001*01020304050601*2021-01-01|2021002*07080910111202*2021-01-03|"
    "2021003*13141516171803*2021-01-05|2021004*19202122232404*2021-01-07";
const std::vector<Text> kVisitorIssues = {"20001", "20002", "20003"};
const std::vector<Text> kMemberIssues = {"21001", "21002", "21003", "21004"};

// Opened once by one thread, waited for by another (bounded).
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

class StartupMeetsLogin : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    for (Gate* gate : {&loginGate, &memberDrawsAsked, &memberDrawsGate}) gate->Close();
    // Automatic login of qx01 at start.
    WriteSavedFile(CredentialsPath(), EncryptData(CredentialsPlainText("qx01", "12345").bytes(), "Dravune"));
    WriteSavedFile(SettingsPath(), "1*1");
    server_->SetHandler([this](const CannedServer::Request& request) { return Answer(request); });
  }

  CannedServer::Answer Answer(const CannedServer::Request& request) {
    CannedServer::Answer answer;
    if (request.path == "/payjs/dl.php") {
      if (request.QueryValue("cz") == "yqcx") {
        answer.body = "1";
      } else {
        if (holdLogin) loginGate.Wait();
        answer.body = loginAnswer;
      }
    } else if (request.path == "/soft/qamrotix/php/index.php") {
      if (request.QueryValue("zh").empty()) {
        if (holdMemberDraws) {
          // Let the member's list reach the worker while this answer is on
          // its way: the worker's hand-off then finds the tick's fetch running.
          memberDrawsGate.Open();
          std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        answer.body = kVisitorDraws;
      } else {
        memberDrawsAsked.Open();
        if (holdMemberDraws) memberDrawsGate.Wait();
        answer.body = kMemberDraws;
      }
    } else {
      answer.status = 404;
    }
    return answer;
  }

  size_t PastDrawRequests() const { return RequestsTo("/soft/qamrotix/php/index.php").size(); }
  int ComboCount() const { return Main()->选择号库组合框->count(); }
  int ComboIndex() const { return Main()->选择号库组合框->currentIndex(); }

  std::string loginAnswer = "ok*welcome*12";
  bool holdLogin = false;
  bool holdMemberDraws = false;
  Gate loginGate, memberDrawsAsked, memberDrawsGate;
};

}  // namespace

TEST_F(StartupMeetsLogin, LoginBeforeTheTickKeepsItsListAndTheTickResetsTheLibrary) {
  StartProgram();
  WaitForWorker();
  ASSERT_EQ(lotteryValues().pastIssues, kMemberIssues);
  EXPECT_EQ(ComboIndex(), 11);  // the login's preselect 12

  StartupTick();
  WaitForWorker();
  // The list held 2 or more items: the tick fetched nothing.
  EXPECT_EQ(PastDrawRequests(), 1u);
  EXPECT_EQ(lotteryValues().pastIssues, kMemberIssues);
  EXPECT_EQ(Main()->往期号列表框->count(), 4);
  EXPECT_EQ(accountValues().sessionAccount, EncodeCredential("qx01"));
  // FillLibraryCombo(0) of the tick came last.
  EXPECT_EQ(ComboCount(), 36);
  EXPECT_EQ(ComboIndex(), 0);
}

TEST_F(StartupMeetsLogin, TickBeforeTheLoginListsTheVisitorsDrawsThenTheMembers) {
  struct Case {
    std::string loginAnswer;
    int comboCount, comboIndex;  // after both
  } cases[] = {
      {"ok*welcome*12", 36, 11},
      {"cg*welcome*40", 40, 39},
      {"ok*welcome", 36, 0},  // no preselect: the tick's FillLibraryCombo(0) stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loginAnswer);
    loginAnswer = c.loginAnswer;
    holdLogin = true;
    StartProgram();
    StartupTick();  // the worker waits for its login answer meanwhile
    EXPECT_EQ(lotteryValues().pastIssues, kVisitorIssues);
    EXPECT_EQ(ComboCount(), 36);
    EXPECT_EQ(ComboIndex(), 0);
    EXPECT_TRUE(LoginWorkerRunning());

    loginGate.Open();
    WaitForWorker();
    EXPECT_EQ(PastDrawRequests(), 2u);
    EXPECT_EQ(lotteryValues().pastIssues, kMemberIssues);
    EXPECT_EQ(Main()->往期号列表框->count(), 4);
    EXPECT_EQ(ComboCount(), c.comboCount);
    EXPECT_EQ(ComboIndex(), c.comboIndex);
    TearDown();
    SetUp();
  }
}

TEST_F(StartupMeetsLogin, LoginsListWaitsBehindTheTicksFetchAndLands) {
  holdMemberDraws = true;
  StartProgram();
  // The worker has logged in and asked for the member's draws.
  ASSERT_TRUE(QTest::qWaitFor([this] { return memberDrawsAsked.IsOpen(); }, 15000));
  EXPECT_LT(Main()->往期号列表框->count(), 2);

  StartupTick();
  WaitForWorker();
  EXPECT_EQ(PastDrawRequests(), 2u);
  EXPECT_EQ(LotteryJobsWaiting(), 0u);
  // The member's list, handed over while the tick's fetch ran, came last.
  EXPECT_EQ(lotteryValues().pastIssues, kMemberIssues);
  EXPECT_EQ(Main()->往期号列表框->count(), 4);
  EXPECT_EQ(Main()->号库信息标签->text(), QString::fromUtf8("共有4期号码用于推算,往期号越多推算结果越精准"));
}
