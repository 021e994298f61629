// Markup of the server's pages as a type of its own. A text from outside
// becomes Html only escaped, and markup comes only from string literals of
// this code ("<p>"_html), so an unescaped outside text cannot reach a page:
// it does not compile. A page is one growing string, never a tree of nodes.
#pragma once

#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace qx {

class Html;

// Markup written in this code. Only a string literal makes one: the literal
// operator runs at compile time, so a string read at run time cannot pose as
// markup.
class Markup {
 public:
  constexpr std::string_view view() const { return text_; }

 private:
  constexpr explicit Markup(std::string_view text) : text_(text) {}
  friend consteval Markup operator""_html(const char* text, std::size_t size);

  std::string_view text_;
};

consteval Markup operator""_html(const char* text, std::size_t size) { return Markup(std::string_view(text, size)); }

// A whole number.
Html Number(long long value);
// A number printed as "%.*f" prints it: Fixed(1.0909, 3) is "1.091".
Html Fixed(double value, int decimals);

class Html {
 public:
  Html() = default;
  Html(Markup markup) : text_(markup.view()) {}
  // Text from outside: & < > " and ' become entities, so it is safe between
  // tags and inside a quoted attribute.
  explicit Html(std::string_view text) { AppendText(text); }

  Html& operator+=(const Html& more) {
    text_ += more.text_;
    return *this;
  }
  Html& operator+=(Markup more) {
    text_ += more.view();
    return *this;
  }
  // Only Html and markup literals join: a std::string on either side does not
  // compile.
  friend Html operator+(Html left, const Html& right) {
    left += right;
    return left;
  }
  friend Html operator+(Html left, Markup right) {
    left += right;
    return left;
  }
  friend Html operator+(Markup left, const Html& right) {
    Html joined;
    joined.text_.reserve(left.view().size() + right.text_.size());
    joined.text_ += left.view();
    joined.text_ += right.text_;
    return joined;
  }

  bool empty() const { return text_.empty(); }
  void reserve(std::size_t size) { text_.reserve(size); }
  std::string_view view() const { return text_; }
  // The finished bytes, for the answer.
  std::string str() && { return std::move(text_); }

 private:
  friend class Element;
  friend Html Number(long long value);
  friend Html Fixed(double value, int decimals);

  void AppendText(std::string_view text);

  std::string text_;
};

inline Html operator+(Markup left, Markup right) {
  Html joined(left);
  joined += right;
  return joined;
}

// A tag or attribute name: a literal of this code, like markup.
class Name {
 public:
  template <std::size_t N>
  consteval Name(const char (&text)[N]) : text_(text, N - 1) {}
  constexpr std::string_view view() const { return text_; }

 private:
  std::string_view text_;
};

// One element written straight onto the end of a page, for the pictures the
// server draws as SVG:
//   Element(svg, "line").Attr("x1", 0).Attr("y1", 22).End();    <line x1="0" y1="22"/>
//   Element(svg, "text").Attr("x", 9).Close(Number(5));          <text x="9">5</text>
//   Element(svg, "g").Attr("fill", "#333").Open();               <g fill="#333">, closed by the caller
// Attributes come out in the order written.
class Element {
 public:
  Element(Html& out, Name name) : out_(out.text_), name_(name.view()) {
    out_ += '<';
    out_ += name_;
  }
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  // Every element is finished by End, Open or Close.
  ~Element() { assert(finished_); }

  Element& Attr(Name name, int value) { return Attr(name, Number(value)); }
  // A fraction goes through Fixed, which says how it is rounded.
  Element& Attr(Name name, double value) = delete;
  Element& Attr(Name name, std::string_view text) { return Attr(name, Html(text)); }
  Element& Attr(Name name, const Html& value) {
    out_ += ' ';
    out_ += name.view();
    out_ += "=\"";
    out_ += value.text_;
    out_ += '"';
    return *this;
  }

  // "/>": an element without content.
  void End() { Finish("/>"); }
  // ">": the content follows, and the caller writes the end tag.
  void Open() { Finish(">"); }
  // ">content</name>"
  void Close(const Html& content) {
    Finish(">");
    out_ += content.text_;
    out_ += "</";
    out_ += name_;
    out_ += '>';
  }

 private:
  void Finish(std::string_view end) {
    assert(!finished_);
    out_ += end;
    finished_ = true;
  }

  std::string& out_;
  std::string_view name_;
  bool finished_ = false;
};

}  // namespace qx
