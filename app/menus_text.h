// Texts of the menu bar's one-line entries, the about box and the link line.
#pragma once

#include "net/text.h"

// makerSiteUrl + "/news/news.php?class2=81", the maker's lottery-prediction page.
Text LotteryPredictionUrl(const Text& makerSiteUrl);
// "Qalmor双色球荐号器v" + version
Text AboutBoxTitle(const Text& versionText);
// The about box's twelve lines joined by CR LF.
Text AboutBoxText(const Text& productTitle, const Text& chatGroup, const Text& makerSiteUrl);
// The main window's link line under the window.
Text CopyrightCaption(const Text& makerSiteUrl, const Text& chatGroup);
