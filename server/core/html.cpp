#include "server/core/html.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "server/core/server_text.h"

namespace qx {

void Html::AppendText(std::string_view text) {
  // A page echoes what visitors typed: broken UTF-8 goes out as U+FFFD,
  // never as stray bytes a browser would read its own way.
  if (!IsValidUtf8(text)) {
    const std::string clean = CleanUtf8(text, text.size());
    if (IsValidUtf8(clean)) return AppendText(clean);
  }
  text_.reserve(text_.size() + text.size());
  // Runs without a character to escape go in whole.
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      default:
        continue;
    }
    text_ += text.substr(plain, i - plain);
    text_ += entity;
    plain = i + 1;
  }
  text_ += text.substr(plain);
}

// Digits, a sign and a point need no escaping.
Html Number(long long value) {
  char digits[24];
  Html out;
  out.text_.assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  return out;
}

Html Fixed(double value, int decimals) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  Html out;
  if (length > 0) out.text_.assign(buffer, std::min<size_t>(size_t(length), sizeof buffer - 1));
  return out;
}

}  // namespace qx
