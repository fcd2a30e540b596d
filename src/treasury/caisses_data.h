// The frame of the cash registers and bank accounts (table CAISSES): their names, account
// numbers, opening balance and the balances the folder keeps from the payments and the
// miscellaneous operations.
#pragma once

#include "core/dataset.h"
#include "data/frame.h"

namespace nav {

class TCaissesData : public DataFrame {
public:
    explicit TCaissesData(TDM& dm);

    // Opens the registers; the opening balance is read-only for a user (not the administrator)
    // whose rights forbid changing it (bit 25 of V1).
    void open();
    // True when the logged-in user may not change opening balances.
    static bool openingBalanceLocked();

    // Before the standard deletion: the list is read again, and the last register is kept
    // ("Impossible de supprimer.\rIl doit y avoir au moins une caisse ou banque.").  Nothing to
    // check for a register being inserted (the deletion drops the entry).
    void CheckDelete();
    // The tab is active again: a pending change of a saved register is posted (a refusal is
    // ignored) and the list is read again.
    void ActivationRefresh();

    // "SELECT *", "FROM CAISSES", ordered by name; SOLDE "Nouveau solde" = REPORT + MOUVEMENT.
    Query Caisses;
};

}  // namespace nav
