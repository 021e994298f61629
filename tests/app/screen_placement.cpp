// Every window of the program opens inside the available part of the screen,
// on a small laptop screen and a large desktop one: run once per screen size
// (the test's argument), the offscreen platform given that one screen.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

#include "account/account_values.h"
#include "account/login_window.h"
#include "app/app_values.h"
#include "app/guides.h"
#include "app/main_window.h"
#include "app/player_tools.h"
#include "net/site_values.h"
#include "player/ticket_window.h"
#include "player/trend_window.h"
#include "player/wheel_window.h"
#include "tests/support/program_fixture.h"
#include "ui/fonts.h"
#include "wallet/wallet_values.h"
#include "wallet/wallet_window.h"

namespace {

QSize screenSize;

QString Name(const QWidget* window) { return window->windowTitle(); }

// Inside the available geometry, and centred on the main window across when
// it is narrower than the screen.
void ExpectPlaced(const QWidget* window, const QWidget* mainWindow) {
  ASSERT_TRUE(window->isVisible()) << Name(window).toStdString();
  const QRect available = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  EXPECT_TRUE(available.contains(frame)) << Name(window).toStdString() << " at " << frame.x() << "," << frame.y() << " "
                                         << frame.width() << "x" << frame.height() << " on " << available.width() << "x"
                                         << available.height();
  if (mainWindow != nullptr && frame.width() < available.width()) {
    const QRect anchor = mainWindow->frameGeometry();
    const int wanted =
        std::clamp(anchor.center().x() - frame.width() / 2, available.left(), available.right() + 1 - frame.width());
    EXPECT_NEAR(frame.x(), wanted, 1) << Name(window).toStdString();
  }
}

TEST(ScreenPlacement, EveryWindowOpensInsideTheAvailableScreen) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), screenSize);
  // Nothing listens on the discard port: the login window's invite query and
  // the wallet fail at once, as with no network.
  ProgramFixture program("http://127.0.0.1:9");
  MainWindow* window = program.Start();
  for (int click = 0; click < 3; ++click) AdvanceGuide();  // the start-up guide closes, the window widens
  ASSERT_EQ(window->width(), appValues().savedWidth);
  ExpectPlaced(window, nullptr);

  ShowTrendChartWindow();
  ShowTicketCheckWindow();
  ShowWheelWindow();
  for (QWidget* tool :
       std::initializer_list<QWidget*>{OpenTrendChartWindow(), OpenTicketCheckWindow(), OpenWheelWindow()}) {
    ExpectPlaced(tool, window);
    ASSERT_NE(tool->findChild<QScrollArea*>(QStringLiteral("scrollArea")), nullptr) << Name(tool).toStdString();
  }
  // The wheel window (900 x 900) is cut down on a laptop screen only, and
  // then scrolls to what it cannot show.
  const bool small = screenSize.height() < 900 + 10;
  WheelWindow* wheels = OpenWheelWindow();
  EXPECT_EQ(wheels->height() < 900, small);
  const auto* scroll = wheels->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
  ProgramFixture::WaitFor([&] { return !small || scroll->verticalScrollBar()->maximum() > 0; });
  EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, small);

  const SiteValues& site = siteValues();
  SetupLoginWindow(1, site.productTitle, site.productCode, site.serverBase);
  ExpectPlaced(accountValues().loginWindow, window);
  ShowWallet();
  ExpectPlaced(walletValues().walletWindow, window);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int width = 0, height = 0;
  if (argc != 2 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "usage: screen_placement_test WIDTHxHEIGHT\n");
    return 2;
  }
  screenSize = QSize(width, height);
  QTemporaryDir folder;
  const QString config = folder.filePath(QStringLiteral("screen.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 2;
  file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                            "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                 .arg(width)
                 .arg(height)
                 .toUtf8());
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
  qputenv("QAMROTIX_SKIN_DIR", folder.path().toLocal8Bit());
  QApplication app(argc, argv);
  InstallChineseFonts();
  return RUN_ALL_TESTS();
}
