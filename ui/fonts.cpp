#include "ui/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

void InstallChineseFonts() {
  const QStringList installed = QFontDatabase::families();
  QStringList cjk;
  for (const char* family : {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Zen Hei", "Droid Sans Fallback"}) {
    if (installed.contains(QString::fromUtf8(family))) cjk << QString::fromUtf8(family);
  }
  if (cjk.isEmpty()) return;
  for (const char* name : {"宋体", "黑体", "SimSun", "SimHei"}) {
    QFont::insertSubstitutions(QString::fromUtf8(name), cjk);
  }
}
