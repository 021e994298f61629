// The login worker: the login and password-change requests and their
// follow-up work, on a thread of their own so the window stays responsive.
#pragma once

#include "net/text.h"

// The worker's request for kind "登陆" or "改密", run on the worker thread.
void LoginWorker(const Text& kind);
// Binds the typed invite account after a successful login.
void VerifyInviteAccount();

// Starts the worker thread with the login window's loginRequestKind; it enables
// 注册登录按钮 when done. One worker at a time: false when one still runs.
bool StartLoginWorker();
bool LoginWorkerRunning();
// Window thread: handles window events until no worker runs (the worker
// waits for the window thread for each control change and box). Only where
// no hand-off of the worker can be running beneath (the program's end, a
// destructor), never from a handler such as a close.
void WaitForLoginWorker();
