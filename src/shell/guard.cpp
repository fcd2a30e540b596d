#include "shell/guard.h"

#include "core/dataset.h"
#include "shell/dialogs.h"

namespace nav {

void runGuarded(const std::function<void()>& f, QWidget* parent) {
    try {
        f();
    } catch (const Abort&) {
    } catch (const std::exception& e) {
        ShowException(e, parent);
    }
}

}  // namespace nav
