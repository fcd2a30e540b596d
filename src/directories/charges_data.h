// The frame of the charges and disbursement kinds (table CHARGES): their code, label, unit,
// VAT rate and other tax.  Rows 0 and 2147483647 are reserved and never listed.
#pragma once

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TChargesData : public DataFrame {
public:
    explicit TChargesData(TDM& dm);
    // Opens the tax list and the charges.
    void open();

    // The charges, ordered by REF (second order D;REF).
    Query Charges;
    // The other taxes a charge may carry ("SELECT *", "FROM TIC", "WHERE CODE<>0").
    Query Taxes;

    // True when the company makes charge codes itself (FORMAT_CHARGE not 0).
    bool automaticCodes();
    // A new charge.
    void NewCharge();
    // Asks for a new code of the saved current charge and posts it at once.
    void RenameCode();
    // Posts a pending change; a change that cannot be posted is cancelled (closing the
    // window).
    void PostOrCancel();

    // The company's VAT rate (4 decimals).
    Decimal companyVat();
};

}  // namespace nav
