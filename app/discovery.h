// Server discovery and the update check.
#pragma once

// Asks the maker's site which host serves the data; may replace serverBase.
void DiscoverServer();
// Fetches the version announcement (until one has named a version of 1 or
// more) and, when it is newer, asks whether to open its download address.
void CheckForUpdate();
// The "检查更新" entry: CheckForUpdate, then the confirmation when nothing is newer.
void CheckForUpdateFromMenu();
