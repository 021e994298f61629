// The picture guides over the main window: start-up, tutorial, wallet guide.
#pragma once

void ShowTutorial();
void ShowWalletGuide();
void AdvanceGuide();
