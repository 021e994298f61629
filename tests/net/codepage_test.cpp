// Conversions between code page 936, UTF-8 and UTF-16.
#include <gtest/gtest.h>

#include "net/codepage.h"

namespace {

TEST(CodePage, Utf8AndLocalRoundTrip) {
  struct Case {
    std::string utf8;
    Text local;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"\xE5\x8F\x8C\xE8\x89\xB2\xE7\x90\x83", "\xCB\xAB\xC9\xAB\xC7\xF2"},  // 双色球
      {"\xE4\xB8\xAD", "\xD6\xD0"},                                          // 中
      {"\xE3\x80\x80", "\xA1\xA1"},                                          // full-width space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToLocal(c.utf8), c.local);
    EXPECT_EQ(LocalToUtf8(c.local), c.utf8);
  }
}

TEST(CodePage, LongTextsConvertCompletely) {
  std::string utf8;
  Text local;
  for (int i = 0; i < 20000; ++i) {
    utf8 +=
        "\xE4\xB8\xAD"
        "a";
    local +=
        "\xD6\xD0"
        "a";
  }
  EXPECT_EQ(Utf8ToLocal(utf8), local);
  EXPECT_EQ(LocalToUtf8(local), utf8);
  EXPECT_EQ(ToUtf16(local).size(), 40000u);
}

TEST(CodePage, MalformedInputIsSubstitutedNotCut) {
  // A stray continuation byte, a cut-off sequence at the end, and a
  // character code page 936 lacks (the emoji U+1F600).
  EXPECT_EQ(Utf8ToLocal("a\x80"
                        "b"),
            "a?b");
  EXPECT_EQ(Utf8ToLocal("ab\xE4\xB8"), "ab?");
  EXPECT_EQ(Utf8ToLocal("x\xF0\x9F\x98\x80y"), "x?y");
  // A lone lead byte of code page 936 at the end.
  EXPECT_EQ(LocalToUtf8("a\xD6"), "a\xEF\xBF\xBD");
}

TEST(CodePage, TextEndsAtItsFirstZeroByte) {
  EXPECT_EQ(Utf8ToLocal(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(FromUtf16(std::u16string(u"ab\0cd", 5)), "ab");
}

}  // namespace
