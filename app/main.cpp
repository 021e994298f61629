// Entry of the client: takes no arguments, returns 0 when the main window
// has been closed.
#include <QApplication>
#include <QIcon>

#include "account/login_worker.h"
#include "app/app_values.h"
#include "app/main_window.h"
#include "app/startup_bench.h"
#include "lottery/lottery_values.h"
#include "ui/fonts.h"
#include "ui/qt_chinese.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Every window's icon (title bar, task bar), drawn from the product's SVG.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/qamrotix.png")));
  InstallChineseFonts();
  // Standard buttons and edit menus in Chinese; message boxes set their
  // button texts themselves when Qt's translation is not installed.
  InstallQtChineseTranslation();
  lotteryValues().pastIssues.clear();
  lotteryValues().pastNumbers.clear();
  {
    auto* window = new MainWindow();
    QObject::connect(window, &MainWindow::Closed, &application, &QApplication::quit, Qt::QueuedConnection);
    WatchStartForBenchmark(window);
    window->show();
    window->activateWindow();
    application.exec();
    // A login still on its way changes controls of these windows: let it end.
    WaitForLoginWorker();
    delete window;
  }
  // Shutdown: the program-wide texts and lists are released.
  ResetProgramValues();
  return 0;
}
