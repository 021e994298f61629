// Base64, the query form of credentials, and percent-encoding.
#include <gtest/gtest.h>

#include "net/codepage.h"
#include "net/encodings.h"

namespace {

TEST(Encodings, Base64EncodeMatchesRfc4648Vectors) {
  struct Case {
    Bytes input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {Bytes("\0\0", 2), "AAA="},
      {"\xFB\xFF", "+/8="},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64Encode(c.input), c.expected) << c.input;
}

TEST(Encodings, Base64DecodeKeepsTheWalletQuirks) {
  struct Case {
    Text input;
    Bytes expected;
  };
  const Case cases[] = {
      {"", ""},
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm8=", "fo"},
      {"Zm8", Bytes("fo\0", 3)},  // no "=": a zero byte stays
      {"Zg", Bytes("f\0\0", 3)},
      {"Zm 9v\r\nYmFy", "foobar"},  // blanks and CR LF pairs removed
      {Local("Zm9v　YmFy"), "foobar"},
      {"+/8=", "\xFB\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.input), c.expected) << c.input;
}

TEST(Encodings, Base64DecodeOfTheQueryFormStopsAtTheAt) {
  // "@" is outside the alphabet: it ends its group, and the slots after it
  // keep the previous group's values; nothing reads past the text.
  Bytes decoded = Base64Decode("+@8=");
  EXPECT_LE(decoded.size(), 3u);
  EXPECT_EQ(Base64Decode("===="), Bytes());
}

TEST(Encodings, EncodeCredentialIsBase64OfUtf8WithAtForPlus) {
  struct Case {
    Text text;
    Text expected;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "YWJj"},
      {Local("中"), "5Lit"},  // the UTF-8 bytes E4 B8 AD, not D6 D0
      {"~~~", "fn5@"},        // "fn5+": the "+" travels as "@"
      {"?\?>", "Pz8@"},
      {"???", "Pz8/"},  // "/" and "=" pass unchanged
      {"?>", "Pz4="},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeCredential(c.text), c.expected) << c.text;
}

TEST(Encodings, UrlEncodePercentEncodesAllButTheSafeSet) {
  struct Case {
    Text text;
    bool keepSafe, utf8First;
    Text expected;
  };
  const Case cases[] = {
      {"a b.c-1", true, false, "a%20b.c-1"},
      {Local("中"), true, false, "%D6%D0"},
      {"_~*/", true, false, "%5F%7E%2A%2F"},
      {"aZ9", false, false, "%61%5A%39"},
      {Local("中"), true, true, "%E4%B8%AD"},
      {"", true, false, ""},
      {"\x0a", true, false, "%0A"},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.text, c.keepSafe, c.utf8First), c.expected);
}

TEST(Encodings, UrlDecodeAcceptsBothCasesAndLeavesPlus) {
  struct Case {
    Text text;
    Text expected;
  };
  const Case cases[] = {
      {"%d6%D0", "\xD6\xD0"},
      {"a+b", "a+b"},
      {"a%20b", "a b"},
      {"%", "%"},  // nothing after "%": copied, nothing read past the end
      {"%4", "%4"},
      {"ab%G1", "ab%G1"},  // not hexadecimal
      {"%41%", "A%"},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlDecode(c.text, false), c.expected) << c.text;
  EXPECT_EQ(UrlDecode("%E4%B8%AD", true), Local("中"));
}

TEST(Encodings, UrlDecodeUndoesUrlEncode) {
  const Text samples[] = {"", "abc", Local("双色球*账号"), "100%", "a b+c", Local("亅|丂@")};
  for (const Text& s : samples) {
    EXPECT_EQ(UrlDecode(UrlEncode(s, true, false), false), s);
    EXPECT_EQ(UrlDecode(UrlEncode(s, false, false), false), s);
    EXPECT_EQ(UrlDecode(UrlEncode(s, true, true), true), s);
  }
}

}  // namespace
