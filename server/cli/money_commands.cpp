// The commands that move money: credit, withdrawals.
#include <cstdio>

#include "server/cli/command.h"
#include "server/core/server_text.h"

namespace qx::cli {

namespace {

// Filled by CLI11 and then read by Credit. shareGiven is the handle of the --share option. Its
// count() tells a typed --share 0.2 apart from the 0.2 default, so only an absent option defers to
// the stored setting.
struct CreditArgs {
  Database database;
  Arguments arguments;
  std::string share = "0.2";
  CLI::Option* shareGiven = nullptr;
};

int Credit(const CreditArgs& args) {
  args.arguments.Expect(2);
  const std::string& account = args.arguments.values[0];
  // The text form is checked before ParseShare runs. That is why share is dereferenced below with
  // no further test.
  if (!IsShareText(args.share)) throw CommandError("--share must be a number from 0 to 1 with at most six decimals");
  std::optional<double> share = ParseShare(args.share);
  // ParseYuan gives whole cents. An amount it cannot read, or one of zero or less, is refused
  // before the database is opened.
  auto cents = ParseYuan(args.arguments.values[1]);
  if (!cents || *cents <= 0) throw CommandError("AMOUNT must be a positive amount in yuan with at most two decimals");
  // Opened only after the arguments are checked, so bad input never touches the store.
  auto store = args.database.Open();
  // Without --share, the share the site states (set-rebate-share).
  if (!args.shareGiven->count())
    if (auto configured = store->Setting("rebate_share")) share = ParseShare(*configured).value_or(*share);
  // share is now one of three values: the typed --share, the stored rebate_share, or 0.2 when the
  // stored text does not parse. An empty result means the account is not a member.
  auto result = store->Credit(account, *cents, *share);
  if (!result) throw CommandError("no member " + account);
  // Both account names pass through Shown before they reach the terminal, like the stored texts in
  // the withdrawal list.
  std::printf("payment %lld of %s yuan by %s recorded",
              static_cast<long long>(result->paymentId),
              YuanText(*cents).c_str(),
              Shown(account).c_str());
  // Each branch ends the line that the first printf left open.
  if (result->inviterAccount)
    std::printf("; rebate %s yuan to %s\n",
                YuanText(result->rebateCents).c_str(),
                Shown(*result->inviterAccount).c_str());
  else
    std::printf("; no inviter, no rebate\n");
  return 0;
}

// all is bound to --all. Without it the list shows only pending withdrawals.
struct WithdrawalArgs {
  Database database;
  Arguments arguments;
  bool all = false;
};

int Withdrawals(const WithdrawalArgs& args) {
  const auto& values = args.arguments.values;
  // Checked before any Expect, so a bare "withdrawals" gets a message that names the actions.
  if (values.empty()) throw CommandError("expected list, pay ID or reject ID");
  const std::string& action = values[0];
  auto store = args.database.Open();
  if (action == "list") {
    args.arguments.Expect(1);
    // The argument is true when only pending withdrawals are wanted, which is the negation of
    // --all.
    auto list = store->Withdrawals(!args.all);
    std::printf("%-6s %-10s %-12s %-9s %-20s %s\n", "id", "account", "amount", "status", "requested", "payee");
    for (const Withdrawal& w : list)
      // Stored texts come from clients: never let them drive the terminal.
      std::printf("%-6lld %-10s %-12s %-9s %-20s %s\n",
                  static_cast<long long>(w.id),
                  Shown(w.account).c_str(),
                  YuanText(w.cents).c_str(),
                  Shown(w.status).c_str(),
                  Shown(w.created).c_str(),
                  Shown(w.payee).c_str());
    if (list.empty()) std::printf("(none)\n");
    return 0;
  }
  if (action == "pay" || action == "reject") {
    args.arguments.Expect(2);
    // The ID must fit a positive int. "0" and "abc" both end in a CommandError.
    int id = ToNumber(values[1], "ID", 1, 2147483647);
    // A false answer is reported as no pending withdrawal with that ID, whether it was already
    // decided or never existed.
    if (!store->DecideWithdrawal(id, action == "pay")) throw CommandError("no pending withdrawal " + values[1]);
    std::printf("withdrawal %d %s\n", id, action == "pay" ? "paid" : "rejected; the amount is back in the balance");
    return 0;
  }
  throw CommandError("unknown action " + action + "; expected list, pay or reject");
}

}  // namespace

// The arguments live in a shared_ptr captured by the returned closure. The CLI11 bindings write
// into its fields, so they stay valid until the command runs.
std::function<int()> DeclareCredit(CLI::App& command) {
  auto args = std::make_shared<CreditArgs>();
  args->database.Declare(command);
  args->shareGiven =
      command
          .add_option("--share", args->share, "the inviter's share (default: the share of set-rebate-share, else 0.2)")
          ->type_name("F");
  args->arguments.Declare(command, "ACCOUNT AMOUNT");
  return [args] { return Credit(*args); };
}

std::function<int()> DeclareWithdrawals(CLI::App& command) {
  auto args = std::make_shared<WithdrawalArgs>();
  args->database.Declare(command);
  command.add_flag("--all", args->all, "list every withdrawal, not only the pending ones");
  args->arguments.Declare(command, "list|pay ID|reject ID");
  return [args] { return Withdrawals(*args); };
}

}  // namespace qx::cli
