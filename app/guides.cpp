// The picture guides: one picture box over the main window's client area and
// a transparent label in it that counts the clicks. While a guide is shown
// the window is narrow (849); closing a guide gives back savedWidth.
#include "app/guides.h"

#include <QLabel>

#include "app/app_values.h"
#include "app/main_window.h"
#include "net/codepage.h"
#include "ui/message_box.h"
#include "ui/picture_box.h"
#include "wallet/wallet_window.h"

// The pictures are compiled into this library; referencing their resource
// here keeps the linker from dropping them with an otherwise unused object.
static int RegisterGuidePictures() {
  Q_INIT_RESOURCE(guide_pictures);
  return 0;
}
static const int guidePicturesRegistered = RegisterGuidePictures();

namespace {

constexpr int kGuideWidth = 849;

void SetMainWindowWidth(MainWindow* window, int width) { window->resize(width, window->height()); }

void ShowGuidePicture(MainWindow* window, const char* name) {
  (void)guidePicturesRegistered;
  window->教程图片框->SetPicture(QString::fromLatin1(name));
}

void StartGuide(int tutorialMode, int walletGuideMode, const char* firstPicture) {
  AppValues& values = appValues();
  MainWindow* window = values.mainWindow;
  if (window == nullptr) return;
  SetMainWindowWidth(window, kGuideWidth);
  values.tutorialMode = tutorialMode;
  values.guideStep = 0;
  values.walletGuideMode = walletGuideMode;
  ShowGuidePicture(window, firstPicture);
  window->教程图片框->setVisible(true);
  window->教程透明标签->setVisible(true);
  window->教程图片框->raise();
}

void CloseGuide(MainWindow* window) {
  window->教程图片框->setVisible(false);
  window->教程透明标签->setVisible(false);
  SetMainWindowWidth(window, appValues().savedWidth);
}

void AskStartupQuestion(MainWindow* window) {
  const BoxAnswer answer =
      ShowMessageBox(BoxIcon::Question,
                     BoxButtons::YesNo,
                     Local("使用说明"),
                     Local("为了更好的使用本软件，建议您在使用之前查看软件的使用说明。请问是否现在了解？"),
                     window);
  if (answer == BoxAnswer::Yes) ShowTutorial();
}

}  // namespace

void ShowTutorial() { StartGuide(1, 0, "TutorialPicture1"); }

void ShowWalletGuide() { StartGuide(0, 1, "TutorialPicture4"); }

void AdvanceGuide() {
  AppValues& values = appValues();
  MainWindow* window = values.mainWindow;
  if (window == nullptr) return;
  const int step = ++values.guideStep;

  // The tutorial is looked at first: while it runs the wallet flag is ignored.
  if (values.tutorialMode > 0) {
    static const char* const kTutorial[] = {"TutorialPicture2",
                                            "TutorialPicture3",
                                            "TutorialPicture4",
                                            "TutorialPicture5"};
    if (step <= 4) {
      ShowGuidePicture(window, kTutorial[step - 1]);
    } else {
      CloseGuide(window);
    }
    return;
  }
  if (values.walletGuideMode > 0) {
    if (step == 1) {
      ShowGuidePicture(window, "TutorialPicture5");
    } else if (step == 2) {
      CloseGuide(window);
      ShowWallet();
    }
    return;
  }
  if (step == 1) {
    ShowGuidePicture(window, "StartupPicture2");
  } else if (step == 2) {
    ShowGuidePicture(window, "StartupPicture3");
  } else {
    CloseGuide(window);
    AskStartupQuestion(window);
  }
}
