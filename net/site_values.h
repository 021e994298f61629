// The values of the maker's site and of this version of the program. Set
// once at start by the application shell; serverBase moves with discovery,
// latestVersion and updateNotice with the update check. Every folder may
// read them; only the shell writes them, on the window thread.
#pragma once

#include "net/text.h"

struct SiteValues {
  Text makerSiteUrl;   // "http://" + the maker's host, no "/" at the end
  Text serverBase;     // makerSiteUrl until DiscoverServer moves it
  Text productTitle;   // "Qalmor双色球荐号器"
  Text productCode;    // "qamrotix"
  Text versionText;    // "4.2"
  Text latestVersion;  // "0" until CheckForUpdate
  Text updateNotice;   // "" until CheckForUpdate
  Text chatGroup;      // the maker's chat group number
};

SiteValues& siteValues();

// The start values (the created handler's step 1).
void SetStartValues(SiteValues& values);

// The maker's site: the build setting, or QAMROTIX_SITE_URL when set
// (tests and self-hosting), without a trailing "/".
Text MakerSiteUrlSetting();
