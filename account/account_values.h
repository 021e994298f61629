// What the account subsystem keeps for the whole program (the session values
// and its login window) and what a login or a logout does beyond its own
// window, as hooks the application shell sets at start. It never includes
// the lottery, the wallet or the application shell.
#pragma once

#include <functional>

#include "net/text.h"

class LoginWindow;
class QWidget;

struct AccountValues {
  // Query forms (EncodeCredential) of the member's account and password;
  // "" and "1" when nobody is logged in. Changed and read on the window
  // thread only, so a worker never races a recommendation or the wallet.
  Text sessionAccount;
  Text sessionPassword = "1";
  LoginWindow* loginWindow = nullptr;  // set by the window itself
};
AccountValues& accountValues();

// An unset hook is skipped. Hooks may be called from the login worker; the
// ones marked "window thread" are called there by the account code.
struct AccountHooks {
  std::function<void()> showVisitorTitle;               // window thread: the main caption back to title + version
  std::function<void()> resetResults;                   // any thread: the picks and the grid back to "未推荐"
  std::function<void(int preselect)> fillLibraryCombo;  // window thread
  // Any thread: FetchPastDraws with the given session values and depth.
  std::function<void(const Text& account, const Text& password, const Text& depth)> fetchPastDraws;
  std::function<QWidget*()> boxOwner;  // owner of the account's message boxes
};
void SetAccountHooks(AccountHooks hooks);
const AccountHooks& accountHooks();
// The box owner the hooks give, or none.
QWidget* AccountBoxOwner();
