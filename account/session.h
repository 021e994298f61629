// Logout: back to the visitor's state.
#pragma once

// Callable from the window thread and from the login worker.
void ResetSession();
// The menu entry "退出登陆": ResetSession, then the confirmation.
void LogoutFromMenu();
