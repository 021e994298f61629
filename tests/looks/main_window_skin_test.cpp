// Skin 4 on the main window: the labels and the results grid, whose colours,
// gradients and fonts the window fixes, render exactly as without a skin.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

#include "app/main_window.h"
#include "app/skin.h"
#include "tests/support/canned_server.h"
#include "tests/support/program_fixture.h"
#include "ui/results_grid.h"

namespace {

// One render pass, keyed by object name so the plain and skinned passes can be matched control by
// control.
struct Rendered {
  std::map<QString, QImage> shots;   // fixed-look controls
  std::map<QString, QString> fonts;  // every named control
};

// Builds the whole program with the given pack folder and grabs each fixed control as an image and
// each named control's font. It then destroys the program and clears both the pack folder and the
// application style sheet, so the next pass starts unskinned.
Rendered RenderMainWindow(const CannedServer& server, const QString& packFolder) {
  SetSkinPackFolder(packFolder);
  Rendered rendered;
  {
    ProgramFixture fixture(server.Base());
    MainWindow* window = fixture.Start();
    // Stopping the start-up timer keeps its network work from changing what gets captured.
    window->初始化时钟->stop();
    const std::vector<QWidget*> fixed = {window->标签1,
                                         window->推荐结果表格,
                                         window->标签2,
                                         window->号库信息标签,
                                         window->标签4,
                                         window->精选号码标签,
                                         window->标签6,
                                         window->综合号1标签,
                                         window->标签5,
                                         window->综合号2标签,
                                         window->标签9,
                                         window->标签7,
                                         window->标签8,
                                         window->版权标签};
    for (QWidget* control : fixed) rendered.shots[control->objectName()] = control->grab().toImage();
    for (QWidget* control : window->findChildren<QWidget*>()) {
      // Unnamed controls and Qt's internal "qt_" children have no stable name to match across
      // passes, so they are skipped.
      if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_"))) continue;
      rendered.fonts[control->objectName()] = control->font().toString();
    }
  }
  SetSkinPackFolder(QString());
  qApp->setStyleSheet(QString());
  return rendered;
}

TEST(MainWindowSkin, FixedLabelsAndGridRenderAsWithoutASkin) {
  QTemporaryDir plainFolder, skinnedFolder;
  {
    // This pack has only skin 1, so skin 4 applies nothing here. The skinned folder starts empty,
    // so the pack file there is written by the program.
    QFile pack(plainFolder.filePath(QStringLiteral(".qamrotix-skins.qss-pack")));
    ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
    pack.write("qamrotix skin pack 1\n[skin 1]\nQWidget {}\n");  // no skin 4
  }
  CannedServer server;  // one site, so the link line reads the same
  const Rendered plain = RenderMainWindow(server, plainFolder.path());
  const Rendered skinned = RenderMainWindow(server, skinnedFolder.path());
  ASSERT_TRUE(QFile::exists(skinnedFolder.filePath(QStringLiteral(".qamrotix-skins.qss-pack"))));

  // 14 is the length of the fixed list; two controls sharing an object name would collapse into
  // one entry and fail this.
  ASSERT_EQ(plain.shots.size(), 14u);
  for (const auto& [name, shot] : plain.shots) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_FALSE(shot.isNull());
    // at() throws when the skinned pass lacks a name, so a missing control fails instead of
    // passing unnoticed.
    EXPECT_TRUE(skinned.shots.at(name) == shot);
  }
  for (const auto& [name, font] : plain.fonts) {
    EXPECT_EQ(skinned.fonts.at(name).toStdString(), font.toStdString()) << name.toStdString();
  }
}

}  // namespace
