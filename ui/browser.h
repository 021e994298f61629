// Opens a page in the user's default web browser (http and https only).
#pragma once

#include <functional>

#include "net/text.h"

void OpenInBrowser(const Text& url);
// Tests record the addresses instead of starting a browser (empty: restore).
void SetBrowserOpener(std::function<void(const Text&)> opener);
