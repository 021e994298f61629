/*
 * Builds the main window's menu bar from six menus, each entry running one free function when
 * triggered, and shows the about box. AddMenu and AddEntry give every menu and action its visible
 * text as its Qt object name too, so they can be found by that text. Site values are read only
 * when an entry fires, not when the bar is built, so a server base or site changed after start-up
 * still reaches the handlers.
 */
#include "app/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "account/login_window.h"
#include "account/session.h"
#include "app/discovery.h"
#include "app/guides.h"
#include "app/main_window.h"
#include "app/player_tools.h"
#include "app/menus_text.h"
#include "net/site_values.h"
#include "ui/browser.h"
#include "ui/message_box.h"

namespace {

// The login window takes the current serverBase every time it is set up.
void SetupLoginFromMenu(int mode) {
  // Read at each trigger, so a serverBase that discovery moved after the bar was built is the one
  // passed.
  const SiteValues& values = siteValues();
  SetupLoginWindow(mode, values.productTitle, values.productCode, values.serverBase);
}

// The handler is copied into the lambda. The menu is the connection's context object, so the
// connection ends when the menu is destroyed. The triggered flag is dropped, so the handler takes
// no arguments.
template <typename Handler>
void AddEntry(QMenu* menu, const char* text, Handler handler) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setObjectName(QString::fromUtf8(text));
  QObject::connect(action, &QAction::triggered, menu, [handler] { handler(); });
}

QMenu* AddMenu(QMenuBar* bar, const char* title) {
  QMenu* menu = bar->addMenu(QString::fromUtf8(title));
  menu->setObjectName(QString::fromUtf8(title));
  return menu;
}

}  // namespace

void BuildMenuBar(MainWindow* window) {
  QMenuBar* bar = window->menuBar;

  QMenu* account = AddMenu(bar, "注册登陆");
  // One login window serves both entries, told apart only by the mode passed: 1 here, 2 for 修改密码.
  AddEntry(account, "会员登录", [] { SetupLoginFromMenu(1); });
  AddEntry(account, "退出登陆", [] { LogoutFromMenu(); });
  account->addSeparator();
  AddEntry(account, "修改密码", [] { SetupLoginFromMenu(2); });

  QMenu* upgrade = AddMenu(bar, "软件升级");
  AddEntry(upgrade, "检查更新", [] { CheckForUpdateFromMenu(); });
  upgrade->addSeparator();
  AddEntry(upgrade, "Qalmor科技官方网站", [] { OpenInBrowser(siteValues().makerSiteUrl); });

  QMenu* help = AddMenu(bar, "帮助说明");
  AddEntry(help, "使用说明", [] { ShowTutorial(); });
  help->addSeparator();
  AddEntry(help, "关于我们", [] { ShowAboutBox(); });

  QMenu* lottery = AddMenu(bar, "彩票预测");
  // Built from makerSiteUrl, not serverBase, so this page does not follow a server moved by
  // discovery.
  AddEntry(lottery, "彩票预测结果", [] { OpenInBrowser(LotteryPredictionUrl(siteValues().makerSiteUrl)); });

  QMenu* wallet = AddMenu(bar, "领取现金红包");
  AddEntry(wallet, "查看收益并提取现金", [] { ShowWalletGuide(); });

  // The player's tools, at the right end so the menus before keep their places.
  QMenu* tools = AddMenu(bar, "号码工具");
  AddEntry(tools, "走势图", [] { ShowTrendChartWindow(); });
  AddEntry(tools, "中奖查询", [] { ShowTicketCheckWindow(); });
  AddEntry(tools, "缩水与旋转矩阵", [] { ShowWheelWindow(); });
  AddEntry(tools, "我的账本", [] { ShowLedgerWindow(); });
}

// The title carries the version text, and the body is built from the values current when the entry
// fires.
void ShowAboutBox() {
  const SiteValues& values = siteValues();
  ShowMessageBox(BoxIcon::Information,
                 BoxButtons::Ok,
                 AboutBoxTitle(values.versionText),
                 AboutBoxText(values.productTitle, values.chatGroup, values.makerSiteUrl),
                 nullptr);
}
