// The member endpoints: login and registration, the invite query and binding,
// the wallet, the password change and withdrawals, with the credential checks
// they share.
#include <algorithm>
#include <chrono>

#include "server/service.h"

namespace qx {

namespace {

// Name of the session cookie; SessionToken only reads a cookie of exactly this name, and
// SessionCookieValue writes it.
constexpr const char* kSessionCookie = "qxsid";
constexpr size_t kAccountLimit = 6;  // bytes in code page 936, as the client types
// Counted in code-page-936 bytes like the account, so five ASCII characters or two Chinese ones
// fit.
constexpr size_t kPasswordLimit = 5;
constexpr size_t kPayeeLimit = 160;  // bytes of UTF-8

// Wall-clock seconds, used both to set a session's expiry and to check it in SessionMember.
int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal and
// yields false.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// "支付宝:ACCOUNT|储蓄卡:NAME CARD", "支付宝:ACCOUNT|", "|储蓄卡:NAME CARD"; "|"
// alone names nobody to pay and is refused.
bool ValidPayee(std::string_view payee) {
  // The limit is on bytes, not characters; each prefix alone is several UTF-8 bytes.
  if (payee.size() > kPayeeLimit) return false;
  size_t bar = payee.find('|');
  // Exactly one bar: none or a second one refuses the value.
  if (bar == std::string_view::npos || payee.find('|', bar + 1) != std::string_view::npos) return false;
  std::string_view alipay = payee.substr(0, bar);
  std::string_view bank = payee.substr(bar + 1);
  if (alipay.empty() && bank.empty()) return false;
  const std::string_view kAlipay = "支付宝:";
  const std::string_view kBank = "储蓄卡:";
  // A non-empty first part needs its prefix plus at least one byte after it.
  if (!alipay.empty() && (!StartsWith(alipay, kAlipay) || alipay.size() == kAlipay.size())) return false;
  if (!bank.empty()) {
    if (!StartsWith(bank, kBank)) return false;
    std::string_view rest = bank.substr(kBank.size());
    size_t blank = rest.find(' ');
    // Example: "储蓄卡: 123" has the blank first (0), "储蓄卡:NAME" has none (npos) and "储蓄卡:NAME " has
    // it last; all three are refused, while "储蓄卡:NAME 123" passes.
    if (blank == 0 || blank == std::string_view::npos || blank + 1 == rest.size()) return false;
  }
  return true;
}

// The Set-Cookie value of the session; an expired empty one clears it.
std::string SessionCookieValue(const std::string& token, int64_t maxAge, const std::string& domain) {
  // With an empty token and maxAge 0 the browser drops the cookie at once; Domain is left out when
  // none is configured, so the cookie stays with the host that set it.
  return std::string(kSessionCookie) + "=" + token + "; Path=/; Max-Age=" + std::to_string(maxAge) +
         (domain.empty() ? "" : "; Domain=" + domain) + "; HttpOnly; SameSite=Lax";
}

// Rounds up to whole minutes and shows at least 1: 61 seconds gives (61+59)/60 = 2, and 0 seconds
// gives 1.
std::string Minutes(int64_t seconds) { return std::to_string(std::max<int64_t>(1, (seconds + 59) / 60)); }

}  // namespace

// Checks run in a fixed order: presence, decoding, code-page length, rate limits, the verified
// cache, then the store; only an unknown account with mayRegister set creates a member.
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
  // Measured as code page 936 bytes; text with a character that has no mapping there counts as bad
  // form, not as too long.
  auto accountLength = CodePage936Length(*account);
  auto passwordLength = CodePage936Length(*password);
  if (!accountLength || !passwordLength) {
    auth.status = AuthStatus::kBadForm;
    return auth;
  }
  if (*accountLength > kAccountLimit || *passwordLength > kPasswordLimit) {
    auth.status = AuthStatus::kTooLong;
    return auth;
  }
  auth.account = *account;
  // The limit comes before the cache: otherwise a locked account would still
  // tell a right guess from a wrong one.
  const std::string accountKey = "a:" + *account;
  // The longer of the two waits wins, so either a locked account or a locked address refuses the
  // attempt.
  auth.waitSeconds = std::max(accountFailures_.WaitSeconds(accountKey), addressFailures_.WaitSeconds(address));
  if (auth.waitSeconds > 0) {
    auth.status = AuthStatus::kLimited;
    return auth;
  }
  // A hit skips the store lookup and the password hash check; it can only be reached once both
  // waits are zero.
  if (auto cached = verified_.Find(*account, *password)) {
    auth.status = AuthStatus::kOk;
    auth.member = *cached;
    return auth;
  }
  auto member = store_.FindMember(*account);
  if (!member && mayRegister) {
    // Registration has its own per-address wait, checked only when the account does not exist yet.
    auth.waitSeconds = registrations_.WaitSeconds(address);
    if (auth.waitSeconds > 0) {
      auth.status = AuthStatus::kLimited;
      return auth;
    }
    if (store_.CreateMember(*account, HashPassword(*password), options_.memberMonths)) {
      // Each successful creation is recorded against the address in the registration limiter, so
      // an address that keeps registering accounts is made to wait.
      registrations_.Fail(address);
      auth.registered = true;
    }
    member = store_.FindMember(*account);  // a racing registration of the same account is verified below
    // Only the request whose CreateMember succeeded is let in without a hash check; a request that
    // lost the race goes on to VerifyPassword.
    if (member && auth.registered) {
      auth.status = AuthStatus::kOk;
      auth.member = {member->id, member->depthMonths};
      verified_.Remember(*account, *password, auth.member);
      return auth;
    }
  }
  if (!member) {
    // An unknown account has nothing to lock, so only the address is counted.
    addressFailures_.Fail(address);
    auth.status = AuthStatus::kUnknown;
    return auth;
  }
  if (!VerifyPassword(member->passwordHash, *password)) {
    accountFailures_.Fail(accountKey);
    addressFailures_.Fail(address);
    auth.status = AuthStatus::kWrongPassword;
    return auth;
  }
  // Success clears the account's count but not the address's, so failures spread over many
  // accounts from one address still add up.
  accountFailures_.Clear(accountKey);
  auth.status = AuthStatus::kOk;
  auth.member = {member->id, member->depthMonths};
  verified_.Remember(*account, *password, auth.member);
  return auth;
}

// Walks the Cookie header piece by piece and returns the first qxsid value that is exactly 64
// lowercase hex digits.
std::optional<std::string> Service::SessionToken(std::string_view header) const {
  while (!header.empty()) {
    size_t semi = header.find(';');
    std::string_view piece = header.substr(0, semi);
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == kSessionCookie) {
      std::string_view value = piece.substr(eq + 1);
      // A malformed value is skipped, not fatal: "qxsid=bad; qxsid=<64 hex>" returns the second
      // one.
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
  // The status arrives as int(AuthStatus), so these case numbers follow the enum's values; any
  // other value gets the generic refusal.
  switch (status) {
    case 1: return "账号或密码格式不正确！";
    case 2: return "账号和密码不能为空！";
    case 3: return "账号最多6个字节（3个汉字），密码最多5个字节！";
    case 4: return "账号不存在，请先登录注册！";
    case 5: return "密码错误，请重新输入！";
    case 6: return "登录失败次数过多，请" + Minutes(waitSeconds) + "分钟后再试！";
    default: return "账号或密码错误！";
  }
}
}  // namespace

// The invite query is routed before the product-code check, so it is the one operation here that
// needs no lx.
HttpResponse Service::Login(const HttpRequest& request, const Query& query) {
  auto cz = QueryValue(query, "cz");
  if (cz == "yqcx") return InviteQuery(query);
  // A missing lx compares unequal to the product code and is refused too.
  if (QueryValue(query, "lx") != options_.productCode) return Text("cw*产品代码不正确！");
  if (cz == "tx") return Wallet(request, query);
  if (cz && !cz->empty()) return Text("cw*未知的操作！");
  return LoginOrRegister(request, query);
}

HttpResponse Service::LoginOrRegister(const HttpRequest& request, const Query& query) {
  Auth auth = Authenticate(query, request.clientAddress, true);
  if (auth.status != AuthStatus::kOk) return Text("cw*" + AuthMessage(int(auth.status), auth.waitSeconds));
  // Only the token's hash goes to the store; the raw token exists only in the cookie.
  std::string token = NewSessionToken();
  store_.AddSession(SessionTokenHash(token), auth.member.id, UnixNow() + options_.sessionSeconds);
  // "cg*" marks a new registration and "ok*" a login; the third field is the member's depthMonths
  // either way.
  HttpResponse response =
      Text(auth.registered ? "cg*注册成功，欢迎加入！*" + std::to_string(auth.member.depthMonths)
                           : "ok*登录成功，欢迎回来！*" + std::to_string(auth.member.depthMonths));
  response.setCookie = SessionCookieValue(token, options_.sessionSeconds, options_.cookieDomain);
  return response;
}

// Needs no credentials and answers only "1" (the account has an inviter) or "0" (no inviter, no
// such account, or a malformed value).
HttpResponse Service::InviteQuery(const Query& query) {
  auto zh = QueryValue(query, "zh");
  auto account = zh ? DecodeCredential(*zh) : std::nullopt;
  if (!account || account->empty() || account->size() > 64) return Text("0");
  auto member = store_.FindMember(*account);
  return Text(member && member->inviterId ? "1" : "0");
}

HttpResponse Service::Wallet(const HttpRequest& request, const Query& query) {
  Auth auth = Authenticate(query, request.clientAddress, false);
  if (auth.status != AuthStatus::kOk) return Text("cw*" + AuthMessage(int(auth.status), auth.waitSeconds));
  // Read again from the store because auth.member carries only the id and depth, and may come from
  // the cache.
  auto member = store_.FindMember(auth.account);
  if (!member) return Text("cw*账号不存在！");
  std::string list;
  for (const Rebate& rebate : store_.Rebates(member->id)) {
    if (!list.empty()) list += ',';
    // Each rebate is "Base64(from account)*yuan", joined by commas; the list may be empty, leaving
    // the answer to start with "|".
    list += Base64Encode(rebate.fromAccount) + "*" + YuanText(rebate.cents);
  }
  // After the bar: balance, pending (zero or less is printed as "0"), Base64 of the payee, and
  // total withdrawn, joined by "*".
  return Text(list + "|" + YuanText(member->balanceCents) + "*" +
              (member->pendingCents > 0 ? YuanText(member->pendingCents) : "0") + "*" +
              Base64Encode(member->payee) + "*" + YuanText(member->withdrawnCents));
}

// The product code is checked first here, and every refusal starts with "sb*" rather than "cw*".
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
  // The same format checks as Authenticate, each with its own message, but with no rate limits and
  // no password check.
  if (!account || !password) return Text("sb*账号或密码格式不正确！");
  if (account->empty() || password->empty()) return Text("sb*账号和密码不能为空！");
  auto passwordLength = CodePage936Length(*password);
  auto accountLength = CodePage936Length(*account);
  if (!passwordLength || !accountLength) return Text("sb*账号或密码格式不正确！");
  if (*accountLength > kAccountLimit) return Text("sb*账号最多6个字节（3个汉字）！");
  if (*passwordLength > kPasswordLimit) return Text("sb*密码最多5个字节！");
  // No old password is sent, so only the session of that same member may
  // change it.
  auto token = SessionToken(request.cookie);
  auto sessionMember = token ? store_.SessionMember(SessionTokenHash(*token), UnixNow()) : std::nullopt;
  auto member = store_.FindMember(*account);
  if (!sessionMember || !member || member->id != *sessionMember) return Text("sb*请先登录后再修改密码！");
  store_.SetPasswordHash(*account, HashPassword(*password));
  // Without Forget, the cached old password would keep passing Authenticate.
  verified_.Forget(*account);
  // Every session of the member ends, and the answer clears this browser's cookie, so the new
  // password must be used to log in.
  store_.DropSessions(member->id);
  HttpResponse response = Text("cg*密码修改成功，请使用新密码重新登录！");
  response.setCookie = SessionCookieValue("", 0, options_.cookieDomain);
  return response;
}

HttpResponse Service::BindInvite(const HttpRequest& request, const Query& query) {
  Auth auth = Authenticate(query, request.clientAddress, false);
  if (auth.status != AuthStatus::kOk) return Text("sb*" + AuthMessage(int(auth.status), auth.waitSeconds));
  auto yqzh = QueryValue(query, "yqzh");
  auto inviter = yqzh ? DecodeCredential(*yqzh) : std::nullopt;
  if (!inviter || inviter->empty()) return Text("sb*邀请账号格式不正确！");
  auto inviterLength = CodePage936Length(*inviter);
  // An inviter longer than an account may be is reported as unknown, since no such account could
  // have been registered.
  if (!inviterLength || *inviterLength > kAccountLimit) return Text("sb*邀请账号不存在！");
  switch (store_.BindInviter(auth.account, *inviter)) {
    case BindResult::kBound: return Text("cg*邀请账号绑定成功！");
    case BindResult::kAlreadyBound: return Text("sb*您已绑定过邀请账号，不能重复绑定！");
    case BindResult::kUnknownInviter: return Text("sb*邀请账号不存在！");
    case BindResult::kSelf: return Text("sb*不能填写自己的账号作为邀请账号！");
    case BindResult::kCycle: return Text("sb*不能填写您邀请的会员作为邀请账号！");
    // Falls through to the shared refusal after the switch.
    case BindResult::kUnknownMember: break;
  }
  return Text("sb*账号不存在！");
}

HttpResponse Service::Withdraw(const HttpRequest& request, const Query& query) {
  Auth auth = Authenticate(query, request.clientAddress, false);
  if (auth.status != AuthStatus::kOk) return Text("sb*" + AuthMessage(int(auth.status), auth.waitSeconds));
  auto tx = QueryValue(query, "tx");
  // A literal "0" is refused before parsing; "0.00" parses to 0 and is refused by the minimum
  // below.
  if (!tx || tx->empty() || *tx == "0") return Text("sb*提现金额不能为0！");
  auto cents = ParseYuan(*tx);
  if (!cents) return Text("sb*提现金额格式不正确，请填写整数金额！");
  // Whole yuan only: "12" and "12.00" give 1200 and pass, "12.5" gives 1250 and is refused, "0.5"
  // gives 50 and is refused.
  if (*cents % 100 != 0 || *cents < 100) return Text("sb*提现金额不能少于1元，并且金额须为整数！");
  auto txzh = QueryValue(query, "txzh");
  auto payee = txzh ? DecodeCredential(*txzh) : std::nullopt;
  if (!payee || !ValidPayee(*payee))
    return Text("sb*请填写支付宝账号，或完整填写收款人姓名和储蓄卡卡号！");
  // auth.member.id may come from the verified cache; the store decides on the pending withdrawal
  // and the balance.
  switch (store_.RequestWithdrawal(auth.member.id, *cents, *payee)) {
    case WithdrawResult::kAccepted:
      return Text("cg*已成功发起提现申请！由于提现人数较多，需排队等候，一般3个工作日内到账，请注意查收！");
    case WithdrawResult::kPendingExists: return Text("sb*您有一笔提现正在处理中，请到账后再申请！");
    case WithdrawResult::kOverBalance: return Text("sb*提现金额超过可用余额！");
    case WithdrawResult::kUnknownMember: break;
  }
  return Text("sb*账号不存在！");
}

}  // namespace qx
