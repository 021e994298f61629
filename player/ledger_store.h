// The ledger file on disk, beside the tickets file in the Documents folder.
// Every write goes through RecordPurchases or WriteLedgerLines: read, add,
// write atomically, so a damaged line read is written back as it was.
#pragma once

#include <QString>
#include <vector>

#include "player/ledger_file.h"

// "qamrotix-ledger.txt" in the folder of ticketsPath.
QString LedgerPathBeside(const QString& ticketsPath);
// Documents/qamrotix-ledger.txt
QString DefaultLedgerFilePath();

// Reads the ledger file; no file is an empty ledger. A file that cannot be
// read, or that is not a ledger of this version, gives its reason in error.
LedgerRead LoadLedger(const QString& path);

// Adds purchases at the end of the file as it is on disk now. Gives "" or
// the reason nothing was written (then the file is as it was).
QString RecordPurchases(const QString& path, const std::vector<Purchase>& purchases);
