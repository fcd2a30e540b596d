/*
 * A client-payment data frame: lookup lists (clients, registers, payment modes, states), the
 * payments of the criteria (`Payment`), the details of the current payment (`Lines`) and the open
 * documents of its client (`Documents`, changed in memory only). The hooks on `Payment` keep
 * `Lines` open on the current payment's CODE, remembered in `detailsOf_`. Any change to a detail
 * first posts the payment through `PostParent`, then posts the detail through `PostDetail`, then
 * reads the payment row again with `rereadPayment` so that the folder's REGLEMENT is shown. A
 * change to a criterion field runs `FindCriteria` again.
 */
#include "treasury/pc_data.h"

#include "core/helpers.h"
#include "data/dm.h"
#include "data/period.h"
#include "data/errors.h"

namespace nav {

namespace {

// The "none" marker, used both for the fiscal year and for the client.
constexpr int64_t kNone = 2147483647;

// A null amount counts as 0, and every amount is scaled to 4 decimals so that sums and comparisons
// all use one scale.
Decimal dec(const Value& v) { return v.isNull() ? Decimal(0, 4) : v.toDecimal().rescaled(4); }

const Decimal kZero(0, 4);

// Reads the row of `code` in a frame's list again, the list's current row kept.
void rereadRow(Query& list, const Value& code) {
    // A list that is closed or being edited is left alone, and so is a null code.
    if (code.isNull() || !list.active() || list.editing()) return;
    const int row = list.findRow("CODE", code);
    if (row < 0) {
        // A row made since the list was read.
        list.refresh();
        return;
    }
    const int current = list.recNo();
    list.moveTo(row);
    list.refreshRecord();
    // The current row is restored only if it still exists after the reread.
    if (current >= 0 && current < list.recordCount()) list.moveTo(current);
}

}  // namespace

const char* const TDataPC::kWrongDocument =
    "Vous ne pouvez pas affecter ce document à ce règlement.\r"
    "Assurez vous que le document existe et appartient au présent client";

TDataPC::TDataPC(TDM& dm) : DataFrame(dm) {
    // The lock settings are read again each time they are needed.
    locks = [this] { return SessionLocks(this->dm()); };
    declare(CX, "CX", JoinSqlLines({"SELECT CODE,", "PRINCIPAL,", "RSOUNOM,", "MOUVEMENT", "FROM CLIENTS", "WHERE FRCLT IN (0, 1)"}));
    CX.readOnly = true;
    CX.setLabel("PRINCIPAL", "Code");
    CX.setLabel("RSOUNOM", "Nom ou raison sociale");
    CX.setLabel("MOUVEMENT", "Solde");
    CX.addIndex("PRINCIPAL", "PRINCIPAL", true);
    CX.addIndex("RSOUNOM", "RSOUNOM", true);
    CX.setIndexName("RSOUNOM");
    declare(CB, "CB", JoinSqlLines({"SELECT *", "FROM CB"}));
    CB.readOnly = true;
    CB.addField("CODE", FieldType::Integer).visible = false;
    CB.addField("LABEL", FieldType::String, 100).displayLabel = "Libellé";
    AddMoneyField(CB, "SOLDE", "Solde");
    CB.addIndex("LABEL", "LABEL", true);
    CB.setIndexName("LABEL");
    declare(MP, "MP", JoinSqlLines({"SELECT CODE, MPAIEMENT", "FROM MP"}));
    MP.readOnly = true;
    MP.setLabel("MPAIEMENT", "Mode de règlement");
    MP.addIndex("MPAIEMENT", "MPAIEMENT", true);
    MP.setIndexName("MPAIEMENT");
    declare(Etats, "Etats");
    Etats.addField("CODE", FieldType::Integer).visible = false;
    Etats.addField("LIBELLE", FieldType::String, 100).displayLabel = "Etat";

    declarePayment();
    declareLines();
    declareDocuments();

    declare(Criteria, "Criteria");
    for (auto [name, type] : {std::pair{"BOF", FieldType::Date}, std::pair{"EOF", FieldType::Date},
                              std::pair{"TX", FieldType::Integer}, std::pair{"CAISSE", FieldType::Integer}}) {
        Field& f = Criteria.addField(name, type);
        // Each criterion change posts the criteria row and searches again. The flag stops nested
        // changes from searching during that work, and it also silences the changes made by `open`
        // and `SetExercice`.
        f.onChange = [this](Field&) {
            if (settingCriteria_) return;
            ScopedFlag busy(settingCriteria_);
            if (Criteria.editing()) Criteria.post();
            FindCriteria();
        };
    }
}

void TDataPC::declarePayment() {
    declare(Payment, "Payment", "");
    // NATURE=0 keeps the client payments only.
    Payment.SqlTemplate = {"SELECT *",      "FROM PAYMENT", "WHERE (OPDATE BETWEEN :BOF AND :EOF)",
                           "AND   (NATURE=0)", "!TX",        "AND   (TX=:TX)",
                           "!TX",           "!CAISSE",      "AND   (CAISSE=:CAISSE)",
                           "!CAISSE"};
    Payment.setUpdateTable("PAYMENT");
    Payment.setKeyFields("CODE");
    // The list's columns in the grid's order, then the others.
    Payment.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    Payment.addField("NUMERO", FieldType::Integer).displayLabel = "N°";
    Field& amount = AddMoneyField(Payment, "MONTANT", "Montant");
    amount.displayFormat = ",0.00";
    amount.defaultValue = Value(Decimal(0, 4));
    // An amount typed with more decimals than the folder keeps is refused, not rounded.
    amount.exactDecimals = true;
    // MONTANT minus REGLEMENT, computed in `calcPayment`.
    Field& free = Payment.addCalcField("notaffected", FieldType::Decimal, 0, 4);
    free.displayLabel = "Montant non affecté";
    free.displayFormat = ",0.00";
    Payment.addCalcField("eClient", FieldType::String, 200).displayLabel = "Client";
    Payment.addField("OBSERVATION", FieldType::String, 100).displayLabel = "Informations sur l'opération";
    Payment.addCalcField("eCaisse", FieldType::String, 100).displayLabel = "Entité mouvementée";
    Payment.addCalcField("eEtat", FieldType::String, 30).displayLabel = "Etat";
    for (auto [name, type, label] :
         {std::tuple{"CODE", FieldType::Integer, "Code"}, std::tuple{"NATURE", FieldType::SmallInt, "Nature"},
          std::tuple{"EXERCICE", FieldType::Integer, "Exercice"}, std::tuple{"SERIE", FieldType::Integer, "Série"},
          std::tuple{"CHARGE", FieldType::Integer, "Débours"}, std::tuple{"TX", FieldType::Integer, "Client"},
          std::tuple{"DATEVALEUR", FieldType::Timestamp, "Date de valeur"},
          std::tuple{"CAISSE", FieldType::Integer, "Mouvementé en"}, std::tuple{"MP", FieldType::Integer, "Mode de règlement"},
          std::tuple{"ETAT", FieldType::SmallInt, "Etat du règlement"},
          std::tuple{"COMMERCIAL", FieldType::Integer, "Etabli par"}}) {
        Field& f = Payment.addField(name, type);
        f.displayLabel = label;
        f.visible = false;
    }
    for (auto [name, label] : {std::pair{"REGLEMENT", "Montant affecté"}, std::pair{"AVANCE", "Avance"}}) {
        Field& f = AddMoneyField(Payment, name, label);
        f.visible = false;
        f.defaultValue = Value(Decimal(0, 4));
    }
    // The folder keeps these: never sent back.
    for (const char* name : {"EXERCICE", "SERIE", "CHARGE", "REGLEMENT", "AVANCE"}) Payment.fieldByName(name).readOnly = true;
    Payment.fieldByName("NATURE").defaultValue = Value(0);
    SetPaymentDefaults(dm(), Payment, "MP");
    Payment.onCalcFields = [this](DataSet& ds) { calcPayment(ds); };

    // The checks run in this order: a date, a date within the fiscal year, an amount (null becomes
    // 0) that is not negative, the lock and closed-period checks when a stored payment is edited,
    // and then NATURE and CODE filled when missing. A date in another year than `Exercice` is
    // refused with the date focused.
    Payment.beforePost = [this](DataSet& ds) {
        if (ds["OPDATE"].isNull()) {
            focusField(ds, "OPDATE");
            throw DbMessage(kPaymentNoDate);
        }
        const std::optional<Date> d = ds["OPDATE"].toDate();
        if (d && Exercice != kNone && d->year() != Exercice) {
            focusField(ds, "OPDATE");
            throw DbMessage("La date du règlement doit appartenir à l'exercice " + std::to_string(Exercice) + ".");
        }
        if (ds["MONTANT"].isNull()) ds.fieldByName("MONTANT").setValue(Value(kZero));
        if (dec(ds["MONTANT"]) < kZero) {
            focusField(ds, "MONTANT");
            throw DbMessage("Le montant d'un règlement ne peut pas être négatif.");
        }
        if (ds.state() == DataSetState::Edit) {
            if (CanRG() != 0) throw DbMessage(kPaymentEditRefused);
            CheckClosedPeriod(locks(), LockedDocumentOf(ds, false));
        }
        if (ds["NATURE"].isNull()) ds.fieldByName("NATURE").setValue(Value(0));
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(this->dm().NextId(1)));
    };
    Payment.afterPost = [this](DataSet& ds) {
        (void)ds;
        // The client's and the register's rows are read again, because posting changes their
        // balances. A new payment gets its CODE only now, so its details are opened here.
        rereadRows(Payment["TX"], Payment["CAISSE"]);
        if (Payment["CODE"] != detailsOf_) OpenDetails(Payment["CODE"]);
    };
    Payment.beforeDelete = [this](DataSet&) {
        if (CanRG() != 0) throw DbMessage(kPaymentDeleteRefused);
    };
    // After a cancelled insert, the details follow the row the list came back to.
    Payment.afterCancel = [this](DataSet&) { OpenDetails(hasPayment() ? Payment["CODE"] : Value()); };
    Payment.afterScroll = [this](DataSet& ds) {
        // While inserting, the scroll leaves the details alone, because `NewPayment` has already
        // emptied them.
        if (ds.state() == DataSetState::Insert) return;
        const Value code = ds.recNo() >= 0 ? ds["CODE"] : Value();
        if (code != detailsOf_) OpenDetails(code);
    };
}

void TDataPC::declareLines() {
    declare(Lines, "Lines", JoinSqlLines({"SELECT *", "FROM DETAILS_C", "WHERE PARENT=:PARENT"}));
    Lines.setUpdateTable("DETAILS_C");
    Lines.setKeyFields("PARENT;DOCUMENT;NUMERO;ECHEANCE");
    Lines.addCalcField("eNature", FieldType::String, 100).displayLabel = "Opération";
    Lines.addCalcField("eNumero", FieldType::String, 300).displayLabel = "Observations/ Documents justificatifs";
    Lines.addCalcField("eECHEANCE", FieldType::Integer).displayLabel = "Echéance";
    Field& amount = AddMoneyField(Lines, "MONTANT", "Montant");
    amount.displayFormat = ",0.00";
    amount.exactDecimals = true;
    for (const char* name : {"PARENT", "DOCUMENT", "NUMERO", "ECHEANCE"}) Lines.addField(name, FieldType::Integer).visible = false;
    // A new detail gets instalment 0 unless one is set.
    Lines.fieldByName("ECHEANCE").defaultValue = Value(0);
    Lines.onCalcFields = [this](DataSet& ds) { calcLine(ds); };
    // A refused detail post is handled by postLine; a change another workstation is making to
    // the same document is waited for and tried again.
    Lines.onPostError = [](DataSet& ds, const std::exception& e, ErrorAction& action) {
        // Only a concurrent update is retried, and only while retries remain. Any other error
        // fails the post, and `PostDetail` handles it.
        action = ConcurrentUpdate(e.what()) && !ds.retriesExhausted() ? ErrorAction::Retry : ErrorAction::Fail;
    };
}

void TDataPC::declareDocuments() {
    // Cached updates keep allocations in memory; `OpenDocuments` drops them with `cancelUpdates`
    // before reading again.
    Documents.setCachedUpdates(true);
    // HAVING keeps only the documents whose summed PAYMENT and TTC still differ.
    declare(Documents, "Documents",
            JoinSqlLines({"SELECT TDOCUMENT,", "LINE,", "MEMO,", "DOF,", "ECHEANCE,", "NUMERO,", "SUFFIXE,",
                          "SUM(PAYMENT) AS PAYMENT,", "SUM(TTC) AS TTC", "FROM DEBT_CX(:CLIENT)", "GROUP BY 1, 2, 3, 4, 5, 6, 7",
                          "HAVING SUM(PAYMENT-TTC)<>0"}));
    // Changed in memory only: the allocations are the details'.
    Documents.setUpdateTable("DEBT_CX");
    Documents.addCalcField("eDocument", FieldType::String, 100).displayLabel = "Document";
    Documents.addCalcField("ENUMERO", FieldType::String, 300).displayLabel = "Numéro";
    Documents.addCalcField("EECHEANCE", FieldType::Integer).displayLabel = "Echéance";
    Documents.addField("MEMO", FieldType::String, 300).displayLabel = "N° d'origine";
    Documents.addField("DOF", FieldType::Timestamp).displayLabel = "Date";
    AddMoneyField(Documents, "TTC", "Montant").displayFormat = ",0.00";
    AddMoneyField(Documents, "PAYMENT", "Recouvrement").displayFormat = ",0.00";
    Field& solde = Documents.addCalcField("Solde", FieldType::Decimal, 0, 4);
    solde.displayLabel = "A régler";
    solde.displayFormat = ",0.00";
    for (const char* name : {"TDOCUMENT", "LINE", "ECHEANCE", "NUMERO", "SUFFIXE"})
        Documents.addField(name, FieldType::Integer).visible = false;
    Documents.addIndex("DOF", "DOF;NUMERO;SUFFIXE");
    Documents.setIndexName("DOF");
    Documents.onCalcFields = [this](DataSet& ds) { calcDocument(ds); };
}

// ---------------------------------------------------------------- lists and criteria

void TDataPC::open() {
    // The states exist in memory only and are filled once.
    if (!Etats.active()) {
        Etats.open();
        Etats.appendRow({Value(0), Value("Payé")});
        Etats.appendRow({Value(1), Value("Instance")});
        Etats.appendRow({Value(2), Value("Impayé/ Rejeté")});
    }
    if (!Criteria.active()) {
        Criteria.open();
        // The criteria row is added under the flag so that adding it does not search before the
        // year is known.
        ScopedFlag busy(settingCriteria_);
        Criteria.appendRow({});
    }
    RefreshLists();
    // Loading the year sets the criteria bounds, and that runs the first search.
    LoadExercice();
}

void TDataPC::RefreshLists() {
    TDM& d = dm();
    // The shared queries and the frame's own copies are all refreshed.
    for (Query* q : {&d.CX, &d.Caisses, &d.Caisse, &d.CB, &d.MP, &CX, &CB, &MP}) d.RefreshQuery(*q);
}

void TDataPC::LoadExercice() {
    const int year = dm().fiscalYear();
    // The search runs again only when the fiscal year changes.
    if (year > 0 && year != Exercice) SetExercice(year);
}

void TDataPC::SetExercice(int year) {
    Exercice = year;
    {
        ScopedFlag busy(settingCriteria_);
        // Setting both bounds under the flag keeps the search to the one call that follows.
        SetYearBounds(Criteria, year, dm().folderStart());
    }
    FindCriteria();
}

void TDataPC::FindCriteria() {
    // Without an active criteria row or a fiscal year there is no search.
    if (!Criteria.active() || Criteria.isEmpty() || Exercice == kNone) return;
    if (Payment.editing()) Payment.cancel();
    // After a new search no payment counts as just made, so under an immediate lock only a new
    // payment stays open.
    LastDocument = kNoLastDocument;
    Numero = 0;
    runCriteria(Criteria, Payment, {}, true);
    OpenDetails(hasPayment() ? Payment["CODE"] : Value());
    if (Documents.active()) OpenDocuments();
}

void TDataPC::OrderByNumber(bool byNumber) { Payment.setIndexName(byNumber ? "NUMERO" : "OPDATE"); }

bool TDataPC::LocateNumero(int64_t numero) {
    if (!Payment.active()) return false;
    if (Payment.editing()) Payment.cancel();
    OrderByNumber(true);
    // Returns whether a payment with that number was found; the list is then ordered by number.
    return Payment.locate("NUMERO", Value(numero));
}

// True on a stored current row, and also during an insert or edit when no row is current.
bool TDataPC::hasPayment() const { return Payment.active() && (Payment.recNo() >= 0 || Payment.editing()); }

// ---------------------------------------------------------------- the payment

void TDataPC::NewPayment() {
    // A second insert does nothing. A pending edit is posted first; if that post throws, no new
    // payment is made.
    if (Payment.state() == DataSetState::Insert) return;
    if (Payment.editing()) Payment.post();
    Payment.append();
    // The new payment's date is the working date at midnight.
    Payment.fieldByName("OPDATE").setValue(Value(Timestamp{dm().WorkingDate(), Time{}}));
    // The number is only proposed here; `PostParent` writes it. Without a year yet, the folder's
    // fiscal year is used.
    Numero = dm().NextNumber(1, Exercice == kNone ? dm().fiscalYear() : Exercice, std::nullopt);
    OpenDetails(Value());
    if (Documents.active()) OpenDocuments();
    focusField(Payment, "MONTANT");
}

bool TDataPC::PostParent(int64_t numero) {
    // With nothing being edited there is nothing to post, and the result is true.
    if (!Payment.active() || !Payment.editing()) return true;
    const bool inserting = Payment.state() == DataSetState::Insert;
    if (Payment["OPDATE"].isNull()) {
        focusField(Payment, "OPDATE");
        throw DbMessage(kPaymentNoDate);
    }
    if (!inserting) CheckClosedPeriod(locks(), LockedDocumentOf(Payment, false));
    if (inserting) {
        // A typed number equal to the proposed one is not checked. Any other number is checked
        // against the year of the payment's date. For example, with 15 proposed, typing 15 posts
        // at once and typing 12 is refused if 12 exists.
        if (numero > 0 && numero != Numero) {
            const std::optional<Date> d = Payment["OPDATE"].toDate();
            const int year = d ? d->year() : Exercice;
            if (dm().NumberExists(1, year, std::nullopt, numero)) {
                focusField(Payment, "NUMERO");
                throw DbMessage(kPaymentNumberTaken);
            }
        }
        // With no number typed, the payment is stored with number 0.
        Payment.fieldByName("NUMERO").setValue(Value(numero > 0 ? numero : int64_t(0)));
        if (Payment["CODE"].isNull()) Payment.fieldByName("CODE").setValue(Value(dm().NextId(1)));
    }
    Payment.post();
    if (inserting) {
        // Remembering the new CODE keeps this payment open to its author under an immediate lock.
        LastDocument = Payment["CODE"].toInt();
        Numero = 0;
    }
    return true;
}

bool TDataPC::Save(int64_t numero, bool checkReferences) {
    if (!hasPayment()) return true;
    // The references are checked only when the box is ticked and something is being posted.
    // Declining the question returns false with nothing posted.
    if (checkReferences && Payment.editing()) {
        SameReferences r;
        r.side = PaymentSide::Client;
        r.thirdParty = Payment["TX"];
        r.observation = Payment["OBSERVATION"].toText();
        r.year = Exercice == kNone ? dm().fiscalYear() : Exercice;
        if (Payment.state() != DataSetState::Insert && !Payment["CODE"].isNull()) r.exceptCode = Payment["CODE"].toInt();
        if (!ConfirmSameReferences(dm(), r)) return false;
    }
    PostParent(numero);
    // The warning compares MONTANT with the REGLEMENT of the row just posted.
    InformIfNotExhausted(host(), dec(Payment["MONTANT"]), dec(Payment["REGLEMENT"]));
    return true;
}

int TDataPC::CanRG() { return nav::CanRG(locks(), Payment, LastDocument); }

bool TDataPC::CheckEdit() {
    if (!hasPayment()) return false;
    // A payment being inserted is always open; a stored one must pass the lock check.
    if (Payment.state() != DataSetState::Insert && CanRG() != 0) throw DbMessage(kPaymentEditRefused);
    return true;
}

bool TDataPC::DeletePayment() {
    // An unposted new payment is dropped without a question.
    if (Payment.state() == DataSetState::Insert) {
        Payment.cancel();
        return true;
    }
    if (!hasPayment()) return false;
    if (!confirm(kPaymentDeleteQuestion)) return false;
    // Cancelling first makes the lock check see the stored row.
    if (Payment.editing()) Payment.cancel();
    if (CanRG() != 0) throw DbMessage(kPaymentDeleteRefused);
    // The client and register are copied before the row goes away.
    const Value client = Payment["TX"], caisse = Payment["CAISSE"];
    // The folder deletes the details with the payment: its documents are due again.
    Payment.remove();
    rereadRows(client, caisse);
    OpenDetails(hasPayment() ? Payment["CODE"] : Value());
    if (Documents.active()) OpenDocuments();
    return true;
}

// Zero when there is no payment.
Decimal TDataPC::NotAffected() const {
    if (!hasPayment()) return kZero;
    return dec(Payment["MONTANT"]) - dec(Payment["REGLEMENT"]);
}

Decimal TDataPC::ClientBalance() {
    if (!hasPayment()) return kZero;
    const Value& client = Payment["TX"];
    // Zero when the payment has no client, or the client is the "none" marker.
    if (client.isNull() || client.toInt() == kNone) return kZero;
    return dm().ThirdPartyBalance(client);
}

void TDataPC::rereadPayment() {
    // Only a stored row that is not being edited is read again. Reading it brings the REGLEMENT
    // the folder computed.
    if (Payment.active() && Payment.recNo() >= 0 && !Payment.editing()) Payment.refreshRecord();
    if (hasPayment()) rereadRows(Payment["TX"], Payment["CAISSE"]);
}

void TDataPC::rereadRows(const Value& client, const Value& caisse) {
    rereadRow(CX, client);
    rereadRow(CB, caisse);
}

// ---------------------------------------------------------------- details and documents

void TDataPC::OpenDetails(const Value& line) {
    Lines.close();
    Lines.setParam("PARENT", line.isNull() ? Value(-1) : line);
    // Details appended later get this payment as their parent by default.
    Lines.fieldByName("PARENT").defaultValue = line;
    Lines.open();
    // Remembering the code lets the hooks avoid reopening the same details.
    detailsOf_ = line;
}

void TDataPC::OpenDocuments() {
    // Allocations made in memory are dropped before the documents are read again.
    if (Documents.active() && Documents.updatesPending()) Documents.cancelUpdates();
    Documents.close();
    const Value client = hasPayment() ? Payment["TX"] : Value();
    const bool known = !client.isNull() && client.toInt() != kNone;
    if (known) {
        // The numbers of the client's invoices and credit notes, read once for the list.
        dm().connect();
        // Each invoice's text is its NUMERO, then the suffix word if there is one, then "/" and
        // EXERCICE. For example, NUMERO 37 with no suffix word and EXERCICE 8 gives "37/8". Credit
        // notes get the same form without a suffix, keyed under kind 5.
        for (const auto& r : dm().CCE().queryRows("SELECT CODE, NUMERO, SUFFIXE, EXERCICE\rFROM BL\rWHERE CLIENT=?", {client})) {
            const std::string w = SuffixWord(int(r[2].toInt()));
            texts_[{4, r[0].toInt()}] = r[1].toText() + (w.empty() ? "" : " " + w) + "/" + r[3].toText();
        }
        for (const auto& r : dm().CCE().queryRows("SELECT CODE, NUMERO, EXERCICE\rFROM RL\rWHERE CLIENT=?", {client}))
            texts_[{5, r[0].toInt()}] = r[1].toText() + "/" + r[2].toText();
    }
    // An unknown client is read as -1.
    Documents.setParam("CLIENT", known ? client : Value(-1));
    Documents.open();
}

void TDataPC::PrepareDocuments(int64_t numero) {
    // The "Instances" tab needs a payment with a client.
    if (!hasPayment()) throw DbMessage("Aucun règlement n'est sélectionné.");
    const Value& client = Payment["TX"];
    if (client.isNull() || client.toInt() == kNone) {
        focusField(Payment, "TX");
        throw DbMessage("Le champ client doit être renseigné.");
    }
    // The payment is posted first, so its details have a stored parent before any allocation.
    PostParent(numero);
    OpenDocuments();
}

void TDataPC::PostDetail() {
    std::string text;
    const bool inserting = Lines.state() == DataSetState::Insert;
    try {
        Lines.post();
        return;
    } catch (const Abort&) {
        throw;
    } catch (const std::exception& e) {
        text = e.what();
    }
    // Only an insert is merged. For example, if the existing line holds 100 and 40 was being
    // inserted, the line becomes 140, posted by a recursive call. If that line cannot be found,
    // the post stops with Abort.
    if (text.find("PK_") != std::string::npos && inserting) {
        // The same document and instalment has a line already (made on another workstation
        // since the details were read): the amount goes to that line.
        const std::vector<Value> keys = {Lines["DOCUMENT"], Lines["NUMERO"], Lines["ECHEANCE"]};
        const Decimal amount = dec(Lines["MONTANT"]);
        Lines.cancel();
        OpenDetails(detailsOf_);
        if (!Lines.locate({"DOCUMENT", "NUMERO", "ECHEANCE"}, keys)) throw Abort();
        Lines.edit();
        Lines.fieldByName("MONTANT").setValue(Value(dec(Lines["MONTANT"]) + amount));
        PostDetail();
        return;
    }
    if (text.find("R4") != std::string::npos) throw DbMessage(kWrongDocument);
    // The folder's other refusals (above the payment, above what the document owes, a closed
    // period) are told as any other refusal; the post stops there.
    const std::string message = TranslateDbError(&Lines, false, text);
    throw DbMessage(message.empty() ? text : message);
}

TDataPC::Allocation TDataPC::Allocate(int64_t numero) {
    if (!Documents.active() || Documents.recNo() < 0 || !hasPayment()) return Allocation::Nothing;
    // The document's keys are kept because posting the payment may move the documents' current
    // row.
    const std::vector<Value> keys = {Documents["TDOCUMENT"], Documents["LINE"], Documents["ECHEANCE"]};
    // 1. The payment first.
    PostParent(numero);
    // The lock is checked only after the payment has been posted.
    if (CanRG() != 0) throw DbMessage(kPaymentEditRefused);
    // The payment moved (the documents were read again): the document clicked is found again.
    if (!(Documents.recNo() >= 0 && Documents["TDOCUMENT"] == keys[0] && Documents["LINE"] == keys[1] &&
          Documents["ECHEANCE"] == keys[2]) &&
        !Documents.locate({"TDOCUMENT", "LINE", "ECHEANCE"}, keys))
        return Allocation::Nothing;
    // 2. What the document still owes, within what the payment has left; a credit note whole.
    const Decimal solde = dec(Documents["Solde"]);
    Decimal amount = solde;
    // A positive amount owed is capped by what the payment has left and never goes below 0. A
    // negative one (a credit note) is taken whole. For example, 300 owed with 120 left gives 120,
    // and 300 owed with -5 left gives 0, so nothing is allocated.
    if (kZero < solde) {
        const Decimal left = NotAffected();
        if (left < amount) amount = left;
        if (amount < kZero) amount = kZero;
    }
    // 3.
    if (amount == kZero) return Allocation::Nothing;
    amount = amount.rescaled(4);
    // 4. The detail of that document and instalment.
    if (Lines.locate({"DOCUMENT", "NUMERO", "ECHEANCE"}, keys)) {
        Lines.edit();
        Lines.fieldByName("MONTANT").setValue(Value(dec(Lines["MONTANT"]) + amount));
    } else {
        Lines.append();
        Lines.fieldByName("PARENT").setValue(Payment["CODE"]);
        Lines.fieldByName("DOCUMENT").setValue(keys[0]);
        Lines.fieldByName("NUMERO").setValue(keys[1]);
        // A null instalment is stored as 0.
        Lines.fieldByName("ECHEANCE").setValue(keys[2].isNull() ? Value(0) : keys[2]);
        Lines.fieldByName("MONTANT").setValue(Value(amount));
    }
    try {
        PostDetail();
    } catch (...) {
        // Nothing of a refused allocation stays on the screen.
        if (Lines.editing()) Lines.cancel();
        rereadPayment();
        throw;
    }
    // 5. The open document in memory; paid in full, it leaves the list.
    Documents.edit();
    Documents.fieldByName("PAYMENT").setValue(Value(dec(Documents["PAYMENT"]) + amount));
    Documents.post();
    // For example, with TTC 300 and PAYMENT 180, allocating 120 makes PAYMENT 300, so the document
    // leaves the list.
    if (dec(Documents["PAYMENT"]) == dec(Documents["TTC"])) Documents.remove();
    rereadPayment();
    return Allocation::Added;
}

// The amount goes through text so that it passes the same `setAsText` checks as a typed amount.
void TDataPC::SetDetailAmount(const Decimal& amount) { SetDetailAmount(amount.rescaled(4).toString()); }

void TDataPC::SetDetailAmount(const std::string& typed) {
    // A detail being inserted, or no current detail, is ignored.
    if (!Lines.active() || Lines.recNo() < 0 || Lines.state() == DataSetState::Insert) return;
    if (CanRG() != 0) throw DbMessage(kPaymentEditRefused);
    if (!Lines.editing()) Lines.edit();
    try {
        // `setAsText` applies the field's exactDecimals rule, so an amount with too many decimals
        // is refused. The cancel restores the previous amount.
        Lines.fieldByName("MONTANT").setAsText(typed);
        PostDetail();
    } catch (...) {
        if (Lines.editing()) Lines.cancel();
        throw;
    }
    rereadPayment();
    // A new detail amount changes what the documents owe, so they are read again.
    if (Documents.active()) OpenDocuments();
}

bool TDataPC::DeleteDetail(int64_t numero) {
    if (!Lines.active() || Lines.recNo() < 0) return false;
    // A detail not yet posted is dropped without a question.
    if (Lines.state() == DataSetState::Insert) {
        Lines.cancel();
        return true;
    }
    if (!confirm(kDetailDeleteQuestion)) return false;
    // The keys are kept because posting the payment can reopen the details, which moves the
    // current line; the line is then found again by these keys.
    const std::vector<Value> keys = {Lines["DOCUMENT"], Lines["NUMERO"], Lines["ECHEANCE"]};
    PostParent(numero);
    if (CanRG() != 0) throw DbMessage(kPaymentEditRefused);
    if (!Lines.locate({"DOCUMENT", "NUMERO", "ECHEANCE"}, keys)) return false;
    Lines.remove();
    rereadPayment();
    if (Documents.active()) OpenDocuments();
    return true;
}

// ---------------------------------------------------------------- calculated fields

std::string TDataPC::documentText(const Value& kind, const Value& code) {
    // The texts are cached by kind and code, and so is an empty text for an unknown kind.
    if (kind.isNull() || code.isNull()) return {};
    const std::pair<int64_t, int64_t> key{kind.toInt(), code.toInt()};
    if (auto it = texts_.find(key); it != texts_.end()) return it->second;
    std::string text;
    switch (key.first) {
        case 0:
            dm().connect();
            // Kind 0 reads its INFOS from ANCIEN_SOLDE.
            text = dm().CCE().queryValue("SELECT INFOS\rFROM ANCIEN_SOLDE\rWHERE LINE=?", {code}).toText();
            break;
        case 4: text = dm().InvoiceNumberText(key.second); break;
        case 5: text = dm().CreditNoteNumberText(key.second); break;
        default: break;
    }
    texts_[key] = text;
    return text;
}

void TDataPC::calcPayment(DataSet& ds) {
    ds.fieldByName("notaffected").setValue(Value(dec(ds["MONTANT"]) - dec(ds["REGLEMENT"])));
    // The client's name and the register's label are looked up only while their lists are open.
    ds.fieldByName("eClient").setValue(CX.active() ? CX.lookup("CODE", ds["TX"], "RSOUNOM") : Value());
    ds.fieldByName("eCaisse").setValue(CB.active() ? CB.lookup("CODE", ds["CAISSE"], "LABEL") : Value());
    const std::string state = PaymentStateLabel(ds["ETAT"]);
    ds.fieldByName("eEtat").setValue(state.empty() ? Value() : Value(state));
}

void TDataPC::calcLine(DataSet& ds) {
    const std::string label = ClientDetailLabel(ds["DOCUMENT"]);
    ds.fieldByName("eNature").setValue(label.empty() ? Value() : Value(label));
    // The document text is left blank while a detail is being inserted.
    if (ds.state() != DataSetState::Insert) ds.fieldByName("eNumero").setValue(Value(documentText(ds["DOCUMENT"], ds["NUMERO"])));
    const int64_t e = ds["ECHEANCE"].toInt();
    ds.fieldByName("eECHEANCE").setValue(e > 0 ? Value(e) : Value());
}

void TDataPC::calcDocument(DataSet& ds) {
    ds.fieldByName("Solde").setValue(Value(dec(ds["TTC"]) - dec(ds["PAYMENT"])));
    const std::string label = ClientDocumentLabel(ds["TDOCUMENT"]);
    ds.fieldByName("eDocument").setValue(label.empty() ? Value() : Value(label));
    const Value& kind = ds["TDOCUMENT"];
    // Kind 0 shows its MEMO. Other kinds look up their text by LINE.
    ds.fieldByName("ENUMERO").setValue(kind.toInt() == 0 ? ds["MEMO"] : Value(documentText(kind, ds["LINE"])));
    // Instalment 1 is an instalment too (the part no instalment covers is 0).
    const int64_t e = ds["ECHEANCE"].toInt();
    ds.fieldByName("EECHEANCE").setValue(e > 0 ? Value(e) : Value());
}

}  // namespace nav
