// The one place that knows every subsystem: it hands each the functions it
// needs of the others (the login refilling the past draws and the library,
// the logout resetting the results, the wallet reading the login boxes).
#pragma once

class MainWindow;

// Sets the hooks of the account, the wallet and the lottery. They find the
// main window and the login window when they run, so they may be set before
// either exists (tests build a wallet and a login window alone).
void WireSubsystems();
// Hands the main window's lottery controls to the lottery (window thread).
void AttachMainWindowControls(MainWindow* window);
