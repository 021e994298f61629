// Reading and writing the tickets file. Writes are atomic (QSaveFile): a
// crash or a full disk leaves the old file whole.
#pragma once

#include <QString>
#include <optional>
#include <string>

// Documents/qamrotix-tickets.txt
QString DefaultTicketsFilePath();

// The file's bytes; "" when there is no file yet; nullopt when a file is
// there but cannot be read (then it must not be written over either).
std::optional<std::string> ReadWholeFile(const QString& path, QString* error);

// Replaces the file's content atomically. Gives "" or the reason.
QString WriteWholeFile(const QString& path, const std::string& content);
