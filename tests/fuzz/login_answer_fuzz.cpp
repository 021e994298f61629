// The answers of the login window: the invite query, the login and the
// password change. Without "*" the answer is a network error; otherwise its
// fields come out of the answer, and the library depth a login answer names
// keeps the number-library box to a size the window can fill.
#include "account/login_rules.h"
#include "lottery/past_draws.h"
#include "net/codepage.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Check(const Text& answer) {
  (void)InviteRowWanted(answer);
  const StatusAnswer read = ReadStatusAnswer(answer);
  FUZZ_CHECK(read.hasSeparator == (Find(answer, "*") > 0));
  const LoginOutcome outcome = ClassifyLoginAnswer(read);
  FUZZ_CHECK((outcome == LoginOutcome::NetworkError) == !read.hasSeparator);
  if (outcome == LoginOutcome::Success) FUZZ_CHECK(read.Field(1) == "ok" || read.Field(1) == "cg");
  for (size_t n = 0; n <= read.fields.size() + 1; ++n) {
    const Text field = read.Field(n);
    if (n == 0 || n > read.fields.size())
      FUZZ_CHECK(field.empty());
    else
      FUZZ_CHECK(fuzz::HasBytes(answer, field) && Find(field, "*") < 0);
  }
  // A successful login fills the library box with the depth of field 3.
  const int depth = ToInt(read.Field(3));
  const int entries = LibraryEntryCount(depth);
  FUZZ_CHECK(entries >= 36 && entries <= kMostLibraryEntries);
  FUZZ_CHECK(LibrarySelectedIndex(depth) >= 0 && LibrarySelectedIndex(depth) < entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::CheckAnswerForms(data, size, 4096, Check);
}
