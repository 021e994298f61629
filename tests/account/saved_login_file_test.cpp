// The saved-login files against an independent DES and MD5. Pasted vectors
// were computed with `openssl enc -des-ecb -provider legacy -provider default
// -nopad -K <key>` (DES) and Python's hashlib (MD5), not with this program;
// one case also runs the openssl command from the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "account/saved_login_file.h"
#include "net/codepage.h"
#include "tests/support/test_environment.h"

namespace {

// Reads the text two characters at a time as one hex byte, so "0A1" yields the single byte 0x0A
// and a trailing odd digit is dropped.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Produces upper-case digits, high nibble first, to match the case of the pasted vectors. The
// unsigned char loop variable keeps bytes above 0x7F positive, so 0xE8 indexes kHex as 14 and 8
// and gives "E8".
std::string ToHex(const Bytes& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 15]);
  }
  return hex;
}

// A scratch folder removed with the test.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() : path(NewScratchFolder("qx_account_")) {}
  // Owner permissions are added back to every entry before removal, because the write tests leave
  // files owner-read-only. Every error lands in an ignored error_code, so cleanup never throws
  // from the destructor.
  ~ScratchFolder() {
    std::error_code ignored;
    for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
      std::filesystem::permissions(entry.path(),
                                   std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add,
                                   ignored);
    }
    std::filesystem::remove_all(path, ignored);
  }
};

TEST(SavedLoginFile, DesGivesTheStandardVector) {
  // One block is encrypted under the key and decrypted back, so both directions are checked on the
  // same eight bytes.
  EXPECT_EQ(ToHex(DesEncryptBlocks(FromHex("133457799BBCDFF1"), FromHex("0123456789ABCDEF"))), "85E813540F0AB405");
  EXPECT_EQ(ToHex(DesDecryptBlocks(FromHex("133457799BBCDFF1"), FromHex("85E813540F0AB405"))), "0123456789ABCDEF");
}

// Short key text is padded with zero bytes up to eight. A ninth character is XORed into the first
// byte, as in "ABCDEFGHI": 0x41 ^ 0x49 = 0x08, and the other seven bytes stay as typed.
TEST(SavedLoginFile, KeyTextFoldsIntoEightBytes) {
  struct Case {
    Text keyText;
    std::string keyHex;
  };
  const Case cases[] = {
      {"Dravune", "44726176756E6500"},  // seven bytes, then one zero byte
      {"", "0000000000000000"},
      {"ABCDEFGHI", "0842434445464748"},  // "I" (49) folds into "A" (41)
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(DesKeyFromText(c.keyText)), c.keyHex) << c.keyText;
}

// The file is a four-byte little-endian length, then the plain text, then zero bytes up to a
// multiple of eight, all DES-ECB under the folded key. "qx01*12345" is 10 bytes, and 4 + 10 = 14
// rounds to 16, which is the 32 hex digits of the first case.
TEST(SavedLoginFile, WholeFileMatchesAnIndependentDes) {
  struct Case {
    Text account;
    Text password;
    std::string fileHex;  // from the openssl command, over the documented layout
  };
  const Case cases[] = {
      // 0A000000 "qx01*12345" 0000
      {"qx01", "12345", "5374B13C96ED74493871326B5EE3E1E5"},
      // 10000000 "%D5%C5%C8%FD*abc" 00000000
      {Local("张三"), "abc", "0136B2D716B3F07319A57B0BC844D035C051656D897F3F74"},
  };
  for (const Case& c : cases) {
    const Bytes file = EncryptData(CredentialsPlainText(c.account, c.password).bytes(), "Dravune");
    EXPECT_EQ(ToHex(file), c.fileHex) << c.password;
  }
}

TEST(SavedLoginFile, WholeFileMatchesTheOpensslCommand) {
#ifdef _WIN32
  // Under Wine the command would be the Linux machine's, which cannot open
  // Windows paths; the byte tables above are the check there.
  GTEST_SKIP() << "the openssl command is the Linux build's check";
#endif
  // std::system returns nonzero when the command cannot run, so a machine without openssl skips
  // this case instead of failing it.
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
  ScratchFolder scratch;
  const Text plain = CredentialsPlainText(Local("双色球"), "p-1.x");
  Bytes layout;
  // Writes the length least significant byte first, the same four-byte field EncryptData puts in
  // front.
  for (int shift = 0; shift < 32; shift += 8) layout.push_back(static_cast<char>((plain.size() >> shift) & 0xFF));
  layout += plain.bytes();
  // Rounds up to a whole block, for example 14 to 16. The zero fill is needed because -nopad stops
  // openssl from adding its own padding.
  layout.resize((layout.size() + 7) / 8 * 8, '\0');
  const auto in = scratch.path / "plain.bin";
  const auto out = scratch.path / "cipher.bin";
  // Binary mode keeps the bytes exactly as built, with no newline translation.
  std::ofstream(in, std::ios::binary) << layout;
  const std::string command =
      "openssl enc -des-ecb -provider legacy -provider default -nopad "
      "-K 44726176756E6500 -in " +
      in.string() + " -out " + out.string();
  // -K hands openssl the raw eight key bytes, the folded form of "Dravune" checked in
  // KeyTextFoldsIntoEightBytes. ECB needs no IV.
  ASSERT_EQ(std::system(command.c_str()), 0);
  Bytes expected;
  ASSERT_TRUE(ReadWholeFile(out.string(), &expected));
  EXPECT_EQ(ToHex(EncryptData(plain.bytes(), "Dravune")), ToHex(expected));
}

TEST(SavedLoginFile, EncryptedLengthIsLengthPlusFourRoundedToEight) {
  struct Case {
    size_t plainLength;
    size_t fileLength;
  };
  // The expected size is (n + 4 + 7) / 8 * 8. So 4 gives 8, while 5 gives 16 because 9 bytes no
  // longer fit one block. Each case also decrypts back to the same bytes.
  const Case cases[] = {{1, 8}, {4, 8}, {5, 16}, {10, 16}, {12, 16}, {13, 24}, {20, 24}, {21, 32}};
  for (const Case& c : cases) {
    const Bytes plain(c.plainLength, 'a');
    const Bytes file = EncryptData(plain, "Dravune");
    EXPECT_EQ(file.size(), c.fileLength) << c.plainLength;
    EXPECT_EQ(DecryptData(file, "Dravune"), plain) << c.plainLength;
  }
}

TEST(SavedLoginFile, DecryptRejectsWhatIsNotSuchABuffer) {
  const Bytes good = EncryptData("qx01*12345", "Dravune");
  ASSERT_EQ(good.size(), 16u);
  // A buffer whose length field says n, encrypted under the key.
  auto withLength = [](uint32_t n, size_t blocks) {
    Bytes plain(blocks * 8, 'x');
    for (int i = 0; i < 4; ++i) plain[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return DesEncryptBlocks(DesKeyFromText("Dravune"), plain);
  };
  struct Case {
    const char* what;
    Bytes input;
    Bytes expected;
  };
  // DecryptData gives back an empty result in several cases: a size that is not a multiple of
  // eight, a length of zero, a length larger than the size minus four, and padding that would fill
  // a whole block. In 16 bytes only lengths 5 to 12 pass, because 4 + n must round up to exactly
  // 16.
  const Case cases[] = {
      {"empty", "", ""},
      {"truncated to 15 bytes", good.substr(0, 15), ""},
      {"truncated to 9 bytes", good.substr(0, 9), ""},
      {"one block short", good.substr(0, 8), ""},  // n = 10 > 8 - 4
      {"length zero", withLength(0, 2), ""},
      {"length 4 in 16 bytes (too much padding)", withLength(4, 2), ""},
      {"length 5 in 16 bytes", withLength(5, 2), "xxxxx"},
      {"length 12 in 16 bytes", withLength(12, 2), "xxxxxxxxxxxx"},
      {"length 13 in 16 bytes", withLength(13, 2), ""},
      {"whole", good, "qx01*12345"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecryptData(c.input, "Dravune"), c.expected) << c.what;
  // A key differing in one character must not give back the text.
  EXPECT_NE(DecryptData(good, "Dravunf"), "qx01*12345");
}

TEST(SavedLoginFile, CredentialsRoundTripThroughTheFileForm) {
  struct Case {
    Text account;
    Text password;
    Text plain;
  };
  // '*' and space are written as %XX while letters, '-' and '.' stay as they are, so a '*' in the
  // file always marks the boundary between account and password.
  const Case cases[] = {
      {"qx01", "12345", "qx01*12345"},
      {Local("张三"), "12345", "%D5%C5%C8%FD*12345"},
      {"a*b", "x y", "a%2Ab*x%20y"},  // "*" never appears unescaped
      {"a-b.c", "p", "a-b.c*p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CredentialsPlainText(c.account, c.password), c.plain);
    const SavedCredentials back = ReadCredentialsFile(EncryptData(c.plain.bytes(), "Dravune"), "Dravune");
    EXPECT_TRUE(back.found) << c.plain;
    EXPECT_EQ(back.account, c.account) << c.plain;
    EXPECT_EQ(back.password, c.password) << c.plain;
  }
  // One field only (no "*", or an empty piece after it), or a file that does
  // not decrypt: nothing found.
  EXPECT_FALSE(ReadCredentialsFile(EncryptData("qx01*", "Dravune"), "Dravune").found);
  EXPECT_FALSE(ReadCredentialsFile(EncryptData("qx01", "Dravune"), "Dravune").found);
  EXPECT_FALSE(ReadCredentialsFile("garbage!", "Dravune").found);
  EXPECT_FALSE(ReadCredentialsFile(EncryptData("qx01*1", "Dravune").substr(0, 7), "Dravune").found);
}

TEST(SavedLoginFile, SettingsFileIsThreePlainBytes) {
  EXPECT_EQ(SettingsFileText("1", "1"), "1*1");
  EXPECT_EQ(SettingsFileText("0", "1"), "0*1");
  struct Case {
    Bytes content;
    bool found;
    Text autoLogin;
    Text remember;
  };
  // Reading needs two non-empty flags around a '*'. Otherwise found is false and both flags stay
  // empty.
  const Case cases[] = {
      {"1*1", true, "1", "1"},
      {"0*1", true, "0", "1"},
      {"0*0", true, "0", "0"},
      {"1", false, "", ""},
      {"", false, "", ""},
      {"1*", false, "", ""},
  };
  for (const Case& c : cases) {
    const SavedSettings read = ReadSettingsFile(c.content);
    EXPECT_EQ(read.found, c.found) << c.content;
    EXPECT_EQ(read.autoLoginFlag, c.autoLogin) << c.content;
    EXPECT_EQ(read.rememberPasswordFlag, c.remember) << c.content;
  }
}

// The name is the upper-case hex MD5 of the title bytes followed by the suffix, with ".dll"
// appended.
TEST(SavedLoginFile, NamesAreTheUpperCaseMd5OfTitleAndSuffix) {
  const Text title = Local("Qalmor双色球荐号器");
  // Python: hashlib.md5(("Qalmor双色球荐号器" + suffix).encode("gbk")).hexdigest().upper()
  EXPECT_EQ(AccountFileName(title, CredentialsSuffix()), "C67566BDFA934263F7D4D3E28A02C0CD.dll");
  EXPECT_EQ(AccountFileName(title, SettingsSuffix()), "D398F21745FF53E8ABE4E8A32A5DD891.dll");
  EXPECT_EQ(Md5UpperHex(""), "D41D8CD98F00B204E9800998ECF8427E");  // RFC 1321
}

TEST(SavedLoginFile, KeySettingDefaultsToTheKeyOfEarlierFiles) {
  // The variable is saved first and written back at the end, so later tests see the same setting.
  // An empty value makes AccountKeySetting fall back to "Dravune".
  const char* saved = std::getenv("QAMROTIX_ACCOUNT_KEY");
  const std::string restore = saved != nullptr ? saved : "";
  SetEnvironment("QAMROTIX_ACCOUNT_KEY", "");
  EXPECT_EQ(AccountKeySetting(), "Dravune");
  SetEnvironment("QAMROTIX_ACCOUNT_KEY", "Other12");
  EXPECT_EQ(AccountKeySetting(), "Other12");
  SetEnvironment("QAMROTIX_ACCOUNT_KEY", restore);
}

TEST(SavedLoginFile, WritesLeaveTheFileReadOnlyAndCanBeRepeated) {
  namespace fs = std::filesystem;
  ScratchFolder scratch;
  // A user folder named in Chinese: the file calls take its path as UTF-8.
  const fs::path folder = scratch.path / fs::path(u8"张三的文档");
  // u8string yields char8_t text, and copying it into std::string hands the same UTF-8 bytes to
  // the file calls, which take char paths.
  auto utf8 = [](const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  };
  // The same checks run in the plain scratch folder and in a folder with a non-ASCII name.
  for (const fs::path& place : {scratch.path, folder}) {
    SCOPED_TRACE(utf8(place));
    fs::create_directories(place);
    const fs::path file = place / "A.dll";
    const std::string path = utf8(file);
    const fs::path leftover = place / "A.dll.new";
    for (const Bytes& content : {Bytes("1*1"), Bytes("0*0"), Bytes("0*1")}) {
      ASSERT_TRUE(WriteProtectedFile(path, content)) << content;
      // Masking with perms::all keeps only the permission bits, so the result can be compared with
      // OwnerReadOnly().
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, OwnerReadOnly()) << content;
      Bytes read;
      ASSERT_TRUE(ReadWholeFile(path, &read));
      EXPECT_EQ(read, content);
    }
    EXPECT_FALSE(fs::exists(leftover));
    // A read-only leftover of an interrupted write does not block the next one.
    std::ofstream(leftover) << "stale";
    fs::permissions(leftover, fs::perms::owner_read);
    ASSERT_TRUE(WriteProtectedFile(path, "1*0"));
    Bytes read;
    ASSERT_TRUE(ReadWholeFile(path, &read));
    EXPECT_EQ(read, "1*0");
    EXPECT_FALSE(fs::exists(leftover));
    // An unwritable place reports the failure and leaves nothing behind.
    EXPECT_FALSE(WriteProtectedFile(utf8(place / "missing" / "B.dll"), "x"));
    EXPECT_FALSE(fs::exists(place / "missing"));
  }
}

}  // namespace
