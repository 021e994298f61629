/*
 * SetUp clears the program-wide values and wires the subsystems, then sets a session, long HTTP
 * timeouts and hooks that record every message box and browser opening. It then makes the login
 * window, registers it and builds the wallet against the canned server. TearDown destroys the
 * wallet before the login window and clears both hooks before resetting the values. No lambda that
 * captures this outlives the fixture.
 */
#include "tests/wallet/wallet_fixture.h"

#include <QApplication>
#include <QLineEdit>

#include "account/account_values.h"
#include "app/app_values.h"
#include "app/skin.h"
#include "app/wiring.h"
#include "net/codepage.h"
#include "net/encodings.h"
#include "net/http_client.h"
#include "net/site_values.h"
#include "ui/browser.h"
#include "ui/qt_text.h"
#include "ui/window_thread.h"

Text Encoded(const char* utf8) { return Text(Base64Encode(std::string(utf8))); }

void WalletFixture::SetUp() {
  ResetProgramValues();
  // The wallet reads the login through the hooks the program wires at start.
  WireSubsystems();
  SetStartValues(siteValues());
  accountValues().sessionAccount = "c29tZW9uZQ==";
  accountValues().sessionPassword = "MTIz";
  // Generous: a first login registers with Argon2, which a loaded machine or
  // the sanitizer build slows to seconds; no test here waits for a silent server.
  SetHttpTimeouts({10000, 30000});
  // Each box takes the next queued answer; with the queue empty it gets Ok, so a test queues
  // answers only for boxes that need something else.
  SetBoxResponder([this](const BoxRecord& box) {
    boxes.push_back(box);
    if (answers.empty()) return BoxAnswer::Ok;
    BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  });
  SetBrowserOpener([this](const Text& url) { opened.push_back(url); });

  login = std::make_unique<LoginWindow>(nullptr);
  // The wallet's requests send what this window's boxes hold (see SetLoginBoxes), so it is
  // registered before the wallet exists.
  accountValues().loginWindow = login.get();
  wallet = std::make_unique<WalletWindow>(nullptr);
  ApplySkin(4);  // as the program does right after creating the wallet
  SetupWalletWindow(siteValues().productTitle, siteValues().productCode, server.BaseText());
  SetLoginBoxes("member", "pw123");
}

void WalletFixture::TearDown() {
  wallet.reset();
  login.reset();
  SetBoxResponder({});
  SetBrowserOpener({});
  ResetProgramValues();
}

void WalletFixture::SetLoginBoxes(const Text& account, const Text& password) {
  login->账号编辑框->setText(ToQt(account));
  login->密码编辑框->setText(ToQt(password));
}

// The canned server sends UTF-8 bytes, so the answer, written in the local code page, is converted
// first.
void WalletFixture::SetWalletAnswer(const Text& localAnswer) { server.Set("/payjs/dl.php", LocalToUtf8(localAnswer)); }

void WalletFixture::SetWithdrawalAnswer(const Text& localAnswer) {
  server.Set("/payjs/zc.php", LocalToUtf8(localAnswer));
}

void WalletFixture::Open() {
  wallet->show();
  QApplication::processEvents();
}

void WalletFixture::Reopen() {
  wallet->close();
  // The window must really hide, so that the next show loads the wallet again.
  ASSERT_TRUE(wallet->isHidden());
  Open();
}

std::vector<CannedServer::Request> WalletFixture::RequestsTo(const std::string& path) const {
  std::vector<CannedServer::Request> matching;
  for (const CannedServer::Request& request : server.Requests()) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

std::vector<Text> WalletFixture::BoxTitles() const {
  std::vector<Text> titles;
  for (const BoxRecord& box : boxes) titles.push_back(box.title);
  return titles;
}
