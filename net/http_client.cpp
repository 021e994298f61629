// The two HTTP clients on libcurl. Each request gets its own easy handle,
// so nothing but the process-wide cookie store outlives a call. Headers go
// out through curl's header list in exactly our order; the entries with an
// empty value at its end only stop curl from adding headers of its own
// (Accept, Expect, Proxy-Connection) and are never sent.
#include "net/http_client.h"

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

// Runs one easy handle through a multi handle of its own, which is what
// curl_easy_perform does inside, so the bytes on the wire and the handle's
// time limits stay the same; the wait between network events is one that
// RequestAbort::Abort can wake from another thread. (A progress callback
// would see the abort only at curl's next call, about a second later while a
// connection is idle.)
class AbortableTransfer {
 public:
  static CURLcode Run(CURL* curl, RequestAbort* abort) {
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
      curl_multi_cleanup(multi);
      return CURLE_OUT_OF_MEMORY;
    }
    Attach(abort, multi);
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    while (abort == nullptr || !abort->Aborted()) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int queued = 0;
        const CURLMsg* message = curl_multi_info_read(multi, &queued);
        result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
        break;
      }
      // curl shortens the wait to its own next deadline (the time limits);
      // a wakeup that came before the wait began ends it at once.
      if (curl_multi_poll(multi, nullptr, 0, kIdleWaitMs, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
    Attach(abort, nullptr);
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
  }

 private:
  static constexpr int kIdleWaitMs = 1000;

  static void Attach(RequestAbort* abort, CURLM* multi) {
    if (abort == nullptr) return;
    std::lock_guard<std::mutex> lock(abort->mutex_);
    abort->transfer_ = multi;
  }
};

void RequestAbort::Abort() {
  aborted_ = true;
  // The flag first: a transfer attached after this sees it before it waits.
  std::lock_guard<std::mutex> lock(mutex_);
  if (transfer_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(transfer_));
}

namespace {

const char kDefaultAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
const char kPlatformAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// The response headers are read into a buffer of this size, its zero byte
// included; a longer block yields no headers and no cookies.
const size_t kHeaderBufferSize = 5000;
// A redirect loop would otherwise run until the whole-request limit.
const long kMaxRedirects = 30;

// WinInet waits 60 s for a connection and 30 s for each send and receive,
// so a short exchange is given up after about two minutes at the latest.
const HttpTimeouts kDefaultTimeouts{60000, 120000};
std::atomic<long> connectTimeoutMs{kDefaultTimeouts.connectMs};
std::atomic<long> totalTimeoutMs{kDefaultTimeouts.totalMs};
thread_local RequestAbort* requestAbort = nullptr;

bool Aborted() { return requestAbort != nullptr && requestAbort->Aborted(); }

// The cookie store of the process, shared by both clients and by every
// thread; curl locks it through these mutexes.
class CookieStore {
 public:
  // Never destroyed: a worker thread may still be in a request while the
  // process runs its exit handlers.
  static CookieStore& Instance() {
    static CookieStore* store = new CookieStore;
    return *store;
  }
  CURLSH* Share() const { return share_; }

 private:
  CookieStore() {
    curl_global_init(CURL_GLOBAL_ALL);
    share_ = curl_share_init();
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[Slot(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[Slot(data)].unlock();
  }
  static size_t Slot(curl_lock_data data) {
    size_t slot = static_cast<size_t>(data);
    return slot < CURL_LOCK_DATA_LAST ? slot : 0;
  }

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<Bytes*>(out)->append(data, size * count);
  return size * count;
}

// Keeps the header block of the last response only: a followed redirect or
// an interim "100 Continue" starts a new block with its status line.
struct HeaderSink {
  Text block;
  // A HEAD sent with a body is a POST to curl, which would then wait for an
  // answer body that never comes; the transfer ends with the headers.
  bool endWithHeaders = false;
};

size_t AppendHeader(char* data, size_t size, size_t count, void* out) {
  HeaderSink& sink = *static_cast<HeaderSink*>(out);
  std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") sink.block.clear();
  sink.block += Text(line);
  bool interim = Mid(sink.block, 10, 1) == "1";
  if (sink.endWithHeaders && line == "\r\n" && !interim) return 0;
  return size * count;
}

struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
  bool Add(const Text& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) return false;
    list = grown;
    return true;
  }
};

struct Transfer {
  Text origin;                // "http://host:port"
  Text object;                // path and query as the caller wrote them
  std::vector<Text> headers;  // header lines in the order they go out
  bool http10 = false;
  bool head = false;
  const Bytes* body = nullptr;  // sent as a POST body; null: none
  bool cookieStore = true;
  bool followRedirects = true;
  Text proxy;  // curl's form, "" for a direct connection
};

// Control bytes (and the space, where asked) as %XX: they cannot stand in a
// request line or a header value, and a line break there would start a
// header line of the sender's choosing.
Text EscapeControlBytes(const Text& text, bool space) {
  static const char kHex[] = "0123456789ABCDEF";
  Text out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || (space && c == 0x20)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The object goes out byte for byte, code page 936 bytes included; only
// bytes that cannot stand in a request line (controls, space) are escaped.
Text RequestLineTarget(const Text& object) { return EscapeControlBytes(object, true); }

bool IsCookieLine(const Text& line) { return AsciiLower(Left(line, 7)) == "cookie:"; }

struct Hop {
  Bytes body;
  Text block;
  long status = 0;
  Text location;  // absolute address of a redirect, "" when none
};

// One request and its answer, on a fresh handle; a failure shows as a short
// or empty body.
Hop PerformOnce(const Transfer& transfer, const Text& url, const Text& target, const HeaderList& headers,
                const Bytes* body) {
  Hop hop;
  CookieStore& store = CookieStore::Instance();  // also initialises curl, once
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return hop;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (!target.empty()) curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Credentials of a URL go out only when the server asks for them.
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, transfer.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  // Empty: no proxy at all, whatever the environment says.
  curl_easy_setopt(curl, CURLOPT_PROXY, transfer.proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs.load());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs.load());
  if (transfer.cookieStore && store.Share() != nullptr) {
    curl_easy_setopt(curl, CURLOPT_SHARE, store.Share());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  }
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body->data());
    if (transfer.head) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "HEAD");
  } else if (transfer.head) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop.body);
  HeaderSink sink;
  sink.endWithHeaders = transfer.head && body != nullptr;
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &AppendHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
  CURLcode result = AbortableTransfer::Run(curl, requestAbort);
  if (result == CURLE_OK || (sink.endWithHeaders && result == CURLE_WRITE_ERROR)) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &hop.status);
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    if (location != nullptr) hop.location = Text(location);
  }
  curl_easy_cleanup(curl);
  hop.block = sink.block;
  return hop;
}

// Runs the request and follows its redirects. Redirects are followed here,
// not by curl, because the first object must go out exactly as written,
// which curl does only through a request target of its own. Returns the
// body of the last answer and its raw header block.
Bytes Perform(const Transfer& transfer, Text* headerBlock) {
  Text url = transfer.origin + RequestLineTarget(Replace(transfer.object, "#", "%23"));
  // Through a proxy a plain request names the whole address.
  Text target = RequestLineTarget(
      (!transfer.proxy.empty() && Left(transfer.origin, 5) == "http:" ? transfer.origin : Text()) + transfer.object);
  const Bytes* body = transfer.body;
  bool cookies = true;
  Hop hop;
  for (long hops = 0;; ++hops) {
    if (Aborted()) return Bytes();
    HeaderList headers;
    for (const Text& line : transfer.headers) {
      if ((cookies || !IsCookieLine(line)) && !headers.Add(line)) return Bytes();
    }
    hop = PerformOnce(transfer, url, target, headers, body);
    bool redirect =
        hop.status == 301 || hop.status == 302 || hop.status == 303 || hop.status == 307 || hop.status == 308;
    if (!transfer.followRedirects || !redirect || hop.location.empty() || hops >= kMaxRedirects) break;
    // A POST turns into a GET, as browsers do; 307 and 308 keep it.
    if (hop.status <= 303) body = nullptr;
    // The caller's cookies are for the host the caller named only.
    if (UrlHost(hop.location, true) != UrlHost(url, true)) cookies = false;
    url = hop.location;
    target.clear();
  }
  if (Aborted()) return Bytes();
  if (headerBlock != nullptr) *headerBlock = hop.block.size() < kHeaderBufferSize ? hop.block : Text();
  return hop.body;
}

// The cookies a response sets, "a=1; b=2", from its normalised header block.
Text ResponseCookies(const Text& headers) {
  Text cookies;
  for (const Text& line : Split(headers, "\r\n")) {
    if (!Contains(line, "Set-Cookie")) continue;
    Text cookie = Contains(line, ";") ? Trim(TextBetween(line, "Set-Cookie:", ";"))
                                      : Trim(Replace(line, "Set-Cookie:", "", true));
    cookies += cookie + "; ";
  }
  return Left(cookies, static_cast<int>(cookies.size()) - 2);
}

// The caller's extra headers completed with the defaults; each test looks
// at the block as it stands at that moment.
Text CompleteHeaders(Text block, const Text& url, const Text& cookies) {
  if (block.empty()) {
    block = "Accept: */*";
  } else if (!Contains(block, "Accept:")) {
    block += "\r\nAccept: */*";
  }
  // The address as passed, but a line break in it must not end the line.
  if (!Contains(block, "Referer:")) block += "\r\nReferer: " + EscapeControlBytes(url, false);
  if (!Contains(block, "Accept-Language:")) block += "\r\nAccept-Language: zh-cn";
  if (!Contains(block, "Content-Type:")) block += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (!cookies.empty()) block += "\r\nCookie: " + cookies;
  return block;
}

void AddSilencers(std::vector<Text>& headers) {
  for (const char* name : {"Accept:", "Expect:", "Proxy-Connection:"}) headers.emplace_back(name);
}

}  // namespace

HttpTimeouts DefaultHttpTimeouts() { return kDefaultTimeouts; }

void SetHttpTimeouts(HttpTimeouts timeouts) {
  connectTimeoutMs = timeouts.connectMs;
  totalTimeoutMs = timeouts.totalMs;
}

void SetRequestAbort(RequestAbort* abort) { requestAbort = abort; }

void ClearCookieStore() {
  CURLSH* share = CookieStore::Instance().Share();
  CURL* curl = curl_easy_init();
  if (share == nullptr || curl == nullptr) {
    curl_easy_cleanup(curl);
    return;
  }
  curl_easy_setopt(curl, CURLOPT_SHARE, share);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(curl);
}

Bytes HttpRequest(const Text& url, const HttpOptions& options) {
  int method = options.method < 0 || options.method > 2 ? 0 : options.method;
  bool secure = AsciiLower(Left(url, 5)) == "https";

  Text extra = options.extraHeaders != nullptr ? *options.extraHeaders : Text();
  // A User-Agent line of the caller is the agent and goes out where the
  // caller put it; otherwise the default one follows the block.
  bool agentInBlock = Contains(extra, "User-Agent:", true);

  Transfer transfer;
  int port = UrlPort(url);
  // Port 0 is no port: the scheme's own, as WinInet takes it. The scheme's
  // own port is not written, so a proxy sees the address in its usual form.
  bool ownPort = port == 0 || port == (secure ? 443 : 80);
  transfer.origin =
      Text(secure ? "https://" : "http://") + UrlHost(url, false) + (ownPort ? Text() : ":" + IntText(port));
  transfer.object = UrlPath(url);
  transfer.cookieStore = options.cookies == nullptr;
  transfer.followRedirects = !options.noRedirect;
  if (!options.proxy.empty()) transfer.proxy = "http://" + options.proxy;

  Text cookies = options.cookies != nullptr ? *options.cookies : Text();
  Text block = CompleteHeaders(extra, url, cookies);
  if (options.extraHeaders != nullptr) *options.extraHeaders = block;

  Bytes localBody;
  Bytes& body = options.body != nullptr ? *options.body : localBody;
  if (method != 0) {
    if (body.empty()) body = options.formText.bytes();
    transfer.head = method == 2;
    // A HEAD without a body goes out bare, with no Content-Length.
    if (method == 1 || !body.empty()) transfer.body = &body;
  }

  for (const Text& line : Split(block, "\r\n")) transfer.headers.push_back(line);
  if (!agentInBlock) transfer.headers.push_back(Text("User-Agent: ") + kDefaultAgent);
  AddSilencers(transfer.headers);

  Text headerBlock;
  Bytes result = Perform(transfer, &headerBlock);

  headerBlock = Replace(headerBlock, "Set-Cookie", "Set-Cookie", true);
  if (options.responseHeaders != nullptr) *options.responseHeaders = headerBlock;
  Text responseCookies = ResponseCookies(headerBlock);
  if (options.cookies != nullptr) MergeCookies(*options.cookies, responseCookies);
  if (options.responseCookies != nullptr) *options.responseCookies = responseCookies;
  return result;
}

std::string FetchText(const Text& url) { return Utf8FromBytes(HttpRequest(url)); }

Bytes HttpGetBytes(const Text& url) {
  if (url.empty()) return Bytes();
  Text address = url;
  int hash = Find(address, "#");
  if (hash > 0) address = Left(address, hash - 1);

  // Scheme, authority (user, password, host, port) and object, as the
  // platform takes a URL apart; anything else is no request.
  int schemeEnd = Find(address, "://");
  if (schemeEnd < 0) return Bytes();
  Text scheme = AsciiLower(Left(address, schemeEnd - 1));
  if (scheme != "http" && scheme != "https") return Bytes();
  Text rest = Mid(address, schemeEnd + 3);
  int slash = Find(rest, "/");
  int query = Find(rest, "?");
  int objectStart = slash < 0 || (query > 0 && query < slash) ? query : slash;
  Transfer transfer;
  transfer.origin = scheme + "://" + (objectStart > 0 ? Left(rest, objectStart - 1) : rest);
  transfer.object = objectStart > 0 ? Mid(rest, objectStart) : Text("/");
  if (Left(transfer.object, 1) != "/") transfer.object = "/" + transfer.object;

  CURLU* parts = curl_url();
  if (parts == nullptr) return Bytes();
  bool parsed = curl_url_set(parts, CURLUPART_URL, (transfer.origin + "/").c_str(), 0) == CURLUE_OK;
  curl_url_cleanup(parts);
  if (!parsed) return Bytes();

  transfer.http10 = true;
  transfer.headers = {"Accept: */*", Text("User-Agent: ") + kPlatformAgent};
  AddSilencers(transfer.headers);
  return Perform(transfer, nullptr);  // on the process's one cookie store
}
