// Rules shared by several documents, in one place: the document lock check and the
// closed-period check (vouchers, payments), the invoice edit permission, and the completeness
// check of a client that documents run before they are made for it.  They depend on the
// session state and on the document's own fields only, so that they are tested without any
// window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "core/value.h"
#include "data/session.h"

namespace nav {

class TDM;

// What the locks of the logged-in user and of the company say, as read at the moment of the
// change.
struct LockSettings {
    int currentUser = 0;  // 1: the administrator, never locked
    // Company option "Modification des documents : Générateur uniquement" (DEFAULTS bit 18).
    bool authorOnly = false;
    // The user's delays in days (COMMERCIAUX.BLOCAGE for documents, BLOCAGE_BL for invoices):
    // empty, 0 (immediate), above 0 (after so many days), -1 (invoices: after printing).
    std::optional<int64_t> blocage, blocageBL;
    Date workingDate;
    // The company's final lock date DATEVERROUS (empty: none).
    std::optional<Date> closingDate;
};

// The document being changed, as the lock rules see it.
struct LockedDocument {
    int64_t author = 0;  // COMMERCIAL: the user who made it
    bool inserting = false;
    std::optional<Date> storedDate;  // OPDATE as stored (none while inserting)
    std::optional<Date> newDate;     // OPDATE as it will be posted
    // For the documents where an immediate lock (delay 0) still lets the user change the
    // document he has just made in this window: whether this is that document.
    bool justMade = false;
    bool printed = false;  // invoices: PRINTED = 1
};

// The document as the lock rules see it from the header record of a voucher or payment: its
// author COMMERCIAL, its stored and new OPDATE (a deletion keeps the stored one).
LockedDocument LockedDocumentOf(const DataSet& ds, bool deleting);

// The document lock check of the vouchers and payments: true when the document may not be
// changed.  `justMadeStaysOpen` selects the windows where a delay of 0 keeps the document just
// made open (charge vouchers, payments); disbursement vouchers lock every saved one.
bool DocumentLocked(const LockSettings& s, const LockedDocument& d, bool justMadeStaysOpen);
// Raises "Enregistrement verrouillé.\rLa modification, l'ajout et la suppression ne sont pas
// autorisés." when locked.
void CanBE(const LockSettings& s, const LockedDocument& d, bool justMadeStaysOpen);

// The closed-period check, before an existing document is posted: raises "Période clôturée.\r
// Les modifications sont interdites." when its stored or new date lies before the closing date.
void CheckClosedPeriod(const LockSettings& s, const LockedDocument& d);

// The invoice edit permission: 0 the invoice may be changed, 1 it belongs to another user
// (author-only option), 2 the user's delay has run out.  `printDialogShowing`: the document
// print dialog is open (it may always mark the invoice printed).
int InvoiceEditPermission(const LockSettings& s, const LockedDocument& d, bool printDialogShowing);
// The edit permission of an invoice header record (BL) for the session now: its author
// COMMERCIAL, its stored and new OPDATE, PRINTED, whether it is being inserted, and whether it
// is the invoice made last in the window (`currentDocument`).
int CanBL(TDM& dm, const DataSet& header, std::optional<int64_t> currentDocument, bool printDialogShowing);
// The messages of a refused invoice change, by permission (empty for 0).
std::string InvoiceRefusal(int permission);

// The columns of a client that the company may require (ENTREPRISE.FIELDS bits 2 to 10), in
// the order they are checked: the FIELDS bit, the column, the text that stands for no value
// (besides null and blanks), the label of the completeness check and the field's title on the
// client window (the text of the refusal when a client is saved).
struct ClientRequiredColumn {
    int bit;
    const char* column;
    const char* empty;
    const char* label;
    const char* title;
};
const std::vector<ClientRequiredColumn>& ClientRequiredColumns();
// True when the value counts as no value for that column.
bool ClientColumnEmpty(const ClientRequiredColumn& c, const Value& v);

// The completeness check of a client: the collected French text for a client whose fields
// required by the company (ENTREPRISE.FIELDS bits 2 to 10) are empty, or a prospect; empty
// when the client is complete.
std::string ClientIncompleteness(TDM& dm, int64_t client);
// Raises that text when it is not empty.
void CheckClientComplete(TDM& dm, int64_t client);

// True when a stored note (the notes memo's rich text, older rich text or plain text) shows no
// visible text: such a note is stored empty.
bool NoteIsBlank(const std::string& note);

// The lock settings of the session now (user's delays, company options, working date).
LockSettings SessionLocks(TDM& dm);

// The balance of a cash register or bank, "Nouveau solde": its opening balance REPORT plus the
// movements MOUVEMENT the folder keeps, exact.  Gives a data set over CAISSES that balance as
// its calculated field SOLDE.
void AddRegisterBalance(DataSet& registers);
// After a register, a payment or an operation changed: the shared lists of the registers
// (names, balances) that are open are read again.
void RefreshRegisterLists(TDM& dm);

}  // namespace nav
