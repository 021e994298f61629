// The picture guides: the click sequences of the start-up guide, the tutorial
// and the wallet guide, the window's width around them, the start-up
// question, and the eight embedded pictures.
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_values.h"
#include "app/guides.h"
#include "app/main_window.h"
#include "app/skin.h"
#include "net/codepage.h"
#include "tests/support/canned_server.h"
#include "tests/support/program_fixture.h"
#include "ui/picture_box.h"
#include "wallet/wallet_values.h"
#include "wallet/wallet_window.h"

namespace {

// The whole program against a canned site that answers nothing useful; the
// skin pack goes to a temporary folder.
class GuideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSkinPackFolder(skins_.path());
    widthAtBox_.clear();
    fixture_ = std::make_unique<ProgramFixture>(server_.Base());
    fixture_->onBox = [this](const BoxRecord&) { widthAtBox_.push_back(window_->width()); };
    window_ = fixture_->Start();
    // The start-up timer's network work is not what these tests look at.
    window_->初始化时钟->stop();
  }
  void TearDown() override {
    fixture_.reset();
    SetSkinPackFolder(QString());
  }

  void Click() { QTest::mousePress(window_->教程透明标签, Qt::LeftButton); }
  std::string Shown() const { return window_->教程图片框->PictureName().toStdString(); }
  bool GuideVisible() const { return window_->教程图片框->isVisible() && window_->教程透明标签->isVisible(); }
  std::vector<BoxRecord> Questions() const {
    std::vector<BoxRecord> questions;
    for (const BoxRecord& box : fixture_->Boxes()) {
      if (box.icon == BoxIcon::Question) questions.push_back(box);
    }
    return questions;
  }

  CannedServer server_;
  QTemporaryDir skins_;
  std::unique_ptr<ProgramFixture> fixture_;
  MainWindow* window_ = nullptr;
  std::vector<int> widthAtBox_;
};

TEST_F(GuideTest, StartsNarrowWithTheFirstStartupPictureOverTheClientArea) {
  EXPECT_EQ(window_->width(), 849);
  EXPECT_EQ(appValues().savedWidth, 1097);
  EXPECT_TRUE(GuideVisible());
  EXPECT_EQ(Shown(), "StartupPicture1");
  EXPECT_FALSE(window_->教程图片框->Picture().isNull());
  EXPECT_EQ(window_->教程透明标签->size(), window_->教程图片框->size());
  // The client width, and the client height (468) less the link line (32) plus 1.
  EXPECT_EQ(window_->教程图片框->geometry(), QRect(0, 0, 849, 437));
}

TEST_F(GuideTest, StartupGuideTakesThreeClicksThenAsksTheQuestion) {
  struct Case {
    const char* name;
    BoxAnswer answer;
    bool tutorialFollows;
  };
  for (const Case& c : {Case{"yes", BoxAnswer::Yes, true}, Case{"no", BoxAnswer::No, false}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    fixture_->answer = [&](const BoxRecord&) { return c.answer; };

    Click();
    EXPECT_EQ(Shown(), "StartupPicture2");
    Click();
    EXPECT_EQ(Shown(), "StartupPicture3");
    EXPECT_EQ(window_->width(), 849);
    EXPECT_TRUE(Questions().empty());
    Click();

    const std::vector<BoxRecord> questions = Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(Utf8(questions[0].title), "使用说明");
    EXPECT_EQ(Utf8(questions[0].text), "为了更好的使用本软件，建议您在使用之前查看软件的使用说明。请问是否现在了解？");
    ASSERT_EQ(widthAtBox_.size(), 1u);
    EXPECT_EQ(widthAtBox_[0], 1097);  // the guide was closed before the question
    if (c.tutorialFollows) {
      EXPECT_TRUE(GuideVisible());
      EXPECT_EQ(Shown(), "TutorialPicture1");
      EXPECT_EQ(window_->width(), 849);
      EXPECT_EQ(appValues().tutorialMode, 1);
      EXPECT_EQ(appValues().guideStep, 0);
    } else {
      EXPECT_FALSE(window_->教程图片框->isVisible());
      EXPECT_FALSE(window_->教程透明标签->isVisible());
      EXPECT_EQ(window_->width(), 1097);
    }
  }
}

TEST_F(GuideTest, TutorialShowsFivePicturesAndClosesWithoutAQuestion) {
  // Finish the start-up guide first (No to its question).
  for (int i = 0; i < 3; ++i) Click();
  fixture_->ClearRecords();
  ASSERT_EQ(window_->width(), 1097);

  ShowTutorial();
  EXPECT_TRUE(GuideVisible());
  EXPECT_EQ(window_->width(), 849);
  const char* const expected[] = {"TutorialPicture1",
                                  "TutorialPicture2",
                                  "TutorialPicture3",
                                  "TutorialPicture4",
                                  "TutorialPicture5"};
  for (int click = 0; click < 5; ++click) {
    SCOPED_TRACE(click);
    EXPECT_EQ(Shown(), expected[click]);
    EXPECT_EQ(window_->width(), 849);
    Click();
  }
  EXPECT_FALSE(window_->教程图片框->isVisible());
  EXPECT_FALSE(window_->教程透明标签->isVisible());
  EXPECT_EQ(window_->width(), 1097);
  EXPECT_TRUE(Questions().empty());
}

TEST_F(GuideTest, WalletGuideShowsTwoPicturesThenTheWallet) {
  ShowWalletGuide();
  EXPECT_EQ(Shown(), "TutorialPicture4");
  EXPECT_EQ(window_->width(), 849);
  EXPECT_EQ(appValues().walletGuideMode, 1);
  EXPECT_EQ(appValues().tutorialMode, 0);
  Click();
  EXPECT_EQ(Shown(), "TutorialPicture5");
  EXPECT_FALSE(walletValues().walletWindow->isVisible());
  Click();
  EXPECT_FALSE(GuideVisible());
  EXPECT_EQ(window_->width(), 1097);
  EXPECT_TRUE(walletValues().walletWindow->isVisible());
  EXPECT_TRUE(Questions().empty());
}

TEST_F(GuideTest, TutorialFlagIsLookedAtBeforeTheWalletFlag) {
  ShowTutorial();
  appValues().walletGuideMode = 1;  // both flags up: the tutorial's column decides
  Click();
  EXPECT_EQ(Shown(), "TutorialPicture2");
  Click();  // the wallet guide would close here and show the wallet
  EXPECT_EQ(Shown(), "TutorialPicture3");
  EXPECT_TRUE(GuideVisible());
  EXPECT_FALSE(walletValues().walletWindow->isVisible());
  for (int i = 0; i < 3; ++i) Click();
  EXPECT_FALSE(GuideVisible());
  EXPECT_FALSE(walletValues().walletWindow->isVisible());
  EXPECT_TRUE(Questions().empty());
}

TEST_F(GuideTest, GuidesKeepThePictureBoxAtItsCreationSize) {
  for (int i = 0; i < 3; ++i) Click();  // the start-up guide closes: the window is wide
  ASSERT_EQ(window_->width(), 1097);
  for (void (*start)() : {&ShowWalletGuide, &ShowTutorial}) {
    start();
    EXPECT_EQ(window_->教程图片框->geometry(), QRect(0, 0, 849, 437));
    EXPECT_EQ(window_->教程透明标签->size(), QSize(849, 437));
  }
}

TEST_F(GuideTest, TutorialStartedInTheStartupGuideReplacesIt) {
  Click();
  ASSERT_EQ(Shown(), "StartupPicture2");
  ShowTutorial();  // the menu entry "使用说明"
  EXPECT_EQ(Shown(), "TutorialPicture1");
  for (int i = 0; i < 5; ++i) Click();
  EXPECT_FALSE(GuideVisible());
  EXPECT_EQ(window_->width(), 1097);
  EXPECT_TRUE(Questions().empty());
}

TEST_F(GuideTest, TwoQuickClicksAdvanceTwice) {
  // Through the platform's input path, where the second press of a quick pair
  // arrives as a double click.
  window_->show();
  QWindow* handle = window_->windowHandle();
  ASSERT_NE(handle, nullptr);
  const QPoint at = window_->教程透明标签->mapTo(window_, QPoint(100, 100));
  QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
  EXPECT_EQ(appValues().guideStep, 2);
  EXPECT_EQ(Shown(), "StartupPicture3");
}

TEST_F(GuideTest, OnlyTheLeftButtonAdvances) {
  QTest::mousePress(window_->教程透明标签, Qt::RightButton);
  EXPECT_EQ(Shown(), "StartupPicture1");
  EXPECT_EQ(appValues().guideStep, 0);
  Click();
  EXPECT_EQ(Shown(), "StartupPicture2");
}

TEST(GuidePictures, EmbeddedPicturesHaveTheirSizesAndRgbaChannels) {
  struct Case {
    const char* name;
    int width, height;
  };
  const Case cases[] = {
      {"StartupPicture1", 1297, 683},
      {"StartupPicture2", 1297, 683},
      {"StartupPicture3", 1297, 683},
      {"TutorialPicture1", 1297, 684},
      {"TutorialPicture2", 1297, 684},
      {"TutorialPicture3", 1297, 687},
      {"TutorialPicture4", 1299, 685},
      {"TutorialPicture5", 1299, 685},
  };
  ShowTutorial();  // no main window: does nothing, but links the pictures in
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile file(PictureBox::ResourcePath(QString::fromLatin1(c.name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    // PNG signature, then the IHDR chunk: width, height, bit depth, colour type.
    ASSERT_GE(png.size(), 26);
    EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.mid(12, 4), QByteArray("IHDR"));
    auto be32 = [&](int at) {
      return (uchar(png[at]) << 24) | (uchar(png[at + 1]) << 16) | (uchar(png[at + 2]) << 8) | uchar(png[at + 3]);
    };
    EXPECT_EQ(be32(16), c.width);
    EXPECT_EQ(be32(20), c.height);
    EXPECT_EQ(uchar(png[24]), 8);  // bits per channel
    EXPECT_EQ(uchar(png[25]), 6);  // red, green, blue and alpha
    EXPECT_EQ(QImage::fromData(png).size(), QSize(c.width, c.height));
  }
}

TEST(GuidePictures, BoxScalesThePictureToItsWholeSize) {
  // Left half red, right half blue, at a picture's size.
  QImage picture(1297, 683, QImage::Format_ARGB32);
  picture.fill(QColor(255, 0, 0));
  for (int y = 0; y < picture.height(); ++y)
    for (int x = picture.width() / 2; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
  PictureBox box;
  box.resize(849, 437);
  box.SetPicture(picture, QStringLiteral("halves"));
  EXPECT_EQ(box.PictureName(), QStringLiteral("halves"));
  const QImage shot = box.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(849, 437));
  struct Probe {
    int x, y;
    QRgb colour;
  };
  for (const Probe& probe : {Probe{0, 0, qRgb(255, 0, 0)},
                             Probe{400, 436, qRgb(255, 0, 0)},
                             Probe{450, 0, qRgb(0, 0, 255)},
                             Probe{848, 436, qRgb(0, 0, 255)}}) {
    EXPECT_EQ(shot.pixel(probe.x, probe.y) & 0xFFFFFF, probe.colour & 0xFFFFFF) << probe.x << "," << probe.y;
  }
  // Smooth filtering: one-pixel stripes come out as grey, not as a choice
  // between black and white.
  QImage stripes(1297, 683, QImage::Format_ARGB32);
  for (int y = 0; y < stripes.height(); ++y)
    for (int x = 0; x < stripes.width(); ++x) stripes.setPixel(x, y, x % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  box.SetPicture(stripes, QStringLiteral("stripes"));
  const QImage grey = box.grab().toImage();
  int blended = 0;
  for (int x = 90; x < 130; ++x) {
    const int level = qGray(grey.pixel(x, 200));
    if (level > 10 && level < 245) ++blended;
  }
  EXPECT_GE(blended, 20);

  // An unknown name leaves the box white.
  box.SetPicture(QStringLiteral("NoSuchPicture"));
  EXPECT_TRUE(box.Picture().isNull());
  EXPECT_EQ(box.grab().toImage().pixel(400, 200) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
