// The example the guide pictures show: real past draws from the project's
// draw history, and a recommendation made from them by plain frequency
// counting (the pictures say it is an example; nothing here predicts).
#pragma once

#include <string>
#include <vector>

struct Draw {
  std::string issue;  // "2026095"
  std::string date;   // "2026-08-18"
  std::vector<int> reds;
  int blue = 0;
};

// All draws of the CSV (issue,date,red1..red6,blue), oldest first.
std::vector<Draw> ReadDraws(const std::string& csvPath);

struct ExampleRecommendation {
  std::vector<std::vector<int>> redLevels;   // featured, level one, two, three
  std::vector<std::vector<int>> blueLevels;  // the same for the blue ball
  std::vector<int> combined1Reds, combined2Reds;
  int combined1Blue = 0, combined2Blue = 0;
};

// Ranks the numbers of the draws by how often they came (ties: the more
// recent last appearance first) and cuts the ranking into the grid's levels.
ExampleRecommendation RankByFrequency(const std::vector<Draw>& draws);

// The server's answers in their wire formats.
std::string PastDrawsAnswer(const std::vector<Draw>& newestFirst);
std::string RecommendationAnswer(const ExampleRecommendation& pick);

std::string TwoDigits(int n);
std::string JoinNumbers(const std::vector<int>& numbers);
