/*
 * Finds the ledger file beside the tickets file, loads it into a LedgerRead, and adds purchases by
 * reading the whole file, appending lines and writing it all back through WriteWholeFile. A failed
 * read becomes the reason in LedgerRead::error with no lines.
 */
#include "player/ledger_store.h"

#include <QDir>
#include <QFileInfo>

#include "player/tickets_store.h"
#include "ui/documents_folder.h"
#include "ui/qt_text.h"

namespace {}  // namespace

QString LedgerPathBeside(const QString& ticketsPath) {
  return QFileInfo(ticketsPath).dir().filePath(QStringLiteral("qamrotix-ledger.txt"));
}

QString DefaultLedgerFilePath() { return LedgerPathBeside(DefaultTicketsFilePath()); }

LedgerRead LoadLedger(const QString& path) {
  QString problem;
  const std::optional<std::string> content = ReadWholeFile(path, &problem);
  if (!content) {
    LedgerRead read;
    read.error = problem.toStdString();
    return read;
  }
  return ReadLedgerFile(*content);
}

QString RecordPurchases(const QString& path, const std::vector<Purchase>& purchases) {
  LedgerRead read = LoadLedger(path);
  // Never write over a file this program cannot read whole: it may hold a
  // newer program's records.
  if (!read.error.empty()) return Utf8ToQt(read.error) + QStringLiteral("，没有记入账本");
  // New lines carry only a purchase (lineNumber 0, no raw text), so LedgerFileText writes them in
  // their written form after the lines already read.
  for (const Purchase& purchase : purchases) {
    LedgerLine line;
    line.purchase = purchase;
    read.lines.push_back(std::move(line));
  }
  return WriteWholeFile(path, LedgerFileText(read.lines));
}
