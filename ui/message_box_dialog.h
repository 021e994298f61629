// The dialog behind ShowMessageBox, for tests that look at it.
#pragma once

#include <memory>

#include "ui/message_box.h"

class QMessageBox;

// The box as ShowMessageBox would show it, not yet shown. Its standard
// buttons read 确定, 取消, 是(Y) and 否(N) with or without Qt's translation.
std::unique_ptr<QMessageBox> BuildMessageBox(const BoxRecord& box);
