// The wallet against the real server: two members join, the invitee pays,
// the inviter sees the rebate, withdraws it, and the operator pays it out.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "net/codepage.h"
#include "net/encodings.h"
#include "net/http_client.h"
#include "net/site_values.h"
#include "tests/support/server_process.h"
#include "tests/wallet/wallet_fixture.h"
#include "ui/qt_text.h"

namespace {

Text Shown(QLabel* label) { return FromQt(label->text()); }

std::vector<Text> ListLines(QListWidget* list) {
  std::vector<Text> lines;
  for (int i = 0; i < list->count(); ++i) lines.push_back(FromQt(list->item(i)->text()));
  return lines;
}

// With QX_WALLET_SCREENSHOT=FILE.png set, both pages side by side go there.
void SaveScreenshot(WalletWindow* wallet) {
  const QString path = qEnvironmentVariable("QX_WALLET_SCREENSHOT");
  if (path.isEmpty()) return;
  const int page = wallet->选择夹2->currentIndex();
  QImage pages[2];
  for (int i = 0; i < 2; ++i) {
    wallet->选择夹2->setCurrentIndex(i);
    QTest::qWait(50);
    pages[i] = wallet->grab(wallet->选择夹2->geometry()).toImage();
  }
  wallet->选择夹2->setCurrentIndex(page);
  const int gap = 16;
  QImage both(pages[0].width() + gap + pages[1].width(),
              std::max(pages[0].height(), pages[1].height()),
              QImage::Format_RGB32);
  both.fill(Qt::white);
  QPainter painter(&both);
  painter.drawImage(0, 0, pages[0]);
  painter.drawImage(pages[0].width() + gap, 0, pages[1]);
  painter.end();
  both.save(path);
}

class WalletEndToEnd : public WalletFixture {
 protected:
  Text Ask(const Text& target) { return Utf8ToLocal(Utf8FromBytes(HttpGetBytes(Text(real.Base()) + target))); }
  // A first login registers the member.
  Text Join(const Text& account, const Text& password) {
    return Ask("/payjs/dl.php?zh=" + EncodeCredential(account) + "&mm=" + EncodeCredential(password) + "&lx=qamrotix");
  }
  qxtest::ServerProcess real;
};

TEST_F(WalletEndToEnd, RebateIsWithdrawnAndPaidOut) {
  SetupWalletWindow(siteValues().productTitle, siteValues().productCode, Text(real.Base()));
  const Text inviter = "yqr";
  const Text invitee = Local("小明");
  ASSERT_EQ(Left(Join(inviter, "pw1"), 3), "cg*");
  ASSERT_EQ(Left(Join(invitee, "pw2"), 3), "cg*");
  ASSERT_EQ(Left(Ask("/payjs/zc.php?zh=" + EncodeCredential(invitee) + "&mm=" + EncodeCredential("pw2") +
                     "&lx=qamrotix&yqzh=" + EncodeCredential(inviter) + "&cz=yq"),
                 3),
            "cg*");
  qxtest::CommandResult command = real.Run({"credit", "小明", "100"});
  ASSERT_EQ(command.exitCode, 0) << command.err;

  // The inviter opens the wallet: one rebate of a fifth of the payment.
  SetLoginBoxes(inviter, "pw1");
  Open();
  EXPECT_EQ(ListLines(wallet->收益明细列表框), std::vector<Text>{Local("1.返利账号：小明  返利金额：20元")});
  EXPECT_EQ(Shown(wallet->账户余额内容标签), "20");
  EXPECT_EQ(Shown(wallet->最近提现内容标签), "0");
  EXPECT_EQ(Shown(wallet->总收益标签), "20");
  EXPECT_TRUE(boxes.empty());

  // Withdraws 12 of it to an Alipay account.
  wallet->选择夹2->setCurrentIndex(1);
  wallet->提现金额编辑框->setText("12");
  wallet->支付宝账号编辑框->setText("pay@x.cn");
  QTest::mouseClick(wallet->提现按钮, Qt::LeftButton);
  ASSERT_EQ(BoxTitles(), (std::vector<Text>{Local("提取现金"), Local("申请成功")}));
  EXPECT_EQ(boxes[0].text, Local("您确定将12元提现到支付宝 pay@x.cn 吗？"));
  EXPECT_EQ(Shown(wallet->账户余额内容标签), "8");
  EXPECT_EQ(Shown(wallet->最近提现内容标签), "12");
  EXPECT_EQ(Shown(wallet->申请提现信息标签), boxes[1].text);
  EXPECT_EQ(Shown(wallet->总收益标签), "20");
  EXPECT_EQ(wallet->选择夹2->currentIndex(), 0);
  SaveScreenshot(wallet.get());

  // A second request while one is pending is refused by the server.
  boxes.clear();
  wallet->提现金额编辑框->setText("3");
  QTest::mouseClick(wallet->提现按钮, Qt::LeftButton);
  ASSERT_EQ(BoxTitles(), (std::vector<Text>{Local("提取现金"), Local("申请失败")}));
  EXPECT_EQ(Shown(wallet->账户余额内容标签), "8");

  // The operator pays it out; the next show has it under the total withdrawn.
  command = real.Run({"withdrawals", "list"});
  ASSERT_EQ(command.exitCode, 0) << command.err;
  const std::string out = command.out;
  const size_t line = out.find('\n');
  ASSERT_NE(line, std::string::npos) << out;
  const std::string id = out.substr(line + 1, out.find(' ', line + 1) - line - 1);
  command = real.Run({"withdrawals", "pay", id});
  ASSERT_EQ(command.exitCode, 0) << command.err;
  wallet->支付宝账号编辑框->clear();
  boxes.clear();
  Reopen();
  EXPECT_EQ(Shown(wallet->累计提现内容标签), "12");
  EXPECT_EQ(Shown(wallet->最近提现内容标签), "0");
  EXPECT_EQ(Shown(wallet->账户余额内容标签), "8");
  EXPECT_EQ(Shown(wallet->总收益标签), "20");
  EXPECT_EQ(FromQt(wallet->支付宝账号编辑框->text()), "pay@x.cn");  // the saved payee
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
