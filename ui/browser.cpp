#include "ui/browser.h"

#include <QDesktopServices>
#include <QUrl>

#include "ui/qt_text.h"

namespace {
std::function<void(const Text&)> opener;
}

void OpenInBrowser(const Text& url) {
  const QUrl target(ToQt(url));
  // Only web pages: an address from a server answer must not start a program
  // or open a local file.
  if (!target.isValid() || (target.scheme() != "http" && target.scheme() != "https")) return;
  if (opener) {
    opener(url);
    return;
  }
  QDesktopServices::openUrl(target);
}

void SetBrowserOpener(std::function<void(const Text&)> newOpener) { opener = std::move(newOpener); }
