// The withdrawal form: the amount correction, withdraw all, the submit
// checks and questions, the request on the wire and the server's answers.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "net/codepage.h"
#include "net/encodings.h"
#include "tests/wallet/wallet_fixture.h"
#include "ui/qt_text.h"

namespace {

// The amount box's text as Text, read after each action to compare with the case.
Text Amount(WalletWindow* wallet) { return FromQt(wallet->提现金额编辑框->text()); }

// Records the order in which controls are disabled and enabled.
class EnabledOrder : public QObject {
 public:
  // One entry per EnabledChange event, holding the widget's state after the change, so a widget
  // toggled twice appears twice.
  std::vector<std::pair<QString, bool>> changes;
  // Returning false lets each event go on to the widget; the filter only watches. The static_cast
  // holds because the test installs it only on widgets.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) {
      auto* widget = static_cast<QWidget*>(watched);
      changes.emplace_back(widget->objectName(), widget->isEnabled());
    }
    return false;
  }
};

// Helpers set the form's texts directly rather than through a server load, so each case starts
// from a known balance, amount and payee.
class Withdrawal : public WalletFixture {
 protected:
  // The form as the member sees it after a load with this balance.
  void Prepare(const Text& balance, const Text& amount) {
    // The amount is bounded by the text of this label, so setting it gives the case its balance
    // without a request.
    wallet->账户余额内容标签->setText(ToQt(balance));
    wallet->提现金额编辑框->setText(ToQt(amount));
  }
  void FillPayee(const Text& alipay, const Text& name, const Text& card) {
    wallet->支付宝账号编辑框->setText(ToQt(alipay));
    wallet->收款人姓名编辑框->setText(ToQt(name));
    wallet->储蓄卡卡号编辑框->setText(ToQt(card));
  }
  void TypeOver(const char* typed) {
    // selectAll first so the typed keys replace the whole text; keyClicks sends one key press per
    // character, so the box's input rules see each one as typed.
    wallet->提现金额编辑框->selectAll();
    QTest::keyClicks(wallet->提现金额编辑框, QString::fromLatin1(typed));
  }
};

TEST_F(Withdrawal, AmountStaysBetweenZeroAndTheBalance) {
  enum Action { Plus, Minus, Type, All };
  struct Case {
    const char* what;
    Text balance, amount;
    Action action;
    const char* typed;
    Text shown;
    std::vector<Text> boxTitles;
  };
  // Worked: with balance 2.5, plus on 3 gives 2, the whole part of the balance; typed 20 under
  // 12.5 gives 12; 'a5b' keeps only the 5; but 全部提现 on 12.5 gives 12.5 itself, and a balance under
  // 1 gives 0 with one 余额不足 box.
  const Case cases[] = {
      {"minus from 1", "10", "1", Minus, "", "0", {}},
      {"minus from 0", "10", "0", Minus, "", "0", {}},
      {"plus beyond the balance", "2.5", "3", Plus, "", "2", {}},
      {"plus within", "10", "3", Plus, "", "4", {}},
      {"plus from a decimal", "20", "12.5", Plus, "", "13", {}},
      {"typed minus alone", "10", "5", Type, "-", "0", {}},
      {"typed beyond the balance", "12.5", "1", Type, "20", "12", {}},
      {"letters are refused", "10", "5", Type, "a5b", "5", {}},
      {"withdraw all", "12.5", "1", All, "", "12.5", {}},
      {"withdraw all below one", "0.5", "1", All, "", "0", {Local("余额不足")}},
      {"withdraw all of nothing", "0", "3", All, "", "0", {Local("余额不足")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    Prepare(c.balance, c.amount);
    switch (c.action) {
      case Plus:
        QTest::mouseClick(wallet->提现金额加按钮, Qt::LeftButton);
        break;
      case Minus:
        QTest::mouseClick(wallet->提现金额减按钮, Qt::LeftButton);
        break;
      case Type:
        TypeOver(c.typed);
        break;
      case All:
        QTest::mouseClick(wallet->全部提现金额按钮, Qt::LeftButton);
        break;
    }
    EXPECT_EQ(Amount(wallet.get()), c.shown);
    EXPECT_EQ(BoxTitles(), c.boxTitles);
    // Only the 余额不足 cases raise a box; its text states the rule of at least 1 and a whole number.
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].text, Local("提现金额不能少于1元，并且金额须为整数！"));
      EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
    }
  }
}

// Each refused submit raises a single 提现失败 box, moves focus to a payee box and leaves the amount
// as typed; no withdrawal request is made in any case.
TEST_F(Withdrawal, RefusalsSendNothingAndMoveTheFocus) {
  struct Case {
    const char* what;
    Text amount;
    Text alipay, name, card;
    Text text;
    const char* focus;
  };
  // 1e-5 is not zero but below 1, so it gets the 1元 message instead of the zero one; focus lands
  // on the first empty one of 支付宝账号编辑框 and 收款人姓名编辑框 in every case.
  const Case cases[] = {
      {"zero", "0", "a@b.cn", "", "", Local("提现金额不能为0！"), "收款人姓名编辑框"},
      {"below one",
       "1e-5",
       "",
       Local("张三"),
       "",
       Local("提现金额不能少于1元，并且金额须为整数！"),
       "支付宝账号编辑框"},
      {"name without card",
       "3",
       "",
       Local("张三"),
       "",
       Local("支付宝账号或储蓄卡卡号必须选填一个。如选择提现到银行卡，收款人姓名和储蓄卡卡号必须填写完整！"),
       "支付宝账号编辑框"},
      {"card without name",
       "3",
       "",
       "",
       "6222",
       Local("支付宝账号或储蓄卡卡号必须选填一个。如选择提现到银行卡，收款人姓名和储蓄卡卡号必须填写完整！"),
       "支付宝账号编辑框"},
  };
  wallet->walletProductCode.clear();  // the load on show sends nothing
  Open();
  wallet->activateWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    Prepare("10", c.amount);
    FillPayee(c.alipay, c.name, c.card);
    // Focus starts on the amount box, so focus found on a payee box afterwards was moved there by
    // the click.
    wallet->提现金额编辑框->setFocus();
    QTest::mouseClick(wallet->提现按钮, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, Local("提现失败"));
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
    EXPECT_EQ(wallet->focusWidget(), wallet->findChild<QWidget*>(QString::fromUtf8(c.focus)));
    EXPECT_EQ(Amount(wallet.get()), c.amount);  // the form keeps its texts
  }
  EXPECT_TRUE(RequestsTo("/payjs/zc.php").empty());
}

TEST_F(Withdrawal, QuestionNamesThePayeeAndTheRequestCarriesIt) {
  struct Case {
    const char* what;
    Text amount, alipay, name, card;
    Text question, payee;
    const char* focus;
  };
  // txzh is '支付宝:<account>|储蓄卡:<name> <card>' with either side left empty; the question names
  // Alipay whenever an account is given, even when the card details are filled too.
  const Case cases[] = {
      {"both kinds: Alipay first",
       "12.5",
       "pay@x.cn",
       Local("张三"),
       "6222",
       Local("您确定将12.5元提现到支付宝 pay@x.cn 吗？"),
       Local("支付宝:pay@x.cn|储蓄卡:张三 6222"),
       "储蓄卡卡号编辑框"},
      {"Alipay only",
       "3",
       "pay@x.cn",
       "",
       "",
       Local("您确定将3元提现到支付宝 pay@x.cn 吗？"),
       Local("支付宝:pay@x.cn|"),
       "收款人姓名编辑框"},
      {"bank card only",
       "2",
       "",
       Local("张三"),
       "6222",
       Local("您确定将2元提现到 张三 的银行卡 6222 中吗？"),
       Local("|储蓄卡:张三 6222"),
       "支付宝账号编辑框"},
  };
  // An sb answer raises a second box, so each case sees exactly the question and that one.
  SetWithdrawalAnswer(Local("sb*余额不足"));
  wallet->walletProductCode = "qamrotix";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    server.ClearRequests();
    Prepare("12.5", c.amount);
    FillPayee(c.alipay, c.name, c.card);
    QTest::mouseClick(wallet->提现按钮, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, Local("提取现金"));
    EXPECT_EQ(boxes[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(boxes[0].text, c.question);
    auto requests = RequestsTo("/payjs/zc.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target,
              ("/payjs/zc.php?zh=" + EncodeCredential("member") + "&mm=" + EncodeCredential("pw123") +
               "&tx=" + c.amount + "&txzh=" + EncodeCredential(c.payee) + "&lx=qamrotix&cz=tx")
                  .bytes());
    // tx read on its own must match the amount text as typed, decimal part included.
    EXPECT_EQ(Text(requests[0].QueryValue("tx")), c.amount);
  }
}

TEST_F(Withdrawal, CancelSendsNothing) {
  Prepare("12.5", "3");
  FillPayee("pay@x.cn", "", "");
  // The first box gets Cancel, so the question is the only box and the flow ends before any
  // request.
  answers = {BoxAnswer::Cancel};
  QTest::mouseClick(wallet->提现按钮, Qt::LeftButton);
  EXPECT_EQ(BoxTitles(), std::vector<Text>{Local("提取现金")});
  EXPECT_TRUE(RequestsTo("/payjs/zc.php").empty());
}

TEST_F(Withdrawal, WithdrawAllSendsTheBalanceAsShown) {
  Prepare("12.5", "1");
  FillPayee("pay@x.cn", "", "");
  SetWithdrawalAnswer(Local("sb*x"));
  // 全部提现 copies the shown balance 12.5 into the amount box, and that text, fraction included, is
  // what the question and tx carry.
  QTest::mouseClick(wallet->全部提现金额按钮, Qt::LeftButton);
  QTest::mouseClick(wallet->提现按钮, Qt::LeftButton);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, Local("您确定将12.5元提现到支付宝 pay@x.cn 吗？"));
  auto requests = RequestsTo("/payjs/zc.php");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].QueryValue("tx"), "12.5");
}

TEST_F(Withdrawal, ControlsAreDisabledWhileAskingAndEnabledAfterInOrder) {
  const char* const order[] = {"提现金额编辑框",
                               "提现金额加按钮",
                               "提现金额减按钮",
                               "全部提现金额按钮",
                               "支付宝账号编辑框",
                               "收款人姓名编辑框",
                               "储蓄卡卡号编辑框",
                               "提现按钮"};
  EnabledOrder recorder;
  for (const char* name : order) {
    wallet->findChild<QWidget*>(QString::fromUtf8(name))->installEventFilter(&recorder);
  }
  Prepare("12.5", "3");
  FillPayee("pay@x.cn", "", "");
  bool allDisabledWhileAsking = false;
  // The responder runs while the question is open, so isEnabled read here shows the form
  // mid-question; Cancel then ends the flow without a request.
  SetBoxResponder([&](const BoxRecord& box) {
    boxes.push_back(box);
    allDisabledWhileAsking = true;
    for (const char* name : order) {
      allDisabledWhileAsking &= !wallet->findChild<QWidget*>(QString::fromUtf8(name))->isEnabled();
    }
    return BoxAnswer::Cancel;
  });
  QTest::mouseClick(wallet->提现按钮, Qt::LeftButton);
  EXPECT_TRUE(allDisabledWhileAsking);
  // All eight disabled in the listed order, then all eight enabled in the same order, sixteen
  // changes; any extra toggle or other order fails.
  std::vector<std::pair<QString, bool>> expected;
  for (bool enabled : {false, true}) {
    for (const char* name : order) expected.emplace_back(QString::fromUtf8(name), enabled);
  }
  EXPECT_EQ(recorder.changes, expected);
}

// A cg answer raises 申请成功 with its text, reloads the wallet from dl.php, puts the text in the
// notice label and returns 选择夹2 to its first page.
TEST_F(Withdrawal, AcceptedRequestReloadsAndShowsTheNotice) {
  SetWalletAnswer(Encoded("张三") + "*5|12.5*0**100");
  Open();
  wallet->选择夹2->setCurrentIndex(1);
  FillPayee("pay@x.cn", "", "");
  wallet->提现金额编辑框->setText("10");
  SetWithdrawalAnswer(Local("cg*提现申请已提交，请等待处理"));
  // Served by the reload after success; its different balance and pending show that the reload
  // happened.
  SetWalletAnswer(Encoded("张三") + "*5|2.5*10**100");
  boxes.clear();
  QTest::mouseClick(wallet->提现按钮, Qt::LeftButton);

  ASSERT_EQ(BoxTitles(), (std::vector<Text>{Local("提取现金"), Local("申请成功")}));
  EXPECT_EQ(boxes[1].text, Local("提现申请已提交，请等待处理"));
  EXPECT_EQ(boxes[1].icon, BoxIcon::Information);
  EXPECT_EQ(RequestsTo("/payjs/dl.php").size(), 2u);
  EXPECT_EQ(FromQt(wallet->账户余额内容标签->text()), "2.5");
  EXPECT_EQ(FromQt(wallet->最近提现内容标签->text()), "10");
  EXPECT_EQ(FromQt(wallet->申请提现信息标签->text()), Local("提现申请已提交，请等待处理"));
  // 2.5+10+100 gives 112.5, summed from the reloaded answer.
  EXPECT_EQ(FromQt(wallet->总收益标签->text()), "112.5");
  EXPECT_EQ(wallet->选择夹2->currentIndex(), 0);
}

TEST_F(Withdrawal, RefusedOrFailedRequestLeavesTheWallet) {
  struct Case {
    const char* what;
    Text answer;
    Text title, text;
    BoxIcon icon;
  };
  // Only 'sb*' gives 申请失败 with the text after the star; 'cg' without a star and an empty answer
  // both give 错误 with the Stop icon.
  const Case cases[] = {
      {"refused",
       Local("sb*余额不足，请刷新后重试"),
       Local("申请失败"),
       Local("余额不足，请刷新后重试"),
       BoxIcon::Information},
      {"no star", "cg", Local("错误"), Local("网络错误：请重试！"), BoxIcon::Stop},
      {"empty", "", Local("错误"), Local("网络错误：请重试！"), BoxIcon::Stop},
  };
  SetWalletAnswer(Encoded("张三") + "*5|12.5*0**100");
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWithdrawalAnswer(c.answer);
    // The second tab is selected each time, so staying on it shows no reset took place; with no
    // reload, balance and list keep the first load's values.
    wallet->选择夹2->setCurrentIndex(1);
    FillPayee("pay@x.cn", "", "");
    wallet->提现金额编辑框->setText("3");
    boxes.clear();
    server.ClearRequests();
    QTest::mouseClick(wallet->提现按钮, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].title, c.title);
    EXPECT_EQ(boxes[1].text, c.text);
    EXPECT_EQ(boxes[1].icon, c.icon);
    EXPECT_TRUE(RequestsTo("/payjs/dl.php").empty());
    EXPECT_EQ(RequestsTo("/payjs/zc.php").size(), 1u);
    EXPECT_EQ(FromQt(wallet->账户余额内容标签->text()), "12.5");
    EXPECT_EQ(wallet->收益明细列表框->count(), 1);
    EXPECT_EQ(wallet->选择夹2->currentIndex(), 1);
  }
}

}  // namespace
