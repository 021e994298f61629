/*
 * Connects the account, wallet and lottery code to the main window through callbacks, so that code
 * reaches the window and the player tools only through the hooks set here.
 * AttachMainWindowControls hands the lottery code the window's controls, so it needs them already
 * built. Every hook reads appValues() or accountValues() when it is called, so a window created or
 * closed later is still seen correctly.
 */
#include "app/wiring.h"

#include <QLineEdit>

#include "account/account_values.h"
#include "account/login_window.h"
#include "app/app_values.h"
#include "app/main_window.h"
#include "app/player_tools.h"
#include "lottery/lottery_values.h"
#include "lottery/past_draws_view.h"
#include "lottery/results_view.h"
#include "net/site_values.h"
#include "ui/qt_text.h"
#include "wallet/wallet_values.h"

namespace {

QWidget* MainWindowAsOwner() { return appValues().mainWindow; }

// Takes a pointer to a LoginWindow member, so one function reads either edit box. It returns empty
// text when there is no login window or no such box.
Text LoginBox(QLineEdit* LoginWindow::*box) {
  LoginWindow* login = accountValues().loginWindow;
  return login != nullptr && login->*box != nullptr ? FromQt((login->*box)->text()) : Text();
}

}  // namespace

void WireSubsystems() {
  SetPastDrawsListener(PastDrawsListed);
  // The reader builds a fresh SessionQuery at each call, so a login or logout after wiring is
  // seen.
  SetSessionReader([] {
    const AccountValues& account = accountValues();
    return SessionQuery{account.sessionAccount, account.sessionPassword};
  });

  AccountHooks account;
  // Nothing happens while no main window exists. A version text of 4.2 makes the title end in
  // v4.2.
  account.showVisitorTitle = [] {
    if (MainWindow* window = appValues().mainWindow) {
      const SiteValues& site = siteValues();
      window->setWindowTitle(ToQt(site.productTitle + "v" + site.versionText));
    }
  };
  account.resetResults = [] { ResetRecommendationView(); };
  account.fillLibraryCombo = [](int preselect) { FillLibraryCombo(preselect); };
  account.fetchPastDraws = [](const Text& sessionAccount, const Text& sessionPassword, const Text& depth) {
    FetchPastDraws(sessionAccount, sessionPassword, depth);
  };
  account.boxOwner = MainWindowAsOwner;
  SetAccountHooks(std::move(account));

  WalletHooks wallet;
  // An empty session account counts as logged out.
  wallet.loggedIn = [] { return !accountValues().sessionAccount.empty(); };
  wallet.loginAccount = [] { return LoginBox(&LoginWindow::账号编辑框); };
  wallet.loginPassword = [] { return LoginBox(&LoginWindow::密码编辑框); };
  wallet.boxOwner = MainWindowAsOwner;
  SetWalletHooks(std::move(wallet));
}

void AttachMainWindowControls(MainWindow* window) {
  LotteryControls controls;
  controls.选择号库组合框 = window->选择号库组合框;
  controls.推荐结果表格 = window->推荐结果表格;
  controls.往期号列表框 = window->往期号列表框;
  controls.号库信息标签 = window->号库信息标签;
  controls.精选号码标签 = window->精选号码标签;
  controls.综合号1标签 = window->综合号1标签;
  controls.综合号2标签 = window->综合号2标签;
  controls.推荐号码按钮 = window->推荐号码按钮;
  // The lottery code uses the main window itself as owner of its message boxes.
  controls.boxOwner = window;
  AttachLotteryControls(controls);
}
