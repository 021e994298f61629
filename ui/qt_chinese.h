// Qt's own texts (standard buttons of message boxes, the edit boxes' menu)
// in Chinese for the whole program, from Qt's translation files.
#pragma once

#include <QString>

// Loads qtbase_zh_CN.qm from folder (Qt's translations folder when empty) and
// installs it in the application. False when the file is missing or the
// application object does not exist yet; message boxes then set their button
// texts themselves.
bool InstallQtChineseTranslation(const QString& folder = QString());
void RemoveQtChineseTranslation();
bool QtChineseTranslationInstalled();
