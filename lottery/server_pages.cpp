/*
 * Builds the two page addresses by concatenation; StatisticsPageUrl reads serverBase, productCode
 * and versionText from siteValues each time it is called.
 */
#include "lottery/server_pages.h"

#include "net/site_values.h"

Text StatisticsPageUrlFor(const Text& serverBase, const Text& productCode, const Text& versionText) {
  return serverBase + "/soft/" + productCode + "/" + productCode + versionText + ".html";
}

Text StatisticsPageUrl() {
  const SiteValues& site = siteValues();
  return StatisticsPageUrlFor(site.serverBase, site.productCode, site.versionText);
}

Text ForecastPageUrl(const Text& makerSiteUrl, const Text& productCode) {
  return makerSiteUrl + "/soft/" + productCode + "/php/ycjg.php";
}
