// The saved-login files with any content: nothing breaks, a credentials file
// that is not a sound encryption loads nothing, and what the program writes
// reads back as it was written.
#include "account/saved_login_file.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const Bytes content = fuzz::BytesOf(data, size);
  const Text key = "Dravune";

  const Bytes plain = DecryptData(content, key);
  FUZZ_CHECK(plain.size() + 4 <= content.size() || plain.empty());
  if (content.size() % 8 != 0) FUZZ_CHECK(plain.empty());
  const SavedCredentials saved = ReadCredentialsFile(content, key);
  if (plain.empty()) FUZZ_CHECK(!saved.found);
  const SavedSettings settings = ReadSettingsFile(content);
  if (settings.found) FUZZ_CHECK(content.find(settings.autoLoginFlag.bytes()) != Bytes::npos);

  // Written by the program, read back.
  if (!content.empty()) FUZZ_CHECK(DecryptData(EncryptData(content, key), key) == content);
  const std::vector<Text> parts = Split(fuzz::TextOf(data, size), "\n");
  if (parts.size() >= 2 && !parts[1].empty()) {
    const Bytes file = EncryptData(CredentialsPlainText(parts[0], parts[1]).bytes(), key);
    const SavedCredentials back = ReadCredentialsFile(file, key);
    FUZZ_CHECK(back.found && back.account == parts[0] && back.password == parts[1]);
    const SavedSettings flags = ReadSettingsFile(SettingsFileText(parts[0], parts[1]).bytes());
    // Flags without "*", and whole characters: a lone lead byte would take the "*" as its trail.
    if (!Contains(parts[0], "*") && !Contains(parts[1], "*") && fuzz::WholeCharacters(parts[0]))
      FUZZ_CHECK(flags.found && flags.autoLoginFlag == parts[0] && flags.rememberPasswordFlag == parts[1]);
  }
  return 0;
}
