// Fixture of the account's widget tests: the real main window (which builds
// the login window and runs its start-up mode) against a canned server, with
// the Documents folder in a scratch directory, message boxes recorded and
// answered, and browser opens recorded.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/text.h"
#include "tests/support/canned_server.h"
#include "ui/message_box.h"

class MainWindow;
class LoginWindow;

// What the canned server answers on the account's paths (UTF-8 bodies).
struct AccountAnswers {
  std::string invite = "1";           // dl.php?...&cz=yqcx
  std::string login = "ok*welcome";   // dl.php without cz
  std::string change = "cg*changed";  // zc.php?...&cz=mm
  std::string bind = "cg*bound";      // zc.php?...&cz=yq
  std::string pastDraws = "2020054*03091422273201*2020-05-14|2020053*01020304050607*2020-05-12";
};

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the main window (and so the login window, mode 4); files for the
  // saved login may be written into Documents() before.
  void StartProgram();
  MainWindow* Main() const;
  LoginWindow* Login() const;

  std::filesystem::path Documents() const { return home_ / "Documents"; }
  std::filesystem::path CredentialsPath() const;
  std::filesystem::path SettingsPath() const;
  void WriteSavedFile(const std::filesystem::path& path, const std::string& bytes);
  std::string ReadSavedFile(const std::filesystem::path& path) const;

  // Waits (handling window events) until the login worker and the lottery
  // jobs it queued are done.
  void WaitForWorker();
  // The menu entries "会员登录" (1) and "修改密码" (2), and "退出登陆".
  void Arrange(int mode);
  void ChooseLogout();
  void TypeInto(QWidget* edit, const QString& text);  // one key or input-method event per character

  void SetAnswers(const AccountAnswers& answers);
  // Targets of the account's and the past draws' requests, in order (the
  // main window's own pages are left out).
  std::vector<std::string> Targets() const;
  std::vector<CannedServer::Request> RequestsTo(const std::string& path) const;

  std::vector<BoxRecord> boxes;
  std::vector<bool> credentialsAtBox;  // whether the credentials file existed when each box came
  std::vector<Text> opened;
  std::unique_ptr<CannedServer> server_;

 private:
  std::filesystem::path home_;
  std::string savedHome_, savedConfig_, savedSite_;
  mutable std::mutex answersMutex_;
  AccountAnswers answers_;
  MainWindow* main_ = nullptr;
};

// Texts of the recorded boxes as "title|text" in UTF-8, for readable failures.
std::vector<std::string> BoxLines(const std::vector<BoxRecord>& boxes);
