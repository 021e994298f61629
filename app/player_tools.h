// The "号码工具" menu's two windows: the trend chart and the ticket check.
// They live as long as the main window and follow the past-draw list.
#pragma once

#include <vector>

#include "net/text.h"

class TrendWindow;
class TicketWindow;

// Opens (or brings to the front) the window, filled with the listed draws.
void ShowTrendChartWindow();
void ShowTicketCheckWindow();
// The past-draw list was refilled: the open windows take the new draws.
void PastDrawsListed(const std::vector<Text>& issues, const std::vector<Text>& numbers);
// The windows while they exist (tests), nullptr otherwise.
TrendWindow* OpenTrendChartWindow();
TicketWindow* OpenTicketCheckWindow();
