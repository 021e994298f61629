// The start-up timer's tick: the first network work of a run, six seconds
// after the main window was created. Callable directly (tests).
#pragma once

void StartupTick();
