// Rules of the number library and the past-draw answer: the request address,
// how an answer is cut into draws and how a draw is written in the list.
// Plain functions over Text; the window code in past_draws_view.cpp calls them.
#pragma once

#include <functional>
#include <vector>

#include "net/text.h"

struct PastDraw {
  Text issue;            // the last 5 characters of the issue number
  Text numbers;          // "03 09 14 22 27 32|01"
  Text drawNote;         // the draw's date as the server writes it
  bool hasNote = false;  // false only for a record of two fields
};

// serverBase + "/soft/" + code + "/php/index.php?zh=..&mm=..&sc=..", joined
// as given: account and password are already in their query form.
Text PastDrawsUrl(const Text& serverBase, const Text& productCode, const Text& account, const Text& password,
                  const Text& depth);

// 14 digits -> "03 09 14 22 27 32|01". Nothing is sorted or validated.
Text FormatDrawNumbers(const Text& digits);

// The accepted records of an answer in their order; a record of fewer than two
// fields is skipped. step runs after each number piece and each record, so the
// window can handle its events while a long answer is read.
std::vector<PastDraw> ReadPastDraws(const Text& answer, const std::function<void()>& step = {});

// "第20054期 03 09 14 22 27 32|01 2020-05-14"
Text PastDrawItem(const PastDraw& draw);
// "共有" + n + "期号码用于推算,往期号越多推算结果越精准"
Text LibraryCountCaption(size_t count);

// The deepest library the box offers: 100 years. A login answer names the
// preselect, and a number such as 2147483647 would otherwise have the window
// add entries for hours.
inline constexpr int kMostLibraryEntries = 1200;
// The entries of the number-library combo box for a preselect: 36 entries,
// or preselect entries when it is 37 or more (at most kMostLibraryEntries).
int LibraryEntryCount(int preselect);
Text LibraryEntryText(int depth);  // "12月号库数据推算"
// The index to select: preselect - 1, the first entry for 0 or less, the last
// one beyond kMostLibraryEntries.
int LibrarySelectedIndex(int preselect);
