/*
 * Defines the dialog's frame: an in-memory Mvt table holding one operation, plus read-only lists
 * of parties, registers (twice) and charges for the pickers. NewOperation or LoadOperation fills
 * the single row through editRow and posts it, and the dialog then edits that row. CheckOperation
 * validates the row in a fixed order, asking for focus on a field and throwing a DbMessage at the
 * first refusal. It then normalises the fields that the kind does not use. The fiscal-year bounds
 * are asked of the data module on each call.
 */
#include "treasury/mvt_data.h"

#include "data/dm.h"
#include "data/errors.h"

namespace nav {

namespace {

// Written to CHARGE when a charge operation has none chosen; the same value is kept out of the
// Charges list.
constexpr int64_t kNone = 2147483647;

// A code counts as missing when it is null or 0, so TIERS left at its default 0 fails the party
// check.
bool noCode(const Value& v) { return v.isNull() || v.toInt() == 0; }

}  // namespace

// Any value outside 0..3, for example 4 or -1, gives "".
const char* TMvtData::kindLabel(int64_t nature) {
    switch (nature) {
        case Charge: return "Charge";
        case Transfert: return "Transfert";
        case Retrait: return "Retrait";
        case Apport: return "Apport";
        default: return "";
    }
}

TMvtData::TMvtData(TDM& dm) : DataFrame(dm) {
    declare(Mvt, "Mvt");
    Mvt.addField("NATURE", FieldType::SmallInt).defaultValue = Value(0);
    Mvt.addField("OPDATE", FieldType::Date).displayLabel = "Date";
    Mvt.addField("DATEVALEUR", FieldType::Date).displayLabel = "Date de valeur";
    Mvt.addField("LIBELLE", FieldType::String, 50).displayLabel = "Libellé";
    Field& amount = AddMoneyField(Mvt, "MONTANT", "Montant");
    // The folder keeps 4 decimals: more typed is refused, not rounded.
    amount.exactDecimals = true;
    Mvt.addField("ORIGINE", FieldType::Integer).displayLabel = "Caisse, banque";
    Mvt.addField("DESTINATION", FieldType::Integer).displayLabel = "Destination";
    Mvt.addField("TIERS", FieldType::Integer).defaultValue = Value(0);
    Mvt.fieldByName("TIERS").displayLabel = "Tiers";
    Mvt.addField("CHARGE", FieldType::Integer).defaultValue = Value(kNone);
    Mvt.fieldByName("CHARGE").displayLabel = "Charge";

    declare(Tiers, "Tiers", JoinSqlLines({"SELECT CODE, RSOUNOM AS LABEL, MOUVEMENT", "FROM CLIENTS", "WHERE FRCLT=4"}));
    Tiers.readOnly = true;
    Tiers.addField("CODE", FieldType::Integer).visible = false;
    Tiers.addField("LABEL", FieldType::String, 100).displayLabel = "Nom ou raison sociale";
    Tiers.addIndex("LABEL", "LABEL", true);
    Tiers.setIndexName("LABEL");

    for (Query* q : {&Origins, &Destinations}) {
        declare(*q, q == &Origins ? "Origins" : "Destinations", JoinSqlLines({"SELECT CODE, LIBELLE", "FROM CAISSES"}));
        q->readOnly = true;
        q->addField("CODE", FieldType::Integer).visible = false;
        q->addField("LIBELLE", FieldType::String, 100).displayLabel = "Caisse, banque";
        q->addIndex("LIBELLE", "LIBELLE", true);
        q->setIndexName("LIBELLE");
    }
    declare(Charges, "Charges", JoinSqlLines({"SELECT CODE, REF, D", "FROM CHARGES", "WHERE (CODE<>0) AND (CODE<>2147483647)"}));
    Charges.readOnly = true;
    Charges.addField("CODE", FieldType::Integer).visible = false;
    Charges.addField("REF", FieldType::String, 50).displayLabel = "Code";
    Charges.addField("D", FieldType::String, 100).displayLabel = "Libellé";
    Charges.addIndex("D", "D", true);
    Charges.addIndex("REF", "REF", true);
    Charges.setIndexName("D");
}

Date TMvtData::firstDay() { return dm().FiscalYearStart(); }
Date TMvtData::lastDay() { return dm().FiscalYearEnd(); }

void TMvtData::open() {
    TDM& m = dm();
    m.RefreshQuery(Tiers);
    // Mvt is opened only when it is closed, so calling open again leaves its row in place.
    for (Query* q : {&Origins, &Destinations, &Charges}) m.RefreshQuery(*q);
    if (!Mvt.active()) Mvt.open();
}

void TMvtData::editRow() {
    if (!Mvt.active()) Mvt.open();
    // The table holds at most one row: a row is added only when it is empty, and first() then
    // points at that row.
    if (Mvt.isEmpty()) Mvt.appendRow({});
    Mvt.first();
    if (!Mvt.editing()) Mvt.edit();
}

void TMvtData::NewOperation(const Value& register_) {
    editRow();
    auto set = [this](const char* f, const Value& v) { Mvt.fieldByName(f).setValue(v); };
    set("NATURE", Value(int64_t(Charge)));
    set("OPDATE", Value(dm().WorkingDate()));
    set("DATEVALEUR", Value());
    set("LIBELLE", Value());
    set("MONTANT", Value());
    set("ORIGINE", register_);
    set("DESTINATION", Value());
    set("TIERS", Value(int64_t(0)));
    set("CHARGE", Value(kNone));
    // Posted so the defaults are committed before the dialog reads them.
    Mvt.post();
}

void TMvtData::LoadOperation(const DataSet& line) {
    editRow();
    for (const char* f : {"NATURE", "OPDATE", "DATEVALEUR", "LIBELLE", "MONTANT", "ORIGINE", "DESTINATION", "TIERS", "CHARGE"})
        Mvt.fieldByName(f).setValue(line[f]);
    Mvt.post();
}

void TMvtData::CheckOperation() {
    // A pending edit is posted first so the checks read what was typed; an empty table gets a
    // blank row so that the checks below find a row and refuse its missing date.
    if (Mvt.editing()) Mvt.post();
    if (Mvt.isEmpty()) {
        editRow();
        Mvt.post();
    }
    auto refuse = [this](const char* field, const char* message) {
        focusField(Mvt, field);
        throw DbMessage(message);
    };
    const std::optional<Date> date = Mvt["OPDATE"].toDate();
    // Both bounds are inclusive: a date equal to firstDay or lastDay passes.
    if (!date || *date < firstDay() || lastDay() < *date) refuse("OPDATE", "La date de l'opération n'est pas valide");
    const Value& amount = Mvt["MONTANT"];
    // Zero and negative amounts are refused, for example 0.0000 or -5.
    if (amount.isNull() || !(Decimal(0, 0) < amount.toDecimal()))
        refuse("MONTANT", "La valeur du montant doit être supérieure à \"0\"");
    if (noCode(Mvt["ORIGINE"])) refuse("ORIGINE", "La saisie du champ caisse est obligatoire");
    const int64_t kind = Mvt["NATURE"].toInt();
    if (kind == Transfert && noCode(Mvt["DESTINATION"]))
        refuse("DESTINATION", "La saisie du champ destination est obligatoire");
    if ((kind == Retrait || kind == Apport) && noCode(Mvt["TIERS"])) refuse("TIERS", "La saisie du tiers est obligatoire");
    // The same register on both sides (for example both 3) is refused only after the presence
    // checks, so DESTINATION is known to be nonzero here.
    if (kind == Transfert && Mvt["ORIGINE"].toInt() == Mvt["DESTINATION"].toInt())
        refuse("DESTINATION",
               "Opération inapplicable\rLa caisse d'origine & la caisse de destination sont identiques");
    // Reached only when every check passed, so a refusal leaves the typed values untouched.
    Mvt.edit();
    if (kind != Charge) Mvt.fieldByName("CHARGE").setValue(Value(int64_t(0)));
    else if (Mvt["CHARGE"].isNull()) Mvt.fieldByName("CHARGE").setValue(Value(kNone));
    if (kind == Transfert) Mvt.fieldByName("TIERS").setValue(Value(int64_t(0)));
    else Mvt.fieldByName("DESTINATION").setValue(Value());
    if (Mvt["TIERS"].isNull()) Mvt.fieldByName("TIERS").setValue(Value(int64_t(0)));
    Mvt.post();
}

}  // namespace nav
