/*
 * Holds the single wallet window record and the login hooks the shell sets; unset hooks stay
 * empty.
 */
#include "wallet/wallet_values.h"

#include <utility>

namespace {

WalletHooks hooks;

}  // namespace

WalletValues& walletValues() {
  static WalletValues values;
  return values;
}

void SetWalletHooks(WalletHooks newHooks) { hooks = std::move(newHooks); }

const WalletHooks& walletHooks() { return hooks; }
