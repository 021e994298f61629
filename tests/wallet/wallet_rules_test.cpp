// The wallet's rules over texts: answer cutting, payee texts, the amount
// correction, the submit checks and the request addresses.
#include <gtest/gtest.h>

#include "net/codepage.h"
#include "net/encodings.h"
#include "wallet/wallet_rules.h"

namespace {

// Base64 of the UTF-8 form of a source literal, as the server sends accounts.
Text Encoded(const char* utf8) { return Text(Base64Encode(std::string(utf8))); }

// The answer is cut at "|". Empty pieces at the end are dropped before counting, but a leading
// empty one counts. At least two pieces are needed: the first is the rebate list, the second the
// summary, and later pieces are ignored.
TEST(WalletAnswer, SplitNeedsTwoPieces) {
  struct Case {
    Text answer;
    bool usable;
    Text list;
    Text summary;
  };
  const Case cases[] = {
      {"a*1,b*2|12.5*0**100", true, "a*1,b*2", "12.5*0**100"},
      {"list|sum|ignored|more", true, "list", "sum"},
      {"|12.5", true, "", "12.5"},
      {"no bar at all", false, "", ""},
      {"", false, "", ""},
      {"only|", false, "", ""},  // the trailing empty piece is dropped: one piece
      {"|", false, "", ""},
  };
  for (const Case& c : cases) {
    std::optional<WalletAnswerPieces> pieces = SplitWalletAnswer(c.answer);
    ASSERT_EQ(pieces.has_value(), c.usable) << c.answer;
    if (!pieces) continue;
    EXPECT_EQ(pieces->rebateList, c.list) << c.answer;
    EXPECT_EQ(pieces->summary, c.summary) << c.answer;
  }
}

// An item is a base64 account, "*", then an amount. The account is decoded into local text. An
// item without "*" or with nothing after it gives no rebate.
TEST(WalletAnswer, RebateItemsDecodeTheirAccount) {
  struct Case {
    Text item;
    bool shown;
    Text account;
    Text amount;
  };
  const Case cases[] = {
      {Encoded("张三") + "*5", true, Local("张三"), "5"},
      // Without the "=" fill the decoder leaves zero bytes; they are cut off.
      {"YWI*7.25", true, "ab", "7.25"},
      {"YWI=*7.25*extra", true, "ab", "7.25"},
      {Encoded("李四"), false, "", ""},
      {Encoded("李四") + "*", false, "", ""},  // nothing after "*": no amount to show
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    std::optional<Rebate> rebate = ParseRebateItem(c.item);
    ASSERT_EQ(rebate.has_value(), c.shown) << c.item;
    if (!rebate) continue;
    EXPECT_EQ(rebate->account, c.account) << c.item;
    EXPECT_EQ(rebate->amount, c.amount) << c.item;
  }
}

// The line number comes first, then the account and amount, with two blanks between them.
TEST(WalletAnswer, RebateLineHasItsNumberAndTwoBlanks) {
  EXPECT_EQ(RebateLineText(2, Rebate{Local("张三"), "7"}), Local("2.返利账号：张三  返利金额：7元"));
}

TEST(WalletAnswer, SummaryFieldsSetOnlyWhatTheyCarry) {
  struct Case {
    Text summary;
    std::optional<Text> balance;
    std::optional<Text> pending;
    std::optional<Text> notice;
    std::optional<Text> payee;
    std::optional<Text> withdrawn;
  };
  // Summary fields are balance*pending*payee*withdrawn. A pending field that reads as a positive
  // amount sets pending and the standard notice. A text or a too-small number becomes the notice
  // itself, and "0" sets neither.
  const Text notice = PendingNotice();
  const Case cases[] = {
      {"12.5*0**100", "12.5", {}, {}, {}, "100"},
      {"12.5*30**100", "12.5", "30", notice, {}, "100"},
      {Local("12.5*审核中**100"), "12.5", {}, Local("审核中"), {}, "100"},
      {"12.5*0.00000001", "12.5", {}, "0.00000001", {}, {}},  // too small to be an amount
      {"*0.5", {}, "0.5", notice, {}, {}},
      {"", {}, {}, {}, {}, {}},
      {"1*0*" + Encoded("支付宝:a@b.cn|") + "*2*ignored", "1", {}, {}, Local("支付宝:a@b.cn|"), "2"},
  };
  for (const Case& c : cases) {
    SummaryView view = ReadSummary(c.summary);
    EXPECT_EQ(view.balance, c.balance) << c.summary;
    EXPECT_EQ(view.pending, c.pending) << c.summary;
    EXPECT_EQ(view.notice, c.notice) << c.summary;
    EXPECT_EQ(view.payee, c.payee) << c.summary;
    EXPECT_EQ(view.withdrawn, c.withdrawn) << c.summary;
  }
}

// The three texts are summed and printed like %.13g, so 0.1 + 0.2 gives 0.3 without the binary
// tail. A text that is not a number counts as 0: "abc" + 1e3 + "" = 1000.
TEST(WalletAnswer, TotalEarningsPrintsLikePercentPointThirteenG) {
  struct Case {
    Text balance, withdrawn, pending, total;
  };
  const Case cases[] = {
      {"12.5", "100", "0", "112.5"},
      {"12.5", "100", "30", "142.5"},
      {"0", "0", "0", "0"},
      {"0.1", "0.2", "0", "0.3"},
      {"5", "5", "5", "15"},
      {"abc", "1e3", "", "1000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TotalEarnings(c.balance, c.withdrawn, c.pending), c.total) << c.balance;
  }
}

// The payee text is the Alipay part, "|", then the bank part. The bank part is written only when
// both name and card are present, so "|" alone means no payee.
TEST(PayeeText, BuildsFourFormsAndReadsThemBack) {
  struct Case {
    Text alipay, name, card, payee;
    Text readName, readCard;  // what reading the payee text gives back
  };
  const Case cases[] = {
      {"a@b.cn", Local("张三"), "6222", Local("支付宝:a@b.cn|储蓄卡:张三 6222"), Local("张三"), "6222"},
      {"a@b.cn", "", "", Local("支付宝:a@b.cn|"), "", ""},
      {"", Local("张三"), "6222", Local("|储蓄卡:张三 6222"), Local("张三"), "6222"},
      {"", "", "", "|", "", ""},
      {"", Local("张三"), "", "|", "", ""},  // a bank card needs both name and number
      {"", "", "6222", "|", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildPayeeText(c.alipay, c.name, c.card), c.payee);
    // Only the last item of each kind is kept, as reading the text back would fill the boxes.
    Text alipay, name, card;
    for (const PayeeItem& item : ParsePayeeText(c.payee)) {
      if (item.kind == PayeeItem::Kind::Alipay) alipay = item.alipay;
      if (item.kind == PayeeItem::Kind::Bank) name = item.payeeName, card = item.cardNumber;
    }
    EXPECT_EQ(alipay, c.alipay) << c.payee;
    EXPECT_EQ(name, c.readName) << c.payee;
    EXPECT_EQ(card, c.readCard) << c.payee;
  }
}

// "支付宝:" needs a value and stops at the next ":". "储蓄卡:" needs a name, a blank and a number, and
// extra words are dropped. Other prefixes are ignored.
TEST(PayeeText, ItemsOfOtherKindsOrWithoutValueAreIgnored) {
  struct Case {
    Text item;
    PayeeItem::Kind kind;
    Text first, second;
  };
  using K = PayeeItem::Kind;
  const Case cases[] = {
      {Local("支付宝:x"), K::Alipay, "x", ""},
      {Local("支付宝:x:y"), K::Alipay, "x", ""},
      {Local("支付宝:"), K::Ignored, "", ""},
      {Local("支付宝x"), K::Ignored, "", ""},
      {Local("微信:x"), K::Ignored, "", ""},
      {Local("储蓄卡:张三 6222"), K::Bank, Local("张三"), "6222"},
      {Local("储蓄卡:张三 6222 more"), K::Bank, Local("张三"), "6222"},
      {Local("储蓄卡:张三"), K::Ignored, "", ""},
      {"", K::Ignored, "", ""},
  };
  for (const Case& c : cases) {
    PayeeItem item = ParsePayeeItem(c.item);
    EXPECT_EQ(item.kind, c.kind) << c.item;
    // Alipay items carry their value in alipay and bank items carry theirs in payeeName, so the
    // first expected text is compared against the field of its kind.
    const Text first = c.kind == K::Bank ? item.payeeName : item.alipay;
    EXPECT_EQ(first, c.first) << c.item;
    EXPECT_EQ(item.cardNumber, c.second) << c.item;
  }
}

// The result is 0 for empty, "-" or negative amounts. Amounts within the balance stay as typed,
// and larger ones drop to the balance's whole part: "20" against "12.5" gives 12, while "12.5"
// against "12.5" stays. With a negative balance the balance itself comes back.
TEST(AmountCorrection, StaysBetweenZeroAndTheBalanceWholePart) {
  struct Case {
    Text amount, balance, corrected;
  };
  const Case cases[] = {
      {"0", "5", "0"},
      {"-", "5", "0"},
      {"", "5", "0"},
      {"-3", "5", "0"},
      {"4", "2.5", "2"},
      {"12.5", "12.5", "12.5"},
      {"20", "12.5", "12"},
      {"3", "0", "0"},
      {"3", "", "0"},
      {"1", "1", "1"},
      {"7abc", "9", "7abc"},  // left as it is: within the balance
      {"3", "-5", "-5"},
      {"0", "-5", "-5"},
      {"99999", "100000", "99999"},
  };
  for (const Case& c : cases) {
    const Text once = CorrectAmount(c.amount, c.balance);
    EXPECT_EQ(once, c.corrected) << c.amount << " / " << c.balance;
    // The window writes only when the text changes; a second pass must not.
    EXPECT_EQ(CorrectAmount(once, c.balance), once) << c.amount << " / " << c.balance;
  }
}

// The step is added to the amount's whole part: "12.5" + 1 = 13. An empty text or "-" counts as 0,
// so "" - 1 gives "-1".
TEST(AmountCorrection, StepsFromTheWholePart) {
  struct Case {
    Text amount;
    int step;
    Text stepped;
  };
  const Case cases[] = {
      {"1", -1, "0"},
      {"3", 1, "4"},
      {"12.5", 1, "13"},
      {"-", 1, "1"},
      {"", -1, "-1"},
  };
  for (const Case& c : cases) EXPECT_EQ(SteppedAmount(c.amount, c.step), c.stepped) << c.amount;
}

// The checks run in order. A zero (empty or exactly "0") is refused, then anything below one. An
// Alipay account is asked about before a bank card, and a bank card needs both name and card, else
// no payee is refused.
TEST(WithdrawalChecks, RefuseOrAskInOrder) {
  struct Case {
    Text amount, alipay, name, card;
    SubmitStep step;
  };
  using S = SubmitStep;
  const Case cases[] = {
      {"", "a", "n", "c", S::RefuseZero},
      {"0", "a", "n", "c", S::RefuseZero},
      {"0.5", "a", "", "", S::RefuseBelowOne},
      {"1e-5", "a", "", "", S::RefuseBelowOne},
      {"1", "a", "n", "c", S::AskAlipay},
      {"12.5", "a", "", "", S::AskAlipay},
      {"2", "", "n", "c", S::AskBank},
      {"2", "", "n", "", S::RefuseNoPayee},
      {"2", "", "", "c", S::RefuseNoPayee},
      {"2", "", "", "", S::RefuseNoPayee},
      {"00", "a", "", "", S::RefuseBelowOne},  // not exactly "0"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckWithdrawal(c.amount, c.alipay, c.name, c.card), c.step) << c.amount;
  }
}

TEST(WithdrawalChecks, QuestionsKeepTheirBlanks) {
  EXPECT_EQ(AlipayQuestion("12.5", "a@b.cn"), Local("您确定将12.5元提现到支付宝 a@b.cn 吗？"));
  EXPECT_EQ(BankQuestion("3", Local("张三"), "6222"), Local("您确定将3元提现到 张三 的银行卡 6222 中吗？"));
}

// An answer is status*message. Only lower-case "cg" accepts, and the message is the second piece.
// An answer with no "*" at all counts as a network error, while "*" alone is a refusal.
TEST(WithdrawalAnswerText, StatusAndMessage) {
  struct Case {
    Text answer;
    bool networkError, accepted;
    Text message;
  };
  const Case cases[] = {
      {Local("cg*申请已提交"), false, true, Local("申请已提交")},
      {Local("sb*余额不足*x"), false, false, Local("余额不足")},
      {"CG*x", false, false, "x"},
      {"cg*", false, true, ""},
      {"cg", true, false, ""},
      {"", true, false, ""},
      {"*", false, false, ""},
  };
  for (const Case& c : cases) {
    WithdrawalAnswer answer = ParseWithdrawalAnswer(c.answer);
    EXPECT_EQ(answer.networkError, c.networkError) << c.answer;
    EXPECT_EQ(answer.accepted, c.accepted) << c.answer;
    EXPECT_EQ(answer.message, c.message) << c.answer;
  }
}

// Account, password and payee go through EncodeCredential and the amount is percent-encoded. An
// amount such as "1&x=2 #" therefore cannot add parameters or cut the query short.
TEST(WalletRequests, AddressesCarryCredentialsInQueryForm) {
  const Text account = Local("张三");
  const Text password = "ab+?";
  EXPECT_EQ(WalletUrl("http://h", account, password, "qamrotix"),
            "http://h/payjs/dl.php?zh=" + EncodeCredential(account) + "&mm=" + EncodeCredential(password) +
                "&lx=qamrotix&cz=tx");
  const Text payee = Local("支付宝:a@b.cn|储蓄卡:张三 6222");
  struct Case {
    Text amount, sent;
  };
  const Case cases[] = {{"12.5", "12.5"}, {"-1", "-1"}, {"3", "3"}, {"1&x=2 #", "1%26x%3D2%20%23"}};
  for (const Case& c : cases) {
    EXPECT_EQ(WithdrawalUrl("http://h", account, password, c.amount, payee, "qamrotix"),
              "http://h/payjs/zc.php?zh=" + EncodeCredential(account) + "&mm=" + EncodeCredential(password) +
                  "&tx=" + c.sent + "&txzh=" + EncodeCredential(payee) + "&lx=qamrotix&cz=tx");
  }
}

}  // namespace
