// The skin kit: the pack file next to the program, the fall-back to the
// built-in pack, the skin numbers that apply nothing, and the looks that the
// windows fix on particular controls surviving skin 4.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>
#include <memory>

#include "app/skin.h"
#include "account/login_window.h"
#include "ui/message_box.h"
#include "wallet/wallet_window.h"

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(data), data.size());
}

QString BuiltInSkin(int n) {
  std::map<int, QString> skins;
  if (!ParseSkinPack(BuiltInSkinPack(), &skins)) return {};
  return skins.count(n) != 0 ? skins[n] : QString();
}

// Every test gets its own pack folder and starts and ends unskinned.
class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBoxResponder([](const BoxRecord&) { return BoxAnswer::Ok; });
    ASSERT_TRUE(folder_.isValid());
    SetSkinPackFolder(folder_.path());
    qApp->setStyleSheet(QString());
  }
  void TearDown() override {
    qApp->setStyleSheet(QString());
    SetSkinPackFolder(QString());
    SetBoxResponder({});
  }
  QString PackPath() const { return SkinPackPath(); }

  QTemporaryDir folder_;
};

TEST_F(SkinTest, PackFileLivesInTheChosenFolderAndIsHidden) {
  EXPECT_TRUE(PackPath().startsWith(folder_.path() + "/"));
  EXPECT_TRUE(QFileInfo(PackPath()).fileName().startsWith(u'.'));
}

TEST_F(SkinTest, FirstApplyWritesThePackAndTheSecondLeavesItAlone) {
  ASSERT_FALSE(QFile::exists(PackPath()));
  ApplySkin(4);
  ASSERT_TRUE(QFile::exists(PackPath()));
  EXPECT_EQ(ReadFile(PackPath()), BuiltInSkinPack());
  EXPECT_EQ(qApp->styleSheet(), BuiltInSkin(4));

  // Backdate the file: a rewrite by the second call would move the time on.
  const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
  {
    QFile file(PackPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  qApp->setStyleSheet(QString());
  ApplySkin(4);
  EXPECT_EQ(QFileInfo(PackPath()).lastModified().toUTC().toSecsSinceEpoch(), old.toSecsSinceEpoch());
  EXPECT_EQ(ReadFile(PackPath()), BuiltInSkinPack());
  EXPECT_EQ(qApp->styleSheet(), BuiltInSkin(4));
}

TEST_F(SkinTest, AnExistingDifferentPackStaysAndIsTheOneUsed) {
  const QByteArray operatorPack =
      "qamrotix skin pack 1\nour own colours\n[skin 4]\nQPushButton { color: rgb(1, 2, 3); }\n";
  WriteFile(PackPath(), operatorPack);
  ApplySkin(4);
  EXPECT_EQ(ReadFile(PackPath()), operatorPack);
  EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QPushButton { color: rgb(1, 2, 3); }\n"));

  // And the application really styles with it.
  QPushButton button(QStringLiteral("x"));
  button.ensurePolished();
  EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(1, 2, 3));

  // Every call reads the pack afresh: an operator's edit shows at the next one.
  const QByteArray edited = "qamrotix skin pack 1\n[skin 4]\nQPushButton { color: rgb(4, 5, 6); }\n";
  WriteFile(PackPath(), edited);
  ApplySkin(4);
  EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QPushButton { color: rgb(4, 5, 6); }\n"));
  EXPECT_EQ(ReadFile(PackPath()), edited);
}

TEST_F(SkinTest, NumbersWithoutASkinApplyNothingAndDoNotFail) {
  struct Case {
    const char* name;
    QByteArray pack;  // empty: the built-in pack is written
    int number;
  };
  const Case cases[] = {
      {"zero", {}, 0},
      {"thirty-four", {}, 34},
      {"negative", {}, -1},
      {"absent from the operator's pack", "qamrotix skin pack 1\n[skin 4]\nQWidget {}\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(PackPath());
    if (!c.pack.isEmpty()) WriteFile(PackPath(), c.pack);
    const QString marker = QStringLiteral("QLabel { margin: 1px; }");
    qApp->setStyleSheet(marker);
    ApplySkin(c.number);
    EXPECT_EQ(qApp->styleSheet(), marker);
    EXPECT_EQ(SkinStyleSheet(c.number), QString());
    // The pack is still installed by the call.
    EXPECT_TRUE(QFile::exists(PackPath()));
  }
}

TEST_F(SkinTest, ABrokenPackIsIgnoredForTheBuiltInSkin) {
  struct Case {
    const char* name;
    QByteArray pack;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"no first line", "[skin 4]\nQWidget { color: red; }\n"},
      {"another format", "qamrotix skin pack 2\n[skin 4]\nQWidget { color: red; }\n"},
      {"no skin at all", "qamrotix skin pack 1\njust words\n"},
      {"number out of range", "qamrotix skin pack 1\n[skin 34]\nQWidget { color: red; }\n"},
      {"number twice", "qamrotix skin pack 1\n[skin 4]\nQWidget {}\n[skin 4]\nQWidget { color: red; }\n"},
      {"unbalanced braces", "qamrotix skin pack 1\n[skin 4]\nQWidget { color: red;\n"},
      {"closing brace first", "qamrotix skin pack 1\n[skin 4]\n} QWidget { color: red; }\n"},
      {"comment not closed", "qamrotix skin pack 1\n[skin 4]\n/* QWidget { color: red; }\n"},
      {"not UTF-8", "qamrotix skin pack 1\n[skin 4]\nQWidget { color: \xff\xfe; }\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(PackPath(), c.pack);
    qApp->setStyleSheet(QString());
    ApplySkin(4);
    EXPECT_EQ(qApp->styleSheet(), BuiltInSkin(4));
    EXPECT_EQ(ReadFile(PackPath()), c.pack);  // ignored, not repaired
  }
}

TEST_F(SkinTest, PackFormatReadsHeadersLineEndingsAndComments) {
  std::map<int, QString> skins;
  ASSERT_TRUE(
      ParseSkinPack("\xef\xbb\xbfqamrotix skin pack 1\r\nfree text { not a sheet\r\n[skin 1]\r\n"
                    "/* { */ QWidget { color: \"}\"; }\r\n[skin  33]  \r\nQMenu {}\r\n",
                    &skins));
  ASSERT_EQ(skins.size(), 2u);
  EXPECT_EQ(skins[1], QStringLiteral("/* { */ QWidget { color: \"}\"; }"));
  EXPECT_EQ(skins[33], QStringLiteral("QMenu {}\n"));
}

TEST_F(SkinTest, UnwritableFolderGetsNoPackButTheSkinStillApplies) {
  SetSkinPackFolder(folder_.filePath(QStringLiteral("missing")));
  ApplySkin(4);
  EXPECT_FALSE(QFile::exists(SkinPackPath()));
  EXPECT_EQ(qApp->styleSheet(), BuiltInSkin(4));
}

// Qt rejects a whole sheet for one syntax error with only a warning; catch it.
QStringList styleWarnings;
void CollectStyleWarnings(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.contains(QStringLiteral("style"), Qt::CaseInsensitive)) styleWarnings << message;
}

TEST_F(SkinTest, EveryBuiltInSkinIsAValidStyleSheet) {
  std::map<int, QString> skins;
  ASSERT_TRUE(ParseSkinPack(BuiltInSkinPack(), &skins));
  ASSERT_EQ(skins.count(4), 1u);
  for (const auto& [number, sheet] : skins) {
    SCOPED_TRACE(number);
    styleWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectStyleWarnings);
    qApp->setStyleSheet(sheet);
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("x"), &window);
    window.show();
    button->ensurePolished();
    qApp->processEvents();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(styleWarnings.isEmpty()) << styleWarnings.join(u'\n').toStdString();
  }
}

// What a skin must leave alone: the font of every control, and the text
// colours of the labels and of the fixed-colour controls.
struct Looks {
  std::map<QString, QString> fonts;
  std::map<QString, QColor> textColours;
};

Looks LooksOf(QWidget* window, const std::vector<QWidget*>& alsoColoured) {
  // Polishing resolves fonts and style sheets as showing would, without the
  // wallet's load on show.
  window->ensurePolished();
  for (QWidget* control : window->findChildren<QWidget*>()) control->ensurePolished();
  Looks looks;
  for (QWidget* control : window->findChildren<QWidget*>()) {
    const QString name = control->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    looks.fonts[name] = control->font().toString();
    const bool coloured = qobject_cast<QLabel*>(control) != nullptr ||
                          std::find(alsoColoured.begin(), alsoColoured.end(), control) != alsoColoured.end();
    if (coloured) looks.textColours[name] = control->palette().color(control->foregroundRole());
  }
  return looks;
}

// The windows are built after skin 4 is on, as at start-up (the main window
// applies it before the login window and the wallet exist), and compared with
// the same windows built without any skin.
TEST_F(SkinTest, LoginAndWalletKeepTheirFontsAndTextColoursUnderSkin4) {
  auto build = [](Looks* login, Looks* wallet) {
    QWidget owner;
    auto* loginWindow = new LoginWindow(&owner);
    auto* walletWindow = new WalletWindow(&owner);
    *login = LooksOf(loginWindow, {});
    *wallet = LooksOf(walletWindow, {walletWindow->提现金额编辑框});
  };
  WriteFile(PackPath(), "qamrotix skin pack 1\n[skin 1]\nQWidget {}\n");  // no skin 4
  ApplySkin(4);
  ASSERT_TRUE(qApp->styleSheet().isEmpty());
  Looks plainLogin, plainWallet;
  build(&plainLogin, &plainWallet);

  QFile::remove(PackPath());
  ApplySkin(4);
  ASSERT_EQ(qApp->styleSheet(), BuiltInSkin(4));
  Looks skinnedLogin, skinnedWallet;
  build(&skinnedLogin, &skinnedWallet);

  struct Window {
    const char* name;
    const Looks& plain;
    const Looks& skinned;
  };
  for (const Window& w : {Window{"login", plainLogin, skinnedLogin}, Window{"wallet", plainWallet, skinnedWallet}}) {
    SCOPED_TRACE(w.name);
    ASSERT_FALSE(w.plain.fonts.empty());
    for (const auto& [name, font] : w.plain.fonts) {
      EXPECT_EQ(w.skinned.fonts.at(name).toStdString(), font.toStdString()) << name.toStdString();
    }
    for (const auto& [name, colour] : w.plain.textColours) {
      EXPECT_EQ(w.skinned.textColours.at(name), colour) << name.toStdString();
    }
  }
  // The fixed ones are what the windows set, not merely unchanged defaults.
  EXPECT_EQ(skinnedWallet.textColours.at(QStringLiteral("总收益标签")), QColor(255, 0, 0));
  EXPECT_EQ(skinnedWallet.textColours.at(QStringLiteral("累计提现内容标签")), QColor(255, 80, 128));
  EXPECT_EQ(skinnedWallet.textColours.at(QStringLiteral("提现金额编辑框")), QColor(255, 0, 0));
  EXPECT_TRUE(skinnedWallet.fonts.at(QStringLiteral("收益明细列表框")).startsWith(QStringLiteral("宋体")));
}

}  // namespace
