/*
 * Loads and saves the login's two files in the Documents folder, named from the window's title,
 * and keeps the two check boxes in step with the flags they save. Credentials are written
 * encrypted with the account key, and settings are written as plain flags. Loading fills the edits
 * and ticks the boxes without writing anything. Every click on a box rewrites the settings file.
 */
#include "account/saved_login.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>

#include "account/account_values.h"
#include "account/login_window.h"
#include "account/saved_login_file.h"
#include "net/site_values.h"
#include "ui/documents_folder.h"
#include "ui/native_path.h"
#include "ui/qt_text.h"
#include "ui/window_thread.h"

namespace {

// The Documents folder may not exist yet on a fresh account of this platform.
void MakeFolderFor(const QString& path) {
  // A path without a folder creates nothing, such as the bare file name used when no Documents
  // folder is found.
  const int slash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
  if (slash > 0) QDir().mkpath(path.left(slash));
}

// Read on the window thread, where the window's copies change.
Text WindowTitle() {
  Text title;
  RunOnWindowThread([&] {
    LoginWindow* window = accountValues().loginWindow;
    // Before a window is registered, the product title names the files.
    title = window != nullptr ? window->loginTitle : siteValues().productTitle;
  });
  return title;
}

}  // namespace

QString AccountFilePath(const Text& suffix) {
  QString folder = DocumentsFolder();
  // A slash is added only to a non-empty folder, so an unknown folder leaves the bare name.
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + ToQt(AccountFileName(WindowTitle(), suffix));
}

void LoadSavedLogin() {
  LoginWindow* window = accountValues().loginWindow;
  if (window == nullptr) return;
  Bytes content;
  // The credentials fill the edits first, because the settings below apply only when both edits
  // then hold text.
  if (ReadWholeFile(NativePath(AccountFilePath(CredentialsSuffix())), &content)) {
    const SavedCredentials saved = ReadCredentialsFile(content, AccountKeySetting());
    if (saved.found) {
      window->账号编辑框->setText(ToQt(saved.account));
      window->密码编辑框->setText(ToQt(saved.password));
    }
  }
  if (ReadWholeFile(NativePath(AccountFilePath(SettingsSuffix())), &content)) {
    const SavedSettings settings = ReadSettingsFile(content);
    if (settings.found && !window->账号编辑框->text().isEmpty() && !window->密码编辑框->text().isEmpty()) {
      window->autoLoginFlag = settings.autoLoginFlag;
      window->rememberPasswordFlag = settings.rememberPasswordFlag;
      // setChecked does not emit clicked: loading writes nothing.
      if (window->autoLoginFlag == "1") window->自动登录选择框->setChecked(true);
      if (window->rememberPasswordFlag == "1") {
        window->记住密码选择框->setChecked(true);
      } else {
        // Without remember-password the loaded password is removed from the box, though it stays
        // in the credentials file.
        window->密码编辑框->clear();
      }
    }
  }
}

bool SaveCredentials(const Text& account, const Text& password) {
  const QString path = AccountFilePath(CredentialsSuffix());
  MakeFolderFor(path);
  return WriteProtectedFile(NativePath(path),
                            EncryptData(CredentialsPlainText(account, password).bytes(), AccountKeySetting()));
}

bool SaveLoginSettings() {
  LoginWindow* window = accountValues().loginWindow;
  if (window == nullptr) return false;
  const QString path = AccountFilePath(SettingsSuffix());
  MakeFolderFor(path);
  return WriteProtectedFile(NativePath(path),
                            SettingsFileText(window->autoLoginFlag, window->rememberPasswordFlag).bytes());
}

// Logging in automatically always implies remembering the password.
void LoginWindow::AutoLoginBoxClicked() {
  if (自动登录选择框->isChecked()) {
    记住密码选择框->setChecked(true);
    autoLoginFlag = "1";
    rememberPasswordFlag = "1";
  } else {
    autoLoginFlag = "0";
    // Unticking auto-login leaves remember-password as its box shows it.
    rememberPasswordFlag = 记住密码选择框->isChecked() ? "1" : "0";
  }
  SaveLoginSettings();
}

void LoginWindow::RememberPasswordBoxClicked() {
  if (记住密码选择框->isChecked()) {
    rememberPasswordFlag = "1";
    autoLoginFlag = 自动登录选择框->isChecked() ? "1" : "0";
  } else {
    // Unticking remember-password also unticks auto-login, so auto-login only ever stands with a
    // remembered password.
    自动登录选择框->setChecked(false);
    autoLoginFlag = "0";
    rememberPasswordFlag = "0";
  }
  SaveLoginSettings();
}
