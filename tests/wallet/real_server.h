// The real qamrotix-server for the wallet's end-to-end test: started on an
// ephemeral loopback port with a fresh database in a temporary folder, its
// operator commands run against the same database, stopped and removed when
// the object goes.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

class RealServer {
 public:
  RealServer();   // starts the server; Base() is "" when it did not start
  ~RealServer();  // stops it (SIGTERM, then kill) and removes the folder
  RealServer(const RealServer&) = delete;
  RealServer& operator=(const RealServer&) = delete;

  std::string Base() const { return base_; }
  // Runs "qamrotix-server COMMAND --db DB REST..." (args: COMMAND, REST...); false when it fails or takes over 30 s.
  bool Run(const QStringList& args, std::string* out = nullptr) const;
  std::string Log() const;

 private:
  QTemporaryDir folder_;
  QProcess process_;
  std::string base_;
};
