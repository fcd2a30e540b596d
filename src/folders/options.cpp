/*
 * Builds the general-options dialog on top of a TOptionsDM frame. Company-row columns are tied to
 * widgets through FieldLinks. The numbered option checkboxes and the three pairs of code-format
 * spin boxes are read from the frame's in-memory flags and formats, and written back to them. The
 * constructor opens the frame before it creates any of those widgets and refreshes the links last.
 * Valider flushes the links, copies the spin boxes and checkboxes into the frame, and lets the
 * frame check and post; reject cancels the row's pending edit before the window closes.
 */
#include "folders/options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/dm.h"
#include "data/session.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "widgets/fieldlinks.h"

namespace nav {

TOptionsF::TOptionsF(TDM& dm, QWidget* parent) : QDialog(parent), Data(dm), dm_(dm) {
    setObjectName("TOptionsF");
    setWindowTitle(AppTitle());
    setModal(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->addWidget(new THeaderStrip("  Options générales ...", QIcon::fromTheme("preferences-system"), 40, true, this));
    pages_ = new QTabWidget(this);
    pages_->setObjectName("Pages");
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(8, 0, 8, 0);
    middle->addWidget(pages_);
    v->addLayout(middle, 1);
    links_ = new FieldLinks(this);
    Query& e = Data.Entreprise;
    // Both lambdas capture by reference (this included) and are only called inside the
    // constructor, so the captured e, links_ and pages_ outlive every call.
    auto edit = [&](QWidget* owner, const char* column) {
        auto* w = new QLineEdit(owner);
        w->setObjectName(column);
        w->setMaximumWidth(140);
        // The widget is named after its column, which is how editOf finds it again later.
        links_->bind(w, e, column);
        return w;
    };
    auto page = [&](const char* caption) {
        auto* p = new QWidget(pages_);
        pages_->addTab(p, caption);
        auto* l = new QVBoxLayout(p);
        return std::pair{p, l};
    };
    // This must come before the first addOption and spin box, because both take their starting
    // state from Data's flags and formats, which open fills from the company row.
    Data.open();

    // "Préférences"
    {
        auto [p, l] = page("Préférences");
        // These three boxes are created without a layout; the loop below then places them by
        // number through optionBox, in the order 12, 22, 24.
        addOption(p, 12, "Afficher le dialogue modifier/ ajouter sur factures");
        addOption(p, 22, "La remise est un Montant");
        addOption(p, 24, "Permettre aux utilisateurs de modifier les libellés de produits sur factures.");
        for (int n : {12, 22, 24}) l->addWidget(optionBox(n));
        auto* formats = new QGroupBox(" Format du code automatique", p);
        auto* g = new QGridLayout(formats);
        g->addWidget(new QLabel("Lettres", formats), 0, 1);
        g->addWidget(new QLabel("Chiffres.", formats), 0, 2);
        int row = 1;
        // Each entry gives the object-name prefix that letters() and digits() look up in Valider
        // (for example "ProduitLettres" and "ProduitChiffres") and the frame format the boxes
        // start from.
        for (auto [what, caption, format] : {std::tuple{"Produit", "Produit :", &Data.produit},
                                             std::tuple{"Charge", "Charge :", &Data.charge},
                                             std::tuple{"Tiers", "Tiers :", &Data.tiers}}) {
            auto* letters = new QSpinBox(formats);
            letters->setObjectName(QString(what) + "Lettres");
            // The spin ranges are looser than the frame's own checks: TOptionsDM::Valider still
            // refuses a total above 20 positions for Produit and Charge and above 100 for Tiers.
            letters->setRange(0, 100);
            letters->setValue(format->letters);
            auto* digits = new QSpinBox(formats);
            digits->setObjectName(QString(what) + "Chiffres");
            digits->setRange(0, 99);
            digits->setValue(format->digits);
            g->addWidget(new QLabel(caption, formats), row, 0);
            g->addWidget(letters, row, 1);
            g->addWidget(digits, row, 2);
            ++row;
        }
        l->addWidget(formats);
        contnue_ = new QCheckBox("N° de répertoire continu", p);
        contnue_->setObjectName("CONTNUE");
        links_->bind(contnue_, e, "CONTNUE");
        l->addWidget(contnue_);
        auto* defaults = new QGroupBox(" Valeurs par défaut", p);
        auto* df = new QFormLayout(defaults);
        auto* tarif = new QComboBox(defaults);
        tarif->setObjectName("TARIF");
        // codes and the combo items are filled in step, so combo item i pairs with codes[i] in the
        // binding.
        std::vector<Value> codes;
        DataSet& lists = dm.TPrix;
        // When TPrix is not active or lacks CODE or LIBELLE, the pointers are null, the loop adds
        // nothing, and the combo is bound with an empty code list.
        const Field* code = lists.active() ? lists.findField("CODE") : nullptr;
        const Field* label = lists.active() ? lists.findField("LIBELLE") : nullptr;
        for (int i = 0; code && label && i < lists.recordCount(); ++i) {
            codes.push_back(lists.valueAt(i, code->index()));
            tarif->addItem(QString::fromStdString(lists.valueAt(i, label->index()).toText()));
        }
        links_->bind(tarif, e, "TARIF", codes);
        df->addRow("Tarif affecté aux clients :", tarif);
        l->addWidget(defaults);
        l->addStretch(1);
    }
    // "Comptabilité"
    {
        auto [p, l] = page("Comptabilité");
        auto* vat = new QGroupBox(" Options de TVA", p);
        (new QFormLayout(vat))->addRow("TVA par défaut :", edit(vat, "TVA"));
        auto* tap = new QGroupBox(" Taxe sur l'activité professionnelle (TAP)", p);
        (new QFormLayout(tap))->addRow("Taux TAP % :", edit(tap, "TAP"));
        l->addWidget(vat);
        l->addWidget(tap);
        // addOption returns the box it registered, so the box can be placed directly; Valider
        // still reaches it through options_.
        l->addWidget(addOption(p, 30, "Activer la numération bis et ter sur facture"));
        l->addStretch(1);
    }
    // "Verrous"
    {
        auto [p, l] = page("Verrous");
        auto* decimals = new QGroupBox(" Chiffres après la virgule ", p);
        auto* df = new QFormLayout(decimals);
        df->addRow("Quantité :", edit(decimals, "DECQTE"));
        df->addRow("Prix :", edit(decimals, "DECPRIX"));
        df->addRow("Totaux :", edit(decimals, "DECMONTANT"));
        auto* locks = new QGroupBox(" Options de verrouillage", p);
        auto* lf = new QFormLayout(locks);
        // Positive numbers select DEFAULTS bits: option 19 is DEFAULTS bit 18, option 23 is bit
        // 22.
        lf->addRow(addOption(locks, 19, "Modification des documents : Générateur uniquement"));
        lf->addRow(addOption(locks, 23, "Les utilisateurs peuvent modifier le taux de TVA sur  facture"));
        auto* date = new QDateEdit(locks);
        date->setObjectName("DATEVERROUS");
        date->setCalendarPopup(true);
        links_->bind(date, e, "DATEVERROUS");
        lf->addRow("Date d'application des verrous définitifs :", date);
        auto* credit = new QGroupBox(" Options de créances", p);
        (new QFormLayout(credit))->addRow("Créance max autorisée :", edit(credit, "CREANCEMAX"));
        l->addWidget(decimals);
        l->addWidget(locks);
        l->addWidget(credit);
        l->addStretch(1);
    }
    // "Impressions"
    {
        auto [p, l] = page("Impressions");
        auto* reports = new QGroupBox(" Etats d'impression", p);
        auto* rf = new QFormLayout(reports);
        rf->addRow(addOption(reports, 9, "Ne pas afficher la version du logiciel"));
        rf->addRow("Symbôle monétaire :", edit(reports, "CURRENCY"));
        auto* statement = new QGroupBox(" Etat des créances et dettes", p);
        auto* sf = new QFormLayout(statement);
        sf->addRow("Afficher les créances supérieures ou égales à :", edit(statement, "CREANCE"));
        sf->addRow("Afficher les dettes supérieures ou égales à :", edit(statement, "DETTE"));
        l->addWidget(reports);
        l->addWidget(statement);
        l->addWidget(addOption(p, 26, "Afficher la dette fournisseur sur la demande de règlement"));
        l->addWidget(addOption(p, 13, "Afficher la référence du port au lieu de son libellé sur les états d'impression"));
        l->addStretch(1);
    }
    // "Champs obligatoires"
    {
        auto [p, l] = page("Champs obligatoires");
        auto* products = new QGroupBox(" Produits", p);
        auto* pl = new QVBoxLayout(products);
        // Negative numbers select FIELDS bits: -2 is FIELDS bit 1, and the client fields -3 to -11
        // are bits 2 to 10.
        pl->addWidget(addOption(products, -2, "Famille"));
        auto* note = new QLabel("Ces attributs s'appliquent au moment de la création ou de la modification du produit", products);
        note->setWordWrap(true);
        pl->addWidget(note);
        auto* clients = new QGroupBox(" Clients", p);
        auto* cg = new QGridLayout(clients);
        const std::pair<int, const char*> clientFields[] = {
            {-3, "Adresse"}, {-4, "N° RC"},     {-5, "N° d'article d'imposition"}, {-6, "Matricule fiscal"},
            {-7, "NIS / NIF"}, {-8, "Découpage"}, {-9, "Région"}, {-10, "Famille"}, {-11, "Activité"}};
        // Two columns: for i = 0 to 8 the box goes to row i / 2 and column i % 2, so "Adresse"
        // sits at (0,0), "N° RC" at (0,1), and the ninth, "Activité", alone at (4,0).
        int i = 0;
        for (auto [n, caption] : clientFields) {
            cg->addWidget(addOption(clients, n, caption), i / 2, i % 2);
            ++i;
        }
        auto* scope = new QGroupBox("Champs d'application des attributs client", p);
        auto* sl = new QVBoxLayout(scope);
        sl->addWidget(addOption(scope, 29, "Tout client nouvellement inséré ou modifié"));
        sl->addWidget(addOption(scope, 28, "Aux factures"));
        l->addWidget(products);
        l->addWidget(clients);
        l->addWidget(scope);
        l->addStretch(1);
    }

    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch(1);
    auto* ok = new QPushButton("Valider", this);
    ok->setObjectName("Valider");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Annuler", this);
    cancel->setObjectName("Annuler");
    row->addWidget(ok);
    row->addWidget(cancel);
    v->addLayout(row);
    // accept only runs when Valider returns true; after a refusal the window stays open with
    // everything typed still in place.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Valider()) accept();
    });
    // The connection goes to the override, so "Annuler" also cancels the pending edit of the row.
    connect(cancel, &QPushButton::clicked, this, &TOptionsF::reject);
    // Called once every binding exists, so each bound widget shows the row's current value.
    links_->refresh();
    resize(620, 520);
}

// The box starts with the frame's current value of option n and is recorded under n. A second call
// with the same n replaces the recorded box, so only the last box is saved.
QCheckBox* TOptionsF::addOption(QWidget* owner, int n, const char* caption) {
    auto* b = new QCheckBox(caption, owner);
    b->setObjectName("Option" + QString::number(n));
    b->setChecked(Data.option(n));
    options_[n] = b;
    return b;
}

// Returns null for a number that was never passed to addOption.
QCheckBox* TOptionsF::optionBox(int n) const {
    auto it = options_.find(n);
    return it == options_.end() ? nullptr : it->second;
}

// Looks up the line edit by object name, which the edit lambda set to the column; returns null for
// a column that has no edit.
QLineEdit* TOptionsF::editOf(const char* column) const { return findChild<QLineEdit*>(column); }

// Depends on the object names given in the constructor; any prefix other than Produit, Charge or
// Tiers yields null.
QSpinBox* TOptionsF::letters(const char* what) const { return findChild<QSpinBox*>(QString(what) + "Lettres"); }

QSpinBox* TOptionsF::digits(const char* what) const { return findChild<QSpinBox*>(QString(what) + "Chiffres"); }

// The whole save runs inside runGuarded with the host, and its result decides whether the dialog
// closes.
bool TOptionsF::Valider() {
    return runGuarded(
        [this] {
            // Flushes first, so the post below carries the typed column values together with the
            // formats and flags.
            links_->flush();
            for (auto [what, format] : {std::pair{"Produit", &Data.produit}, std::pair{"Charge", &Data.charge},
                                        std::pair{"Tiers", &Data.tiers}}) {
                // interpretText commits text that has been typed but not yet accepted by the spin
                // box, so value() returns the number the user sees.
                letters(what)->interpretText();
                digits(what)->interpretText();
                format->letters = letters(what)->value();
                format->digits = digits(what)->value();
            }
            // Every registered box is written back, including those on the "Champs obligatoires"
            // page, not only the ones that changed.
            for (auto [n, box] : options_) Data.setOption(n, box->isChecked());
            // The frame checks the formats and then posts. A refusal throws out of this lambda,
            // and at that point the row has not been posted.
            Data.Valider();
        },
        dm_.host());
}

void TOptionsF::Annuler() { Data.Annuler(); }

// Reached through "Annuler", Escape, or closing the window; the row's pending edit is cancelled
// before the base class closes the dialog.
void TOptionsF::reject() {
    Annuler();
    QDialog::reject();
}

// The window lives on the stack, so the frame and its query are destroyed once exec returns.
void OpenOptionsWindow(TDM& dm, QWidget* parent) {
    if (!session().sessionOpen) return;
    TOptionsF w(dm, parent);
    w.exec();
}

}  // namespace nav
