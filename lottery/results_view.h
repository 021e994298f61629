// The results grid, the featured pick and the combined picks.
#pragma once

#include <vector>

#include "net/text.h"

void SetupResultsGrid();
void ColourResultsRows();
// Puts "未推荐" into the eight result cells. Callable from any thread; waits
// for a recommendation or fetch running on the window thread.
void ClearResultsGrid();
// Logout: the featured and combined picks back to "未 推 荐", then
// ClearResultsGrid. Callable from any thread.
void ResetRecommendationView();
// The captions of 精选号码标签, 综合号1标签 and 综合号2标签 as shown (code page
// 936), for the player's tools to import; none when no controls are attached.
std::vector<Text> ShownPicks();
// Reads the selected depth, asks for the recommendation and shows it.
void RequestRecommendation();
// Click handler of 推荐号码按钮.
void RecommendButtonClicked();
