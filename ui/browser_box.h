// An HTML box that shows a server page. The page is fetched with the
// program's own HTTP client on a thread of its own, so loading never blocks
// the window; the box only shows what arrives and handles no clicks.
#pragma once

#include <QTextBrowser>
#include <memory>

#include "net/text.h"

class BrowserBox : public QTextBrowser {
  Q_OBJECT

 public:
  BrowserBox(QWidget* parent, const QString& name);
  ~BrowserBox() override;

  // Starts loading url and returns at once; a later Navigate wins over an
  // earlier one still on its way.
  void Navigate(const Text& url);
  const Text& Address() const { return address_; }
  // True once the page of the last Navigate has been shown (or has failed).
  bool Loaded() const { return loaded_; }

 signals:
  void PageLoaded();

 protected:
  // Pages are shown as they come; nothing else is fetched for them.
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  void Show(unsigned long long navigation, const QByteArray& body);

  struct Link;
  std::shared_ptr<Link> link_;
  Text address_;
  unsigned long long navigation_ = 0;
  bool loaded_ = false;
};
