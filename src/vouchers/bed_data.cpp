/*
 * Builds the data frame of the disbursement vouchers. The constructor declares the Lines query:
 * its SQL template of optional criterion blocks, its columns (grid columns first, hidden fields
 * after), defaults, indexes and the checks run before a post or delete. It also declares the
 * MaxNumero, CX and Payment queries, the kind table TDette and the criteria fields. open() must
 * run after construction: it fills TDette, opens the criteria with both invoice boxes ticked,
 * reloads the lookups and loads the fiscal year, whose change starts the first search. The other
 * methods act on the current row of Lines.
 */
#include "vouchers/bed_data.h"

#include <QString>

#include "core/format.h"
#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"

namespace nav {

namespace {

// The largest 32-bit int, used as a "none" code: it is the CLIENT default, which beforePost still
// treats as no client, the value for which the Exercice checks are skipped, and the exclusive
// upper bound of a typed number.
constexpr int64_t kNone = 2147483647;

// An amount the user types: a value with more decimals than the folder keeps is refused as it
// is typed, instead of being rounded away.
Field& typedAmount(Field& f) {
    // The flag is set on the field passed in, and the same field is returned, so the call can be
    // chained with a default or visibility setting.
    f.exactDecimals = true;
    return f;
}

}  // namespace

// Trims first, so "  12 " gives 12 and an all-blank text gives 0. "0", "-3", "12a" and anything
// from 2147483647 up all raise the message.
int64_t TypedDocumentNumber(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return 0;
    bool ok = false;
    const qlonglong n = QString::fromStdString(t).toLongLong(&ok);
    if (!ok || n <= 0 || n >= kNone)
        throw DbMessage("Le n° \"" + t + "\" n'est pas valable.\rSaisissez un nombre entier supérieur à 0.");
    return n;
}

// Passed to the `sure` callback in AssignDirectory. It is asked only when the new directory
// differs from the voucher's own.
const char* const TBEDData::kAssignQuestion =
    "Vous êtes sur le point d'affecter un autre répertoire à ce bon de débours.\rÊtes vous sûr(e) de vouloir procéder ?";

// These lines are appended to the FX supplier query, after its WHERE on FRCLT. They keep the
// suppliers whose DEBOUR+CHARGE is 0 or whose DEBOUR is 1.
TBEDData::TBEDData(TDM& dm) : TVoucherList(dm, {"AND   (    (DEBOUR+CHARGE=0)", "OR (DEBOUR=1)", ")"}) {

    declare(Lines, "Lines", "");
    // Each condition sits between a pair of "!" markers that carry a criterion's name. INVOICE
    // keeps the vouchers that have a sales invoice in DOCUMENT, and NOINVOICE keeps those without
    // one.
    Lines.SqlTemplate = {"SELECT *", "FROM BED", "WHERE (OPDATE BETWEEN :BOF AND :EOF)", "!CLIENT", "AND (CLIENT=:CLIENT)",
                         "!CLIENT", "!FOURNISSEUR", "AND (FOURNISSEUR=:FOURNISSEUR)", "!FOURNISSEUR", "!CHARGE",
                         "AND (CHARGE=:CHARGE)", "!CHARGE", "!DETTE", "AND (DETTE=:DETTE)", "!DETTE", "!INVOICE",
                         "AND (DOCUMENT IS NOT NULL)", "!INVOICE", "!NOINVOICE", "AND (DOCUMENT IS NULL)", "!NOINVOICE"};
    Lines.setUpdateTable("BED");
    // CODE is the key of the updated table, so it must be filled before a row is posted;
    // beforePost and PostParent draw it when it is null.
    Lines.setKeyFields("CODE");
    // The list's columns in the grid's order, then the others.
    Lines.addCalcField("Export", FieldType::SmallInt).displayLabel = " ";
    Field& numero = Lines.addField("NUMERO", FieldType::Integer);
    numero.displayLabel = "N° chrono";
    Lines.addCalcField("eClient", FieldType::String, 100).displayLabel = "Client";
    Lines.addField("FACTURE", FieldType::String, 100).displayLabel = "Facture";
    Field& date = Lines.addField("OPDATE", FieldType::Timestamp);
    date.displayLabel = "Date";
    date.required = true;
    Lines.addCalcField("eFournisseur", FieldType::String, 100).displayLabel = "Fournisseur";
    // A new voucher starts at an amount of 0 with 4 decimals, and an amount with more decimals
    // than the folder keeps is refused.
    typedAmount(AddMoneyField(Lines, "MONTANT", "Montant")).defaultValue = Value(Decimal(0, 4));
    Lines.addCalcField("eCharge", FieldType::String, 100).displayLabel = "Charge";
    Lines.addCalcField("eRepertoire", FieldType::Integer).displayLabel = "Répertoire";
    // A year is shown as it is written, without a thousands separator.
    Lines.addCalcField("eExercice", FieldType::String, 4).displayLabel = "Exercice";
    Lines.addCalcField("ePort", FieldType::String, 100).displayLabel = "Port";
    Lines.addField("NBC", FieldType::String, 20).displayLabel = "N°";
    Lines.addField("DATEBC", FieldType::Timestamp).displayLabel = "Date";
    Lines.addCalcField("eDocument", FieldType::String, 100).displayLabel = "Facture de vente";
    Lines.addCalcField("eRL", FieldType::String, 100).displayLabel = "Avoir";
    Lines.addCalcField("EtabliPar", FieldType::String, 100).displayLabel = "Etabli par";
    // Holds MONTANT minus REMISE, computed in calcFields; it is hidden from the grid.
    Lines.addCalcField("TTC", FieldType::Decimal, 0, 4).visible = false;
    struct Hidden {
        const char* name;
        FieldType type;
        int size;
        const char* label;
        bool required;
    };
    // These fields are not shown in the grid. FOURNISSEUR and CHARGE are required, so
    // RequireFields refuses a voucher without a supplier or a charge.
    for (const Hidden& h : {Hidden{"CODE", FieldType::Integer, 0, "Code", false},
                            Hidden{"EXERCICE", FieldType::Integer, 0, "Exercice", false},
                            Hidden{"FOURNISSEUR", FieldType::Integer, 0, "Fournisseur", true},
                            Hidden{"CLIENT", FieldType::Integer, 0, "Client", false},
                            Hidden{"REPERTOIRE", FieldType::Integer, 0, "Répertoire", false},
                            Hidden{"CHARGE", FieldType::Integer, 0, "Débours", true},
                            Hidden{"DETTE", FieldType::SmallInt, 0, "Motif", false},
                            Hidden{"MP", FieldType::Integer, 0, "Mode de paiement", false},
                            Hidden{"COMMERCIAL", FieldType::Integer, 0, "Etabli par", false},
                            Hidden{"INFOS", FieldType::Memo, 0, "Notes", false},
                            Hidden{"CHAUFFEUR", FieldType::String, 100, "Chauffeur", false},
                            Hidden{"MATRICULE", FieldType::String, 100, "Matricule", false},
                            Hidden{"DOCUMENT", FieldType::Integer, 0, "Facture de vente", false},
                            Hidden{"RL", FieldType::Integer, 0, "Avoir", false}}) {
        Field& f = Lines.addField(h.name, h.type, h.size);
        f.displayLabel = h.label;
        f.visible = false;
        f.required = h.required;
    }
    typedAmount(AddMoneyField(Lines, "REMISE", "Remise")).visible = false;
    typedAmount(AddMoneyField(Lines, "TX_REMISE", "Remise %")).visible = false;
    Lines.fieldByName("REMISE").defaultValue = Value(Decimal(0, 4));
    Lines.fieldByName("TX_REMISE").defaultValue = Value(Decimal(0, 4));
    // A new voucher therefore starts with CLIENT at kNone rather than null. The client check in
    // beforePost counts both as "no client".
    Lines.fieldByName("CLIENT").defaultValue = Value(kNone);
    Lines.fieldByName("DETTE").defaultValue = Value(int64_t(kOrdinary));
    Lines.fieldByName("NUMERO").required = true;
    Lines.fieldByName("NUMERO").displayLabel = "N° chrono";
    // The field defaults to the current session user. MP takes the folder's supplier payment mode
    // when the Agents table is open and not empty, and stays null otherwise.
    Lines.fieldByName("COMMERCIAL").defaultExpression = [] { return Value(int64_t(session().currentUser)); };
    Lines.fieldByName("MP").defaultExpression = [this] {
        TDM& d = this->dm();
        return d.Agents.active() && !d.Agents.isEmpty() ? d.Agents["MP_SUPPLIER"] : Value();
    };
    // Neither field can be changed through this frame; calcFields only turns their numbers into
    // the "F." and "A." texts.
    Lines.fieldByName("DOCUMENT").readOnly = true;
    Lines.fieldByName("RL").readOnly = true;
    Lines.addIndex("OPDATE", "OPDATE;NUMERO");
    Lines.addIndex("FACTURE", "FACTURE", true);
    // Making the OPDATE index current orders the list by date and then by number.
    Lines.setIndexName("OPDATE");
    Lines.onCalcFields = [this](DataSet& ds) { calcFields(ds); };
    // The steps run in order: the lock check first, then the client, required-field, year and
    // closed-period checks. CODE is drawn from NextId(8) only at the end, so a post refused by any
    // check uses no id.
    Lines.beforePost = [this](DataSet& ds) {
        CanBE();
        // Without a directory the voucher is billed to a client: one must be given.
        const Value& client = ds["CLIENT"];
        // A voucher with no directory and CLIENT still at its kNone default is refused. With a
        // directory, the client may be left empty.
        if (ds["REPERTOIRE"].isNull() && (client.isNull() || client.toInt() == kNone))
            throw DbMessage("Le champ \"Client\" doit avoir une valeur.");
        RequireFields(ds);
        // A voucher outside the fiscal year shown would leave its list and its numbering.
        const std::optional<Date> d = ds["OPDATE"].toDate();
        // With the year N shown, a voucher dated in year N+1 is refused. The check is skipped when
        // OPDATE is null or no fiscal year is loaded.
        if (d && Exercice != kNone && d->year() != Exercice)
            throw DbMessage("La date du bon doit appartenir à l'exercice " + std::to_string(Exercice) + ".");
        CheckClosedPeriod(locks(), TVoucherList::lockedDocument(ds, false));
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(this->dm().NextId(8)));
    };
    // A delete runs the same lock check as a post, before the row is removed.
    Lines.beforeDelete = [this](DataSet&) { CanBE(); };

    declare(MaxNumero, "MaxNumero", JoinSqlLines({"SELECT MAX(NUMERO)", "FROM BED", "WHERE EXERCICE=:EXERCICE"}));
    // Clients are the CLIENTS rows with FRCLT 0 or 1, while FX takes those with FRCLT 0 or -1, so
    // rows with FRCLT 0 appear in both lists.
    declare(CX, "CX", JoinSqlLines({"SELECT CODE,", "PRINCIPAL,", "RSOUNOM,", "GRILLE,", "MOUVEMENT", "FROM CLIENTS",
                              "WHERE FRCLT IN (0, 1)"}));
    CX.readOnly = true;
    CX.setLabel("PRINCIPAL", "Code");
    CX.setLabel("RSOUNOM", "Nom ou raison sociale");
    CX.setLabel("MOUVEMENT", "Solde");
    CX.addIndex("PRINCIPAL", "PRINCIPAL", true);
    CX.addIndex("RSOUNOM", "RSOUNOM", true);
    CX.setIndexName("RSOUNOM");
    // Starts from the allocation rows in DETAILS_F whose NUMERO is this voucher's CODE. It joins
    // the payment of this voucher's supplier that each row belongs to, and that payment's cash box
    // or bank account. PAYMENT is the payment's amount negated; AFFECTE is the part allocated to
    // this voucher.
    declare(Payment, "Payment",
            JoinSqlLines({"SELECT A.*,", "-A.MONTANT AS PAYMENT,", "B.MONTANT AS AFFECTE,", "C.LIBELLE", "FROM DETAILS_F B",
                    "JOIN PAYMENT A ON  (A.CODE=B.PARENT)", "AND (A.TX=:FOURNISSEUR)",
                    "JOIN CAISSES C ON (C.CODE=A.CAISSE)", "WHERE (B.NUMERO=:CODE)", "AND   (B.DOCUMENT=2)"}));
    Payment.readOnly = true;
    Payment.addCalcField("N", FieldType::String, 60).displayLabel = "N°";
    Payment.addField("LIBELLE", FieldType::String, 100).displayLabel = "Caisse/ compte bancaire";
    Payment.addField("OBSERVATION", FieldType::String, 100).displayLabel = "Observation";
    AddMoneyField(Payment, "PAYMENT", "Montant de l'opération");
    AddMoneyField(Payment, "AFFECTE", "Montant associé");
    Payment.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    Payment.addField("DATEVALEUR", FieldType::Timestamp).displayLabel = "Date de valeur";
    // Builds the reference as NUMERO/charge code/EXERCICE. For example, number 15 with charge code
    // T in year N gives "15/T/N"; without a charge, or with an empty code, it gives "15/N".
    Payment.onCalcFields = [this](DataSet& ds) {
        const Value& charge = ds["CHARGE"];
        const std::string ref = charge.isNull() ? std::string() : this->dm().ChargeCode(charge);
        ds.fieldByName("N").setValue(ds["NUMERO"].toText() + "/" + (ref.empty() ? "" : ref + "/") + ds["EXERCICE"].toText());
    };

    declare(TDette, "TDette");
    TDette.addField("CODE", FieldType::Integer);
    TDette.addField("LIBELLE", FieldType::String, 30).displayLabel = "Motif";

    // Changes to these criteria fire criteriaChanged and start a search. Both invoice boxes start
    // ticked, so the first list is not restricted.
    for (const char* name : {"CLIENT", "FOURNISSEUR", "CHARGE", "DETTE"}) addCriterion(name, FieldType::Integer);
    for (const char* name : {"HASINVOICE", "HASNOTINVOICE"}) addCriterion(name, FieldType::SmallInt).defaultValue = Value(1);
    // Derived from the two check boxes; a criterion is set when it is 1.
    for (const char* name : {"INVOICE", "NOINVOICE"}) Criteria.addField(name, FieldType::SmallInt).defaultValue = Value(0);
}

void TBEDData::open() {
    // TDette is filled only when it is not yet open, so calling open() again does not add the five
    // kinds twice.
    if (!TDette.active()) {
        TDette.open();
        for (auto [code, label] : {std::pair{0, "Facturé à tort"}, std::pair{1, "Ordinaire"},
                                   std::pair{2, "Pour compléter un avoir"}, std::pair{3, "Pour facturation"},
                                   std::pair{4, "Pour règlement"}})
            TDette.appendRow({Value(int64_t(code)), Value(label)});
    }
    // The criteria row is created only on the first call, and its initial values are written
    // inside openCriteria while the search is held back.
    openCriteria([this] {
        // Both boxes ticked: every voucher of the period.
        for (const char* name : {"HASINVOICE", "HASNOTINVOICE"}) Criteria.fieldByName(name).setValue(Value(1));
        for (const char* name : {"INVOICE", "NOINVOICE"}) Criteria.fieldByName(name).setValue(Value(0));
    });
    // The lookup lists are reloaded before the year is loaded, so the names and codes are ready
    // when the search fills the calculated fields of Lines.
    RefreshLists();
    LoadExercice();
}

void TBEDData::RefreshLists() {
    for (Query* q : {&FX, &CX, &Charges, &MP}) dm().RefreshQuery(*q);
    // Lines is reread only when no row is being edited and a row is current. The voucher is then
    // found again by its CODE, so the view stays on the same voucher.
    if (Lines.active() && !Lines.editing() && Lines.recNo() >= 0) {
        const Value code = Lines["CODE"];
        Lines.refresh();
        Lines.locate("CODE", code);
    }
}

void TBEDData::FindCriteria() {
    // Nothing is searched before the criteria row exists or while no fiscal year is loaded.
    if (!Criteria.active() || Criteria.isEmpty() || Exercice == kNone) return;
    {
        // Raising the flag stops the writes and the post below from entering criteriaChanged and
        // starting a search of their own.
        ScopedFlag busy(settingCriteria_);
        if (!Criteria.editing()) Criteria.edit();
        // Only one of the two boxes ticked restricts the list.
        const bool billed = Criteria["HASINVOICE"].toInt() == 1, pending = Criteria["HASNOTINVOICE"].toInt() == 1;
        // Only HASINVOICE ticked sets INVOICE to 1, and only HASNOTINVOICE ticked sets NOINVOICE
        // to 1. When both boxes or neither are ticked, both flags stay at 0 and no invoice
        // condition applies.
        Criteria.fieldByName("INVOICE").setValue(Value(int64_t(billed && !pending ? 1 : 0)));
        Criteria.fieldByName("NOINVOICE").setValue(Value(int64_t(pending && !billed ? 1 : 0)));
        Criteria.post();
    }
    // A pending edit is dropped before the list is read again with the criteria.
    if (Lines.editing()) Lines.cancel();
    runCriteria(Criteria, Lines, {}, true);
}

int64_t TBEDData::NextDocument() {
    MaxNumero.close();
    MaxNumero.setParam("EXERCICE", Value(int64_t(Exercice)));
    MaxNumero.open();
    const Value v = MaxNumero.isEmpty() ? Value() : MaxNumero.field(0).value();
    MaxNumero.close();
    // When no voucher of the year exists, MAX gives null and the number is 1; with a highest
    // number of 41, it is 42.
    return v.isNull() ? 1 : v.toInt() + 1;
}

void TBEDData::NewVoucher() {
    // A new voucher already being entered is kept rather than replaced by a second one.
    if (Lines.state() == DataSetState::Insert) return;
    Lines.checkBrowseMode();
    Lines.insert();
    // The voucher is dated the folder's working date with an empty time part. Its number is given
    // only when PostParent posts it.
    Lines.fieldByName("OPDATE").setValue(Value(Timestamp{dm().WorkingDate(), Time{}}));
}

void TBEDData::PostParent(int64_t I) {
    if (Lines.state() == DataSetState::Insert) {
        Lines.fieldByName("NUMERO").setValue(Value(I > 0 ? I : NextDocument()));
        if (Lines["CODE"].isNull()) Lines.fieldByName("CODE").setValue(Value(dm().NextId(8)));
    }
    if (Lines.editing()) Lines.post();
}

void TBEDData::CanBE() {
    // There is nothing to check when no row is current and none is being entered. When no edit is
    // under way, the document is checked as one about to be deleted.
    if (!Lines.active() || (Lines.recNo() < 0 && !Lines.editing())) return;
    nav::CanBE(locks(), TVoucherList::lockedDocument(Lines, !Lines.editing()), false);
}

void TBEDData::DeleteVoucher() {
    if (Lines.state() == DataSetState::Insert) {
        // An unsaved new voucher is only cancelled, with no lock check or question.
        Lines.cancel();
        return;
    }
    if (!Lines.active() || Lines.recNo() < 0) return;
    // Cancelling the edit first makes CanBE check the saved voucher as a deletion.
    if (Lines.editing()) Lines.cancel();
    CanBE();
    if (confirm("Êtes vous sûr de vouloir supprimer ce bon ?")) Lines.remove();
}

void TBEDData::Renumber() {
    // Only the session user 1 can renumber; for any other user the call does nothing.
    if (session().currentUser != 1) return;
    RenameField(Lines, "NUMERO", "Veuillez introduire le nouveau n° du bon de débours", [](const std::string& answer) {
        bool ok = false;
        // An empty answer fails to convert and is refused, unlike TypedDocumentNumber, which turns
        // blank into 0. The range is the same: above 0 and below 2147483647.
        const qlonglong n = QString::fromStdString(answer).toLongLong(&ok);
        if (!ok || n <= 0 || n >= kNone) throw DbMessage("Valeur incorrecte.");
        return Value(int64_t(n));
    });
}

bool TBEDData::LocateNumero(int64_t numero) {
    if (!Lines.active()) return false;
    // Unsaved changes to the current voucher are dropped before moving to another one.
    if (Lines.editing()) Lines.cancel();
    return Lines.locate("NUMERO", Value(numero));
}

bool TBEDData::AssignDirectory(const Value& directory, const std::function<bool(const std::string&)>& sure) {
    // Only a saved current voucher takes a directory. A null directory, a closed list, no current
    // row or an unsaved new voucher all return false without asking.
    if (directory.isNull() || !Lines.active() || Lines.recNo() < 0 || Lines.state() == DataSetState::Insert) return false;
    if (Lines["REPERTOIRE"] == directory) return false;
    if (!sure(kAssignQuestion)) return false;
    // The directory is only written into the row; nothing is posted here.
    if (!Lines.editing()) Lines.edit();
    Lines.fieldByName("REPERTOIRE").setValue(directory);
    return true;
}

std::string TBEDData::Reminder() const {
    if (!Lines.active() || Lines.recNo() < 0) return {};
    const int64_t kind = Lines["DETTE"].toInt();
    const bool billed = !Lines["DOCUMENT"].isNull(), credited = !Lines["RL"].isNull();
    // The reminder shows when no credit note is linked and the voucher is either "Pour compléter
    // un avoir", or "Facturé à tort" and already invoiced. A "Facturé à tort" voucher with no
    // invoice gives no reminder.
    if (!credited && (kind == kForCreditNote || (kind == kBilledByMistake && billed)))
        return "N'oubliez pas d'établir un avoir pour ce débours.";
    return {};
}

Decimal TBEDData::SupplierDebt() const {
    // A new voucher being entered has no current row but still shows its supplier's debt once a
    // supplier is chosen.
    if (!Lines.active() || (Lines.recNo() < 0 && !Lines.editing())) return Decimal(0, 4);
    const Value& supplier = Lines["FOURNISSEUR"];
    if (supplier.isNull()) return Decimal(0, 4);
    // The balance is negated, as in the Solde column of FX, so the amount owed to the supplier
    // reads as positive.
    return -dm().ThirdPartyBalance(supplier);
}

void TBEDData::OpenPayments() {
    // Closing the query first leaves the payments grid empty for a new voucher or when there is no
    // current row.
    Payment.close();
    if (!Lines.active() || Lines.recNo() < 0 || Lines.state() == DataSetState::Insert) return;
    Payment.setParam("FOURNISSEUR", Lines["FOURNISSEUR"]);
    Payment.setParam("CODE", Lines["CODE"]);
    Payment.open();
}

void TBEDData::calcFields(DataSet& ds) {
    TDM& d = dm();
    // For example, MONTANT 100 with REMISE 15 gives TTC 85.
    ds.fieldByName("TTC").setValue(Value(ds["MONTANT"].toDecimal() - ds["REMISE"].toDecimal()));
    ds.fieldByName("EtabliPar").setValue(ds["COMMERCIAL"].isNull() ? Value() : Value(d.NomDuCommercial(ds["COMMERCIAL"])));
    const Value& invoice = ds["DOCUMENT"];
    ds.fieldByName("eDocument").setValue(invoice.isNull() ? Value() : Value("F. " + d.InvoiceNumberText(invoice.toInt())));
    const Value& credit = ds["RL"];
    ds.fieldByName("eRL").setValue(credit.isNull() ? Value() : Value("A. " + d.CreditNoteNumberText(credit.toInt())));
    const Value& directory = ds["REPERTOIRE"];
    if (!directory.isNull()) {
        Query& dirs = d.Directories;
        int row = dirs.active() ? dirs.findRow("CODE", directory) : -1;
        // A directory not found in the open list is looked for once more after rereading the list.
        // This is skipped while that list is being edited.
        if (row < 0 && dirs.active() && !dirs.editing()) {
            // A directory made since the list was read: read it once more.
            dirs.refresh();
            row = dirs.findRow("CODE", directory);
        }
        if (row >= 0) {
            ds.fieldByName("eRepertoire").setValue(dirs.lookup("CODE", directory, "NUMERO"));
            ds.fieldByName("eExercice").setValue(Value(dirs.lookup("CODE", directory, "EXERCICE").toText()));
            ds.fieldByName("Export").setValue(dirs.lookup("CODE", directory, "EXPORT"));
            const Value port = dirs.lookup("CODE", directory, "PORT");
            // The port's EXTENSION is looked up in GC by the directory's PORT, and stays null
            // while GC is closed.
            ds.fieldByName("ePort").setValue(d.GC.active() ? d.GC.lookup("CODE", port, "EXTENSION") : Value());
        }
    }
    // A name stays null while its lookup query is closed, so the calculated fields never read a
    // closed query.
    auto name = [](Query& q, const Value& code) { return q.active() ? q.lookup("CODE", code, "RSOUNOM") : Value(); };
    ds.fieldByName("eClient").setValue(name(CX, ds["CLIENT"]));
    ds.fieldByName("eFournisseur").setValue(name(FX, ds["FOURNISSEUR"]));
    ds.fieldByName("eCharge").setValue(Charges.active() ? Charges.lookup("CODE", ds["CHARGE"], "D") : Value());
}

}  // namespace nav
