/*
 * Builds the query URLs for the login window's requests and reads their status answers. Account,
 * password and invite account go through EncodeCredential while the code is appended as given. An
 * answer is cut at "*", and its first field decides the outcome; the worker uses the rest for
 * messages and depth.
 */
#include "account/login_rules.h"

#include "net/codepage.h"
#include "net/encodings.h"

Text LoginKind() { return Local("登陆"); }
Text ChangePasswordKind() { return Local("改密"); }

Text InviteQueryUrl(const Text& base, const Text& account, const Text& code) {
  return base + "/payjs/dl.php?zh=" + EncodeCredential(account) + "&lx=" + code + "&cz=yqcx";
}

bool InviteRowWanted(const Text& answer) { return answer != "1"; }

Text LoginRequestUrl(const Text& base, const Text& kind, const Text& account, const Text& password, const Text& code) {
  Text script, extra;
  if (kind == LoginKind()) {
    script = "dl";
  } else if (kind == ChangePasswordKind()) {
    script = "zc";
    extra = "&cz=mm";
  } else {
    // The worker turns the empty URL into an empty answer, which then classifies as a network
    // error.
    return "";
  }
  return base + "/payjs/" + script + ".php?zh=" + EncodeCredential(account) + "&mm=" + EncodeCredential(password) +
         "&lx=" + code + extra;
}

Text InviteBindUrl(const Text& base, const Text& account, const Text& password, const Text& code,
                   const Text& inviteAccount) {
  return base + "/payjs/zc.php?zh=" + EncodeCredential(account) + "&mm=" + EncodeCredential(password) + "&lx=" + code +
         "&yqzh=" + EncodeCredential(inviteAccount) + "&cz=yq";
}

StatusAnswer ReadStatusAnswer(const Text& answer) {
  StatusAnswer read;
  read.hasSeparator = Contains(answer, "*");
  // Without a separator the fields stay empty, so Field gives "" for every n.
  if (read.hasSeparator) read.fields = Split(answer, "*");
  return read;
}

LoginOutcome ClassifyLoginAnswer(const StatusAnswer& answer) {
  if (!answer.hasSeparator) return LoginOutcome::NetworkError;
  // For example "cw*bad" splits into "cw" and "bad", giving WrongAccount with "bad" as the message
  // the worker shows.
  const Text status = answer.Field(1);
  if (status == "ok" || status == "cg") return LoginOutcome::Success;
  if (status == "cw") return LoginOutcome::WrongAccount;
  if (status == "sb") return LoginOutcome::ChangeRefused;
  return LoginOutcome::OtherRefusal;
}
