/*
 * Keeps the treasury operations of table DIVERS for the working fiscal year in Lines, with
 * computed columns naming the kind, registers, third party and charge. open refreshes the lookups
 * those names come from; LoadExercice then binds the year's date range and reloads only when the
 * year changed or Lines is closed. NewOperation and EditOperation prepare MvtData, and
 * SaveOperation copies its row back into Lines as an insert or an edit and posts it. The post and
 * delete hooks refresh the register lists.
 */
#include "treasury/journaliers_data.h"

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/rules.h"

namespace nav {

TChJournaliersData::TChJournaliersData(TDM& dm) : DataFrame(dm), MvtData(dm) {
    declare(Lines, "Lines", JoinSqlLines({"SELECT *", "FROM DIVERS", "WHERE OPDATE BETWEEN :BOF AND :EOF"}));
    Lines.addField("LINE", FieldType::Integer).visible = false;
    Lines.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    Lines.addField("DATEVALEUR", FieldType::Timestamp).displayLabel = "Date de valeur";
    Lines.addField("LIBELLE", FieldType::String, 100).displayLabel = "Libellé";
    AddMoneyField(Lines, "MONTANT", " Montant");
    for (const char* f : {"NATURE", "ORIGINE", "DESTINATION", "TIERS", "CHARGE"})
        Lines.addField(f, std::string(f) == "NATURE" ? FieldType::SmallInt : FieldType::Integer).visible = false;
    Lines.addCalcField("eNature", FieldType::String, 20).displayLabel = "Nature";
    // The name must match the one calcLine writes.
    Lines.addCalcField("eOriginie", FieldType::String, 100).visible = false;
    Lines.addCalcField("eDestination", FieldType::String, 100).visible = false;
    Lines.addCalcField("eTiers", FieldType::String, 100).visible = false;
    Lines.addCalcField("Operation", FieldType::String, 100).displayLabel = "  Mouvement";
    Lines.addCalcField("eCharge", FieldType::String, 100).displayLabel = "Charge assignée";
    Lines.onCalcFields = [this](DataSet& ds) { calcLine(ds); };
    // LINE orders operations sharing the same date.
    Lines.addIndex("OPDATE", "OPDATE;LINE");
    Lines.setIndexName("OPDATE");
    // The registers' balances shown elsewhere follow the operations.
    Lines.afterPost = [this](DataSet&) { RefreshRegisterLists(this->dm()); };
    Lines.afterDelete = [this](DataSet&) { RefreshRegisterLists(this->dm()); };
}

void TChJournaliersData::calcLine(DataSet& ds) {
    TDM& m = dm();
    const int64_t kind = ds["NATURE"].toInt();
    const std::string origin = m.CashRegisterName(ds["ORIGINE"]);
    // A null destination shows as empty; the party is looked up only when TIERS and ORIGINE are
    // both non-zero.
    const std::string destination = ds["DESTINATION"].isNull() ? std::string() : m.CashRegisterName(ds["DESTINATION"]);
    const bool withParty = ds["TIERS"].toInt() != 0 && ds["ORIGINE"].toInt() != 0;
    const std::string party = withParty ? m.ThirdPartyName(ds["TIERS"]) : std::string();
    ds.fieldByName("eNature").setValue(Value(TMvtData::kindLabel(kind)));
    ds.fieldByName("eOriginie").setValue(Value(origin));
    ds.fieldByName("eDestination").setValue(Value(destination));
    ds.fieldByName("eTiers").setValue(Value(party));
    ds.fieldByName("eCharge").setValue(Value(m.ChargeLabel(ds["CHARGE"])));
    std::string movement;
    // Example: a Transfert from "Caisse" to "Banque" gives "Caisse --> Banque"; a kind not listed
    // leaves the column empty.
    switch (kind) {
        case TMvtData::Charge: movement = origin + " --> Extérieur"; break;
        case TMvtData::Transfert: movement = origin + " --> " + destination; break;
        case TMvtData::Retrait: movement = origin + " --> " + party; break;
        case TMvtData::Apport: movement = party + " --> " + origin; break;
        default: break;
    }
    ds.fieldByName("Operation").setValue(Value(movement));
}

void TChJournaliersData::open() {
    TDM& m = dm();
    for (Query* q : {&m.TX, &m.Fournisseurs, &m.Charges, &m.Caisses, &m.Caisse}) m.RefreshQuery(*q);
    // Clearing the remembered year makes the check in LoadExercice fail for any non-zero year, so
    // Lines is read again.
    exercice_ = 0;
    LoadExercice();
}

void TChJournaliersData::LoadExercice() {
    const int year = dm().fiscalYear();
    // Same year and already open: nothing to reload.
    if (year == exercice_ && Lines.active()) return;
    exercice_ = year;
    // Closed before the range parameters change, then reloaded with them.
    Lines.close();
    Lines.setParam("BOF", Value(FiscalYearStart(year, dm().folderStart())));
    Lines.setParam("EOF", Value(FiscalYearEnd(year)));
    dm().RefreshQuery(Lines);
    // The cursor lands on the last operation in date order.
    Lines.last();
}

void TChJournaliersData::NewOperation() {
    TDM& m = dm();
    MvtData.open();
    Query& registers = m.Caisses;
    // The current register's CODE is preselected, or null when m.Caisses has no current record.
    MvtData.NewOperation(registers.recNo() >= 0 ? registers["CODE"] : Value());
}

bool TChJournaliersData::EditOperation() {
    // Refused when Lines is closed, has no current row or is already in edit; the caller then
    // opens no dialog.
    if (!Lines.active() || Lines.recNo() < 0 || Lines.editing()) return false;
    MvtData.open();
    MvtData.LoadOperation(Lines);
    return true;
}

void TChJournaliersData::SaveOperation(bool isNew) {
    const DataSet& m = MvtData.Mvt;
    if (isNew) {
        Lines.insert();
        // A new LINE is taken before any field is copied.
        Lines.fieldByName("LINE").setValue(Value(dm().NextId(16)));
    } else {
        Lines.edit();
    }
    try {
        auto set = [this](const char* f, const Value& v) { Lines.fieldByName(f).setValue(v); };
        set("OPDATE", m["OPDATE"]);
        set("DATEVALEUR", m["DATEVALEUR"].isNull() ? Value() : m["DATEVALEUR"]);
        set("LIBELLE", m["LIBELLE"]);
        set("MONTANT", Value(m["MONTANT"].toDecimal().rescaled(4)));
        set("NATURE", m["NATURE"]);
        set("ORIGINE", m["ORIGINE"]);
        set("DESTINATION", m["DESTINATION"].toInt() == 0 ? Value() : m["DESTINATION"]);
        set("TIERS", m["TIERS"]);
        set("CHARGE", m["CHARGE"]);
        Lines.post();
    } catch (...) {
        // Nothing half stored: the entry goes, the dialog's row stays for another try.
        if (Lines.editing()) Lines.cancel();
        // Rethrown after the cancel so the caller sees the refusal.
        throw;
    }
}

}  // namespace nav
