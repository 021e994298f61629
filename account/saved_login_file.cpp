/*
 * Names, encrypts and parses the saved-login files. A file name is the upper-case MD5 hex of title
 * plus suffix, 32 digits, followed by ".dll". Credentials are URL-encoded, joined by "*", prefixed
 * with their length and DES-encrypted block by block under a key folded from the key text.
 * Settings are the two flags joined by "*", with no encryption.
 */
#include "account/saved_login_file.h"

#include <nettle/des.h>
#include <nettle/md5.h>

#include <cstdlib>

#include "net/codepage.h"
#include "net/encodings.h"

#ifndef QAMROTIX_ACCOUNT_KEY
// Build-time default; AccountKeySetting prefers a non-empty environment variable of the same name.
#define QAMROTIX_ACCOUNT_KEY "Dravune"
#endif

namespace {

struct DesKey {
  des_ctx context;
  explicit DesKey(const Bytes& key8) {
    // A weak key is reported by the return value but still scheduled; the
    // cipher stays the standard one either way.
    des_set_key(&context, reinterpret_cast<const uint8_t*>(key8.data()));
  }
};

}  // namespace

Bytes DesKeyFromText(const Text& keyText) {
  Bytes key(8, '\0');
  // XOR-folds the text into 8 bytes: for a 10-byte text, bytes 8 and 9 fold into key bytes 0 and
  // 1.
  for (size_t i = 0; i < keyText.size(); ++i) key[i % 8] = static_cast<char>(key[i % 8] ^ keyText[i]);
  return key;
}

Bytes DesEncryptBlocks(const Bytes& key8, const Bytes& blocks) {
  DesKey key(key8);
  Bytes cipher(blocks.size(), '\0');
  // Each 8-byte block is enciphered on its own, with no chaining; the size must be a multiple of
  // 8, which EncryptData's padding ensures.
  des_encrypt(&key.context,
              blocks.size(),
              reinterpret_cast<uint8_t*>(cipher.data()),
              reinterpret_cast<const uint8_t*>(blocks.data()));
  return cipher;
}

Bytes DesDecryptBlocks(const Bytes& key8, const Bytes& blocks) {
  DesKey key(key8);
  Bytes plain(blocks.size(), '\0');
  des_decrypt(&key.context,
              blocks.size(),
              reinterpret_cast<uint8_t*>(plain.data()),
              reinterpret_cast<const uint8_t*>(blocks.data()));
  return plain;
}

Bytes EncryptData(const Bytes& data, const Text& keyText) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  Bytes plain;
  // The length is stored as 4 little-endian bytes before the data.
  for (int shift = 0; shift < 32; shift += 8) plain.push_back(static_cast<char>((n >> shift) & 0xFF));
  plain += data;
  // Zero padding to a multiple of 8: 10 data bytes give 4 + 10 = 14, padded to 16.
  plain.resize((plain.size() + 7) / 8 * 8, '\0');
  return DesEncryptBlocks(DesKeyFromText(keyText), plain);
}

Bytes DecryptData(const Bytes& data, const Text& keyText) {
  const size_t length = data.size();
  if (length == 0 || length % 8 != 0) return {};
  const Bytes plain = DesDecryptBlocks(DesKeyFromText(keyText), data);
  uint64_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint64_t>(static_cast<unsigned char>(plain[i])) << (8 * i);
  // The length must fit the padding EncryptData adds: 16 bytes accept n from 5 to 12, so n = 10
  // passes and those 10 bytes after the prefix come back; n = 0 is rejected too.
  if (n == 0 || n + 4 > length || length >= n + 12) return {};
  return plain.substr(4, n);
}

Text Md5UpperHex(const Bytes& bytes) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, MD5_DIGEST_SIZE, digest);
  static const char kHex[] = "0123456789ABCDEF";
  Text hex;
  for (uint8_t byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 15]);
  }
  return hex;
}

Text AccountFileName(const Text& title, const Text& suffix) { return Md5UpperHex((title + suffix).bytes()) + ".dll"; }

Text CredentialsSuffix() { return Local("_账号密码_Dravune"); }
Text SettingsSuffix() { return Local("_登陆设置_Dravune"); }

Text AccountKeySetting() {
  const char* fromEnvironment = std::getenv("QAMROTIX_ACCOUNT_KEY");
  // An empty variable counts as unset.
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return Text(fromEnvironment);
  return QAMROTIX_ACCOUNT_KEY;
}

Text CredentialsPlainText(const Text& account, const Text& password) {
  return UrlEncode(account, true, false) + "*" + UrlEncode(password, true, false);
}

SavedCredentials ReadCredentialsFile(const Bytes& content, const Text& keyText) {
  SavedCredentials saved;
  const std::vector<Text> fields = Split(TextFromBytes(DecryptData(content, keyText)), "*");
  // With fewer than two fields, found stays false and both strings stay empty.
  if (fields.size() > 1) {
    saved.found = true;
    saved.account = UrlDecode(fields[0], false);
    saved.password = UrlDecode(fields[1], false);
  }
  return saved;
}

SavedSettings ReadSettingsFile(const Bytes& content) {
  SavedSettings saved;
  const std::vector<Text> fields = Split(TextFromBytes(content), "*");
  if (fields.size() > 1) {
    saved.found = true;
    saved.autoLoginFlag = fields[0];
    saved.rememberPasswordFlag = fields[1];
  }
  return saved;
}

Text SettingsFileText(const Text& autoLoginFlag, const Text& rememberPasswordFlag) {
  return autoLoginFlag + "*" + rememberPasswordFlag;
}
