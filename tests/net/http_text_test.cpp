// The text routines of the HTTP client: URL parts, marked text, cookie lists.
#include <gtest/gtest.h>

#include "net/codepage.h"
#include "net/http_client.h"

namespace {

TEST(UrlRoutines, TakeUrlsApartAsTheClientConnects) {
  struct Case {
    Text url;
    Text host;
    Text hostAndPort;
    int port;
    Text path;
  };
  const Case cases[] = {
      {"http://Host:8080/a?b=1", "host", "host:8080", 8080, "/a?b=1"},
      {"http://Host:8080/x", "host", "host:8080", 8080, "/x"},
      {"http://127.0.0.1/payjs/fh.php", "127.0.0.1", "127.0.0.1", 80, "/payjs/fh.php"},
      {"https://Secure.Example.com/p", "secure.example.com", "secure.example.com", 443, "/p"},
      {"HTTPS://a.b:444", "a.b", "a.b:444", 444, "/"},
      // A URL that ends with its host asks for "/".
      {"http://www.example.com", "www.example.com", "www.example.com", 80, "/"},
      {"www.example.com", "www.example.com", "www.example.com", 80, "/"},
      // No scheme counts as http; the object keeps its letter case.
      {"Example.com/Soft/X.php?Zh=A", "example.com", "example.com", 80, "/Soft/X.php?Zh=A"},
      {"http://EXAMPLE.com/A/B", "example.com", "example.com", 80, "/A/B"},
      // The port is read after the last ":", the host cut before the first.
      {"http://h.cn:80:9090/x", "h.cn", "h.cn:80:9090", 9090, "/x"},
      {"http://h.cn:abc/x", "h.cn", "h.cn:abc", 0, "/x"},
      {"http://h.cn:/x", "h.cn", "h.cn:", 0, "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UrlHost(c.url, false), c.host);
    EXPECT_EQ(UrlHost(c.url, true), c.hostAndPort);
    EXPECT_EQ(UrlPort(c.url), c.port);
    EXPECT_EQ(UrlPath(c.url), c.path);
  }
}

TEST(TextRoutines, TextBetweenFindsEndAfterStart) {
  struct Case {
    Text text;
    Text start;
    Text end;
    Text expected;
  };
  const Case cases[] = {
      {"Set-Cookie: a=1; path=/", "Set-Cookie:", ";", " a=1"},
      {"b]a[c]", "[", "]", "c"},
      {"[]", "[", "]", ""},
      {"no start here]", "[", "]", ""},
      {"[no end", "[", "]", ""},
      {"[x]", "", "]", ""},
      {"[x]", "[", "", ""},
      // "#引号" in either marker is a double quote.
      {"value=\"42\" rest", Local("value=#引号"), Local("#引号"), "42"},
      {"<a href=\"u\">", Local("href=#引号"), Local("#引号>"), "u"},
      // 0x81 0x7C is one GBK character whose trail byte is "|": no marker
      // may be found inside it.
      {"\x81|x|y|", "|", "|", "y"},
      {"a|\x81|b|", "|", "|", "\x81|b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected);
  }
}

TEST(TextRoutines, TextAfterColonIsTrimmed) {
  struct Case {
    Text text;
    Text expected;
  };
  const Case cases[] = {
      {"User-Agent:  Tester/1.0 ", "Tester/1.0"},
      {"a:\xA1\xA1wide\xA1\xA1", "wide"},
      {"a:b:c", "b:c"},
      {"a:", ""},
      {"no colon", ""},
      {"tab:\tkept", "\tkept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextAfterColon(c.text), c.expected);
  }
}

TEST(CookieRoutines, CookieNameIsTextBeforeFirstEquals) {
  struct Case {
    Text item;
    Text expected;
  };
  const Case cases[] = {
      {"a=1", "a"},
      {" b = 2", "b"},
      {"x==y", "x"},
      {"flag", "flag"},
      {" flag ", "flag"},
      {"=v", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(CookieName(c.item), c.expected);
  }
}

TEST(CookieRoutines, RemoveDuplicateItemsKeepsFirstInOrder) {
  struct Case {
    Text text;
    Text separator;
    Text expected;
  };
  const Case cases[] = {
      {"a; b; a; c; b", "; ", "a; b; c"},
      {"a|a|b|", "|", "a|b"},
      {"x", ",", "x"},
      {"", "; ", ""},
      // Exact bytes: a different letter case is a different item.
      {"k=v; K=v; k=v", "; ", "k=v; K=v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RemoveDuplicateItems(c.text, c.separator), c.expected);
  }
}

TEST(CookieRoutines, MergeCookiesNewWinsDeletedDropped) {
  struct Case {
    Text cookies;
    Text newCookies;
    Text merged;
    Text newAfter;  // the new cookies are changed in place too
  };
  const Case cases[] = {
      {"a=1; b=2", "b=3; c=deleted", "b=3; a=1", "b=3;c=deleted"},
      {"", "", "", ""},
      {"a=1", "", "a=1", ""},
      {"", "x=1; y=2", "x=1; y=2", "x=1;y=2"},
      {"a = 1\xA1\xA1; b=2", "a=9", "a=9; b=2", "a=9"},
      {"a=1; a=2", "", "a=1", ""},
      {"s=deleted; t=1", "", "t=1", ""},
      {"a=1", "a=1", "a=1", "a=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cookies + " + " + c.newCookies);
    Text cookies = c.cookies;
    Text newCookies = c.newCookies;
    EXPECT_EQ(MergeCookies(cookies, newCookies), c.merged);
    EXPECT_EQ(cookies, c.merged);
    EXPECT_EQ(newCookies, c.newAfter);
  }
}

}  // namespace
