// The login window's request addresses and how status answers are read.
#include <gtest/gtest.h>

#include "account/login_rules.h"
#include "net/codepage.h"

namespace {

// Each case pairs a built address with its expected text, so a failure prints both. An empty
// account still produces the zh key with nothing after it. A kind other than LoginKind or
// ChangePasswordKind produces an empty address.
TEST(LoginRules, RequestAddresses) {
  const Text base = "http://h:1";
  struct Case {
    Text url;
    Text expected;
  };
  const Case cases[] = {
      {InviteQueryUrl(base, "qx01", "qamrotix"), "http://h:1/payjs/dl.php?zh=cXgwMQ==&lx=qamrotix&cz=yqcx"},
      {InviteQueryUrl(base, "", "qamrotix"), "http://h:1/payjs/dl.php?zh=&lx=qamrotix&cz=yqcx"},
      {LoginRequestUrl(base, LoginKind(), "qx01", "12345", "qamrotix"),
       "http://h:1/payjs/dl.php?zh=cXgwMQ==&mm=MTIzNDU=&lx=qamrotix"},
      {LoginRequestUrl(base, ChangePasswordKind(), "qx01", "54321", "qamrotix"),
       "http://h:1/payjs/zc.php?zh=cXgwMQ==&mm=NTQzMjE=&lx=qamrotix&cz=mm"},
      // Chinese goes as the Base64 of its UTF-8 bytes; "+" becomes "@".
      {LoginRequestUrl(base, LoginKind(), Local("张三"), "~~~", "q"),
       "http://h:1/payjs/dl.php?zh=5byg5LiJ&mm=fn5@&lx=q"},
      {LoginRequestUrl(base, "x", "qx01", "1", "q"), ""},
      {InviteBindUrl(base, "qx01", "12345", "qamrotix", "ab"),
       "http://h:1/payjs/zc.php?zh=cXgwMQ==&mm=MTIzNDU=&lx=qamrotix&yqzh=YWI=&cz=yq"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.url, c.expected);
}

// Only the exact body "1" hides the invite row. An empty body, a trailing space, a repeated digit
// or an error page containing a 1 all show the row.
TEST(LoginRules, InviteRowOnlyHiddenByExactlyOne) {
  struct Case {
    Text answer;
    bool rowWanted;
  };
  const Case cases[] = {{"1", false}, {"", true}, {"0", true}, {"1 ", true}, {"11", true}, {"<html>1</html>", true}};
  for (const Case& c : cases) EXPECT_EQ(InviteRowWanted(c.answer), c.rowWanted) << c.answer;
}

// The first star-separated field picks the outcome, and case matters: ok and cg succeed, cw is a
// wrong account, sb is a refused change, and anything else is another refusal. A body with no star
// is a network error with no fields at all. A trailing empty field is not counted, so "ok*" and
// "*" each yield one field.
TEST(LoginRules, StatusAnswersByTheirFirstField) {
  struct Case {
    Text answer;
    LoginOutcome outcome;
    Text message;
    size_t fields;
  };
  const Case cases[] = {
      {"ok*welcome", LoginOutcome::Success, "welcome", 2},
      {"cg*done*12", LoginOutcome::Success, "done", 3},
      {"cw*bad password", LoginOutcome::WrongAccount, "bad password", 2},
      {"sb*log in first", LoginOutcome::ChangeRefused, "log in first", 2},
      {"xx*whatever", LoginOutcome::OtherRefusal, "whatever", 2},
      {"OK*case matters", LoginOutcome::OtherRefusal, "case matters", 2},
      {"ok*", LoginOutcome::Success, "", 1},  // a missing field reads as ""
      {"*", LoginOutcome::OtherRefusal, "", 1},
      {"ok", LoginOutcome::NetworkError, "", 0},
      {"", LoginOutcome::NetworkError, "", 0},
      {"<html><body>502</body></html>", LoginOutcome::NetworkError, "", 0},
  };
  for (const Case& c : cases) {
    const StatusAnswer read = ReadStatusAnswer(c.answer);
    EXPECT_EQ(ClassifyLoginAnswer(read), c.outcome) << c.answer;
    // Field counts from 1, so Field(2) is the message after the first star; it reads as empty when
    // there is no such field.
    EXPECT_EQ(read.Field(2), c.message) << c.answer;
    EXPECT_EQ(read.fields.size(), c.fields) << c.answer;
  }
}

}  // namespace
