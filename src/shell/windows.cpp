// The windows each ribbon command opens in a tab.
#include <QPushButton>
#include <QToolButton>

#include "folders/entreprise.h"
#include "folders/menuframe.h"
#include "folders/options.h"
#include "parties/gc.h"
#include "shell/mainwindow.h"
#include "users/commerciaux.h"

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
    backstageAvailable_.insert("Users");
    backstageAvailable_.insert("MonEntreprise");
    backstageAvailable_.insert("Options");
    connect(menu_->button("Users"), &QPushButton::clicked, this, [this] { run([this] { InsertW<TMesCommerciauxF>(); }); });
    connect(menu_->button("MonEntreprise"), &QPushButton::clicked, this,
            [this] { run([this] { InsertW<TEntrepriseF>(); }); });
    connect(quickButton("Options"), &QToolButton::clicked, this, [this] { run([this] { OpenOptionsWindow(*dm_, this); }); });
}

void TMF::openCompanyWindow() { InsertW<TEntrepriseF>(); }

}  // namespace nav
