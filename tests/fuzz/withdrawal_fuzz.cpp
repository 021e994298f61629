// The withdrawal form's rules on any typed amount and balance, and the
// withdrawal answer: the correction keeps the amount between 0 and the
// balance's whole part and settles after one step; the amount cannot add or
// cut a key of the request; the answer's message comes out of the answer.
#include "net/codepage.h"
#include "tests/fuzz/fuzz_check.h"
#include "wallet/wallet_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const Text text = fuzz::TextOf(data, size);

  const WithdrawalAnswer answer = ParseWithdrawalAnswer(text);
  FUZZ_CHECK(answer.networkError == !Contains(text, "*"));
  if (answer.accepted) FUZZ_CHECK(Left(text, 3) == "cg*");
  FUZZ_CHECK(fuzz::HasBytes(text, answer.message));
  (void)ParseWithdrawalAnswer(Utf8ToLocal(fuzz::BytesOf(data, size)));

  // amount|balance
  const std::vector<Text> parts = Split(text, "|");
  const Text amount = parts.empty() ? Text() : parts[0];
  const Text balance = parts.size() > 1 ? parts[1] : Text("0");
  const Text corrected = CorrectAmount(amount, balance);
  FUZZ_CHECK(CorrectAmount(corrected, balance) == corrected);
  if (ToInt(balance) >= 0) FUZZ_CHECK(ToInt(corrected) >= 0 && ToInt(corrected) <= ToInt(balance));
  for (int step : {1, -1}) FUZZ_CHECK(!CorrectAmount(SteppedAmount(amount, step), balance).empty());
  (void)CheckWithdrawal(amount, balance, amount, balance);

  const Text url = WithdrawalUrl("http://h", "a", "p", amount, balance, "qamrotix");
  const std::string& bytes = url.bytes();
  const size_t tx = bytes.find("&tx=");
  const size_t next = bytes.find('&', tx + 1);
  FUZZ_CHECK(bytes.compare(next, 6, "&txzh=") == 0);
  FUZZ_CHECK(bytes.find_first_of("# \r\n?", bytes.find('?') + 1) == std::string::npos);
  return 0;
}
