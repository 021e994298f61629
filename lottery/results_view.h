// The results grid, the featured pick and the combined picks.
#pragma once

void SetupResultsGrid();
void ColourResultsRows();
// Puts "未推荐" into the eight result cells. Callable from any thread.
void ClearResultsGrid();
void RequestRecommendation();
