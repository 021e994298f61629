// The "号码工具" menu's windows: the trend chart, the ticket check, 缩水与旋转矩阵
// and the ledger (我的账本).
// They live as long as the main window and follow the past-draw list, as does
// the notice that a saved ticket won.
#pragma once

#include <vector>

#include "net/text.h"

class TrendWindow;
class TicketWindow;
class WinNotifier;
class WheelWindow;
class LedgerWindow;

// Opens (or brings to the front) the window, filled with the listed draws.
void ShowTrendChartWindow();
void ShowTicketCheckWindow();
void ShowWheelWindow();
void ShowLedgerWindow();
// The past-draw list was refilled: the open windows take the new draws, and
// the saved tickets are checked against any draw newer than their last check.
void PastDrawsListed(const std::vector<Text>& issues, const std::vector<Text>& numbers);
// The windows while they exist (tests), nullptr otherwise.
TrendWindow* OpenTrendChartWindow();
TicketWindow* OpenTicketCheckWindow();
WinNotifier* SavedTicketsNotifier();
WheelWindow* OpenWheelWindow();
LedgerWindow* OpenLedgerWindow();
