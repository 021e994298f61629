// The markup type of the pages: outside text always escaped, literals of the
// code as written, numbers, and the SVG element builder.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <type_traits>

#include "server/core/html.h"
#include "server/core/server_text.h"

namespace qx {
namespace {

// What must not compile: a plain string never joins a page unescaped, and
// markup is never made at run time.
template <typename Left, typename Right>
concept Joins = requires(Left left, Right right) {
  // Joins holds only when left + right names an operator for those two types, so the negated
  // asserts below prove that a plain string and markup cannot be added together in either order.
  left + right;
};
// AppendsTo is the same check for += onto an Html.
template <typename T>
concept AppendsTo = requires(Html html, T more) {
  html += more;
};

static_assert(!std::is_convertible_v<std::string, Html>);
static_assert(!std::is_convertible_v<std::string_view, Html>);
static_assert(!std::is_convertible_v<const char*, Html>);
// Construction from std::string is allowed only when written explicitly, and the tests below show
// that this path escapes the text.
static_assert(std::is_constructible_v<Html, std::string>);  // explicitly, escaped
// Markup cannot be built from a const char* or a string_view, so no run-time text can become
// markup.
static_assert(!std::is_constructible_v<Markup, const char*>);
static_assert(!std::is_constructible_v<Markup, std::string_view>);
static_assert(!Joins<Html, std::string> && !Joins<std::string, Html>);
static_assert(!Joins<Html, const char*> && !Joins<const char*, Html>);
static_assert(!Joins<Markup, std::string> && !Joins<std::string, Markup>);
static_assert(!AppendsTo<std::string> && !AppendsTo<std::string_view> && !AppendsTo<const char*>);
// Html and Markup join in every pairing, so once outside text is escaped, pieces of both kinds mix
// freely.
static_assert(Joins<Html, Html> && Joins<Html, Markup> && Joins<Markup, Html> && Joins<Markup, Markup>);
static_assert(AppendsTo<Html> && AppendsTo<Markup>);

TEST(Html, OutsideTextIsEscapedEverywhere) {
  struct Case {
    std::string text;
    std::string html;
  };
  // Each case checks that Html construction and HtmlEscape agree, and the last checks that the
  // length survives a zero byte: 3 bytes go in and 6 come out.
  const Case cases[] = {
      {"", ""},
      {"&", "&amp;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {"\"", "&quot;"},
      {"'", "&#39;"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
      {"&amp;", "&amp;amp;"},  // text that looks escaped is still text
      {"第 2026097 期（2026-08-23）", "第 2026097 期（2026-08-23）"},
      {"a&&b", "a&amp;&amp;b"},
      {std::string("a\0<", 3), std::string("a\0&lt;", 6)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Html(c.text).view(), c.html) << c.text;
    EXPECT_EQ(HtmlEscape(c.text), c.html) << c.text;
  }
}

TEST(Html, MarkupLiteralsAndNumbersPassAsWritten) {
  struct Case {
    Html html;
    std::string expected;
  };
  // Fixed rounds to the given digits, so 1.0909 to 3 places is 1.091, and -0.04 to 1 place keeps
  // its sign as -0.0.
  const Case cases[] = {
      {"<p class=\"note\">'&'</p>"_html, "<p class=\"note\">'&'</p>"},
      {""_html, ""},
      {Number(0), "0"},
      {Number(-12), "-12"},
      {Number(2026097), "2026097"},
      {Number(LLONG_MIN), "-9223372036854775808"},
      {Fixed(1.0909, 3), "1.091"},
      {Fixed(20, 0), "20"},
      {Fixed(0.0625, 4), "0.0625"},
      {Fixed(-0.04, 1), "-0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.html.view(), c.expected);
}

TEST(Html, PiecesJoinInOrder) {
  const std::string hostile = "\"><script>";
  // The hostile text lands escaped inside the attribute, so its quote cannot end the href value.
  Html page = "<a href=\""_html + Html(hostile) + "\">"_html;
  page += Html("a & b");
  page += "</a>"_html + Number(7);
  EXPECT_EQ(page.view(), "<a href=\"&quot;&gt;&lt;script&gt;\">a &amp; b</a>7");
  EXPECT_EQ(("<b>"_html + "</b>"_html).view(), "<b></b>");
  EXPECT_EQ((Html("<") + Html(">")).view(), "&lt;&gt;");
  EXPECT_TRUE(Html().empty());
  // str() is called on a moved page, so page is not read after this line.
  EXPECT_EQ(std::move(page).str(), "<a href=\"&quot;&gt;&lt;script&gt;\">a &amp; b</a>7");
}

TEST(Html, ElementsAreWrittenOntoTheEndOfThePage) {
  struct Case {
    std::function<void(Html&)> draw;
    std::string expected;  // after "<svg>"
  };
  // Attr takes numbers, std::string and Html values: a std::string is escaped, while an Html is
  // written as it is. End writes a self-closing tag, Open leaves the element open, and Close
  // writes the content and then the closing tag.
  const Case cases[] = {
      {[](Html& svg) { Element(svg, "line").Attr("x1", 0).Attr("x2", 1003).Attr("y1", -3).End(); },
       "<line x1=\"0\" x2=\"1003\" y1=\"-3\"/>"},
      {[](Html& svg) { Element(svg, "text").Attr("x", 9).Attr("y", 36).Close(Number(5)); },
       "<text x=\"9\" y=\"36\">5</text>"},
      {[](Html& svg) { Element(svg, "g").Attr("fill", "#333").Open(); }, "<g fill=\"#333\">"},
      {[](Html& svg) { Element(svg, "rect").End(); }, "<rect/>"},
      {[](Html& svg) { Element(svg, "text").Close(Html("<&>")); }, "<text>&lt;&amp;&gt;</text>"},
      {[](Html& svg) { Element(svg, "svg").Attr("aria-label", std::string("a\"b<c>")).Open(); },
       "<svg aria-label=\"a&quot;b&lt;c&gt;\">"},
      {[](Html& svg) { Element(svg, "polyline").Attr("points", Fixed(1.26, 1) + ","_html + Number(2)).End(); },
       "<polyline points=\"1.3,2\"/>"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh page holding only the opening tag, so it checks that the
    // element is appended after existing text.
    Html svg = "<svg>"_html;
    c.draw(svg);
    EXPECT_EQ(svg.view(), "<svg>" + c.expected);
  }
}

}  // namespace
}  // namespace qx
