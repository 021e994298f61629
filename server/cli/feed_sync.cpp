#include "server/cli/feed_sync.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "server/api/service.h"
#include "server/cli/command.h"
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
constexpr long kConnectSeconds = 10;
constexpr long kTransferSeconds = 30;

struct Transfer {
  std::string body;
  bool tooLarge = false;
  const std::atomic<bool>* cancel = nullptr;
};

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

FeedAnswer Fetch(const std::string& url, const std::atomic<bool>* cancel) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return {"", "libcurl failed to start"};
  Transfer transfer;
  transfer.cancel = cancel;
  char message[CURL_ERROR_SIZE] = "";
  const std::string referer = SiteOf(url);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferSeconds);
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
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
    return {"", "the answer of " + url + " is larger than " + std::to_string(kMostFeedBytes >> 20) + " MB"};
  if (rc != CURLE_OK)
    return {"", "cannot fetch " + url + ": " + (message[0] ? std::string(message) : curl_easy_strerror(rc))};
  if (status != 200) return {"", "cannot fetch " + url + ": HTTP status " + std::to_string(status)};
  return {std::move(transfer.body), ""};
}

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

SyncOutcome SyncDraws(Store& store, const std::string& answer) {
  SyncOutcome outcome;
  FeedRead feed = ReadDrawFeed(answer);
  if (!feed.error.empty()) {
    outcome.error = "the feed is not sound: " + feed.error;
    return outcome;
  }
  if (feed.draws.empty()) return outcome;
  // A second writer (another instance of a cluster, an operator) may come
  // between the look and the write; the store then refuses the write and
  // this looks again at what the other left.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::vector<Draw> rows = store.LoadDraws();
    const int latestIssue = rows.empty() ? 0 : rows.back().issue;
    std::vector<Draw> stored = KeepSoundDraws(std::move(rows), [](const Draw&, const std::string&) {});
    const std::vector<DrawPrizes> prizes =
        store.LoadPrizes(feed.draws.front().draw.issue, feed.draws.back().draw.issue);
    SyncPlan plan = PlanSync(stored, prizes, feed.draws);
    if (!plan.error.empty()) {
      outcome.error = plan.error;
      return outcome;
    }
    if (plan.Empty()) return outcome;
    if (!store.AddFeed(latestIssue, plan.added, plan.prizes)) continue;
    if (!plan.added.empty()) {
      stored.insert(stored.end(), plan.added.begin(), plan.added.end());
      RecordNextPick(store, stored, kLibraryMonths);
    }
    outcome.added = std::move(plan.added);
    outcome.filled = std::move(plan.filled);
    return outcome;
  }
  outcome.error = "other writers kept changing the draws; nothing was written";
  return outcome;
}

std::string SyncReport(const SyncOutcome& outcome) {
  std::string text;
  for (const Draw& draw : outcome.added)
    text += "added draw " + std::to_string(draw.issue) + " of " + draw.date + ": " + DrawText(draw) + "\n";
  for (int issue : outcome.filled) text += "filled the prizes of draw " + std::to_string(issue) + "\n";
  if (text.empty()) text = "nothing new: the stored draws and prizes are current\n";
  return text;
}

FeedFollower::FeedFollower(Store& store, std::string url, int testSeconds)
    : store_(store), url_(std::move(url)), testSeconds_(testSeconds), thread_([this] { Run(); }) {}

FeedFollower::~FeedFollower() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool FeedFollower::SyncOnce() {
  try {
    FeedAnswer answer = ReadFeedSource(url_, &stopping_);
    if (stopping_) return true;
    if (!answer.error.empty()) {
      std::fprintf(stderr, "draw feed: %s; trying again later\n", Shown(answer.error).c_str());
      return false;
    }
    SyncOutcome outcome = SyncDraws(store_, answer.body);
    if (!outcome.error.empty()) {
      std::fprintf(stderr, "draw feed: %s; nothing was written, trying again later\n", Shown(outcome.error).c_str());
      return false;
    }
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
    if (!stopping_) ServerMetrics().FeedSync(synced, int64_t(std::time(nullptr)));
    int64_t seconds = testSeconds_;
    if (seconds <= 0) {
      std::string latestDate;
      try {
        auto draws = store_.LoadDraws();
        if (!draws.empty()) latestDate = draws.back().date;
      } catch (const std::exception&) {
      }
      seconds = SecondsToNextSync(int64_t(std::time(nullptr)), latestDate);
      if (!synced) seconds = std::min(seconds, kDrawEveningSyncSeconds);
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_.load(); });
  }
}

}  // namespace qx::cli
