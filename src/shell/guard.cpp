/*
 * Runs a command and turns what it throws into a display: an Abort shows nothing, any other
 * std::exception goes to the display the overload chooses, and the result tells whether the
 * command finished.
 */
#include "shell/guard.h"

#include "core/dataset.h"
#include "data/ui.h"
#include "shell/dialogs.h"

namespace nav {

namespace {

bool guard(const std::function<void()>& f, const std::function<void(const std::exception&)>& show) {
    try {
        f();
        return true;
    } catch (const Abort&) {
    } catch (const std::exception& e) {
        show(e);
    }
    return false;
}

}  // namespace

bool runGuarded(const std::function<void()>& f, QWidget* parent) {
    return guard(f, [parent](const std::exception& e) { ShowException(e, parent); });
}

bool runGuarded(const std::function<void()>& f, Ui& ui) {
    return guard(f, [&ui](const std::exception& e) { ui.messageBox(e.what(), MsgType::Error, mbOK); });
}

bool runGuarded(const std::function<void()>& f, Ui* ui, QWidget* parent) {
    // A null ui falls back to the message box over parent.
    return ui ? runGuarded(f, *ui) : runGuarded(f, parent);
}

}  // namespace nav
