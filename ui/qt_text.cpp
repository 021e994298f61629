#include "ui/qt_text.h"

#include "net/codepage.h"

QString ToQt(const Text& text) {
  std::u16string units = ToUtf16(text, kCodePage936);
  return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

Text FromQt(const QString& text) {
  return FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       static_cast<size_t>(text.size())),
                   kCodePage936);
}
