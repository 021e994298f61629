/*
 * Runs the server binary through QProcess inside a QTemporaryDir, with stderr going to server.log
 * there. The constructor waits for the first stdout line and keeps the address that follows
 * "listening on ". On any failure it returns early and leaves that base empty. Run and Log use the
 * same folder's database and log file.
 */
#include "tests/wallet/real_server.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

QString Binary() { return QString::fromUtf8(QX_SERVER_BINARY); }

}  // namespace

RealServer::RealServer() {
  if (!folder_.isValid()) return;
  process_.setStandardErrorFile(folder_.filePath("server.log"));
  process_.start(Binary(), {"serve", "--listen", "127.0.0.1:0", "--db", folder_.filePath("wallet.db"),
                            "--threads", "2"});
  if (!process_.waitForStarted(10000)) return;
  // The server prints "listening on http://127.0.0.1:PORT" once it accepts.
  QByteArray out;
  QElapsedTimer clock;
  clock.start();
  // Reading stops at the first newline, after 30 s, or when the process exits, whichever comes
  // first.
  while (!out.contains('\n') && clock.elapsed() < 30000 &&
         process_.state() == QProcess::Running) {
    process_.waitForReadyRead(200);
    out += process_.readAllStandardOutput();
  }
  const int at = out.indexOf("listening on http://127.0.0.1:");
  if (at < 0) return;
  base_ = out.mid(at + int(sizeof("listening on ") - 1)).trimmed().toStdString();
}

RealServer::~RealServer() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // If the server ignores terminate for 10 s it is killed, so the folder can be removed
  // afterwards.
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

bool RealServer::Run(const QStringList& args, std::string* out) const {
  QProcess command;
  QStringList withDb = args;
  // The database option goes right after args[0], the command name, so the command parses it as
  // its own option.
  withDb.insert(1, "--db");
  withDb.insert(2, folder_.filePath("wallet.db"));
  command.start(Binary(), withDb);
  if (!command.waitForFinished(30000)) {
    command.kill();
    command.waitForFinished(5000);
    return false;
  }
  if (out != nullptr) *out = command.readAllStandardOutput().toStdString();
  return command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0;
}

std::string RealServer::Log() const {
  QFile log(folder_.filePath("server.log"));
  return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
}
