// Every message box of the program goes through ShowMessageBox. Tests set a
// responder that records each box and answers it, so no test blocks on a
// modal dialog.
#pragma once

#include <functional>

#include "net/text.h"

class QWidget;

enum class BoxIcon { Information, Stop, Question };
enum class BoxButtons { Ok, YesNo, OkCancel };
enum class BoxAnswer { Ok, Cancel, Yes, No };

struct BoxRecord {
  BoxIcon icon;
  BoxButtons buttons;
  Text title;
  Text text;
  QWidget* owner;  // nullptr: no owner window
};

// Shows a modal box and returns the button chosen. Callable from any thread:
// the box is shown on the window thread and the caller waits for it.
BoxAnswer ShowMessageBox(BoxIcon icon, BoxButtons buttons, const Text& title, const Text& text, QWidget* owner);

using BoxResponder = std::function<BoxAnswer(const BoxRecord&)>;
// Replaces the real dialog (an empty responder restores it).
void SetBoxResponder(BoxResponder responder);
