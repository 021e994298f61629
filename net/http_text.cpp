// The text routines of the HTTP client: taking a URL apart the way the
// client connects, cutting marked text out of a header block, and the
// cookie lists it keeps. All searches go through net/text.h, so none of
// them matches from the trail byte of a double-byte character.
#include "net/codepage.h"
#include "net/http_client.h"

namespace {

const Text kWideSpace = "\xA1\xA1";

// "#引号" in a marker stands for a double quote (code page 936 bytes).
const Text& QuoteWord() {
  static const Text word = Local("#引号");
  return word;
}

}  // namespace

Text UrlHost(const Text& url, bool keepPort) {
  Text lower = AsciiLower(url);
  if (Right(lower, 1) != "/") lower += "/";
  Text scheme = "https://";
  if (Left(lower, 8) != scheme) {
    scheme = "http://";
    if (!Contains(lower, scheme)) lower = scheme + lower;
  }
  Text host = TextBetween(lower, scheme, "/");
  if (!keepPort) {
    int colon = Find(host, ":");
    if (colon > 0) host = Left(host, colon - 1);
  }
  return host;
}

int UrlPort(const Text& url) {
  Text host = UrlHost(url, true);
  int colon = FindLast(host, ":");
  if (colon > 0) return ToInt(Mid(host, colon + 1));
  return Left(AsciiLower(url), 5) == "https" ? 443 : 80;
}

Text UrlPath(const Text& url) {
  int host = Find(url, UrlHost(url, false), 1, true);
  int slash = Find(url, "/", host);
  return slash > 0 ? Mid(url, slash) : Text("/");
}

Text TextBetween(const Text& text, Text startMarker, Text endMarker) {
  startMarker = Replace(startMarker, QuoteWord(), "\"");
  endMarker = Replace(endMarker, QuoteWord(), "\"");
  int start = Find(text, startMarker);
  if (start < 0) return "";
  int from = start + static_cast<int>(startMarker.size());
  int end = Find(text, endMarker, from);
  if (end < 0) return "";
  return Mid(text, from, end - from);
}

Text TextAfterColon(const Text& text) {
  int colon = Find(text, ":");
  if (colon < 0) return "";
  return Trim(Mid(text, colon + 1));
}

Text CookieName(const Text& item) {
  int equals = Find(item, "=");
  return Trim(equals > 0 ? Left(item, equals - 1) : item);
}

Text RemoveDuplicateItems(const Text& text, const Text& separator) {
  std::vector<Text> kept;
  for (const Text& item : Split(text, separator)) {
    bool seen = false;
    for (const Text& k : kept) seen = seen || k == item;
    if (!seen) kept.push_back(item);
  }
  Text joined;
  for (const Text& k : kept) joined += k + separator;
  return Left(joined, static_cast<int>(joined.size()) - static_cast<int>(separator.size()));
}

Text MergeCookies(Text& cookies, Text& newCookies) {
  cookies = Replace(Replace(cookies, " ", ""), kWideSpace, "");
  newCookies = Replace(Replace(newCookies, " ", ""), kWideSpace, "");
  std::vector<Text> merged = Split(newCookies, ";");
  for (const Text& old : Split(cookies, ";")) {
    Text name = CookieName(old);
    bool known = false;
    for (const Text& item : merged) known = known || CookieName(item) == name;
    if (!known) merged.push_back(old);
  }
  Text text;
  for (const Text& item : merged) {
    if (Right(item, 8) == "=deleted") continue;
    text += item + "; ";
  }
  text = Left(text, static_cast<int>(text.size()) - 2);
  cookies = RemoveDuplicateItems(text, "; ");
  return cookies;
}
