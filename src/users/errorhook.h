// How the users' windows show an error raised by one of their actions: the application's
// message box, which the main window installs here.  By default a plain Qt message box.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string>

namespace nav::users {

// Shows an error raised by an action of the login window or the password page.  Abort
// exceptions are never passed to it (the user has already been told).
extern std::function<void(const std::exception&)> showError;

// Runs an action of a window and hands whatever it raises to showError.  Returns false when
// it raised.
bool guarded(const std::function<void()>& action);

// A message text for a label or a message box: "\r" line breaks become "\n".
QString displayText(const std::string& message);

}  // namespace nav::users
