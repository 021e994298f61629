// The version notice: the announced version is at most three bytes taken
// from the notice, and the download address is a piece of the notice that
// starts with "http://" and ends right before a "。".
#include "app/discovery_rules.h"
#include "net/codepage.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Check(const Text& notice) {
  const Text version = AnnouncedVersion(notice);
  FUZZ_CHECK(version.size() <= 3);
  if (!version.empty()) FUZZ_CHECK(fuzz::HasBytes(notice, version));
  if (Find(notice, "v", 1, true) < 0) FUZZ_CHECK(version.empty());
  (void)NeedsAnnouncement(version);
  (void)IsNewerVersion("4.2", version);
  (void)VersionNumber(notice);

  static const Text stop = Local("。");
  const Text address = DownloadAddress(notice);
  if (address.empty()) return;
  FUZZ_CHECK(AsciiLower(Left(address, 7)) == "http://");
  const int at = Find(notice, address);
  FUZZ_CHECK(at > 0);
  const int last = FindLast(notice, stop);
  FUZZ_CHECK(last > 0);
  FUZZ_CHECK(Mid(notice, last - int(address.size()), int(address.size())) == address);
  FUZZ_CHECK(fuzz::StartsCharacter(notice, size_t(last - int(address.size()) - 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::CheckAnswerForms(data, size, 4096, Check);
}
