// 缩水与旋转矩阵: the form (33 red and 16 blue toggle balls, the guarantee,
// 胆码, the filters) and the answer: the bets up to a limit, the proof line,
// the probability that the guarantee's condition holds and the cost.
#include <algorithm>

#include "server/site/layout.h"
#include "server/site/site_pages.h"
#include "ssq/draw.h"

namespace qx::site {

namespace {

std::string_view GuaranteeMeaning(ssq::Guarantee g) {
  switch (g) {
    case ssq::Guarantee::Six5: return "6 个红球都在所选号码中时，至少一注中 5 个";
    case ssq::Guarantee::Six4: return "6 个红球都在所选号码中时，至少一注中 4 个";
    case ssq::Guarantee::Five5: return "至少 5 个红球在所选号码中时，有一注中其中 5 个";
    case ssq::Guarantee::Five4: return "至少 5 个红球在所选号码中时，至少一注中 4 个";
    case ssq::Guarantee::Four4: return "至少 4 个红球在所选号码中时，有一注中其中 4 个";
  }
  return "";
}

ssq::RedSet Chosen(const std::string& numbers) { return ssq::ParseReds(numbers).reds; }

std::string Toggles(const char* name, int count, ssq::RedSet chosen, const char* colour, const char* legend) {
  std::string out = "<fieldset class=\"toggles\"><legend>" + std::string(legend) + "</legend>";
  for (int n = 1; n <= count; ++n) {
    out += "<label class=\"pick\"><input type=\"checkbox\" name=\"" + std::string(name) + "\" value=\"" + Two(n) +
           "\"" + (ssq::Holds(chosen, n) ? " checked" : "") + "><span class=\"ball " + colour + "\">" + Two(n) +
           "</span></label>";
  }
  return out + "</fieldset>";
}

std::string TextField(const char* name, const char* label, const std::string& value, const char* placeholder) {
  return "<label class=\"field\"><span>" + std::string(label) + "</span><input name=\"" + name + "\" value=\"" +
         Esc(value) + "\" placeholder=\"" + placeholder + "\" autocomplete=\"off\"></label>";
}

std::string Definitions() {
  std::string out = "<details><summary>条件的定义</summary><ul>";
  std::string_view lines = ssq::FilterDefinitions();
  for (size_t start = 0; start < lines.size();) {
    size_t end = std::min(lines.find('\n', start), lines.size());
    if (end > start) out += "<li>" + Esc(lines.substr(start, end - start)) + "</li>";
    start = end + 1;
  }
  return out + "</ul></details>";
}

std::string FormSection(const WheelPageFacts& facts) {
  const WheelInput& in = facts.input;
  const auto guarantee = ssq::GuaranteeNamed(in.guarantee).value_or(ssq::Guarantee::Six5);
  std::string out = "<section><h2>选号与条件</h2><form id=\"sx\" method=\"post\" action=\"/sx/\">";
  out += Toggles("r", ssq::kRedCount, Chosen(in.reds), "r", "红球（旋转矩阵选 7–20 个，中6保4、中4保4 可到 24 个；缩水可不选，即从全部组合中缩水）");
  out += Toggles("b", 16, Chosen(in.blues), "b", "蓝球（可不选）");
  out += "<div class=\"fields\"><label class=\"field wide\"><span>保证类型</span><select name=\"g\">";
  for (ssq::Guarantee g : ssq::kGuarantees)
    out += "<option value=\"" + std::string(ssq::NameOf(g)) + "\"" + (g == guarantee ? " selected" : "") + ">" +
           std::string(ssq::NameOf(g)) + "：" + std::string(GuaranteeMeaning(g)) + "</option>";
  out += "</select></label>";
  out += "<label class=\"field\"><span>蓝球方式</span><select name=\"bm\"><option value=\"every\"" +
         std::string(in.rotateBlues ? "" : " selected") + ">" + std::string(ssq::NameOf(ssq::BlueMode::EveryBet)) +
         "</option><option value=\"rotate\"" + (in.rotateBlues ? " selected" : "") + ">" +
         std::string(ssq::NameOf(ssq::BlueMode::Rotate)) + "</option></select></label>";
  out += TextField("dan", "胆码（1–5 个，每注都含）", in.bankers, "如 01 02");
  out += "</div><fieldset><legend>缩水条件（不填即不限；范围写成 下限-上限，如 90-120）</legend><div class=\"fields\">";
  static const char* const kExamples[kRangeFilterCount] = {"90-120", "15-30", "2-4", "2-4", "6-10", "0-1", "0-1", "4-6"};
  for (size_t i = 0; i < kRangeFilterCount; ++i)
    out += TextField(kRangeFilterKeys[i].key, kRangeFilterKeys[i].name, in.ranges[i], kExamples[i]);
  out += TextField("zones", "区间比", in.zones, "如 2:2:2 3:2:1");
  out += TextField("sha", "杀号", in.kills, "如 33");
  out += "</div>" + Definitions() + "</fieldset>";
  out += "<p><button type=\"submit\" name=\"do\" value=\"wheel\">生成旋转矩阵</button> "
         "<button type=\"submit\" name=\"do\" value=\"filter\">缩水</button></p></form>";
  out += "<p class=\"muted\">旋转矩阵在缩水条件下只保证符合条件的开奖；带胆码或缩水条件的矩阵现场搜索（最多约 2 秒），"
         "其余取内置矩阵。每个矩阵都逐一穷举验证后才显示。</p></section>";
  return out;
}

std::string BetItem(ssq::RedSet bet, size_t index, const ssq::WheelJob& job) {
  std::string out = "<li><span class=\"balls\">";
  for (int red : ssq::RedsOf(bet)) out += RedBall(red, !job.request.bankers || ssq::Holds(job.request.bankers, red));
  if (!job.blues.empty()) {
    if (job.blueMode == ssq::BlueMode::Rotate)
      out += BlueBall(job.blues[index % job.blues.size()]);
    else
      for (int blue : job.blues) out += BlueBall(blue);
  }
  return out + "</span></li>";
}

std::string AnswerSection(const WheelPageFacts& facts) {
  if (!facts.asked) return "";
  if (!facts.error.empty() || !facts.outcome || !facts.job)
    return "<section><h2>结果</h2><p class=\"error\">" + Esc(facts.error) + "</p></section>";
  const ssq::WheelOutcome& outcome = *facts.outcome;
  const ssq::WheelJob& job = *facts.job;
  if (!outcome.error.empty())
    return "<section><h2>结果</h2><p class=\"error\">" + Esc(outcome.error) + "</p></section>";
  const bool wheel = job.kind == ssq::WheelJobKind::Wheel;
  std::string out = "<section><h2>结果</h2><p><strong>" + Esc(outcome.summary) + "</strong></p>";
  out += "<p class=\"proof\">" + Esc(outcome.proofLine) + "</p>";
  out += "<p>" + Esc(outcome.probabilityLine) + "</p>";
  if (job.request.bankers) out += "<p class=\"muted\">实心红球为胆码。</p>";
  const size_t shown = std::min(outcome.bets.size(), kWheelPageBets);
  if (shown < outcome.bets.size())
    out += "<p>共 " + std::to_string(outcome.bets.size()) + " 注，下面列出前 " + std::to_string(shown) +
           " 注，全部号码请下载文本。</p>";
  out += "<ol class=\"bets sx\">";
  for (size_t i = 0; i < shown; ++i) out += BetItem(outcome.bets[i], i, job);
  out += "</ol>";
  if (!outcome.bets.empty())
    out += std::string("<p><button type=\"submit\" form=\"sx\" name=\"do\" value=\"") +
           (wheel ? "wheel.txt" : "filter.txt") + "\">下载全部号码（" + std::to_string(outcome.bets.size()) +
           " 行，文本）</button> <span class=\"muted\">可整段粘贴到<a href=\"/kj/\">开奖查询</a>核对。</span></p>";
  return out + "</section>";
}

}  // namespace

std::string WheelPage(const WheelPageFacts& facts) {
  std::string body = "<p class=\"note\">" + Esc(ssq::HonestySentence()) + "</p>";
  body += AnswerSection(facts) + FormSection(facts);
  return Layout({"缩水与旋转矩阵", "/sx/", "按和值、跨度、奇偶等条件缩水双色球号码，或从所选红球生成经过穷举验证的旋转矩阵"},
                body);
}

std::string RefusalPage(int status, std::string_view path) {
  const bool tickets = path == "/kj/" || path == "/kj";
  const bool wheels = path == "/sx/" || path == "/sx";
  std::string what, todo;
  if (status == 413 || status == 431) {
    what = status == 413 ? "提交的内容太多，超过了服务器一次接受的长度。" : "这个请求的地址或请求头太长，服务器不能接受。";
    if (tickets)
      todo = "请减少每次核对的行数，把号码分成几次核对；请用页面上的表单提交（表单可容纳更多行），不要把很多号码放进链接里。";
    else if (wheels)
      todo = "请减少所填的号码和条件后再提交。";
    else
      todo = "请缩短地址后重试，或从首页重新进入。";
  } else if (status == 503) {
    what = "服务器正忙于为其他访客核对和计算，这次提交没有处理。";
    todo = "请过几秒再提交一次。";
  } else {
    what = "请求的格式不对，服务器无法读懂。";
    todo = "请回到表单重新填写并提交；如果是收藏的链接，请从首页重新进入。";
  }
  const std::string back = tickets ? "/kj/" : wheels ? "/sx/" : "/";
  const std::string title = status == 400 ? "请求有误" : status == 503 ? "服务器繁忙" : "提交的内容太长";
  return Layout({title, "", "请求未被处理"},
                "<section><p class=\"error\">" + Esc(what) + "</p><p>" + Esc(todo) + "</p><p><a href=\"" +
                    Esc(back) + "\">返回" + (tickets ? "开奖查询" : wheels ? "缩水与旋转矩阵" : "首页") +
                    "</a></p></section>");
}

}  // namespace qx::site
