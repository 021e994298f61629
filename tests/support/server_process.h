// The real qamrotix-server in a fresh temporary folder: started on an
// ephemeral loopback port, spoken to over HTTP, stopped and its folder
// removed when the object goes.
#pragma once

#include <map>
#include <memory>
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
// With halfClose the sending side is shut after the bytes (the end of a
// request that the server must see); the server takes that as a client that
// left before a page that costs CPU is worked out, so whole requests that
// ask the server to close (Get, Post) keep it open.
std::string RawExchange(int port, const std::string& bytes, const std::string& source = "", bool halfClose = true);
// A connected socket (or -1), for tests that hold connections open.
int OpenConnection(int port, const std::string& source = "");

struct CommandResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The store the fixture gives each server: a fresh SQLite file in its folder,
// or, when QX_TEST_PG_STATE names the state folder of a running
// scripts/pg-cluster, a fresh database of its own on that PostgreSQL cluster.
// The whole server suite runs once per store that way.
enum class StoreKind { kAsConfigured, kSqlite };

class TestDatabase {
 public:
  explicit TestDatabase(const std::string& folder, StoreKind kind = StoreKind::kAsConfigured);
  ~TestDatabase();  // drops a PostgreSQL database
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;
  const std::string& db() const { return db_; }
  static bool OnPostgres();
  // The url of the cluster's maintenance database, "" on SQLite.
  static std::string ClusterUrl();

 private:
  std::string db_;
  std::string name_;  // of the PostgreSQL database
};

class ServerProcess {
 public:
  // Makes the folder and a database, starts the server.
  explicit ServerProcess(StoreKind kind = StoreKind::kAsConfigured);
  // Another instance on the database of `first` (several instances behind
  // one load balancer); leaves the database to `first`.
  explicit ServerProcess(const ServerProcess& first, std::vector<std::string> serveArgs = {});
  // A server on the given database (a file or URL), which it leaves alone.
  ServerProcess(std::string db, std::vector<std::string> serveArgs);
  ~ServerProcess();  // stops the server, removes the folder
  ServerProcess& operator=(const ServerProcess&) = delete;

  void Start();
  // Extra arguments of serve from the next Start on.
  void SetServeArgs(std::vector<std::string> args) { serveArgs_ = std::move(args); }
  // From the next Start on, the server runs with this soft and hard
  // open-file limit (0: inherited).
  void SetFileLimit(int files) { fileLimit_ = files; }
  int pid() const { return pid_; }
  void Stop();  // SIGTERM and wait; gives the exit code
  // Arguments added to "serve" from the next Start() on.
  std::vector<std::string> extraServeArgs;
  int lastExitCode() const { return lastExit_; }

  int port() const { return port_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& db() const { return db_; }
  const std::string& folder() const { return folder_; }
  std::string Log() const;  // what the server wrote to stderr
  // Waits until the log holds part (the event a test needs before its next
  // step); false after timeoutMs.
  bool WaitForLog(const std::string& part, int timeoutMs) const;

  HttpAnswer Get(const std::string& target, const std::string& cookie = "", const std::string& source = "") const {
    return qxtest::Get(port_, target, cookie, source);
  }
  // Runs an operator command of the same binary against this database.
  CommandResult Run(std::vector<std::string> args) const;

 private:
  std::string folder_;
  std::unique_ptr<TestDatabase> database_;  // none for a second instance
  std::string db_;
  std::vector<std::string> serveArgs_;
  int fileLimit_ = 0;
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
