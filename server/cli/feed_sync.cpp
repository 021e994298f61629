/*
 * Fetches the draw feed over http(s) with libcurl, or reads it from a saved file, and merges it
 * into the store. Fetch runs its own redirect loop with one easy handle per hop, and follows a
 * Location only when SameSite allows it. For each hop, Collect and Progress share a Transfer that
 * caps the body and watches the cancel flag. SyncDraws parses the answer, plans it against the
 * stored draws and prizes, and writes with AddFeed, looking again up to five times when another
 * writer got in first. FeedFollower calls SyncOnce on its own thread from construction, sleeps on
 * a condition variable between turns, and stops when its destructor sets stopping_.
 */
#include "server/cli/feed_sync.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "server/api/service.h"
#include "server/cli/command.h"
#include "server/core/draw_rules.h"
#include "server/core/figures.h"
#include "server/core/ticket_check.h"
#include "server/http/metrics.h"

namespace qx::cli {

namespace {

// What a browser sends: some publishers answer other agents with a page of
// their own instead of the list.
const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";
// CURLOPT_TIMEOUT covers a whole request, so each hop of the redirect loop gets its own 30
// seconds.
constexpr long kConnectSeconds = 10;
constexpr long kTransferSeconds = 30;

// Per-hop state that Collect and Progress reach through libcurl's user pointers. tooLarge lets
// Fetch tell the size cap apart from other write failures.
struct Transfer {
  std::string body;
  bool tooLarge = false;
  const std::atomic<bool>* cancel = nullptr;
};

// libcurl's write callback. Returning fewer bytes than it was given makes curl_easy_perform fail.
// For example, with 1,000 bytes held and a chunk of 200, it stops only if 1,200 is above
// kMostFeedBytes.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer->body.size() + bytes > kMostFeedBytes) {
    transfer->tooLarge = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// A nonzero return aborts the transfer. It is only called because Fetch sets CURLOPT_NOPROGRESS to
// 0.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

// "https://host:port/" of a URL: the page a browser came from.
std::string SiteOf(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t path = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, path) + "/";
}

bool IsUrl(const std::string& source) { return source.starts_with("http://") || source.starts_with("https://"); }

constexpr int kMostRedirects = 3;

struct Place {
  std::string scheme, host;
  long port = 0;
};

// The scheme, host and port (the scheme's own when none is given) of an
// absolute http(s) URL, or nullopt.
std::optional<Place> PlaceOf(const std::string& url) {
  // Lowercasing the scheme and host makes SameSite's comparisons case-insensitive.
  // CURLU_DEFAULT_PORT yields 443 or 80 when the URL names no port.
  CURLU* parsed = curl_url();
  if (!parsed) return std::nullopt;
  std::optional<Place> place;
  char *scheme = nullptr, *host = nullptr, *port = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    place = Place{scheme, host, std::strtol(port, nullptr, 10)};
    for (std::string* text : {&place->scheme, &place->host})
      std::transform(text->begin(), text->end(), text->begin(), [](unsigned char c) { return std::tolower(c); });
    // Other schemes, such as ftp, parse but give nullopt.
    if (place->scheme != "http" && place->scheme != "https") place.reset();
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parsed);
  return place;
}

// A redirect of the feed is followed only where the feed itself is: http(s)
// on its host, at its port or the scheme's own (http to https). Anywhere
// else a hostile or broken feed could make this server read a service of
// its own network and print the answer.
bool SameSite(const Place& feed, const Place& target) {
  const long ownPort = target.scheme == "https" ? 443 : 80;
  return target.host == feed.host && (target.port == feed.port || target.port == ownPort);
}

FeedAnswer Fetch(const std::string& url, const std::atomic<bool>* cancel) {
  // curl_global_init is not thread-safe, and both the command and the follower thread reach this
  // point.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::optional<Place> feed = PlaceOf(url);
  if (!feed) return {"", "cannot fetch " + url + ": not an http(s) address"};
  const std::string referer = SiteOf(url);
  std::string current = url;
  // redirects counts the hops already followed. With kMostRedirects at 3, the fourth redirect
  // answer ends in an error, so there are at most four requests.
  for (int redirects = 0;; ++redirects) {
    CURL* curl = curl_easy_init();
    if (!curl) return {"", "libcurl failed to start"};
    Transfer transfer;
    transfer.cancel = cancel;
    // An empty buffer after a failure falls back to curl_easy_strerror below.
    char message[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    // The follower runs on its own thread, where libcurl's signal-based timeouts must not be used.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // With following off, CURLINFO_REDIRECT_URL reports the target instead of libcurl going there.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // followed below, where SameSite allows
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferSeconds);
    // This stops early when a Content-Length already announces too much. Collect covers answers
    // that announce no length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMostFeedBytes));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // whatever this libcurl can decode
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_REFERER, referer.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    struct curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json, text/javascript, */*; q=0.01");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    // location belongs to the handle, so it is copied into next before curl_easy_cleanup.
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    const std::string next = location ? location : "";
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // This is checked before rc because a stop by Collect shows up as a write error.
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
      return {"", "the answer of " + url + " is larger than " + std::to_string(kMostFeedBytes >> 20) + " MB"};
    if (rc != CURLE_OK)
      return {"", "cannot fetch " + url + ": " + (message[0] ? std::string(message) : curl_easy_strerror(rc))};
    // A 3xx answer without a Location falls through to the status check and fails there.
    if (status >= 300 && status < 400 && !next.empty()) {
      // The target is the feed's word: quoted short (and escaped where printed).
      const std::string shown = QuotedFromFeed(next);
      const std::optional<Place> target = PlaceOf(next);
      if (!target || !SameSite(*feed, *target))
        return {"", "cannot fetch " + url + ": it redirects off its host, to " + shown + "; not followed"};
      if (redirects == kMostRedirects)
        return {"", "cannot fetch " + url + ": more than " + std::to_string(kMostRedirects) + " redirects"};
      current = next;
      continue;
    }
    // Any final status other than 200 fails, including other 2xx codes.
    if (status != 200) return {"", "cannot fetch " + url + ": HTTP status " + std::to_string(status)};
    return {std::move(transfer.body), ""};
  }
}

// The read asks for one byte beyond the cap. A gcount of kMostFeedBytes is accepted, while
// kMostFeedBytes + 1 means the file is larger.
FeedAnswer ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {"", "cannot read " + path};
  std::string body(kMostFeedBytes + 1, '\0');
  file.read(body.data(), std::streamsize(body.size()));
  body.resize(size_t(file.gcount()));
  if (body.size() > kMostFeedBytes)
    return {"", path + " is larger than " + std::to_string(kMostFeedBytes >> 20) + " MB"};
  return {std::move(body), ""};
}

}  // namespace

FeedAnswer ReadFeedSource(const std::string& source, const std::atomic<bool>* cancel) {
  return IsUrl(source) ? Fetch(source, cancel) : ReadFile(source);
}

SyncOutcome SyncDraws(Store& store, const std::string& answer, const std::string& today) {
  SyncOutcome outcome;
  FeedRead feed = ReadDrawFeed(answer);
  if (!feed.error.empty()) {
    outcome.error = "the feed is not sound: " + feed.error;
    return outcome;
  }
  // An empty feed is a success with nothing to add or fill.
  if (feed.draws.empty()) return outcome;
  // A second writer (another instance of a cluster, an operator) may come
  // between the look and the write; the store then refuses the write and
  // this looks again at what the other left.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // latestIssue comes from the raw rows, before filtering. AddFeed uses it to notice another
    // writer, and returns false when the store has moved on.
    std::vector<Draw> rows = store.LoadDraws();
    const int latestIssue = rows.empty() ? 0 : rows.back().issue;
    // Stored rows that KeepSoundDraws rejects are dropped without a report, because the callback
    // does nothing.
    std::vector<Draw> stored = KeepSoundDraws(std::move(rows), [](const Draw&, const std::string&) {});
    // From the draw before the feed's first: its pool sets the cap of 一等奖.
    int from = feed.draws.front().draw.issue;
    // The last stored issue below the feed's first wins. For example, with stored 101 to 105 and a
    // feed starting at 104, from is 103. If no stored issue is lower, from stays at 104.
    for (const Draw& draw : stored)
      if (draw.issue < feed.draws.front().draw.issue) from = draw.issue;
    const std::vector<DrawPrizes> prizes = store.LoadPrizes(from, feed.draws.back().draw.issue);
    SyncPlan plan = PlanSync(stored, prizes, feed.draws, today);
    if (!plan.error.empty()) {
      outcome.error = plan.error;
      return outcome;
    }
    // skipped is replaced on each attempt, so it always reflects the latest plan.
    outcome.skipped = std::move(plan.skipped);
    if (plan.Empty()) return outcome;
    if (!store.AddFeed(latestIssue, plan.added, plan.prizes)) continue;
    // The new draws are inserted in issue order, so RecordNextPick sees the draws as now stored
    // without a reload.
    if (!plan.added.empty()) {
      for (const Draw& draw : plan.added)
        stored.insert(std::lower_bound(stored.begin(),
                                       stored.end(),
                                       draw.issue,
                                       [](const Draw& d, int issue) { return d.issue < issue; }),
                      draw);
      RecordNextPick(store, stored, kLibraryMonths);
    }
    outcome.added = std::move(plan.added);
    outcome.filled = std::move(plan.filled);
    return outcome;
  }
  // Clearing outcome drops the last plan's skipped list, so only the error reaches the caller.
  outcome = {};
  outcome.error = "other writers kept changing the draws; nothing was written";
  return outcome;
}

std::string SyncReport(const SyncOutcome& outcome) {
  std::string text;
  for (const Draw& draw : outcome.added)
    text += "added draw " + std::to_string(draw.issue) + " of " + draw.date + ": " + DrawText(draw) + "\n";
  for (int issue : outcome.filled) text += "filled the prizes of draw " + std::to_string(issue) + "\n";
  // The skipped draws do not count here, so the report can say "nothing new" while skips are
  // listed elsewhere.
  if (text.empty()) text = "nothing new: the stored draws and prizes are current\n";
  return text;
}

// thread_ is declared last, so the store, url and flag are set before Run starts.
FeedFollower::FeedFollower(Store& store, std::string url, int testSeconds)
    : store_(store), url_(std::move(url)), testSeconds_(testSeconds), thread_([this] { Run(); }) {}

FeedFollower::~FeedFollower() {
  {
    // Setting the flag under the mutex means Run cannot check the predicate, miss the change, and
    // then sleep through notify_all.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool FeedFollower::SyncOnce() {
  try {
    // Passing the flag lets the destructor cut a running transfer through Progress.
    FeedAnswer answer = ReadFeedSource(url_, &stopping_);
    // A transfer cut by stopping is not logged or counted as a failure.
    if (stopping_) return true;
    if (!answer.error.empty()) {
      std::fprintf(stderr, "draw feed: %s; trying again later\n", Shown(answer.error).c_str());
      return false;
    }
    SyncOutcome outcome = SyncDraws(store_, answer.body, ChinaToday(int64_t(std::time(nullptr))));
    if (!outcome.error.empty()) {
      std::fprintf(stderr, "draw feed: %s; nothing was written, trying again later\n", Shown(outcome.error).c_str());
      return false;
    }
    for (const std::string& skipped : outcome.skipped)
      std::fprintf(stderr, "draw feed: skipped %s\n", Shown(skipped).c_str());
    // Changes are logged line by line. Each line gets the "draw feed:" prefix.
    if (!outcome.added.empty() || !outcome.filled.empty()) {
      std::string report = SyncReport(outcome);
      for (size_t start = 0; start < report.size();) {
        const size_t end = report.find('\n', start);
        std::fprintf(stderr, "draw feed: %s\n", report.substr(start, end - start).c_str());
        start = end + 1;
      }
    }
    return true;
  } catch (const std::exception& e) {
    // The database busy or gone for a moment: serving goes on, the next
    // turn tries again.
    std::fprintf(stderr, "draw feed: %s; trying again later\n", Shown(e.what()).c_str());
    return false;
  }
}

void FeedFollower::Run() {
  while (!stopping_) {
    const bool synced = SyncOnce();
    // No metric is recorded for a turn that was interrupted by stopping.
    if (!stopping_) ServerMetrics().FeedSync(synced, int64_t(std::time(nullptr)));
    int64_t seconds = testSeconds_;
    // The wait comes from the schedule and the latest stored date. latestDate stays empty when the
    // store cannot be read.
    if (seconds <= 0) {
      std::string latestDate;
      try {
        auto draws = store_.LoadDraws();
        if (!draws.empty()) latestDate = draws.back().date;
      } catch (const std::exception&) {
      }
      seconds = SecondsToNextSync(int64_t(std::time(nullptr)), latestDate);
      // After a failure, the next try comes no later than kDrawEveningSyncSeconds.
      if (!synced) seconds = std::min(seconds, kDrawEveningSyncSeconds);
    }
    std::unique_lock lock(mutex_);
    // The predicate ends the wait at once if stopping_ is already set, and it also guards against
    // spurious wakeups.
    wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_.load(); });
  }
}

}  // namespace qx::cli
