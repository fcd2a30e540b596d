/*
 * Data module of the supplier payments of the fiscal year: Payment is the cached list the pages
 * show, and Document is the single PAYMENT row it is written through. PostParent copies an edited
 * list row into Document, posts it, then EditParent copies the stored row back and posts the list
 * row under syncing_. Amounts are negated on the way in and out, so the list shows positive sums.
 * Lines holds a payment's details and Instances the supplier's open documents. Allocate and
 * RemoveLine write one DETAILS_F row through Line, then reload Lines and refresh the list row.
 */
#include "treasury/pf_data.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/rules.h"

namespace nav {

namespace {

// Used as the parameter when no supplier or parent code is at hand; FindCriteria and checkPayment
// also skip their year-bound work while Exercice equals it.
constexpr int64_t kNone = 2147483647;
// PAYMENT.NATURE of a supplier payment; its identity and number natures.
constexpr int kSupplierPayment = 1;
constexpr int kIdNature = 2, kNumberNature = 2;

// Four decimals, the scale of the calculated amounts.
Decimal zero() { return Decimal(0, 4); }

// The columns of the details and of the open documents, in the grids' order: the directory,
// the voucher number and the purchase invoice, the amounts `amounts` adds, the sale invoice that
// billed it and its client; then the hidden ones (NATURE a small integer, the others integers).
void AddDocumentColumns(DataSet& ds, const std::function<void(DataSet&)>& amounts,
                        std::initializer_list<const char*> hidden) {
    // Calculated columns are filled by calcDocument from the hidden REPERTOIRE, NATURE, invoice
    // number and SUFFIXE fields added below.
    ds.addCalcField("_Repertoire", FieldType::String, 100).displayLabel = "Répertoire";
    ds.addField("CHRONO", FieldType::Integer).displayLabel = "Chrono.";
    ds.addCalcField("eDocument", FieldType::String, 30).displayLabel = "Document";
    ds.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    ds.addField("INFOS", FieldType::String, 300).displayLabel = "N°";
    amounts(ds);
    ds.addCalcField("Facture", FieldType::String, 30).displayLabel = "N°";
    ds.addField("INVOICEDATE", FieldType::Timestamp).displayLabel = "Date";
    ds.addField("CLIENT", FieldType::String, 200).displayLabel = "Client";
    for (const char* name : hidden)
        ds.addField(name, std::string(name) == "NATURE" ? FieldType::SmallInt : FieldType::Integer).visible = false;
}

}  // namespace

const char* const TDataPF::kNotProvided =
    "Le type de débours sélectionné ne fait pas partie des débours fournis par le présent fournisseur";
const char* const TDataPF::kNoSupplier = "Le champ fournisseur doit être renseigné.";

TDataPF::TDataPF(TDM& dm) : TVoucherList(dm, {}) {
    declare(Payment, "Payment", "");
    // MONTANT and REGLEMENT are selected negated, so the grid shows them with the sign the user
    // types; PostParent and EditParent negate them again when they cross to and from Document.
    Payment.SqlTemplate = {"SELECT CODE,", "NATURE,", "EXERCICE,", "CHARGE,", "NUMERO,", "COMMERCIAL,", "TX,", "ETAT,",
                           "-MONTANT AS MONTANT,", "CAISSE,", "OPDATE,", "OBSERVATION,", "-REGLEMENT AS REGLEMENT,",
                           "AVANCE,", "DATEVALEUR,", "MP", "FROM PAYMENT", "WHERE (OPDATE BETWEEN :BOF AND :EOF)",
                           "AND   (NATURE=1)", "!FX", "AND   (TX=:FX)", "!FX", "!CAISSE", "AND   (CAISSE=:CAISSE)",
                           "!CAISSE", "!CHARGE", "AND   (CHARGE=:CHARGE)", "!CHARGE"};
    // Edits stay in the dataset; PAYMENT itself is written only through Document in PostParent.
    Payment.setCachedUpdates(true);
    // The grid's columns in order, then the others.
    Payment.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    Payment.addField("NUMERO", FieldType::Integer).displayLabel = "N°";
    // MONTANT is the payment's total; REGLEMENT, added further down, is the part already allocated
    // to documents.
    AddMoneyField(Payment, "MONTANT", "Montant").exactDecimals = true;
    // notaffected is filled by calcPayment as MONTANT minus REGLEMENT.
    Payment.addCalcField("notaffected", FieldType::Decimal, 0, 4).displayLabel = "Montant non affecté";
    Payment.fieldByName("notaffected").displayFormat = ",0.00##";
    // Typed entries are limited to 50 characters (the column holds 100).
    Payment.addField("OBSERVATION", FieldType::String, 50).displayLabel = "Observation";
    Payment.addCalcField("eCaisse", FieldType::String, 100).displayLabel = "Entité mouvementée";
    Payment.addCalcField("eEtat", FieldType::String, 20).displayLabel = "Etat";
    Payment.addCalcField("RS", FieldType::String, 100).displayLabel = "Tiers";
    Payment.addCalcField("Fournisseur", FieldType::String, 200).displayLabel = "Fournisseur";
    struct Hidden {
        const char* name;
        FieldType type;
        const char* label;
    };
    for (const Hidden& h : {Hidden{"CODE", FieldType::Integer, "Code"}, Hidden{"NATURE", FieldType::SmallInt, "Nature"},
                            Hidden{"EXERCICE", FieldType::Integer, "Exercice"},
                            Hidden{"CHARGE", FieldType::Integer, "Débours"},
                            Hidden{"COMMERCIAL", FieldType::Integer, "Etabli par"},
                            Hidden{"TX", FieldType::Integer, "Fournisseur"}, Hidden{"ETAT", FieldType::SmallInt, "Etat"},
                            Hidden{"CAISSE", FieldType::Integer, "Mouvementé en"},
                            Hidden{"DATEVALEUR", FieldType::Timestamp, "Date de valeur"},
                            Hidden{"MP", FieldType::Integer, "Mode de paiement"}}) {
        Field& f = Payment.addField(h.name, h.type);
        f.displayLabel = h.label;
        f.visible = false;
    }
    AddMoneyField(Payment, "REGLEMENT", "Montant affecté").visible = false;
    AddMoneyField(Payment, "AVANCE", "Avance").visible = false;
    // A new row starts as a supplier payment, in state 0, with all three amounts at zero.
    Payment.fieldByName("NATURE").defaultValue = Value(int64_t(kSupplierPayment));
    Payment.fieldByName("ETAT").defaultValue = Value(int64_t(0));
    Payment.fieldByName("MONTANT").defaultValue = Value(zero());
    Payment.fieldByName("REGLEMENT").defaultValue = Value(zero());
    Payment.fieldByName("AVANCE").defaultValue = Value(zero());
    SetPaymentDefaults(this->dm(), Payment, "MP_SUPPLIER");
    Payment.onCalcFields = [this](DataSet& ds) { calcPayment(ds); };
    // Rows posted by postRow only carry back what the folder holds, so they skip the validation
    // that user edits go through.
    Payment.beforePost = [this](DataSet&) {
        if (!syncing_) checkPayment();
    };

    // Document holds the one PAYMENT row of the current payment and is the only path by which
    // payments are written.
    declare(Document, "Document", JoinSqlLines({"SELECT *", "FROM PAYMENT", "WHERE CODE=:CODE"}));
    Document.setUpdateTable("PAYMENT");
    Document.setKeyFields("CODE");
    // Read-only, so PostParent never writes the allocated total or the advance; EditParent reads
    // them back only.
    AddMoneyField(Document, "REGLEMENT", "Montant affecté").readOnly = true;
    AddMoneyField(Document, "AVANCE", "Avance").readOnly = true;
    // The numbering series is the folder's (the payment's CHARGE): never empty there, never
    // written here, and no reason to refuse a post that is tried again.
    Field& serie = Document.addField("SERIE", FieldType::Integer);
    serie.readOnly = true;
    serie.required = false;

    // Three branches, one per detail kind (NATURE 0, 1, 2), each cast to the same column list;
    // only kind 2 brings a directory, an invoice and a client.
    declare(Lines, "Lines",
            JoinSqlLines({"SELECT CAST(0 AS SMALLINT) AS NATURE,", "CAST(NULL AS INTEGER) AS CHRONO,", "A.LINE,", "A.INFOS,",
                          "A.OPDATE,", "B.MONTANT,", "CAST(NULL AS INTEGER) AS REPERTOIRE,",
                          "CAST(NULL AS INTEGER) AS INVOICENUMBER,", "CAST(NULL AS INTEGER) AS SUFFIXE,",
                          "CAST(NULL AS TIMESTAMP) AS INVOICEDATE,", "CAST(NULL AS INTEGER) AS CHARGE,", "B.ECHEANCE,",
                          "A.TIERS,", "NULL AS CLIENT", "FROM DETAILS_F B", "LEFT JOIN ANCIEN_SOLDE A ON (A.LINE=B.NUMERO)",
                          "WHERE (B.DOCUMENT=0)", "AND   (B.PARENT=:PARENT)", "UNION ALL",
                          "SELECT 1, A.NUMERO, A.CODE, A.FACTURE, A.OPDATE, B.MONTANT, NULL, NULL, NULL, NULL, NULL, "
                          "B.ECHEANCE,A.FOURNISSEUR, NULL",
                          "FROM DETAILS_F B", "JOIN BEC A ON (B.NUMERO=A.CODE)", "WHERE (B.DOCUMENT=1)",
                          "AND   (B.PARENT=:PARENT)", "UNION ALL",
                          "SELECT 2, A.NUMERO, A.CODE, A.FACTURE, A.OPDATE, B.MONTANT, A.REPERTOIRE, C.NUMERO, C.SUFFIXE, "
                          "C.OPDATE, A.CHARGE, B.ECHEANCE, A.FOURNISSEUR, D.RSOUNOM",
                          "FROM DETAILS_F B", "JOIN BED A ON (A.CODE=B.NUMERO)", "LEFT JOIN BL C ON (C.CODE=A.DOCUMENT)",
                          "LEFT JOIN CLIENTS D ON (D.CODE=A.CLIENT)", "WHERE (B.DOCUMENT=2)", "AND   (B.PARENT=:PARENT)"}));
    Lines.setCachedUpdates(true);
    AddDocumentColumns(Lines, [](DataSet& ds) { AddMoneyField(ds, "MONTANT", "Montant"); },
                       {"NATURE", "LINE", "REPERTOIRE", "INVOICENUMBER", "SUFFIXE", "CHARGE", "ECHEANCE", "TIERS"});
    // Details are shown by date, then by voucher number.
    Lines.addIndex("OPDATE", "OPDATE;CHRONO");
    Lines.setIndexName("OPDATE");
    Lines.onCalcFields = [this](DataSet& ds) { calcDocument(ds, "INVOICENUMBER"); };

    // The supplier's documents, grouped so each gives one row with its total and its settled part;
    // HAVING keeps only those still open.
    declare(Instances, "Instances",
            JoinSqlLines({"SELECT A.NATURE,", "A.CHRONO,", "EXTRACT(YEAR FROM A.OPDATE) AS EXERCICECHRONO,", "A.CODE,",
                          "A.OPDATE,", "A.INFOS,", "A.REPERTOIRE,", "B.NUMERO AS INVOICENUMBER,", "B.SUFFIXE,",
                          "B.OPDATE AS INVOICEDATE,", "C.RSOUNOM AS CLIENT,", "SUM(A.REGLEMENT) AS REGLEMENT,",
                          "SUM(A.MONTANT) AS TTC", "FROM PF(:TX) A", "LEFT JOIN BL B ON (B.CODE=A.FC)",
                          "LEFT JOIN CLIENTS C ON (C.CODE=a.CLIENT)", "GROUP BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11",
                          "HAVING SUM(A.MONTANT-A.REGLEMENT)<>0"}));
    Instances.setCachedUpdates(true);
    AddDocumentColumns(
        Instances,
        [](DataSet& ds) {
            AddMoneyField(ds, "TTC", "Montant");
            AddMoneyField(ds, "REGLEMENT", "Recouvrement");
            ds.addCalcField("Solde", FieldType::Decimal, 0, 4).displayLabel = "A régler";
            ds.fieldByName("Solde").displayFormat = ",0.00##";
        },
        {"NATURE", "EXERCICECHRONO", "CODE", "REPERTOIRE", "INVOICENUMBER", "SUFFIXE"});
    // The default order is the document year, then its number, then its date.
    Instances.addIndex("CHRONO", "EXERCICECHRONO;CHRONO;OPDATE");
    Instances.addIndex("OPDATE", "OPDATE;CHRONO");
    Instances.setIndexName("CHRONO");
    Instances.onCalcFields = [this](DataSet& ds) {
        calcDocument(ds, "INVOICENUMBER");
        // Solde is what is left to settle, for example TTC 1200 with REGLEMENT 900 gives 300.
        ds.fieldByName("Solde").setValue(Value(ds["TTC"].toDecimal() - ds["REGLEMENT"].toDecimal()));
    };

    // Read-only list of cash registers; calcPayment looks their labels up by CODE.
    declare(CB, "CB", JoinSqlLines({"SELECT *", "FROM CB"}));
    CB.readOnly = true;
    CB.addField("CODE", FieldType::Integer).visible = false;
    CB.addField("LABEL", FieldType::String, 100).displayLabel = "Libellé";
    AddMoneyField(CB, "SOLDE", "Solde");
    CB.addIndex("LABEL", "LABEL", true);
    CB.setIndexName("LABEL");

    // Opens a single detail row by its full key, so Allocate and RemoveLine can insert, raise or
    // delete it.
    declare(Line, "Line",
            JoinSqlLines({"SELECT *", "FROM DETAILS_F", "WHERE (PARENT=:PARENT)", "AND   (DOCUMENT=:DOCUMENT)",
                          "AND   (NUMERO=:NUMERO)"}));
    Line.setUpdateTable("DETAILS_F");
    Line.setKeyFields("PARENT;DOCUMENT;NUMERO");
    // Counts whether the chosen charge is one the supplier provides; checkPayment refuses the
    // payment when the count is below one.
    declare(Disbursement, "Disbursement",
            JoinSqlLines({"SELECT COUNT(DEBOURS)", "FROM FD", "WHERE (DEBOURS=:DEBOURS)", "AND   (FOURNISSEUR=:FOURNISSEUR)"}));
    Disbursement.readOnly = true;

    // In-memory list of the three payment states, filled once in open.
    declare(Etats, "Etats");
    Etats.addField("CODE", FieldType::SmallInt).visible = false;
    Etats.addField("LIBELLE", FieldType::String, 30).displayLabel = "Etat";

    // The list's optional filters: supplier, cash register and charge.
    for (const char* name : {"FX", "CAISSE", "CHARGE"}) addCriterion(name, FieldType::Integer);
}

void TDataPF::open() {
    // Filled only on the first open, so reopening does not append the three states twice.
    if (!Etats.active()) {
        Etats.open();
        for (auto [code, label] : {std::pair{0, "Payé"}, std::pair{1, "Instance"}, std::pair{2, "Impayé/ Rejeté"}})
            Etats.appendRow({Value(int64_t(code)), Value(label)});
    }
    openCriteria();
    RefreshLists();
    LoadExercice();
}

void TDataPF::RefreshLists() {
    // Refreshes the lookup lists, so labels and choices reflect other workstations' changes.
    for (Query* q : {&FX, &Charges, &MP, &CB}) dm().RefreshQuery(*q);
}

void TDataPF::FindCriteria() {
    // Nothing runs without filled criteria or a loaded fiscal year.
    if (!Criteria.active() || Criteria.isEmpty() || Exercice == kNone) return;
    if (Payment.editing()) Payment.cancel();
    // A new search forgets the last payment created, which CanRG takes into account.
    LastDocument = kNoLastDocument;
    runCriteria(Criteria, Payment, {}, true);
    LoadLines();
}

void TDataPF::NewPayment() {
    // A second call while a row is already being inserted keeps that row.
    if (Payment.state() == DataSetState::Insert) return;
    if (Payment.editing()) Payment.cancel();
    Payment.append();
    // The date starts as the working date at midnight.
    Payment.fieldByName("OPDATE").setValue(Value(Timestamp{dm().WorkingDate(), Time{}}));
    // The new row has no CODE yet, so this opens Lines with the empty parameter and the details
    // grid empties.
    LoadLines();
}

bool TDataPF::LoadParent(const Value& code) {
    // Returns false and leaves Document as it is when the same code is already loaded; callers
    // that need fresh data call refresh themselves.
    if (Document.active() && Document.param("CODE") == code) return false;
    Document.close();
    Document.setParam("CODE", code);
    Document.open();
    return true;
}

void TDataPF::postRow() {
    // syncing_ is set only for this post, so beforePost skips checkPayment.
    ScopedFlag busy(syncing_);
    Payment.post();
}

void TDataPF::EditParent() {
    // Does nothing when there is neither a current row nor a row being edited.
    if (!Payment.active() || (Payment.recNo() < 0 && !Payment.editing())) return;
    if (!Document.active()) LoadParent(Payment["CODE"]);
    Document.refresh();
    // If the row is gone from PAYMENT, the list row is left unchanged.
    if (Document.isEmpty()) return;
    if (!Payment.editing()) Payment.edit();
    for (int i = 0; i < Document.fieldCount(); ++i) {
        const Field& from = Document.field(i);
        Field* to = Payment.findField(from.name);
        // Calculated and read-only list fields are left alone; fields present only in Document are
        // ignored.
        if (!to || to->calculated || to->readOnly) continue;
        to->setValue(from.value());
    }
    // Fixes the plain copies of the loop: a stored MONTANT of -500 shows as 500 in the list.
    Payment.fieldByName("MONTANT").setValue(Value(-Document["MONTANT"].toDecimal()));
    Payment.fieldByName("REGLEMENT").setValue(Value(-Document["REGLEMENT"].toDecimal()));
    postRow();
}

void TDataPF::checkPayment() {
    DataSet& p = Payment;
    // A date is required before any other check.
    if (p["OPDATE"].isNull()) throw DbMessage(kPaymentNoDate);
    const Value& charge = p["CHARGE"];
    if (!charge.isNull()) {
        Disbursement.close();
        Disbursement.setParam("DEBOURS", charge);
        // With no supplier, the count finds nothing and any chosen charge is refused.
        Disbursement.setParam("FOURNISSEUR", p["TX"].isNull() ? Value(kNone) : p["TX"]);
        Disbursement.open();
        const int64_t count = Disbursement.isEmpty() ? 0 : Disbursement.field(0).value().toInt();
        Disbursement.close();
        if (count < 1) throw DbMessage(kNotProvided);
    }
    // A payment outside the fiscal year shown would leave its list and its numbering.
    const std::optional<Date> d = p["OPDATE"].toDate();
    // For example, a date in 2023 while Exercice is 2024 is refused.
    if (d && Exercice != kNone && d->year() != Exercice)
        throw DbMessage("La date du règlement doit appartenir à l'exercice " + std::to_string(Exercice) + ".");
    CheckClosedPeriod(locks(), LockedDocumentOf(p, false));
}

// Writes the current list row to PAYMENT and returns true; returns false when there is no list or
// no current row.
bool TDataPF::PostParent(int64_t numero) {
    if (!Payment.active()) return false;
    // With nothing being edited, the list row is only reloaded from PAYMENT.
    if (!Payment.editing()) {
        if (Payment.recNo() < 0) return false;
        LoadParent(Payment["CODE"]);
        EditParent();
        return true;
    }
    checkPayment();
    const bool inserting = Payment.state() == DataSetState::Insert;
    // Only new payments get a number: a positive typed number must be free in the charge's series,
    // otherwise the series' next number is taken.
    if (inserting) {
        const Value& charge = Payment["CHARGE"];
        const std::optional<int64_t> series = charge.isNull() ? std::nullopt : std::optional<int64_t>(charge.toInt());
        int64_t n = numero;
        if (n > 0) {
            if (dm().NumberExists(kNumberNature, Exercice, series, n)) throw DbMessage(kPaymentNumberTaken);
        } else {
            n = dm().NextNumber(kNumberNature, Exercice, series);
        }
        Payment.fieldByName("NUMERO").setValue(Value(n));
    }
    // A CODE is drawn only once, so a post that is tried again keeps the same identity.
    if (Payment["CODE"].isNull()) Payment.fieldByName("CODE").setValue(Value(dm().NextId(kIdNature)));
    LoadParent(Payment["CODE"]);
    // On edit, the stored row must still exist; on insert, the new CODE must not be in use yet.
    if (!inserting && Document.isEmpty())
        throw DbMessage("Ce règlement n'existe plus : un autre poste de travail l'a supprimé.");
    if (inserting && !Document.isEmpty())
        throw DbMessage("Identifiant en double, impossible de continuer");
    try {
        if (inserting)
            Document.append();
        else
            Document.edit();
        for (int i = 0; i < Document.fieldCount(); ++i) {
            Field& to = Document.field(i);
            if (to.calculated || to.readOnly) continue;
            const Field* from = Payment.findField(to.name);
            if (!from || from->calculated) continue;
            // The folder derives the year from the date.
            if (to.name == "EXERCICE" && from->isNull()) continue;
            // On insert every value is written even if it equals the default; on edit only changed
            // values are.
            if (!(to.value() == from->value()) || inserting) to.setValue(from->value());
        }
        // Stored with the opposite sign of the list, for example 500 typed is stored as -500.
        Document.fieldByName("MONTANT").setValue(Value(-Payment["MONTANT"].toDecimal()));
        Document.post();
    } catch (...) {
        // Document is rolled back and the error passed on; the list row stays in edit so the user
        // can correct it.
        if (Document.editing()) Document.cancel();
        throw;
    }
    // The list row takes what the folder holds (a number moved on, the allocated total).
    EditParent();
    if (Payment.editing()) postRow();
    // Remembered for CanRG, which may allow changes to the payment just created.
    if (inserting) LastDocument = Payment["CODE"].toInt();
    FX.refresh();
    CB.refresh();
    return true;
}

bool TDataPF::Save(int64_t numero, bool checkReferences) {
    if (!Payment.active()) return false;
    // The reference check runs only on pending edits with a non-blank observation, and requires a
    // supplier.
    if (Payment.editing() && checkReferences) {
        const std::string references = Trim(Payment["OBSERVATION"].toText());
        if (!references.empty()) {
            if (Payment["TX"].isNull()) throw DbMessage(kNoSupplier);
            SameReferences r;
            r.side = PaymentSide::Supplier;
            r.thirdParty = Payment["TX"];
            r.observation = references;
            // When editing a saved payment, its own CODE is excluded so it does not match itself.
            if (Payment.state() != DataSetState::Insert && !Payment["CODE"].isNull()) r.exceptCode = Payment["CODE"].toInt();
            // Declining the confirmation aborts the save without posting.
            if (!ConfirmSameReferences(dm(), r)) return false;
        }
    }
    if (!PostParent(numero)) return false;
    // Called after the post, with the amounts as the folder left them.
    InformIfNotExhausted(host(), Payment["MONTANT"].toDecimal(), Payment["REGLEMENT"].toDecimal());
    return true;
}

int TDataPF::CanRG() { return nav::CanRG(locks(), Payment, LastDocument); }

void TDataPF::DeletePayment() {
    // A row being inserted was never stored, so it is only dropped.
    if (Payment.state() == DataSetState::Insert) {
        Payment.cancel();
        LoadLines();
        return;
    }
    if (!Payment.active() || Payment.recNo() < 0) return;
    if (Payment.editing()) Payment.cancel();
    if (!confirm(kPaymentDeleteQuestion)) return;
    // Refused when CanRG returns anything but zero.
    if (CanRG() != 0) throw DbMessage(kPaymentDeleteRefused);
    const Value supplier = Payment["TX"];
    LoadParent(Payment["CODE"]);
    Document.refresh();
    // The PAYMENT row is deleted only if it still exists, then the list row is removed in any
    // case.
    if (!Document.isEmpty()) Document.remove();
    Payment.remove();
    Document.close();
    FX.refresh();
    CB.refresh();
    LoadLines();
}

bool TDataPF::LocateNumero(int64_t numero) {
    if (!Payment.active()) return false;
    if (Payment.editing()) Payment.cancel();
    // The details are reloaded whether or not the number was found, so they follow the cursor.
    Payment.setIndexName("NUMERO");
    const bool found = Payment.locate("NUMERO", Value(numero));
    LoadLines();
    return found;
}

void TDataPF::LoadLines() {
    Lines.close();
    // Without a saved current payment, the details grid opens empty.
    if (!Payment.active() || Payment.recNo() < 0 || Payment["CODE"].isNull()) {
        Lines.setParam("PARENT", Value(kNone));
    } else {
        Lines.setParam("PARENT", Payment["CODE"]);
    }
    Lines.open();
}

void TDataPF::LoadInstances() {
    Instances.close();
    const bool current = Payment.active() && (Payment.recNo() >= 0 || Payment.editing());
    // With no current row or no supplier, the open documents list comes up empty.
    Instances.setParam("TX", current && !Payment["TX"].isNull() ? Payment["TX"] : Value(kNone));
    Instances.open();
}

// Allocates the unallocated part of the current payment to the current open document; returns
// false when there is nothing to allocate.
bool TDataPF::Allocate(int64_t numero) {
    if (!Instances.active() || Instances.recNo() < 0) return false;
    const Value code = Instances["CODE"], kind = Instances["NATURE"];
    if (Payment.editing()) {
        // Pending edits are saved first, then the open document row is found again by CODE and
        // NATURE; if it is gone, nothing is allocated.
        PostParent(numero);
        if (!Instances.locate(std::vector<std::string>{"CODE", "NATURE"}, std::vector<Value>{code, kind})) return false;
    } else {
        if (!Payment.active() || Payment.recNo() < 0) return false;
        LoadParent(Payment["CODE"]);
    }
    // Brings REGLEMENT up to date before the free part is computed.
    EditParent();
    const Decimal solde = Instances["Solde"].toDecimal();
    const Decimal free = std::max(zero(), Payment["MONTANT"].toDecimal() - Payment["REGLEMENT"].toDecimal());
    // A positive balance takes at most the free part; a negative one is taken whole. For example,
    // balance 300, MONTANT 500 and REGLEMENT 350 give 150; a balance of -40 gives -40.
    const Decimal amount = zero() < solde ? std::min(solde, free) : solde;
    // Nothing is written when the free part is zero, for example when REGLEMENT already equals
    // MONTANT.
    if (amount == zero()) return false;
    const Value parent = Payment["CODE"];
    Line.close();
    Line.setParam("PARENT", parent);
    Line.setParam("DOCUMENT", kind);
    Line.setParam("NUMERO", code);
    Line.open();
    try {
        // A document already allocated to this payment has its line raised by the amount rather
        // than getting a second line.
        if (!Line.isEmpty()) {
            Line.edit();
            Line.fieldByName("MONTANT").setValue(Value(Line["MONTANT"].toDecimal() + amount));
        } else {
            Line.append();
            Line.fieldByName("PARENT").setValue(parent);
            Line.fieldByName("DOCUMENT").setValue(kind);
            Line.fieldByName("NUMERO").setValue(code);
            // New lines are created with ECHEANCE 0, which the Lines locate below searches for.
            Line.fieldByName("ECHEANCE").setValue(Value(int64_t(0)));
            Line.fieldByName("MONTANT").setValue(Value(amount));
        }
        Line.post();
    } catch (...) {
        if (Line.editing()) Line.cancel();
        Line.close();
        // The folder refused it: the list row shows what the folder holds.
        EditParent();
        throw;
    }
    Line.close();
    LoadLines();
    // Puts the details cursor on the line just written.
    Lines.locate(std::vector<std::string>{"NATURE", "LINE", "ECHEANCE"},
                 std::vector<Value>{kind, code, Value(int64_t(0))});
    // The open document row is updated in memory only, so its balance drops without reloading
    // Instances.
    Instances.edit();
    Instances.fieldByName("REGLEMENT").setValue(Value(Instances["REGLEMENT"].toDecimal() + amount));
    Instances.post();
    // A fully settled document leaves the list, as the query's HAVING would exclude it.
    if (Instances["Solde"].toDecimal() == zero()) Instances.remove();
    EditParent();
    return true;
}

bool TDataPF::RemoveLine(int64_t numero) {
    if (!Lines.active() || Lines.recNo() < 0) return false;
    if (!confirm(kDetailDeleteQuestion)) return false;
    // The line's kind and document are read before PostParent, which may save the payment and
    // reload the list row.
    const Value kind = Lines["NATURE"], code = Lines["LINE"];
    PostParent(numero);
    Line.close();
    Line.setParam("PARENT", Payment["CODE"]);
    Line.setParam("DOCUMENT", kind);
    Line.setParam("NUMERO", code);
    Line.open();
    if (!Line.isEmpty()) {
        Line.remove();
        // The grid row is removed only if the stored line existed.
        if (Lines.locate(std::vector<std::string>{"NATURE", "LINE"}, std::vector<Value>{kind, code})) Lines.remove();
    }
    Line.close();
    EditParent();
    // Reloaded so the freed document reappears with its restored balance.
    if (Instances.active()) LoadInstances();
    return true;
}

Decimal TDataPF::SupplierDebt() const {
    if (!Payment.active() || (Payment.recNo() < 0 && !Payment.editing())) return zero();
    const Value& supplier = Payment["TX"];
    if (supplier.isNull()) return zero();
    // The balance is negated so what is owed to the supplier shows as a positive debt.
    return -dm().ThirdPartyBalance(supplier);
}

void TDataPF::calcPayment(DataSet& ds) {
    // For example MONTANT 500 and REGLEMENT 350 give 150 not allocated.
    ds.fieldByName("notaffected").setValue(Value(ds["MONTANT"].toDecimal() - ds["REGLEMENT"].toDecimal()));
    ds.fieldByName("eCaisse").setValue(CB.active() ? CB.lookup("CODE", ds["CAISSE"], "LABEL") : Value());
    const std::string state = PaymentStateLabel(ds["ETAT"]);
    ds.fieldByName("eEtat").setValue(state.empty() ? Value() : Value(state));
    // Supplier names are not looked up while a row is being inserted.
    if (ds.state() != DataSetState::Insert && FX.active()) {
        ds.fieldByName("RS").setValue(FX.lookup("CODE", ds["TX"], "PRINCIPAL"));
        ds.fieldByName("Fournisseur").setValue(FX.lookup("CODE", ds["TX"], "RSOUNOM"));
    }
}

void TDataPF::calcDocument(DataSet& ds, const char* invoiceField) {
    const std::string label = SupplierDocumentLabel(ds["NATURE"]);
    ds.fieldByName("eDocument").setValue(label.empty() ? Value() : Value(label));
    const Value& directory = ds["REPERTOIRE"];
    ds.fieldByName("_Repertoire")
        .setValue(directory.isNull() ? Value() : Value(dm().DirectoryNumberText(directory.toInt())));
    const Value& invoice = ds[invoiceField];
    // The invoice is shown as its number joined with SUFFIXE; rows without an invoice show
    // nothing.
    ds.fieldByName("Facture")
        .setValue(invoice.isNull() ? Value() : Value(NumberText(invoice.toInt(), int(ds["SUFFIXE"].toInt()))));
}

}  // namespace nav
