// The two files of the saved login, as bytes: the credentials file (DES in
// ECB mode over a length-prefixed, zero-padded buffer) and the plain login
// settings file, their names, and writing them read-only. No Qt here.
#pragma once

#include <string>

#include "net/text.h"

// The 8-byte DES key: each byte of the key text folded in by exclusive or at
// its index modulo 8 (parity bits are ignored by DES).
Bytes DesKeyFromText(const Text& keyText);
// DES (FIPS 46-3) of each 8-byte block on its own (ECB); the length of blocks
// must be a multiple of 8, key8 is 8 bytes.
Bytes DesEncryptBlocks(const Bytes& key8, const Bytes& blocks);
Bytes DesDecryptBlocks(const Bytes& key8, const Bytes& blocks);
// 4-byte little-endian length, the data, zero bytes up to a multiple of 8,
// each 8-byte block DES-encrypted on its own.
Bytes EncryptData(const Bytes& data, const Text& keyText);
// The reverse; empty bytes for any input that is not such a buffer.
Bytes DecryptData(const Bytes& data, const Text& keyText);

// MD5 (RFC 1321) as 32 upper-case hexadecimal digits.
Text Md5UpperHex(const Bytes& bytes);
// Upper-case MD5 of title + suffix (code page 936 bytes) + ".dll".
Text AccountFileName(const Text& title, const Text& suffix);
Text CredentialsSuffix();  // "_账号密码_Dravune"
Text SettingsSuffix();     // "_登陆设置_Dravune"

// The key of the credentials file: the build setting QAMROTIX_ACCOUNT_KEY
// ("Dravune", the value every earlier file was written with), or the
// environment variable of the same name when set.
Text AccountKeySetting();

// UrlEncode(account) + "*" + UrlEncode(password), safe characters kept.
Text CredentialsPlainText(const Text& account, const Text& password);
struct SavedCredentials {
  bool found = false;
  Text account;
  Text password;
};
// Decrypts and cuts a credentials file's content; found only with 2+ fields.
SavedCredentials ReadCredentialsFile(const Bytes& content, const Text& keyText);

struct SavedSettings {
  bool found = false;  // more than one field
  Text autoLoginFlag;
  Text rememberPasswordFlag;
};
SavedSettings ReadSettingsFile(const Bytes& content);
Text SettingsFileText(const Text& autoLoginFlag, const Text& rememberPasswordFlag);

// Whole-file access, one file per platform (saved_login_file_posix.cpp,
// saved_login_file_windows.cpp); paths as net/native_file.h takes them. The
// write makes an existing read-only file writable, replaces its whole
// content atomically (a failed write leaves the old one) and leaves the file
// read-only to its owner (0400; on Windows the read-only attribute). False
// when the file could not be written.
bool WriteProtectedFile(const std::string& path, const Bytes& content);
bool ReadWholeFile(const std::string& path, Bytes* content);
