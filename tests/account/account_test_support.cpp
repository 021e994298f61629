/*
 * Sets up and tears down the account widget tests. Each test gets a scratch home folder that HOME,
 * XDG_CONFIG_HOME and the Documents folder point into, and a canned server that QAMROTIX_SITE_URL
 * points at. Message-box and browser hooks record into the fixture's vectors instead of showing
 * anything. The server handler picks each answer by path and by the cz query value from answers_,
 * which SetAnswers replaces under answersMutex_. TearDown waits for the login worker before
 * deleting the main window, and puts the saved environment values back before removing the scratch
 * folder.
 */
#include "tests/account/account_test_support.h"

#include <QAction>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "account/account_values.h"
#include "account/login_window.h"
#include "account/login_worker.h"
#include "account/saved_login_file.h"
#include "app/app_values.h"
#include "app/main_window.h"
#include "lottery/lottery_jobs.h"
#include "net/codepage.h"
#include "net/http_client.h"
#include "tests/support/test_environment.h"
#include "ui/browser.h"
#include "ui/documents_folder.h"

namespace {

// Reads a variable as a string; an unset variable reads as an empty string, so TearDown can hand
// the saved value straight back to SetEnvironment.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : std::string();
}

void Restore(const char* name, const std::string& value) { SetEnvironment(name, value); }

}  // namespace

void AccountTest::SetUp() {
  // Every test gets a fresh folder under this prefix, and TearDown removes it.
  home_ = NewScratchFolder("qx_account_home_");
  savedHome_ = Environment("HOME");
  savedConfig_ = Environment("XDG_CONFIG_HOME");
  savedSite_ = Environment("QAMROTIX_SITE_URL");
  SetEnvironment("HOME", home_.string());
  SetEnvironment("XDG_CONFIG_HOME", (home_ / ".config").string());
  // No test may touch the real home: the Documents folder must be ours.
  SetDocumentsFolder(QString::fromStdString(Documents().generic_string()));
  // Ends the set-up at once if the override did not take, before anything could write to a real
  // Documents folder.
  ASSERT_EQ(DocumentsFolder().toStdString(), Documents().generic_string());

  // Tests read and clear these recorders between steps. They are emptied here because some tests
  // call TearDown and SetUp in a loop on the same fixture.
  boxes.clear();
  credentialsAtBox.clear();
  opened.clear();
  server_ = std::make_unique<CannedServer>();
  // The handler runs on the server's thread, so it reads answers_ under the same mutex that
  // SetAnswers takes. On dl.php, cz=yqcx picks the invite answer and anything else the login
  // answer. On zc.php, cz=yq picks the binding answer and any other cz the password-change answer.
  // Every other path gets a 404.
  server_->SetHandler([this](const CannedServer::Request& request) {
    std::lock_guard<std::mutex> lock(answersMutex_);
    CannedServer::Answer answer;
    const std::string kind = request.QueryValue("cz");
    if (request.path == "/payjs/dl.php") {
      answer.body = kind == "yqcx" ? answers_.invite : answers_.login;
    } else if (request.path == "/payjs/zc.php") {
      answer.body = kind == "yq" ? answers_.bind : answers_.change;
    } else if (request.path == "/soft/qamrotix/php/index.php") {
      answer.body = answers_.pastDraws;
    } else {
      answer.status = 404;
      answer.body = "not here";
    }
    return answer;
  });
  // This is set only after the server exists, because Base() gives the server's own address.
  SetEnvironment("QAMROTIX_SITE_URL", server_->Base());
  // Generous: a first login registers with Argon2, which a loaded machine or
  // the sanitizer build slows to seconds; no test here waits for a silent server.
  SetHttpTimeouts({10000, 30000});
  // Clears cookies so none from an earlier test goes with the first request.
  ClearCookieStore();
  // Each box is answered Ok without being shown. The fixture also notes whether the credentials
  // file existed at that moment, so tests can check the file was written before the box came.
  SetBoxResponder([this](const BoxRecord& box) {
    boxes.push_back(box);
    credentialsAtBox.push_back(std::filesystem::exists(CredentialsPath()));
    return BoxAnswer::Ok;
  });
  // Browser opens are recorded rather than carried out.
  SetBrowserOpener([this](const Text& url) { opened.push_back(url); });
}

void AccountTest::TearDown() {
  // The worker may still post work to the main window, so it must finish before the window is
  // deleted.
  WaitForLoginWorker();
  delete main_;
  main_ = nullptr;
  // Program-wide values are reset once the window is gone. Pending events are then handled before
  // the box and browser hooks below are cleared.
  ResetProgramValues();
  QCoreApplication::processEvents();
  SetBoxResponder({});
  SetBrowserOpener({});
  SetHttpTimeouts(DefaultHttpTimeouts());
  ClearCookieStore();
  server_.reset();
  Restore("HOME", savedHome_);
  Restore("XDG_CONFIG_HOME", savedConfig_);
  Restore("QAMROTIX_SITE_URL", savedSite_);
  SetDocumentsFolder({});
  std::error_code ignored;
  // Owner permissions are added back to every entry first, so that remove_all can delete anything
  // a test made read-only. All errors go into ignored and nothing is thrown.
  for (auto& entry : std::filesystem::recursive_directory_iterator(home_, ignored)) {
    std::filesystem::permissions(entry.path(),
                                 std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add,
                                 ignored);
  }
  std::filesystem::remove_all(home_, ignored);
}

void AccountTest::StartProgram() {
  // The fixture owns this window and deletes it in TearDown.
  main_ = new MainWindow();
  // The start-up timer belongs to the main window's tests.
  main_->初始化时钟->stop();
}

MainWindow* AccountTest::Main() const { return main_; }
LoginWindow* AccountTest::Login() const { return accountValues().loginWindow; }

std::filesystem::path AccountTest::CredentialsPath() const {
  // Builds the file name from the product name and the credentials suffix, placed in the scratch
  // Documents folder.
  return Documents() / AccountFileName(Local("Qalmor双色球荐号器"), CredentialsSuffix()).bytes();
}

std::filesystem::path AccountTest::SettingsPath() const {
  return Documents() / AccountFileName(Local("Qalmor双色球荐号器"), SettingsSuffix()).bytes();
}

void AccountTest::WriteSavedFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // A failed ASSERT_TRUE here only leaves this helper; the calling test carries on.
  ASSERT_TRUE(WriteProtectedFile(path.string(), bytes));
}

std::string AccountTest::ReadSavedFile(const std::filesystem::path& path) const {
  Bytes content;
  // A file that is missing or cannot be read comes back as "<missing>", so an EXPECT_EQ prints the
  // absence in its failure message.
  if (!ReadWholeFile(path.string(), &content)) return "<missing>";
  return content;
}

void AccountTest::WaitForWorker() {
  // The worker, then the lottery jobs it left on the window thread.
  ASSERT_TRUE(QTest::qWaitFor([] { return !LoginWorkerRunning() && !LotteryJobRunning(); }, 15000));
  QCoreApplication::processEvents();
}

void AccountTest::Arrange(int mode) {
  // Finds the menu action by its object name. Any mode other than 1 picks the change-password
  // entry.
  QAction* entry = main_->findChild<QAction*>(QString::fromUtf8(mode == 1 ? "会员登录" : "修改密码"));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
}

void AccountTest::ChooseLogout() {
  QAction* entry = main_->findChild<QAction*>(QString::fromUtf8("退出登陆"));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
}

void AccountTest::TypeInto(QWidget* edit, const QString& text) {
  // Characters below 128 go in as key clicks, so the edit's key handling and limits see them.
  // Every other character is committed by its own input-method event.
  for (const QChar character : text) {
    if (character.unicode() < 128) {
      QTest::keyClick(edit, character.toLatin1());
    } else {
      QInputMethodEvent event;
      event.setCommitString(QString(character));
      QCoreApplication::sendEvent(edit, &event);
    }
  }
}

void AccountTest::SetAnswers(const AccountAnswers& answers) {
  std::lock_guard<std::mutex> lock(answersMutex_);
  answers_ = answers;
}

// Keeps only the requests under /payjs/ and those to the past-draws page, in the order the server
// recorded them, and returns their full targets including the query.
std::vector<std::string> AccountTest::Targets() const {
  std::vector<std::string> targets;
  for (const auto& request : server_->Requests()) {
    if (request.path.rfind("/payjs/", 0) == 0 || request.path == "/soft/qamrotix/php/index.php") {
      targets.push_back(request.target);
    }
  }
  return targets;
}

std::vector<CannedServer::Request> AccountTest::RequestsTo(const std::string& path) const {
  std::vector<CannedServer::Request> found;
  for (const auto& request : server_->Requests()) {
    if (request.path == path) found.push_back(request);
  }
  return found;
}

std::vector<std::string> BoxLines(const std::vector<BoxRecord>& boxes) {
  std::vector<std::string> lines;
  // LocalToUtf8 turns the local-codepage title and text into UTF-8 so that failure messages print
  // readably.
  for (const BoxRecord& box : boxes) lines.push_back(LocalToUtf8(box.title) + "|" + LocalToUtf8(box.text));
  return lines;
}
