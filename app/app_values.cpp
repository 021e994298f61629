/*
 * Keeps the shell's values in one function-local static, and resets every owner's program-wide
 * values, the shell's included, to default-constructed state.
 */
#include "app/app_values.h"

#include "account/account_values.h"
#include "lottery/lottery_values.h"
#include "net/site_values.h"
#include "wallet/wallet_values.h"

AppValues& appValues() {
  static AppValues values;
  return values;
}

void ResetProgramValues() {
  appValues() = AppValues();
  siteValues() = SiteValues();
  accountValues() = AccountValues();
  lotteryValues() = LotteryValues();
  walletValues() = WalletValues();
}
