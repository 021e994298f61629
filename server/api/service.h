// The client's endpoints: the routes of the client's paths, the draws and
// settings every answer reads (reloaded when another process changes them),
// the member endpoints and the two small pages. Each handler reads the query,
// asks the store, the engine or the credential checks, and writes the answer
// text in the client's format. Knows nothing of sockets.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/api/accounts.h"
#include "server/api/dispatcher.h"
#include "server/core/draws_in_force.h"
#include "server/core/figures.h"
#include "server/core/server_text.h"
#include "server/http/message.h"
#include "server/store/store.h"

namespace qx {

struct ServiceOptions {
  std::string productCode = kProductCode;
  std::string siteUrl = "http://127.0.0.1:8080";  // the download address of the default notice
  int visitorMonths = kLibraryMonths;             // the deepest library a visitor gets
  int defaultMonths = kLibraryMonths;             // the library for an empty or invalid sc, and of the recorded picks
  int memberMonths = kMemberMonths;               // the library depth of a new member
  // Failed password checks within the window: an address is refused on one
  // account after pairFailures and on every account after addressFailures;
  // an account alone is never refused, each check of it is slowed instead.
  int pairFailures = 5;
  int addressFailures = 20;
  int failureWindowSeconds = 900;
  int accountFailuresBeforeDelay = 5;
  int accountDelayFirstMs = 250;  // doubled for each further failure
  int accountDelayMostMs = 4000;
  // Wrong passwords an account takes in a day from addresses that never
  // logged in to it: guesses from any number of addresses stay within it,
  // while an address that logged in to the account (within knownPlaceDays
  // of its last login there) is held only by the limits above.
  int accountGuessesPerDay = 30;
  int knownPlaceDays = 90;
  int registrationsPerAddressHour = 30;
  int passwordChangesPerAccountHour = 3;
  int passwordChangesPerAddressHour = 10;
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

// The default announcement of the version in use.
std::string DefaultNotice(const std::string& siteUrl, const std::string& productCode);
// Records the default-depth featured pick for the issue after the latest draw,
// unless one is recorded already. Called whenever draws are added.
void RecordNextPick(Store& store, const std::vector<Draw>& draws, int months);
// Adds the bundled history when the store holds no draws; returns how many.
size_t SeedDraws(Store& store, int pickMonths);

class Service : public DrawsInForce {
 public:
  Service(Store& store, ServiceOptions options);
  ~Service();
  // The client's paths, for the one route table.
  std::vector<Route> Routes();
  // Reloads draws and settings when another process changed them, and
  // tidies the tables a little. Touches the database: never call it on a
  // thread that serves connections.
  void Refresh();
  // Threads the blocking pool needs so that requests without hashing never
  // wait behind queued Argon2 work.
  int HashingThreads() const { return hashing_.threadsNeeded(); }
  // The site named in the default notice; call before serving.
  void SetSiteUrl(const std::string& url);
  const ServiceOptions& options() const { return options_; }
  // The sound draws, oldest first, and the notice in force, as the last
  // refresh left them: what the website shows.
  std::shared_ptr<const std::vector<Draw>> SoundDraws() override;
  std::shared_ptr<const std::string> CurrentNotice() override;
  // The log form of a target: values of credential keys replaced by "-".
  static std::string LoggedTarget(std::string_view target);
  static void AppendLoggedTarget(std::string& out, std::string_view target);

 private:
  struct DrawState;
  struct Caller;
  enum class AuthStatus { kOk, kBadForm, kEmpty, kTooLong, kUnknown, kWrongPassword, kLimited, kBusy };
  struct Auth {
    AuthStatus status = AuthStatus::kUnknown;
    VerifiedMember member;
    std::string account;
    int64_t waitSeconds = 0;
    int delayMs = 0;
    bool registered = false;
  };
  HttpResponse Discovery(const HttpRequest&, const Query&);
  HttpResponse Notice(const HttpRequest&, const Query&);
  HttpResponse DrawsOrRecommendation(const HttpRequest&, const Query&);
  // The answer from the shared per-depth cache, computed on a miss.
  HttpResponse SharedAnswer(int months, bool recommend);
  HttpResponse Forecast(const HttpRequest&, const Query&);
  // The draws and announced top prizes of a range of issues, for the ledger.
  HttpResponse Prizes(const HttpRequest&, const Query&);
  HttpResponse Login(const HttpRequest&, const Query&);
  HttpResponse Change(const HttpRequest&, const Query&);
  // A program start counted and its page; nullopt for a path that names no version.
  std::optional<HttpResponse> StatisticsPage(std::string_view path);

  HttpResponse LoginOrRegister(const HttpRequest&, const Query&);
  HttpResponse InviteQuery(const Query&);
  HttpResponse Wallet(const HttpRequest&, const Query&);
  HttpResponse ChangePassword(const HttpRequest&, const Query&);
  HttpResponse BindInvite(const HttpRequest&, const Query&);
  HttpResponse Withdraw(const HttpRequest&, const Query&);

  // Decodes and checks zh/mm and verifies them (cache first, Argon2 after).
  Auth Authenticate(const Query& query, const std::string& address, bool mayRegister);
  Auth CheckPassword(Auth auth, const std::string& password, const std::string& address, bool mayRegister);
  // True when the account was logged in to from address within the known-place days.
  bool KnownPlace(const std::string& account, const std::string& address, int64_t now);
  // Argon2 through the gate; nullopt when the gate is full.
  std::optional<std::string> GatedHash(const std::string& password);
  std::optional<bool> GatedVerify(const std::string& hash, const std::string& password);
  std::optional<std::string> SessionToken(std::string_view cookieHeader) const;
  std::shared_ptr<const DrawState> Draws();
  void LoadDraws();

  Store& store_;
  ServiceOptions options_;
  std::string statsPrefix_;  // "/soft/qamrotix/qamrotix", followed by VERSION.html
  VerificationCache verified_;
  HashingGate hashing_;

  std::mutex stateMutex_;
  std::shared_ptr<const DrawState> draws_;
  std::shared_ptr<const std::string> notice_;
  std::shared_ptr<const std::string> discovery_;
  std::pair<int, int64_t> drawsVersion_{-1, -1};
  // Bumped whenever draws_ is replaced; threads drop their copies of answers.
  std::atomic<uint64_t> generation_{0};
  // Months from the first to the latest draw, plus one: deeper libraries all
  // hold the whole history, so they share one answer.
  std::atomic<int> historyMonths_{1};
};

}  // namespace qx
