/*
 * Returns the folder last given to SetDocumentsFolder, else Qt's writable Documents location; a
 * mutex guards the chosen folder so any thread may read or set it.
 */
#include "ui/documents_folder.h"

#include <QStandardPaths>
#include <mutex>

namespace {

std::mutex chosenMutex;
QString chosenFolder;

}  // namespace

QString DocumentsFolder() {
  {
    std::lock_guard lock(chosenMutex);
    if (!chosenFolder.isEmpty()) return chosenFolder;
  }
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void SetDocumentsFolder(const QString& folder) {
  std::lock_guard lock(chosenMutex);
  chosenFolder = folder;
}
