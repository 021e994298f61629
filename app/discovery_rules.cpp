/*
 * Builds the discovery and announcement addresses and reads their answers. Versions are compared
 * as single-precision numbers, and the download address is cut out of the notice text itself.
 */
#include "app/discovery_rules.h"

#include <vector>

#include "net/codepage.h"

Text DiscoveryUrl(const Text& serverBase) { return serverBase + "/payjs/fh.php"; }

Text DiscoveredServerBase(const Text& answer, const Text& current) {
  const std::vector<Text> fields = Split(answer, "*");
  // Taken as it comes: the maker's site is trusted to name a host.
  return fields.size() > 1 ? "http://" + fields[0] : current;
}

Text AnnouncementUrl(const Text& serverBase, const Text& productCode) {
  return serverBase + "/soft/" + productCode + "/bbxx_win.php";
}

float VersionNumber(const Text& version) { return static_cast<float>(ToNumber(version)); }

// Compares against 1 with a tiny tolerance: "0.9" gives true and "1.0" gives false, so only a
// version of 1 or more stops the fetches.
bool NeedsAnnouncement(const Text& latestVersion) { return VersionNumber(latestVersion) - 1.0f < -0.0000001f; }

Text AnnouncedVersion(const Text& notice) {
  const int at = Find(notice, "v", 1, true);
  return at < 0 ? Text() : Mid(notice, at + 1, 3);
}

bool IsNewerVersion(const Text& versionText, const Text& latestVersion) {
  return VersionNumber(versionText) < VersionNumber(latestVersion);
}

Text DownloadAddress(const Text& notice) {
  const int stop = FindLast(notice, Local("。"));
  if (stop < 0) return Text();
  const int start = FindLast(notice, "http://", stop, true);
  if (start < 0) return Text();
  return Mid(notice, start, stop - start);
}

Text NewVersionTitle() { return Local("检测到新版本"); }

Text UpToDateTitle() { return Local("已是最新版本"); }

Text UpToDateText(const Text& productTitle, const Text& versionText) {
  return productTitle + "v" + versionText + Local(" 已是最新版本!");
}
