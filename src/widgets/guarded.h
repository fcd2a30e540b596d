// Runs a command of a control: an error is shown in the application's message box (a silent
// stop shows nothing).  Qt's event loop never sees an exception.
#pragma once

#include <exception>
#include <functional>

#include "core/dataset.h"
#include "shell/dialogs.h"

namespace nav {

// True when the command ran to its end.
inline bool RunControlCommand(const std::function<void()>& f, QWidget* parent) {
    try {
        f();
        return true;
    } catch (const Abort&) {
    } catch (const std::exception& e) {
        ShowException(e, parent);
    }
    return false;
}

}  // namespace nav
