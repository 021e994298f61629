#include "tests/e2e/server_run.h"

#include <QElapsedTimer>
#include <QStringList>

namespace {

const char kListening[] = "listening on http://127.0.0.1:";

}  // namespace

ServerRun::ServerRun() {
  process_.setProgram(QStringLiteral(QAMROTIX_SERVER_BINARY));
  process_.setArguments({"serve", "--listen", "127.0.0.1:0", "--db",
                         QString::fromStdString(DatabasePath()), "--threads", "2", "--quiet"});
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start();
  // If the process never starts, port_ stays 0 and Started() is false.
  if (!process_.waitForStarted(10000)) return;
  // Bounded wait for the line that names the port.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 20000 && process_.state() == QProcess::Running) {
    process_.waitForReadyRead(200);
    output_ += process_.readAllStandardOutput().toStdString();
    const size_t at = output_.find(kListening);
    if (at != std::string::npos) {
      // sizeof counts the terminating zero, hence the minus one to land on the first digit.
      const size_t digits = at + sizeof(kListening) - 1;
      const size_t end = output_.find_first_not_of("0123456789", digits);
      // With no character after the digits, the number may still be incomplete in the buffer, so
      // reading goes on.
      if (end != std::string::npos) {
        port_ = std::stoi(output_.substr(digits, end - digits));
        return;
      }
    }
  }
}

ServerRun::~ServerRun() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();  // SIGTERM: the server stops cleanly
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
}

std::string ServerRun::DatabasePath() const {
  return folder_.filePath(QStringLiteral("qamrotix.db")).toStdString();
}

std::string ServerRun::Command(const std::vector<std::string>& arguments) const {
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  list << "--db" << QString::fromStdString(DatabasePath());
  QProcess command;
  command.start(QStringLiteral(QAMROTIX_SERVER_BINARY), list);
  // A command that runs past 20 s is killed and gives an empty string.
  if (!command.waitForFinished(20000)) {
    command.kill();
    command.waitForFinished(5000);
    return std::string();
  }
  return command.readAllStandardOutput().toStdString();
}
