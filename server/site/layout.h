// The frame every page of the maker's site shares: the head, the navigation,
// the reminder that draws are random, and the one stylesheet. Pages are Html
// (core/html.h): a value from outside (the database, the query, the notice)
// is escaped when it becomes Html, and a plain string cannot join a page.
#pragma once

#include <string>
#include <string_view>

#include "server/core/html.h"

namespace qx::site {

struct PageFrame {
  std::string title;        // shown in the heading and the window title
  std::string navPath;      // the navigation entry to mark as current
  std::string description;  // one sentence for the meta description
};

// A whole HTML5 page around body.
Html Layout(const PageFrame& frame, const Html& body);

std::string_view Stylesheet();
// The site's icon: a red ball, drawn as SVG.
std::string_view FaviconSvg();

// "07"
Html Two(int number);
// A number as a ball; a hit is drawn filled.
Html RedBall(int number, bool hit = true);
Html BlueBall(int number, bool hit = true);

// The reminder every page carries.
extern const char* const kRandomDrawsNote;

}  // namespace qx::site
