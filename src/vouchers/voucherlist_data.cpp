/*
 * Holds the base frame shared by the voucher lists. The constructor builds the supplier query FX,
 * the charges, the payment modes and the criteria with their period bounds BOF and EOF. A change
 * to any field added through addCriterion goes through criteriaChanged to the list's own
 * FindCriteria. settingCriteria_ is raised while the code itself writes criteria, so those writes
 * start no search. SetExercice sets the year bounds and then runs one search.
 */
#include "vouchers/voucherlist_data.h"

#include "core/helpers.h"
#include "data/dm.h"
#include "data/period.h"

namespace nav {

TVoucherList::TVoucherList(TDM& dm, std::initializer_list<const char*> suppliersOf) : DataFrame(dm) {
    locks = [this] { return SessionLocks(this->dm()); };
    std::vector<const char*> fx = {"SELECT CODE, PRINCIPAL, RSOUNOM, MOUVEMENT", "FROM CLIENTS", "WHERE (FRCLT IN (0, -1))"};
    // The subclass's lines are appended after the FRCLT condition, so they narrow the supplier
    // list further.
    fx.insert(fx.end(), suppliersOf.begin(), suppliersOf.end());
    std::string sql;
    // The lines are joined with CR LF, with no separator before the first line.
    for (const char* line : fx) sql += (sql.empty() ? "" : "\r\n") + std::string(line);
    declare(FX, "FX", sql);
    FX.readOnly = true;
    FX.setLabel("PRINCIPAL", "Code");
    FX.setLabel("RSOUNOM", "Nom ou raison sociale");
    FX.addCalcField("Solde", FieldType::Decimal, 0, 4).displayLabel = "Solde";
    // Solde is MOUVEMENT negated, so a supplier's debt reads as positive.
    FX.onCalcFields = [](DataSet& ds) { ds.fieldByName("Solde").setValue(Value(-ds["MOUVEMENT"].toDecimal())); };
    FX.addIndex("PRINCIPAL", "PRINCIPAL", true);
    FX.addIndex("RSOUNOM", "RSOUNOM", true);
    FX.setIndexName("RSOUNOM");
    // Charges with code 0 or 2147483647 are left out of the list.
    declare(Charges, "Charges", JoinSqlLines({"SELECT *", "FROM CHARGES", "WHERE (CODE<>0) AND (CODE<>2147483647)"}));
    Charges.readOnly = true;
    Charges.setLabel("REF", "Code");
    Charges.setLabel("D", "Libellé");
    Charges.addIndex("REF", "REF", true);
    Charges.addIndex("D", "D", true);
    Charges.setIndexName("D");
    declare(MP, "MP", JoinSqlLines({"SELECT CODE, MPAIEMENT", "FROM MP"}));
    MP.readOnly = true;
    MP.setLabel("MPAIEMENT", "Mode de règlement :");
    declare(Criteria, "Criteria");
    addCriterion("BOF", FieldType::Date);
    addCriterion("EOF", FieldType::Date);
}

Field& TVoucherList::addCriterion(const char* name, FieldType type) {
    Field& f = Criteria.addField(name, type);
    f.onChange = [this](Field&) { criteriaChanged(); };
    return f;
}

void TVoucherList::openCriteria(const std::function<void()>& initial) {
    // Criteria is opened only once, so a second call keeps the row and values the user has set.
    if (Criteria.active()) return;
    Criteria.open();
    ScopedFlag busy(settingCriteria_);
    // The single criteria row is appended while the flag is up, so creating it starts no search.
    Criteria.appendRow({});
    if (!initial) return;
    Criteria.edit();
    initial();
    Criteria.post();
}

void TVoucherList::criteriaChanged() {
    // A change made while the flag is up, by the code itself, is ignored.
    if (settingCriteria_) return;
    ScopedFlag busy(settingCriteria_);
    if (Criteria.editing()) Criteria.post();
    FindCriteria();
}

void TVoucherList::LoadExercice() {
    const int year = dm().fiscalYear();
    // A search runs only when the folder's fiscal year differs from the one loaded, so reopening
    // on the same year does not search again.
    if (year != Exercice) SetExercice(year);
}

void TVoucherList::SetExercice(int year) {
    Exercice = year;
    {
        ScopedFlag busy(settingCriteria_);
        // Both bounds are set under the flag, so they do not start a search each; the single
        // FindCriteria below runs afterwards.
        SetYearBounds(Criteria, year, dm().folderStart());
    }
    FindCriteria();
}

LockedDocument TVoucherList::lockedDocument(const DataSet& ds, bool deleting) { return LockedDocumentOf(ds, deleting); }

}  // namespace nav
