// The windows each ribbon command opens in a tab.
#include "directories/charges.h"
#include "directories/directories.h"
#include "directories/partners.h"
#include "directories/ports.h"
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
    bind("AdvGlowButton4", [this](int i) { InsertW<TDirectoryList>(i); });
    bind("AutresCharges", [this](int i) { InsertW<TChargesF>(i); });
    bind("Associes", [this](int i) { InsertW<TPartnersF>(i); });
    bind("BtnPorts", [this](int i) { InsertW<TPortsF>(i); });
    bind("btnCurrencies", [this](int i) { InsertW<TDevisesF>(i); });
    bind("btnTaxes", [this](int i) { InsertW<TTaxesF>(i); });
}

}  // namespace nav
