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
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "account/login_window.h"
#include "account/saved_login_file.h"
#include "account/session.h"
#include "app/main_window.h"
#include "app/program.h"
#include "net/codepage.h"
#include "net/encodings.h"
#include "net/http_client.h"
#include "tests/account/account_test_support.h"

namespace {

#ifdef QX_SERVER_BINARY
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The real server on an ephemeral port with a scratch database.
class ServerProcess {
 public:
  explicit ServerProcess(const std::filesystem::path& folder) {
    int out[2];
    if (::pipe(out) != 0) return;
    const std::string db = (folder / "server.db").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(QX_SERVER_BINARY, QX_SERVER_BINARY, "serve", "--listen", "127.0.0.1:0", "--db",
              db.c_str(), "--threads", "2", "--quiet", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* stream = ::fdopen(out[0], "r");
    char line[256] = {0};
    // "listening on http://127.0.0.1:PORT"
    if (stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr) {
      const std::string text(line);
      const size_t colon = text.rfind(':');
      if (text.rfind("listening on ", 0) == 0 && colon != std::string::npos) {
        port_ = std::atoi(text.c_str() + colon + 1);
      }
    }
    if (stream != nullptr) std::fclose(stream);
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Sends the request as it came (closing the connection after it) to the real
// server and hands its status, Set-Cookie and body back.
CannedServer::Answer Relay(int port, const CannedServer::Request& request) {
  CannedServer::Answer answer;
  answer.status = 502;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return answer;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return answer;
  }
  std::string raw = request.raw;
  const size_t lineEnd = raw.find("\r\n");
  raw.insert(lineEnd + 2, "Connection: close\r\n");
  for (size_t sent = 0; sent < raw.size();) {
    const ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string response;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  const size_t headEnd = response.find("\r\n\r\n");
  if (response.rfind("HTTP/", 0) != 0 || headEnd == std::string::npos) return answer;
  answer.status = std::atoi(response.c_str() + response.find(' ') + 1);
  answer.body = response.substr(headEnd + 4);
  const std::string head = response.substr(0, headEnd + 2);
  for (size_t at = head.find("\r\n") + 2; at < head.size();) {
    const size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && AsciiLower(line.substr(0, colon)) == "set-cookie") {
      answer.headers.emplace_back("Set-Cookie", Trim(line.substr(colon + 1)));
    }
    at = end + 2;
  }
  return answer;
}
#endif

using ServerRoadTest = AccountTest;

TEST_F(ServerRoadTest, LoginChangePasswordAndLogoutAgainstTheRealServer) {
#ifndef QX_SERVER_BINARY
  GTEST_SKIP() << "built without the server";
#else
  ServerProcess serverProcess(Documents().parent_path());
  ASSERT_GT(serverProcess.Port(), 0);
  const int port = serverProcess.Port();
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
  EXPECT_EQ(program().sessionAccount, encodedAccount);
  EXPECT_FALSE(window->isVisible());
  // The login's refetch of the past draws carried the session values, and
  // the server's answer fills the list; the member's depth fills the combo.
  auto draws = RequestsTo("/soft/qamrotix/php/index.php");
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().target, "/soft/qamrotix/php/index.php?zh=" + encodedAccount + "&mm=" +
                                     EncodeCredential("abc12") + "&sc=");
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
  EXPECT_EQ(program().sessionAccount, "");
  EXPECT_EQ(window->注册登录按钮->text(), U("立 即 登 录"));
  EXPECT_EQ(window->密码编辑框->text(), U("xyz98"));

  // The new password logs in; then logout returns to the visitor.
  boxes.clear();
  QTest::mouseClick(window->注册登录按钮, Qt::LeftButton);
  WaitForWorker();
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"已登陆|登录成功，欢迎回来！"});
  EXPECT_EQ(program().sessionPassword, EncodeCredential("xyz98"));
  boxes.clear();
  server_->ClearRequests();
  ChooseLogout();
  WaitForWorker();
  EXPECT_EQ(BoxLines(boxes), std::vector<std::string>{"成功|退出登陆成功！"});
  EXPECT_EQ(program().sessionAccount, "");
  EXPECT_EQ(program().sessionPassword, "1");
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
