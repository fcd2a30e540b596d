// The frame of the operation dialog: the one-row table the dialog edits (kind, date, value
// date, label, amount, register, destination register, other party, charge), the list of the
// other parties, and the checks of its OK.
#pragma once

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TMvtData : public DataFrame {
public:
    // The kinds of operation (DIVERS.NATURE).
    enum Kind { Charge = 0, Transfert = 1, Retrait = 2, Apport = 3 };
    static const char* kindLabel(int64_t nature);  // "Charge", ... ("" for another value)

    explicit TMvtData(TDM& dm);

    // Reads the other parties, the registers and the charges again.
    void open();
    // A new operation: a charge dated the working date, from `register` (may be null).
    void NewOperation(const Value& register_);
    // The operation of the current row of `line` (a DIVERS row).
    void LoadOperation(const DataSet& line);
    // The checks of OK, in order, each refusal in French with the focus asked for its field:
    // the date, the amount, the register, a transfer's destination, a withdrawal's or a
    // contribution's party, a transfer between two different registers.  Then the fields the
    // kind does not use are cleared: CHARGE 0 except for a charge, TIERS 0 for a transfer, no
    // destination except for a transfer.
    void CheckOperation();

    // The dates an operation may take: the working fiscal year.
    Date firstDay();
    Date lastDay();

    // One row: NATURE, OPDATE, DATEVALEUR, LIBELLE (50), MONTANT, ORIGINE, DESTINATION, TIERS
    // (default 0), CHARGE (default 2147483647).
    MemTable Mvt;
    // The other parties: "SELECT CODE, RSOUNOM AS LABEL, MOUVEMENT", "FROM CLIENTS",
    // "WHERE FRCLT=4", ordered by LABEL ignoring case.
    Query Tiers;
    // The registers, one list for the register and one for a transfer's destination, and the
    // charges: the dialog's own lists, so that picking in them leaves the folder's lists alone.
    Query Origins;
    Query Destinations;
    Query Charges;

private:
    // Puts the row in edit (adding it when the table is empty).
    void editRow();
};

}  // namespace nav
