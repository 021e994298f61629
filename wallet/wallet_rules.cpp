/*
 * Text rules of the wallet window, with no state. They split and read the server's answers, build
 * the Chinese messages and confirmation questions, check and correct withdrawal amounts, and build
 * the two request URLs. Answers are fields split by "|" or "*". The payee, and the account in a
 * rebate item, arrive as Base64 of UTF-8 and are turned into local Text.
 */
#include "wallet/wallet_rules.h"

#include "net/codepage.h"
#include "net/encodings.h"

std::optional<WalletAnswerPieces> SplitWalletAnswer(const Text& answer) {
  // An answer without "|" gives no pieces at all. Only the first two pieces are used, and any
  // further ones are dropped.
  if (!Contains(answer, "|")) return std::nullopt;
  std::vector<Text> pieces = Split(answer, "|");
  if (pieces.size() < 2) return std::nullopt;
  return WalletAnswerPieces{pieces[0], pieces[1]};
}

// Decodes Base64, then reads the bytes as UTF-8, then converts to the local code page, in that
// order.
Text DecodeAnswerText(const Text& field) { return Utf8ToLocal(Utf8FromBytes(Base64Decode(field))); }

// An item is "account*amount". Only the account is decoded; the amount is kept as sent.
std::optional<Rebate> ParseRebateItem(const Text& item) {
  if (!Contains(item, "*")) return std::nullopt;
  std::vector<Text> fields = Split(item, "*");
  if (fields.size() < 2) return std::nullopt;
  return Rebate{DecodeAnswerText(fields[0]), fields[1]};
}

Text RebateLineText(int n, const Rebate& rebate) {
  return IntText(n) + Local(".返利账号：") + rebate.account + Local("  返利金额：") + rebate.amount + Local("元");
}

Text PendingNotice() {
  return Local("已成功发起提现申请！由于提现人数较多，需排队等候，一般3个工作日内到账，请注意查收！");
}

SummaryView ReadSummary(const Text& summary) {
  std::vector<Text> fields = Split(summary, "*");
  // Padding to four fields lets a short summary such as "12.5*0" be read, with the missing fields
  // treated as empty.
  fields.resize(std::max<size_t>(fields.size(), 4));
  SummaryView view;
  if (!fields[0].empty()) view.balance = fields[0];
  if (!fields[1].empty()) {
    // The second field is either a pending amount or a notice. A positive number such as "30" sets
    // pending and the standard queue notice, and "0" sets nothing. Any other text that does not
    // read as a positive number becomes the notice as it is.
    if (ToNumber(fields[1]) > 0.0000001) {
      view.pending = fields[1];
      view.notice = PendingNotice();
    } else if (fields[1] != "0") {
      view.notice = fields[1];
    }
  }
  if (!fields[2].empty()) view.payee = DecodeAnswerText(fields[2]);
  if (!fields[3].empty()) view.withdrawn = fields[3];
  return view;
}

Text TotalEarnings(const Text& balance, const Text& withdrawn, const Text& pending) {
  return NumberText(ToNumber(balance) + ToNumber(withdrawn) + ToNumber(pending));
}

Text BuildPayeeText(const Text& alipay, const Text& payeeName, const Text& cardNumber) {
  Text payee;
  if (!alipay.empty()) payee += Local("支付宝:") + alipay;
  // The separator is always there, so an Alipay-only payee ends in "|" and a bank-only one starts
  // with it; ParsePayeeText splits on it.
  payee += "|";
  if (!payeeName.empty() && !cardNumber.empty()) {
    payee += Local("储蓄卡:") + payeeName + " " + cardNumber;
  }
  return payee;
}

// Returns an item with the default kind when the text has no ":" or the label matches neither
// prefix. A bank entry also needs a name and a number split by a space.
PayeeItem ParsePayeeItem(const Text& item) {
  PayeeItem result;
  if (!Contains(item, ":")) return result;
  std::vector<Text> parts = Split(item, ":");
  if (parts.size() < 2) return result;
  if (parts[0] == Local("支付宝")) {
    result.kind = PayeeItem::Kind::Alipay;
    result.alipay = parts[1];
  } else if (parts[0] == Local("储蓄卡")) {
    std::vector<Text> bank = Split(parts[1], " ");
    if (bank.size() >= 2) {
      result.kind = PayeeItem::Kind::Bank;
      result.payeeName = bank[0];
      result.cardNumber = bank[1];
    }
  }
  return result;
}

std::vector<PayeeItem> ParsePayeeText(const Text& payee) {
  std::vector<PayeeItem> items;
  for (const Text& item : Split(payee, "|")) items.push_back(ParsePayeeItem(item));
  return items;
}

Text CorrectAmount(const Text& amount, const Text& balance) {
  // Example: amount "50" with balance "32" becomes "32", and amount "-5" becomes "0".
  Text corrected = ToInt(amount) <= 0 ? Text("0") : amount;
  const int whole = ToInt(corrected);
  const int balanceWhole = ToInt(balance);
  if (balanceWhole < whole) corrected = IntText(balanceWhole);
  return corrected;
}

// Adds step to the whole part, so "10" with step -1 gives "9". The addition is done in long long.
Text SteppedAmount(const Text& amount, int step) { return IntText(static_cast<long long>(ToInt(amount)) + step); }

// The small tolerance means a value such as 0.99999999 is not counted as below one.
bool AmountBelowOne(const Text& amount) { return ToNumber(amount) - 1 < -0.0000001; }

// The order of checks picks the step: zero first, then below one, then Alipay before the bank card
// when both are filled, and refusal for no payee last.
SubmitStep CheckWithdrawal(const Text& amount, const Text& alipay, const Text& payeeName, const Text& cardNumber) {
  if (amount.empty() || amount == "0") return SubmitStep::RefuseZero;
  if (AmountBelowOne(amount)) return SubmitStep::RefuseBelowOne;
  if (!alipay.empty()) return SubmitStep::AskAlipay;
  if (!payeeName.empty() && !cardNumber.empty()) return SubmitStep::AskBank;
  return SubmitStep::RefuseNoPayee;
}

Text AlipayQuestion(const Text& amount, const Text& alipay) {
  return Local("您确定将") + amount + Local("元提现到支付宝 ") + alipay + Local(" 吗？");
}

Text BankQuestion(const Text& amount, const Text& payeeName, const Text& cardNumber) {
  return Local("您确定将") + amount + Local("元提现到 ") + payeeName + Local(" 的银行卡 ") + cardNumber +
         Local(" 中吗？");
}

WithdrawalAnswer ParseWithdrawalAnswer(const Text& answer) {
  WithdrawalAnswer result;
  // An answer without "*" counts as a network failure. Otherwise it is accepted only when the
  // first field is exactly "cg", and the second field is the server's message.
  if (!Contains(answer, "*")) {
    result.networkError = true;
    return result;
  }
  std::vector<Text> fields = Split(answer, "*");
  result.accepted = !fields.empty() && fields[0] == "cg";
  if (fields.size() >= 2) result.message = fields[1];
  return result;
}

Text WalletUrl(const Text& base, const Text& account, const Text& password, const Text& code) {
  // The account and password go through EncodeCredential; the code is appended as given.
  return base + "/payjs/dl.php?zh=" + EncodeCredential(account) + "&mm=" + EncodeCredential(password) + "&lx=" + code +
         "&cz=tx";
}

Text WithdrawalUrl(const Text& base, const Text& account, const Text& password, const Text& amount, const Text& payee,
                   const Text& code) {
  // The amount goes out as typed; only bytes outside the URL-safe set are
  // escaped, so a pasted "&" or "#" cannot add or cut a query key.
  return base + "/payjs/zc.php?zh=" + EncodeCredential(account) + "&mm=" + EncodeCredential(password) +
         "&tx=" + UrlEncode(amount, true, false) + "&txzh=" + EncodeCredential(payee) + "&lx=" + code + "&cz=tx";
}
