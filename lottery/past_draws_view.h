// The number library and the past draws on the main window.
#pragma once

#include "net/text.h"

// Fetches the past draws of depth (decimal or "") and lists them. Callable
// from the window thread and from the login worker.
void FetchPastDraws(const Text& account, const Text& password, const Text& depth);
void FillLibraryCombo(int preselect);
