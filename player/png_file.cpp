/*
 * Writes the picture to path plus ".part" and moves it onto path only after Open, every row and
 * Close have all succeeded; on any failure the part file is removed.
 */
#include "player/png_file.h"

#include <QFile>

#include "player/png_writer.h"
#include "ui/native_path.h"

QString SavePng(const QString& path, int width, int height, const std::function<bool(PngWriter&)>& rows) {
  const QString partial = path + QStringLiteral(".part");
  PngWriter png;
  bool written = png.Open(NativePath(partial), width, height) && rows(png);
  // Close runs even after a failed Open or row, so the file is always released.
  written = png.Close() && written;
  if (written) {
    // Windows renames onto no existing file.
    QFile::remove(path);
    written = QFile::rename(partial, path);
  }
  if (written) return QString();
  QFile::remove(partial);
  return QStringLiteral("无法写入文件 %1").arg(path);
}
