// The number library and the past draws on the main window.
#pragma once

#include "net/text.h"

// Fetches the past draws of depth (decimal or "") and lists them. Callable
// from the window thread and from the login worker: the request is made on
// the calling thread, every control change on the window thread.
void FetchPastDraws(const Text& account, const Text& password, const Text& depth);
void FillLibraryCombo(int preselect);
// Selection handler of 选择号库组合框 (index from 0): fetches depth index + 1.
void LibrarySelected(int index);

// Captions of 推荐号码按钮 while busy / when idle (window thread).
void SetRecommendButtonBusy(const Text& caption);
void SetRecommendButtonIdle();
