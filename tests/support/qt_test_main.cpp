// Runs GoogleTest inside a QApplication so widget tests can build real windows.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ui/fonts.h"
#include "ui/qt_chinese.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Windows write the skin pack next to the program; keep the test binaries'
  // folder clean by giving the pack a folder that goes with the process.
  QTemporaryDir skinFolder;
  if (qEnvironmentVariableIsEmpty("QAMROTIX_SKIN_DIR") && skinFolder.isValid()) {
    qputenv("QAMROTIX_SKIN_DIR", skinFolder.path().toLocal8Bit());
  }
  QApplication app(argc, argv);
  InstallChineseFonts();
  InstallQtChineseTranslation();  // as the program does at start
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
