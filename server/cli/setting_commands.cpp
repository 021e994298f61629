// The commands that change settings the servers read: set-notice,
// set-discovery, set-rebate-share.
#include <cstdio>

#include "net/codepage.h"
#include "net/text.h"
#include "server/cli/command.h"
#include "server/core/server_text.h"

namespace qx::cli {

namespace {

// A single struct serves all three commands. reset is bound to --default for set-notice and to
// --unset for set-discovery. set-rebate-share binds no flag, so reset stays false there.
struct SettingArgs {
  Database database;
  Arguments arguments;
  bool reset = false;  // --default, --unset
};

// With --default, storing nullopt removes the notice setting, so servers fall back to the built-in
// notice. No TEXT may be given alongside it.
int SetNotice(const SettingArgs& args) {
  auto store = args.database.Open();
  if (args.reset) {
    args.arguments.Expect(0);
    store->SetSetting("notice", std::nullopt);
    std::printf("the notice is the built-in one again\n");
    return 0;
  }
  args.arguments.Expect(1);
  const std::string& text = args.arguments.values[0];
  // The notice is refused when it is invalid UTF-8, empty, or longer than 4000 bytes.
  if (!IsValidUtf8(text) || text.empty() || text.size() > 4000)
    throw CommandError("the notice must be UTF-8 text of 1 to 4000 bytes");
  // Clients take the three characters after the first "v" or "V" anywhere in
  // the notice as the announced version; say what they will read.
  const size_t v = text.find_first_of("vV");
  // At most three bytes after the first v or V are taken. "Update v4.3 ready" gives "4.3".
  // "Version v4.3" gives "ers", because the V of "Version" comes first. With no v at all, the
  // version is empty.
  const std::string version = v == std::string::npos ? "" : text.substr(v + 1, 3);
  // The version text is turned into the local code page before it is read as a number. A result of
  // zero or less only prints a warning; the notice is stored anyway.
  if (::ToNumber(Utf8ToLocal(version)) <= 0)
    std::fprintf(stderr,
                 "warning: clients read the version of this notice as \"%s\", which is no version; "
                 "put \"v\" and the version (v4.3) before any other \"v\"\n",
                 version.c_str());
  store->SetSetting("notice", text);
  std::printf("notice set; clients read version \"%s\" (running servers pick it up within seconds)\n", version.c_str());
  return 0;
}

int SetDiscovery(const SettingArgs& args) {
  auto store = args.database.Open();
  if (args.reset) {
    args.arguments.Expect(0);
    store->SetSetting("discovery", std::nullopt);
    std::printf("discovery unset: clients keep their own address\n");
    return 0;
  }
  args.arguments.Expect(1);
  const std::string& host = args.arguments.values[0];
  // Allowed are letters, digits, dot, hyphen, colon and brackets. These cover names, IPv4,
  // bracketed IPv6 and a :port. A scheme's "/" or a space fails, and so does an empty or over-long
  // host.
  bool sound = !host.empty() && host.size() <= 253;
  for (char c : host)
    sound = sound &&
            (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']');
  if (!sound) throw CommandError("HOST must be a host name or address with an optional :port, got \"" + host + "\"");
  store->SetSetting("discovery", host);
  std::printf("discovery set: clients will use http://%s\n", host.c_str());
  return 0;
}

// The share is checked before the store is opened. It is stored as the typed text, and credit
// parses it again with ParseShare each time.
int SetRebateShare(const SettingArgs& args) {
  args.arguments.Expect(1);
  const std::string& share = args.arguments.values[0];
  if (!IsShareText(share))
    throw CommandError("SHARE must be a number from 0 to 1 with at most six decimals, got \"" + share + "\"");
  auto store = args.database.Open();
  store->SetSetting("rebate_share", share);
  std::printf("rebate share set to %s: credit uses it unless given --share, and the rebates page states it\n",
              share.c_str());
  return 0;
}

}  // namespace

// As in every Declare function here, the closure keeps the shared arguments alive until the
// command runs.
std::function<int()> DeclareSetNotice(CLI::App& command) {
  auto args = std::make_shared<SettingArgs>();
  args->database.Declare(command);
  command.add_flag("--default", args->reset, "restores the built-in notice");
  args->arguments.Declare(command, "TEXT");
  return [args] { return SetNotice(*args); };
}

std::function<int()> DeclareSetDiscovery(CLI::App& command) {
  auto args = std::make_shared<SettingArgs>();
  args->database.Declare(command);
  command.add_flag("--unset", args->reset, "lets clients keep their own address");
  args->arguments.Declare(command, "HOST");
  return [args] { return SetDiscovery(*args); };
}

// No reset flag is declared, so SetRebateShare never sees reset set.
std::function<int()> DeclareSetRebateShare(CLI::App& command) {
  auto args = std::make_shared<SettingArgs>();
  args->database.Declare(command);
  args->arguments.Declare(command, "SHARE");
  return [args] { return SetRebateShare(*args); };
}

}  // namespace qx::cli
