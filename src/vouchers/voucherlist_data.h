// What the two voucher frames share: the list of the fiscal year shown, searched again from a
// one-row criteria table whose BOF and EOF follow that year, and the lock settings in force.
#pragma once

#include <functional>
#include <initializer_list>

#include "core/dataset.h"
#include "data/frame.h"
#include "data/rules.h"

namespace nav {

class TVoucherList : public DataFrame {
public:
    // The list criteria (the frame adds its columns; BOF and EOF are the period).
    MemTable Criteria;
    // The fiscal year shown; 2147483647 until the first year is loaded.
    int Exercice = 2147483647;

    // Loads the working fiscal year when it is not the one shown.
    void LoadExercice();
    // Shows another fiscal year: the period becomes its first and last days and the list is
    // searched again once.
    void SetExercice(int year);
    // Searches the list again with the criteria.
    virtual void FindCriteria() = 0;

    // The suppliers the vouchers pick from (with their debt, `Solde` = -MOUVEMENT), the charges
    // and the payment modes.
    Query FX, Charges, MP;

    // The lock settings in force (the session's; tests may set their own).
    std::function<LockSettings()> locks;

protected:
    // `suppliersOf`: the condition on the CLIENTS columns DEBOUR and CHARGE that makes a
    // supplier of this kind of voucher.
    TVoucherList(TDM& dm, std::initializer_list<const char*> suppliersOf);
    // Adds a criteria column whose changes search the list again.
    Field& addCriterion(const char* name, FieldType type);
    // Opens the criteria row (`initial` sets its first values, without searching).
    void openCriteria(const std::function<void()>& initial = {});
    // The document as the lock rules see it: its author, its stored and new dates.
    static LockedDocument lockedDocument(const DataSet& ds, bool deleting);
    // True while the frame changes criteria itself.
    bool settingCriteria_ = false;

private:
    void criteriaChanged();
};

}  // namespace nav
