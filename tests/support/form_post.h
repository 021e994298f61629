// A form sent by POST to the real server, as a browser sends it, and the
// reading of raw answers; beside server_process.h, which only the site's
// tests need to grow by these.
#pragma once

#include <string>

#include "tests/support/server_process.h"

namespace qxtest {

// One POST of a form body over a new connection to 127.0.0.1:port.
HttpAnswer Post(int port, const std::string& target, const std::string& body,
                const std::string& contentType = "application/x-www-form-urlencoded");
// An answer's status, headers and body from its raw bytes (status 0 when
// they are not an HTTP/1.1 answer).
HttpAnswer ParseAnswer(const std::string& raw);

}  // namespace qxtest
