#include "lottery/past_draws_view.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "lottery/lottery_jobs.h"
#include "lottery/lottery_values.h"
#include "lottery/past_draws.h"
#include "net/codepage.h"
#include "net/http_client.h"
#include "net/site_values.h"
#include "ui/network_wait.h"
#include "ui/qt_text.h"
#include "ui/window_thread.h"

namespace {

const char kFetchJob[] = "fetch";
const char kComboJob[] = "combo";

Text FetchingCaption() { return Local("往期号获取中,请稍等..."); }

Text RequestUrl(const Text& account, const Text& password, const Text& depth) {
  const SiteValues& site = siteValues();
  return PastDrawsUrl(site.serverBase, site.productCode, account, password, depth);
}

// Window thread: reads an answer into the lists and, when it holds a draw,
// into the list box and the count label.
void ShowPastDraws(const Text& answer) {
  LotteryValues& values = lotteryValues();
  const std::vector<PastDraw> draws = ReadPastDraws(answer, ProcessPendingEvents);
  values.pastIssues.clear();
  values.pastNumbers.clear();
  for (const PastDraw& draw : draws) {
    values.pastIssues.push_back(draw.issue);
    values.pastNumbers.push_back(draw.numbers);
  }
  const LotteryControls* controls = AttachedLotteryControls();
  if (draws.empty() || controls == nullptr) return;
  controls->号库信息标签->setText(ToQt(LibraryCountCaption(draws.size())));
  controls->往期号列表框->clear();
  for (const PastDraw& draw : draws) {
    // The window may have gone while events were handled.
    controls = AttachedLotteryControls();
    if (controls == nullptr) return;
    controls->往期号列表框->addItem(ToQt(PastDrawItem(draw)));
    ProcessPendingEvents();
  }
  NotifyPastDrawsListed();
}

void FetchOnWindowThread(const Text& account, const Text& password, const Text& depth) {
  SetRecommendButtonBusy(FetchingCaption());
  ShowPastDraws(Utf8ToLocal(FetchTextWaiting(RequestUrl(account, password, depth))));
  SetRecommendButtonIdle();
}

void FillComboNow(int preselect) {
  const LotteryControls* controls = AttachedLotteryControls();
  if (controls == nullptr) return;
  controls->选择号库组合框->clear();
  const int count = LibraryEntryCount(preselect);
  for (int i = 1; i <= count; ++i) {
    controls = AttachedLotteryControls();
    if (controls == nullptr) return;
    controls->选择号库组合框->addItem(ToQt(LibraryEntryText(i)));
    ProcessPendingEvents();
  }
  controls = AttachedLotteryControls();
  if (controls == nullptr) return;
  controls->选择号库组合框->setCurrentIndex(LibrarySelectedIndex(preselect));
}

}  // namespace

void SetRecommendButtonBusy(const Text& caption) {
  const LotteryControls* controls = AttachedLotteryControls();
  if (controls == nullptr) return;
  controls->推荐号码按钮->setText(ToQt(caption));
  controls->推荐号码按钮->setEnabled(false);
}

void SetRecommendButtonIdle() {
  const LotteryControls* controls = AttachedLotteryControls();
  if (controls == nullptr) return;
  controls->推荐号码按钮->setText(ToQt(Local("推 荐 号 码")));
  controls->推荐号码按钮->setEnabled(true);
}

void FetchPastDraws(const Text& account, const Text& password, const Text& depth) {
  if (OnWindowThread()) {
    // Read when it runs: a fetch that had to wait uses the serverBase of then.
    RunLotteryJob(kFetchJob, [=] { FetchOnWindowThread(account, password, depth); });
    return;
  }
  // The login worker: the request blocks this thread only; the window shows
  // the answer as a job of its own, after any fetch or recommendation that
  // is running there.
  Text url;
  RunOnWindowThread([&] {
    url = RequestUrl(account, password, depth);
    if (!LotteryJobRunning()) SetRecommendButtonBusy(FetchingCaption());
  });
  const Text answer = Utf8ToLocal(FetchText(url));
  RunOnWindowThread([answer] {
    RunLotteryJob("", [answer] {
      SetRecommendButtonBusy(FetchingCaption());
      ShowPastDraws(answer);
      SetRecommendButtonIdle();
    });
  });
}

void FillLibraryCombo(int preselect) {
  RunOnWindowThread([preselect] { RunLotteryJob(kComboJob, [preselect] { FillComboNow(preselect); }); });
}

void LibrarySelected(int index) {
  const SessionQuery session = CurrentSession();
  FetchPastDraws(session.account, session.password, IntText(index + 1));
}
