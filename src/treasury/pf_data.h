// The frame of the supplier payments: money paid to a supplier from a cash register or a bank
// account (PAYMENT rows of NATURE 1), and its details (DETAILS_F) that allocate it to what the
// business owes him: disbursement vouchers, charge vouchers and his opening balance.
//
// The folder stores a supplier payment's MONTANT and REGLEMENT negative; the list reads them
// negated, so that the window shows and edits them positive.  Because of that the list is
// never written to the folder: every write goes through the single-row data set `Document`,
// and `EditParent` then brings the list row back in line with what the folder holds.  The
// folder keeps REGLEMENT, AVANCE, the supplier's balance and the registers' balances; the frame
// re-reads them after each change.
#pragma once

#include <cstdint>
#include <string>

#include "core/dataset.h"
#include "sqltools/criteria.h"
#include "treasury/payments_data.h"
#include "vouchers/voucherlist_data.h"

namespace nav {

class TDataPF : public TVoucherList {
public:
    explicit TDataPF(TDM& dm);

    // The supplier payments of the period and criteria (cached: never written directly).
    TzeFDQuery Payment;
    // The payment being written, by CODE.
    Query Document;
    // The details of the current payment, with their documents (cached, read only).
    Query Lines;
    // The supplier's open documents (cached: what is allocated is counted in here).
    Query Instances;
    // Cash registers and banks (CODE, LABEL, SOLDE).
    Query CB;
    // One detail of the folder, by PARENT, DOCUMENT and NUMERO.
    Query Line;
    // Whether a supplier provides a disbursement charge (FD).
    Query Disbursement;
    // The states of a payment (CODE, LIBELLE).
    MemTable Etats;

    // CODE of the last payment inserted since the list was last searched.
    int64_t LastDocument = kNoLastDocument;

    // Opens the lists and the criteria and loads the working fiscal year.
    void open();
    // Reloads the frame's lists (suppliers, charges, payment modes, registers).
    void RefreshLists();
    // Searches the list again with the criteria (on its last row), then reads its details.
    void FindCriteria() override;

    // A new payment dated the working date (the number is given at its first save).
    void NewPayment();
    // Opens `Document` on that CODE: true when it was (re)opened, false when it was already on it.
    bool LoadParent(const Value& code);
    // Re-reads `Document` and copies it into the current list row (amounts negated), posted
    // into the cache.
    void EditParent();
    // Saves the payment being edited through `Document`; a new one takes number `numero` when
    // above 0 (refused when another payment of its series holds it), else the next number of
    // its series.  Without an edit, the list row is only brought in line with the folder.
    bool PostParent(int64_t numero);
    // The Post command: the duplicate-reference test when `checkReferences` (the question
    // may stop it: false), PostParent, then the word when the payment is not fully allocated.
    bool Save(int64_t numero, bool checkReferences);
    // 0 when the current payment may be changed or deleted, 1 when the lock check refuses it.
    int CanRG();
    // The Delete command: the question, the lock check, the payment deleted in the folder and
    // taken out of the list (a new one is only cancelled).
    void DeletePayment();
    // Moves to the payment with that number in the list; false when none.
    bool LocateNumero(int64_t numero);

    // Re-reads the details of the current payment, and the open documents of its supplier.
    void LoadLines();
    void LoadInstances();
    // Allocates the payment to the current open document (double-click on "Instances"); the
    // payment is saved first, a new one with number `numero`.  False when nothing was
    // allocated (the window goes back to "Pièces").
    bool Allocate(int64_t numero);
    // Removes the current detail after the question; false when nothing was removed.
    bool RemoveLine(int64_t numero);

    // The supplier's debt (-MOUVEMENT), read from the folder; 0 without a supplier.
    Decimal SupplierDebt() const;

    // The messages of the supplier side (the others are those of all payments:
    // treasury/payments_data.h).
    static const char* const kNotProvided;
    static const char* const kNoSupplier;

private:
    // The rules run before the payment is written: charge provided by the supplier, date in
    // the fiscal year, closed period.
    void checkPayment();
    // Posts the list row into the cache without running its rules.
    void postRow();
    void calcPayment(DataSet& ds);
    void calcDocument(DataSet& ds, const char* invoiceField);
    bool syncing_ = false;
};

}  // namespace nav
