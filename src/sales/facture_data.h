// The data frame of the sales invoices (TFactureDM): the invoice headers of a fiscal year
// (BL), the lines of the current invoice (DETAILBL, with the entry row last), its instalments,
// its disbursement vouchers, its directory, the services and clients offered, the price lists
// of a service; the number assignment, the edit permission, the posting rules, and the
// operations of the invoice window that change data (confirming a line, the invoice discount,
// raising or lowering prices, comment lines, line order, billing vouchers, deleting).
//
// The folder database keeps the header totals (MHT, MTVA, REMISE, TIMBRE, RETENUEG, DEBOURS)
// and the client's balance (docs/ledger.md); the frame reads them back after every change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/dataset.h"
#include "data/frame.h"
#include "sqltools/criteria.h"

namespace nav {

// The reserved code: no client chosen yet, and the key of the entry row.
constexpr int64_t kNoCode = 2147483647;

class TFactureDM : public DataFrame {
public:
    explicit TFactureDM(TDM& dm);

    // ---- data sets
    // The invoice headers matching the criteria (the template below), ordered NUMERO (number
    // and suffix) or OPDATE; calculated EtabliPar, Supp, TotalTTC, eClient, eRepertoire, ePort,
    // eExercice, Export.
    TzeFDQuery BL;
    // The lines of the current invoice and the entry row (ordered by ITEM); calculated REF,
    // Designation, D, MHT, PUTTC, MTTC.
    Query Lines;
    // Instalments of the current invoice.
    Query Echeances;
    // Vouchers billed by the invoice (NATURE 0), then the client's billable vouchers of the
    // same directory (NATURE 1); cached updates.
    Query Pieces;
    // One voucher, through which it is billed or released.
    Query Piece;
    // The directory of the invoice; calculated eDevise, ePort.
    Query Repertoire;
    // Services offered on the lines, clients offered.
    Query PX, CX;
    // The directories offered in the header (their number text, client code and name).
    Query Dirs;
    // The current service's price in every price list; calculated HT and TTC.
    Query Prix;
    // The existing line of a service on the current invoice.
    Query InfosBL;
    Query MaxNumero;
    // The distinct RL of the invoice's lines.
    Query Line;
    // The criteria of the list: CLIENT, BOF, EOF, PX (a service).
    MemTable Criteria;
    // The three suffixes, and the scratch row (SUPP chosen for a new invoice, PRODUIT picked on
    // the entry row).
    MemTable Supp, Codes;

    // ---- state
    int Exercice = 2147483647;
    std::optional<int64_t> CurrentDocument;
    bool Ready = false;
    // The document print dialog is showing (it may always mark the invoice printed).
    bool printing = false;

    // ---- operations
    // Opens the small lists and the criteria; the list itself opens with the fiscal year.
    void open();
    // Shows another fiscal year: BOF and EOF become its bounds, the list is rebuilt once.
    void SetExercice(int year);
    // Rebuilds the list from the criteria; CurrentDocument is cleared.
    void FindCriteria();
    // MAX(NUMERO) + 1 of the fiscal year shown (suffixes ignored); 1 for the first invoice.
    int64_t NextDocument();
    // Starts a new invoice dated the working date.
    void NewInvoice();
    // Posts the header: a new one takes `numero` when positive (else NextDocument) and
    // `suffixe`; CurrentDocument becomes its CODE.
    void PostFacture(int64_t numero, int suffixe);
    void PostFacture();  // with the number typed and the suffix chosen: none and Codes.SUPP
    void OpenDetails();
    void OpenEcheances();
    void OpenPrix();
    // The edit permission of the current header: 0, 1 (another user's) or 2 (delay expired).
    int CanBL();
    // Posts the line being edited (never the entry row) and reads the header again.
    void PostDBL();
    // Deletes the current line after the question.
    void DeleteLine();
    // Deletes the current invoice (its lines first, through DELETELINES).  False when the
    // user said no.
    bool DeleteInvoice();
    // Reads the current header again (its totals), keeping the lines where they are.
    void RereadHeader();
    // TotalTTC of the current header: MHT + MTVA + TIMBRE - REMISE + DEBOURS, exactly.
    Decimal TotalTTC() const;
    static Decimal TotalTTC(const DataSet& header);

    // The client picked: the invoice takes the client's price list.
    void ClientPicked();
    // The client's balance (MOUVEMENT) read from the folder; 0 without client.
    Decimal ClientBalance();
    // True when the invoice's lines hold nothing but the entry row and none of them is tied
    // to a credit note or another document: its client may change.
    bool ClientChangeable();

    // ---- line entry (the editors of the window, read as they are)
    struct LineEntry {
        Decimal qte, price, discount, rate;
        int64_t service = 0;       // the service picked on the entry row (0: none)
        int discountKind = 0;      // its TREMISE
        bool ttc = false;          // prices typed with tax
        bool rateWritable = false;  // the VAT editor is shown and TVA may be written
    };
    enum class Confirm {
        Moved,         // nothing to store: only the move
        Posted,        // the line was stored
        BadQuantity,   // quantity 0 or below (the window beeps and focuses the quantity)
        Stopped,       // the user stopped (zero price refused, or the service twice)
    };
    // ConfirmBL without its move: checks the client, reads the values, posts the header, asks
    // the questions, stores the line.  Raises the French message of a refusal.
    Confirm ConfirmLine(LineEntry e);
    // What the user chooses when a service is already on the invoice (option 11): mrYes
    // "Ajouter aux quantités", mrNo "Modifier", anything else "Annuler".  The window shows
    // its own dialog; without one, the host's message box answers.
    std::function<int()> askServiceTwice;
    static const char* serviceTwiceText();

    // The price and discount proposed on the entry row for a service: its existing line on
    // the invoice, or the price procedure; a negative price shows as 0.
    struct Proposal {
        Decimal qte, price, discount, rate;
        bool existing = false;
    };
    Proposal ProposeService(int64_t service);

    // The invoice discount: `amount` spread over the service lines.  Nothing for a negative
    // amount or one not below MHT.  Returns false when nothing was done.
    bool AffecterRemise(Decimal amount);
    bool CanAffecterRemise();
    // Raises (or lowers, rate < 0) every unit price by `rate` percent.
    void PlusMoinsPrix(int rate);
    // Checks that prices may change (raises "Modification impossible." otherwise).
    void CheckPlusMoinsPrix();
    // A comment line with `text`; nothing for a blank text or without an invoice.
    bool InsertComment(const std::string& text);
    // Swaps the current line with the previous (-1) or next (+1) one.
    void MoveLine(int direction);

    // ---- vouchers
    void AddPiece();
    void DeletePiece();
    // Bills every unbilled voucher of the list that the database accepts.  The refusals: how
    // many, and the translated message of the first.
    struct BillingReport {
        int billed = 0, refused = 0;
        std::string firstRefusal;
    };
    BillingReport AddAllDebt();
    // Tells the user how many vouchers were refused and why (nothing when none was).
    void ReportBilling(const BillingReport& r);

    // Price of a price list (the Prix current row) for the price editor: Arrondir(HT, DECPRIX),
    // with `rate` applied when `ttc`.  Empty when the price may not be applied (special
    // prices, or no value).
    std::optional<Decimal> PriceOfList(const Decimal& rate, bool ttc);
    // The client of the invoice has special prices (GRILLE = 1).
    bool ClientHasSpecialPrices();

    // The header's mode: a user whose prices are hidden (right 108) sees no amount.
    static bool PricesHidden();
    static bool DiscountsForbidden();  // right 107 for a user other than the administrator

    int decimals();  // ENTREPRISE.DECPRIX

private:
    void declareHeader();
    void declareLines();
    void declareOthers();
    void calcHeader(DataSet& ds);
    void calcLine(DataSet& ds);
    // Edits every service line of the invoice in turn with `change`, posting each, then reads
    // the header again.
    void changeServiceLines(const std::function<void()>& change);
    bool isEntryRow() const;
    void writePiece(int64_t code, const Value& document);
    bool typedNumberPending_ = false;
};

}  // namespace nav
