// One lottery job at a time on the window thread. A past-draw fetch, a
// recommendation and a clearing of the grid each fill lists or cells while
// handling the window's events in between; a second job started from that
// event handling would interleave with the first and mix their results. So
// a job that arrives while another runs waits in a queue and runs right
// after it, in the order of arrival; a waiting job with the same key is
// replaced, because only the newest fetch of the past draws matters.
#pragma once

#include <functional>
#include <string>

// Window thread only. Runs job now when no job runs, else queues it.
// Returns true when the job ran now (and the queue after it).
bool RunLotteryJob(const std::string& key, std::function<void()> job);
// True while a job runs on the window thread.
bool LotteryJobRunning();
// Jobs waiting behind the running one (tests).
size_t LotteryJobsWaiting();
