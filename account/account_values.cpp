/*
 * Keeps the account values, built on first use, and the shell's hooks; an unset box-owner hook
 * yields no owner.
 */
#include "account/account_values.h"

#include <utility>

namespace {

AccountHooks hooks;

}  // namespace

AccountValues& accountValues() {
  static AccountValues values;
  return values;
}

void SetAccountHooks(AccountHooks newHooks) { hooks = std::move(newHooks); }

const AccountHooks& accountHooks() { return hooks; }

QWidget* AccountBoxOwner() { return hooks.boxOwner ? hooks.boxOwner() : nullptr; }
