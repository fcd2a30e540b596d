// The data frame of the client credit notes (TFDataRL): the credit notes of a fiscal year
// (RL), the lines of the current one (DETAILSRL, with the entry row last), the disbursement
// vouchers it cancels or may cancel, the services and clients offered; the number assignment,
// the posting rules and the operations of the credit-note window that change data (confirming
// a line, deleting a line or a credit note, cancelling and restoring vouchers, taking back
// invoice lines chosen in the invoice-lines browser).
//
// The folder database keeps the header totals (MHT, REMISE, TVA, TIC, DEBOURS), the quantity
// of each invoice line taken back (DETAILBL.RL, never above what was invoiced) and the client's
// balance (docs/ledger.md); the frame reads them back after every change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "data/frame.h"
#include "sqltools/criteria.h"

namespace nav {

class TFDataRL : public DataFrame {
public:
    static constexpr int64_t kEntryRow = 2147483647;

    explicit TFDataRL(TDM& dm);

    // ---- data sets
    // The credit notes matching the criteria; calculated EstablishedBy, LabelTX, TTC,
    // DirectoryNumber, Port, Exercice, Export.
    TzeFDQuery RL;
    // The lines of the current credit note and the entry row; calculated MHT, DESIGNATION, REF.
    Query Lines;
    // Vouchers cancelled by the credit note (NATURE 0), then the client's vouchers of the same
    // directory it may still cancel (NATURE 1); cached updates.
    Query Pieces;
    // One voucher, through which it is cancelled or restored.
    Query Piece;
    Query PX, CX, MaxNumero;
    // The directories offered in the header (their number text, client code and name).
    Query Dirs;
    // The criteria of the list (PX, BOF, EOF, CX) and the service picked on the entry row (Line).
    MemTable Criteria;

    // ---- state
    int Exercice = 2147483647;
    bool Ready = false;

    // ---- operations
    void open();
    // Shows another fiscal year: BOF and EOF become its bounds, the list is rebuilt.
    void SetExercice(int year);
    void FindCriteria();
    // MAX(NUMERO) of the fiscal year shown, plus 1; 1 for the first credit note.
    int64_t NextDocument();
    // Starts a new credit note dated the working date.
    void NewCreditNote();
    // Posts the header: a new one takes `numero` when positive, else NextDocument.
    void PostParent(int64_t numero = 0);
    // Reopens the lines and the vouchers of the current credit note.
    void OpenLines();
    // Posts the line being edited or inserted and reads the header again (its totals).
    void PostLine();
    void RereadHeader();
    // A saved credit note with a client is current (the tabs may change).
    bool HeaderDefined() const;
    // The client and the directory may still change: no cancelled voucher, and a new credit
    // note or one without lines.
    bool ClientChangeable() const;
    // TTC = (1 - NOTVA) x TVA + MHT - REMISE + DEBOURS, exactly.
    static Decimal TotalTTC(const DataSet& header);
    Decimal ClientBalance();
    bool isEntryRow() const;
    // The current line comes from an invoice: its price is the invoice's.
    bool lineFromInvoice() const;

    // ConfirmRL without its move: `price` empty when the price editor is hidden.
    enum class Confirm { Moved, Posted, BadQuantity, Stopped };
    Confirm ConfirmLine(const Decimal& qte, std::optional<Decimal> price);

    // Deletes the current line after the question; false when nothing was done.
    bool DeleteLine();
    // Deletes the current credit note after the question; false when the user said no.
    bool DeleteCreditNote();

    // ---- vouchers
    // Cancels the current voucher of the list (NATURE 1) on the credit note.
    void AddPiece();
    // Restores the current cancelled voucher (NATURE 0) after the question.
    void DeletePiece();

    // ---- invoice lines taken back ("Valider la séléction")
    struct Deduction {
        int64_t invoice = 0;  // BL
        int64_t line = 0;     // the invoice line (DETAILBL.NAUTO)
        Decimal qte;
        std::string label;  // how the refusal names the line
    };
    // Adds the quantities as lines of the current credit note (one line per invoice line,
    // added to the line already taken from it).  Each is checked first against the quantity
    // still open on its invoice line, as the folder holds it now; one refusal stores nothing.
    // Returns how many lines were written.
    int TakeInvoiceLines(const std::vector<Deduction>& d);

    int decimals();

private:
    void declareHeader();
    void declareLines();
    void declareOthers();
    void calcHeader(DataSet& ds);
    void calcLine(DataSet& ds);
    void writePiece(int64_t code, const Value& rl);
    bool quiet_ = false;
};

}  // namespace nav
