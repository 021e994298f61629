// The saved login in the user's Documents folder: the credentials of the last
// successful login and the states of the two check boxes.
#pragma once

#include <QString>

#include "net/text.h"

// Documents folder + the file name for loginTitle + suffix; the name alone
// when the folder cannot be determined.
QString AccountFilePath(const Text& suffix);

// Fills the account, the password and the two check boxes from the files;
// writes nothing. Window thread.
void LoadSavedLogin();
// Writes the credentials file (any thread: it touches no control). The user
// is told nothing of a failed write; the result is for the caller.
bool SaveCredentials(const Text& account, const Text& password);
// Writes the settings file from autoLoginFlag and rememberPasswordFlag.
bool SaveLoginSettings();
