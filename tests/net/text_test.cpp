// The text primitives every answer is cut up with.
#include <gtest/gtest.h>

#include <limits>

#include "net/codepage.h"
#include "net/text.h"
#include "tests/support/comma_locale.h"

namespace {

// 亅 is 81 7C in code page 936: its trail byte is "|". 丂 is 81 40 ("@"),
// 乤 is 81 61 ("a").
const Text kBarTrail = Local("亅");
const Text kAtTrail = Local("丂");
const Text kLetterTrail = Local("乤");

// Positions count from one, and a start of 0 acts like 1, so "c" in "abc" is found at 3. For
// "abcabc", "b" from 3, the search begins at the first "c" and finds the second "b" at 5. An empty
// needle, an empty text or a start past the end gives -1.
TEST(Text, FindCountsFromOneAndGivesMinusOne) {
  struct Case {
    Text text, what;
    int start;
    bool ignoreCase;
    int expected;
  };
  const Case cases[] = {
      {"abcabc", "b", 1, false, 2},
      {"abcabc", "b", 3, false, 5},
      {"abcabc", "B", 1, false, -1},
      {"abcabc", "B", 1, true, 2},
      {"abcabc", "x", 1, false, -1},
      {"abc", "", 1, false, -1},
      {"", "a", 1, false, -1},
      {"abc", "c", 0, false, 3},
      {"abc", "a", 4, false, -1},
      {"http://Host", "HTTP://", 1, true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.text, c.what, c.start, c.ignoreCase), c.expected) << c.text << " / " << c.what;
  }
}

// Each of these characters is two bytes, so a "|" after kBarTrail sits at byte 3. The search moves
// over a lead and trail pair as one unit and never compares the trail byte alone.
TEST(Text, SearchNeverMatchesTheTrailByteOfACharacter) {
  EXPECT_EQ(Find(kBarTrail, "|"), -1);
  EXPECT_EQ(Find(kBarTrail + "|", "|"), 3);
  EXPECT_EQ(Find(kAtTrail, "@"), -1);
  EXPECT_EQ(Find(kLetterTrail, "A", 1, true), -1);
  EXPECT_EQ(FindLast(kBarTrail + "|" + kBarTrail, "|"), 3);
  EXPECT_FALSE(Contains(kBarTrail, "|"));
  // The lead byte of a character is a byte of its own: "a" is found after it.
  EXPECT_EQ(Find(kLetterTrail + "a", "a"), 3);
  // Ignoring case folds ASCII letters only, never the letter-like trail byte
  // of a character: 乤 (81 61) is not 丄 (81 41).
  const Text kCapitalTrail = Local("丄");
  EXPECT_EQ(Find(kLetterTrail, kCapitalTrail, 1, true), -1);
  EXPECT_EQ(FindLast(kCapitalTrail + kLetterTrail, kLetterTrail, 0, true), 3);
  EXPECT_EQ(Replace(kLetterTrail, kCapitalTrail, "x", true), kLetterTrail);
  // The match begins at byte 2. The trail byte of 乤 must match exactly, and only the standalone
  // ASCII "A" against "a" is folded.
  EXPECT_EQ(Find("x" + kLetterTrail + "A", kLetterTrail + "a", 1, true), 2);
}

// A before of 0, or one past the end such as 5, sets no bound, so the last "ab" at 3 is found.
// With 2, the only "ab" that ends before it would need to end at 1, so the result is -1.
TEST(Text, FindLastWithStartFindsTheLastOneEndingBeforeIt) {
  struct Case {
    Text text, what;
    int before;
    int expected;
  };
  const Case cases[] = {
      {"abab", "ab", 0, 3},
      {"abab", "ab", 5, 3},
      {"abab", "ab", 4, 1},  // "ab" at 3 ends at 4, not before 4
      {"abab", "ab", 3, 1},
      {"abab", "ab", 2, -1},
      {"abab", "x", 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindLast(c.text, c.what, c.before), c.expected) << c.before;
}

// An empty text gives no pieces, while a lone "|" gives one empty piece. A separator byte that is
// the trail of a character does not split.
TEST(Text, SplitKeepsInnerEmptyPiecesAndDropsATrailingOne) {
  struct Case {
    Text text, separator;
    std::vector<Text> expected;
  };
  const Case cases[] = {
      {"a|b|", "|", {"a", "b"}},
      {"a||b", "|", {"a", "", "b"}},
      {"", "|", {}},
      {"|", "|", {""}},
      {"||", "|", {"", ""}},
      {"abc", "|", {"abc"}},
      {"a; b; c", "; ", {"a", "b", "c"}},
      {kBarTrail + "|x", "|", {kBarTrail, "x"}},
      {"a" + kBarTrail + "b", "|", {"a" + kBarTrail + "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.separator), c.expected) << c.text;
}

TEST(Text, ReplaceSkipsTrailBytesAndCanIgnoreCase) {
  EXPECT_EQ(Replace("a+b+c", "+", "@"), "a@b@c");
  EXPECT_EQ(Replace(kAtTrail + "@", "@", "+"), kAtTrail + "+");
  EXPECT_EQ(Replace("set-cookie: a\r\nSET-COOKIE: b", "Set-Cookie", "Set-Cookie", true),
            "Set-Cookie: a\r\nSet-Cookie: b");
  // Matches are replaced left to right without overlap. The first "aa" becomes "b", and the
  // remaining "a" is too short to match, so "aaa" gives "ba".
  EXPECT_EQ(Replace("aaa", "aa", "b"), "ba");
  EXPECT_EQ(Replace("abc", "", "x"), "abc");
}

// Only the ASCII space and the double-byte space are removed, so tabs stay. The 丁 cases check that
// a double-byte space is recognised only on a character boundary.
TEST(Text, TrimRemovesSingleAndDoubleByteSpacesOnly) {
  const Text wide = Local("　");
  struct Case {
    Text text, expected;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {wide + " a" + wide, "a"},
      {"\ta\t", "\ta\t"},
      {"", ""},
      {"   ", ""},
      {wide + wide, ""},
      // 丁 is B6 A1: its trail byte and a following space make A1 A1 A1.
      {Local("丁") + wide, Local("丁")},
      {wide + Local("丁"), Local("丁")},
  };
  for (const Case& c : cases) EXPECT_EQ(Trim(c.text), c.expected) << c.text;
}

// Counts are in bytes, and Mid starts at one. Mid("03091422273201", 3, 2) takes the third and
// fourth bytes, "09". A length past the end is clipped to the end, a start of 0 or past the end
// gives empty, and with no length Mid takes the rest.
TEST(Text, PartsByBytesGiveEmptyOutsideTheText) {
  EXPECT_EQ(Left("abcdef", 2), "ab");
  EXPECT_EQ(Left("abc", 10), "abc");
  EXPECT_EQ(Left("abc", 0), "");
  EXPECT_EQ(Left("abc", -1), "");
  EXPECT_EQ(Right("2020054", 5), "20054");
  EXPECT_EQ(Right("2005", 5), "2005");
  EXPECT_EQ(Right("abc", 0), "");
  EXPECT_EQ(Mid("03091422273201", 3, 2), "09");
  EXPECT_EQ(Mid("abc", 3, 5), "c");
  EXPECT_EQ(Mid("abc", 4, 1), "");
  EXPECT_EQ(Mid("abc", 0, 1), "");
  EXPECT_EQ(Mid("abc", 2), "bc");
  EXPECT_EQ(Mid("abc", 2, 0), "");
}

// The readings of the program's own rules, whatever locale the C library is in.
void ExpectNumberReadings() {
  struct IntCase {
    Text text;
    int expected;
  };
  // The last two cases show that out-of-range values clamp to the int limits instead of wrapping.
  const IntCase ints[] = {{"12", 12},
                          {"12.5", 12},
                          {"-", 0},
                          {"", 0},
                          {" 7x", 7},
                          {"-3", -3},
                          {"x1", 0},
                          {"99999999999999999999", 2147483647},
                          {"-99999999999", -2147483647 - 1}};
  for (const IntCase& c : ints) EXPECT_EQ(ToInt(c.text), c.expected) << c.text;
  struct NumberCase {
    Text text;
    double expected;
  };
  const NumberCase numbers[] = {{"12.5", 12.5}, {"4.10", 4.1}, {"v4", 0}, {"", 0}, {"5.0abc", 5}};
  for (const NumberCase& c : numbers) EXPECT_DOUBLE_EQ(ToNumber(c.text), c.expected) << c.text;
  struct PrintCase {
    double value;
    Text expected;
  };
  // Printing keeps 13 significant digits, so 0.1 + 0.2 comes out as "0.3". 1234567890123456 has 16
  // digits, so it switches to exponent form.
  const PrintCase prints[] = {{112.5, "112.5"},
                              {100, "100"},
                              {0, "0"},
                              {0.1 + 0.2, "0.3"},
                              {1234567890123456.0, "1.234567890123e+15"},
                              {-2.5, "-2.5"}};
  for (const PrintCase& c : prints) EXPECT_EQ(NumberText(c.value), c.expected);
  // atof's other forms read as atof reads them in the "C" locale.
  const NumberCase moreNumbers[] = {{" +1.5e2x", 150},
                                    {"0x1p3", 8},
                                    {"-0X1.8p1", -3},
                                    {"4,2", 4},
                                    {".5", 0.5},
                                    {"--5", 0},
                                    {"0x", 0},
                                    {"0x-1", 0},
                                    {"\t-2.5e1", -25},
                                    {"1e999", std::numeric_limits<double>::infinity()}};
  for (const NumberCase& c : moreNumbers) EXPECT_DOUBLE_EQ(ToNumber(c.text), c.expected) << c.text;
}

// The expectations live in ExpectNumberReadings so that the comma-locale test can run the
// identical set.
TEST(Text, NumbersReadAsAtoiAndAtofAndPrintAsPercent13g) { ExpectNumberReadings(); }

// Qt puts the C library into the user's locale; under one that writes "4,2",
// atof read "4.2" as 4 and printf wrote 112.5 as "112,5".
TEST(Text, NumbersReadAndPrintTheSameUnderACommaLocale) {
  CommaLocale comma;
  // If Active() is false the test stops here and reports Missing(). Otherwise every reading below
  // must match its "C" locale result.
  ASSERT_TRUE(comma.Active()) << CommaLocale::Missing();
  ExpectNumberReadings();
  // A reader that stopped at "." would give 4 for both, so the strict order shows that the decimal
  // point was read.
  EXPECT_LT(ToNumber("4.2"), ToNumber("4.3"));
}

// Conversion stops at the first zero byte, so a zero in first place gives empty text.
TEST(Text, BytesBecomeTextUpToTheFirstZeroByte) {
  EXPECT_EQ(TextFromBytes(Bytes("ab\0cd", 5)), "ab");
  EXPECT_EQ(TextFromBytes("abc"), "abc");
  EXPECT_EQ(TextFromBytes(Bytes("\0x", 2)), "");
}

TEST(Text, CaseFoldingLeavesDoubleByteCharactersAlone) {
  EXPECT_EQ(AsciiLower("HTTP://Host"), "http://host");
  // Only the standalone "a" is upper-cased. The trail byte of 乤 keeps its lower-case letter value.
  EXPECT_EQ(AsciiUpper(kLetterTrail + "a"), kLetterTrail + "A");
  EXPECT_EQ(AsciiLower(Local("乤") + "B"), Local("乤") + "b");
}

}  // namespace
