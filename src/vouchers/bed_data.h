// The frame of the disbursement vouchers (BED): one amount paid to a supplier on a client's
// behalf, usually within a case directory, later billed to the client, credited, and paid to
// the supplier.  The folder database numbers nothing here but refuses a number taken in the
// fiscal year (U_BED), keeps the supplier's balance, and enforces the billing rules; the frame
// numbers new vouchers, runs the lock and closed-period checks before every post and delete,
// and works out the reminder and the supplier's debt the window shows.
#pragma once

#include <functional>
#include <string>

#include "core/dataset.h"
#include "sqltools/criteria.h"
#include "vouchers/voucherlist_data.h"

namespace nav {

// The kinds of disbursement voucher (BED.DETTE).
enum VoucherKind : int {
    kBilledByMistake = 0,   // "Facturé à tort"
    kOrdinary = 1,          // "Ordinaire"
    kForCreditNote = 2,     // "Pour compléter un avoir"
    kForBilling = 3,        // "Pour facturation"
    kForPayment = 4,        // "Pour règlement"
};

// The document number typed in a number box: 0 when blank (the next number is taken), the
// number when it is a whole number above 0; raises a French message for anything else.
int64_t TypedDocumentNumber(const std::string& text);

class TBEDData : public TVoucherList {
public:
    explicit TBEDData(TDM& dm);

    // The vouchers of the period and criteria, ordered OPDATE;NUMERO, with their calculated
    // fields.
    TzeFDQuery Lines;
    // MAX(NUMERO) of a fiscal year.
    Query MaxNumero;
    // The clients (FX, Charges and MP: see TVoucherList).
    Query CX;
    // The supplier payments that settled the current voucher.
    Query Payment;
    // The voucher kinds (CODE, LIBELLE).  The list criteria: CLIENT, FOURNISSEUR, CHARGE,
    // DETTE, BOF, EOF, HASINVOICE, HASNOTINVOICE, INVOICE, NOINVOICE.
    MemTable TDette;

    // Opens the lists and the criteria and loads the working fiscal year.
    void open();
    // Reloads the frame's lists of suppliers, clients, charges and payment modes (the list of
    // vouchers too, returning to the current voucher).
    void RefreshLists();
    // Searches the list again with the criteria (on its last row).
    void FindCriteria() override;

    // MAX(NUMERO) + 1 of the fiscal year shown; 1 for its first voucher.
    int64_t NextDocument();
    // A new voucher dated the working date.
    void NewVoucher();
    // Posts the voucher; a new one takes number `I` when above 0, else the next number.
    void PostParent(int64_t I);
    // The lock check of the current voucher (raises when it may not be changed).
    void CanBE();
    // Deletes the current voucher after the lock check and the question; cancels a new one.
    void DeleteVoucher();
    // Renumbers the saved current voucher with the number asked for (administrator only).
    void Renumber();
    // Moves to the voucher with that number in the list; false when none.
    bool LocateNumero(int64_t numero);

    // Gives the saved current voucher another directory: when it differs from its own, after
    // `sure` (the "Je suis sûr(e)" question) says yes, the voucher goes into edit with the
    // directory (the user posts).  True when it did.
    static const char* const kAssignQuestion;
    bool AssignDirectory(const Value& directory, const std::function<bool(const std::string&)>& sure);

    // The credit-note reminder of the current voucher (empty when there is none to show).
    std::string Reminder() const;
    // The supplier's debt (-MOUVEMENT), read from the folder; 0 without a supplier.
    Decimal SupplierDebt() const;
    // Reads the supplier payments of the current voucher.
    void OpenPayments();

private:
    void calcFields(DataSet& ds);
};

}  // namespace nav
