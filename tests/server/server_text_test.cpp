// Query parsing, the credential form, code page 936 lengths, amounts and the
// log form of targets.
#include <gtest/gtest.h>

#include "server/core/server_text.h"
#include "tests/support/comma_locale.h"
#include "server/api/service.h"

namespace qx {
namespace {

// When a key repeats, the first value wins: zh reads "a+b@c=", not "second". An empty pair from
// "&&" is skipped, and a key without '=' reads as an empty value.
TEST(ServerText, QueryValuesAreTakenAsSent) {
  Query query = ParseQuery("zh=a+b@c=&mm=&sc=12&kz=2&x=%41%4a&&bare&zh=second");
  EXPECT_EQ(QueryValue(query, "zh"), "a+b@c=");  // "+" is never a blank
  EXPECT_EQ(QueryValue(query, "mm"), "");
  EXPECT_EQ(QueryValue(query, "x"), "AJ");
  EXPECT_EQ(QueryValue(query, "bare"), "");
  EXPECT_EQ(QueryValue(query, "none"), std::nullopt);
  // Malformed escapes are kept as literal text rather than failing the decode.
  EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
}

TEST(ServerText, CredentialsDecodeFromBase64WithAtForPlus) {
  struct Case {
    std::string value;
    std::optional<std::string> text;
  };
  // A value decodes only when its padding, if present, is correct and its unused tail bits are
  // zero. The decoded bytes must also be valid UTF-8 without control characters; otherwise the
  // result is nullopt.
  const Case cases[] = {
      {"5byg5LiJ", "张三"},
      {"Pj5@", ">>~"},  // "+" written as "@"
      {"Pj5+", ">>~"},  // a plain "+" (percent-decoded by a browser) also reads
      {"YQ==", "a"},
      {"YQ", "a"},  // the fill may be left out
      {"", ""},
      {"Y", std::nullopt},
      {"YR==", std::nullopt},  // non-zero leftover bits
      {"Y!==", std::nullopt},
      {"/w==", std::nullopt},  // byte FF is not UTF-8
      {"AQ==", std::nullopt},  // a control character
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeCredential(c.value), c.text) << c.value;
  // Encoding writes '@' where Base64 has '+', the reverse of the decode rule above.
  EXPECT_EQ(EncodeCredential(">>~"), "Pj5@");
}

TEST(ServerText, LengthsCountCodePage936Bytes) {
  struct Case {
    std::string text;
    std::optional<size_t> length;
  };
  // ASCII counts one byte and each Chinese character two, so "张a" gives 3. A character outside the
  // code page gives nullopt.
  const Case cases[] = {{"abcdef", 6}, {"张三", 4}, {"张a", 3}, {"", 0}, {"😀", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(CodePage936Length(c.text), c.length) << c.text;
}

TEST(ServerText, AmountsPrintAsYuanAndParseStrictly) {
  struct Print {
    int64_t cents;
    const char* text;
  };
  // Trailing zero decimals are dropped: 1250 fen prints "12.5" and 10000 prints "100".
  const Print prints[] = {{0, "0"}, {1250, "12.5"}, {10000, "100"}, {1, "0.01"}, {11250, "112.5"}};
  for (const Print& p : prints) EXPECT_EQ(YuanText(p.cents), p.text);
  {
    // The same under a locale that writes decimals with a comma.
    CommaLocale comma;
    // Missing() names the locale to install when none with a decimal comma is available.
    ASSERT_TRUE(comma.Active()) << CommaLocale::Missing();
    for (const Print& p : prints) EXPECT_EQ(YuanText(p.cents), p.text);
  }
  struct Parse {
    const char* text;
    std::optional<int64_t> cents;
  };
  // Accepted amounts are plain digits with an optional point followed by one or two digits. A
  // sign, an exponent, blanks, an empty string or a bare point is refused, and so is the oversized
  // last value.
  const Parse parses[] = {{"12", 1200},
                          {"12.5", 1250},
                          {"0.25", 25},
                          {"12.", std::nullopt},
                          {".5", std::nullopt},
                          {"1.234", std::nullopt},
                          {"-1", std::nullopt},
                          {"1e3", std::nullopt},
                          {" 1", std::nullopt},
                          {"", std::nullopt},
                          {"99999999999", std::nullopt}};
  for (const Parse& p : parses) EXPECT_EQ(ParseYuan(p.text), p.cents) << p.text;
}

TEST(ServerText, LoggedTargetsHideCredentialValues) {
  struct Case {
    const char* target;
    const char* logged;
  };
  const Case cases[] = {
      {"/payjs/dl.php?zh=YQ==&mm=Yg==&lx=qamrotix", "/payjs/dl.php?zh=-&mm=-&lx=qamrotix"},
      {"/payjs/zc.php?zh=a&mm=b&tx=12&txzh=c&lx=q&cz=tx", "/payjs/zc.php?zh=-&mm=-&tx=12&txzh=-&lx=q&cz=tx"},
      {"/payjs/zc.php?yqzh=x&cz=yq", "/payjs/zc.php?yqzh=-&cz=yq"},
      {"/payjs/fh.php", "/payjs/fh.php"},
  };
  // The values of zh, mm, txzh and yqzh become "-", while other parameters and their order are
  // kept. A target without a query passes through unchanged.
  for (const Case& c : cases) EXPECT_EQ(Service::LoggedTarget(c.target), c.logged);
}

}  // namespace
}  // namespace qx
