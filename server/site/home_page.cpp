// The home page: what the program does, its download, the latest draw, the
// other pages and the game's rules in short.
#include <cstdio>

#include "server/site/layout.h"
#include "server/site/site_pages.h"
#include "ssq/prize.h"
#include "ssq/ticket.h"

namespace qx::site {

namespace {

// Returns fixed markup that uses nothing from facts. The screenshot's width and height attributes
// let the browser reserve its box before the image loads, and the img.shot rule in the stylesheet
// scales it down on narrow screens.
Html ProgramSection() {
  return "<section><h2>程序做什么</h2><p>Qalmor双色球荐号器是一个桌面程序：它列出所选号库（最近1至36个月，会员可更多）"
         "的往期开奖号码，并向本站服务器请求下一期的推荐号码，在结果表格中按红球、蓝球分级列出，另给出一注精选推荐和两注组合推荐。"
         "推荐是对往期开奖号码的统计（出现频率、近期热号、遗漏），不能预测开奖；服务器在开奖前记录每期的精选推荐，"
         "开奖后的命中情况都公开在<a href=\"/news/news.php?class2=81\">预测记录</a>页。</p>"
         "<p><img class=\"shot\" src=\"/static/main_window.png\" width=\"1097\" height=\"492\" "
         "alt=\"荐号器主窗口：左侧往期开奖号码，中间推荐结果表格，右侧上期预测结果\"></p></section>"_html;
}

// Gives the label for the tag shown beside a download. kOther falls through to an empty string,
// and DownloadSection leaves out the tag for that case instead of printing an empty one.
const char* SystemName(DownloadSystem system) {
  switch (system) {
    case DownloadSystem::kWindows:
      return "Windows";
    case DownloadSystem::kDebian:
      return "Debian/Ubuntu";
    case DownloadSystem::kOther:
      break;
  }
  return "";
}

// Builds the download block in two parts: a headline link taken from the current version notice,
// then one list item per file in facts.files. The headline has three cases. No URL gives a note. A
// URL with facts.download set shows that file's name, size and modification time. A URL with no
// matching file is shown as its own link text. Install notes follow only for systems that at least
// one listed file belongs to.
Html DownloadSection(const HomeFacts& facts) {
  Html out = "<section><h2>下载</h2>"_html;
  if (facts.downloadUrl.empty()) {
    out += "<p>当前版本公告中没有下载地址。</p>"_html;
  } else if (facts.download) {
    out += "<p>当前版本 4.2：<a href=\""_html + Html(facts.downloadUrl) + "\">"_html + Html(facts.download->name) +
           "</a>（"_html + Html(SizeText(facts.download->size)) + "，"_html + Html(facts.download->modified) +
           " UTC）</p>"_html;
  } else {
    out += "<p>当前版本公告中的下载地址：<a href=\""_html + Html(facts.downloadUrl) + "\">"_html +
           Html(facts.downloadUrl) + "</a></p>"_html;
  }
  // An empty directory ends the section here, so the install notes and the checksum instructions
  // do not appear either.
  if (facts.files.empty()) return out + "<p class=\"muted\">下载目录中暂时没有文件。</p></section>"_html;
  // One block per file rather than a table: the 64 digits of a hash fit a
  // phone's width only on a line of their own.
  out += "<ul class=\"downloads\">"_html;
  // These flags record which systems occur among the files, so each install note below appears
  // only when a matching file is listed.
  bool windows = false, debian = false;
  for (const DownloadFile& file : facts.files) {
    const DownloadSystem system = SystemOf(file.name);
    windows = windows || system == DownloadSystem::kWindows;
    debian = debian || system == DownloadSystem::kDebian;
    // The href is softPath followed directly by the file name, joined before escaping, so softPath
    // must carry its own trailing separator.
    out += "<li><a href=\""_html + Html(facts.softPath + file.name) + "\">"_html + Html(file.name) + "</a> "_html;
    if (system != DownloadSystem::kOther)
      out += "<span class=\"tag\">"_html + Html(SystemName(system)) + "</span> "_html;
    out += "<span class=\"nowrap\">"_html + Html(SizeText(file.size)) + "</span> · <span class=\"nowrap\">"_html +
           Html(file.modified) + " UTC</span><br><span class=\"muted\">SHA-256</span> <code class=\"hash\">"_html +
           Html(file.sha256) + "</code></li>"_html;
  }
  out += "</ul>"_html;
  if (windows)
    out +=
        "<p class=\"muted\">Windows 安装：运行 <code>qamrotix-4.2-setup.exe</code>（装在当前用户下，无需管理员权限，"
        "开始菜单和桌面各有一个快捷方式）；或把 <code>qamrotix4.2.zip</code> 解压到任意文件夹，运行其中的 "
        "<code>qamrotix.exe</code>。</p>"_html;
  if (debian)
    out +=
        "<p class=\"muted\">Debian/Ubuntu 安装：<code>sudo apt install ./文件名.deb</code>，"
        "安装后在应用菜单中打开“Qalmor双色球荐号器”。</p>"_html;
  return out +
         "<p class=\"muted\">下载后可以核对 SHA-256：Windows 上 <code>certutil -hashfile 文件名 SHA256</code>，"
         "Linux 上 <code>sha256sum 文件名</code>。</p></section>"_html;
}

// "12345678" -> "12,345,678"
std::string Grouped(long long yuan) {
  // A comma goes before digit i whenever the number of digits from i to the end is a multiple of
  // three. For 12345678 (8 digits) that happens at i=2 and i=5, which gives 12,345,678.
  std::string digits = std::to_string(yuan), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The pool after the draw and the winners of each tier, as announced; a
// figure not announced yet shows as such.
Html PrizesOfLatest(const std::optional<DrawPrizes>& prizes) {
  // With no prize data for the latest draw this returns empty markup, so the balls appear without
  // a pool line.
  if (!prizes) return {};
  // A missing figure prints as 未公布 instead of a number. The unit is appended only to a present
  // value, which is why the table columns pass an empty unit.
  auto figure = [](const std::optional<long long>& value, const char* unit) {
    return Html(value ? Grouped(*value) + unit : std::string("未公布"));
  };
  Html out = "<p>奖池 "_html + figure(prizes->poolYuan, " 元") + "</p>"_html;
  // An announced pool with no tier rows shows only the pool line and no table.
  if (prizes->grades.empty()) return out;
  out +=
      "<div class=\"scroll\"><table class=\"figures\"><tr><th>奖级</th><th>中奖注数</th><th>单注奖金(元)</th></tr>"_html;
  for (const PrizeGrade& grade : prizes->grades) {
    if (grade.type < 1 || grade.type > 6) continue;  // other types some years had are kept, not shown
    out += "<tr><td>"_html + Html(ssq::TierName(grade.type)) + "</td><td>"_html + figure(grade.winners, "") +
           "</td><td>"_html + figure(grade.yuanPerBet, "") + "</td></tr>"_html;
  }
  return out + "</table></div>"_html;
}

// When facts.latest is absent, the section ends after a no-data note. Otherwise it shows the
// issue, the date, the six reds and the blue, then the prize figures and the range of issues the
// site holds. RedBall and BlueBall default to hit, so every drawn number appears filled.
Html LatestDrawSection(const HomeFacts& facts) {
  Html out = "<section><h2>最新开奖</h2>"_html;
  if (!facts.latest) return out + "<p>暂无开奖数据。</p></section>"_html;
  const Draw& draw = *facts.latest;
  out += "<p>第 "_html + Number(draw.issue) + " 期（"_html + Html(draw.date) + "）</p><p>"_html;
  for (int red : draw.reds) out += RedBall(red);
  out += BlueBall(draw.blue) + "</p>"_html + PrizesOfLatest(facts.latestPrizes) + "<p class=\"muted\">本站共有 "_html +
         Number(facts.drawCount) + " 期开奖号码（"_html + Html(facts.firstIssue) + " 期至 "_html +
         Html(facts.lastIssue) +
         " 期）。<a href=\"/zst/\">看走势图</a> · <a href=\"/kj/\">核对彩票</a> · "
         "<a href=\"/sx/\">缩水与旋转矩阵</a></p></section>"_html;
  return out;
}

Html PagesSection() {
  return "<section><h2>本站页面</h2><ul>"
         "<li><a href=\"/news/news.php?class2=81\">彩票预测结果</a>：每期开奖前记录的精选推荐、命中情况、与随机选号的比较和历史回测。</li>"
         "<li><a href=\"/zst/\">基本走势图</a>：最近30、50或100期的开奖号码与遗漏。</li>"
         "<li><a href=\"/kj/\">开奖查询</a>：输入单式、复式或胆拖号码，核对任一期的中奖情况。</li>"
         "<li><a href=\"/sx/\">缩水与旋转矩阵</a>：按条件筛选号码，或从所选红球生成经过穷举验证的旋转矩阵。</li>"
         "<li><a href=\"/news/80.html\">邀请与返利说明</a>：邀请、返利和提现的规则。</li></ul></section>"_html;
}

// The conditions of a tier, read off the prize rules: "5+0、4+1".
std::string TierConditions(int tier) {
  // Red counts descend from 6 to 0, and within each count 1 blue comes before 0. Matching pairs
  // therefore come out in that order, joined by 、 with no separator before the first.
  std::string out;
  for (int red = 6; red >= 0; --red)
    for (int blue = 1; blue >= 0; --blue)
      if (ssq::PrizeTier(red, blue == 1) == tier)
        out += (out.empty() ? "" : "、") + std::to_string(red) + "+" + std::to_string(blue);
  return out;
}

Html RulesSection() {
  Html out =
      "<section><h2>双色球规则简介</h2><p>每注号码由6个红球（01–33中选6个不同的号码）和1个蓝球（01–16中选1个）组成，每注2元。"
      "每周二、四、日晚开奖，从33个红球中摇出6个、从16个蓝球中摇出1个，每个号码被摇出的机会相同。"
      "按所选号码与开奖号码相同的个数定奖级（下表“红+蓝”为命中的红球个数与蓝球个数）：</p>"
      "<div class=\"scroll\"><table class=\"figures\"><tr><th>奖级</th><th>红+蓝</th><th>单注奖金</th></tr>"_html;
  // A tier with a fixed amount shows it in yuan. Where FixedPrizeYuan returns nothing, the row
  // says the prize floats with the pool.
  for (int tier = 1; tier <= 6; ++tier) {
    auto prize = ssq::FixedPrizeYuan(tier);
    out += "<tr><td>"_html + Html(ssq::TierName(tier)) + "</td><td>"_html + Html(TierConditions(tier)) +
           "</td><td>"_html + (prize ? Number(*prize) + " 元"_html : Html("浮动（按奖池计算）"_html)) +
           "</td></tr>"_html;
  }
  out +=
      "</table></div><p>复式投注选7个以上红球或2个以上蓝球，胆拖投注把号码分为每注都包含的胆码和轮流组合的拖码；"
      "它们都按展开后的注数计费，每注2元。</p></section>"_html;
  return out;
}

}  // namespace

// Picks the unit by threshold. From 1048576 bytes it prints megabytes with one decimal, from 1024
// whole kilobytes, and below that plain bytes. For example, 1572864 gives 1.5 MB and 1600 gives 2
// KB. %ju matches the uintmax_t argument.
std::string SizeText(uintmax_t bytes) {
  char buffer[32];
  if (bytes >= (1u << 20))
    std::snprintf(buffer, sizeof buffer, "%.1f MB", double(bytes) / (1u << 20));
  else if (bytes >= 1024)
    std::snprintf(buffer, sizeof buffer, "%.0f KB", double(bytes) / 1024);
  else
    std::snprintf(buffer, sizeof buffer, "%ju B", bytes);
  return buffer;
}

std::string NoticeDownloadUrl(std::string_view notice) {
  const std::string_view stop = "。";
  size_t end = notice.rfind(stop);
  if (end == std::string_view::npos) return "";
  std::string lower(notice.substr(0, end));
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  size_t start = lower.rfind("http://");
  if (start == std::string::npos) return "";
  return std::string(notice.substr(start, end - start));
}

// The sections go in a fixed order. The frame's navigation path marks the home entry as the
// current one.
Html HomePage(const HomeFacts& facts) {
  Html body = ProgramSection() + DownloadSection(facts) + LatestDrawSection(facts) + PagesSection() + RulesSection();
  return Layout({"Qalmor科技官方网站", "/", "Qalmor双色球荐号器：下载、最新开奖、预测记录、走势图与开奖查询"}, body);
}

}  // namespace qx::site
