// The "号码工具" menu's two windows: the trend chart and the ticket check.
// They live as long as the main window and follow the past-draw list, as does
// the notice that a saved ticket won.
#pragma once

#include <vector>

#include "net/text.h"

class TrendWindow;
class TicketWindow;
class WinNotifier;

// Opens (or brings to the front) the window, filled with the listed draws.
void ShowTrendChartWindow();
void ShowTicketCheckWindow();
// The past-draw list was refilled: the open windows take the new draws, and
// the saved tickets are checked against any draw newer than their last check.
void PastDrawsListed(const std::vector<Text>& issues, const std::vector<Text>& numbers);
// The windows while they exist (tests), nullptr otherwise.
TrendWindow* OpenTrendChartWindow();
TicketWindow* OpenTicketCheckWindow();
WinNotifier* SavedTicketsNotifier();
