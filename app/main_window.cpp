/*
 * Builds the main window by hand. A non-native menu bar sits on top, and below it a client area
 * holds a combo box, a ResultsGrid, a list, gradient labels, a button, two BrowserBoxes, a bottom
 * link label and the guide picture with its transparent label. The constructor registers the
 * window in appValues, wires the subsystems, builds and attaches the controls, and then OnCreated
 * sets the start values, skin and sizes, creates the hidden login and wallet windows and starts
 * the single-shot startup timer. After that, size and show events keep the bars laid out and the
 * window centred, and an event filter turns left clicks on the two labels into actions.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "account/account_values.h"
#include "account/login_window.h"
#include "app/app_values.h"
#include "app/guides.h"
#include "app/menus.h"
#include "app/menus_text.h"
#include "app/skin.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "lottery/lottery_values.h"
#include "lottery/past_draws_view.h"
#include "lottery/results_view.h"
#include "lottery/server_pages.h"
#include "net/codepage.h"
#include "net/site_values.h"
#include "ui/browser.h"
#include "ui/browser_box.h"
#include "ui/gradient_label.h"
#include "ui/picture_box.h"
#include "ui/qt_text.h"
#include "ui/results_grid.h"
#include "ui/window_placement.h"
#include "wallet/wallet_window.h"

namespace {

constexpr int kDesignedWidth = 1097;
constexpr int kDesignedClientHeight = 468;
// The width while a guide picture is shown; guides.cpp uses the same 849 and gives back savedWidth
// when a guide closes.
constexpr int kNarrowWidth = 849;
// The delay before the single-shot timer calls StartupTick; OnCreated starts the timer as its last
// step.
constexpr int kStartupTimerMs = 6000;

const QString kSong = QStringLiteral("宋体");
const QString kHei = QStringLiteral("黑体");

// The size is set in pixels, so the text matches the fixed pixel geometry given to each control.
QFont Face(const QString& family, int pixels) {
  QFont face(family);
  face.setPixelSize(pixels);
  return face;
}

GradientLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QRect geometry, const LabelLook& look) {
  auto* label = new GradientLabel(parent, Utf8ToQt(name), Utf8ToQt(text), look);
  label->setGeometry(geometry);
  // Picks and counts from the server are shown as sent, never as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// Halves in floating point, then truncates toward zero: a screen of 1920 and a frame of 1113 give
// 960 - 556.5 = 403.5, so 403. A frame wider than the screen gives a negative left.
int CentredLeft(int screenWidth, int outerWidth) { return static_cast<int>(screenWidth / 2.0 - outerWidth / 2.0); }

// The order matters: anything that reads appValues().mainWindow during construction already sees
// this window, and the controls exist before AttachMainWindowControls and OnCreated reach them.
MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  appValues().mainWindow = this;
  WireSubsystems();
  BuildControls();
  AttachMainWindowControls(this);
  OnCreated();
  // The forecast page comes from the maker's site from creation on.
  超文本浏览框1->Navigate(ForecastPageUrl(siteValues().makerSiteUrl, siteValues().productCode));
}

// Only the window that is registered in appValues clears the registration and detaches the lottery
// controls, so deleting any other MainWindow leaves that wiring in place.
MainWindow::~MainWindow() {
  if (appValues().mainWindow != this) return;
  appValues().mainWindow = nullptr;
  DetachLotteryControls();
}

void MainWindow::BuildControls() {
  setObjectName(QStringLiteral("MainWindow"));
  setAttribute(Qt::WA_StyledBackground);
  move(50, 50);

  menuBar = new QMenuBar(this);
  menuBar->setObjectName(QStringLiteral("menuBar"));
  // Drawn inside the window rather than as the platform's bar, so MenuBarHeight and LayOutBars can
  // place the client area under it.
  menuBar->setNativeMenuBar(false);
  clientArea = new QWidget(this);
  clientArea->setObjectName(QStringLiteral("clientArea"));
  QWidget* area = clientArea;

  选择号库组合框 = new QComboBox(area);
  选择号库组合框->setObjectName(Utf8ToQt("选择号库组合框"));
  选择号库组合框->setGeometry(0, -1, 1092, 22);
  选择号库组合框->setFont(Face(kSong, 16));
  选择号库组合框->setEditable(false);

  标签1 = MakeLabel(area,
                    "标签1",
                    "下 期 出 号 范 围 及 等 级",
                    {0, 23, 525, 32},
                    {kHei, 20, false, Qt::white, {{0, 136, 255}, {83, 173, 255}, {170, 215, 255}}});

  ResultsGrid::Colours gridColours;
  推荐结果表格 = new ResultsGrid(area, Utf8ToQt("推荐结果表格"), 5, 3, 1, 1, 64, 100, gridColours);
  推荐结果表格->setGeometry(0, 55, 525, 324);

  标签2 = MakeLabel(area,
                    "标签2",
                    "往 期 开 奖 号 码",
                    {524, 23, 320, 32},
                    {kHei, 20, false, {0, 136, 255}, {{170, 215, 255}, {230, 243, 255}, Qt::white}});

  往期号列表框 = new QListWidget(area);
  往期号列表框->setObjectName(Utf8ToQt("往期号列表框"));
  往期号列表框->setGeometry(522, 55, 321, 84);
  往期号列表框->setFont(Face(kSong, 14));
  往期号列表框->setUniformItemSizes(true);  // one line each: no per-item layout

  号库信息标签 = MakeLabel(area,
                           "号库信息标签",
                           "共有 期号码用于推算,往期号越多推算结果越精准",
                           {522, 139, 320, 16},
                           {QString(), 0, false, {255, 128, 192}, {Qt::white}, Qt::AlignHCenter | Qt::AlignBottom});

  标签4 = MakeLabel(area,
                    "标签4",
                    "下 期 精 选 推 荐",
                    {522, 179, 320, 28},
                    {kHei, 20, false, {255, 0, 255}, {Qt::white, {255, 202, 255}, {255, 244, 255}}});
  精选号码标签 = MakeLabel(area,
                           "精选号码标签",
                           "未 推 荐",
                           {522, 207, 320, 48},
                           {kHei, 24, true, {255, 0, 0}, {{255, 236, 255}, {255, 225, 255}, {255, 208, 255}}});

  const LabelLook heading{kHei, 20, false, {0, 96, 192}, {{164, 211, 255}}};
  const LabelLook combined{kHei, 24, true, {0, 118, 236}, {{208, 232, 255}}};
  标签6 = MakeLabel(area, "标签6", "下 期 综 合 推 荐 1", {522, 252, 321, 28}, heading);
  综合号1标签 = MakeLabel(area, "综合号1标签", "未 推 荐", {522, 280, 321, 36}, combined);
  标签5 = MakeLabel(area, "标签5", "下 期 综 合 推 荐 2", {522, 316, 321, 28}, heading);
  综合号2标签 = MakeLabel(area, "综合号2标签", "未 推 荐", {522, 344, 321, 36}, combined);

  标签9 = MakeLabel(area,
                    "标签9",
                    "\r\n  *注：1、颜色越红(等级排前的号)出的概率越大。\r\n"
                    "       2、前期如有6个、后区如有1个以上推荐号码，越靠左的号优先级(开出的可能性)越高。",
                    {0, 379, 848, 57},
                    {kSong,
                     12,
                     false,
                     {255, 128, 192},
                     {{208, 233, 255}, {240, 248, 255}, Qt::white},
                     Qt::AlignLeft | Qt::AlignVCenter,
                     true});

  推荐号码按钮 = new QPushButton(Utf8ToQt("往期号获取中,请稍等..."), area);
  推荐号码按钮->setObjectName(Utf8ToQt("推荐号码按钮"));
  推荐号码按钮->setGeometry(530, 387, 304, 40);
  推荐号码按钮->setFont(Face(kSong, 21));
  推荐号码按钮->setEnabled(false);

  标签7 =
      MakeLabel(area, "标签7", "上 期 预 测 结 果", {843, 23, 250, 32}, {kHei, 20, false, {0, 136, 255}, {Qt::white}});
  超文本浏览框1 = new BrowserBox(area, Utf8ToQt("超文本浏览框1"));
  超文本浏览框1->setGeometry(843, 55, 250, 360);
  标签8 = MakeLabel(area,
                    "标签8",
                    "*注：红色加粗的数字表示已命中。",
                    {843, 412, 250, 24},
                    {kSong, 12, false, {255, 80, 128}, {Qt::white}});

  版权标签 =
      MakeLabel(area, "版权标签", "", {0, 436, 1096, 32}, {QString(), 0, false, {128, 128, 128}, {{221, 239, 255}}});
  版权标签->setCursor(Qt::PointingHandCursor);
  // Filtered by this window, so a left press on it opens the maker's site through eventFilter.
  版权标签->installEventFilter(this);

  统计超文本浏览框 = new BrowserBox(area, Utf8ToQt("统计超文本浏览框"));
  统计超文本浏览框->setGeometry(24, 0, 24, 24);
  统计超文本浏览框->setVisible(false);

  初始化时钟 = new QTimer(this);
  初始化时钟->setObjectName(Utf8ToQt("初始化时钟"));
  // Single shot: StartupTick runs once, kStartupTimerMs after OnCreated starts the timer.
  初始化时钟->setSingleShot(true);
  connect(初始化时钟, &QTimer::timeout, this, [] { StartupTick(); });

  // Created at a token 24 x 24; OnCreated resizes it to the client area above the bottom label
  // once the final size is known.
  教程图片框 = new PictureBox(area);
  教程图片框->setObjectName(Utf8ToQt("教程图片框"));
  教程图片框->setGeometry(0, 0, 24, 24);
  教程透明标签 = new QLabel(教程图片框);
  教程透明标签->setObjectName(Utf8ToQt("教程透明标签"));
  教程透明标签->setGeometry(0, 0, 24, 16);
  // Lets the picture show through while the label still receives the presses that eventFilter
  // turns into guide steps.
  教程透明标签->setAttribute(Qt::WA_TranslucentBackground);
  教程透明标签->installEventFilter(this);
  // Raised above every control created before it, so a shown guide covers them all.
  教程图片框->raise();

  // activated fires on the user's choice, even of the current item, but not on a programmatic
  // index change, so filling the combo does not call LibrarySelected.
  connect(选择号库组合框, &QComboBox::activated, this, [](int index) { LibrarySelected(index); });
  connect(推荐号码按钮, &QPushButton::clicked, this, [] { RecommendButtonClicked(); });
  // The menus are added before the resize below, so MenuBarHeight already includes them.
  BuildMenuBar(this);

  // The designed size: the client area of 1097 x 468 under the menu bar.
  resize(kDesignedWidth, MenuBarHeight() + kDesignedClientHeight);
  LayOutBars();
}

// Sizing runs in a fixed order: the designed client size under the skinned menu bar, savedWidth
// taken from that, the narrow guide width, and only then the guide picture fitted to the client
// area.
void MainWindow::OnCreated() {
  SiteValues& values = siteValues();
  SetStartValues(values);
  setWindowTitle(ToQt(values.productTitle + "v" + values.versionText));
  ApplySkin(4);
  // A skin may give the menu bar another height; the client area keeps its own.
  resize(width(), MenuBarHeight() + kDesignedClientHeight);
  LayOutBars();
  版权标签->setText(ToQt(CopyrightCaption(values.makerSiteUrl, values.chatGroup)));

  // Records the full width after skinning, normally the 1097 set in BuildControls, for CloseGuide
  // to give back.
  appValues().savedWidth = width();
  resize(kNarrowWidth, height());
  LayOutBars();

  // The picture fills the client area down to one pixel past the top of the bottom label: with a
  // client height of 468 and a label height of 32, that is 437.
  教程图片框->resize(ClientWidth(), ClientHeight() - 版权标签->height() + 1);
  教程图片框->SetPicture(QStringLiteral("StartupPicture1"));
  // The transparent label covers the whole picture, so a click anywhere on the guide reaches
  // eventFilter.
  教程透明标签->resize(教程图片框->width(), 教程图片框->height());

  // The same visitor values that ResetSession sets: an empty account and the password "1".
  accountValues().sessionAccount = "";
  accountValues().sessionPassword = "1";
  SetupResultsGrid();

  // Hidden top-level windows owned by this one; they end with it. Each
  // registers itself with its subsystem.
  (new LoginWindow(this))->hide();
  (new WalletWindow(this))->hide();
  ApplySkin(4);  // the wallet's created handler asks for it again
  SetupLoginWindow(4, values.productTitle, values.productCode, values.serverBase);
  SetupWalletWindow(values.productTitle, values.productCode, values.serverBase);

  初始化时钟->start(kStartupTimerMs);
}

int MainWindow::MenuBarHeight() const { return menuBar->sizeHint().height(); }

// Must run after every change of size or of the menu bar's height. The client height is clamped at
// 0 when the window is shorter than the bar.
void MainWindow::LayOutBars() {
  const int barHeight = MenuBarHeight();
  menuBar->setGeometry(0, 0, width(), barHeight);
  clientArea->setGeometry(0, barHeight, width(), std::max(0, height() - barHeight));
}

int MainWindow::ClientWidth() const { return clientArea->width(); }
int MainWindow::ClientHeight() const { return clientArea->height(); }
int MainWindow::OuterWidth() const { return frameGeometry().width(); }
int MainWindow::OuterHeight() const { return frameGeometry().height(); }

// firstActivatedDone_ limits OnFirstActivated to the first activation, and it runs before Qt's own
// handling of that event.
bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !firstActivatedDone_) {
    firstActivatedDone_ = true;
    OnFirstActivated();
  }
  const bool handled = QWidget::event(event);
  // The frame's width is known only once the window is shown: centre again.
  if (event->type() == QEvent::Show) OnSizeChanged();
  return handled;
}

// Fits the window so the client area ends at the label's bottom. With a label bottom of 468, a
// client height of 470 and an outer height of 532, the wanted height is 468 + 62 = 530, so the
// window shrinks by 2.
void MainWindow::OnFirstActivated() {
  // The client area ends exactly at the bottom edge of the link line.
  const int wanted = 版权标签->y() + 版权标签->height() + (OuterHeight() - ClientHeight());
  resize(width(), height() + (wanted - OuterHeight()));
}

// Base handling first, then the bars and the centring, so every size change, including the ones
// made by the guides, keeps the window centred.
void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutBars();
  OnSizeChanged();
}

// The bottom label follows the client width. y() is kept, so only the horizontal position is
// recomputed before PlacedFrame keeps the frame inside the available area.
void MainWindow::OnSizeChanged() {
  版权标签->resize(ClientWidth(), 版权标签->height());
  const QScreen* display = screen();
  // Without a screen, only the label is resized.
  if (display == nullptr) return;
  // Centred across the screen, then kept inside the part of it the task bar
  // leaves (a no-op on a screen that fits the window).
  const QRect centred(CentredLeft(display->geometry().width(), OuterWidth()), y(), OuterWidth(), OuterHeight());
  move(PlacedFrame(centred, centred.size(), display->availableGeometry(), QRect()).topLeft());
}

// main.cpp connects Closed to quit through a queued connection, so the event loop ends only after
// this handler has returned.
void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

// Consumes left presses on the two filtered labels only; every other event goes on to the base
// filter.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == 版权标签) {
      OpenInBrowser(siteValues().makerSiteUrl);
      return true;
    }
    if (watched == 教程透明标签) {
      AdvanceGuide();
      return true;
    }
  }
  // The second press of a quick pair comes as a double click: it is a click
  // on the guide all the same.
  if (event->type() == QEvent::MouseButtonDblClick && watched == 教程透明标签 &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    AdvanceGuide();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
