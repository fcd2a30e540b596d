// The frame of the miscellaneous treasury operations (table DIVERS) of the working fiscal
// year: expenses paid from a register, transfers between two registers, withdrawals by and
// contributions from another party.  The operations are entered through the operation dialog,
// whose frame this one holds; the folder keeps the registers' and the parties' balances.
#pragma once

#include "core/dataset.h"
#include "data/frame.h"
#include "treasury/mvt_data.h"

namespace nav {

class TChJournaliersData : public DataFrame {
public:
    explicit TChJournaliersData(TDM& dm);

    // Reads the shared lists of third parties, charges and registers again and loads the
    // operations of the working fiscal year.
    void open();
    // Loads the operations again when the working fiscal year changed.
    void LoadExercice();
    int exercice() const { return exercice_; }

    // The dialog's row for a new operation: from the current register of the shared register
    // list.
    void NewOperation();
    // The dialog's row for the current operation; false when there is none.
    bool EditOperation();
    // Saves the dialog's checked row as a new operation (its LINE from NEXT_ID 16) or into
    // the current one: DATEVALEUR empty when none, MONTANT at 4 decimals, DESTINATION empty
    // when 0.
    void SaveOperation(bool isNew);

    // "SELECT *", "FROM DIVERS", "WHERE OPDATE BETWEEN :BOF AND :EOF", ordered by OPDATE;LINE.
    // Calculated: eNature, eOriginie, eDestination, eTiers, eCharge and Operation (the
    // movement: "Caisse --> Extérieur", "Caisse --> Banque", ...).
    Query Lines;
    // The operation dialog's frame.
    TMvtData MvtData;

private:
    void calcLine(DataSet& ds);
    int exercice_ = 0;
};

}  // namespace nav
