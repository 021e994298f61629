/*
 * Wraps every page of the site in one frame. Layout writes the document head, the header bar with
 * Navigation, the title heading, the randomness reminder, the caller's body and the footer.
 * Navigation highlights the kNav entry whose path equals the frame's navPath exactly. The
 * stylesheet and icon are fixed strings returned by Stylesheet and FaviconSvg, and every page head
 * links to them. Ball, RedBall and BlueBall make the numbered ball spans, whose r, b and hit
 * classes the stylesheet colours.
 */
#include "server/site/layout.h"

namespace qx::site {

namespace {

struct NavEntry {
  const char* path;
  const char* label;
};

// The links appear in the header in this order. Each path is compared as an exact string, query
// included, with PageFrame::navPath.
const NavEntry kNav[] = {
    {"/", "首页"},
    {"/news/news.php?class2=81", "预测记录"},
    {"/zst/", "走势图"},
    {"/kj/", "开奖查询"},
    {"/sx/", "缩水矩阵"},
    {"/news/80.html", "返利说明"},
};

// When two rules set the same property with equal specificity, the later one wins. The two
// max-width:600px blocks at the end therefore override the ball, field and padding sizes above on
// narrow screens. The .pick rules hide each checkbox while keeping it focusable, and the + sibling
// selector fills the ball that follows a checked box.
const char* const kStylesheet = R"css(*{box-sizing:border-box}
body{margin:0;font:16px/1.6 "Noto Sans CJK SC","Microsoft YaHei",sans-serif;color:#222;background:#f5f6f8}
header{background:#b3121f;color:#fff}
header .bar,main,footer{max-width:1040px;margin:0 auto;padding:0 12px}
header .bar{display:flex;flex-wrap:wrap;align-items:center;gap:4px 16px;padding-top:8px;padding-bottom:8px}
.brand{font-weight:bold;font-size:18px;color:#fff;text-decoration:none}
nav a{color:#fff;text-decoration:none;margin-right:12px;white-space:nowrap}
nav a.here{border-bottom:2px solid #fff}
h1{font-size:22px;margin:16px 0 8px}
h2{font-size:18px;margin:4px 0 8px;border-left:4px solid #b3121f;padding-left:8px}
section{background:#fff;border:1px solid #e2e4e8;border-radius:6px;padding:12px;margin:12px 0}
table{border-collapse:collapse;background:#fff}
th,td{border:1px solid #e2e4e8;padding:4px 6px;text-align:center}
th{background:#f0f1f4;font-weight:normal}
.scroll{overflow-x:auto;-webkit-overflow-scrolling:touch}
.ball{display:inline-block;width:1.7em;height:1.7em;line-height:1.7em;border-radius:50%;text-align:center;font-size:14px;margin:1px;border:1px solid}
.r{border-color:#d81e06;color:#d81e06}.b{border-color:#1e5bd8;color:#1e5bd8}
.r.hit{background:#d81e06;color:#fff}.b.hit{background:#1e5bd8;color:#fff}
.muted{color:#777}.note{color:#8a5a00;background:#fff8e5;border:1px solid #f0d48a;border-radius:6px;padding:8px 12px}
.recomputed td{background:#fafafa;color:#777}
.tag{font-size:12px;border:1px solid #999;border-radius:3px;padding:0 3px;white-space:nowrap}
.figures td:first-child,.figures th:first-child{text-align:left}
.pages a,.pages span{display:inline-block;margin:2px;padding:2px 10px;border:1px solid #ccc;border-radius:4px;text-decoration:none}
.pages span{background:#b3121f;color:#fff;border-color:#b3121f}
.error{color:#b3121f}
img.shot{max-width:100%;height:auto;border:1px solid #ccc}
svg{max-width:100%;height:auto}
textarea,input,select,button{font:inherit}
textarea{width:100%;max-width:560px}
svg.zst-chart{max-width:none}
.scroll{margin:8px 0}
footer{color:#666;font-size:14px;padding-top:8px;padding-bottom:24px}
.balls{white-space:nowrap}.nowrap{white-space:nowrap}
ol.bets{margin:4px 0;padding-left:2.2em}summary{cursor:pointer}
ul.downloads{list-style:none;padding:0;margin:8px 0}ul.downloads li{padding:6px 0;border-bottom:1px solid #e2e4e8}
code.hash{font-size:12px;word-break:break-all}
fieldset{border:1px solid #e2e4e8;border-radius:6px;margin:8px 0;padding:6px 10px;min-width:0}
legend{padding:0 4px;color:#444}
.pick{position:relative;display:inline-block;cursor:pointer}
.pick input{position:absolute;opacity:0;width:1px;height:1px;margin:0}
.pick .ball{width:2.2em;height:2.2em;line-height:2.2em;font-size:15px;margin:2px;background:#fff}
.pick input:checked+.r{background:#d81e06;color:#fff}.pick input:checked+.b{background:#1e5bd8;color:#fff}
.pick input:focus-visible+.ball{outline:2px solid #222;outline-offset:1px}
.fields{display:grid;grid-template-columns:repeat(auto-fill,minmax(210px,1fr));gap:6px 14px;margin:6px 0}
.field{display:flex;flex-direction:column;font-size:14px;min-width:0}
.field input,.field select{padding:4px;width:100%;min-width:0}
.field.wide{grid-column:span 2}
.proof{color:#0a6b2d;font-weight:bold}
ol.sx{columns:2 24em;column-gap:24px}
@media (max-width:600px){.pick .ball{width:2.1em;height:2.1em;line-height:2.1em;font-size:14px;margin:2px}.fields{grid-template-columns:1fr 1fr}.field.wide{grid-column:1/-1}}
@media (max-width:600px){body{font-size:15px}h1{font-size:19px}nav a{margin-right:8px}main{padding:0 6px}section{padding:8px}th,td{padding:3px 4px}.ball{width:1.55em;height:1.55em;line-height:1.55em;font-size:12px;margin:0}}
)css";

const char* const kFavicon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">"
    "<circle cx=\"16\" cy=\"16\" r=\"15\" fill=\"#d81e06\"/>"
    "<circle cx=\"11\" cy=\"11\" r=\"4\" fill=\"#fff\" opacity=\".5\"/></svg>";

// The current entry gets the here class, which draws its underline, and aria-current for screen
// readers. If no path matches, no entry is marked.
Html Navigation(std::string_view current) {
  Html out = "<nav>"_html;
  for (const NavEntry& entry : kNav) {
    out += "<a href=\""_html + Html(entry.path) + "\""_html;
    if (current == entry.path) out += " class=\"here\" aria-current=\"page\""_html;
    out += ">"_html + Html(entry.label) + "</a>"_html;
  }
  return out + "</nav>"_html;
}

// colour is Markup and is appended as markup without escaping; the callers here pass only r or b.
// The number goes through Two, so single digits get a leading zero.
Html Ball(Markup colour, int number, bool hit) {
  Html out = "<span class=\"ball "_html;
  out += colour;
  if (hit) out += " hit"_html;
  return out + "\">"_html + Two(number) + "</span>"_html;
}

}  // namespace

const char* const kRandomDrawsNote =
    "双色球开奖完全随机，每期每注的中奖机会相同，历史数据与推荐号码都不能预测下一期。"
    "本站只陈述已发生的事实，不承诺中奖。请理性购彩，量力而行；未满18周岁不得购买彩票。";

// Reserves room for the body plus 2048 bytes for the surrounding frame. frame.title is used twice:
// in the title element, followed by the site name, and in the h1.
Html Layout(const PageFrame& frame, const Html& body) {
  Html html;
  html.reserve(body.view().size() + 2048);
  html +=
      "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"_html;
  html += "<title>"_html + Html(frame.title) + " - Qalmor双色球荐号器</title>"_html;
  html += "<meta name=\"description\" content=\""_html + Html(frame.description) + "\">"_html;
  html +=
      "<link rel=\"stylesheet\" href=\"/site.css\">"
      "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">"_html;
  html += "</head><body><header><div class=\"bar\"><a class=\"brand\" href=\"/\">Qalmor双色球荐号器</a>"_html;
  html += Navigation(frame.navPath);
  html += "</div></header><main><h1>"_html + Html(frame.title) + "</h1>"_html;
  html += "<p class=\"note\" role=\"note\">"_html + Html(kRandomDrawsNote) + "</p>"_html;
  html += body;
  html +=
      "</main><footer><p>理性购彩：开奖完全随机，本站不承诺中奖。</p>"
      "<p>Qalmor科技 QALMOR · 本页由服务器按其数据库中的开奖号码与记录生成。</p></footer></body></html>\n"_html;
  return html;
}

std::string_view Stylesheet() { return kStylesheet; }
std::string_view FaviconSvg() { return kFavicon; }

// Numbers 0 to 9 get a leading zero (7 becomes 07). Every other value prints exactly as Number
// gives it.
Html Two(int number) { return number >= 0 && number < 10 ? "0"_html + Number(number) : Number(number); }

Html RedBall(int number, bool hit) { return Ball("r"_html, number, hit); }
Html BlueBall(int number, bool hit) { return Ball("b"_html, number, hit); }

}  // namespace qx::site
