// The wallet window against a canned server: its controls, the loading of
// the rebate list and summary, the logged-out box, reopening and closing.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "account/account_values.h"
#include "net/codepage.h"
#include "net/encodings.h"
#include "net/site_values.h"
#include "tests/support/comma_locale.h"
#include "tests/wallet/wallet_fixture.h"
#include "ui/qt_text.h"
#include "wallet/wallet_values.h"

namespace {

// Object names and expected texts in this file are UTF-8 literals; this turns them into QString so
// they compare with what Qt getters return.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Reads every row top to bottom so a whole list compares with one EXPECT_EQ against a vector; an
// empty list gives an empty vector.
std::vector<Text> ListLines(QListWidget* list) {
  std::vector<Text> lines;
  for (int i = 0; i < list->count(); ++i) lines.push_back(FromQt(list->item(i)->text()));
  return lines;
}

Text Shown(QLabel* label) { return FromQt(label->text()); }

using WalletLayout = WalletFixture;

// Each case finds a control by object name anywhere under the wallet, then checks its direct
// parent page, its geometry and that it starts enabled; a null text marks controls with no single
// text to compare, such as the tab widgets and the list.
TEST_F(WalletLayout, EveryControlSitsOnItsPage) {
  struct Case {
    const char* name;
    const char* page;  // object name of the parent
    QRect rect;
    const char* text;
  };
  // Rectangles are relative to the direct parent, so controls on the inner 提现至支付宝或银行卡 page use
  // small coordinates although that page lies inside 选择夹1, which itself sits 240 pixels down 兑换提现.
  const Case cases[] = {
      {"选择夹2", "钱包窗口", {0, 0, 384, 584}, nullptr},
      {"总收益标题标签", "收益明细", {8, 40, 368, 32}, "总收益(元)"},
      {"总收益标签", "收益明细", {8, 72, 368, 80}, "0"},
      {"收益明细标题标签", "收益明细", {8, 152, 368, 24}, "收益明细"},
      {"收益明细列表框", "收益明细", {8, 176, 368, 296}, nullptr},
      {"收益明细提示标签", "收益明细", {8, 472, 368, 32}, "如已有收益但未显示，请关闭本界面重新进入"},
      {"躺赚按钮", "收益明细", {8, 520, 368, 48}, "获 得 持 续 现 金 收 益"},
      {"账户余额标题标签", "兑换提现", {8, 40, 368, 40}, "可用余额(元)"},
      {"账户余额内容标签", "兑换提现", {8, 80, 368, 64}, "0"},
      {"累计提现标题标签", "兑换提现", {8, 145, 183, 24}, "累计提现(兑换)"},
      {"累计提现内容标签", "兑换提现", {8, 169, 183, 40}, "0"},
      {"最近提现标题标签", "兑换提现", {193, 145, 183, 24}, "申请提现"},
      {"最近提现内容标签", "兑换提现", {193, 169, 183, 40}, "0"},
      {"申请提现信息标签", "兑换提现", {8, 210, 368, 24}, ""},
      {"选择夹1", "兑换提现", {8, 240, 368, 328}, nullptr},
      {"提现金额标签", "提现至支付宝或银行卡", {8, 36, 64, 32}, "提现金额："},
      {"提现金额编辑框", "提现至支付宝或银行卡", {72, 36, 64, 32}, "1"},
      {"提现金额加按钮", "提现至支付宝或银行卡", {136, 36, 24, 16}, "+"},
      {"提现金额减按钮", "提现至支付宝或银行卡", {136, 52, 24, 16}, "-"},
      {"全部提现金额按钮", "提现至支付宝或银行卡", {160, 36, 200, 32}, "全部提现"},
      {"提现标签1", "提现至支付宝或银行卡", {8, 80, 352, 26}, "提现到支付宝"},
      {"支付宝账号标签", "提现至支付宝或银行卡", {8, 106, 64, 32}, "支付宝账号"},
      {"支付宝账号编辑框", "提现至支付宝或银行卡", {72, 106, 288, 32}, ""},
      {"提现标签2", "提现至支付宝或银行卡", {8, 152, 352, 24}, "提现到储蓄卡"},
      {"收款人姓名标签", "提现至支付宝或银行卡", {8, 176, 64, 32}, "收款人姓名"},
      {"收款人姓名编辑框", "提现至支付宝或银行卡", {72, 176, 288, 32}, ""},
      {"储蓄卡卡号标签", "提现至支付宝或银行卡", {8, 208, 64, 32}, "储蓄卡卡号"},
      {"储蓄卡卡号编辑框", "提现至支付宝或银行卡", {72, 208, 288, 32}, ""},
      {"提现介绍标签",
       "提现至支付宝或银行卡",
       {8, 240, 352, 24},
       "支付宝或储蓄卡任选其一，如两者均填则优先提现到支付宝"},
      {"提现按钮", "提现至支付宝或银行卡", {8, 276, 352, 36}, "立即提现"},
  };
  for (const Case& c : cases) {
    auto* control = wallet->findChild<QWidget*>(Q(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->parentWidget()->objectName(), Q(c.page)) << c.name;
    EXPECT_EQ(control->geometry(), c.rect) << c.name;
    EXPECT_TRUE(control->isEnabled()) << c.name;
    // At most one of the three casts succeeds; a control of another class leaves text empty, so a
    // non-null expected text for it fails here.
    if (c.text == nullptr) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) text = edit->text();
    EXPECT_EQ(text, Q(c.text)) << c.name;
  }
  EXPECT_EQ(wallet->选择夹2->count(), 2);
  EXPECT_EQ(wallet->选择夹2->tabText(0), Q("收益明细"));
  EXPECT_EQ(wallet->选择夹2->tabText(1), Q("兑换提现"));
  EXPECT_EQ(wallet->选择夹1->count(), 1);
  EXPECT_EQ(wallet->选择夹1->tabText(0), Q("提现至支付宝或银行卡"));
}

// The fixture's window exists but has not been shown; it is its own top-level window, registered
// in walletValues() and given the canned server's base address.
TEST_F(WalletLayout, WindowIsHiddenOwnedAndCaptioned) {
  EXPECT_TRUE(wallet->isHidden());
  EXPECT_TRUE(wallet->isWindow());
  EXPECT_EQ(wallet->pos(), QPoint(50, 50));
  EXPECT_EQ(FromQt(wallet->windowTitle()), Local("Qalmor双色球荐号器_返利钱包"));
  EXPECT_EQ(walletValues().walletWindow, wallet.get());
  EXPECT_EQ(wallet->walletServerBase, server.BaseText());
  EXPECT_EQ(wallet->walletProductCode, "qamrotix");

  wallet->walletProductCode.clear();  // no request: only the size matters here
  Open();
  // frameGeometry includes the window frame and title bar, so this size exceeds the 384x584 of
  // 选择夹2 at the origin.
  EXPECT_EQ(wallet->frameGeometry().size(), QSize(389, 614));

  // owned is declared after owner so it is destroyed first and leaves its parent; in the other
  // order owner would delete a stack object.
  QWidget owner;
  WalletWindow owned(&owner);
  EXPECT_EQ(owned.parentWidget(), &owner);
  EXPECT_TRUE(owned.isWindow());
  EXPECT_TRUE(owned.isHidden());
}

// Checks size, weight, family and colour of the four amount labels, then the family of one sample
// control of each other kind.
TEST_F(WalletLayout, AmountsAreBoldAndColoured) {
  struct Case {
    QLabel* label;
    int pixels;
    QColor colour;
  };
  const Case cases[] = {
      {wallet->总收益标签, 56, QColor(255, 0, 0)},
      {wallet->账户余额内容标签, 56, QColor(255, 0, 0)},
      {wallet->累计提现内容标签, 21, QColor(255, 80, 128)},
      {wallet->最近提现内容标签, 21, QColor(255, 80, 128)},
  };
  for (const Case& c : cases) {
    // ensurePolished runs the style pass first, so the font and palette read are those the member
    // sees rather than the widget's defaults.
    c.label->ensurePolished();
    EXPECT_EQ(c.label->font().pixelSize(), c.pixels) << c.label->objectName().toStdString();
    EXPECT_TRUE(c.label->font().bold());
    EXPECT_EQ(c.label->font().family(), Q("宋体"));
    EXPECT_EQ(c.label->palette().color(QPalette::WindowText), c.colour);
  }
  wallet->提现金额编辑框->ensurePolished();
  EXPECT_EQ(wallet->提现金额编辑框->palette().color(QPalette::Text), QColor(255, 0, 0));
  for (QWidget* w :
       std::initializer_list<QWidget*>{wallet->选择夹2, wallet->收益明细列表框, wallet->躺赚按钮, wallet->提现标签1}) {
    EXPECT_EQ(w->font().family(), Q("宋体")) << w->objectName().toStdString();
  }
}

// A wallet made after the skin is applied (as the program makes it) holds
// 宋体 on every control from creation, not only once shown: under an
// application style sheet Qt hands fonts down only when a widget is polished.
TEST_F(WalletLayout, WindowMadeUnderTheSkinKeepsItsFontsBeforeAndAfterShowing) {
  ASSERT_FALSE(qApp->styleSheet().isEmpty());  // the fixture applied skin 4
  WalletWindow second(nullptr);
  // Two passes: the first checks every child straight after construction, then the window is shown
  // and events processed so the second pass sees the same children after polishing.
  for (const char* moment : {"created", "shown"}) {
    for (const QWidget* w : second.findChildren<QWidget*>()) {
      EXPECT_EQ(w->font().family(), Q("宋体"))
          << moment << ": " << w->objectName().toStdString() << " " << w->metaObject()->className();
    }
    second.show();
    QApplication::processEvents();
  }
  second.hide();
}

using WalletView = WalletFixture;

// Each case sets the server's answer, resets the payee boxes, reopens the wallet and checks what
// the answer put into the list, the five summary labels and the payee form.
TEST_F(WalletView, AnswerFillsListAndSummary) {
  const Text notice = Local("已成功发起提现申请！由于提现人数较多，需排队等候，一般3个工作日内到账，请注意查收！");
  // 李四 carries no '*amount', so the expected list has two lines numbered 1 and 2, with no gap for
  // the skipped item.
  const Text three = Encoded("张三") + "*5," + Encoded("李四") + "," + Encoded("王五") + "*7";
  struct Case {
    const char* what;
    Text answer;
    std::vector<Text> lines;
    Text balance, pending, notice, withdrawn, total;
    Text alipay, payeeName, cardNumber;  // the form after loading
  };
  const Text kept = "kept@a.cn";  // the form's texts before each load
  // Layout as the cases use it: items|balance*pending*payee*withdrawn. Total is balance plus
  // pending plus withdrawn, so 12.5+30+100 gives 142.5; a non-numeric pending such as 处理中 shows in
  // the notice label and counts as 0. Without a '|' nothing is read, and missing fields count as
  // 0, so '|7' shows 7 as both balance and total.
  const Case cases[] = {
      {"three items, one without *",
       three + "|12.5*0**100",
       {Local("1.返利账号：张三  返利金额：5元"), Local("2.返利账号：王五  返利金额：7元")},
       "12.5",
       "0",
       "",
       "100",
       "112.5",
       kept,
       "",
       ""},
      {"pending amount",
       three + "|12.5*30**100",
       {Local("1.返利账号：张三  返利金额：5元"), Local("2.返利账号：王五  返利金额：7元")},
       "12.5",
       "30",
       notice,
       "100",
       "142.5",
       kept,
       "",
       ""},
      {"a word as pending", Local("|12.5*处理中**100"), {}, "12.5", "0", Local("处理中"), "100", "112.5", kept, "", ""},
      {"bank part only",
       "|1*0*" + Encoded("|储蓄卡:张三 6222020") + "*2",
       {},
       "1",
       "0",
       "",
       "2",
       "3",
       kept,
       Local("张三"),
       "6222020"},
      {"both payee parts",
       "|1*0*" + Encoded("支付宝:pay@x.cn|储蓄卡:李四 955") + "*0",
       {},
       "1",
       "0",
       "",
       "0",
       "1",
       "pay@x.cn",
       Local("李四"),
       "955"},
      {"no | in the answer", three + "12.5*30**100", {}, "0", "0", "", "0", "0", kept, "", ""},
      {"empty answer", "", {}, "0", "0", "", "0", "0", kept, "", ""},
      {"missing summary fields",
       three + "|7",
       {Local("1.返利账号：张三  返利金额：5元"), Local("2.返利账号：王五  返利金额：7元")},
       "7",
       "0",
       "",
       "0",
       "7",
       kept,
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWalletAnswer(c.answer);
    // The form is reset first so any payee text seen afterwards comes from this answer: the Alipay
    // box keeps kept unless the answer names an account, while name and card start empty.
    wallet->支付宝账号编辑框->setText(ToQt(kept));
    wallet->收款人姓名编辑框->clear();
    wallet->储蓄卡卡号编辑框->clear();
    // Cleared so the final check sees only boxes raised by this load.
    boxes.clear();
    Reopen();
    EXPECT_EQ(ListLines(wallet->收益明细列表框), c.lines);
    EXPECT_EQ(Shown(wallet->账户余额内容标签), c.balance);
    EXPECT_EQ(Shown(wallet->最近提现内容标签), c.pending);
    EXPECT_EQ(Shown(wallet->申请提现信息标签), c.notice);
    EXPECT_EQ(Shown(wallet->累计提现内容标签), c.withdrawn);
    EXPECT_EQ(Shown(wallet->总收益标签), c.total);
    EXPECT_EQ(FromQt(wallet->支付宝账号编辑框->text()), c.alipay);
    EXPECT_EQ(FromQt(wallet->收款人姓名编辑框->text()), c.payeeName);
    EXPECT_EQ(FromQt(wallet->储蓄卡卡号编辑框->text()), c.cardNumber);
    EXPECT_TRUE(boxes.empty());  // a logged-in member gets no box, whatever the answer
  }
}

// The total is summed and printed by the program's own rules: a user whose
// locale writes decimals with a comma saw 112.5 as "112".
TEST_F(WalletView, TotalUnderACommaLocale) {
  // The test stops here, printing CommaLocale::Missing(), when the comma locale is not active.
  CommaLocale comma;
  ASSERT_TRUE(comma.Active()) << CommaLocale::Missing();
  SetWalletAnswer("|12.5*0.5**100");
  Open();
  EXPECT_EQ(Shown(wallet->账户余额内容标签), "12.5");
  // 12.5+0.5+100 is exactly 113, printed with no decimal part; the next answer gives 112.5, which
  // must keep its point and fraction.
  EXPECT_EQ(Shown(wallet->总收益标签), "113");
  SetWalletAnswer("|12.5*0**100");
  Reopen();
  EXPECT_EQ(Shown(wallet->总收益标签), "112.5");
}

// The amount box starts at 1; once a wallet is loaded it lies between 0 and
// the balance shown, before the member edits it.
TEST_F(WalletView, AmountBoxKeptWithinTheLoadedBalance) {
  struct Case {
    const char* what;
    Text answer, amount;
  };
  const Case cases[] = {
      {"a balance above 1 keeps the 1", "|12.5*0**0", "1"},
      {"a balance of 0 leaves 0, not 1", "|0*0**0", "0"},
      {"a new balance never raises it", "|20*0**0", "0"},
  };
  // Only the first case opens; the others reopen the same window, so each starts from the amount
  // the previous case left: after the zero balance sets 0, a balance of 20 keeps that 0.
  bool first = true;
  for (const Case& c : cases) {
    SetWalletAnswer(c.answer);
    first ? Open() : Reopen();
    first = false;
    EXPECT_EQ(FromQt(wallet->提现金额编辑框->text()), c.amount) << c.what;
  }
}

// zh and mm carry the login boxes' texts through EncodeCredential, so the Chinese account and the
// '+' in the password appear encoded; lx carries walletProductCode and cz is tx.
TEST_F(WalletView, RequestCarriesTheLoginBoxesInQueryForm) {
  SetWalletAnswer("|1*0**0");
  SetLoginBoxes(Local("张三"), "ab+c");
  Open();
  auto requests = RequestsTo("/payjs/dl.php");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target,
            ("/payjs/dl.php?zh=" + EncodeCredential(Local("张三")) + "&mm=" + EncodeCredential("ab+c") +
             "&lx=qamrotix&cz=tx")
                .bytes());
}

TEST_F(WalletView, LoggedOutShowsTheBoxThenTheMembersData) {
  // Without a session account the box is raised, yet the request still goes out and its answer
  // fills the window: the box does not stop the load.
  accountValues().sessionAccount.clear();
  SetWalletAnswer(Encoded("张三") + "*5|12.5*0**100");
  Open();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, Local("未登录"));
  EXPECT_EQ(boxes[0].text, Local("软件未登录，请登录后再执行兑换或提现操作。"));
  EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
  EXPECT_EQ(RequestsTo("/payjs/dl.php").size(), 1u);
  EXPECT_EQ(ListLines(wallet->收益明细列表框), std::vector<Text>{Local("1.返利账号：张三  返利金额：5元")});
  EXPECT_EQ(Shown(wallet->总收益标签), "112.5");
}

TEST_F(WalletView, EmptyLoginBoxSendsNothing) {
  // This answer would fill the list if fetched, so an empty list and a total of 0 show that no
  // request was made for either empty box.
  SetWalletAnswer(Encoded("张三") + "*5|12.5*0**100");
  struct Case {
    Text account, password;
  };
  const Case cases[] = {{"", "pw"}, {"member", ""}};
  for (const Case& c : cases) {
    SetLoginBoxes(c.account, c.password);
    Reopen();
    EXPECT_TRUE(RequestsTo("/payjs/dl.php").empty()) << c.account;
    EXPECT_EQ(wallet->收益明细列表框->count(), 0);
    EXPECT_EQ(Shown(wallet->总收益标签), "0");
  }
}

TEST_F(WalletView, ReopeningReloadsAndReturnsToFirstPages) {
  SetWalletAnswer(Encoded("张三") + "*5|12.5*30**100");
  Open();
  wallet->选择夹2->setCurrentIndex(1);
  EXPECT_TRUE(wallet->提现按钮->isVisibleTo(wallet.get()));
  // The next answer differs (two items, pending 0) so the checks after Open can tell a reload
  // apart from the kept contents.
  SetWalletAnswer(Encoded("张三") + "*5," + Encoded("李四") + "*6|1*0**0");
  wallet->close();
  EXPECT_TRUE(wallet->isHidden());
  EXPECT_EQ(wallet->收益明细列表框->count(), 1);  // closing keeps the window and its contents
  Open();
  // Both tab widgets return to index 0 on open, so 提现按钮 on the second page is no longer visible to
  // the window.
  EXPECT_EQ(wallet->选择夹2->currentIndex(), 0);
  EXPECT_EQ(wallet->选择夹1->currentIndex(), 0);
  EXPECT_TRUE(wallet->收益明细列表框->isVisibleTo(wallet.get()));
  EXPECT_FALSE(wallet->提现按钮->isVisibleTo(wallet.get()));
  EXPECT_EQ(wallet->收益明细列表框->count(), 2);
  // Pending went from 30 to 0, and the notice label empties with it.
  EXPECT_EQ(Shown(wallet->最近提现内容标签), "0");
  EXPECT_EQ(Shown(wallet->申请提现信息标签), "");
  EXPECT_EQ(RequestsTo("/payjs/dl.php").size(), 2u);
}

TEST_F(WalletView, EarnMoreButtonOpensTheMakersPage) {
  // The click must produce exactly one opened address: makerSiteUrl followed by a fixed page path.
  QTest::mouseClick(wallet->躺赚按钮, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<Text>{siteValues().makerSiteUrl + "/news/80.html"});
}

}  // namespace
