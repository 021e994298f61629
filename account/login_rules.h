// The login window's requests and how their answers are read. Pure functions
// over code page 936 texts; no Qt here.
#pragma once

#include <vector>

#include "net/text.h"

// loginBase + "/payjs/dl.php?zh=" + account's query form + "&lx=" + code + "&cz=yqcx".
Text InviteQueryUrl(const Text& base, const Text& account, const Text& code);
// An answer of exactly "1" means the member already has an inviter: no invite row.
bool InviteRowWanted(const Text& answer);

// The login ("登陆") or password-change ("改密") request; for a change the
// password is the new one and no old password is sent. "" for another kind.
Text LoginRequestUrl(const Text& base, const Text& kind, const Text& account, const Text& password, const Text& code);
// Binding of the invite account after a login.
Text InviteBindUrl(const Text& base, const Text& account, const Text& password, const Text& code,
                   const Text& inviteAccount);

// A status answer: the status word and the message, cut at "*".
struct StatusAnswer {
  bool hasSeparator = false;  // no "*": network error
  std::vector<Text> fields;
  // Field n counted from 1; "" when the answer is shorter.
  Text Field(size_t n) const { return n >= 1 && n <= fields.size() ? fields[n - 1] : Text(); }
};
StatusAnswer ReadStatusAnswer(const Text& answer);

enum class LoginOutcome {
  NetworkError,   // no "*": "网络错误：请重试！"
  Success,        // "ok" or "cg"
  WrongAccount,   // "cw": reset, "登陆失败"
  ChangeRefused,  // "sb": reset, "修改失败"
  OtherRefusal,   // anything else: reset only
};
LoginOutcome ClassifyLoginAnswer(const StatusAnswer& answer);

// The request kinds, in code page 936.
Text LoginKind();           // "登陆"
Text ChangePasswordKind();  // "改密"
