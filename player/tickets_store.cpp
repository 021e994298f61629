/*
 * Finds the default tickets file and reads or replaces it whole. ReadWholeFile tells a missing
 * file (empty content) apart from an unreadable one (nullopt with a reason). WriteWholeFile goes
 * through QSaveFile, so the old file stays until the commit succeeds.
 */
#include "player/tickets_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "ui/documents_folder.h"

QString DefaultTicketsFilePath() {
  const QString folder = DocumentsFolder();
  return QDir(folder).filePath(QStringLiteral("qamrotix-tickets.txt"));
}

std::optional<std::string> ReadWholeFile(const QString& path, QString* error) {
  const QFileInfo info(path);
  // A first start with no file reads as an empty tickets list, not as an error.
  if (!info.exists()) return std::string();
  QFile file(path);
  // A directory at the path counts as unreadable, so callers refuse to write there.
  if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
    if (error != nullptr) *error = QStringLiteral("无法读取 %1").arg(QDir::toNativeSeparators(path));
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  // Errors during the read are caught too, so a partial read is never taken as the content.
  if (file.error() != QFileDevice::NoError) {
    if (error != nullptr) *error = QStringLiteral("无法读取 %1").arg(QDir::toNativeSeparators(path));
    return std::nullopt;
  }
  return bytes.toStdString();
}

QString WriteWholeFile(const QString& path, const std::string& content) {
  // The folder is created if needed; if that fails, the open below fails and gives the reason.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  const QString failure = QStringLiteral("无法保存 %1").arg(QDir::toNativeSeparators(path));
  if (!file.open(QIODevice::WriteOnly)) return failure;
  // On a short write, cancelWriting discards the temporary file, so the old file stays whole.
  if (file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size())) {
    file.cancelWriting();
    return failure;
  }
  return file.commit() ? QString() : failure;
}
