#include "app/startup.h"

#include <QListWidget>
#include <QTimer>

#include "app/app_values.h"
#include "app/discovery.h"
#include "app/main_window.h"
#include "lottery/past_draws_view.h"
#include "lottery/results_view.h"
#include "lottery/server_pages.h"
#include "ui/browser_box.h"

void StartupTick() {
  MainWindow* window = appValues().mainWindow;
  if (window == nullptr) return;
  window->初始化时钟->stop();  // the tick never repeats
  ColourResultsRows();
  ClearResultsGrid();
  DiscoverServer();
  CheckForUpdate();
  // A window closed from the event handling of a step ends the tick.
  window = appValues().mainWindow;
  if (window == nullptr) return;
  // An automatic login that finished first has already listed the draws.
  if (window->往期号列表框->count() < 2) FetchPastDraws("", "1", "");
  FillLibraryCombo(0);
  window = appValues().mainWindow;
  if (window == nullptr) return;
  window->统计超文本浏览框->Navigate(StatisticsPageUrl());
}
