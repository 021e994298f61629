// 缩水与旋转矩阵: the form (33 red and 16 blue toggle balls, the guarantee,
// 胆码, the filters) and the answer: the bets up to a limit, the proof line,
// the probability that the guarantee's condition holds and the cost.
#include <algorithm>

#include "server/site/layout.h"
#include "server/site/site_pages.h"
#include "ssq/draw.h"

namespace qx::site {

namespace {

// The guarantee's condition in words, shown inside its option; the empty return covers values
// outside the listed cases.
std::string_view GuaranteeMeaning(ssq::Guarantee g) {
  switch (g) {
    case ssq::Guarantee::Six5:
      return "6 个红球都在所选号码中时，至少一注中 5 个";
    case ssq::Guarantee::Six4:
      return "6 个红球都在所选号码中时，至少一注中 4 个";
    case ssq::Guarantee::Five5:
      return "至少 5 个红球在所选号码中时，有一注中其中 5 个";
    case ssq::Guarantee::Five4:
      return "至少 5 个红球在所选号码中时，至少一注中 4 个";
    case ssq::Guarantee::Four4:
      return "至少 4 个红球在所选号码中时，有一注中其中 4 个";
  }
  return "";
}

// Used for both the red and the blue strings; only which numbers the set holds matters here, to
// re-check the toggles.
ssq::RedSet Chosen(const std::string& numbers) { return ssq::ParseReds(numbers).reds; }

// Every checkbox shares name, so the form posts each checked number as another value of that
// field, in two-digit form. Chosen numbers come back checked, so the picks survive a submission;
// colour is used as a CSS class.
Html Toggles(const char* name, int count, ssq::RedSet chosen, const char* colour, const char* legend) {
  Html out = "<fieldset class=\"toggles\"><legend>"_html + Html(legend) + "</legend>"_html;
  for (int n = 1; n <= count; ++n) {
    out += "<label class=\"pick\"><input type=\"checkbox\" name=\""_html + Html(name) + "\" value=\""_html + Two(n) +
           "\""_html + (ssq::Holds(chosen, n) ? " checked"_html : ""_html) + "><span class=\"ball "_html +
           Html(colour) + "\">"_html + Two(n) + "</span></label>"_html;
  }
  return out + "</fieldset>"_html;
}

// value is echoed back so the field keeps what was typed when the page returns.
Html TextField(const char* name, const char* label, const std::string& value, const char* placeholder) {
  return "<label class=\"field\"><span>"_html + Html(label) + "</span><input name=\""_html + Html(name) +
         "\" value=\""_html + Html(value) + "\" placeholder=\""_html + Html(placeholder) +
         "\" autocomplete=\"off\"></label>"_html;
}

// One list item per non-empty line. When no newline is left, find returns npos and min caps end at
// the size, so start passes the end and the loop stops; "a\n\nb" gives the two items a and b.
Html Definitions() {
  Html out = "<details><summary>条件的定义</summary><ul>"_html;
  std::string_view lines = ssq::FilterDefinitions();
  for (size_t start = 0; start < lines.size();) {
    size_t end = std::min(lines.find('\n', start), lines.size());
    if (end > start) out += "<li>"_html + Html(lines.substr(start, end - start)) + "</li>"_html;
    start = end + 1;
  }
  return out + "</ul></details>"_html;
}

Html FormSection(const WheelPageFacts& facts) {
  const WheelInput& in = facts.input;
  // An unknown or empty guarantee name preselects Six5.
  const auto guarantee = ssq::GuaranteeNamed(in.guarantee).value_or(ssq::Guarantee::Six5);
  Html out = "<section><h2>选号与条件</h2><form id=\"sx\" method=\"post\" action=\"/sx/\">"_html;
  out += Toggles("r",
                 ssq::kRedCount,
                 Chosen(in.reds),
                 "r",
                 "红球（旋转矩阵选 7–20 个，中6保4、中4保4 可到 24 个；缩水可不选，即从全部组合中缩水）");
  out += Toggles("b", 16, Chosen(in.blues), "b", "蓝球（可不选）");
  out += "<div class=\"fields\"><label class=\"field wide\"><span>保证类型</span><select name=\"g\">"_html;
  for (ssq::Guarantee g : ssq::kGuarantees)
    out += "<option value=\""_html + Html(ssq::NameOf(g)) + "\""_html + (g == guarantee ? " selected"_html : ""_html) +
           ">"_html + Html(ssq::NameOf(g)) + "："_html + Html(GuaranteeMeaning(g)) + "</option>"_html;
  out += "</select></label>"_html;
  // rotateBlues preselects the rotate option; otherwise every is preselected.
  out += "<label class=\"field\"><span>蓝球方式</span><select name=\"bm\"><option value=\"every\""_html +
         (in.rotateBlues ? ""_html : " selected"_html) + ">"_html + Html(ssq::NameOf(ssq::BlueMode::EveryBet)) +
         "</option><option value=\"rotate\""_html + (in.rotateBlues ? " selected"_html : ""_html) + ">"_html +
         Html(ssq::NameOf(ssq::BlueMode::Rotate)) + "</option></select></label>"_html;
  out += TextField("dan", "胆码（1–5 个，每注都含）", in.bankers, "如 01 02");
  out +=
      "</div><fieldset><legend>缩水条件（不填即不限；范围写成 下限-上限，如 90-120）</legend><div class=\"fields\">"_html;
  // Placeholder examples indexed like kRangeFilterKeys: entry i belongs to the ith range filter.
  static const char* const kExamples[kRangeFilterCount] =
      {"90-120", "15-30", "2-4", "2-4", "6-10", "0-1", "0-1", "4-6"};
  for (size_t i = 0; i < kRangeFilterCount; ++i)
    out += TextField(kRangeFilterKeys[i].key, kRangeFilterKeys[i].name, in.ranges[i], kExamples[i]);
  out += TextField("zones", "区间比", in.zones, "如 2:2:2 3:2:1");
  out += TextField("sha", "杀号", in.kills, "如 33");
  out += "</div>"_html + Definitions() + "</fieldset>"_html;
  out +=
      "<p><button type=\"submit\" name=\"do\" value=\"wheel\">生成旋转矩阵</button> "
      "<button type=\"submit\" name=\"do\" value=\"filter\">缩水</button></p></form>"_html;
  out +=
      "<p class=\"muted\">旋转矩阵在缩水条件下只保证符合条件的开奖；带胆码或缩水条件的矩阵现场搜索（最多约 2 秒），"
      "其余取内置矩阵。每个矩阵都逐一穷举验证后才显示。</p></section>"_html;
  return out;
}

// The flag passed to RedBall is true for every red when there are no bankers, and only for the
// bankers otherwise. In Rotate mode bet i takes blues[i mod count], so with three blues bet 4
// takes blues[1]; otherwise each bet lists every blue.
Html BetItem(ssq::RedSet bet, size_t index, const ssq::WheelJob& job) {
  Html out = "<li><span class=\"balls\">"_html;
  for (int red : ssq::RedsOf(bet)) out += RedBall(red, !job.request.bankers || ssq::Holds(job.request.bankers, red));
  if (!job.blues.empty()) {
    if (job.blueMode == ssq::BlueMode::Rotate)
      out += BlueBall(job.blues[index % job.blues.size()]);
    else
      for (int blue : job.blues) out += BlueBall(blue);
  }
  return out + "</span></li>"_html;
}

Html ErrorSection(std::string_view error) {
  return "<section><h2>结果</h2><p class=\"error\">"_html + Html(error) + "</p></section>"_html;
}

// Empty until a question was asked. A missing outcome or job takes the first error branch even
// with an empty message; the outcome's own error is read only after both are known to exist.
Html AnswerSection(const WheelPageFacts& facts) {
  if (!facts.asked) return {};
  if (!facts.error.empty() || !facts.outcome || !facts.job) return ErrorSection(facts.error);
  const ssq::WheelOutcome& outcome = *facts.outcome;
  const ssq::WheelJob& job = *facts.job;
  if (!outcome.error.empty()) return ErrorSection(outcome.error);
  const bool wheel = job.kind == ssq::WheelJobKind::Wheel;
  Html out = "<section><h2>结果</h2><p><strong>"_html + Html(outcome.summary) + "</strong></p>"_html;
  out += "<p class=\"proof\">"_html + Html(outcome.proofLine) + "</p>"_html;
  out += "<p>"_html + Html(outcome.probabilityLine) + "</p>"_html;
  if (job.request.bankers) out += "<p class=\"muted\">实心红球为胆码。</p>"_html;
  // At most kWheelPageBets are listed; the note below appears only when some are cut off.
  const size_t shown = std::min(outcome.bets.size(), kWheelPageBets);
  if (shown < outcome.bets.size())
    out += "<p>共 "_html + Number(static_cast<long long>(outcome.bets.size())) + " 注，下面列出前 "_html +
           Number(static_cast<long long>(shown)) + " 注，全部号码请下载文本。</p>"_html;
  out += "<ol class=\"bets sx\">"_html;
  for (size_t i = 0; i < shown; ++i) out += BetItem(outcome.bets[i], i, job);
  out += "</ol>"_html;
  // The button sits outside the form but submits it through form="sx", with do set to wheel.txt or
  // filter.txt, so the same inputs produce the whole list as text.
  if (!outcome.bets.empty())
    out += "<p><button type=\"submit\" form=\"sx\" name=\"do\" value=\""_html +
           (wheel ? "wheel.txt"_html : "filter.txt"_html) + "\">下载全部号码（"_html +
           Number(static_cast<long long>(outcome.bets.size())) + " 行，文本）</button> <span class=\"muted\">"_html +
           // Lines without a blue are no tickets: the check would refuse each.
           (job.blues.empty()
                ? "这些号码还没有蓝球，要加上蓝球（选好蓝球再生成）才能到<a href=\"/kj/\">开奖查询</a>核对。"_html
                : "可整段粘贴到<a href=\"/kj/\">开奖查询</a>核对。"_html) +
           "</span></p>"_html;
  return out + "</section>"_html;
}

}  // namespace

Html WheelPage(const WheelPageFacts& facts) {
  Html body = "<p class=\"note\">"_html + Html(ssq::HonestySentence()) + "</p>"_html;
  // The answer comes before the form.
  body += AnswerSection(facts) + FormSection(facts);
  return Layout({"缩水与旋转矩阵",
                 "/sx/",
                 "按和值、跨度、奇偶等条件缩水双色球号码，或从所选红球生成经过穷举验证的旋转矩阵"},
                body);
}

// 413 and 431 say the request was too long, 503 that the server is busy, and any other status that
// it was malformed. Paths with and without the trailing slash count as the same form page, which
// chooses the advice and the link back.
Html RefusalPage(int status, std::string_view path) {
  const bool tickets = path == "/kj/" || path == "/kj";
  const bool wheels = path == "/sx/" || path == "/sx";
  std::string what, todo;
  if (status == 413 || status == 431) {
    what =
        status == 413 ? "提交的内容太多，超过了服务器一次接受的长度。" : "这个请求的地址或请求头太长，服务器不能接受。";
    if (tickets)
      todo =
          "请减少每次核对的行数，把号码分成几次核对；请用页面上的表单提交（表单可容纳更多行），不要把很多号码放进链接里。";
    else if (wheels)
      todo = "请减少所填的号码和条件后再提交。";
    else
      todo = "请缩短地址后重试，或从首页重新进入。";
  } else if (status == 503) {
    // The forms' pages were sent by the visitor; the charts only asked for.
    what = tickets || wheels ? "服务器正忙于为其他访客核对和计算，这次提交没有处理。"
                             : "服务器正忙于为其他访客生成页面，这次请求没有处理。";
    todo = tickets || wheels ? "请过几秒再提交一次。" : "请过几秒刷新本页。";
  } else {
    what = "请求的格式不对，服务器无法读懂。";
    todo = "请回到表单重新填写并提交；如果是收藏的链接，请从首页重新进入。";
  }
  const std::string back = tickets ? "/kj/" : wheels ? "/sx/" : "/";
  // Any status other than 400 and 503, 413 and 431 included, gets the too-long title.
  const std::string title = status == 400 ? "请求有误" : status == 503 ? "服务器繁忙" : "提交的内容太长";
  const Markup backTo = tickets ? "开奖查询"_html : wheels ? "缩水与旋转矩阵"_html : "首页"_html;
  const Html body = "<section><p class=\"error\">"_html + Html(what) + "</p><p>"_html + Html(todo) +
                    "</p><p><a href=\""_html + Html(back) + "\">返回"_html + backTo + "</a></p></section>"_html;
  return Layout({title, "", "请求未被处理"}, body);
}

}  // namespace qx::site
