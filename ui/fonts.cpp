#include "ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace {

// Chinese families in order of preference: those Windows has, then the
// Linux packages' (fonts-noto-cjk, fonts-wqy-*). Only installed ones are used.
const char* const kSong[] = {"SimSun",
                             "NSimSun",
                             "Noto Sans CJK SC",
                             "Noto Serif CJK SC",
                             "WenQuanYi Zen Hei",
                             "WenQuanYi Micro Hei",
                             "Droid Sans Fallback"};
const char* const kHei[] = {"SimHei",
                            "Microsoft YaHei",
                            "Noto Sans CJK SC",
                            "WenQuanYi Zen Hei",
                            "WenQuanYi Micro Hei",
                            "Droid Sans Fallback"};
// For text in the default font (link lines, tool windows): a sans face, as
// the system's own dialogs use, never the first font that happens to hold Han.
const char* const kPlain[] = {"Microsoft YaHei",
                              "SimSun",
                              "Noto Sans CJK SC",
                              "WenQuanYi Micro Hei",
                              "WenQuanYi Zen Hei",
                              "Droid Sans Fallback"};

template <size_t N>
QStringList Installed(const QStringList& installed, const char* const (&families)[N]) {
  QStringList found;
  for (const char* family : families) {
    if (installed.contains(QString::fromUtf8(family), Qt::CaseInsensitive)) found << QString::fromUtf8(family);
  }
  return found;
}

}  // namespace

void InstallChineseFonts() {
  const QStringList installed = QFontDatabase::families();
  const QStringList song = Installed(installed, kSong);
  const QStringList hei = Installed(installed, kHei);
  for (const char* name : {"宋体", "SimSun"}) {
    if (!song.isEmpty()) QFont::insertSubstitutions(QString::fromUtf8(name), song);
  }
  for (const char* name : {"黑体", "SimHei"}) {
    if (!hei.isEmpty()) QFont::insertSubstitutions(QString::fromUtf8(name), hei);
  }
  const QStringList plain = Installed(installed, kPlain);
  if (plain.isEmpty()) return;
  QFont font = QGuiApplication::font();
  if (font.families().contains(plain.first())) return;  // set already (tests start the program often)
  font.setFamilies(QStringList{font.family()} + plain);
  QGuiApplication::setFont(font);
}
