// The real qamrotix-server in a fresh temporary folder: started on an
// ephemeral loopback port, spoken to over HTTP, stopped and its folder
// removed when the object goes.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qxtest {

struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One GET over a new connection to 127.0.0.1:port; cookie "" sends none.
// source, when given, is the loopback address to connect from (127.0.0.2,
// ...), so a test can stand for several clients. Gives status 0 when the
// server cannot be reached.
HttpAnswer Get(int port, const std::string& target, const std::string& cookie = "", const std::string& source = "");
// Sends raw bytes and gives whatever the server answers before closing.
std::string RawExchange(int port, const std::string& bytes, const std::string& source = "");
// A connected socket (or -1), for tests that hold connections open.
int OpenConnection(int port, const std::string& source = "");

struct ServerOptions {
  int fileLimit = 0;  // > 0: the server starts with this soft and hard open-file limit
};

struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class ServerProcess {
 public:
  ServerProcess() : ServerProcess(ServerOptions{}) {}
  explicit ServerProcess(ServerOptions options);  // makes the folder and starts the server
  ~ServerProcess();  // stops the server, removes the folder
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  void Start();
  void Stop();  // SIGTERM and wait; gives the exit code
  int lastExitCode() const { return lastExit_; }

  int port() const { return port_; }
  int pid() const { return pid_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& db() const { return db_; }
  const std::string& folder() const { return folder_; }
  std::string Log() const;  // what the server wrote to stderr

  HttpAnswer Get(const std::string& target, const std::string& cookie = "", const std::string& source = "") const {
    return qxtest::Get(port_, target, cookie, source);
  }
  // Runs an operator command of the same binary against this database.
  CommandResult Run(std::vector<std::string> args) const;

 private:
  ServerOptions options_;
  std::string folder_;
  std::string db_;
  int pid_ = -1;
  int port_ = 0;
  int lastExit_ = -1;
  int starts_ = 0;
};

// Runs the binary with args (no --db added); files go to folder.
CommandResult RunBinary(const std::vector<std::string>& args, const std::string& folder);

// The client's query form of a UTF-8 member text.
std::string Cred(const std::string& utf8);
// "zh=...&mm=..." for a member.
std::string Pair(const std::string& account, const std::string& password);
// The session cookie a login answer set ("qxsid=..."), or "".
std::string SessionCookie(const HttpAnswer& answer);
std::vector<std::string> SplitText(const std::string& text, char separator);

}  // namespace qxtest
