// The frame of the client payments (TDataPC): money received from a client into a cash
// register or bank account (PAYMENT, NATURE 0), and its details (DETAILS_C) allocating it to
// the client's open documents: invoices and their instalments, credit notes, the opening
// balance.  The folder database keeps the payment's allocated total REGLEMENT and AVANCE, the
// client's balance and the registers' balances, and refuses an allocation above the payment or
// above what the document still owes (docs/ledger.md); the frame re-reads them after each change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "core/dataset.h"
#include "data/frame.h"
#include "data/rules.h"
#include "sqltools/criteria.h"
#include "treasury/payments_data.h"

namespace nav {

class TDataPC : public DataFrame {
public:
    explicit TDataPC(TDM& dm);

    // ---- data sets
    // The client payments of the period and criteria (list and header), ordered OPDATE;NUMERO
    // or NUMERO;OPDATE; calculated notaffected, eClient, eCaisse, eEtat.
    TzeFDQuery Payment;
    // The details of the current payment; calculated eNature, eNumero, eECHEANCE.
    Query Lines;
    // The client's open documents (DEBT_CX), cached: an allocation changes them in memory
    // only.  Calculated Solde, eDocument, ENUMERO, EECHEANCE.
    Query Documents;
    // The clients, the cash registers and banks (with their balance), the payment modes.
    Query CX, CB, MP;
    // The payment states offered (CODE, LIBELLE).
    MemTable Etats;
    // The list criteria: BOF, EOF (dates), TX (client), CAISSE.
    MemTable Criteria;

    // ---- state
    int Exercice = 2147483647;
    // The number proposed for the payment being inserted (0: none).
    int64_t Numero = 0;
    // CODE of the last payment inserted since the list was last searched.
    int64_t LastDocument = kNoLastDocument;
    // The lock settings in force (the session's; tests may set their own).
    std::function<LockSettings()> locks;

    // ---- operations
    // Opens the lists and the criteria, and loads the working fiscal year.
    void open();
    // Reloads the shared client and register lists and the frame's own lists.
    void RefreshLists();
    void LoadExercice();
    // Shows another fiscal year: BOF and EOF become its first and last days, the list is
    // searched again.
    void SetExercice(int year);
    // Searches the list again with the criteria (pending edit cancelled, last row current).
    void FindCriteria();
    // Orders the list by number (NUMERO;OPDATE) or by date (OPDATE;NUMERO).
    void OrderByNumber(bool byNumber);
    // Moves to the payment with that number (the list ordered by number); false when none.
    bool LocateNumero(int64_t numero);

    // A new payment: MONTANT 0, dated the working date; Numero becomes the next number.
    void NewPayment();
    // Posts the payment being edited or inserted; a new one takes number `numero` (0: the
    // folder numbers it).  True.
    bool PostParent(int64_t numero);
    // Saving as the Post command does: the references (when `checkReferences`), PostParent,
    // then the information when the payment is not allocated in full.  False when the user
    // stopped at the references question.
    bool Save(int64_t numero, bool checkReferences);
    // 0 when the current payment may be changed.
    int CanRG();
    // Edit command: false when there is no current payment (the window starts a new one);
    // raises "Modification impossible." for a locked one.
    bool CheckEdit();
    // Delete command: the question, the lock check ("Suppression impossible."), the delete.
    // A new payment is only dropped.  True when something was deleted or dropped.
    bool DeletePayment();

    void OpenDetails(const Value& line);
    void OpenDocuments();
    // Before the open documents are shown: the payment needs a client and is saved first.
    void PrepareDocuments(int64_t numero);

    // The allocation of the current open document (a double-click on it).  Nothing: the
    // payment has nothing left to allocate (the window returns to the details).
    enum class Allocation { Added, Nothing };
    Allocation Allocate(int64_t numero);
    // A new amount for the current detail, posted at once.
    void SetDetailAmount(const Decimal& amount);
    // The same with the amount as typed (a text that is not an amount, or has more decimals
    // than the folder keeps, is refused with the field's French message).
    void SetDetailAmount(const std::string& typed);
    // Posts the detail being edited.  The same document and instalment on a line made
    // meanwhile: the amount is added to that line.  A refusal of the folder stops the post with
    // its message (kWrongDocument for a document of the wrong kind or of another client); the
    // detail stays in edit.
    void PostDetail();
    // Deletes the current detail after the question; false when the user said no.
    bool DeleteDetail(int64_t numero);

    // The client's balance (MOUVEMENT) read from the folder; 0 without a client.
    Decimal ClientBalance();
    // The payment's amount not allocated (MONTANT - REGLEMENT); 0 without a payment.
    Decimal NotAffected() const;
    bool hasPayment() const;

    static const char* const kWrongDocument;

private:
    void declarePayment();
    void declareLines();
    void declareDocuments();
    void calcPayment(DataSet& ds);
    void calcLine(DataSet& ds);
    void calcDocument(DataSet& ds);
    // Reads the current payment again (REGLEMENT, AVANCE), and the rows of its client and
    // register in the lists.
    void rereadPayment();
    void rereadRows(const Value& client, const Value& caisse);
    // The text of a detail's or open document's document ("Observations/ Documents
    // justificatifs", "Numéro").
    std::string documentText(const Value& kind, const Value& code);
    std::map<std::pair<int64_t, int64_t>, std::string> texts_;
    bool settingCriteria_ = false;
    Value detailsOf_;
};

}  // namespace nav
