#include "account/session.h"

#include <QLabel>

#include "app/main_window.h"
#include "app/program.h"
#include "lottery/past_draws_view.h"
#include "lottery/results_view.h"
#include "net/codepage.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/window_thread.h"

void ResetSession() {
  Program& values = program();
  MainWindow* window = values.mainWindow;
  if (window != nullptr) {
    const QString caption = ToQt(values.productTitle + "v" + values.versionText);
    RunOnWindowThread([window, caption] { window->setWindowTitle(caption); });
  }
  // The session values change and are read on the window thread only: the
  // worker's reset must not race a recommendation or the wallet reading them.
  RunOnWindowThread([&values] {
    values.sessionAccount = "";
    values.sessionPassword = "1";
  });
  if (window != nullptr) {
    RunOnWindowThread([window] {
      const QString notRecommended = QString::fromUtf8("未 推 荐");
      for (QLabel* label : {window->精选号码标签, window->综合号1标签, window->综合号2标签}) {
        if (label != nullptr) label->setText(notRecommended);
      }
    });
  }
  ClearResultsGrid();
  RunOnWindowThread([] { FillLibraryCombo(0); });
  Text account, password;
  RunOnWindowThread([&] {
    account = values.sessionAccount;
    password = values.sessionPassword;
  });
  FetchPastDraws(account, password, "");
}

void LogoutFromMenu() {
  ResetSession();
  ShowMessageBox(BoxIcon::Information, BoxButtons::Ok, Local("成功"), Local("退出登陆成功！"),
                 nullptr);
}
