// Runs a user command: an error that reaches the top is shown in the application's message
// box (a silent stop shows nothing).  Qt's event loop must never see an exception.  Every
// window, control and dialog runs its commands through one of these.
#pragma once

#include <functional>

class QWidget;

namespace nav {

class Ui;

// The error is shown in the application's message box over `parent`.  True when the command
// ran to its end.
bool runGuarded(const std::function<void()>& f, QWidget* parent = nullptr);
// The error is shown through `ui` (the session host: the main window, or a test's recorder).
bool runGuarded(const std::function<void()>& f, Ui& ui);
// Through `ui` when there is one, else in the message box over `parent` (a control that a
// window may point at the session's host).
bool runGuarded(const std::function<void()>& f, Ui* ui, QWidget* parent);

}  // namespace nav
