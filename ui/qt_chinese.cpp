/*
 * Keeps at most one Qt Chinese translator installed in the application. Installed() holds it in a
 * function-local static, install first removes any earlier one and then loads and installs a fresh
 * one, and remove uninstalls it and deletes it. The translator is owned here, so the application
 * only points at a live object.
 */
#include "ui/qt_chinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

// A function-local static, so the pointer exists on first use whatever the order of static
// initialisation.
std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

bool InstallQtChineseTranslation(const QString& folder) {
  // Removing first means that a failed reinstall leaves no translator installed rather than the
  // old one.
  RemoveQtChineseTranslation();
  if (QCoreApplication::instance() == nullptr) return false;
  const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China),
                        QStringLiteral("qtbase"),
                        QStringLiteral("_"),
                        from)) {
    return false;
  }
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  // Stored only after a successful install, so QtChineseTranslationInstalled reports true only
  // when Qt is using it.
  Installed() = std::move(translator);
  return true;
}

void RemoveQtChineseTranslation() {
  std::unique_ptr<QTranslator>& translator = Installed();
  if (translator == nullptr) return;
  // When the application object is already gone there is nothing to remove it from; the translator
  // is still deleted.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::removeTranslator(translator.get());
  translator.reset();
}

bool QtChineseTranslationInstalled() { return Installed() != nullptr; }
