// The player's Documents folder, where the saved login, the tickets file and
// exported charts and wheels go. Tests point it at a scratch folder: Linux
// finds it under HOME, but Windows asks the shell, which no variable of the
// process moves.
#pragma once

#include <QString>

// The folder set last, else the system's; without a trailing "/".
QString DocumentsFolder();
// "" gives back the system's folder.
void SetDocumentsFolder(const QString& folder);
