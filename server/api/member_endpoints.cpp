#include "server/api/member_endpoints.h"

#include <algorithm>
#include <iterator>

#include "server/http/metrics.h"

namespace qx {

namespace {

constexpr const char* kSessionCookie = "qxsid";
constexpr size_t kPayeeLimit = 160;  // bytes of UTF-8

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

// The session token a Cookie header carries, nullopt when none is sound.
std::optional<std::string> SessionToken(std::string_view header) {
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

}  // namespace

MemberEndpoints::MemberEndpoints(Store& store, Credentials& credentials, Throttle& throttle,
                                 const ServiceOptions& options)
    : store_(store), credentials_(credentials), throttle_(throttle), options_(options) {}

std::vector<Route> MemberEndpoints::Routes() {
  const std::string login = "/payjs/dl.php", change = "/payjs/zc.php";
  auto plain = [this](Operation operation) {
    return [this, operation](const Call& call) -> std::optional<HttpResponse> { return (this->*operation)(call); };
  };
  // Every operation may check a password or touch the database.
  return {
      // Login, and registration of an unknown account.
      {.path = login,
       .cz = "",
       .blocking = Blocking::kYes,
       .handler = ForProduct(&MemberEndpoints::LoginOrRegister),
       .refusalWord = "cw"},
      // The wallet: rebates, balance, pending and paid out.
      {.path = login,
       .cz = "tx",
       .blocking = Blocking::kYes,
       .handler = ForProduct(&MemberEndpoints::Wallet),
       .refusalWord = "cw"},
      // Whether an account has an inviter; asked with no product code.
      {.path = login,
       .cz = "yqcx",
       .blocking = Blocking::kYes,
       .handler = plain(&MemberEndpoints::InviteQuery),
       .refusalWord = "cw"},
      // Any other cz of the path.
      {.path = login,
       .blocking = Blocking::kYes,
       .handler = ForProduct(&MemberEndpoints::UnknownOperation),
       .refusalWord = "cw"},
      // A new password, with the session of that same member.
      {.path = change,
       .cz = "mm",
       .blocking = Blocking::kYes,
       .handler = ForProduct(&MemberEndpoints::ChangePassword),
       .refusalWord = "sb"},
      // Binding an inviter, once.
      {.path = change,
       .cz = "yq",
       .blocking = Blocking::kYes,
       .handler = ForProduct(&MemberEndpoints::BindInvite),
       .refusalWord = "sb"},
      // A withdrawal of whole yuan from the balance.
      {.path = change,
       .cz = "tx",
       .blocking = Blocking::kYes,
       .handler = ForProduct(&MemberEndpoints::Withdraw),
       .refusalWord = "sb"},
      // Any other cz of the path, and none.
      {.path = change,
       .blocking = Blocking::kYes,
       .handler = ForProduct(&MemberEndpoints::UnknownOperation),
       .refusalWord = "sb"},
  };
}

RouteHandler MemberEndpoints::ForProduct(Operation operation) {
  return [this, operation](const Call& call) -> std::optional<HttpResponse> {
    if (QueryValue(call.query, "lx") != options_.productCode)
      return PlainText(std::string(call.refusalWord) + "*产品代码不正确！");
    return (this->*operation)(call);
  };
}

HttpResponse MemberEndpoints::UnknownOperation(const Call& call) {
  return PlainText(std::string(call.refusalWord) + "*未知的操作！");
}

HttpResponse MemberEndpoints::LoginOrRegister(const Call& call) {
  Auth auth = credentials_.Authenticate(call.query, call.request.clientAddress, true);
  if (auth.status != AuthStatus::kOk) {
    // By AuthStatus, in its order.
    static constexpr std::string_view kReasons[] =
        {"ok", "bad_form", "empty", "too_long", "unknown_account", "wrong_password", "limited", "busy"};
    static_assert(std::size(kReasons) == size_t(AuthStatus::kBusy) + 1);
    ServerMetrics().LoginRefused(kReasons[int(auth.status)]);
    return WithDelay(PlainText("cw*" + AuthMessage(auth.status, auth.waitSeconds)), auth.delayMs);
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
    return WithDelay(PlainText("cw*" + AuthMessage(AuthStatus::kWrongPassword)), auth.delayMs);
  }
  HttpResponse response =
      PlainText(auth.registered ? "cg*注册成功，欢迎加入！*" + std::to_string(auth.member.depthMonths)
                                : "ok*登录成功，欢迎回来！*" + std::to_string(auth.member.depthMonths));
  response.setCookie = SessionCookieValue(token, options_.sessionSeconds, options_.cookieDomain);
  return WithDelay(std::move(response), auth.delayMs);
}

HttpResponse MemberEndpoints::InviteQuery(const Call& call) {
  auto zh = QueryValue(call.query, "zh");
  auto account = zh ? DecodeCredential(*zh) : std::nullopt;
  if (!account || account->empty() || account->size() > 64) return PlainText("0");
  auto member = store_.FindMember(*account);
  return PlainText(member && member->inviterId ? "1" : "0");
}

HttpResponse MemberEndpoints::Wallet(const Call& call) {
  const Query& query = call.query;
  Auth auth = credentials_.Authenticate(query, call.request.clientAddress, false);
  if (auth.status != AuthStatus::kOk)
    return WithDelay(PlainText("cw*" + AuthMessage(auth.status, auth.waitSeconds)), auth.delayMs);
  auto member = store_.FindMember(auth.account);
  if (!member) return PlainText("cw*账号不存在！");
  if (member->passwordGeneration != auth.member.generation)
    return PlainText("cw*" + AuthMessage(AuthStatus::kWrongPassword));
  std::string list;
  for (const Rebate& rebate : store_.Rebates(member->id)) {
    if (!list.empty()) list += ',';
    list += Base64Encode(rebate.fromAccount) + "*" + YuanText(rebate.cents);
  }
  return PlainText(list + "|" + YuanText(member->balanceCents) + "*" +
                   (member->pendingCents > 0 ? YuanText(member->pendingCents) : "0") + "*" +
                   Base64Encode(member->payee) + "*" + YuanText(member->withdrawnCents));
}

HttpResponse MemberEndpoints::ChangePassword(const Call& call) {
  const Query& query = call.query;
  const HttpRequest& request = call.request;
  auto zh = QueryValue(query, "zh");
  auto mm = QueryValue(query, "mm");
  auto account = zh ? DecodeCredential(*zh) : std::nullopt;
  auto password = mm ? DecodeCredential(*mm) : std::nullopt;
  if (!account || !password) return PlainText("sb*账号或密码格式不正确！");
  if (account->empty() || password->empty()) return PlainText("sb*账号和密码不能为空！");
  auto passwordLength = CodePage936Length(*password);
  auto accountLength = CodePage936Length(*account);
  if (!passwordLength || !accountLength) return PlainText("sb*账号或密码格式不正确！");
  if (*accountLength > kAccountBytes) return PlainText("sb*账号最多6个字节（3个汉字）！");
  if (*passwordLength > kPasswordBytes) return PlainText("sb*密码最多5个字节！");
  // No old password is sent, so only the session of that same member may
  // change it. The member is read before the session: a session made under
  // a newer password then fails the generation check below.
  auto member = store_.FindMember(*account);
  auto token = SessionToken(request.cookie);
  auto sessionMember = token ? store_.SessionMember(SessionTokenHash(*token), UnixNow()) : std::nullopt;
  if (!sessionMember || !member || member->id != *sessionMember) return PlainText("sb*请先登录后再修改密码！");
  // Each change costs two Argon2 runs: limited per member and per address.
  if (int64_t wait = throttle_.AdmitPasswordChange(*account, request.clientAddress, UnixNow()))
    return PlainText("sb*修改密码过于频繁，请" + Minutes(wait) + "分钟后再试！");
  auto hash = credentials_.GatedHash(*password);
  if (!hash) return PlainText("sb*" + AuthMessage(AuthStatus::kBusy));
  if (!store_.ChangePasswordHash(member->id, member->passwordGeneration, *hash))
    return PlainText("sb*请先登录后再修改密码！");
  credentials_.Forget(*account);
  HttpResponse response = PlainText("cg*密码修改成功，请使用新密码重新登录！");
  response.setCookie = SessionCookieValue("", 0, options_.cookieDomain);
  return response;
}

HttpResponse MemberEndpoints::BindInvite(const Call& call) {
  const Query& query = call.query;
  Auth auth = credentials_.Authenticate(query, call.request.clientAddress, false);
  if (auth.status != AuthStatus::kOk)
    return WithDelay(PlainText("sb*" + AuthMessage(auth.status, auth.waitSeconds)), auth.delayMs);
  auto yqzh = QueryValue(query, "yqzh");
  auto inviter = yqzh ? DecodeCredential(*yqzh) : std::nullopt;
  if (!inviter || inviter->empty()) return PlainText("sb*邀请账号格式不正确！");
  auto inviterLength = CodePage936Length(*inviter);
  if (!inviterLength || *inviterLength > kAccountBytes) return PlainText("sb*邀请账号不存在！");
  switch (store_.BindInviter(auth.account, *inviter)) {
    case BindResult::kBound:
      return PlainText("cg*邀请账号绑定成功！");
    case BindResult::kAlreadyBound:
      return PlainText("sb*您已绑定过邀请账号，不能重复绑定！");
    case BindResult::kUnknownInviter:
      return PlainText("sb*邀请账号不存在！");
    case BindResult::kSelf:
      return PlainText("sb*不能填写自己的账号作为邀请账号！");
    case BindResult::kCycle:
      return PlainText("sb*不能填写您邀请的会员作为邀请账号！");
    case BindResult::kUnknownMember:
      break;
  }
  return PlainText("sb*账号不存在！");
}

HttpResponse MemberEndpoints::Withdraw(const Call& call) {
  const Query& query = call.query;
  Auth auth = credentials_.Authenticate(query, call.request.clientAddress, false);
  if (auth.status != AuthStatus::kOk)
    return WithDelay(PlainText("sb*" + AuthMessage(auth.status, auth.waitSeconds)), auth.delayMs);
  auto tx = QueryValue(query, "tx");
  if (!tx || tx->empty() || *tx == "0") return PlainText("sb*提现金额不能为0！");
  auto cents = ParseYuan(*tx);
  if (!cents) return PlainText("sb*提现金额格式不正确，请填写整数金额！");
  if (*cents % 100 != 0 || *cents < 100) return PlainText("sb*提现金额不能少于1元，并且金额须为整数！");
  auto txzh = QueryValue(query, "txzh");
  auto payee = txzh ? DecodeCredential(*txzh) : std::nullopt;
  if (!payee || !ValidPayee(*payee)) return PlainText("sb*请填写支付宝账号，或完整填写收款人姓名和储蓄卡卡号！");
  switch (store_.RequestWithdrawal(auth.member.id, auth.member.generation, *cents, *payee)) {
    case WithdrawResult::kAccepted:
      return PlainText("cg*已成功发起提现申请！由于提现人数较多，需排队等候，一般3个工作日内到账，请注意查收！");
    case WithdrawResult::kPendingExists:
      return PlainText("sb*您有一笔提现正在处理中，请到账后再申请！");
    case WithdrawResult::kOverBalance:
      return PlainText("sb*提现金额超过可用余额！");
    case WithdrawResult::kPasswordChanged:
      return PlainText("sb*" + AuthMessage(AuthStatus::kWrongPassword));
    case WithdrawResult::kUnknownMember:
      break;
  }
  return PlainText("sb*账号不存在！");
}

}  // namespace qx
