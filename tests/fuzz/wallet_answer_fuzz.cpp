// The wallet answer read as the wallet window reads it: rebate lines, the
// summary fields, the saved payee and the total. Every amount shown comes out
// of the answer; a payee text built by the form reads back as it was built.
#include "net/codepage.h"
#include "net/encodings.h"
#include "tests/fuzz/fuzz_check.h"
#include "wallet/wallet_rules.h"

namespace {

void Check(const Text& answer) {
  const auto pieces = SplitWalletAnswer(answer);
  if (!pieces) {
    FUZZ_CHECK(Split(answer, "|").size() < 2);
    return;
  }
  int n = 0;
  for (const Text& item : Split(pieces->rebateList, ",")) {
    const auto rebate = ParseRebateItem(item);
    if (!rebate) continue;
    FUZZ_CHECK(fuzz::HasBytes(item, rebate->amount));
    FUZZ_CHECK(rebate->account.bytes().find('\0') == std::string::npos);
    FUZZ_CHECK(!RebateLineText(++n, *rebate).empty());
  }
  const SummaryView view = ReadSummary(pieces->summary);
  Text balance = "0", pending = "0", withdrawn = "0";
  if (view.balance) balance = *view.balance;
  if (view.pending) pending = *view.pending;
  if (view.withdrawn) withdrawn = *view.withdrawn;
  for (const Text* shown : {&balance, &pending, &withdrawn})
    FUZZ_CHECK(*shown == "0" || fuzz::HasBytes(pieces->summary, *shown));
  if (view.pending) FUZZ_CHECK(ToNumber(pending) > 0.0000001);
  if (view.payee) {
    for (const PayeeItem& payee : ParsePayeeText(*view.payee)) {
      for (const Text* value : {&payee.alipay, &payee.payeeName, &payee.cardNumber})
        FUZZ_CHECK(fuzz::HasBytes(*view.payee, *value));
    }
  }
  const Text total = TotalEarnings(balance, withdrawn, pending);
  FUZZ_CHECK(!total.empty() && total.size() < 32);
}

// Three member texts from the input, without the payee's separators.
void CheckPayeeRoundTrip(const std::vector<Text>& parts) {
  if (parts.size() < 3) return;
  for (const Text& part : parts)
    if (Contains(part, "|") || Contains(part, ":") || Contains(part, " ") || !fuzz::WholeCharacters(part)) return;
  const Text& alipay = parts[0];
  const Text& name = parts[1];
  const Text& card = parts[2];
  const Text built = BuildPayeeText(alipay, name, card);
  // The payee travels as Base64 of its UTF-8 form.
  const Text valid = Utf8ToLocal(LocalToUtf8(built));
  if (valid != built) return;
  const Text decoded = DecodeAnswerText(Text(Base64Encode(LocalToUtf8(built))));
  FUZZ_CHECK(decoded == built);
  Text gotAlipay, gotName, gotCard;
  for (const PayeeItem& item : ParsePayeeText(decoded)) {
    if (item.kind == PayeeItem::Kind::Alipay) gotAlipay = item.alipay;
    if (item.kind == PayeeItem::Kind::Bank) {
      gotName = item.payeeName;
      gotCard = item.cardNumber;
    }
  }
  FUZZ_CHECK(gotAlipay == alipay);
  if (!name.empty() && !card.empty()) FUZZ_CHECK(gotName == name && gotCard == card);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  Check(fuzz::TextOf(data, size));
  Check(Utf8ToLocal(fuzz::BytesOf(data, size)));
  CheckPayeeRoundTrip(Split(Text(fuzz::BytesOf(data, size)), Text(std::string(1, '\0'))));
  return 0;
}
