// Rules of the wallet and the withdrawal form as plain functions over Text:
// cutting up the wallet answer, the payee text, the amount correction, the
// submit checks and the request addresses. No Qt here; the window calls them.
#pragma once

#include <optional>
#include <vector>

#include "net/text.h"

// --- Wallet answer ---------------------------------------------------------

// Rebate list and summary of a wallet answer (local text); nullopt when the
// answer holds no "|" or splits into a single piece.
struct WalletAnswerPieces {
  Text rebateList;
  Text summary;
};
std::optional<WalletAnswerPieces> SplitWalletAnswer(const Text& answer);

// Base64 of UTF-8 text, as the wallet answer carries accounts and payees.
Text DecodeAnswerText(const Text& field);

// One item of the rebate list: "Base64(account)*amount". nullopt for an item
// without "*" and for one whose "*" ends it (no amount to show).
struct Rebate {
  Text account;  // decoded, local text
  Text amount;   // as sent
};
std::optional<Rebate> ParseRebateItem(const Text& item);
// "n.返利账号：ACCOUNT  返利金额：AMOUNT元"
Text RebateLineText(int n, const Rebate& rebate);

// What the summary fields do to the labels; an empty optional leaves the
// label as the reset put it.
struct SummaryView {
  std::optional<Text> balance;
  std::optional<Text> pending;
  std::optional<Text> notice;
  std::optional<Text> payee;  // decoded payee text
  std::optional<Text> withdrawn;
};
SummaryView ReadSummary(const Text& summary);

// The fixed notice shown while a withdrawal is being paid out.
Text PendingNotice();

// Total earnings: balance + withdrawn + pending as numbers, printed %.13g.
Text TotalEarnings(const Text& balance, const Text& withdrawn, const Text& pending);

// --- Payee text --------------------------------------------------------------

// "支付宝:ACCOUNT" when there is an account, "|", then "储蓄卡:NAME CARD" when
// both name and card are given.
Text BuildPayeeText(const Text& alipay, const Text& payeeName, const Text& cardNumber);

// One item of a saved payee text, split by "|".
struct PayeeItem {
  enum class Kind { Ignored, Alipay, Bank };
  Kind kind = Kind::Ignored;
  Text alipay;
  Text payeeName;
  Text cardNumber;
};
PayeeItem ParsePayeeItem(const Text& item);
std::vector<PayeeItem> ParsePayeeText(const Text& payee);

// --- Withdrawal form -----------------------------------------------------------

// The amount box after one correction: at most the balance's whole part and
// never below "0". Returns the text unchanged when it needs no correction; a
// second correction of the result changes nothing.
Text CorrectAmount(const Text& amount, const Text& balance);
// Amount after the plus (+1) or minus (-1) button, before the correction.
Text SteppedAmount(const Text& amount, int step);
// True when the amount's number value is below 1 yuan.
bool AmountBelowOne(const Text& amount);

enum class SubmitStep { RefuseZero, RefuseBelowOne, AskAlipay, AskBank, RefuseNoPayee };
SubmitStep CheckWithdrawal(const Text& amount, const Text& alipay, const Text& payeeName, const Text& cardNumber);
Text AlipayQuestion(const Text& amount, const Text& alipay);
Text BankQuestion(const Text& amount, const Text& payeeName, const Text& cardNumber);

// Answer of the withdrawal request: "status*message".
struct WithdrawalAnswer {
  bool networkError = false;  // no "*" in the answer
  bool accepted = false;      // status exactly "cg"
  Text message;               // field 2, "" when missing
};
WithdrawalAnswer ParseWithdrawalAnswer(const Text& answer);

// --- Requests --------------------------------------------------------------------

Text WalletUrl(const Text& base, const Text& account, const Text& password, const Text& code);
// The amount goes as typed; any byte other than a digit, ".", "-" or a letter
// is percent-encoded so a pasted "&" or blank cannot add or cut a parameter.
Text WithdrawalUrl(const Text& base, const Text& account, const Text& password, const Text& amount, const Text& payee,
                   const Text& code);
