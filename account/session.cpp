#include "account/session.h"

#include "account/account_values.h"
#include "net/codepage.h"
#include "ui/message_box.h"
#include "ui/window_thread.h"

void ResetSession() {
  const AccountHooks& hooks = accountHooks();
  RunOnWindowThread([&hooks] {
    if (hooks.showVisitorTitle) hooks.showVisitorTitle();
  });
  // The session values change and are read on the window thread only: the
  // worker's reset must not race a recommendation or the wallet reading them.
  AccountValues& values = accountValues();
  RunOnWindowThread([&values] {
    values.sessionAccount = "";
    values.sessionPassword = "1";
  });
  if (hooks.resetResults) hooks.resetResults();
  RunOnWindowThread([&hooks] {
    if (hooks.fillLibraryCombo) hooks.fillLibraryCombo(0);
  });
  Text account, password;
  RunOnWindowThread([&] {
    account = values.sessionAccount;
    password = values.sessionPassword;
  });
  if (hooks.fetchPastDraws) hooks.fetchPastDraws(account, password, "");
}

void LogoutFromMenu() {
  ResetSession();
  ShowMessageBox(BoxIcon::Information, BoxButtons::Ok, Local("成功"), Local("退出登陆成功！"), nullptr);
}
