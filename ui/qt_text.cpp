/*
 * Converts program Text to and from QString through UTF-16 with the codepage helpers, and UTF-8
 * strings to and from QString directly.
 */
#include "ui/qt_text.h"

#include "net/codepage.h"

QString ToQt(const Text& text) {
  std::u16string units = ToUtf16(text);
  return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

Text FromQt(const QString& text) {
  return FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

QString Utf8ToQt(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::string QtToUtf8(const QString& text) { return text.toStdString(); }
