#include "vouchers/voucherlist_data.h"

#include "core/helpers.h"
#include "data/dm.h"

namespace nav {

TVoucherList::TVoucherList(TDM& dm) : DataFrame(dm) {
    locks = [this] { return SessionLocks(this->dm()); };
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
    if (Criteria.active()) return;
    Criteria.open();
    ScopedFlag busy(settingCriteria_);
    Criteria.appendRow({});
    if (!initial) return;
    Criteria.edit();
    initial();
    Criteria.post();
}

void TVoucherList::criteriaChanged() {
    if (settingCriteria_) return;
    ScopedFlag busy(settingCriteria_);
    if (Criteria.editing()) Criteria.post();
    FindCriteria();
}

void TVoucherList::LoadExercice() {
    const int year = dm().fiscalYear();
    if (year != Exercice) SetExercice(year);
}

void TVoucherList::SetExercice(int year) {
    Exercice = year;
    {
        ScopedFlag busy(settingCriteria_);
        if (!Criteria.editing()) Criteria.edit();
        Criteria.fieldByName("BOF").setValue(Value(FiscalYearStart(year, dm().folderStart())));
        Criteria.fieldByName("EOF").setValue(Value(FiscalYearEnd(year)));
        Criteria.post();
    }
    FindCriteria();
}

LockedDocument TVoucherList::lockedDocument(const DataSet& ds, bool deleting) {
    LockedDocument d;
    d.author = ds["COMMERCIAL"].isNull() ? 0 : ds["COMMERCIAL"].toInt();
    d.inserting = ds.state() == DataSetState::Insert;
    const Field& date = ds.fieldByName("OPDATE");
    if (!d.inserting) d.storedDate = (ds.editing() ? date.oldValue() : date.value()).toDate();
    d.newDate = deleting ? d.storedDate : date.value().toDate();
    return d;
}

}  // namespace nav
