// What the application shell keeps for the whole program: its main window,
// the width a guide gives back and the state of the picture guides. The
// values of the other owners live with them: site and version in
// net/site_values.h, the session in account/, the past draws in lottery/,
// the wallet window in wallet/.
#pragma once

class MainWindow;

struct AppValues {
  int savedWidth = 1097;  // the designed width, given back when a guide closes
  int guideStep = 0;
  int tutorialMode = 0;
  int walletGuideMode = 0;
  MainWindow* mainWindow = nullptr;
};

AppValues& appValues();

// Shutdown (and between tests): every owner's program-wide values back to
// their state before start.
void ResetProgramValues();
