// The program's two HTTP clients on libcurl, standing in for WinInet:
// HttpRequest (and FetchText over it) and the platform's simple GET,
// HttpGetBytes. What goes on the wire is fixed byte for byte; failures give
// empty bytes, never an exception. Both share one process-wide cookie store,
// as the operating system's cookie handling would.
#pragma once

#include <atomic>
#include <mutex>

#include "net/text.h"

// Options of HttpRequest after the URL; a null pointer is an option left out.
struct HttpOptions {
  int method = 0;                   // 0 GET, 1 POST, 2 HEAD; others are GET
  Text formText;                    // body for POST and HEAD when body is empty
  Text* cookies = nullptr;          // in and out; supplied: no automatic cookies
  Text* responseCookies = nullptr;  // out: "a=1; b=2"
  Text* extraHeaders = nullptr;     // in and out: completed with the defaults
  Text* responseHeaders = nullptr;  // out: raw header block, "Set-Cookie" normalised
  bool noRedirect = false;
  Bytes* body = nullptr;  // in and out: POST/HEAD body
  Text proxy;             // host:port, empty for a direct connection
};

Bytes HttpRequest(const Text& url, const HttpOptions& options = {});
// GET of url alone; the body up to its first zero byte, "" on failure. The
// server answers in UTF-8: callers pass it to Utf8ToLocal.
std::string FetchText(const Text& url);
// The platform's GET: HTTP/1.0, its own user agent, "Accept: */*".
Bytes HttpGetBytes(const Text& url);

// Time limits of every request, in milliseconds. Without them a server that
// accepts and never answers would keep the window waiting for good. The defaults,
// 60 s to connect and 120 s for the whole exchange, follow WinInet's own
// (60 s connect, 30 s per send and per receive).
struct HttpTimeouts {
  long connectMs;
  long totalMs;
};
HttpTimeouts DefaultHttpTimeouts();
void SetHttpTimeouts(HttpTimeouts timeouts);  // tests shorten them
// Ends the requests of the threads it is set on, from any thread: the
// transfer under way is woken and cut off at once (not at curl's next
// once-a-second progress call) and gives an empty answer, as do the
// requests that follow. The window thread's waits use it when the window
// closes during a wait.
class RequestAbort {
 public:
  void Abort();
  bool Aborted() const { return aborted_.load(); }

 private:
  friend class AbortableTransfer;
  std::atomic<bool> aborted_{false};
  std::mutex mutex_;          // guards transfer_
  void* transfer_ = nullptr;  // the curl multi handle of the transfer under way
};
// Requests made on the calling thread obey abort from now on; null: no abort.
void SetRequestAbort(RequestAbort* abort);
// Forgets every cookie of the process-wide store (tests).
void ClearCookieStore();

// URL routines of HttpRequest.
Text UrlHost(const Text& url, bool keepPort);
int UrlPort(const Text& url);
Text UrlPath(const Text& url);

// Text between the first start marker and the next end marker ("#引号" in a
// marker stands for a double quote); "" when either is missing.
Text TextBetween(const Text& text, Text startMarker, Text endMarker);
Text TextAfterColon(const Text& text);

Text MergeCookies(Text& cookies, Text& newCookies);
Text CookieName(const Text& item);
Text RemoveDuplicateItems(const Text& text, const Text& separator);
