// The windows each ribbon command opens in a tab.
#include <QPushButton>
#include <QToolButton>

#include "directories/charges.h"
#include "directories/directories.h"
#include "directories/partners.h"
#include "directories/ports.h"
#include "folders/entreprise.h"
#include "folders/menuframe.h"
#include "folders/options.h"
#include "parties/gc.h"
#include "parties/products.h"
#include "parties/tarifs.h"
#include "parties/tiers.h"
#include "parties/tree.h"
#include "sales/facture.h"
#include "sales/rl.h"
#include "shell/mainwindow.h"
#include "treasury/pc.h"
#include "treasury/pf.h"
#include "treasury/caisses.h"
#include "treasury/journaliers.h"
#include "treasury/mp.h"
#include "users/commerciaux.h"
#include "vouchers/bec.h"
#include "vouchers/bed.h"

namespace nav {

// Ties each ribbon command name to a function that opens its window at the tab index it is given.
// A name that matches no command is passed over, and that command keeps no open function.
void TMF::registerWindows() {
    auto bind = [this](const char* name, std::function<void(int)> open) {
        if (RibbonCommand* c = command(name)) c->open = std::move(open);
    };
    bind("advglowmenubutton3", [this](int i) { InsertW<TClientsF>(i); });
    bind("AdvGlowButton2", [this](int i) { InsertW<TFournisseursF>(i); });
    bind("Produits", [this](int i) { InsertW<TProductsF>(i); });
    bind("Familles1", [this](int i) { InsertW<TFamillesProduitsF>(i); });
    bind("Familles2", [this](int i) { InsertW<TFamilleTiersF>(i); });
    bind("Activits1", [this](int i) { InsertW<TActivitiesF>(i); });
    bind("Rgions1", [this](int i) { InsertW<TFregions>(i); });
    bind("Dcoupage1", [this](int i) { InsertW<TFDecoupage>(i); });
    bind("T1", [this](int i) { InsertW<TTarifsF>(i); });
    bind("AdvGlowButton4", [this](int i) { InsertW<TDirectoryList>(i); });
    bind("AutresCharges", [this](int i) { InsertW<TChargesF>(i); });
    bind("Associes", [this](int i) { InsertW<TPartnersF>(i); });
    bind("BtnPorts", [this](int i) { InsertW<TPortsF>(i); });
    bind("btnCurrencies", [this](int i) { InsertW<TDevisesF>(i); });
    bind("btnTaxes", [this](int i) { InsertW<TTaxesF>(i); });
    bind("Factures", [this](int i) { InsertW<TFFacture>(i); });
    bind("btnBED", [this](int i) { InsertW<TBED>(i); });
    bind("btnBEC", [this](int i) { InsertW<TBEC>(i); });
    bind("AvoirsProduits", [this](int i) { InsertW<TFactureAvoir>(i); });
    bind("regClt", [this](int i) { InsertW<TPC>(i); });
    bind("regFr", [this](int i) { InsertW<TPF>(i); });
    bind("Caisses", [this](int i) { InsertW<TCaissesF>(i); });
    bind("AdvGlowButton1", [this](int i) { InsertW<TMP_F>(i); });
    bind("Charges", [this](int i) { InsertW<TChJournaliers>(i); });
    // Only the names are recorded here. The clicks of Users and MonEntreprise are connected just
    // below.
    backstageAvailable_.insert("Regulariser");
    // Backstage and quick-access commands whose windows exist.
    backstageAvailable_.insert("ChangeExe");
    backstageAvailable_.insert("Users");
    backstageAvailable_.insert("MonEntreprise");
    backstageAvailable_.insert("Options");
    // Each click goes through run and opens its window with InsertW's default index 0.
    connect(menu_->button("Users"), &QPushButton::clicked, this, [this] { run([this] { InsertW<TMesCommerciauxF>(); }); });
    connect(menu_->button("MonEntreprise"), &QPushButton::clicked, this,
            [this] { run([this] { InsertW<TEntrepriseF>(); }); });
    // Options opens no tab: it goes to OpenOptionsWindow with the data module and this main
    // window.
    connect(quickButton("Options"), &QToolButton::clicked, this, [this] { run([this] { OpenOptionsWindow(*dm_, this); }); });
}

// The folder host's request opens the company window at tab index 0 directly, without going
// through run.
void TMF::openCompanyWindow() { InsertW<TEntrepriseF>(); }

}  // namespace nav
