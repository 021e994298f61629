// The program-wide values, kept together in one place. They are read and
// written by the window thread and by the login worker (which hands control
// changes to the window thread); like the product they stand for, they take
// no lock.
#pragma once

#include <vector>

#include "net/text.h"

class MainWindow;
class LoginWindow;
class WalletWindow;

struct Program {
  Text makerSiteUrl;     // "http://" + the maker's host, no "/" at the end
  Text serverBase;       // makerSiteUrl until DiscoverServer moves it
  Text productTitle;     // "Qalmor双色球荐号器"
  Text productCode;      // "qamrotix"
  Text versionText;      // "4.2"
  Text latestVersion;    // "0" until CheckForUpdate
  Text updateNotice;     // "" until CheckForUpdate
  Text sessionAccount;   // query form of the member's account, "" logged out
  Text sessionPassword;  // query form of the password, "1" logged out
  int savedWidth = 1097;
  Text chatGroup;        // the maker's chat group number

  std::vector<Text> pastIssues;
  std::vector<Text> pastNumbers;

  // Picture guides.
  int guideStep = 0;
  int tutorialMode = 0;
  int walletGuideMode = 0;

  MainWindow* mainWindow = nullptr;
  LoginWindow* loginWindow = nullptr;
  WalletWindow* walletWindow = nullptr;
};

Program& program();

// The start values of the program-wide texts (the created handler's step 1).
void SetStartValues(Program& values);

// The maker's site: the build setting, or QAMROTIX_SITE_URL when set
// (tests and self-hosting), without a trailing "/".
Text MakerSiteUrlSetting();
