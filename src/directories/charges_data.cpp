/*
 * Builds the charges frame: the Charges query with its fields, default values, two indexes and a
 * before-post hook, plus the read-only Taxes list that a charge's other tax is picked from. The
 * hook fills the numeric fields left empty, takes the VAT rate from the shared company query
 * through companyVat, and then either asks the data module for a generated REF or refuses a blank
 * one. open must run before the window browses. PostOrCancel leaves Charges out of edit state
 * whatever post throws.
 */
#include "directories/charges_data.h"

#include <QString>

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"

namespace nav {

namespace {


}  // namespace

TChargesData::TChargesData(TDM& dm) : DataFrame(dm) {
    // The WHERE clause keeps the two reserved CODE values out of the list.
    declare(Charges, "Charges",
            "SELECT CODE, REF, D, UM, TVA, TTIC, TIC, UTIC\r\nFROM CHARGES\r\nWHERE (CODE<>2147483647)\r\nAND   (CODE<>0)");
    Charges.addField("REF", FieldType::String, 50).displayLabel = "Réf.";
    Charges.addField("D", FieldType::String, 100).displayLabel = "Désignation";
    struct Hidden {
        const char* name;
        FieldType type;
        int size;
        const char* label;
    };
    for (const Hidden& h : {Hidden{"CODE", FieldType::Integer, 0, "Code"}, Hidden{"UM", FieldType::String, 10, "Unité de mesure"},
                            Hidden{"TVA", FieldType::Decimal, 0, "TVA"}, Hidden{"TTIC", FieldType::Integer, 0, "Autre taxe"},
                            Hidden{"TIC", FieldType::Decimal, 0, "Taxe/Unité"},
                            Hidden{"UTIC", FieldType::Decimal, 0, "Contenance"}}) {
        // Decimal fields get a scale of 4 and the other types 0, so TVA, TIC and UTIC keep four
        // decimals.
        Field& f = Charges.addField(h.name, h.type, h.size, h.type == FieldType::Decimal ? 4 : 0);
        f.displayLabel = h.label;
        f.visible = false;
    }
    // New rows start with CODE 1, and beforePost puts 1 back if the value was cleared.
    Charges.fieldByName("CODE").defaultValue = Value(1);
    // The default comes from companyVat rather than a fixed value, so it reads the company row at
    // the time the default is asked for.
    Charges.fieldByName("TVA").defaultExpression = [this] { return Value(companyVat()); };
    Charges.addIndex("REF", "REF", true);
    Charges.addIndex("D", "D;REF", true);
    // REF is the order in effect when the list opens; D sorts by label, with REF breaking ties.
    Charges.setIndexName("REF");
    Charges.beforePost = [this](DataSet& ds) {
        // The tag is reset on every post, so only a post that generated a code leaves
        // kModeAutomaticCode in it.
        ds.tag = 0;
        for (const char* f : {"UTIC", "TIC"}) {
            const Value& v = ds[f];
            // A null or negative content or tax per unit is saved as 0 at scale 4; for example,
            // TIC -1.5 becomes 0.0000.
            if (v.isNull() || v.toDecimal() < Decimal(0, 0)) ds.fieldByName(f).setValue(Value(Decimal(0, 4)));
        }
        if (ds["TVA"].isNull()) ds.fieldByName("TVA").setValue(Value(companyVat()));
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(1));
        Field& ref = ds.fieldByName("REF");
        const bool blank = Trim(ref.asString()).empty();
        // Only a new row with a blank REF, while FORMAT_CHARGE has a prefix or a digit count, gets
        // a generated code. A blank REF on an existing row, or with automatic codes off, falls
        // through to the error branch.
        if (blank && ds.state() == DataSetState::Insert && automaticCodes()) {
            const std::string code = this->dm().CodeCharge(ds);
            if (code.empty()) {
                // The insert is cancelled before throwing, so no half-made charge stays pending.
                ds.cancel();
                throw DbMessage(
                    "Le programme ne peut pas affecter un code automatique à cette charge\r"
                    "La création de la charge est abandonnée");
            }
            ref.setValue(Value(code));
            ds.tag = kModeAutomaticCode;
        } else if (blank) {
            // Focus goes to REF before the throw, so the user lands on the field to fill.
            focusField(ds, "REF");
            throw DbMessage("Le champ \"Réf.\" doit avoir une valeur.");
        }
    };

    declare(Taxes, "Taxes", "SELECT *\r\nFROM TIC\r\nWHERE CODE<>0");
    Taxes.readOnly = true;
    Taxes.addIndex("LIBELLE", "LIBELLE", true);
    Taxes.setIndexName("LIBELLE");
}

Decimal TChargesData::companyVat() {
    TDM& m = dm();
    // The company query is opened on first use. An empty company table or a null TVA gives 0.0000;
    // otherwise the stored rate is rescaled, so 19.6 becomes 19.6000.
    if (!m.Entreprise.active()) m.RefreshQuery(m.Entreprise);
    const Value v = m.Entreprise.isEmpty() ? Value() : m.Entreprise["TVA"];
    return v.isNull() ? Decimal(0, 4) : v.toDecimal().rescaled(4);
}

bool TChargesData::automaticCodes() {
    const CodeFormat f = dm().formatOf("FORMAT_CHARGE");
    // Automatic codes are on when either part of the format is non-zero.
    return f.prefix != 0 || f.digits != 0;
}

void TChargesData::open() {
    dm().RefreshQuery(Taxes);
    dm().RefreshQuery(Charges);
}

void TChargesData::NewCharge() { Charges.insert(); }

void TChargesData::RenameCode() {
    RenameField(Charges, "REF", "Modifier le code de la charge\rNouveau code de la charge");
}

void TChargesData::PostOrCancel() {
    if (!Charges.editing()) return;
    // Any exception from post is swallowed. If the row is still editing afterwards, the change is
    // discarded so that closing does not stop on it.
    try {
        Charges.post();
    } catch (...) {
        if (Charges.editing()) Charges.cancel();
    }
}

}  // namespace nav
