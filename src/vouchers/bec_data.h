// The frame of the charge vouchers (BEC): a supplier's invoice for charges the business buys
// for itself, with one line per charge (DETAILSBEC).  The folder database gives each line the
// rates of its charge and keeps the header totals HT, REMISE, TVA and TIC and the supplier's
// balance; the frame posts the lines typed on the entry row (the permanent row NL 2147483647,
// always last) through the confirmation steps, and re-reads the header after every line change.
#pragma once

#include <optional>
#include <string>

#include "core/dataset.h"
#include "sqltools/criteria.h"
#include "vouchers/voucherlist_data.h"

namespace nav {

class TDataBEC : public TVoucherList {
public:
    explicit TDataBEC(TDM& dm);

    static constexpr int64_t kEntryRow = 2147483647;

    // The vouchers of the period and criteria (list and header), ordered OPDATE;NUMERO.
    TzeFDQuery BEC;
    // The lines of the current voucher, then the entry row; ordered ITEM.
    Query Lines;
    // A line of the same charge already on the voucher.
    Query InfosBEC;
    // The list criteria: BOF, EOF, TX (supplier), PX (charge).
    // The charge picked on the entry row: PX (null when none).
    MemTable Codes;

    // CODE of the voucher made in this window (0 once a new one starts or the list is searched
    // again): with a delay of 0 its author may still change it.
    int64_t CurrentDocument = 0;
    // "Saisie des prix en TTC": prices are typed with their taxes.
    bool pricesWithTaxes = false;

    void open();
    void RefreshLists();
    void FindCriteria() override;

    // A new voucher dated the working date, its lines the entry row alone.
    void NewVoucher();
    // Posts the voucher; a new one takes number `I` when above 0, else NEXTNUMBER.
    void PostBEC(int64_t I);
    // Opens the lines of the current voucher (the entry row alone for a new one).
    void OpenDetailsBE();
    // The lock check of the current voucher.
    void CanBE();
    // Deletes the current voucher and its lines in one statement, after the lock check and one
    // question; cancels a new one.
    void DeleteVoucher();
    // Renumbers the saved current voucher with a positive number asked for.
    void Renumber();
    bool LocateNumero(int64_t numero);

    // What the line editors show for the current line (quantity, price, discount), and what
    // picking a charge on the entry row puts in them.
    struct Entry {
        Decimal quantity{0, 4}, price{0, 4}, discount{0, 4};
    };
    Entry ShownLine() const;
    Entry PickCharge(const Value& charge) const;
    // The charge picked on the entry row (null when none).
    Value pickedCharge() const;
    void setPickedCharge(const Value& charge);

    // Confirms the current line with the values typed; `move` is then made (+1 next row, -1
    // previous row, 0 none).  The answer says what happened.
    enum class Confirm { Moved, Stored, Refused };
    Confirm ConfirmLine(const Entry& typed, int move);
    // Deletes the current real line after the lock check and the question.
    void DeleteLine();
    // Exchanges the current real line's place with the next (+1) or previous (-1) real line.
    void MoveLine(int direction);
    // Stores the stamp duty (a negative value is ignored).
    void SetTimbre(const Decimal& value);
    // Checks made before the stamp-duty dialog opens (supplier given, lock); a header being
    // edited is posted.
    void BeforeTimbre();
    // Before the supplier pickers are enabled on a voucher with lines: the lock check and the
    // question.  True when the user goes on.
    bool AllowSupplierChange();
    bool hasRealLines() const;
    bool onEntryRow() const;

    // The supplier's debt (-MOUVEMENT), read from the folder.
    Decimal SupplierDebt() const;
    // The number the box shows for a new voucher.
    int64_t NextNumber();

    // The number typed in the window's number box (used when a line posts a new header).
    std::function<int64_t()> typedNumber;

    // Reads a number typed in a line editor; raises a French message when it is not one.
    static Decimal ParseAmount(const std::string& text, const char* what);

private:
    struct Rates {
        Decimal tva{0, 4}, tic{0, 4}, utic{0, 4};
    };
    Rates ratesOf(bool entry) const;
    void reloadHeader();
    void checkCapacity(const Decimal& qte, const Decimal& puht, const Decimal& remise, const Rates& r) const;
    void calcHeader(DataSet& ds);
    void calcLine(DataSet& ds);
    Value openedFor_;
};

}  // namespace nav
