// Addresses of the two server pages shown in the main window's browser boxes.
#pragma once

#include "net/text.h"

// serverBase + "/soft/" + code + "/" + code + version + ".html"
Text StatisticsPageUrlFor(const Text& serverBase, const Text& productCode, const Text& versionText);
// The statistics page of the current serverBase (after discovery).
Text StatisticsPageUrl();
// Always from the maker's site, whatever discovery chose.
Text ForecastPageUrl(const Text& makerSiteUrl, const Text& productCode);
