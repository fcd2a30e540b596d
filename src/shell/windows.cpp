// The windows each ribbon command opens in a tab.
#include "parties/gc.h"
#include "shell/mainwindow.h"

namespace nav {

void TMF::registerWindows() {
    auto bind = [this](const char* name, std::function<void(int)> open) {
        if (RibbonCommand* c = command(name)) c->open = std::move(open);
    };
    bind("Familles2", [this](int i) { InsertW<TFamilleTiersF>(i); });
    bind("Activits1", [this](int i) { InsertW<TActivitiesF>(i); });
    bind("Rgions1", [this](int i) { InsertW<TFregions>(i); });
    // Backstage and quick-access commands whose windows exist.
    backstageAvailable_.insert("ChangeExe");
}

}  // namespace nav
