/*
 * Builds the fixed texts for the menus, the about box and the link line by appending site values
 * to literals passed through Local.
 */
#include "app/menus_text.h"

#include <vector>

#include "net/codepage.h"

Text LotteryPredictionUrl(const Text& makerSiteUrl) { return makerSiteUrl + "/news/news.php?class2=81"; }

Text AboutBoxTitle(const Text& versionText) { return Local("Qalmor双色球荐号器v") + versionText; }

Text AboutBoxText(const Text& productTitle, const Text& chatGroup, const Text& makerSiteUrl) {
  // Empty strings become blank lines. The CR LF join puts eleven breaks between the twelve
  // entries, and the last line has no trailing break.
  const std::vector<Text> lines = {
      "\"" + productTitle + "\"" + Local("为中国福利彩票-双色球号码分析推荐工具，专为中奖而生！"),
      "",
      Local("独家装备新一代随机数推算内核，通过计算机强大的计算能力，多核心多线程运算海量科学公式与数据，"
            "实现了人脑难以达到的效率与精准。还不赶快推荐一注试试？说不定下一期五百万就是您的！"),
      "",
      "",
      Local("Qalmor科技 QALMOR"),
      "",
      Local("QQ交流群：") + chatGroup,
      "",
      Local("官方网站：") + makerSiteUrl,
      "",
      Local("彩票预测：") + LotteryPredictionUrl(makerSiteUrl),
  };
  return Join(lines, "\r\n");
}

Text CopyrightCaption(const Text& makerSiteUrl, const Text& chatGroup) {
  return Local("Qalmor科技 QALMOR| 官方网站 ") + makerSiteUrl + Local(" | QQ交流群 ") + chatGroup;
}
