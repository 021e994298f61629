// The whole road against the real qamrotix-server: a new member logs in (and
// so registers), the past draws come with the session values, the password
// is changed with the session cookie the login left in the process-wide
// cookie store, and logout returns to the visitor. The program talks to the
// server through a recording relay on loopback, so every request it sent
// can be checked byte for byte.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <filesystem>

#include "account/account_values.h"
#include "account/login_window.h"
#include "account/saved_login_file.h"
#include "account/session.h"
#include "app/main_window.h"
#include "net/codepage.h"
#include "net/encodings.h"
#include "net/http_client.h"
#include "tests/account/account_test_support.h"
#ifdef QX_REAL_SERVER_TESTS
#include "tests/support/server_process.h"
#endif

namespace {

#ifdef QX_REAL_SERVER_TESTS
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Sends the request as it came (closing the connection after it) to the real
// server and hands its status, Set-Cookie and body back.
CannedServer::Answer Relay(int port, const CannedServer::Request& request) {
  CannedServer::Answer answer;
  answer.status = 502;
  std::string raw = request.raw;
  const size_t lineEnd = raw.find("\r\n");
  raw.insert(lineEnd + 2, "Connection: close\r\n");
  const std::string response = qxtest::RawExchange(port, raw);
  const size_t headEnd = response.find("\r\n\r\n");
  if (response.rfind("HTTP/", 0) != 0 || headEnd == std::string::npos) return answer;
  answer.status = std::atoi(response.c_str() + response.find(' ') + 1);
  answer.body = response.substr(headEnd + 4);
  const std::string head = response.substr(0, headEnd + 2);
  for (size_t at = head.find("\r\n") + 2; at < head.size();) {
    const size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && AsciiLower(Text(line.substr(0, colon))) == "set-cookie") {
      answer.headers.emplace_back("Set-Cookie", Trim(Text(line.substr(colon + 1))).bytes());
    }
    at = end + 2;
  }
  return answer;
}
#endif

using ServerRoadTest = AccountTest;

TEST_F(ServerRoadTest, LoginChangePasswordAndLogoutAgainstTheRealServer) {
#ifndef QX_REAL_SERVER_TESTS
  GTEST_SKIP() << "built without the server";
#else
  qxtest::ServerProcess serverProcess;
  const int port = serverProcess.port();
  server_->SetHandler([port](const CannedServer::Request& request) { return Relay(port, request); });

  StartProgram();
  LoginWindow* window = Login();
  const Text account = Local("测试1");  // 5 bytes: a new member
  const Text encodedAccount = EncodeCredential(account);
  window->账号编辑框->setText(U("测试1"));
  Arrange(1);
  EXPECT_EQ(window->height(), 318);  // not invited yet: the invite row shows
  window->密码编辑框->setText("abc12");
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  WaitForWorker();
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"已登陆|注册成功，欢迎加入！"});
  EXPECT_EQ(accountValues().sessionAccount, encodedAccount);
  EXPECT_FALSE(window->isVisible());
  // The login's refetch of the past draws carried the session values, and
  // the server's answer fills the list; the member's depth fills the combo.
  auto draws = RequestsTo("/soft/qamrotix/php/index.php");
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().target,
            ("/soft/qamrotix/php/index.php?zh=" + encodedAccount + "&mm=" + EncodeCredential("abc12") + "&sc=")
                .bytes());
  EXPECT_GT(Main()->往期号列表框->count(), 10);
  EXPECT_EQ(Main()->选择号库组合框->count(), 120);
  EXPECT_EQ(Main()->选择号库组合框->currentIndex(), 119);
  EXPECT_EQ(ReadCredentialsFile(ReadSavedFile(CredentialsPath()), "Dravune").password, "abc12");

  // Change of password: only the session cookie of the login proves who asks.
  boxes.clear();
  Arrange(1);  // the menu's "会员登录"
  QTest::mouseClick(window->修改密码按钮, Qt::LeftButton);
  window->密码编辑框->setText("xyz98");
  window->确认密码编辑框->setText("xyz98");
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  WaitForWorker();
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"已修改|密码修改成功，请使用新密码重新登录！"});
  const auto changes = RequestsTo("/payjs/zc.php");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_NE(changes[0].Header("Cookie").find("qxsid="), std::string::npos) << changes[0].raw;
  EXPECT_EQ(accountValues().sessionAccount, "");
  EXPECT_EQ(window->注册登录按钮->text(), U("立 即 登 录"));
  EXPECT_EQ(window->密码编辑框->text(), U("xyz98"));

  // The new password logs in; then logout returns to the visitor.
  boxes.clear();
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  WaitForWorker();
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"已登陆|登录成功，欢迎回来！"});
  EXPECT_EQ(accountValues().sessionPassword, EncodeCredential("xyz98"));
  boxes.clear();
  server_->ClearRequests();
  ChooseLogout();
  WaitForWorker();
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"成功|退出登陆成功！"});
  EXPECT_EQ(accountValues().sessionAccount, "");
  EXPECT_EQ(accountValues().sessionPassword, "1");
  draws = RequestsTo("/soft/qamrotix/php/index.php");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].target, "/soft/qamrotix/php/index.php?zh=&mm=1&sc=");
  EXPECT_GT(Main()->往期号列表框->count(), 10);

  // Without the cookie the server refuses a change of password.
  ClearCookieStore();
  boxes.clear();
  Arrange(1);
  QTest::mouseClick(window->修改密码按钮, Qt::LeftButton);
  window->密码编辑框->setText("other");
  window->确认密码编辑框->setText("other");
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  WaitForWorker();
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"修改失败|请先登录后再修改密码！"});
#endif
}

}  // namespace
