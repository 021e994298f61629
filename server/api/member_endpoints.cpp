// The member endpoints: login and registration, the invite query and binding,
// the wallet, the password change and withdrawals, with the credential checks
// they share.
#include <algorithm>
#include <chrono>
#include <limits>

#include "server/api/service.h"
#include "server/http/metrics.h"

namespace qx {

namespace {

constexpr const char* kSessionCookie = "qxsid";
constexpr size_t kPayeeLimit = 160;  // bytes of UTF-8

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// "支付宝:ACCOUNT|储蓄卡:NAME CARD", "支付宝:ACCOUNT|", "|储蓄卡:NAME CARD"; "|"
// alone names nobody to pay and is refused.
bool ValidPayee(std::string_view payee) {
  if (payee.size() > kPayeeLimit) return false;
  size_t bar = payee.find('|');
  if (bar == std::string_view::npos || payee.find('|', bar + 1) != std::string_view::npos) return false;
  std::string_view alipay = payee.substr(0, bar);
  std::string_view bank = payee.substr(bar + 1);
  if (alipay.empty() && bank.empty()) return false;
  // Shown to the operator and paid out by hand: no control or direction
  // characters, nothing the client's code page cannot hold.
  if (HasControlOrFormat(payee) || !CodePage936Length(payee)) return false;
  const std::string_view kAlipay = "支付宝:";
  const std::string_view kBank = "储蓄卡:";
  if (!alipay.empty() && (!StartsWith(alipay, kAlipay) || alipay.size() == kAlipay.size())) return false;
  if (!bank.empty()) {
    if (!StartsWith(bank, kBank)) return false;
    std::string_view rest = bank.substr(kBank.size());
    size_t blank = rest.find(' ');
    if (blank == 0 || blank == std::string_view::npos || blank + 1 == rest.size()) return false;
  }
  return true;
}

// Keys of the shared throttling counters. The account is UTF-8 without
// control characters, so "\n" cannot occur in it.
std::string PairKey(const std::string& account, const std::string& address) { return "p:" + account + "\n" + address; }
std::string AddressKey(const std::string& address) { return "a:" + address; }
std::string AccountKey(const std::string& account) { return "m:" + account; }
std::string AccountDayKey(const std::string& account) { return "d:" + account; }
std::string KnownPlaceKey(const std::string& account, const std::string& address) {
  return "k:" + account + "\n" + address;
}

// A slowed password check answers only after its delay, right or wrong, so
// an attacker cannot cut the wait short by reading the answer early.
HttpResponse WithDelay(HttpResponse response, int delayMs) {
  response.delayMs = delayMs;
  return response;
}

// The Set-Cookie value of the session; an expired empty one clears it.
std::string SessionCookieValue(const std::string& token, int64_t maxAge, const std::string& domain) {
  return std::string(kSessionCookie) + "=" + token + "; Path=/; Max-Age=" + std::to_string(maxAge) +
         (domain.empty() ? "" : "; Domain=" + domain) + "; HttpOnly; SameSite=Lax";
}

std::string Minutes(int64_t seconds) { return std::to_string(std::max<int64_t>(1, (seconds + 59) / 60)); }

}  // namespace

Service::Auth Service::Authenticate(const Query& query, const std::string& address, bool mayRegister) {
  Auth auth;
  auto zh = QueryValue(query, "zh");
  auto mm = QueryValue(query, "mm");
  if (!zh || !mm || zh->empty() || mm->empty()) {
    auth.status = AuthStatus::kEmpty;
    return auth;
  }
  auto account = DecodeCredential(*zh);
  auto password = DecodeCredential(*mm);
  if (!account || !password) {
    auth.status = AuthStatus::kBadForm;
    return auth;
  }
  if (account->empty() || password->empty()) {
    auth.status = AuthStatus::kEmpty;
    return auth;
  }
  auto accountLength = CodePage936Length(*account);
  auto passwordLength = CodePage936Length(*password);
  if (!accountLength || !passwordLength) {
    auth.status = AuthStatus::kBadForm;
    return auth;
  }
  if (*accountLength > kAccountBytes || *passwordLength > kPasswordBytes) {
    auth.status = AuthStatus::kTooLong;
    return auth;
  }
  auth.account = *account;
  const int64_t now = UnixNow();
  // A verification remembered for the member's current password generation
  // needs no Argon2; the refusals of the address still come first, or a
  // refused address could tell a right guess from a wrong one.
  if (auto cached = verified_.Find(*account, *password)) {
    for (const std::string& key : {PairKey(*account, address), AddressKey(address)}) {
      int limit = key[0] == 'p' ? options_.pairFailures : options_.addressFailures;
      auth.waitSeconds = std::max(auth.waitSeconds, store_.PeekEvents(key, limit, now).waitSeconds);
    }
    if (!KnownPlace(*account, address, now))
      auth.waitSeconds =
          std::max(auth.waitSeconds,
                   store_.PeekEvents(AccountDayKey(*account), options_.accountGuessesPerDay, now).waitSeconds);
    if (auth.waitSeconds > 0) {
      auth.status = AuthStatus::kLimited;
      return auth;
    }
    if (store_.PasswordGeneration(cached->id) == cached->generation) {
      auth.status = AuthStatus::kOk;
      auth.member = *cached;
      return auth;
    }
  }
  return CheckPassword(std::move(auth), *password, address, mayRegister);
}

// A password check with Argon2. The try is counted before it is made, in
// one step with the limit check, and taken back when it succeeds: so
// concurrent wrong tries cannot slip past a limit.
Service::Auth Service::CheckPassword(Auth auth, const std::string& password, const std::string& address,
                                     bool mayRegister) {
  const std::string& account = auth.account;
  const int64_t now = UnixNow();
  const int64_t window = options_.failureWindowSeconds;
  const std::string pairKey = PairKey(account, address), addressKey = AddressKey(address),
                    accountKey = AccountKey(account);
  EventCount pair = store_.CountEvent(pairKey, options_.pairFailures, window, now);
  if (pair.waitSeconds > 0) {
    auth.status = AuthStatus::kLimited;
    auth.waitSeconds = pair.waitSeconds;
    return auth;
  }
  EventCount byAddress = store_.CountEvent(addressKey, options_.addressFailures, window, now);
  if (byAddress.waitSeconds > 0) {
    store_.UncountEvent(pairKey, false);
    auth.status = AuthStatus::kLimited;
    auth.waitSeconds = byAddress.waitSeconds;
    return auth;
  }
  // From an address that never logged in to the account, a guess also
  // spends the account's budget of the day, whatever address it comes from.
  const bool known = KnownPlace(account, address, now);
  const std::string dayKey = AccountDayKey(account);
  if (!known) {
    EventCount today = store_.CountEvent(dayKey, options_.accountGuessesPerDay, 86400, now);
    if (today.waitSeconds > 0) {
      store_.UncountEvent(pairKey, false);
      store_.UncountEvent(addressKey, false);
      auth.status = AuthStatus::kLimited;
      auth.waitSeconds = today.waitSeconds;
      return auth;
    }
  }
  EventCount byAccount = store_.CountEvent(accountKey, std::numeric_limits<int>::max(), window, now);
  // Not a guess after all (refused for load or form, or right): the counts
  // go back, and a right password makes the address one the account knows.
  auto forgive = [&](bool right) {
    store_.UncountEvent(pairKey, right);
    store_.UncountEvent(addressKey, false);
    store_.UncountEvent(accountKey, right);
    if (!known) store_.UncountEvent(dayKey, false);
    if (right) {
      const std::string placeKey = KnownPlaceKey(account, address);
      store_.UncountEvent(placeKey, true);  // the place is known for its days from now
      store_.CountEvent(placeKey, 1, int64_t(options_.knownPlaceDays) * 86400, now);
    }
  };
  int64_t over = byAccount.count - options_.accountFailuresBeforeDelay;
  if (over > 0)
    auth.delayMs = int(std::min<int64_t>(options_.accountDelayMostMs,
                                         int64_t(options_.accountDelayFirstMs) << std::min<int64_t>(over - 1, 20)));

  auto member = store_.FindMember(account);
  if (!member && mayRegister) {
    if (!SoundNewAccount(account)) {
      forgive(false);
      auth.status = AuthStatus::kBadForm;
      return auth;
    }
    const std::string registrationKey = "r:" + address;
    EventCount registration = store_.CountEvent(registrationKey, options_.registrationsPerAddressHour, 3600, now);
    if (registration.waitSeconds > 0) {
      forgive(false);
      auth.status = AuthStatus::kLimited;
      auth.waitSeconds = registration.waitSeconds;
      return auth;
    }
    auto hash = GatedHash(password);
    if (!hash) {
      store_.UncountEvent(registrationKey, false);
      forgive(false);
      auth.status = AuthStatus::kBusy;
      return auth;
    }
    auth.registered = store_.CreateMember(account, *hash, options_.memberMonths);
    if (!auth.registered) store_.UncountEvent(registrationKey, false);
    member = store_.FindMember(account);  // a racing registration of the same account is verified below
    if (member && auth.registered) {
      forgive(true);
      auth.status = AuthStatus::kOk;
      auth.member = {member->id, member->depthMonths, member->passwordGeneration};
      verified_.Remember(account, password, auth.member);
      return auth;
    }
  }
  if (!member) {
    auth.status = AuthStatus::kUnknown;
    return auth;
  }
  auto right = GatedVerify(member->passwordHash, password);
  if (!right) {
    forgive(false);
    auth.status = AuthStatus::kBusy;
    return auth;
  }
  if (!*right) {
    auth.status = AuthStatus::kWrongPassword;
    return auth;
  }
  forgive(true);
  auth.status = AuthStatus::kOk;
  auth.member = {member->id, member->depthMonths, member->passwordGeneration};
  verified_.Remember(account, password, auth.member);
  return auth;
}

bool Service::KnownPlace(const std::string& account, const std::string& address, int64_t now) {
  return store_.PeekEvents(KnownPlaceKey(account, address), 1, now).count > 0;
}

namespace {
// Runs one Argon2 job through the gate; nullopt when the gate is full.
template <class Job>
auto ThroughGate(HashingGate& gate, Job job) -> std::optional<decltype(job())> {
  if (!gate.Enter()) return std::nullopt;
  struct Leave {
    HashingGate& gate;
    ~Leave() { gate.Leave(); }
  } leave{gate};
  return job();
}
}  // namespace

std::optional<std::string> Service::GatedHash(const std::string& password) {
  return ThroughGate(hashing_, [&] { return HashPassword(password); });
}

std::optional<bool> Service::GatedVerify(const std::string& hash, const std::string& password) {
  return ThroughGate(hashing_, [&] { return VerifyPassword(hash, password); });
}

std::optional<std::string> Service::SessionToken(std::string_view header) const {
  while (!header.empty()) {
    size_t semi = header.find(';');
    std::string_view piece = header.substr(0, semi);
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == kSessionCookie) {
      std::string_view value = piece.substr(eq + 1);
      if (value.size() == 64 && std::all_of(value.begin(), value.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
          }))
        return std::string(value);
    }
  }
  return std::nullopt;
}

namespace {
// The refusal for a failed check, after the status word the caller chose.
std::string AuthMessage(int status, int64_t waitSeconds) {
  switch (status) {
    case 1:
      return "账号或密码格式不正确！";
    case 2:
      return "账号和密码不能为空！";
    case 3:
      return "账号最多6个字节（3个汉字），密码最多5个字节！";
    case 4:
      return "账号不存在，请先登录注册！";
    case 5:
      return "密码错误，请重新输入！";
    case 6:
      return "登录失败次数过多，请" + Minutes(waitSeconds) + "分钟后再试！";
    case 7:
      return "服务器繁忙，请稍后重试！";
    default:
      return "账号或密码错误！";
  }
}
}  // namespace

HttpResponse Service::Login(const HttpRequest& request, const Query& query) {
  auto cz = QueryValue(query, "cz");
  if (cz == "yqcx") return InviteQuery(query);
  if (QueryValue(query, "lx") != options_.productCode) return Text("cw*产品代码不正确！");
  if (cz == "tx") return Wallet(request, query);
  if (cz && !cz->empty()) return Text("cw*未知的操作！");
  return LoginOrRegister(request, query);
}

HttpResponse Service::LoginOrRegister(const HttpRequest& request, const Query& query) {
  Auth auth = Authenticate(query, request.clientAddress, true);
  if (auth.status != AuthStatus::kOk) {
    // By AuthStatus, as AuthMessage numbers them.
    static constexpr std::string_view kReasons[] =
        {"ok", "bad_form", "empty", "too_long", "unknown_account", "wrong_password", "limited", "busy"};
    static_assert(std::size(kReasons) == size_t(AuthStatus::kBusy) + 1);
    ServerMetrics().LoginRefused(kReasons[int(auth.status)]);
    return WithDelay(Text("cw*" + AuthMessage(int(auth.status), auth.waitSeconds)), auth.delayMs);
  }
  std::string token = NewSessionToken();
  // Refused when the password changed after it was checked: a login that
  // raced a change must not outlive it.
  if (!store_.AddSession(SessionTokenHash(token),
                         auth.member.id,
                         auth.member.generation,
                         UnixNow() + options_.sessionSeconds,
                         options_.sessionsPerMember)) {
    ServerMetrics().LoginRefused("session");
    return WithDelay(Text("cw*" + AuthMessage(int(AuthStatus::kWrongPassword), 0)), auth.delayMs);
  }
  HttpResponse response = Text(auth.registered ? "cg*注册成功，欢迎加入！*" + std::to_string(auth.member.depthMonths)
                                               : "ok*登录成功，欢迎回来！*" + std::to_string(auth.member.depthMonths));
  response.setCookie = SessionCookieValue(token, options_.sessionSeconds, options_.cookieDomain);
  return WithDelay(std::move(response), auth.delayMs);
}

HttpResponse Service::InviteQuery(const Query& query) {
  auto zh = QueryValue(query, "zh");
  auto account = zh ? DecodeCredential(*zh) : std::nullopt;
  if (!account || account->empty() || account->size() > 64) return Text("0");
  auto member = store_.FindMember(*account);
  return Text(member && member->inviterId ? "1" : "0");
}

HttpResponse Service::Wallet(const HttpRequest& request, const Query& query) {
  Auth auth = Authenticate(query, request.clientAddress, false);
  if (auth.status != AuthStatus::kOk)
    return WithDelay(Text("cw*" + AuthMessage(int(auth.status), auth.waitSeconds)), auth.delayMs);
  auto member = store_.FindMember(auth.account);
  if (!member) return Text("cw*账号不存在！");
  if (member->passwordGeneration != auth.member.generation)
    return Text("cw*" + AuthMessage(int(AuthStatus::kWrongPassword), 0));
  std::string list;
  for (const Rebate& rebate : store_.Rebates(member->id)) {
    if (!list.empty()) list += ',';
    list += Base64Encode(rebate.fromAccount) + "*" + YuanText(rebate.cents);
  }
  return Text(list + "|" + YuanText(member->balanceCents) + "*" +
              (member->pendingCents > 0 ? YuanText(member->pendingCents) : "0") + "*" + Base64Encode(member->payee) +
              "*" + YuanText(member->withdrawnCents));
}

HttpResponse Service::Change(const HttpRequest& request, const Query& query) {
  if (QueryValue(query, "lx") != options_.productCode) return Text("sb*产品代码不正确！");
  auto cz = QueryValue(query, "cz");
  if (cz == "mm") return ChangePassword(request, query);
  if (cz == "yq") return BindInvite(request, query);
  if (cz == "tx") return Withdraw(request, query);
  return Text("sb*未知的操作！");
}

HttpResponse Service::ChangePassword(const HttpRequest& request, const Query& query) {
  auto zh = QueryValue(query, "zh");
  auto mm = QueryValue(query, "mm");
  auto account = zh ? DecodeCredential(*zh) : std::nullopt;
  auto password = mm ? DecodeCredential(*mm) : std::nullopt;
  if (!account || !password) return Text("sb*账号或密码格式不正确！");
  if (account->empty() || password->empty()) return Text("sb*账号和密码不能为空！");
  auto passwordLength = CodePage936Length(*password);
  auto accountLength = CodePage936Length(*account);
  if (!passwordLength || !accountLength) return Text("sb*账号或密码格式不正确！");
  if (*accountLength > kAccountBytes) return Text("sb*账号最多6个字节（3个汉字）！");
  if (*passwordLength > kPasswordBytes) return Text("sb*密码最多5个字节！");
  // No old password is sent, so only the session of that same member may
  // change it. The member is read before the session: a session made under
  // a newer password then fails the generation check below.
  auto member = store_.FindMember(*account);
  auto token = SessionToken(request.cookie);
  auto sessionMember = token ? store_.SessionMember(SessionTokenHash(*token), UnixNow()) : std::nullopt;
  if (!sessionMember || !member || member->id != *sessionMember) return Text("sb*请先登录后再修改密码！");
  // Each change costs two Argon2 runs: limited per member and per address.
  const int64_t now = UnixNow();
  EventCount byMember = store_.CountEvent("c:" + *account, options_.passwordChangesPerAccountHour, 3600, now);
  EventCount byAddress =
      byMember.waitSeconds > 0
          ? byMember
          : store_.CountEvent("c@" + request.clientAddress, options_.passwordChangesPerAddressHour, 3600, now);
  if (byAddress.waitSeconds > 0)
    return Text("sb*修改密码过于频繁，请" + Minutes(byAddress.waitSeconds) + "分钟后再试！");
  auto hash = GatedHash(*password);
  if (!hash) return Text("sb*" + AuthMessage(int(AuthStatus::kBusy), 0));
  if (!store_.ChangePasswordHash(member->id, member->passwordGeneration, *hash))
    return Text("sb*请先登录后再修改密码！");
  verified_.Forget(*account);
  HttpResponse response = Text("cg*密码修改成功，请使用新密码重新登录！");
  response.setCookie = SessionCookieValue("", 0, options_.cookieDomain);
  return response;
}

HttpResponse Service::BindInvite(const HttpRequest& request, const Query& query) {
  Auth auth = Authenticate(query, request.clientAddress, false);
  if (auth.status != AuthStatus::kOk)
    return WithDelay(Text("sb*" + AuthMessage(int(auth.status), auth.waitSeconds)), auth.delayMs);
  auto yqzh = QueryValue(query, "yqzh");
  auto inviter = yqzh ? DecodeCredential(*yqzh) : std::nullopt;
  if (!inviter || inviter->empty()) return Text("sb*邀请账号格式不正确！");
  auto inviterLength = CodePage936Length(*inviter);
  if (!inviterLength || *inviterLength > kAccountBytes) return Text("sb*邀请账号不存在！");
  switch (store_.BindInviter(auth.account, *inviter)) {
    case BindResult::kBound:
      return Text("cg*邀请账号绑定成功！");
    case BindResult::kAlreadyBound:
      return Text("sb*您已绑定过邀请账号，不能重复绑定！");
    case BindResult::kUnknownInviter:
      return Text("sb*邀请账号不存在！");
    case BindResult::kSelf:
      return Text("sb*不能填写自己的账号作为邀请账号！");
    case BindResult::kCycle:
      return Text("sb*不能填写您邀请的会员作为邀请账号！");
    case BindResult::kUnknownMember:
      break;
  }
  return Text("sb*账号不存在！");
}

HttpResponse Service::Withdraw(const HttpRequest& request, const Query& query) {
  Auth auth = Authenticate(query, request.clientAddress, false);
  if (auth.status != AuthStatus::kOk)
    return WithDelay(Text("sb*" + AuthMessage(int(auth.status), auth.waitSeconds)), auth.delayMs);
  auto tx = QueryValue(query, "tx");
  if (!tx || tx->empty() || *tx == "0") return Text("sb*提现金额不能为0！");
  auto cents = ParseYuan(*tx);
  if (!cents) return Text("sb*提现金额格式不正确，请填写整数金额！");
  if (*cents % 100 != 0 || *cents < 100) return Text("sb*提现金额不能少于1元，并且金额须为整数！");
  auto txzh = QueryValue(query, "txzh");
  auto payee = txzh ? DecodeCredential(*txzh) : std::nullopt;
  if (!payee || !ValidPayee(*payee)) return Text("sb*请填写支付宝账号，或完整填写收款人姓名和储蓄卡卡号！");
  switch (store_.RequestWithdrawal(auth.member.id, auth.member.generation, *cents, *payee)) {
    case WithdrawResult::kAccepted:
      return Text("cg*已成功发起提现申请！由于提现人数较多，需排队等候，一般3个工作日内到账，请注意查收！");
    case WithdrawResult::kPendingExists:
      return Text("sb*您有一笔提现正在处理中，请到账后再申请！");
    case WithdrawResult::kOverBalance:
      return Text("sb*提现金额超过可用余额！");
    case WithdrawResult::kPasswordChanged:
      return Text("sb*" + AuthMessage(int(AuthStatus::kWrongPassword), 0));
    case WithdrawResult::kUnknownMember:
      break;
  }
  return Text("sb*账号不存在！");
}

}  // namespace qx
