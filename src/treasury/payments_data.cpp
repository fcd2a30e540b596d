/*
 * Shared helpers for the payment screens: the French messages, a lookup for an earlier payment
 * with the same third party and observation, default expressions and indexes for a payment
 * dataset, the lock test, and labels for kinds and states. FindSameReferences builds its SQL text
 * and its parameter list side by side, so the placeholders and the values stay in the same order.
 * ConfirmSameReferences asks the user only when such a payment is found.
 */
#include "treasury/payments_data.h"

#include "core/helpers.h"
#include "data/dm.h"

namespace nav {

const char* const kPaymentNoDate = "Le champ date doit avoir une valeur.";
const char* const kPaymentNumberTaken = "Le n° introduit existe déjà.\rPrière d'introduire un autre numéro";
const char* const kPaymentDeleteRefused = "Suppression impossible.";
const char* const kPaymentEditRefused = "Modification impossible.";
const char* const kPaymentDeleteQuestion = "Êtes vous sûr de vouloir supprimer cette opération ?";
const char* const kDetailDeleteQuestion = "Êtes vous sûr de vouloir supprimer ce document ?";
const char* const kSameReferencesQuestion =
    "Un règlement portant les mêmes références existe déjà.\rDésirez-vous continuer ?";
const char* const kNotExhausted = "Le règlement n'a pas été épuisé en entier.";
const char* const kCheckReferencesCaption = "Vérifier s'il existe un règlement portant les mêmes références.";

std::optional<int64_t> FindSameReferences(TDM& dm, const SameReferences& r) {
    const std::string observation = Trim(r.observation);
    // A blank observation after trimming, or no third party, leaves nothing to compare, so no
    // query runs.
    if (observation.empty() || r.thirdParty.isNull()) return std::nullopt;
    // The values go to the database as parameters, never into the statement's text.
    std::string sql = "SELECT FIRST 1 CODE\rFROM PAYMENT\rWHERE (TX=?)\rAND   (OBSERVATION=?)";
    std::vector<Value> params = {r.thirdParty, Value(observation)};
    // For a client payment the match is limited to the given year and NATURE 0; other sides search
    // every year.
    if (r.side == PaymentSide::Client) {
        sql += "\rAND   (EXERCICE=?)\rAND   (NATURE=0)";
        params.push_back(Value(int64_t(r.year)));
    }
    if (r.exceptCode) {
        sql += "\rAND (CODE<>?)";
        params.push_back(Value(*r.exceptCode));
    }
    dm.connect();
    const Value code = dm.CCE().queryValue(sql, params);
    // A null result is taken as no match.
    if (code.isNull()) return std::nullopt;
    return code.toInt();
}

bool ConfirmSameReferences(TDM& dm, const SameReferences& r) {
    if (!FindSameReferences(dm, r)) return true;
    return dm.host().messageBox(kSameReferencesQuestion, MsgType::Confirmation, mbYes | mbNo) == mrYes;
}

void SetPaymentDefaults(TDM& dm, DataSet& payment, const char* modeColumn) {
    // The expression is evaluated for each new row, so it takes the user who is current at that
    // moment.
    payment.fieldByName("COMMERCIAL").defaultExpression = [] { return Value(int64_t(session().currentUser)); };
    // The agents' row is read when the expression runs: the user may change in between.
    auto agent = [&dm](const char* column) {
        return dm.Agents.active() && !dm.Agents.isEmpty() ? dm.Agents[column] : Value();
    };
    payment.fieldByName("CAISSE").defaultExpression = [agent] { return agent("CAISSE"); };
    // modeColumn is captured as a pointer, so the caller's string must live as long as the
    // dataset.
    payment.fieldByName("MP").defaultExpression = [agent, modeColumn] { return agent(modeColumn); };
    payment.addIndex("OPDATE", "OPDATE;NUMERO");
    payment.addIndex("NUMERO", "NUMERO;OPDATE");
    payment.addIndex("OBSERVATION", "OBSERVATION;OPDATE", true);
    payment.setIndexName("OPDATE");
}

int CanRG(const LockSettings& s, const DataSet& payment, int64_t lastDocument) {
    // No lock applies to a closed dataset, or to one with no current record that is not being
    // edited.
    if (!payment.active() || (payment.recNo() < 0 && !payment.editing())) return 0;
    LockedDocument d = LockedDocumentOf(payment, !payment.editing());
    const Value& code = payment["CODE"];
    // justMade is true only for a stored row whose CODE equals lastDocument, for example CODE 120
    // with lastDocument 120; an inserting row, or a lastDocument of kNoLastDocument, never counts.
    d.justMade = !d.inserting && !code.isNull() && lastDocument != kNoLastDocument && code.toInt() == lastDocument;
    return DocumentLocked(s, d, true) ? 1 : 0;
}

namespace {

std::string labelOf(const Value& kind, std::initializer_list<const char*> labels) {
    if (kind.isNull()) return {};
    const int64_t k = kind.toInt();
    // An out-of-range kind gives "", for example 6 for the client lists or 3 for the supplier
    // list.
    if (k < 0 || k >= int64_t(labels.size())) return {};
    return *(labels.begin() + k);
}

}  // namespace

std::string ClientDetailLabel(const Value& kind) {
    return labelOf(kind, {"Règlement ancien solde", "Avance sur commande", "Avance sur livraison",
                          "BL, Vente au comptoir", "Facture", "Avoir"});
}

std::string ClientDocumentLabel(const Value& kind) {
    return labelOf(kind, {"Anc. solde", "Bon de commande - Avance commerciale", "BL, Avance commerciale",
                          "BL, Règlement", "Facture", "Avoir"});
}

std::string SupplierDocumentLabel(const Value& kind) { return labelOf(kind, {"Anc. solde", "Facture", "Débours"}); }

std::string PaymentStateLabel(const Value& state) { return labelOf(state, {"Payé", "Instance", "Impayé"}); }

// The difference is compared with zero, so a remainder either way counts; for example a reglement
// of 99.5 or of 100.5 against a montant of 100.
bool NotExhausted(const Decimal& montant, const Decimal& reglement) { return !(montant - reglement == Decimal(0, 0)); }

void InformIfNotExhausted(Ui& ui, const Decimal& montant, const Decimal& reglement) {
    if (NotExhausted(montant, reglement)) ui.messageBox(kNotExhausted, MsgType::Information, mbOK);
}

}  // namespace nav
