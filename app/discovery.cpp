/*
 * Runs server discovery and the update check on the values in siteValues(). Discovery may replace
 * serverBase. The update check fills updateNotice and latestVersion from the announcement, then
 * compares latestVersion with versionText to decide whether to offer the download. Every fetch
 * blocks while it waits, and its UTF-8 answer is turned into local text before the rules in
 * discovery_rules read it.
 */
#include "app/discovery.h"

#include "app/app_values.h"
#include "app/discovery_rules.h"
#include "app/main_window.h"
#include "net/codepage.h"
#include "net/site_values.h"
#include "ui/browser.h"
#include "ui/message_box.h"
#include "ui/network_wait.h"

void DiscoverServer() {
  SiteValues& values = siteValues();
  const Text answer = Utf8ToLocal(FetchTextWaiting(DiscoveryUrl(values.serverBase)));
  values.serverBase = DiscoveredServerBase(answer, values.serverBase);
}

void CheckForUpdate() {
  SiteValues& values = siteValues();
  // Once latestVersion is 1 or more, the stored notice is used again, so a later check from the
  // menu asks its question without a new fetch.
  if (NeedsAnnouncement(values.latestVersion)) {
    values.updateNotice = Utf8ToLocal(FetchTextWaiting(AnnouncementUrl(values.serverBase, values.productCode)));
    values.latestVersion = AnnouncedVersion(values.updateNotice);
  }
  if (!IsNewerVersion(values.versionText, values.latestVersion)) return;
  const BoxAnswer answer = ShowMessageBox(BoxIcon::Information,
                                          BoxButtons::YesNo,
                                          NewVersionTitle(),
                                          values.updateNotice,
                                          appValues().mainWindow);
  // OpenInBrowser refuses anything but an http or https address, also "".
  if (answer == BoxAnswer::Yes) OpenInBrowser(DownloadAddress(values.updateNotice));
}

void CheckForUpdateFromMenu() {
  CheckForUpdate();
  const SiteValues& values = siteValues();
  // Reads the values CheckForUpdate has just left. A newer version has already had its own
  // question, so the confirmation appears only when nothing is newer.
  if (IsNewerVersion(values.versionText, values.latestVersion)) return;
  ShowMessageBox(BoxIcon::Information,
                 BoxButtons::Ok,
                 UpToDateTitle(),
                 UpToDateText(values.productTitle, values.versionText),
                 appValues().mainWindow);
}
