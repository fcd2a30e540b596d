/*
 * Holds the company row and the unpacked options of the options window between open and Valider.
 * The constructor declares the ENTREPRISE query and gives French labels to the columns the window
 * edits. It also installs a beforePost hook that refuses decimals outside 0 to 4 and an afterPost
 * hook that calls CompanyRowPosted. open splits DEFAULTS, FIELDS and the three FORMAT_ columns
 * into flags and code formats, and Valider checks the formats, writes them and the flags back, and
 * posts.
 */
#include "folders/options_data.h"

#include "data/dm.h"
#include "data/errors.h"
#include "folders/entreprise_data.h"

namespace nav {

TOptionsDM::TOptionsDM(TDM& dm) : DataFrame(dm) {
    declare(Entreprise, "Entreprise", "select * from ENTREPRISE");
    const std::pair<const char*, const char*> labels[] = {
        {"TVA", "TVA par défaut"}, {"TAP", "Taux TAP %"}, {"DECQTE", "Quantité"}, {"DECPRIX", "Prix"},
        {"DECMONTANT", "Totaux"}, {"CREANCEMAX", "Créance max autorisée"}, {"CREANCE", "Créances supérieures à"},
        {"DETTE", "Dettes supérieures à"}, {"DATEVERROUS", "Date d'application des verrous définitifs"},
        {"CURRENCY", "Symbôle monétaire"}, {"TARIF", "Tarif affecté aux clients"}};
    for (auto [column, label] : labels) Entreprise.addField(column, FieldType::String).displayLabel = label;
    Entreprise.beforePost = [this](DataSet& ds) {
        for (const char* column : {"DECQTE", "DECPRIX", "DECMONTANT"}) {
            const Value v = ds[column];
            // A null value passes. For example, DECPRIX 5 moves the focus to that field and throws
            // a message that names its label.
            if (!v.isNull() && (v.toInt() < 0 || v.toInt() > 4)) {
                focusField(ds, column);
                throw DbMessage("Le nombre de chiffres après la virgule (\"" + ds.fieldByName(column).label() +
                                "\") doit être compris entre 0 et 4.");
            }
        }
    };
    Entreprise.afterPost = [this](DataSet&) { CompanyRowPosted(this->dm()); };
}

void TOptionsDM::open() {
    Entreprise.open();
    const bool row = !Entreprise.isEmpty();
    defaults = Flags32::of(row ? Entreprise["DEFAULTS"].toInt() : 0);
    fields = Flags32::of(row ? Entreprise["FIELDS"].toInt() : 0);
    auto split = [&](const char* column, CodeFormat& f) {
        const int64_t v = row ? Entreprise[column].toInt() : 0;
        // A stored value of 305 gives 3 letters and 5 digits; with no row both are 0.
        f.letters = int(v / 100);
        f.digits = int(v % 100);
    };
    split("FORMAT_PRODUIT", produit);
    split("FORMAT_CHARGE", charge);
    split("FORMAT_TIERS", tiers);
}

// n = 1 reads DEFAULTS bit 0 and n = -1 reads FIELDS bit 0; n = 0 always reads false, and
// setOption ignores it.
bool TOptionsDM::option(int n) const { return n > 0 ? defaults[n - 1] : n < 0 ? fields[-n - 1] : false; }

void TOptionsDM::setOption(int n, bool on) {
    if (n > 0) defaults.set(n - 1, on);
    else if (n < 0) fields.set(-n - 1, on);
}

void TOptionsDM::Valider() {
    struct Check {
        const CodeFormat& f;
        const char* what;
        int positions;
    };
    // Every format is checked for missing digits before any length is checked. For example, tiers
    // with 2 letters and 0 digits fails in the first loop even if another format is too long.
    const Check checks[] = {{charge, "charge", 20}, {tiers, "tiers", 100}, {produit, "produit", 20}};
    for (const Check& c : checks)
        if (c.f.letters < 0 || c.f.digits < 0 || (c.f.digits == 0 && c.f.letters > 0))
            throw DbMessage(std::string("Vous devez spécifier le nombre de chiffres dans le format du code ") + c.what + ".");
    // For example, produit with 15 letters and 6 digits makes 21 positions, more than 20, and is
    // refused, while tiers may use up to 100 positions.
    for (const Check& c : checks)
        if (c.f.letters + c.f.digits > c.positions || c.f.digits > 99)
            throw DbMessage(std::string("Le code ") + c.what + " ne peut s'étaler que sur " + std::to_string(c.positions) +
                            " positions.");
    if (Entreprise.isEmpty()) throw DbMessage("Le dossier n'a pas de fiche entreprise.");
    // The row may already be in edit from the bound fields; edit is only called when it is not, so
    // the values flushed from the widgets stay in place.
    if (!Entreprise.editing()) Entreprise.edit();
    Entreprise.fieldByName("FORMAT_PRODUIT").setValue(Value(produit.packed()));
    Entreprise.fieldByName("FORMAT_TIERS").setValue(Value(tiers.packed()));
    Entreprise.fieldByName("FORMAT_CHARGE").setValue(Value(charge.packed()));
    Entreprise.fieldByName("FIELDS").setValue(Value(fields.asInt()));
    Entreprise.fieldByName("DEFAULTS").setValue(Value(defaults.asInt()));
    Entreprise.post();
}

void TOptionsDM::Annuler() {
    if (Entreprise.editing()) Entreprise.cancel();
}

}  // namespace nav
