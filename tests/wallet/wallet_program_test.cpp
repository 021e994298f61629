// The wallet as the program builds it: made hidden by the main window, its
// requests bound to the maker's site, its boxes owned by the main window.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "account/account_values.h"
#include "account/login_window.h"
#include "app/guides.h"
#include "app/main_window.h"
#include "net/codepage.h"
#include "net/encodings.h"
#include "net/site_values.h"
#include "tests/support/canned_server.h"
#include "tests/support/program_fixture.h"
#include "ui/qt_text.h"
#include "wallet/wallet_values.h"
#include "wallet/wallet_window.h"

namespace {

TEST(WalletInTheProgram, KeepsTheMakersSiteAndAsksLoggedOutMembersToLogIn) {
  CannedServer site;
  // Rebate list: one item, a base64 account and 5. Summary: balance 12.5, pending 0, empty payee,
  // withdrawn 100. The shown total is 12.5 + 100 + 0 = 112.5.
  site.Set("/payjs/dl.php", Base64Encode(std::string("张三")) + "*5|12.5*0**100");
  ProgramFixture fixture(site.Base());
  MainWindow* main = fixture.Start(false);
  WalletWindow* wallet = walletValues().walletWindow;
  ASSERT_NE(wallet, nullptr);
  EXPECT_TRUE(wallet->isHidden());
  EXPECT_EQ(wallet->parentWidget(), main);
  EXPECT_EQ(FromQt(wallet->windowTitle()), Local("Qalmor双色球荐号器_返利钱包"));
  EXPECT_EQ(wallet->walletServerBase, site.BaseText());

  // Discovery moving the program to another host leaves the wallet alone.
  siteValues().serverBase = "http://127.0.0.1:9";
  // With no session account the show raises the "未登录" box, owned by the main window, yet still
  // loads with the login window's boxes.
  accountValues().sessionAccount.clear();
  accountValues().loginWindow->账号编辑框->setText("member");
  accountValues().loginWindow->密码编辑框->setText("pw123");
  fixture.ClearRecords();
  site.ClearRequests();
  wallet->show();
  ASSERT_EQ(fixture.Titles(), std::vector<std::string>{"未登录"});
  EXPECT_EQ(fixture.Boxes()[0].owner, main);
  std::vector<std::string> walletTargets;  // the main window may ask for its pages meanwhile
  // rfind from position 0 works as a prefix test and keeps only the wallet's own requests.
  for (const std::string& target : site.Targets()) {
    if (target.rfind("/payjs/", 0) == 0) walletTargets.push_back(target);
  }
  EXPECT_EQ(walletTargets,
            std::vector<std::string>{("/payjs/dl.php?zh=" + EncodeCredential("member") +
                                      "&mm=" + EncodeCredential("pw123") + "&lx=qamrotix&cz=tx")
                                         .bytes()});
  EXPECT_EQ(wallet->收益明细列表框->count(), 1);
  EXPECT_EQ(FromQt(wallet->总收益标签->text()), "112.5");
  wallet->close();
}

TEST(WalletInTheProgram, EveryGuideShowReloadsAndReturnsToTheFirstPages) {
  CannedServer site;
  const Text one = Text(Base64Encode(std::string("张三"))) + "*5";
  site.Set("/payjs/dl.php", LocalToUtf8(one + "|12.5*0**100"));
  ProgramFixture fixture(site.Base());
  fixture.Start(false);
  WalletWindow* wallet = walletValues().walletWindow;
  ASSERT_NE(wallet, nullptr);
  // A session account counts as logged in, so no box is expected at the end of this test.
  accountValues().sessionAccount = EncodeCredential("member");
  accountValues().loginWindow->账号编辑框->setText("member");
  accountValues().loginWindow->密码编辑框->setText("pw123");
  // One guide show and two advances bring the wallet up; each call runs the guide from its start.
  auto throughTheGuide = [] {
    ShowWalletGuide();
    AdvanceGuide();
    AdvanceGuide();
  };
  throughTheGuide();
  ASSERT_TRUE(wallet->isVisible());
  EXPECT_EQ(wallet->收益明细列表框->count(), 1);
  // The second page is left selected before closing so that the next run can check that a show
  // returns both tab widgets to page 0.
  wallet->选择夹2->setCurrentIndex(1);
  wallet->close();
  ASSERT_TRUE(wallet->isHidden());

  // A new answer with two items and total 1 proves that each guide show loads the wallet again
  // rather than keeping the first answer.
  site.Set("/payjs/dl.php", LocalToUtf8(one + "," + one + "|1*0**0"));
  throughTheGuide();
  ASSERT_TRUE(wallet->isVisible());
  EXPECT_EQ(wallet->选择夹2->currentIndex(), 0);
  EXPECT_EQ(wallet->选择夹1->currentIndex(), 0);
  EXPECT_EQ(wallet->收益明细列表框->count(), 2);
  EXPECT_EQ(FromQt(wallet->总收益标签->text()), "1");
  EXPECT_TRUE(fixture.Boxes().empty());
  wallet->close();
}

}  // namespace
