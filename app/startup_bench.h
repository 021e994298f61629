// Measurement of a start for bench/client: with QAMROTIX_BENCH=1 the program
// prints the time from QAMROTIX_BENCH_T0 (nanoseconds of the realtime clock,
// taken by the caller just before starting the program) to the first painted
// main window, runs the start-up tick at once, prints the tick's time and the
// resident memory after it, and quits.
#pragma once

class MainWindow;

// True when the environment asks for a measured start; then watches window.
bool WatchStartForBenchmark(MainWindow* window);
