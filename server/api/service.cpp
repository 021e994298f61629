// The client's routes and the answers that need no member: past draws and
// recommendations (cached per depth), discovery, the notice and the pages.
#include "server/api/service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <span>
#include <thread>

#include "server/api/pages.h"

namespace qx {

namespace {

std::shared_ptr<const std::string> Shared(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// Marks the rendered page as HTML in UTF-8, replacing the content type that Text gave.
HttpResponse Page(Html page) {
  HttpResponse response = Text(std::move(page).str());
  response.contentType = "text/html; charset=utf-8";
  return response;
}

// Formats now as a UTC day, YYYY-MM-DD; the 16-byte buffer holds those ten characters and the
// terminator.
std::string UtcDay(std::time_t now = std::time(nullptr)) {
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
  return buffer;
}

// sc: a whole number of months; anything else asks for the default library.
std::optional<int> ParseMonths(const std::optional<std::string>& sc) {
  // Four digits at most keep the sum below 10000; "12" gives 12, while "", "-3", "1a" and "0" give
  // nullopt.
  if (!sc || sc->empty() || sc->size() > 4) return std::nullopt;
  int months = 0;
  for (char c : *sc) {
    if (c < '0' || c > '9') return std::nullopt;
    months = months * 10 + (c - '0');
  }
  if (months < 1) return std::nullopt;
  return months;
}

// "4.2", "10.0.3": up to four numbers of up to four digits. Anything else is
// counted as "other", so made-up names cannot add rows.
bool LooksLikeVersion(std::string_view version) {
  // digits is the length of the current run and numbers the count of runs: "4.2" passes, while
  // "4..2", ".4", "4.", "12345" and the empty string fail.
  int numbers = 0, digits = 0;
  for (char c : version) {
    if (c == '.') {
      if (digits == 0) return false;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (digits++ == 0) ++numbers;
      if (digits > 4) return false;
    } else {
      return false;
    }
  }
  return digits > 0 && numbers <= 4;
}

constexpr int kStartDays = 90;   // per-day start counts kept; older ones fold into months
constexpr int kTidyBatch = 500;  // rows removed per refresh, so no call holds the database long

}  // namespace

// Draws and the answers computed from them; replaced as a whole when draws
// are added, which drops every cached answer with it.
struct Service::DrawState {
  std::vector<Draw> draws;
  int targetIssue = 0;
  // Guards only the two caches; draws and targetIssue are set before the state is published and
  // only read after.
  mutable std::mutex mutex;
  mutable std::unordered_map<int, std::shared_ptr<const std::string>> past;
  mutable std::unordered_map<int, std::shared_ptr<const std::string>> recommendations;

  std::span<const Draw> Window(int months) const {
    size_t start = WindowStart(draws, months);
    return std::span<const Draw>(draws).subspan(start);
  }
};

// With code ab the link ends in /soft/ab/ab4.2.zip.
std::string DefaultNotice(const std::string& siteUrl, const std::string& productCode) {
  return "Qalmor双色球荐号器 最新版本v4.2，修正了已知问题。下载地址：" + siteUrl + "/soft/" + productCode + "/" +
         productCode + "4.2.zip。";
}

void RecordNextPick(Store& store, const std::vector<Draw>& draws, int months) {
  if (draws.empty()) return;
  int target = NextIssue(draws.back());
  store.RecordPick(target, months, FeaturedPick(draws, months, target));
}

size_t SeedDraws(Store& store, int pickMonths) {
  // A nonzero second part of the draws version counts as draws present, so nothing is added.
  if (store.DrawsVersion().second > 0) return 0;
  std::optional<CsvError> error;
  std::vector<Draw> draws = ParseDrawsCsv(BundledCsv(), error);
  if (error) throw StoreError("bundled history, line " + std::to_string(error->line) + ": " + error->reason);
  try {
    store.AddDraws(draws);
  } catch (const StoreError&) {
    // Another instance on the same database seeded it a moment earlier.
    if (store.DrawsVersion().second > 0) return 0;
    throw;
  }
  // Only an instance whose AddDraws succeeded records the next pick.
  RecordNextPick(store, draws, pickMonths);
  return draws.size();
}

// A hashingAtOnce of zero or less means one Argon2 run per core; hardware_concurrency may report
// 0, hence the floor of 1.
Service::Service(Store& store, ServiceOptions options)
    : store_(store),
      options_(std::move(options)),
      hashing_(options_.hashingAtOnce > 0 ? options_.hashingAtOnce
                                          : int(std::max(1u, std::thread::hardware_concurrency())),
               options_.hashingQueue) {
  statsPrefix_ = "/soft/" + options_.productCode + "/" + options_.productCode;
  Refresh();
}

Service::~Service() = default;

std::vector<Route> Service::Routes() {
  const std::string soft = "/soft/" + options_.productCode;
  // Adapts a member handler to the route's Call signature; the closures capture this, so the
  // Service must outlive the routes.
  auto plain = [this](HttpResponse (Service::*handler)(const HttpRequest&, const Query&)) {
    return [this, handler](const Call& call) -> std::optional<HttpResponse> {
      return (this->*handler)(call.request, call.query);
    };
  };
  return {
      {soft + "/php/index.php", false, Blocking::kWithAccount, plain(&Service::DrawsOrRecommendation)},
      {"/payjs/fh.php", false, Blocking::kNo, plain(&Service::Discovery)},
      {soft + "/bbxx_win.php", false, Blocking::kNo, plain(&Service::Notice)},
      {soft + "/php/ycjg.php", false, Blocking::kYes, plain(&Service::Forecast)},
      {soft + "/php/jj.php", false, Blocking::kYes, plain(&Service::Prizes)},
      {"/payjs/dl.php", false, Blocking::kYes, plain(&Service::Login), "cw"},
      {"/payjs/zc.php", false, Blocking::kYes, plain(&Service::Change)},
      // /soft/qamrotix/qamrotixVERSION.html; another name under the prefix
      // goes on to the downloads folder.
      {statsPrefix_, true, Blocking::kYes, [this](const Call& call) { return StatisticsPage(call.path); }},
  };
}

void Service::Refresh() {
  // LoadDraws and the setting reads touch the database, so they run outside stateMutex_; only the
  // comparison and the pointer swaps hold it, and readers never wait on the store.
  auto version = store_.DrawsVersion();
  bool changed;
  {
    std::lock_guard lock(stateMutex_);
    changed = version != drawsVersion_;
  }
  if (changed) LoadDraws();
  auto notice = store_.Setting("notice");
  auto discovery = store_.Setting("discovery");
  {
    std::lock_guard lock(stateMutex_);
    notice_ = Shared(notice ? *notice : DefaultNotice(options_.siteUrl, options_.productCode));
    // No discovery setting answers "0"; a setting "x" answers "x*" followed by the product code.
    discovery_ = Shared(discovery ? *discovery + "*" + options_.productCode : std::string("0"));
  }
  std::time_t now = std::time(nullptr);
  // The cutoff is the UTC day 90 × 86400 = 7,776,000 seconds before now.
  store_.Tidy(now, UtcDay(now - kStartDays * 86400), kTidyBatch);
}

void Service::SetSiteUrl(const std::string& url) {
  options_.siteUrl = url;
  Refresh();
}

void Service::LoadDraws() {
  auto state = std::make_shared<DrawState>();
  // Read before the draws: draws added in between leave drawsVersion_ behind the store, so the
  // next Refresh loads again.
  auto version = store_.DrawsVersion();
  // Rejected stored draws are logged to stderr and left out of the state.
  state->draws = KeepSoundDraws(store_.LoadDraws(), [](const Draw& draw, const std::string& reason) {
    std::fprintf(stderr, "ignoring stored draw %d: %s\n", draw.issue, reason.c_str());
  });
  if (!state->draws.empty()) {
    state->targetIssue = NextIssue(state->draws.back());
    RecordNextPick(store_, state->draws, options_.defaultMonths);
  }
  int span = 1;
  if (!state->draws.empty()) {
    const std::string& first = state->draws.front().date;
    const std::string& last = state->draws.back().date;
    // Calendar months counted inclusively from the YYYY-MM prefixes of the dates: 2003-02 to
    // 2024-05 gives 21 × 12 + 3 + 1 = 256.
    span = (std::stoi(last.substr(0, 4)) - std::stoi(first.substr(0, 4))) * 12 +
           (std::stoi(last.substr(5, 2)) - std::stoi(first.substr(5, 2))) + 1;
  }
  // The release increment pairs with the acquire load in DrawsOrRecommendation, so a thread that
  // sees the new generation drops its copies.
  std::lock_guard lock(stateMutex_);
  draws_ = std::move(state);
  drawsVersion_ = version;
  historyMonths_.store(std::max(span, 1), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<const Service::DrawState> Service::Draws() {
  // A caller's copy keeps that state's draws alive after LoadDraws replaces it.
  std::lock_guard lock(stateMutex_);
  return draws_;
}

std::shared_ptr<const std::vector<Draw>> Service::SoundDraws() {
  static const std::vector<Draw> kNoDraws;
  auto state = Draws();
  // Before any load the pointer aims at a static empty vector and owns nothing; otherwise it
  // shares ownership of the whole state.
  if (!state) return std::shared_ptr<const std::vector<Draw>>(std::shared_ptr<void>(), &kNoDraws);
  return std::shared_ptr<const std::vector<Draw>>(state, &state->draws);
}

std::shared_ptr<const std::string> Service::CurrentNotice() {
  std::lock_guard lock(stateMutex_);
  return notice_;
}

std::string Service::LoggedTarget(std::string_view target) {
  std::string out;
  AppendLoggedTarget(out, target);
  return out;
}

void Service::AppendLoggedTarget(std::string& out, std::string_view target) {
  // Example: "/x?zh=bob&mm=pw&sc=12" is logged as "/x?zh=-&mm=-&sc=12"; other pieces keep at most
  // 64 bytes, and "%7Ah=bob" becomes "%7Ah=-".
  size_t q = target.find('?');
  if (q == std::string_view::npos) {
    out.append(target);
    return;
  }
  out.append(target.substr(0, q + 1));
  std::string_view query = target.substr(q + 1);
  bool first = true;
  // The first flag runs the loop once even for an empty query, so "/x?" stays "/x?".
  while (!query.empty() || first) {
    size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (!first) out += '&';
    first = false;
    size_t eq = piece.find('=');
    std::string_view rawKey = piece.substr(0, eq);
    // Keys are compared as the query parser reads them: "%7Ah" is "zh" too.
    const bool escaped = rawKey.find('%') != std::string_view::npos;
    const std::string decoded = escaped ? PercentDecode(rawKey) : std::string();
    std::string_view key = escaped ? std::string_view(decoded) : rawKey;
    if (key == "zh" || key == "mm" || key == "yqzh" || key == "txzh") {
      out.append(rawKey);
      out += "=-";
    } else {
      out.append(piece.substr(0, 64));
    }
    if (amp == std::string_view::npos) break;
  }
}

HttpResponse Service::Discovery(const HttpRequest&, const Query&) {
  // Copies the pointer under the lock because Refresh may swap it at any time.
  std::lock_guard lock(stateMutex_);
  HttpResponse response;
  response.body = discovery_;
  return response;
}

HttpResponse Service::Notice(const HttpRequest&, const Query&) {
  std::lock_guard lock(stateMutex_);
  HttpResponse response;
  response.body = notice_;
  return response;
}

HttpResponse Service::DrawsOrRecommendation(const HttpRequest& request, const Query& query) {
  int cap = options_.visitorMonths;
  int delayMs = 0;  // a slowed password check slows this answer too: its depth tells a right guess
  auto zh = QueryValue(query, "zh");
  // Only a nonempty zh is checked, never registering; a member found raises the cap to its depth,
  // and the delay holds whatever the status.
  if (zh && !zh->empty()) {
    try {
      Auth auth = Authenticate(query, request.clientAddress, false);
      if (auth.status == AuthStatus::kOk) cap = std::max(cap, auth.member.depthMonths);
      delayMs = auth.delayMs;
    } catch (const StoreError&) {
      // The database is held elsewhere: the answer from memory, at a
      // visitor's depth, beats a refusal.
    }
  }
  // sc=24 with a visitor cap of 12 gives 12 and a member of depth 36 gets 24; depths past
  // historyMonths_ collapse to it and share one cache key.
  int months = std::min({ParseMonths(QueryValue(query, "sc")).value_or(options_.defaultMonths),
                         cap,
                         kMostMonths,
                         historyMonths_.load(std::memory_order_relaxed)});
  bool recommend = QueryValue(query, "kz") == "2";

  // Each thread keeps its own copies of the answers it served, so the hot
  // path takes no lock and shares no reference count with other threads.
  struct ThreadAnswers {
    const Service* service = nullptr;
    uint64_t generation = 0;
    std::unordered_map<int, std::shared_ptr<const std::string>> past, recommendations;
  };
  thread_local ThreadAnswers local;
  // Read before the answer is fetched, so an answer taken while draws are replaced is filed under
  // the older generation and dropped on the next call.
  const uint64_t generation = generation_.load(std::memory_order_acquire);
  if (local.service != this || local.generation != generation) local = ThreadAnswers{this, generation, {}, {}};
  auto& localCache = recommend ? local.recommendations : local.past;
  HttpResponse response;
  response.delayMs = delayMs;
  if (auto hit = localCache.find(months); hit != localCache.end()) {
    response.body = hit->second;
    return response;
  }
  response = SharedAnswer(months, recommend);
  response.delayMs = delayMs;
  // A new string of the same text, so this thread's later hits share no count with other threads.
  if (response.body) localCache.emplace(months, Shared(*response.body));
  return response;
}

HttpResponse Service::SharedAnswer(int months, bool recommend) {
  auto state = Draws();
  HttpResponse response;
  // With no draws yet the answer is empty and nothing is cached.
  if (!state || state->draws.empty()) return Text("");
  std::unique_lock lock(state->mutex);
  auto& cache = recommend ? state->recommendations : state->past;
  auto it = cache.find(months);
  if (it != cache.end()) {
    response.body = it->second;
    return response;
  }
  // Computed outside the lock, so two threads missing one depth may both compute it; emplace keeps
  // the first entry, and this call returns its own body.
  lock.unlock();
  std::span<const Draw> window = state->Window(months);
  std::shared_ptr<const std::string> body;
  if (recommend) {
    Recommendation recommendation = Recommend(window, state->targetIssue);
    body = Shared(RecommendationAnswer(recommendation));
  } else {
    // The offset is where the window starts: 1000 draws with a 120-draw window give 880.
    body = Shared(PastDrawsAnswer(state->draws, state->draws.size() - window.size()));
  }
  lock.lock();
  cache.emplace(months, body);
  response.body = body;
  return response;
}

HttpResponse Service::Forecast(const HttpRequest&, const Query&) {
  auto state = Draws();
  std::vector<ForecastLine> lines;
  if (state) {
    const auto& draws = state->draws;
    for (size_t back = 0; back < 5 && back < draws.size(); ++back) {
      size_t i = draws.size() - 1 - back;
      ForecastLine line{draws[i], {}, false};
      // Any of the five latest draws shows a recorded pick; only the newest, lacking one, gets a
      // pick computed from the draws before it, and a lone draw leaves the list empty.
      if (auto recorded = store_.RecordedPick(draws[i].issue)) {
        line.pick = *recorded;
        line.recorded = true;
      } else if (back == 0) {
        std::span<const Draw> before(draws.data(), i);
        if (before.empty()) break;
        line.pick = FeaturedPick(before, options_.defaultMonths, draws[i].issue);
      } else {
        continue;  // older lines only for picks really issued
      }
      lines.push_back(line);
    }
  }
  return Page(ForecastPage(lines));
}

std::optional<HttpResponse> Service::StatisticsPage(std::string_view path) {
  // With prefix "/soft/ab/ab", "/soft/ab/ab4.2.html" names version "4.2"; at least one character
  // must sit between the prefix and ".html".
  if (path.size() <= statsPrefix_.size() + 5 || !path.ends_with(".html")) return std::nullopt;
  std::string_view version = path.substr(statsPrefix_.size(), path.size() - statsPrefix_.size() - 5);
  // Up to 16 letters, digits, '.', '-' or '_'; anything else counts nothing.
  bool sound = version.size() <= 16 && std::all_of(version.begin(), version.end(), [](char c) {
                 return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
               });
  if (!sound) return std::nullopt;
  // Counted as "other" unless it looks like a version; the page still shows the version as
  // written.
  store_.CountStart(LooksLikeVersion(version) ? std::string(version) : "other", UtcDay(), options_.versionsPerDay);
  return Page(qx::StatisticsPage(options_.productCode, std::string(version)));
}

}  // namespace qx
