#include "lottery/server_pages.h"

#include "app/program.h"

Text StatisticsPageUrlFor(const Text& serverBase, const Text& productCode, const Text& versionText) {
  return serverBase + "/soft/" + productCode + "/" + productCode + versionText + ".html";
}

Text StatisticsPageUrl() {
  const Program& values = program();
  return StatisticsPageUrlFor(values.serverBase, values.productCode, values.versionText);
}

Text ForecastPageUrl(const Text& makerSiteUrl, const Text& productCode) {
  return makerSiteUrl + "/soft/" + productCode + "/php/ycjg.php";
}
