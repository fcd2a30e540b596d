// Runs a user command: an error that reaches the top is shown in the application's message
// box (a silent stop shows nothing).  Qt's event loop must never see an exception.
#pragma once

#include <functional>

class QWidget;

namespace nav {

void runGuarded(const std::function<void()>& f, QWidget* parent = nullptr);

}  // namespace nav
