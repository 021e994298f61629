// What the operator may set of the client's endpoints and the member
// endpoints; the defaults are the site's policy.
#pragma once

#include <cstdint>
#include <string>

#include "server/api/throttle.h"
#include "server/core/figures.h"
#include "server/core/server_text.h"

namespace qx {

struct ServiceOptions {
  std::string productCode = kProductCode;
  std::string siteUrl = "http://127.0.0.1:8080";  // the download address of the default notice
  int visitorMonths = kLibraryMonths;             // the deepest library a visitor gets
  int defaultMonths = kLibraryMonths;             // the library for an empty or invalid sc, and of the recorded picks
  int memberMonths = kMemberMonths;               // the library depth of a new member
  ThrottleLimits limits;
  int64_t sessionSeconds = 7 * 86400;  // as the cookie's Max-Age
  int sessionsPerMember = 10;
  int hashingAtOnce = 0;        // Argon2 runs at once; 0: one per core
  int hashingQueue = 16;        // further ones queued; beyond, refused at once
  int versionsPerDay = 16;      // start counts of further versions go to "other"
  std::string downloadsFolder;  // served under /soft/<code>/; "" serves none
  // Domain attribute of the session cookie: set to the parent domain of the
  // hosts of one deployment, the cookie reaches every one of them. "" keeps
  // it to the host that set it.
  std::string cookieDomain;
};

}  // namespace qx
