/*
 * Keeps the one process-wide SiteValues, made on first use, and gives it its start values, taking
 * the site address from the environment or else from the build setting.
 */
#include "net/site_values.h"

#include <cstdlib>

#include "net/codepage.h"

SiteValues& siteValues() {
  static SiteValues values;
  return values;
}

Text MakerSiteUrlSetting() {
  const char* fromEnvironment = std::getenv("QAMROTIX_SITE_URL");
  // A variable that is set but empty counts as unset.
  Text site =
      (fromEnvironment != nullptr && *fromEnvironment != '\0') ? Text(fromEnvironment) : Text(QAMROTIX_SITE_URL);
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

void SetStartValues(SiteValues& values) {
  values.makerSiteUrl = MakerSiteUrlSetting();
  // Both start equal; only the server base moves later.
  values.serverBase = values.makerSiteUrl;
  values.productTitle = Local("Qalmor双色球荐号器");
  values.productCode = "qamrotix";
  values.versionText = "4.2";
  values.latestVersion = "0";
  values.updateNotice = "";
  values.chatGroup = QAMROTIX_CHAT_GROUP;
}
