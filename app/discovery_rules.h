// Rules of server discovery and the update check: request addresses and how
// their answers are read. Plain functions over Text; discovery.cpp acts on them.
#pragma once

#include "net/text.h"

Text DiscoveryUrl(const Text& serverBase);  // serverBase + "/payjs/fh.php"
// The base that a discovery answer names: "http://" + its first "*" field when
// the answer has more than one field, else current unchanged.
Text DiscoveredServerBase(const Text& answer, const Text& current);

Text AnnouncementUrl(const Text& serverBase, const Text& productCode);
// A version text read as a number: its leading decimal number in single
// precision, 0 when it has none.
float VersionNumber(const Text& version);
// True until a fetched announcement has named a version of 1 or more.
bool NeedsAnnouncement(const Text& latestVersion);
// The three bytes after the first "v" or "V" (fewer at the end, "" without one).
Text AnnouncedVersion(const Text& notice);
bool IsNewerVersion(const Text& versionText, const Text& latestVersion);
// From the last "http://" that ends before the last "。" up to that "。";
// "" when either is missing.
Text DownloadAddress(const Text& notice);

Text NewVersionTitle();  // "检测到新版本"
Text UpToDateTitle();    // "已是最新版本"
// title + "v" + version + " 已是最新版本!"
Text UpToDateText(const Text& productTitle, const Text& versionText);
