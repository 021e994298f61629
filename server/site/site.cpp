#include "server/site/site.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "server/site/layout.h"
#include "server/site/site_pages.h"
#include "server/core/ticket_check.h"
#include "ssq/draw.h"
#include "ssq/ticket.h"

std::string_view MainWindowScreenshotPng();  // embedded at build time

namespace qx::site {

namespace {

HttpResponse Answer(std::string body, const char* contentType) {
  HttpResponse response = PlainText(std::move(body));
  response.contentType = contentType;
  return response;
}

// The stylesheet, icon and screenshot change only with the server's version.
HttpResponse Asset(std::string_view bytes, const char* contentType) {
  HttpResponse response = Answer(std::string(bytes), contentType);
  response.cacheControl = "public, max-age=3600";
  return response;
}

HttpResponse Page(Html html) { return Answer(std::move(html).str(), "text/html; charset=utf-8"); }

HttpResponse NotFound() {
  HttpResponse response = PlainText("not found");
  response.status = 404;
  return response;
}

// A whole number of 1..most, or nullopt.
std::optional<int> SmallNumber(const std::optional<std::string>& text, int most) {
  if (!text || text->empty() || text->size() > 9) return std::nullopt;
  int value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > most) return std::nullopt;
  return value;
}

// The values of a field of an HTML form (a query, or a body sent by POST),
// in order: "+" is a space, "%XX" a byte.
std::vector<std::string> FormValues(std::string_view form, std::string_view key, size_t most = 64) {
  std::vector<std::string> values;
  for (size_t start = 0; start <= form.size() && values.size() < most;) {
    size_t end = std::min(form.find('&', start), form.size());
    std::string_view pair = form.substr(start, end - start);
    start = end + 1;
    size_t eq = pair.find('=');
    if (PercentDecode(pair.substr(0, eq)) != key) continue;
    std::string value(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    std::replace(value.begin(), value.end(), '+', ' ');
    values.push_back(PercentDecode(value));
  }
  return values;
}

std::optional<std::string> FormValue(std::string_view form, std::string_view key) {
  auto values = FormValues(form, key, 1);
  if (values.empty()) return std::nullopt;
  return std::move(values.front());
}

std::string Joined(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& value : values) out += (out.empty() ? "" : " ") + value;
  return out;
}

// A page of the site: a browser reads it, so a refused request gets a page.
Route PageRoute(Route route) {
  route.page = true;
  return route;
}

// Run-time wheel searches at once, over the whole server: each holds a
// thread of the heavy lane for up to kWheelSearchSeconds, so a flood of
// them must never take the lane from the ticket check and the chart.
constexpr int kWheelSearches = 1;
constexpr double kWheelSearchSeconds = 2;
// The whole game with no filter is 1,107,568 bets; a download holds this many.
constexpr size_t kWheelDownloadBets = 200000;

const char* const kRecordPath = "/news/news.php";
const char* const kRecordClass = "81";

}  // namespace

Site::Site(Store& store, DrawsInForce& inForce, const std::string& productCode, int pickMonths,
           std::string downloadsFolder)
    : store_(store),
      inForce_(inForce),
      pickMonths_(pickMonths),
      softPath_("/soft/" + productCode + "/"),
      downloads_(std::move(downloadsFolder)),
      searches_(kWheelSearches) {
  Refresh();
}

RouteHandler Site::WithContext(HttpResponse (Site::*page)(const Query&, const SiteContext&)) {
  return [this, page](const Call& call) -> std::optional<HttpResponse> {
    // Held for the whole request: a refresh may replace them meanwhile.
    const auto draws = inForce_.SoundDraws();
    const auto notice = inForce_.CurrentNotice();
    // A form sent by POST is read like the query of a GET link.
    const SiteContext context{*draws,
                              notice ? std::string_view(*notice) : std::string_view{},
                              call.request.post ? call.request.form : call.rawQuery,
                              call.request.clientAddress,
                              pickMonths_};
    return (this->*page)(call.query, context);
  };
}

std::vector<Route> Site::Routes() {
  auto asset = [](std::string_view bytes, const char* contentType) {
    return [bytes, contentType](const Call&) -> std::optional<HttpResponse> { return Asset(bytes, contentType); };
  };
  const Blocking heavy = Blocking::kHeavy;
  return {
      PageRoute({.path = "/", .handler = WithContext(&Site::Home)}),
      // The record tallies every recorded pick against the whole history.
      PageRoute({.path = kRecordPath, .blocking = heavy, .handler = WithContext(&Site::Record)}),
      PageRoute({.path = "/news/80.html", .handler = WithContext(&Site::Rebates)}),
      // Pages worked out from the request cost CPU too: the heavy lane keeps a
      // flood of them from members and data requests (and refuses what it
      // has no room for). The trend chart needs no database, so it never
      // waits behind requests that do.
      PageRoute({.path = "/zst/", .blocking = heavy, .handler = WithContext(&Site::Trend)}),
      PageRoute({.path = "/zst", .blocking = heavy, .handler = WithContext(&Site::Trend)}),
      PageRoute({.path = "/kj/", .blocking = heavy, .handler = WithContext(&Site::TicketCheckPage), .form = true}),
      PageRoute({.path = "/kj", .blocking = heavy, .handler = WithContext(&Site::TicketCheckPage), .form = true}),
      PageRoute({.path = "/sx/", .blocking = heavy, .handler = WithContext(&Site::WheelTools), .form = true}),
      PageRoute({.path = "/sx", .blocking = heavy, .handler = WithContext(&Site::WheelTools), .form = true}),
      PageRoute(
          {.path = "/site.css", .blocking = Blocking::kNo, .handler = asset(Stylesheet(), "text/css; charset=utf-8")}),
      PageRoute({.path = "/favicon.svg", .blocking = Blocking::kNo, .handler = asset(FaviconSvg(), "image/svg+xml")}),
      PageRoute({.path = "/static/main_window.png",
                 .blocking = Blocking::kNo,
                 .handler = asset(MainWindowScreenshotPng(), "image/png")}),
      // The client's own endpoints under this folder are exact routes and come first.
      PageRoute({.path = softPath_,
                 .prefix = true,
                 .handler = [this](const Call& call) { return Download(call.path, call.request.range); }}),
  };
}

void Site::Refresh() {
  const auto draws = inForce_.SoundDraws();
  std::optional<DrawPrizes> latest;
  const int issue = draws->empty() ? 0 : draws->back().issue;
  if (issue)
    if (auto prizes = store_.LoadPrizes(issue, issue); !prizes.empty()) latest = std::move(prizes.front());
  std::lock_guard lock(latestMutex_);
  latestPrizes_ = std::move(latest);
  latestPrizesIssue_ = issue;
}

HttpResponse Site::Home(const Query&, const SiteContext& context) {
  HomeFacts facts;
  facts.softPath = softPath_;
  if (!context.draws.empty()) {
    facts.latest = context.draws.back();
    std::lock_guard lock(latestMutex_);
    // Prizes of a draw newer than the last read come with the next reload.
    if (latestPrizes_ && latestPrizes_->issue == facts.latest->issue) facts.latestPrizes = latestPrizes_;
    facts.drawCount = int(context.draws.size());
    facts.firstIssue = std::to_string(context.draws.front().issue);
    facts.lastIssue = std::to_string(context.draws.back().issue);
  }
  facts.downloadUrl = NoticeDownloadUrl(context.notice);
  facts.files = downloads_.List();
  // The notice's file, when it names one of this site's downloads.
  size_t at = facts.downloadUrl.find(softPath_);
  if (at != std::string::npos) {
    std::string name = facts.downloadUrl.substr(at + softPath_.size());
    for (const DownloadFile& file : facts.files)
      if (file.name == name) facts.download = file;
  }
  return Page(HomePage(facts));
}

HttpResponse Site::Record(const Query& query, const SiteContext& context) {
  if (QueryValue(query, "class2") != kRecordClass) return NotFound();
  const std::vector<Draw>& draws = context.draws;
  auto recorded = store_.RecordedPicks();
  RecordFacts facts;
  facts.pathAndClass = std::string(kRecordPath) + "?class2=" + kRecordClass;
  facts.tally = TallyRecorded(draws, recorded, store_.LoadPrizes(0, draws.empty() ? 0 : draws.back().issue));
  std::vector<RecordRow> rows = RecordRows(draws, recorded);
  facts.pages = std::max<int>(1, int((rows.size() + kRecordRowsPerPage - 1) / kRecordRowsPerPage));
  facts.page = std::min(SmallNumber(QueryValue(query, "page"), 1000000).value_or(1), facts.pages);
  size_t first = size_t(facts.page - 1) * kRecordRowsPerPage;
  for (size_t i = first; i < rows.size() && i < first + kRecordRowsPerPage; ++i) {
    RecordRow row = rows[i];
    if (row.kind == PickKind::kRecomputed) {
      // Only the rows shown are recomputed: each takes the engine one window.
      auto it = std::lower_bound(draws.begin(), draws.end(), row.issue, [](const Draw& d, int issue) {
        return d.issue < issue;
      });
      size_t index = size_t(it - draws.begin());
      if (index == 0) continue;  // the first draw has nothing before it
      row.pick = FeaturedPick(std::span<const Draw>(draws.data(), index), context.pickMonths, row.issue);
    }
    facts.rows.push_back(row);
  }
  if (draws.size() >= 2) facts.backtest = WholeHistoryBacktest(draws, context.pickMonths);
  return Page(RecordPage(facts));
}

HttpResponse Site::Rebates(const Query&, const SiteContext&) {
  RebateFacts facts;
  if (auto share = store_.Setting("rebate_share")) facts.share = std::atof(share->c_str());
  return Page(RebatesPage(facts));
}

HttpResponse Site::Trend(const Query& query, const SiteContext& context) {
  TrendFacts facts;
  const auto n = QueryValue(query, "n");
  for (int choice : {30, 50, 100})
    if (n == std::to_string(choice)) facts.rows = choice;
  const auto& draws = context.draws;
  const size_t shown = std::min<size_t>(draws.size(), size_t(facts.rows));
  facts.draws.assign(draws.end() - shown, draws.end());
  facts.earlier = std::span<const Draw>(draws).first(draws.size() - shown);
  return Page(TrendPage(facts));
}

HttpResponse Site::TicketCheckPage(const Query&, const SiteContext& context) {
  const auto& draws = context.draws;
  TicketPageFacts facts;
  if (!draws.empty()) facts.latestIssue = draws.back().issue;
  const auto issue = FormValue(context.rawQuery, "issue");
  const auto tickets = FormValue(context.rawQuery, "t");
  facts.issueText = issue.value_or("");
  facts.ticketsText = tickets.value_or("");
  if (!tickets) return Page(TicketPage(facts));  // the empty form
  std::string wanted(TrimBlanks(facts.issueText));
  const Draw* draw = draws.empty() ? nullptr : &draws.back();
  if (!wanted.empty()) {
    draw = nullptr;
    for (const Draw& d : draws)
      if (std::to_string(d.issue) == wanted) draw = &d;
  }
  if (!draw) {
    facts.error = draws.empty() ? "还没有开奖数据。"
                                : "没有第 " + wanted + " 期的开奖号码：期号是7位数字，如 " +
                                      std::to_string(draws.back().issue) + "。";
    return Page(TicketPage(facts));
  }
  facts.draw = *draw;
  facts.check = CheckTickets(facts.ticketsText, *draw);
  // The latest draw's prizes as the reload read them: the check most
  // visitors make needs no database. A draw the reload has not looked at
  // yet (just added) is read here.
  bool read = false;
  {
    std::lock_guard lock(latestMutex_);
    if (latestPrizesIssue_ == draw->issue) {
      read = true;
      facts.prizes = latestPrizes_;
    }
  }
  if (!read)
    if (auto prizes = store_.LoadPrizes(draw->issue, draw->issue); !prizes.empty()) facts.prizes = prizes.front();
  return Page(TicketPage(facts));
}

HttpResponse Site::WheelTools(const Query&, const SiteContext& context) {
  WheelPageFacts facts;
  WheelInput& in = facts.input;
  const std::string_view form = context.rawQuery;
  const auto action = FormValue(form, "do");
  in.reds = Joined(FormValues(form, "r"));
  in.blues = Joined(FormValues(form, "b"));
  in.guarantee = FormValue(form, "g").value_or(std::string(ssq::NameOf(ssq::Guarantee::Six5)));
  in.rotateBlues = FormValue(form, "bm") == "rotate";
  in.bankers = FormValue(form, "dan").value_or("");
  in.kills = FormValue(form, "sha").value_or("");
  in.zones = FormValue(form, "zones").value_or("");
  for (size_t i = 0; i < kRangeFilterCount; ++i) in.ranges[i] = FormValue(form, kRangeFilterKeys[i].key).value_or("");
  in.seconds = kWheelSearchSeconds;
  if (!action) return Page(WheelPage(facts));  // the empty form
  facts.asked = true;
  const bool text = *action == "wheel.txt" || *action == "filter.txt";
  in.kind = *action == "filter" || *action == "filter.txt" ? ssq::WheelJobKind::Filter : ssq::WheelJobKind::Wheel;
  ssq::WheelJob job;
  facts.error = ReadWheelInput(in, context.draws, &job);
  if (!facts.error.empty()) {
    HttpResponse response = Page(WheelPage(facts));
    response.status = 400;
    return response;
  }
  // Only wheels with 胆码 or filters are searched now; the rest are shipped.
  const ssq::WheelRequest& r = job.request;
  const bool search =
      job.kind == ssq::WheelJobKind::Wheel && ssq::CheckWheelRequest(r).empty() &&
      (r.bankers || !r.filters.IsEmpty() || ssq::ShippedWheel(r.guarantee, ssq::SizeOf(r.reds)).empty());
  auto busy = [&facts](const char* why) {
    facts.error = why;
    HttpResponse response = Page(WheelPage(facts));
    response.status = 503;
    return response;
  };
  // Held until the search ends, however it ends.
  struct Slot {
    SearchTurns* turns = nullptr;
    ~Slot() {
      if (turns) turns->Give(SearchTurns::Clock::now());
    }
  } slot;
  const std::string client(context.client);
  if (search) {
    if (!searches_.Take(client, SearchTurns::Clock::now()))
      return busy("服务器正在为其他访客搜索矩阵，请过几秒再提交；不带胆码和缩水条件的矩阵随时可取。");
    slot.turns = &searches_;
  }
  // A text's bytes count against what downloads may hold before the job
  // runs, as many as its bets could come to, so a download without room
  // costs no work; they are given back when the connection lets it go.
  const int pool = ssq::SizeOf(r.reds) == 0 ? ssq::kRedCount : ssq::SizeOf(r.reds);
  const size_t most = std::min<size_t>(kWheelDownloadBets, size_t(std::max(0LL, ssq::Binomial(pool, 6))));
  std::optional<AnswerMemory::Grant> grant =
      text ? textDownloads_.Take(client, WheelOutcomeTextBound(job, most)) : std::nullopt;
  if (text && !grant)
    return busy("服务器正忙于把号码文本发给其他访客，请过几秒再下载；也可以少选蓝球或加缩水条件，让文本小一些。");
  ssq::WheelOutcome outcome = ssq::RunWheelJob(job, nullptr, nullptr);
  if (text && outcome.error.empty()) {
    std::string made = WheelOutcomeText(job, outcome, kWheelDownloadBets);
    assert(made.size() <= WheelOutcomeTextBound(job, std::min(outcome.bets.size(), kWheelDownloadBets)));
    grant->Keep(made.size());
    HttpResponse response;
    response.body = AnswerMemory::Body(std::move(made), std::move(*grant));
    response.contentType = "text/plain; charset=utf-8";
    response.disposition = job.kind == ssq::WheelJobKind::Wheel ? "attachment; filename=\"wheel.txt\""
                                                                : "attachment; filename=\"filter.txt\"";
    return response;
  }
  const bool refused = !outcome.error.empty();
  facts.job = std::move(job);
  facts.outcome = std::move(outcome);
  HttpResponse response = Page(WheelPage(facts));
  if (refused) response.status = 400;
  return response;
}

std::optional<HttpResponse> Site::Download(std::string_view path, std::string_view range) {
  const std::string_view name = path.substr(softPath_.size());
  if (name.empty() || !DownloadsFolder::IsPlainName(name)) return std::nullopt;  // not a file of the folder
  auto bytes = downloads_.Read(name);
  if (!bytes) return NotFound();
  HttpResponse response;
  response.body = std::move(bytes);
  response.contentType = DownloadsFolder::ContentType(name);
  // A package may be replaced under the same name: a cache asks again.
  response.cacheControl = "no-cache";
  // Names are plain (letters, digits, ". _ -"), safe inside the quotes.
  if (std::string_view(response.contentType).starts_with("application/"))
    response.disposition = "attachment; filename=\"" + std::string(name) + "\"";
  // A broken download resumes where it stopped.
  response.acceptsRanges = true;
  const size_t size = response.body->size();
  const ByteRange part = ReadRange(range, size);
  if (part.kind == ByteRange::kPart) {
    response.status = 206;
    response.bodyFrom = part.from;
    response.bodyCount = part.count;
    response.contentRange = "bytes " + std::to_string(part.from) + "-" + std::to_string(part.from + part.count - 1) +
                            "/" + std::to_string(size);
  } else if (part.kind == ByteRange::kUnsatisfiable) {
    response.status = 416;
    response.body = std::make_shared<const std::string>();
    response.contentRange = "bytes */" + std::to_string(size);
  }
  return response;
}

BacktestFacts Site::WholeHistoryBacktest(const std::vector<Draw>& draws, int months) {
  std::lock_guard lock(backtestMutex_);
  if (!backtest_ || backtest_->latestIssue != draws.back().issue || backtest_->draws != draws.size()) {
    BacktestFacts facts;
    facts.result = Backtest(draws, 1, draws.size() - 1, months);
    facts.months = months;
    facts.firstIssue = draws[1].issue;
    facts.lastIssue = draws.back().issue;
    backtest_ = CachedBacktest{.latestIssue = draws.back().issue, .draws = draws.size(), .facts = facts};
  }
  return backtest_->facts;
}

}  // namespace qx::site
