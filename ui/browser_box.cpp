#include "ui/browser_box.h"

#include <QMetaObject>
#include <QStringConverter>
#include <QStringDecoder>
#include <mutex>
#include <thread>

#include "net/http_client.h"

// What a loading thread shares with its box: the box pointer, cleared when
// the box goes, under a lock, so a late page is dropped instead of shown in a
// window that no longer exists.
struct BrowserBox::Link {
  std::mutex mutex;
  BrowserBox* box = nullptr;
};

BrowserBox::BrowserBox(QWidget* parent, const QString& name) : QTextBrowser(parent), link_(std::make_shared<Link>()) {
  setObjectName(name);
  link_->box = this;
  setOpenLinks(false);
  setOpenExternalLinks(false);
}

BrowserBox::~BrowserBox() {
  std::lock_guard<std::mutex> lock(link_->mutex);
  link_->box = nullptr;
}

void BrowserBox::Navigate(const Text& url) {
  address_ = url;
  loaded_ = false;
  const unsigned long long navigation = ++navigation_;
  std::thread([link = link_, url, navigation] {
    const std::string page = FetchText(url);
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->box == nullptr) return;
    const QByteArray body(page.data(), static_cast<qsizetype>(page.size()));
    // Queued to the box's own thread; Qt drops the call if the box is
    // deleted before it runs.
    QMetaObject::invokeMethod(
        link->box, [box = link->box, navigation, body] { box->Show(navigation, body); }, Qt::QueuedConnection);
  }).detach();
}

void BrowserBox::Show(unsigned long long navigation, const QByteArray& body) {
  if (navigation != navigation_) return;
  // The server's pages are UTF-8 unless they declare another charset.
  const auto encoding = QStringConverter::encodingForHtml(body);
  QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
  const QString html = decoder.decode(body);
  if (!html.isEmpty()) setHtml(html);
  loaded_ = true;
  emit PageLoaded();
}

QVariant BrowserBox::loadResource(int, const QUrl&) { return QVariant(); }
