// What client and supplier payments share: their messages, the search for another payment
// with the same references, the lock check of a payment (the payment just made in the window
// stays open under an immediate lock), the labels of the documents a payment settles, and the
// check that a payment is allocated in full.
//
// PAYMENT holds both: NATURE 0 the client payments (amounts positive), NATURE 1 the supplier
// payments (amounts stored negative).  The folder database keeps REGLEMENT (what the details
// allocate) and AVANCE (what they do not); see docs/ledger.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/dataset.h"
#include "core/value.h"
#include "data/rules.h"
#include "data/ui.h"

namespace nav {

class TDM;

enum class PaymentSide { Client, Supplier };

// No payment made in the window since the list was last searched.
constexpr int64_t kNoLastDocument = 2147483647;

// The messages and questions of the payment windows.
extern const char* const kPaymentNoDate;          // "Le champ date doit avoir une valeur."
extern const char* const kPaymentNumberTaken;     // "Le n° introduit existe déjà.\r..."
extern const char* const kPaymentDeleteRefused;   // "Suppression impossible."
extern const char* const kPaymentEditRefused;     // "Modification impossible."
extern const char* const kPaymentDeleteQuestion;  // "Êtes vous sûr de vouloir supprimer cette opération ?"
extern const char* const kDetailDeleteQuestion;   // "Êtes vous sûr de vouloir supprimer ce document ?"
extern const char* const kSameReferencesQuestion;
extern const char* const kNotExhausted;           // "Le règlement n'a pas été épuisé en entier."
// The caption of the check box that turns the search for the same references on.
extern const char* const kCheckReferencesCaption;

// Another payment of the same third party with the same references (OBSERVATION).  Client
// payments look within the fiscal year and among client payments only; supplier payments
// look in every year and among both kinds.  `exceptCode`: the payment being changed, which
// does not count.
struct SameReferences {
    PaymentSide side = PaymentSide::Client;
    Value thirdParty;
    std::string observation;  // as typed: compared trimmed; blank looks for nothing
    int year = 0;             // client payments only
    std::optional<int64_t> exceptCode;
};
// The CODE of such a payment, or nothing (blank references, no third party, none found).
std::optional<int64_t> FindSameReferences(TDM& dm, const SameReferences& r);
// Looks for such a payment and, when there is one, asks kSameReferencesQuestion: true when
// the post may go on (none found, or "&Oui").
bool ConfirmSameReferences(TDM& dm, const SameReferences& r);

// What both payment lists give a new payment, and how they order: the author (the logged-in
// user), the register and the payment mode of the user's settings (`modeColumn` of the shared
// row of agents: MP for client payments, MP_SUPPLIER for supplier payments); the orders by
// date, by number and by references.
void SetPaymentDefaults(TDM& dm, DataSet& payment, const char* modeColumn);

// The lock check of a payment (CanRG): 0 when the current payment of `payment` may be
// changed, 1 when it is locked.  Under an immediate lock (delay 0) only a new payment and
// `lastDocument`, the payment this user made last in the window, are open.
int CanRG(const LockSettings& s, const DataSet& payment, int64_t lastDocument);

// Labels of the kinds of documents a client payment settles (DETAILS_C.DOCUMENT, DEBT_CX's
// TDOCUMENT): on a detail line, and in the list of open documents.  Empty for another kind.
std::string ClientDetailLabel(const Value& kind);
std::string ClientDocumentLabel(const Value& kind);
// Labels of the kinds a supplier payment settles (DETAILS_F.DOCUMENT, PF's NATURE).
std::string SupplierDocumentLabel(const Value& kind);
// The state of a payment in the lists (ETAT 0 "Payé", 1 "Instance", 2 "Impayé"; empty else).
std::string PaymentStateLabel(const Value& state);

// True when the payment is not allocated in full (MONTANT - REGLEMENT is not 0).
bool NotExhausted(const Decimal& montant, const Decimal& reglement);
// Tells the user kNotExhausted when the payment is not allocated in full.
void InformIfNotExhausted(Ui& ui, const Decimal& montant, const Decimal& reglement);

}  // namespace nav
