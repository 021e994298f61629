// The results grid, the featured pick and the combined picks.
#pragma once

void SetupResultsGrid();
void ColourResultsRows();
// Puts "未推荐" into the eight result cells. Callable from any thread; waits
// for a recommendation or fetch running on the window thread.
void ClearResultsGrid();
// Logout: the featured and combined picks back to "未 推 荐", then
// ClearResultsGrid. Callable from any thread.
void ResetRecommendationView();
// Reads the selected depth, asks for the recommendation and shows it.
void RequestRecommendation();
// Click handler of 推荐号码按钮.
void RecommendButtonClicked();
