// The program's own skin kit. A skin is a Qt style sheet; the skins travel
// as one "skin pack" text file, embedded in the program and written next to
// it, where an operator may edit it to restyle the program.
#pragma once

#include <map>

#include <QByteArray>
#include <QString>

// Writes the skin pack next to the program when no file of that name exists
// and the folder is writable; an existing file is never replaced.
void InstallSkinLibrary();
// Applies skin n (1..33 where it exists) to the program's windows; any other
// number applies none.
void ApplySkin(int n);

// The pack file: the program's folder (or the folder set below, or the one
// named by QAMROTIX_SKIN_DIR) + "/.qamrotix-skins.qss-pack".
QString SkinPackPath();
// Overrides the pack's folder (tests); an empty folder restores the default.
void SetSkinPackFolder(const QString& folder);

// The pack the program carries, byte for byte as InstallSkinLibrary writes it.
QByteArray BuiltInSkinPack();
// Reads a pack into skin number -> style sheet. False (and skins untouched)
// when the data is not a well-formed pack.
bool ParseSkinPack(const QByteArray& data, std::map<int, QString>* skins);
// The style sheet ApplySkin(n) applies: skin n of the pack file when it
// parses, else of the built-in pack; "" when there is no skin n.
QString SkinStyleSheet(int n);
