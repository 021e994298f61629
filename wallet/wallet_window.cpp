// The wallet window: builds its controls, wires their events and fills them
// from the wallet answer. Every decision about texts lives in wallet_rules.
#include "wallet/wallet_window.h"

#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

#include "net/codepage.h"
#include "net/site_values.h"
#include "ui/browser.h"
#include "ui/message_box.h"
#include "ui/network_wait.h"
#include "ui/qt_text.h"
#include "ui/window_placement.h"
#include "ui/window_thread.h"
#include "wallet/notice_label.h"
#include "wallet/wallet_rules.h"
#include "wallet/wallet_values.h"

namespace {

// Designed outer size, frame included; KeepOuterSize subtracts the frame margins from these, so
// margins of 8 left, 8 right, 31 top and 8 bottom give a client area of 373 by 575.
constexpr int kOuterWidth = 389;
constexpr int kOuterHeight = 614;

// Bumped by every LoadWallet; a load that finds it changed after pumping
// events knows a newer load has taken the window over and stops filling.
int loadGeneration = 0;

// Sizes are in pixels, to match the pixel geometry every control is placed with.
QFont SongTi(int pixelSize, bool bold) {
  QFont font(Utf8ToQt("宋体"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// A page of a tab control whose coordinates start at the control's own
// top-left corner, headers included, as the window's layout counts them: the
// controls of a page begin below the headers. The tab control's own page is an
// empty stand-in; the real page lies over the whole control and is shown with
// its tab.
QWidget* AddPage(QTabWidget* tabs, const QString& title) {
  tabs->addTab(new QWidget, title);
  // addTab appends, so the new tab is the last one; the lambda keeps this index, so tabs must not
  // be removed or reordered later or a page would show under the wrong header.
  const int index = tabs->count() - 1;
  auto* page = new QWidget(tabs);
  page->setObjectName(title);
  page->setGeometry(0, 0, tabs->width(), tabs->height());
  page->setVisible(tabs->currentIndex() == index);
  // The page is the connection's context, so the connection ends when the page is destroyed.
  QObject::connect(tabs, &QTabWidget::currentChanged, page, [page, index](int current) {
    page->setVisible(current == index);
  });
  // The overlay page covers the header strip too; raising the tab bar keeps the headers drawn
  // above it and clickable.
  tabs->tabBar()->raise();
  return page;
}

template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
  // Geometry is absolute in the parent's coordinates, which for a page made by AddPage include the
  // tab headers.
  control->setObjectName(Utf8ToQt(name));
  control->setGeometry(left, top, width, height);
  return control;
}

QLabel* MakeLabel(QWidget* page, const char* name, int left, int top, int width, int height, const char* text,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = Place(new QLabel(Utf8ToQt(text), page), name, left, top, width, height);
  label->setAlignment(alignment);
  // Amounts and notices from the server are shown as sent, never as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Each hook is checked before the call, so an unset hook yields no owner, empty login boxes or a
// visitor instead of calling an empty std::function.
QWidget* MainOwner() {
  const WalletHooks& hooks = walletHooks();
  return hooks.boxOwner ? hooks.boxOwner() : nullptr;
}

Text LoginAccount() {
  const WalletHooks& hooks = walletHooks();
  return hooks.loginAccount ? hooks.loginAccount() : Text();
}

Text LoginPassword() {
  const WalletHooks& hooks = walletHooks();
  return hooks.loginPassword ? hooks.loginPassword() : Text();
}

bool MemberLoggedIn() {
  const WalletHooks& hooks = walletHooks();
  return hooks.loggedIn && hooks.loggedIn();
}

void Inform(const char* title, const Text& text) {
  ShowMessageBox(BoxIcon::Information, BoxButtons::Ok, Local(title), text, MainOwner());
}

// Only the Ok button counts as yes; Cancel or closing the box is a no.
bool Confirm(const Text& question) {
  return ShowMessageBox(BoxIcon::Question, BoxButtons::OkCancel, Local("提取现金"), question, MainOwner()) ==
         BoxAnswer::Ok;
}

Text LabelText(const QLabel* label) { return FromQt(label->text()); }

}  // namespace

WalletWindow::WalletWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(Utf8ToQt("钱包窗口"));
  setFont(SongTi(12, false));
  // Starting position only; ShowWallet places the window over its owner before each fresh show.
  move(50, 50);
  resize(kOuterWidth, kOuterHeight);

  // The outer tab control fills the client area of the designed outer size, about 5 by 30 pixels
  // inside it for the frame.
  选择夹2 = Place(new QTabWidget(this), "选择夹2", 0, 0, 384, 584);
  QWidget* earnings = AddPage(选择夹2, Utf8ToQt("收益明细"));
  QWidget* exchange = AddPage(选择夹2, Utf8ToQt("兑换提现"));

  const Qt::Alignment centred = Qt::AlignCenter;
  总收益标题标签 = MakeLabel(earnings, "总收益标题标签", 8, 40, 368, 32, "总收益(元)", centred);
  总收益标签 = MakeLabel(earnings, "总收益标签", 8, 72, 368, 80, "0", centred);
  收益明细标题标签 = MakeLabel(earnings, "收益明细标题标签", 8, 152, 368, 24, "收益明细");
  收益明细列表框 = Place(new QListWidget(earnings), "收益明细列表框", 8, 176, 368, 296);
  收益明细提示标签 =
      MakeLabel(earnings, "收益明细提示标签", 8, 472, 368, 32, "如已有收益但未显示，请关闭本界面重新进入", centred);
  躺赚按钮 = Place(new QPushButton(Utf8ToQt("获 得 持 续 现 金 收 益"), earnings), "躺赚按钮", 8, 520, 368, 48);

  账户余额标题标签 = MakeLabel(exchange, "账户余额标题标签", 8, 40, 368, 40, "可用余额(元)", centred);
  账户余额内容标签 = MakeLabel(exchange, "账户余额内容标签", 8, 80, 368, 64, "0", centred);
  累计提现标题标签 = MakeLabel(exchange, "累计提现标题标签", 8, 145, 183, 24, "累计提现(兑换)", centred);
  累计提现内容标签 = MakeLabel(exchange, "累计提现内容标签", 8, 169, 183, 40, "0", centred);
  最近提现标题标签 = MakeLabel(exchange, "最近提现标题标签", 193, 145, 183, 24, "申请提现", centred);
  最近提现内容标签 = MakeLabel(exchange, "最近提现内容标签", 193, 169, 183, 40, "0", centred);
  申请提现信息标签 = Place(new NoticeLabel(exchange), "申请提现信息标签", 8, 210, 368, 24);
  申请提现信息标签->setAlignment(centred);

  选择夹1 = Place(new QTabWidget(exchange), "选择夹1", 8, 240, 368, 328);
  QWidget* form = AddPage(选择夹1, Utf8ToQt("提现至支付宝或银行卡"));
  提现金额标签 = MakeLabel(form, "提现金额标签", 8, 36, 64, 32, "提现金额：");
  // Starts at "1"; the correction at the end of each load lowers it when the balance shown is
  // smaller.
  提现金额编辑框 = Place(new QLineEdit(Utf8ToQt("1"), form), "提现金额编辑框", 72, 36, 64, 32);
  提现金额加按钮 = Place(new QPushButton(Utf8ToQt("+"), form), "提现金额加按钮", 136, 36, 24, 16);
  提现金额减按钮 = Place(new QPushButton(Utf8ToQt("-"), form), "提现金额减按钮", 136, 52, 24, 16);
  全部提现金额按钮 = Place(new QPushButton(Utf8ToQt("全部提现"), form), "全部提现金额按钮", 160, 36, 200, 32);
  提现标签1 = MakeLabel(form, "提现标签1", 8, 80, 352, 26, "提现到支付宝");
  支付宝账号标签 = MakeLabel(form, "支付宝账号标签", 8, 106, 64, 32, "支付宝账号");
  支付宝账号编辑框 = Place(new QLineEdit(form), "支付宝账号编辑框", 72, 106, 288, 32);
  提现标签2 = MakeLabel(form, "提现标签2", 8, 152, 352, 24, "提现到储蓄卡");
  收款人姓名标签 = MakeLabel(form, "收款人姓名标签", 8, 176, 64, 32, "收款人姓名");
  收款人姓名编辑框 = Place(new QLineEdit(form), "收款人姓名编辑框", 72, 176, 288, 32);
  储蓄卡卡号标签 = MakeLabel(form, "储蓄卡卡号标签", 8, 208, 64, 32, "储蓄卡卡号");
  储蓄卡卡号编辑框 = Place(new QLineEdit(form), "储蓄卡卡号编辑框", 72, 208, 288, 32);
  提现介绍标签 =
      MakeLabel(form, "提现介绍标签", 8, 240, 352, 24, "支付宝或储蓄卡任选其一，如两者均填则优先提现到支付宝");
  提现按钮 = Place(new QPushButton(Utf8ToQt("立即提现"), form), "提现按钮", 8, 276, 352, 36);

  const QFont amountFont = SongTi(56, true);
  const QFont smallAmountFont = SongTi(21, true);
  for (QLabel* label : {总收益标签, 账户余额内容标签}) {
    label->setFont(amountFont);
    label->setStyleSheet(Utf8ToQt("color: rgb(255, 0, 0);"));
  }
  for (QLabel* label : {累计提现内容标签, 最近提现内容标签}) {
    label->setFont(smallAmountFont);
    label->setStyleSheet(Utf8ToQt("color: rgb(255, 80, 128);"));
  }
  提现金额编辑框->setStyleSheet(Utf8ToQt("color: rgb(255, 0, 0);"));
  // The filter below limits what can be typed or committed by an input method into the amount box.
  提现金额编辑框->installEventFilter(this);

  connect(躺赚按钮, &QPushButton::clicked, this, [] { OpenInBrowser(siteValues().makerSiteUrl + "/news/80.html"); });
  // textChanged also fires on setText from code, so every write to the box comes back here;
  // CorrectAmountBox's guard stops that loop.
  connect(提现金额编辑框, &QLineEdit::textChanged, this, [this] { CorrectAmountBox(); });
  connect(提现金额加按钮, &QPushButton::clicked, this, [this] { StepAmount(1); });
  connect(提现金额减按钮, &QPushButton::clicked, this, [this] { StepAmount(-1); });
  connect(全部提现金额按钮, &QPushButton::clicked, this, [this] { WithdrawAll(); });
  connect(提现按钮, &QPushButton::clicked, this, [this] { SubmitClicked(); });

  // Under an application style sheet (the skin) Qt hands a parent's font to
  // a child only when the child is polished; a wallet made after the skin
  // was applied would carry the default font on its controls until first
  // shown. Polished now, they hold 宋体 from creation, in whatever order the
  // windows and the skin come.
  ensurePolished();

  // Created handler; skin 4 is the application shell's to apply, right after.
  walletValues().walletWindow = this;
}

WalletWindow::~WalletWindow() {
  // Clears the record only if it still points at this window, so a window registered later is not
  // forgotten.
  if (walletValues().walletWindow == this) walletValues().walletWindow = nullptr;
}

void WalletWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show asked for by code, which is what ShowWallet's show() sends, reloads and resizes.
  if (event->spontaneous()) return;  // restored from the task bar: not a new show
  KeepOuterSize();
  LoadWallet();
}

void WalletWindow::KeepOuterSize() {
  // The outer size stays whatever frame the window manager draws.
  winId();
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  const QSize wanted(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
  // isValid rejects a negative width or height, which margins larger than the designed size would
  // give.
  if (size() != wanted && wanted.isValid()) resize(wanted);
}

void WalletWindow::closeEvent(QCloseEvent* event) {
  // The window is only hidden, never destroyed by closing, so walletValues().walletWindow stays
  // valid and the next ShowWallet reuses it.
  event->ignore();
  hide();
}

bool WalletWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != 提现金额编辑框) return QWidget::eventFilter(watched, event);
  // Passes only ASCII digits, "-" and control characters; a typed "." or a full-width digit such
  // as "１" committed by an input method is refused, so typing alone gives whole numbers.
  auto allowed = [](const QString& typed) {
    for (QChar c : typed) {
      const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
      if (!control && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('-')) {
        return false;
      }
    }
    return true;
  };
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys with no text (arrows) and Ctrl shortcuts such as paste get through; pasted text is left
    // to the amount correction instead.
    if (!key->text().isEmpty() && !(key->modifiers() & Qt::ControlModifier) && !allowed(key->text())) {
      // Returning true swallows the event, so the box never sees the character.
      return true;
    }
  } else if (event->type() == QEvent::InputMethod) {
    if (!allowed(static_cast<QInputMethodEvent*>(event)->commitString())) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void WalletWindow::CorrectAmountBox() {
  // The write below changes the text again; the guard and the
  // write-only-when-different rule end that chain at once.
  if (correctingAmount_) return;
  correctingAmount_ = true;
  const Text current = FromQt(提现金额编辑框->text());
  // The balance is read from its label, so the correction follows whatever the last load or reset
  // put there; with a balance of "25.6", a typed "30" becomes "25".
  const Text corrected = CorrectAmount(current, LabelText(账户余额内容标签));
  if (corrected != current) 提现金额编辑框->setText(ToQt(corrected));
  correctingAmount_ = false;
}

void WalletWindow::StepAmount(int step) {
  // With a balance of 10 and the box at 10, plus gives "11" and the correction takes it back to
  // "10", so the box stays at the top.
  提现金额编辑框->setText(ToQt(SteppedAmount(FromQt(提现金额编辑框->text()), step)));
  CorrectAmountBox();
}

void WalletWindow::WithdrawAll() {
  // The balance label's text goes in as shown, e.g. "25.6", and the correction cuts it to the
  // whole part "25".
  提现金额编辑框->setText(账户余额内容标签->text());
  CorrectAmountBox();
  // A balance such as "0.5" is corrected to "0", which is below 1, so the member is told instead
  // of being left with a zero amount.
  if (AmountBelowOne(FromQt(提现金额编辑框->text()))) {
    Inform("余额不足", Local("提现金额不能少于1元，并且金额须为整数！"));
  }
}

void WalletWindow::SubmitClicked() {
  QWidget* const form[] = {提现金额编辑框,
                           提现金额加按钮,
                           提现金额减按钮,
                           全部提现金额按钮,
                           支付宝账号编辑框,
                           收款人姓名编辑框,
                           储蓄卡卡号编辑框,
                           提现按钮};
  // The form stays disabled while the message boxes and the request run, so no second click or
  // edit reaches it until the outcome is known.
  for (QWidget* control : form) control->setEnabled(false);

  const Text amount = FromQt(提现金额编辑框->text());
  const Text alipay = FromQt(支付宝账号编辑框->text());
  const Text payeeName = FromQt(收款人姓名编辑框->text());
  const Text cardNumber = FromQt(储蓄卡卡号编辑框->text());
  // Only the two Ask steps can send, and only after the member presses Ok in the confirmation.
  switch (CheckWithdrawal(amount, alipay, payeeName, cardNumber)) {
    case SubmitStep::RefuseZero:
      Inform("提现失败", Local("提现金额不能为0！"));
      break;
    case SubmitStep::RefuseBelowOne:
      Inform("提现失败", Local("提现金额不能少于1元，并且金额须为整数！"));
      break;
    case SubmitStep::AskAlipay:
      if (Confirm(AlipayQuestion(amount, alipay))) SubmitWithdrawal();
      break;
    case SubmitStep::AskBank:
      if (Confirm(BankQuestion(amount, payeeName, cardNumber))) SubmitWithdrawal();
      break;
    case SubmitStep::RefuseNoPayee:
      Inform("提现失败",
             Local("支付宝账号或储蓄卡卡号必须选填一个。如选择提现到银行卡，"
                   "收款人姓名和储蓄卡卡号必须填写完整！"));
      break;
  }

  // Focus goes to the first empty payee box, or to the card box when all are filled.
  for (QWidget* control : form) control->setEnabled(true);
  if (支付宝账号编辑框->text().isEmpty()) {
    支付宝账号编辑框->setFocus();
  } else if (收款人姓名编辑框->text().isEmpty()) {
    收款人姓名编辑框->setFocus();
  } else {
    储蓄卡卡号编辑框->setFocus();
  }
}

void SetupWalletWindow(const Text& title, const Text& code, const Text& base) {
  WalletWindow* wallet = walletValues().walletWindow;
  // Nothing is stored until a wallet window has registered itself, so the window must be created
  // before this call.
  if (wallet == nullptr) return;
  // LoadWallet and SubmitWithdrawal read these three values for every request.
  wallet->walletTitle = title;
  wallet->walletProductCode = code;
  wallet->walletServerBase = base;
  wallet->setWindowTitle(ToQt(title + Local("_返利钱包")));
}

void ShowWallet() {
  WalletWindow* wallet = walletValues().walletWindow;
  if (wallet == nullptr) return;
  // Opens centred on the main window, inside the screen; an open one stays put.
  if (!wallet->isVisible()) {
    wallet->KeepOuterSize();
    PlaceWindow(wallet, wallet->parentWidget());
  }
  wallet->show();
}

void ResetWalletView() {
  WalletWindow* wallet = walletValues().walletWindow;
  if (wallet == nullptr) return;
  // The payee boxes and the amount box keep their text; only labels, the rebate list and the tab
  // choice return to their starting state.
  for (QLabel* label : {wallet->账户余额内容标签, wallet->累计提现内容标签, wallet->最近提现内容标签}) {
    label->setText(Utf8ToQt("0"));
  }
  wallet->申请提现信息标签->clear();
  wallet->总收益标签->setText(Utf8ToQt("0"));
  wallet->收益明细列表框->clear();
  wallet->选择夹2->setCurrentIndex(0);
  wallet->选择夹1->setCurrentIndex(0);
}

void LoadWallet() {
  WalletWindow* wallet = walletValues().walletWindow;
  if (wallet == nullptr) return;
  // Message boxes and the event pumping below can start another LoadWallet, for instance a new
  // show or a successful withdrawal; each load takes its own number and stops once a newer one
  // exists.
  const int generation = ++loadGeneration;
  auto superseded = [generation] { return generation != loadGeneration; };

  ResetWalletView();
  if (!MemberLoggedIn()) {
    // The notice does not end the load: if login boxes are filled in, the wallet is still fetched
    // below.
    Inform("未登录", Local("软件未登录，请登录后再执行兑换或提现操作。"));
    if (superseded()) return;
  }

  const Text account = LoginAccount();
  const Text password = LoginPassword();
  // Without account, password and product code no request is sent; the labels keep their reset
  // zeros and the total below comes out from them.
  if (!account.empty() && !password.empty() && !wallet->walletProductCode.empty()) {
    // The answer bytes are read as UTF-8 and turned into local text, the form the wallet rules
    // work on.
    const Text answer = Utf8ToLocal(Utf8FromBytes(
        HttpGetBytesWaiting(WalletUrl(wallet->walletServerBase, account, password, wallet->walletProductCode))));
    if (superseded()) return;
    if (std::optional<WalletAnswerPieces> pieces = SplitWalletAnswer(answer)) {
      // n counts only the items that parse, so a skipped item leaves no gap in the numbering: a
      // bad first item and a good second one give a line starting "1.".
      int n = 0;
      for (const Text& item : Split(pieces->rebateList, ",")) {
        if (std::optional<Rebate> rebate = ParseRebateItem(item)) {
          wallet->收益明细列表框->addItem(ToQt(RebateLineText(++n, *rebate)));
        }
        // Pumping after each item keeps the window responsive on a long list; a newer load may
        // have reset the list meanwhile, so this one stops.
        ProcessPendingEvents();
        if (superseded()) return;
      }

      // Only fields the summary carries change a label; the others keep the reset text.
      const SummaryView summary = ReadSummary(pieces->summary);
      if (summary.balance) wallet->账户余额内容标签->setText(ToQt(*summary.balance));
      if (summary.pending) wallet->最近提现内容标签->setText(ToQt(*summary.pending));
      if (summary.notice) wallet->申请提现信息标签->setText(ToQt(*summary.notice));
      if (summary.payee) {
        // Items are applied in order, so when several Alipay or bank items come, the last of each
        // kind stays in the boxes.
        for (const PayeeItem& item : ParsePayeeText(*summary.payee)) {
          if (item.kind == PayeeItem::Kind::Alipay) {
            wallet->支付宝账号编辑框->setText(ToQt(item.alipay));
          } else if (item.kind == PayeeItem::Kind::Bank) {
            wallet->收款人姓名编辑框->setText(ToQt(item.payeeName));
            wallet->储蓄卡卡号编辑框->setText(ToQt(item.cardNumber));
          }
          ProcessPendingEvents();
          if (superseded()) return;
        }
      }
      if (summary.withdrawn) wallet->累计提现内容标签->setText(ToQt(*summary.withdrawn));
    }
  }

  // The total is computed from the label texts, so fields missing from the answer count with their
  // reset "0".
  wallet->总收益标签->setText(ToQt(TotalEarnings(LabelText(wallet->账户余额内容标签),
                                                 LabelText(wallet->累计提现内容标签),
                                                 LabelText(wallet->最近提现内容标签))));
  // The amount is kept between 0 and the balance just shown, not only when
  // it is edited: a balance of 0 leaves no 1 in the box.
  wallet->CorrectAmountBox();
}

void SubmitWithdrawal() {
  WalletWindow* wallet = walletValues().walletWindow;
  if (wallet == nullptr) return;
  // The payee text is rebuilt from the boxes as they are now, not as the last load filled them.
  const Text payee = BuildPayeeText(FromQt(wallet->支付宝账号编辑框->text()),
                                    FromQt(wallet->收款人姓名编辑框->text()),
                                    FromQt(wallet->储蓄卡卡号编辑框->text()));
  // Account and password come from the login boxes at the time of sending.
  const Text url = WithdrawalUrl(wallet->walletServerBase,
                                 LoginAccount(),
                                 LoginPassword(),
                                 FromQt(wallet->提现金额编辑框->text()),
                                 payee,
                                 wallet->walletProductCode);
  const WithdrawalAnswer answer = ParseWithdrawalAnswer(Utf8ToLocal(Utf8FromBytes(HttpGetBytesWaiting(url))));
  // An answer without "*" is treated as a failed request; no reload follows.
  if (answer.networkError) {
    ShowMessageBox(BoxIcon::Stop, BoxButtons::Ok, Local("错误"), Local("网络错误：请重试！"), MainOwner());
    return;
  }
  // A status without a message still gets a box the member can read.
  if (answer.accepted) {
    Inform("申请成功", answer.message.empty() ? Local("申请成功") : answer.message);
    // The reload resets the notice label, so the server's message is written only after it, or it
    // would be cleared at once.
    LoadWallet();
    if (!answer.message.empty()) wallet->申请提现信息标签->setText(ToQt(answer.message));
  } else {
    Inform("申请失败", answer.message.empty() ? Local("申请失败") : answer.message);
  }
}
