/*
 * Runs the real server binary as a child process and speaks raw HTTP/1.1 to it over loopback.
 * ServerProcess makes a temporary folder, then a TestDatabase: a SQLite file, or a fresh
 * PostgreSQL database on the cluster named by QX_TEST_PG_STATE. Start forks the binary with its
 * serve arguments and reads its standard output up to the first line, which must announce the
 * port. Stop ends the child with SIGTERM, or with SIGKILL if SIGTERM does not work. Get and Post
 * write a request with Connection: close, RawExchange sends it and reads to end of stream, and
 * ParseAnswer splits the reply.
 */
#include "tests/support/server_process.h"
#include "tests/support/form_post.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "server/store/postgres/pg_connection.h"
#include "server/core/server_text.h"

namespace qxtest {

namespace {

// Both directions time out after 20 s. When source is given, the socket is first bound to that
// local address, with port 0, so the server sees a chosen client address such as 127.0.0.2.
int Connect(int port, const std::string& source = "") {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval timeout{20, 0};  // bounded: a hung server fails the test, never the run
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (!source.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // inet_pton returns 1 only for a valid dotted IPv4 address; anything else, or a failing bind,
    // closes the socket and gives -1.
    if (::inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int connected;
  // The connect is retried for as long as a signal interrupts it; any other failure closes the
  // socket and gives -1.
  while ((connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) != 0 && errno == EINTR) {
  }
  if (connected != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// QX_TEST_SERVER_BINARY runs the tests against another build of the server
// (an older one, to see a test fail before a fix).
const char* ServerBinary() {
  const char* other = std::getenv("QX_TEST_SERVER_BINARY");
  // A variable that is set but empty counts as unset.
  return other && *other ? other : QX_SERVER_BINARY;
}

// A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace

int OpenConnection(int port, const std::string& source) { return Connect(port, source); }

// Returns "" when the connection fails. Otherwise it sends until every byte is out or a send
// fails. With halfClose, a server that reads to end of stream sees that end. It then reads until
// the server closes, an error occurs or the 20 s receive time-out passes, so the answer may be
// partial.
std::string RawExchange(int port, const std::string& bytes, const std::string& source, bool halfClose) {
  int fd = Connect(port, source);
  if (fd < 0) return "";
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;  // tests with child processes get signals
    if (n <= 0) break;
    sent += size_t(n);
  }
  if (halfClose) ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[65536];
  while (true) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
  }
  ::close(fd);
  return answer;
}

HttpAnswer Get(int port, const std::string& target, const std::string& cookie, const std::string& source) {
  // Connection: close makes the server close after its answer, which is what ends the read loop in
  // RawExchange.
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
  request += "\r\n";
  return ParseAnswer(RawExchange(port, request, source, false));
}

HttpAnswer Post(int port, const std::string& target, const std::string& body, const std::string& contentType) {
  // Content-Length counts the body's bytes: for the body "a=1&b=2" it is 7.
  const std::string request = "POST " + target +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: " + contentType +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return ParseAnswer(RawExchange(port, request, "", false));
}

// The answer keeps status 0 when the reply does not start with "HTTP/1.1 " or has no blank line.
// For "HTTP/1.1 302 Found\r\nSet-Cookie: s=ab; Path=/\r\n\r\n", atoi stops at the space and gives
// 302, headers["set-cookie"] is "s=ab; Path=/", and the body is "".
HttpAnswer ParseAnswer(const std::string& raw) {
  HttpAnswer answer;
  size_t end = raw.find("\r\n\r\n");
  if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return answer;
  answer.status = std::atoi(raw.c_str() + 9);
  std::istringstream head(raw.substr(0, end));
  std::string line;
  // Drops the status line, which has already been read.
  std::getline(head, line);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Header names are lower-cased and leading spaces of the value are skipped. A later header
    // with the same name replaces an earlier one.
    answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  // The body is everything after the blank line; Content-Length is not consulted.
  answer.body = raw.substr(end + 4);
  return answer;
}

// The shared counter gives each call its own cmdN.out and cmdN.err, even across threads. The argv
// pointers point into args, which outlives the child's execv.
CommandResult RunBinary(const std::vector<std::string>& args, const std::string& folder) {
  static std::atomic<int> counter{0};  // tests run commands from several threads
  std::string base = folder + "/cmd" + std::to_string(++counter);
  std::string outPath = base + ".out", errPath = base + ".err";
  // Everything the child needs is built before fork: only system calls after.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ServerBinary()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The child only opens, redirects and execs. If exec fails it exits with 127, and the caller
  // sees that as exitCode 127.
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  CommandResult result;
  int status = 0;
  // An interrupted wait must not read as exit code 0.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  // A child ended by a signal, or a failed wait, gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// Returns "" when QX_TEST_PG_STATE is unset or empty, which selects SQLite. When it is set, the
// url file is trimmed of trailing newlines and spaces, and an empty result throws.
std::string TestDatabase::ClusterUrl() {
  const char* state = std::getenv("QX_TEST_PG_STATE");
  if (!state || !*state) return "";
  std::string url = ReadFile(std::string(state) + "/url");
  while (!url.empty() && (url.back() == '\n' || url.back() == ' ')) url.pop_back();
  if (url.empty()) throw std::runtime_error(std::string("no PostgreSQL test cluster running at ") + state);
  return url;
}

bool TestDatabase::OnPostgres() { return !ClusterUrl().empty(); }

TestDatabase::TestDatabase(const std::string& folder, StoreKind kind) {
  const std::string cluster = kind == StoreKind::kSqlite ? "" : ClusterUrl();
  if (cluster.empty()) {
    db_ = folder + "/test.db";
    return;
  }
  static std::atomic<int> counter{0};
  // Joins the pid, a per-process counter and the last six digits of the steady clock count, as in
  // qxt_4242_1_123456. The name holds only lowercase letters, digits and underscores, so it needs
  // no quoting in SQL.
  name_ = "qxt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" +
          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
  qx::PgConnection(cluster).Exec(("CREATE DATABASE " + name_).c_str());
  // Keeps the cluster URL up to and including its last '/' and appends the new database name.
  db_ = cluster.substr(0, cluster.rfind('/') + 1) + name_;
}

// Only a database this object created is dropped; on SQLite name_ stays empty. Errors are
// swallowed because a destructor must not throw.
TestDatabase::~TestDatabase() {
  if (name_.empty()) return;
  try {
    qx::PgConnection(ClusterUrl()).Exec(("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str());
  } catch (const std::exception&) {
    // The cluster is removed as a whole at the end of the run anyway.
  }
}

// If anything after mkdtemp throws, the destructor will not run, so the database and the folder
// are removed here before rethrowing.
ServerProcess::ServerProcess(StoreKind kind) {
  char pattern[] = "/tmp/qx-server-test-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  try {
    database_ = std::make_unique<TestDatabase>(folder_, kind);
    db_ = database_->db();
    Start();
  } catch (...) {
    database_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
}

// Starts a second server on the first one's database with its own folder and logs. database_ stays
// null here, so this object never drops that database.
ServerProcess::ServerProcess(const ServerProcess& first, std::vector<std::string> serveArgs)
    : ServerProcess(first.db_, std::move(serveArgs)) {}

ServerProcess::ServerProcess(std::string db, std::vector<std::string> serveArgs)
    : db_(std::move(db)), serveArgs_(std::move(serveArgs)) {
  char pattern[] = "/tmp/qx-server-test-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  try {
    Start();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
}

ServerProcess::~ServerProcess() {
  Stop();
  database_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// The server listens on port 0 and reports the port it chose. Each start bumps starts_ and gets
// its own serverN.log, and Log concatenates them all.
void ServerProcess::Start() {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::string errPath = folder_ + "/server" + std::to_string(++starts_) + ".log";
  // Built before fork: only system calls in the child.
  std::vector<std::string> args =
      {"serve", "--listen", "127.0.0.1:0", "--db", db_, "--threads", "4", "--test-refresh-seconds", "1"};
  args.insert(args.end(), serveArgs_.begin(), serveArgs_.end());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ServerBinary()));
  // data() gives non-const pointers into args, which lives through the child's execv.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(pipeFds[1], 1);
    ::dup2(err, 2);
    // The limit is set in the child before exec, so it applies to the server alone.
    if (fileLimit_ > 0) {
      rlimit limit{rlim_t(fileLimit_), rlim_t(fileLimit_)};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // Wait, bounded, for "listening on http://127.0.0.1:PORT".
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop stops at the first newline, at the 30 s deadline, or when read returns 0 or fails. A
  // read returns 0 only after the child's end of the pipe closes, which is why the parent closed
  // its own copy of the write end.
  while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      char buffer[256];
      ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, size_t(n));
    }
  }
  ::close(pipeFds[0]);
  size_t colon = out.rfind(':');
  port_ = colon == std::string::npos ? 0 : std::atoi(out.c_str() + colon + 1);
  if (out.find("listening on http://127.0.0.1:") == std::string::npos || port_ <= 0) {
    // Stop reaps the child before the throw. The message carries both the standard output and this
    // start's log.
    Stop();
    throw std::runtime_error("server did not start: " + out + ReadFile(errPath));
  }
}

// Polls up to 100 times at 50 ms, about 5 s in all. lastExit_ is the exit code, -1 after death by
// a signal, or -2 when SIGKILL was needed. Setting pid_ to -1 makes a second Stop do nothing.
void ServerProcess::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Bounded wait; a server that ignores SIGTERM is killed and reported.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      lastExit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  lastExit_ = -2;
  pid_ = -1;
}

std::string ServerProcess::Log() const {
  std::string all;
  for (int i = 1; i <= starts_; ++i) all += ReadFile(folder_ + "/server" + std::to_string(i) + ".log");
  return all;
}

// All logs are re-read every 50 ms. The check comes before the deadline, so it runs at least once
// even with a time-out of 0.
bool ServerProcess::WaitForLog(const std::string& part, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Log().find(part) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

CommandResult ServerProcess::Run(std::vector<std::string> args) const {
  // --db goes right after the first argument: {"a","b"} becomes {"a","--db",db,"b"}, and an empty
  // list becomes {"--db",db}.
  args.insert(args.begin() + (args.empty() ? 0 : 1), {"--db", db_});
  return RunBinary(args, folder_);
}

std::string Cred(const std::string& utf8) { return qx::EncodeCredential(utf8); }

// Builds the form fields zh and mm, each encoded by Cred.
std::string Pair(const std::string& account, const std::string& password) {
  return "zh=" + Cred(account) + "&mm=" + Cred(password);
}

// Returns the name=value part before the first ';', or "" when there is no Set-Cookie. Only the
// last Set-Cookie survives ParseAnswer.
std::string SessionCookie(const HttpAnswer& answer) {
  auto it = answer.headers.find("set-cookie");
  if (it == answer.headers.end()) return "";
  return it->second.substr(0, it->second.find(';'));
}

// There is always at least one piece: "a,,b" gives "a", "", "b"; "" gives one empty piece; and a
// trailing separator gives an empty last piece.
std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return pieces;
}

}  // namespace qxtest
