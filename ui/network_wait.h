// The one way the window thread waits for a network answer. The request runs
// on a thread of its own (the same client, the same bytes) while the window
// thread turns a local event loop: the window paints, moves, answers the
// system and runs the timers marked for it, but user input, the program's
// other timers and hand-offs from the login worker wait until the answer is
// in and then run in the order they came, so no handler of the program starts
// in the middle of another. Off the window thread a request simply runs.
#pragma once

#include <functional>

#include "net/text.h"

class QTimer;

// Runs request as described above and returns its answer. When the program
// quits during the wait (its main window closed), the transfer is aborted and
// the answer is empty at once, as a failed request's would be.
Bytes WaitForAnswer(std::function<Bytes()> request);

// The program's requests through the waiting helper.
std::string FetchTextWaiting(const Text& url);
Bytes HttpGetBytesWaiting(const Text& url);

// A timer that keeps firing while the window waits (one that shows progress,
// or a measurement); every other timer of the program is held back.
void RunDuringWaits(QTimer* timer);
// True while the window thread waits for an answer.
bool WaitingForAnswer();
