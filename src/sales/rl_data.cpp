/*
 * Builds and drives the credit-note data sets: the constructor declares the header query RL, its
 * lines, the voucher lists, the lookup queries and the in-memory criteria, and wires calculated
 * fields and posting hooks as lambdas bound to this frame. open() refreshes the lookups and
 * creates the single criteria row. Changing a filter criterion or calling SetExercice runs
 * FindCriteria, which reloads RL and then OpenLines, which reopens Lines and Pieces for the
 * current header. Line, voucher and invoice-line operations post through these data sets and then
 * call RereadHeader, so the totals the database keeps show up. While quiet_ is set, criteria
 * changes made by the frame itself start no reload.
 */
#include "sales/rl_data.h"

#include "core/format.h"
#include "core/helpers.h"
#include "data/dm.h"
#include "data/period.h"
#include "data/errors.h"
#include "data/rules.h"
#include "data/session.h"
#include "sales/salesdata.h"

namespace nav {

namespace {

// Zero at scale 4, the scale of the stored amounts; it stands in for null values and is the
// comparison point for quantities and prices.
const Decimal kZero(0, 4);

// Reads a numeric value with null taken as zero, so sums and products over missing amounts stay
// defined; for example, a null QTE gives a line MHT of 0.
Decimal dec(const Value& v) { return v.isNull() ? kZero : v.toDecimal(); }

}  // namespace

// The three declare steps only set up statements, fields and hooks; nothing is opened until
// open().
TFDataRL::TFDataRL(TDM& dm) : DataFrame(dm) {
    declareHeader();
    declareLines();
    declareOthers();
}

void TFDataRL::declareHeader() {
    declare(RL, "RL",
            SqlOfLines({"SELECT CODE, NUMERO, CLIENT, OPDATE, INFOS, NOTVA, REPERTOIRE, MHT, REMISE, TVA, TIC, DEBOURS, UOF, DT, "
                   "PRINTED",
                   "FROM RL"}));
    // The filtered form of the list: the blocks between matching !PX and !CX markers carry the
    // product join and the client condition, named after the PX and CX criteria; the OPDATE range
    // has no marker.
    RL.SqlTemplate = {"SELECT A.CODE, A.NUMERO, A.CLIENT, A.OPDATE, A.INFOS, A.NOTVA, A.REPERTOIRE,",
                      "       A.MHT, A.REMISE, A.TVA, A.TIC, A.DEBOURS, A.UOF, A.DT, A.PRINTED",
                      "FROM RL A",
                      "!PX",
                      "JOIN DETAILSRL B ON  (B.PARENT=A.CODE)",
                      "                 AND (B.PRODUIT=:PX)",
                      "!PX",
                      "WHERE (A.OPDATE BETWEEN :BOF AND :EOF)",
                      "!CX",
                      "AND   (A.CLIENT=:CX)",
                      "!CX"};
    RL.setUpdateTable("RL");
    RL.setKeyFields("CODE");
    RL.addField("CODE", FieldType::Integer);
    RL.addField("NUMERO", FieldType::Integer).displayLabel = "N°";
    RL.addField("CLIENT", FieldType::Integer).displayLabel = "Client";
    RL.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    RL.addField("INFOS", FieldType::String, 100);
    RL.addField("NOTVA", FieldType::SmallInt).displayLabel = "Exon. TVA";
    RL.addField("REPERTOIRE", FieldType::Integer).displayLabel = "Répertoire";
    // The five header totals share one format and are read-only here; afterPost reads them back
    // from the row.
    for (const char* f : {"MHT", "REMISE", "TVA", "TIC", "DEBOURS"}) {
        Field& x = RL.addField(f, FieldType::Decimal, 18, 4);
        x.displayFormat = ",0.00";
        x.readOnly = true;  // kept by the database
    }
    RL.fieldByName("MHT").displayLabel = "Total HT";
    RL.fieldByName("REMISE").displayLabel = "Remise";
    RL.fieldByName("TVA").displayLabel = "TVA";
    RL.fieldByName("DEBOURS").displayLabel = "Débours";
    RL.addField("UOF", FieldType::Integer);
    RL.addField("DT", FieldType::Timestamp).readOnly = true;
    RL.addField("PRINTED", FieldType::SmallInt).displayLabel = " ";
    // A new header starts with NOTVA 0, so its VAT counts in TotalTTC, and with PRINTED 0.
    RL.fieldByName("NOTVA").defaultValue = Value(0);
    RL.fieldByName("PRINTED").defaultValue = Value(0);
    // These calculated fields are filled by calcHeader and are not stored.
    RL.addCalcField("EstablishedBy", FieldType::String, 100).displayLabel = "Etabli par";
    RL.addCalcField("LabelTX", FieldType::String, 200).displayLabel = "Client";
    Field& ttc = RL.addCalcField("TTC", FieldType::Decimal, 18, 4);
    ttc.displayLabel = "Montant TTC";
    ttc.displayFormat = ",0.00";
    RL.addCalcField("DirectoryNumber", FieldType::Integer).displayLabel = "Répertoire";
    RL.addCalcField("Port", FieldType::String, 100).displayLabel = "Port";
    RL.addCalcField("Exercice", FieldType::Integer).displayLabel = "Exercice";
    RL.addCalcField("Export", FieldType::SmallInt).displayLabel = "Exp.";
    RL.addIndex("NUMERO", "NUMERO;OPDATE");
    RL.addIndex("OPDATE", "OPDATE;NUMERO");
    RL.setIndexName("NUMERO");
    RL.onCalcFields = [this](DataSet& ds) { calcHeader(ds); };
    // On insert, a CODE is drawn from dm().NextId only when none is set, and UOF always becomes
    // the current user, overwriting any value; posting an edit of an existing header changes
    // neither.
    RL.beforePost = [this](DataSet& ds) {
        if (ds.state() == DataSetState::Insert) {
            if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(this->dm().NextId(7)));
            ds.fieldByName("UOF").setValue(Value(int64_t(session().currentUser)));
        }
    };
    // Re-reads the posted row so columns the database computes, such as the totals and DT, are
    // current.
    RL.afterPost = [](DataSet& ds) { ds.refreshRecord(); };
}

void TFDataRL::declareLines() {
    // PARENT selects the lines of one credit note; the OR condition adds the row whose LINE equals
    // kEntryRow whatever the parent, so the entry row is present in every load. The -1 default
    // stands for no credit note.
    declare(Lines, "Lines", SqlOfLines({"SELECT *", "FROM DETAILSRL", "WHERE (PARENT=:PARENT)", "OR    (LINE=2147483647)"}));
    Lines.setParam("PARENT", Value(-1));
    Lines.setUpdateTable("DETAILSRL");
    Lines.setKeyFields("LINE");
    Lines.addField("LINE", FieldType::Integer);
    Lines.addField("PARENT", FieldType::Integer);
    Lines.addField("BL", FieldType::Integer);
    Lines.addField("NL", FieldType::Integer);
    Lines.addField("PRODUIT", FieldType::Integer);
    Field& pu = Lines.addField("PUHT", FieldType::Decimal, 18, 4);
    pu.displayLabel = "P.U HT";
    pu.displayFormat = ",0.00######";
    Field& q = Lines.addField("QTE", FieldType::Decimal, 18, 4);
    q.displayLabel = "Quantité";
    q.displayFormat = ",0.########;-,0.########";
    Lines.addField("REMISE", FieldType::Decimal, 18, 4);
    Lines.addField("TVA", FieldType::Decimal, 18, 4);
    Lines.addField("TREMISE", FieldType::SmallInt);
    // MHT of a line is calculated at scale 8 from QTE x PUHT by calcLine and is not stored.
    Field& m = Lines.addCalcField("MHT", FieldType::Decimal, 18, 8);
    m.displayLabel = "Montant HT";
    m.displayFormat = ",0.00";
    Lines.addCalcField("DESIGNATION", FieldType::String, 100).displayLabel = "Désignation";
    Lines.addCalcField("REF", FieldType::String, 50).displayLabel = "Réf.";
    Lines.addIndex("LINE", "LINE");
    Lines.setIndexName("LINE");
    Lines.onCalcFields = [this](DataSet& ds) { calcLine(ds); };
    Lines.beforePost = [this](DataSet& ds) {
        // An edit of the entry row is cancelled and aborted, so that row is never written.
        if (ds.state() != DataSetState::Insert && ds["LINE"].toInt() == kEntryRow) {
            ds.cancel();
            throw Abort();
        }
        // Only an insert gets the current header's CODE as PARENT and a fresh LINE; a missing BL
        // becomes 0, the value lineFromInvoice reads as a line not taken from an invoice.
        if (ds.state() == DataSetState::Insert) {
            ds.fieldByName("PARENT").setValue(RL["CODE"]);
            ds.fieldByName("LINE").setValue(Value(this->dm().NextId(9)));
            if (ds["BL"].isNull()) ds.fieldByName("BL").setValue(Value(0));
        }
    };
    Lines.afterPost = [](DataSet& ds) { ds.refreshRecord(); };
    Lines.beforeDelete = [](DataSet& ds) {
        // The entry row cannot be deleted.
        if (ds["LINE"].toInt() == kEntryRow) throw Abort();
    };
}

void TFDataRL::declareOthers() {
    // Two halves told apart by NATURE: 0 for the vouchers linked to this credit note through A.RL,
    // 1 for the unlinked vouchers of the same client and directory that qualify by their DOCUMENT
    // and DETTE state. The second half selects NULL as RL, so its link column stays empty until
    // AddPiece writes it.
    declare(Pieces, "Pieces",
            SqlOfLines({"SELECT A.RL, 0 AS NATURE, A.CODE, A.NUMERO, A.OPDATE, A.NBC, A.DATEBC, A.FACTURE, A.MONTANT,",
                   "       B.RSOUNOM AS LABELTX,", "       C.NUMERO AS INVOICENUMBER,", "       C.OPDATE AS INVOICEDATE,",
                   "       C.SUFFIXE AS INVOICESUFFIXE", "FROM BED A", "LEFT JOIN CLIENTS B ON (B.CODE=A.FOURNISSEUR)",
                   "LEFT JOIN BL C ON (C.CODE=A.DOCUMENT)", "WHERE (A.RL=:PARENT)", "UNION ALL",
                   "SELECT NULL, 1, A.CODE, A.NUMERO, A.OPDATE, A.NBC, A.DATEBC, A.FACTURE, A.MONTANT,",
                   "       B.RSOUNOM,", "       C.NUMERO,", "       C.OPDATE,", "       C.SUFFIXE", "FROM BED A",
                   "LEFT JOIN CLIENTS B ON (B.CODE=A.FOURNISSEUR)", "LEFT JOIN BL C ON (C.CODE=A.DOCUMENT)",
                   "WHERE (      ((A.DOCUMENT IS NOT NULL)AND(A.DETTE IN (0, 3)))", "                OR(A.DETTE=2))",
                   "AND (A.RL IS NULL)", "AND (A.CLIENT=:CLIENT)", "AND (A.REPERTOIRE=:REPERTOIRE)"}));
    // The shared voucher columns first, then this document's invoice columns.
    DescribeVoucherPieces(Pieces, "RL", "Facture");
    Pieces.addField("INVOICENUMBER", FieldType::Integer);
    Pieces.addField("INVOICEDATE", FieldType::Timestamp).displayLabel = "Date";
    Pieces.addField("INVOICESUFFIXE", FieldType::SmallInt);
    Pieces.addCalcField("eInvoiceNumber", FieldType::String, 100).displayLabel = "N°";
    // eInvoiceNumber stays empty for a voucher without an invoice; otherwise NumberText joins the
    // invoice number and its suffix.
    Pieces.onCalcFields = [](DataSet& ds) {
        if (ds["INVOICENUMBER"].isNull()) return;
        ds.fieldByName("eInvoiceNumber").setValue(
            Value(NumberText(ds["INVOICENUMBER"].toInt(), int(ds["INVOICESUFFIXE"].toInt()))));
    };

    // Single-row query that LinkVoucher writes through; CODE -1 until a voucher is chosen.
    declare(Piece, "Piece", SqlOfLines({"SELECT CODE, RL", "FROM BED", "WHERE (CODE=:CODE)"}));
    Piece.setParam("CODE", Value(-1));
    Piece.setUpdateTable("BED");
    Piece.setKeyFields("CODE");

    // Read-only lookups of the services (NATURE 0) and of the clients offered; their unique
    // indexes give the two lookup orders of each.
    declare(PX, "PX", SqlOfLines({"SELECT CODE, REF, D", "FROM PRODUITS", "WHERE NATURE=0"}));
    PX.readOnly = true;
    PX.addField("CODE", FieldType::Integer);
    PX.addField("REF", FieldType::String, 50).displayLabel = "Réf.";
    PX.addField("D", FieldType::String, 100).displayLabel = "Désignation";
    PX.addIndex("REF", "REF", true);
    PX.addIndex("Label", "D;REF", true);
    PX.setIndexName("REF");

    declare(CX, "CX", SqlOfLines({"SELECT CODE,", "       PRINCIPAL,", "       RSOUNOM,", "       MOUVEMENT", "FROM CLIENTS",
                             "WHERE FRCLT IN (0, 1)"}));
    CX.readOnly = true;
    CX.addField("CODE", FieldType::Integer);
    CX.addField("PRINCIPAL", FieldType::String, 50).displayLabel = "Code";
    CX.addField("RSOUNOM", FieldType::String, 200).displayLabel = "Nom ou raison sociale";
    Field& solde = CX.addField("MOUVEMENT", FieldType::Decimal, 18, 4);
    solde.displayLabel = "Solde";
    solde.displayFormat = ",0.00";
    CX.addIndex("PRINCIPAL", "PRINCIPAL", true);
    CX.addIndex("RSOUNOM", "RSOUNOM", true);
    CX.setIndexName("RSOUNOM");

    declare(Dirs, "Dirs", DirectoryChoicesSql());
    DescribeDirectoryChoices(Dirs);

    // Opened and closed by NextDocumentNumber on each request, so it never stays open.
    declare(MaxNumero, "MaxNumero", SqlOfLines({"SELECT MAX(NUMERO)", "FROM RL", "WHERE (EXERCICE=:EXERCICE)"}));
    MaxNumero.readOnly = true;

    // In-memory table holding one row, created by open(); its fields are the list filters plus the
    // service picked on the entry row.
    declare(Criteria, "Criteria");
    Criteria.addField("PX", FieldType::Integer);
    Criteria.addField("BOF", FieldType::Date);
    Criteria.addField("EOF", FieldType::Date);
    Criteria.addField("CX", FieldType::Integer);
    Criteria.addField("Line", FieldType::Integer);
    // A change to any filter field reloads the list unless quiet_ is set; Line is not in this
    // list, so picking a service on the entry row starts no reload.
    for (const char* f : {"PX", "BOF", "EOF", "CX"})
        Criteria.fieldByName(f).onChange = [this](Field&) {
            if (!quiet_) FindCriteria();
        };
}

// ---------------------------------------------------------------- calculated fields

void TFDataRL::calcHeader(DataSet& ds) {
    // A header being inserted gets no calculated values.
    if (ds.state() == DataSetState::Insert) return;
    TDM& d = dm();
    ds.fieldByName("EstablishedBy").setValue(d.NomDuCommercial(ds["UOF"]));
    // The client name is looked up in the shared TX list only while that list is open; otherwise
    // LabelTX is null.
    ds.fieldByName("LabelTX").setValue(d.TX.active() ? d.TX.lookup("CODE", ds["CLIENT"], "RSOUNOM") : Value());
    ds.fieldByName("TTC").setValue(Value(TotalTTC(ds)));
    DirectoryColumns(d, ds, ds["REPERTOIRE"], "DirectoryNumber", "Exercice", "Export", "Port");
}

void TFDataRL::calcLine(DataSet& ds) {
    // Rows without a PARENT get no calculated values.
    if (ds["PARENT"].isNull()) return;
    // Example: QTE 2.5 and PUHT 4.00 give an MHT of 10; a null in either gives 0.
    ds.fieldByName("MHT").setValue(Value(dec(ds["QTE"]) * dec(ds["PUHT"])));
    TDM& d = dm();
    ds.fieldByName("DESIGNATION").setValue(Value(d.ServiceLabel(ds["PRODUIT"])));
    ds.fieldByName("REF").setValue(Value(d.ServiceCode(ds["PRODUIT"])));
}

Decimal TFDataRL::TotalTTC(const DataSet& h) {
    // NOTVA 1 drops the VAT and any other value keeps it. Example: MHT 100, REMISE 10, TVA 19,
    // DEBOURS 5 give 114, or 95 with NOTVA 1; the result is rescaled to 4 decimals like the stored
    // totals.
    const Decimal vat = h["NOTVA"].toInt() == 1 ? kZero : dec(h["TVA"]);
    return (vat + dec(h["MHT"]) - dec(h["REMISE"]) + dec(h["DEBOURS"])).rescaled(4);
}

// The folder's price decimals, used by ConfirmLine to round an entered price.
int TFDataRL::decimals() { return dm().decimalsOfPrices(); }

// ---------------------------------------------------------------- list, fiscal year, numbering

void TFDataRL::open() {
    TDM& d = dm();
    // The shared lists read by the calculated fields are refreshed first, then this frame's own
    // lookups.
    for (Query* q : {&d.TX, &d.Directories, &d.Produits, &d.GC, &d.Users}) d.RefreshQuery(*q);
    d.RefreshQuery(PX);
    d.RefreshQuery(CX);
    d.RefreshQuery(Dirs);
    // Criteria is opened only once, with one empty row that every filter edit changes; calling
    // open() again keeps the current criteria.
    if (!Criteria.active()) {
        Criteria.open();
        Criteria.appendRow({});
    }
    Ready = true;
}

void TFDataRL::SetExercice(int year) {
    Exercice = year;
    {
        // The bounds are written under quiet_ so that setting BOF and EOF does not reload the list
        // once per field; one FindCriteria follows.
        ScopedFlag busy(quiet_);
        SetYearBounds(Criteria, year, dm().folderStart());
    }
    FindCriteria();
}

void TFDataRL::FindCriteria() {
    // Nothing runs before open() has created the criteria row, or while Exercice is still at its
    // initial value.
    if (!Criteria.active() || Criteria.isEmpty() || Exercice == 2147483647) return;
    if (Criteria.editing()) {
        // A pending criteria edit is posted under quiet_ so that no nested reload starts.
        ScopedFlag busy(quiet_);
        Criteria.post();
    }
    // An unsaved header edit is discarded before the list is reloaded; the lines then follow the
    // new current row.
    if (RL.editing()) RL.cancel();
    runCriteria(Criteria, RL, {}, false);
    OpenLines();
}

int64_t TFDataRL::NextDocument() {
    // When no fiscal year has been set, the number is taken in the folder's fiscal year.
    return NextDocumentNumber(MaxNumero, Exercice == 2147483647 ? dm().fiscalYear() : Exercice);
}

void TFDataRL::NewCreditNote() {
    // A pending header edit is given up. The new header has no CODE yet, so OpenLines loads only
    // the entry row and no vouchers.
    if (RL.editing()) RL.cancel();
    RL.last();
    RL.append();
    RL.fieldByName("OPDATE").setValue(Value(Timestamp{dm().WorkingDate(), Time{}}));
    OpenLines();
}

void TFDataRL::PostParent(int64_t numero) {
    if (!RL.editing()) return;
    const bool inserting = RL.state() == DataSetState::Insert;
    // Only a new header receives a number: numero when positive, else MAX+1 of the year, e.g. 12
    // after credit note 11. After the post, OpenLines reloads the lines under the CODE that
    // beforePost assigned.
    if (inserting) RL.fieldByName("NUMERO").setValue(Value(numero > 0 ? numero : NextDocument()));
    RL.post();
    if (inserting) OpenLines();
}

void TFDataRL::OpenLines() {
    // has needs an open RL with a current or edited row that has a CODE; otherwise -1 loads only
    // the entry row. last() puts the cursor on the entry row, whose LINE is the largest in the
    // LINE order.
    const bool has = RL.active() && (!RL.isEmpty() || RL.editing()) && !RL["CODE"].isNull();
    const Value code = has ? RL["CODE"] : Value(-1);
    Lines.close();
    Lines.setParam("PARENT", code);
    Lines.open();
    Lines.last();
    OpenVoucherPieces(Pieces, RL, has);
}

void TFDataRL::RereadHeader() {
    // Skipped while the header is edited, so that a refresh does not replace unsaved changes.
    if (!RL.active() || RL.isEmpty() || RL.editing()) return;
    RL.refreshRecord();
}

void TFDataRL::PostLine() {
    if (!Lines.editing()) return;
    Lines.post();
    RereadHeader();
    // The window is repainted so it shows the re-read totals.
    host().repaint();
}

bool TFDataRL::HeaderDefined() const {
    return RL.active() && !RL.isEmpty() && RL.state() == DataSetState::Browse && !RL["CODE"].isNull() &&
           !RL["CLIENT"].isNull() && RL["CLIENT"].toInt() != kEntryRow;
}

bool TFDataRL::ClientChangeable() const {
    // False without a current header; a nonzero DEBOURS total also keeps the client fixed.
    if (!RL.active() || (RL.isEmpty() && !RL.editing())) return false;
    if (dec(RL["DEBOURS"]) != kZero) return false;
    if (RL.state() == DataSetState::Insert) return true;
    // A saved header stays changeable only while Lines holds at most one row, which is the entry
    // row.
    return Lines.active() && Lines.recordCount() <= 1;
}

Decimal TFDataRL::ClientBalance() {
    // Zero without a current header or client; otherwise the balance the database keeps for that
    // client.
    if (!RL.active() || (RL.isEmpty() && !RL.editing()) || RL["CLIENT"].isNull()) return kZero;
    return dm().ThirdPartyBalance(RL["CLIENT"]);
}

bool TFDataRL::isEntryRow() const { return Lines.active() && !Lines.isEmpty() && Lines["LINE"].toInt() == kEntryRow; }

bool TFDataRL::lineFromInvoice() const {
    // A BL other than 0 marks a line taken from an invoice.
    return Lines.active() && !Lines.isEmpty() && !isEntryRow() && Lines["BL"].toInt() != 0;
}

// ---------------------------------------------------------------- lines

TFDataRL::Confirm TFDataRL::ConfirmLine(const Decimal& qte, std::optional<Decimal> price) {
    TDM& d = dm();
    // Moved means nothing was written and the caller may move on.
    if (!RL.active() || (RL.isEmpty() && !RL.editing())) return Confirm::Moved;
    const Value client = RL["CLIENT"];
    // A client is required first: the focus goes to CLIENT and the message is raised.
    if (client.isNull() || client.toInt() == kEntryRow) {
        focusField(RL, "CLIENT");
        throw DbMessage("Vous devriez renseigner le bénificiaire du présent document avant de pouvoir poursuivre");
    }
    // A client whose state is 1, or one absent from the shared TX list, is refused.
    if (d.ClientState(client) == 1 || !d.TX.active() || d.TX.findRow("CODE", client) < 0)
        throw DbMessage("Il n'est pas possible d'établir ce document pour ce client.");
    // entry is true when the cursor is on the entry row or when no row is loaded; with no service
    // picked in Criteria.Line, there is nothing to post.
    const bool entry = isEntryRow() || Lines.isEmpty();
    const Value picked = Criteria["Line"];
    if (entry && picked.isNull()) return Confirm::Moved;
    // The price is checked only when one is given: a negative price raises, and a zero price asks
    // the user and returns Stopped when declined.
    if (price) {
        if (*price < kZero) {
            focusField(Lines, "PUHT");
            throw DbMessage("Prix négatif");
        }
        if (*price == kZero && !confirm("Vous avez inséré un prix nul, continuer ?")) {
            focusField(Lines, "PUHT");
            return Confirm::Stopped;
        }
    }
    // The quantity must be strictly positive; zero or below returns BadQuantity.
    if (!(kZero < qte)) return Confirm::BadQuantity;
    // An existing line whose quantity and given price are unchanged is not rewritten.
    if (!entry && qte == dec(Lines["QTE"]) && (!price || *price == dec(Lines["PUHT"]))) return Confirm::Moved;
    // The header is saved first, so that a new one has the CODE that the Lines beforePost copies
    // into PARENT.
    if (RL.editing()) PostParent();
    const bool real = !entry || (!Lines.isEmpty() && dec(Lines["QTE"]) != kZero && !isEntryRow());
    // An existing line is edited in place; from the entry row a new line is appended with the
    // picked service and BL 0.
    if (real) {
        Lines.edit();
    } else {
        Lines.append();
        Lines.fieldByName("PRODUIT").setValue(picked);
        Lines.fieldByName("BL").setValue(Value(0));
    }
    // The quantity is rescaled to 4 decimals and the price rounded to the folder's price decimals;
    // on any failure the pending row is cancelled, so Lines is left browsing, and the error is
    // rethrown.
    try {
        Lines.fieldByName("QTE").setValue(Value(qte.rescaled(4)));
        if (price) Lines.fieldByName("PUHT").setValue(Value(Arrondir(*price, decimals())));
        PostLine();
    } catch (...) {
        if (Lines.editing()) Lines.cancel();
        throw;
    }
    return Confirm::Posted;
}

bool TFDataRL::DeleteLine() {
    // Refused on the entry row, and when the entry row is the only row.
    if (!Lines.active() || Lines.recordCount() <= 1 || isEntryRow()) return false;
    if (!confirm("Êtes vous sûr de vouloir supprimer cette ligne ?")) return false;
    Lines.remove();
    // The header is re-read because the database changes its totals after the delete.
    RereadHeader();
    return true;
}

bool TFDataRL::DeleteCreditNote() {
    if (!confirm("Êtes vous sûr de vouloir supprimer ce bon de retour ?")) return false;
    // A header being inserted is only cancelled, since nothing of it was stored.
    if (RL.state() == DataSetState::Insert) {
        RL.cancel();
        OpenLines();
        return true;
    }
    if (!RL.active() || RL.isEmpty()) return false;
    // The lines are deleted through dm().DeleteLines before the header itself; pending voucher
    // changes are dropped, and after the remove OpenLines follows the new current row.
    dm().DeleteLines(RL["CODE"].toInt(), 7);
    Pieces.cancelUpdates();
    RereadHeader();
    RL.remove();
    OpenLines();
    return true;
}

// ---------------------------------------------------------------- vouchers

void TFDataRL::writePiece(int64_t code, const Value& rl) { LinkVoucher(Piece, code, "RL", rl); }

void TFDataRL::AddPiece() {
    // Only a voucher still available (NATURE 1) can be cancelled on the note; the header is posted
    // first so that RL["CODE"] exists.
    if (!Pieces.active() || Pieces.isEmpty() || Pieces["NATURE"].toInt() != 1) return;
    if (RL.editing()) PostParent();
    const int64_t code = Pieces["CODE"].toInt();
    try {
        writePiece(code, RL["CODE"]);
    } catch (const Abort&) {
        OpenLines();  // deleted meanwhile: the list shows what is left
        return;
    } catch (...) {
        OpenLines();  // refused (taken meanwhile on another workstation): the list as it is now
        throw;
    }
    // On success the totals are re-read, the lists reopened and the cursor set back on the
    // voucher, which now appears among the NATURE 0 rows.
    RereadHeader();
    OpenLines();
    Pieces.locate("CODE", Value(code));
}

void TFDataRL::DeletePiece() {
    // Only a voucher of this credit note (NATURE 0) can be restored; writing a null RL unlinks it.
    // An Abort, meaning the voucher is gone, is ignored, while any other error propagates without
    // a re-read.
    if (!Pieces.active() || Pieces.isEmpty() || Pieces["NATURE"].toInt() != 0) return;
    if (!confirm("Êtes vous sûr de vouloir retirer cette ligne ?")) return;
    try {
        writePiece(Pieces["CODE"].toInt(), Value());
    } catch (const Abort&) {
    }
    RereadHeader();
    OpenLines();
}

// ---------------------------------------------------------------- invoice lines taken back

int TFDataRL::TakeInvoiceLines(const std::vector<Deduction>& d) {
    // Empty input writes nothing and returns 0.
    if (d.empty()) return 0;
    if (RL.editing()) PostParent();
    // A saved header with a client is required, because the open quantities are checked against
    // its client.
    if (!HeaderDefined()) throw DbMessage("La définition de l'entête est manquante");
    fb::Connection& c = dm().CCE();
    // Every quantity is checked before anything is written.
    for (const Deduction& x : d) {
        if (!(kZero < x.qte))
            throw DbMessage("La quantité à déduire de la ligne " + x.label + " doit être supérieure à zéro.");
        // Open quantity = the invoiced QTE minus what credit notes already took (DETAILBL.RL),
        // each null taken as 0, for that invoice line of this client. Example: 10 invoiced and 4
        // taken leave 6, so a deduction of 7 is refused. No row gives null.
        const Value open = c.queryValue(
            "SELECT COALESCE(L.QTE, 0) - COALESCE(L.RL, 0) FROM DETAILBL L JOIN BL B ON (B.CODE=L.BL) "
            "WHERE (L.BL=?) AND (L.NAUTO=?) AND (B.CLIENT=?)",
            {Value(x.invoice), Value(x.line), RL["CLIENT"]});
        if (open.isNull()) throw DbMessage("La ligne " + x.label + " n'existe plus sur sa facture.");
        if (open.toDecimal() < x.qte)
            throw DbMessage("La quantité à déduire de la ligne " + x.label + " (" + FormatDecimal(x.qte, 2) +
                            ") dépasse la quantité restante (" + FormatDecimal(open.toDecimal(), 2) + ").");
    }
    // Written one by one; a refusal of the database (another workstation took the quantity
    // meanwhile) takes back what this call wrote.
    std::vector<std::pair<int64_t, Decimal>> written;  // LINE, quantity added (0: a new line)
    try {
        for (const Deduction& x : d) {
            bool merged = false;
            // The existing lines are scanned for one already taken from the same invoice line (BL
            // and NL); its quantity grows, e.g. 2 plus 3 gives 5, and the added amount is recorded
            // for the undo.
            for (int i = 0; i < Lines.recordCount(); ++i) {
                Lines.moveTo(i);
                if (Lines["BL"].toInt() == x.invoice && Lines["NL"].toInt() == x.line && !isEntryRow()) {
                    Lines.edit();
                    Lines.fieldByName("QTE").setValue(Value((dec(Lines["QTE"]) + x.qte).rescaled(4)));
                    Lines.post();
                    written.push_back({Lines["LINE"].toInt(), x.qte});
                    merged = true;
                    break;
                }
            }
            if (merged) continue;
            // Otherwise a new line is appended with BL, NL and QTE; it is recorded with 0, which
            // the undo reads as a line to delete.
            Lines.append();
            Lines.fieldByName("BL").setValue(Value(x.invoice));
            Lines.fieldByName("NL").setValue(Value(x.line));
            Lines.fieldByName("QTE").setValue(Value(x.qte.rescaled(4)));
            Lines.post();
            written.push_back({Lines["LINE"].toInt(), kZero});
        }
    } catch (...) {
        // The undo runs newest first, straight through the connection: new lines are deleted and
        // merged ones reduced by what was added. A failing step is ignored so the rest still run;
        // the lists and header are then re-read and the first error rethrown.
        if (Lines.editing()) Lines.cancel();
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            try {
                if (it->second == kZero)
                    c.execute("DELETE FROM DETAILSRL WHERE LINE=?", {Value(it->first)});
                else
                    c.execute("UPDATE DETAILSRL SET QTE=QTE-? WHERE LINE=?", {Value(it->second), Value(it->first)});
            } catch (...) {
            }
        }
        OpenLines();
        RereadHeader();
        throw;
    }
    OpenLines();
    RereadHeader();
    // The count of deductions written, whether merged into a line or added as a new one.
    return int(written.size());
}

}  // namespace nav
