// The frame every page of the maker's site shares: the head, the navigation,
// the reminder that draws are random, and the one stylesheet. Values from
// outside (the database, the query, the notice) reach a page only through
// Esc(), the one place where they are escaped.
#pragma once

#include <string>
#include <string_view>

namespace qx::site {

// HTML text and attribute escaping for every value not written by this code.
std::string Esc(std::string_view text);

struct PageFrame {
  std::string title;        // shown in the heading and the window title
  std::string navPath;      // the navigation entry to mark as current
  std::string description;  // one sentence for the meta description
};

// A whole HTML5 page around body.
std::string Layout(const PageFrame& frame, std::string_view body);

std::string_view Stylesheet();
// The site's icon: a red ball, drawn as SVG.
std::string_view FaviconSvg();

// "07"
std::string Two(int number);
// A number as a ball; a hit is drawn filled.
std::string RedBall(int number, bool hit = true);
std::string BlueBall(int number, bool hit = true);
// "1.091"
std::string Fixed(double value, int decimals);

// The reminder every page carries.
extern const char* const kRandomDrawsNote;

}  // namespace qx::site
