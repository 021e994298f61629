// Qt widgets may only be touched on the window thread. Code that can run on
// the login worker hands every control change to the window thread and waits
// for it, so the order of its steps stays as written.
#pragma once

#include <functional>

bool OnWindowThread();
// Runs work on the window thread and returns when it has run; runs it at once
// when called there. The window thread must be running its event loop (or
// pumping events) for a call from another thread to return; while it waits
// for a network answer, hand-offs wait too and run after it, in order.
void RunOnWindowThread(const std::function<void()>& work);
// Lets the window handle pending events; does nothing off the window thread.
void ProcessPendingEvents();

// Window thread: while held (counted), hand-offs from other threads stay
// queued; the last release lets them run at the next event handling.
void HoldHandOffs();
void ReleaseHandOffs();
