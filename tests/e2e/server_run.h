// The real qamrotix-server for end-to-end tests: started on 127.0.0.1 with
// an ephemeral port and a database in a temporary folder, stopped (and the
// folder removed) when the object goes.
#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <vector>

class ServerRun {
 public:
  ServerRun();
  ~ServerRun();
  ServerRun(const ServerRun&) = delete;
  ServerRun& operator=(const ServerRun&) = delete;

  bool Started() const { return port_ > 0; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string DatabasePath() const;
  // Runs an operator command of the same binary against the same database
  // (for example {"stats"}); returns its standard output.
  std::string Command(const std::vector<std::string>& arguments) const;
  std::string Output() const { return output_; }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  int port_ = 0;
  std::string output_;
};
