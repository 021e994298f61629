/*
 * Converts paths with Qt's file name encoding; hiding needs nothing here.
 */
#include "ui/native_path.h"

#include <QFile>

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

void MarkHidden(const QString&) {}
