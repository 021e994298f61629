// What the wallet keeps for the whole program (its window) and what it reads
// of the login, as hooks the application shell sets at start. It never
// includes the account, the lottery or the application shell.
#pragma once

#include <functional>

#include "net/text.h"

class QWidget;
class WalletWindow;

struct WalletValues {
  WalletWindow* walletWindow = nullptr;  // set by the window itself
};
WalletValues& walletValues();

// Window thread. An unset hook reads as a visitor with empty login boxes
// and boxes without an owner.
struct WalletHooks {
  std::function<bool()> loggedIn;       // a member is logged in (sessionAccount not "")
  std::function<Text()> loginAccount;   // the login window's account box, as typed
  std::function<Text()> loginPassword;  // the login window's password box, as typed
  std::function<QWidget*()> boxOwner;   // owner of the wallet's message boxes
};
void SetWalletHooks(WalletHooks hooks);
const WalletHooks& walletHooks();
