/*
 * Holds the data of the sales invoice window: the header query BL, its lines, instalments,
 * vouchers, directory and the lookups, price lists and in-memory criteria they need. The
 * constructor only declares the datasets. open() refreshes the shared lookups and fills the
 * in-memory tables. FindCriteria reruns the list, and OpenDetails and OpenEcheances reopen the
 * child queries on the current BL CODE, or on -1 when there is none. Each write first asks CanBL
 * and throws its refusal. Writes that change the totals then call RereadHeader, because MHT, MTVA
 * and the other header amounts are read back from the database rather than computed here.
 */
#include "sales/facture_data.h"

#include "core/helpers.h"
#include "data/dm.h"
#include "data/period.h"
#include "data/errors.h"
#include "data/rules.h"
#include "data/session.h"
#include "sales/salesdata.h"

namespace nav {

namespace {

// Zero at scale 4, the scale of the stored amounts. dec returns it for null fields, so the
// arithmetic below never sees a null.
const Decimal kZero(0, 4);
const Decimal kHundred(100, 0);

Decimal dec(const Value& v) { return v.isNull() ? kZero : v.toDecimal(); }

// x * (1 + rate / 100), exact.
Decimal withTax(const Decimal& x, const Decimal& rate) { return DivideDecimal(x * (kHundred + rate), kHundred, 8); }
// x / (1 + rate / 100), to 8 decimals.
Decimal withoutTax(const Decimal& x, const Decimal& rate) {
    const Decimal d = kHundred + rate;
    // A rate of -100 would make the divisor zero, so the amount is returned unchanged instead of
    // being divided.
    if (d.units == 0) return x;
    // For example, 119 at a rate of 19 gives 119 * 100 / 119 = 100.
    return DivideDecimal(x * kHundred, d, 8);
}

}  // namespace

// Only declares the fields, queries and handlers. No dataset is opened until open(), FindCriteria
// or the Open* methods run.
TFactureDM::TFactureDM(TDM& dm) : DataFrame(dm) {
    declareHeader();
    declareLines();
    declareOthers();
}

// ---------------------------------------------------------------- declarations

void TFactureDM::declareHeader() {
    declare(BL, "BL", "SELECT *\r\nFROM BL");
    // Each pair of "!PX" or "!CLIENT" markers encloses the SQL tied to that Criteria field. The
    // OPDATE range between :BOF and :EOF stands outside the markers.
    BL.SqlTemplate = {"SELECT DISTINCT A.*",
                      "FROM BL A",
                      "!PX",
                      " JOIN DETAILBL B ON  (B.BL=A.CODE)",
                      "                 AND (B.PRODUIT=:PX)",
                      "!PX",
                      "WHERE (A.OPDATE BETWEEN :BOF AND :EOF)",
                      "!CLIENT",
                      "AND   (A.CLIENT=:CLIENT)",
                      "!CLIENT"};
    BL.setUpdateTable("BL");
    BL.setKeyFields("CODE");
    BL.addField("CODE", FieldType::Integer);
    BL.addField("NUMERO", FieldType::Integer).displayLabel = "N°";
    BL.addField("SUFFIXE", FieldType::SmallInt);
    BL.addField("EXERCICE", FieldType::Integer);
    BL.addField("REPERTOIRE", FieldType::Integer).displayLabel = "Répertoire";
    BL.addField("COMMERCIAL", FieldType::Integer);
    BL.addField("CLIENT", FieldType::Integer).displayLabel = "Client";
    BL.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    BL.addField("NBC", FieldType::String, 50).displayLabel = "BC N°";
    BL.addField("MATRICULE", FieldType::String, 100).displayLabel = "Matricule";
    BL.addField("CHAUFFEUR", FieldType::String, 100).displayLabel = "Enlevées par";
    BL.addField("MP", FieldType::Integer).displayLabel = "Mode de paiement";
    BL.addField("NOTVA", FieldType::SmallInt).displayLabel = "Exon. TVA";
    // The seven header amounts share one type, Decimal(18,4), and one display format. The loop
    // below then marks all of them except TAUXRG as read-only.
    for (const char* f : {"MHT", "MTVA", "REMISE", "TIMBRE", "RETENUEG", "TAUXRG", "DEBOURS"}) {
        Field& x = BL.addField(f, FieldType::Decimal, 18, 4);
        x.displayFormat = ",0.00";
    }
    BL.fieldByName("MHT").displayLabel = "Total HT";
    BL.fieldByName("MTVA").displayLabel = "TVA";
    BL.fieldByName("REMISE").displayLabel = "Remise";
    BL.fieldByName("TIMBRE").displayLabel = "Timbre";
    BL.fieldByName("DEBOURS").displayLabel = "Débours";
    BL.addField("PRIX", FieldType::Integer).displayLabel = "Tarif";
    BL.addField("INFOS", FieldType::String, 200);
    BL.addField("PRINTED", FieldType::SmallInt).displayLabel = " ";
    BL.addField("DT", FieldType::Timestamp);
    // The database keeps these: the program never writes them.
    for (const char* f : {"EXERCICE", "MHT", "MTVA", "REMISE", "TIMBRE", "RETENUEG", "DEBOURS", "DT"})
        BL.fieldByName(f).readOnly = true;
    // kNoCode stands for "no client". ConfirmLine refuses to add a line while CLIENT still holds
    // it.
    BL.fieldByName("CLIENT").defaultValue = Value(kNoCode);
    // Price list 1 is also the fallback used by ClientPicked and ProposeService.
    BL.fieldByName("PRIX").defaultValue = Value(1);
    BL.fieldByName("NOTVA").defaultValue = Value(0);
    BL.fieldByName("SUFFIXE").defaultValue = Value(0);
    BL.fieldByName("PRINTED").defaultValue = Value(0);
    BL.fieldByName("COMMERCIAL").defaultExpression = [] { return Value(int64_t(session().currentUser)); };
    // The payment mode comes from the current Agents row when that query is open, not empty and
    // its MP is set. Otherwise it is kNoCode.
    BL.fieldByName("MP").defaultExpression = [this] {
        TDM& d = this->dm();
        if (d.Agents.active() && !d.Agents.isEmpty() && !d.Agents["MP"].isNull()) return d.Agents["MP"];
        return Value(kNoCode);
    };
    BL.addCalcField("EtabliPar", FieldType::String, 100).displayLabel = "Etabli par";
    BL.addCalcField("Supp", FieldType::String, 10).displayLabel = "Suffixe";
    Field& ttc = BL.addCalcField("TotalTTC", FieldType::Decimal, 18, 4);
    ttc.displayLabel = "Total TTC";
    ttc.displayFormat = ",0.00";
    BL.addCalcField("eClient", FieldType::String, 200).displayLabel = "Client";
    BL.addCalcField("eRepertoire", FieldType::Integer).displayLabel = "Répertoire";
    BL.addCalcField("ePort", FieldType::String, 100).displayLabel = "Port";
    BL.addCalcField("eExercice", FieldType::Integer).displayLabel = "Exercice";
    BL.addCalcField("Export", FieldType::SmallInt).displayLabel = " ";
    // NUMERO;SUFFIXE is the current order. NewInvoice sets it again before calling last() and
    // append().
    BL.addIndex("NUMERO", "NUMERO;SUFFIXE");
    BL.addIndex("OPDATE", "OPDATE;NUMERO;SUFFIXE");
    BL.setIndexName("NUMERO");
    BL.onCalcFields = [this](DataSet& ds) { calcHeader(ds); };
    // On a CanBL refusal the edit is cancelled before the throw, so BL does not stay in edit
    // state. CODE is also assigned here for any post that reaches BL without going through
    // PostFacture.
    BL.beforePost = [this](DataSet& ds) {
        const int p = CanBL();
        if (p != 0) {
            ds.cancel();
            throw DbMessage(InvoiceRefusal(p));
        }
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(Value(this->dm().NextId(6)));
    };
    BL.afterPost = [this](DataSet& ds) {
        // The totals and the fiscal year come from the database.
        ds.refreshRecord();
    };
}

void TFactureDM::declareLines() {
    // Besides the lines of :BL, the query returns the rows whose PRODUIT is 2147483647, whatever
    // their BL.
    declare(Lines, "Lines", "SELECT *\r\nFROM DETAILBL\r\nWHERE (BL=:BL)\r\nOR   (PRODUIT=2147483647)");
    Lines.setUpdateTable("DETAILBL");
    Lines.setKeyFields("NAUTO;BL");
    // With BL = -1 the query returns no invoice lines until OpenDetails sets the current invoice's
    // CODE.
    Lines.setParam("BL", Value(-1));
    Lines.addField("NAUTO", FieldType::Integer);
    Lines.addField("BL", FieldType::Integer);
    Lines.addField("ITEM", FieldType::Integer);
    Lines.addField("PRODUIT", FieldType::Integer);
    Field& q = Lines.addField("QTE", FieldType::Decimal, 18, 4);
    q.displayLabel = "Quantité";
    q.displayFormat = ",0.########";
    Field& pu = Lines.addField("PUHT", FieldType::Decimal, 18, 4);
    pu.displayLabel = "P.U.H.T";
    pu.displayFormat = ",0.00######";
    Lines.addField("TVA", FieldType::Decimal, 18, 4).displayFormat = ",0.00";
    Field& lr = Lines.addField("REMISE", FieldType::Decimal, 18, 4);
    lr.displayLabel = "Remise";
    lr.displayFormat = ",0.00##";
    Lines.addField("TREMISE", FieldType::SmallInt);
    Lines.addField("INFBL", FieldType::Memo);
    Lines.addField("INFOS", FieldType::String, 100);
    // RL is never written here. ClientChangeable and CheckPlusMoinsPrix refuse their changes when
    // it is non-zero.
    Lines.addField("RL", FieldType::Decimal, 18, 4).readOnly = true;
    Lines.addField("DOCUMENT", FieldType::Float);
    Lines.addField("LINE", FieldType::Integer);
    Lines.addCalcField("REF", FieldType::String, 20).displayLabel = "Réf.";
    Lines.addCalcField("Designation", FieldType::String, 100);
    Lines.addCalcField("D", FieldType::String, 100).displayLabel = "Désignation";
    Field& m = Lines.addCalcField("MHT", FieldType::Decimal, 18, 4);
    m.displayLabel = "Montant H.T";
    m.displayFormat = ",0.00";
    Lines.addCalcField("PUTTC", FieldType::Decimal, 18, 8);
    Lines.addCalcField("MTTC", FieldType::Decimal, 18, 8);
    // Rows are shown in ITEM order. MoveLine reorders lines by swapping the ITEM values of two
    // lines.
    Lines.addIndex("ITEM", "ITEM");
    Lines.setIndexName("ITEM");
    Lines.onCalcFields = [this](DataSet& ds) { calcLine(ds); };
    Lines.beforePost = [this](DataSet& ds) {
        // An edited row whose NAUTO is kNoCode is cancelled and aborted rather than posted. Only a
        // row in Insert state with that key can get through.
        if (ds["NAUTO"].toInt() == kNoCode && ds.state() != DataSetState::Insert) {
            // The entry row is never stored.
            ds.cancel();
            throw Abort();
        }
        const int p = CanBL();
        if (p != 0) {
            ds.cancel();
            throw DbMessage(InvoiceRefusal(p));
        }
        // Both keys are given only when BL is empty, which happens on the first post. A line
        // edited again keeps its BL and NAUTO.
        if (ds["BL"].isNull()) {
            ds.fieldByName("BL").setValue(BL["CODE"]);
            ds.fieldByName("NAUTO").setValue(Value(this->dm().NextId(18)));
        }
    };
    Lines.afterPost = [](DataSet& ds) { ds.refreshRecord(); };
    // The entry row cannot be deleted. Any other row cannot be deleted while CanBL refuses
    // changes.
    Lines.beforeDelete = [this](DataSet& ds) {
        if (ds["NAUTO"].toInt() == kNoCode) throw Abort();
        if (CanBL() != 0) throw DbMessage("Suppression impossible.");
    };
    // A pending edit is posted before closing. If the post fails, the edit is cancelled and the
    // exception is dropped, so the close still goes ahead.
    Lines.beforeClose = [](DataSet& ds) {
        if (!ds.editing()) return;
        try {
            ds.post();
        } catch (...) {
            if (ds.editing()) ds.cancel();
        }
    };
}

void TFactureDM::declareOthers() {
    declare(Echeances, "Echeances", "SELECT *\r\nFROM ECHEANCES\r\nWHERE (DOCUMENT=:BL)");
    Echeances.setParam("BL", Value(-1));
    Echeances.setUpdateTable("ECHEANCES");
    Echeances.setKeyFields("DOCUMENT;ECHEANCE");
    Echeances.addField("DOCUMENT", FieldType::Integer).visible = false;
    Echeances.addField("ECHEANCE", FieldType::Integer).displayLabel = "N° d'éch.";
    Echeances.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    Field& mt = Echeances.addField("MONTANT", FieldType::Decimal, 18, 4);
    mt.displayLabel = "Montant";
    mt.displayFormat = ",0.00";
    // Follows the same refusal pattern as BL and Lines. DOCUMENT comes from the header's CODE when
    // empty, then RequireFields enforces the required ECHEANCE.
    Echeances.beforePost = [this](DataSet& ds) {
        const int p = CanBL();
        if (p != 0) {
            ds.cancel();
            throw DbMessage(InvoiceRefusal(p));
        }
        if (ds["DOCUMENT"].isNull()) ds.fieldByName("DOCUMENT").setValue(BL["CODE"]);
        RequireFields(ds);
    };
    Echeances.fieldByName("ECHEANCE").required = true;

    // NATURE 0 rows are the vouchers already on this invoice. NATURE 1 rows are the client's
    // unbilled vouchers of the same directory with DETTE 0, 1 or 3 and a positive amount. AddPiece
    // only takes NATURE 1 rows and DeletePiece only NATURE 0 rows.
    declare(Pieces, "Pieces",
            SqlOfLines({"SELECT A.DOCUMENT, CAST(0 AS SMALLINT) AS NATURE, A.CODE, A.NUMERO, A.OPDATE, A.NBC, A.DATEBC, "
                    "A.FACTURE, A.MONTANT, B.RSOUNOM AS LABELTX,",
                    "       C.NUMERO AS CREDITNOTENUMBER,", "       C.OPDATE AS CREDITNOTEDATE", "FROM BED A",
                    "LEFT JOIN CLIENTS B ON (B.CODE=A.FOURNISSEUR)", "LEFT JOIN RL C ON (C.CODE=A.RL)",
                    "WHERE (A.DOCUMENT=:PARENT)", "UNION ALL",
                    "SELECT NULL, CAST(1 AS SMALLINT), A.CODE, A.NUMERO, A.OPDATE, A.NBC, A.DATEBC, A.FACTURE, "
                    "A.MONTANT, B.RSOUNOM,",
                    "       C.NUMERO,", "       C.OPDATE", "FROM BED A", "LEFT JOIN CLIENTS B ON (B.CODE=A.FOURNISSEUR)",
                    "LEFT JOIN RL C ON (C.CODE=A.RL)", "WHERE (A.CLIENT=:CLIENT)", "AND   (A.DOCUMENT IS NULL)",
                    "AND   (A.DETTE IN (0, 1, 3))", "AND   (A.REPERTOIRE=:REPERTOIRE)", "AND   (A.MONTANT>0)"}));
    DescribeVoucherPieces(Pieces, "DOCUMENT", "N° Facture");
    Pieces.addField("CREDITNOTENUMBER", FieldType::Integer).displayLabel = "N°";
    Pieces.addField("CREDITNOTEDATE", FieldType::Timestamp).displayLabel = "Date";

    // Holds a single BED row. writePiece sets or clears its DOCUMENT through it.
    declare(Piece, "Piece", "SELECT CODE, DOCUMENT\r\nFROM BED\r\nWHERE (CODE=:CODE)");
    Piece.setParam("CODE", Value(-1));
    Piece.setUpdateTable("BED");
    Piece.setKeyFields("CODE");

    declare(Repertoire, "Repertoire", "SELECT *\r\nFROM REPERTOIRE\r\nWHERE CODE=:REPERTOIRE");
    Repertoire.setParam("REPERTOIRE", Value(-1));
    Repertoire.readOnly = true;
    Repertoire.addCalcField("eDevise", FieldType::String, 100);
    Repertoire.addCalcField("ePort", FieldType::String, 100);
    // eDevise and ePort are looked up in GC's EXTENSION by the directory's DEVISE and PORT. They
    // stay empty while GC is closed.
    Repertoire.onCalcFields = [this](DataSet& ds) {
        Query& gc = this->dm().GC;
        if (!gc.active()) return;
        ds.fieldByName("eDevise").setValue(gc.lookup("CODE", ds["DEVISE"], "EXTENSION"));
        ds.fieldByName("ePort").setValue(gc.lookup("CODE", ds["PORT"], "EXTENSION"));
    };

    declare(PX, "PX", "SELECT *\r\nFROM PRESTATIONS");
    PX.readOnly = true;
    PX.addField("CODE", FieldType::Integer);
    PX.addField("REF", FieldType::String, 50).displayLabel = "Réf.";
    PX.addField("D", FieldType::String, 100).displayLabel = "Désignation";
    PX.addField("TVA", FieldType::Decimal, 18, 4);
    PX.addField("TREMISE", FieldType::SmallInt);
    PX.addField("FAMILLE", FieldType::Integer);
    PX.addIndex("REF", "REF", true);
    PX.addIndex("D", "D;REF", true);
    PX.setIndexName("REF");

    // Limited to the rows of CLIENTS with FRCLT 0 or 1. GRILLE is read by ClientHasSpecialPrices.
    declare(CX, "CX", "SELECT CODE,\r\n       PRINCIPAL,\r\n       RSOUNOM,\r\n       GRILLE,\r\n       MOUVEMENT\r\nFROM CLIENTS\r\nWHERE FRCLT IN (0, 1)");
    CX.readOnly = true;
    CX.addField("CODE", FieldType::Integer);
    CX.addField("PRINCIPAL", FieldType::String, 50).displayLabel = "Code";
    CX.addField("RSOUNOM", FieldType::String, 200).displayLabel = "Nom ou raison sociale";
    CX.addField("GRILLE", FieldType::SmallInt);
    Field& solde = CX.addField("MOUVEMENT", FieldType::Decimal, 18, 4);
    solde.displayLabel = "Solde";
    solde.displayFormat = ",0.00";
    CX.addIndex("PRINCIPAL", "PRINCIPAL", true);
    CX.addIndex("RSOUNOM", "RSOUNOM", true);
    CX.setIndexName("RSOUNOM");

    declare(Dirs, "Dirs", DirectoryChoicesSql());
    DescribeDirectoryChoices(Dirs);

    // Returns one row per price list in TPRIX, with the product's own values joined in. When the
    // product has no price in a list, VALEUR is null, REMISE and QX fall back to 0 and NATURE
    // falls back to the list's own.
    declare(Prix, "Prix",
            SqlOfLines({"SELECT A.CODE,", "       A.LIBELLE,", "       COALESCE(C.NATURE, A.NATURE) AS NATURE,",
                    "       C.VALEUR,", "       COALESCE(C.REMISE, 0) AS REMISE,", "       COALESCE(C.QX, 0) AS QX",
                    "FROM TPRIX A", "LEFT JOIN PRIXPRODUITS C ON  (C.PRODUIT=:PRODUIT)",
                    "                         AND (C.TARIF=A.CODE)"}));
    Prix.setParam("PRODUIT", Value(-1));
    Prix.readOnly = true;
    Prix.addField("CODE", FieldType::Integer).visible = false;
    Prix.addField("LIBELLE", FieldType::String, 100).displayLabel = "Libellé";
    Prix.addField("NATURE", FieldType::SmallInt).visible = false;
    Prix.addField("VALEUR", FieldType::Decimal, 18, 4).visible = false;
    Prix.addField("REMISE", FieldType::Decimal, 18, 4).visible = false;
    Prix.addField("QX", FieldType::Decimal, 18, 4).visible = false;
    Field& ht = Prix.addCalcField("HT", FieldType::Decimal, 18, 8);
    ht.displayLabel = "Prix HT";
    ht.displayFormat = ",0.00";
    Field& pttc = Prix.addCalcField("TTC", FieldType::Decimal, 18, 8);
    pttc.displayLabel = "Prix TTC";
    pttc.displayFormat = ",0.00";
    // NATURE 0 means VALEUR is the price with tax, and HT is derived from it. Any other NATURE
    // means VALEUR is HT. For example, VALEUR 119 with NATURE 0 and a rate of 19 gives TTC 119 and
    // HT 100. The rate is read from PX's current row, so PX must sit on the product, as OpenPrix
    // ensures.
    Prix.onCalcFields = [this](DataSet& ds) {
        if (ds["VALEUR"].isNull()) return;
        const Decimal v = dec(ds["VALEUR"]);
        const Decimal rate = PX.active() && !PX.isEmpty() ? dec(PX["TVA"]) : kZero;
        if (ds["NATURE"].toInt() == 0) {
            ds.fieldByName("TTC").setValue(Value(v));
            ds.fieldByName("HT").setValue(Value(Arrondir(withoutTax(v, rate), decimals())));
        } else {
            ds.fieldByName("HT").setValue(Value(Arrondir(v, decimals())));
            ds.fieldByName("TTC").setValue(Value(withTax(v, rate)));
        }
    };

    // Looks up the service's existing line on the invoice. ProposeService uses it to reuse that
    // line's price and rate.
    declare(InfosBL, "InfosBL", "SELECT QTE, PUHT, REMISE, TVA\r\nFROM DETAILBL\r\nWHERE (BL=:BL)AND(PRODUIT=:PRODUIT)");
    InfosBL.readOnly = true;
    declare(MaxNumero, "MaxNumero", "SELECT MAX(NUMERO)\r\nFROM BL\r\nWHERE (EXERCICE=:EXERCICE)");
    MaxNumero.readOnly = true;
    // Reads the distinct RL values of the invoice's lines. CheckPlusMoinsPrix uses them to refuse
    // price changes on a credited invoice.
    declare(Line, "Line", "SELECT DISTINCT RL\r\nFROM DETAILBL\r\nWHERE (BL=:PARENT)");
    Line.readOnly = true;

    // Criteria, Supp and Codes are in-memory tables filled in open(). Criteria keeps one row.
    declare(Criteria, "Criteria");
    Criteria.addField("CLIENT", FieldType::Integer);
    Criteria.addField("BOF", FieldType::Date);
    Criteria.addField("EOF", FieldType::Date);
    Criteria.addField("PX", FieldType::Integer);
    for (const char* f : {"CLIENT", "PX"})
        Criteria.fieldByName(f).onChange = [this](Field&) {
            if (typedNumberPending_) return;
            FindCriteria();
        };
    declare(Supp, "Supp");
    Supp.addField("CODE", FieldType::Integer);
    Supp.addField("LIBELLE", FieldType::String, 3);
    declare(Codes, "Codes");
    Codes.addField("SUPP", FieldType::Integer);
    Codes.addField("PRODUIT", FieldType::Integer);
}

// ---------------------------------------------------------------- calculated fields

void TFactureDM::calcHeader(DataSet& ds) {
    // A header being inserted gets no calculated values.
    if (ds.state() == DataSetState::Insert) return;
    TDM& d = dm();
    ds.fieldByName("EtabliPar").setValue(d.NomDuCommercial(ds["COMMERCIAL"]));
    const int64_t s = ds["SUFFIXE"].toInt();
    ds.fieldByName("Supp").setValue(SuffixWord(int(s)));
    ds.fieldByName("TotalTTC").setValue(Value(TotalTTC(ds)));
    ds.fieldByName("eClient").setValue(d.TX.active() ? d.TX.lookup("CODE", ds["CLIENT"], "RSOUNOM") : Value());
    // The four directory columns are filled by DirectoryColumns from the header's REPERTOIRE.
    DirectoryColumns(d, ds, ds["REPERTOIRE"], "eRepertoire", "eExercice", "Export", "ePort");
}

// Entry-row lines and lines with a kNoCode product get no calculated values. A PRODUIT of 0 marks
// a comment line, whose designation is its INFOS. For a service, D is the trimmed INFOS or, when
// that is empty, the service label.
void TFactureDM::calcLine(DataSet& ds) {
    const int64_t p = ds["PRODUIT"].toInt();
    if (ds["NAUTO"].toInt() == kNoCode || p == kNoCode) return;
    const std::string infos = Trim(ds["INFOS"].toText());
    if (p == 0) {
        ds.fieldByName("D").setValue(ds["INFOS"]);
        return;
    }
    TDM& d = dm();
    const std::string ref = d.ServiceCode(ds["PRODUIT"]), label = d.ServiceLabel(ds["PRODUIT"]);
    ds.fieldByName("REF").setValue(ref);
    ds.fieldByName("Designation").setValue(label);
    ds.fieldByName("D").setValue(infos.empty() ? label : infos);
    // MHT is QTE * PUHT rounded to the price decimals. For example, 2.5 * 12.34 = 30.85, and at a
    // rate of 19 MTTC = 30.85 * 1.19 = 36.7115.
    const Decimal mht = Arrondir(dec(ds["QTE"]) * dec(ds["PUHT"]), decimals());
    const Decimal rate = dec(ds["TVA"]);
    ds.fieldByName("MHT").setValue(Value(mht));
    ds.fieldByName("PUTTC").setValue(Value(withTax(dec(ds["PUHT"]), rate)));
    ds.fieldByName("MTTC").setValue(Value(withTax(mht, rate)));
}

Decimal TFactureDM::TotalTTC(const DataSet& h) {
    // Each null counts as zero. For example, MHT 100, MTVA 19, TIMBRE 1, REMISE 5 and DEBOURS 10
    // give 100 + 19 + 1 - 5 + 10 = 125.
    return (dec(h["MHT"]) + dec(h["MTVA"]) + dec(h["TIMBRE"]) - dec(h["REMISE"]) + dec(h["DEBOURS"])).rescaled(4);
}

Decimal TFactureDM::TotalTTC() const {
    // Returns zero when BL is closed, or empty with no record being typed.
    if (!BL.active() || (BL.isEmpty() && !BL.editing())) return kZero;
    return TotalTTC(BL);
}

int TFactureDM::decimals() { return dm().decimalsOfPrices(); }

// User 1 is never restricted. For other users the session flag V[1][7] hides prices and V[1][6]
// forbids discounts.
bool TFactureDM::PricesHidden() { return session().currentUser != 1 && session().V[1][7]; }
bool TFactureDM::DiscountsForbidden() { return session().currentUser != 1 && session().V[1][6]; }

// ---------------------------------------------------------------- list and fiscal year

void TFactureDM::open() {
    TDM& d = dm();
    // Requeries the shared lookups of TDM first, then this frame's own PX, CX and Dirs.
    for (Query* q : {&d.TX, &d.Directories, &d.Produits, &d.GC, &d.Users, &d.MP, &d.TPrix}) d.RefreshQuery(*q);
    d.RefreshQuery(PX);
    d.RefreshQuery(CX);
    d.RefreshQuery(Dirs);
    // Each in-memory table is filled only when not yet active, so a second open() does not add
    // duplicate rows. Supp maps 0, 1 and 2 to the suffix words shown, and Codes starts with SUPP
    // 0.
    if (!Criteria.active()) {
        Criteria.open();
        Criteria.appendRow({});
    }
    if (!Codes.active()) {
        Codes.open();
        Codes.appendRow({Value(0), Value()});
    }
    if (!Supp.active()) {
        Supp.open();
        Supp.appendRow({Value(0), Value("")});
        Supp.appendRow({Value(1), Value("bis")});
        Supp.appendRow({Value(2), Value("ter")});
    }
    Ready = true;
}

// The bounds are written under the flag, so the Criteria handlers do not search. The single
// FindCriteria call then runs with the new year.
void TFactureDM::SetExercice(int year) {
    Exercice = year;
    {
        ScopedFlag busy(typedNumberPending_);
        SetYearBounds(Criteria, year, dm().folderStart());
    }
    FindCriteria();
}

void TFactureDM::FindCriteria() {
    // Exercice equal to 2147483647 means no fiscal year has been set, so no search runs. An
    // unsaved header edit is cancelled and lost. CurrentDocument is reset and the child queries
    // follow the new current row.
    if (!Criteria.active() || Criteria.isEmpty() || Exercice == 2147483647) return;
    if (Criteria.editing()) Criteria.post();
    if (BL.editing()) BL.cancel();
    runCriteria(Criteria, BL, {}, false);
    CurrentDocument.reset();
    OpenDetails();
    OpenEcheances();
}

int64_t TFactureDM::NextDocument() {
    return NextDocumentNumber(MaxNumero, Exercice == 2147483647 ? dm().fiscalYear() : Exercice);
}

// Discards any pending header, then appends after the last invoice by number. OPDATE is the
// working date at midnight. Codes SUPP goes back to 0, so PostFacture() posts without a suffix
// until it is changed.
void TFactureDM::NewInvoice() {
    if (BL.editing()) BL.cancel();
    CurrentDocument.reset();
    BL.setIndexName("NUMERO");
    BL.last();
    BL.append();
    BL.fieldByName("OPDATE").setValue(Value(Timestamp{dm().WorkingDate(), Time{}}));
    if (Codes.active() && !Codes.isEmpty()) {
        Codes.edit();
        Codes.fieldByName("SUPP").setValue(Value(0));
        Codes.post();
    }
    OpenDetails();
    OpenEcheances();
}

// Numbering happens only on insert. A numero above zero is checked against the fiscal year of
// OPDATE, or Exercice when there is no date. For example, 12 with suffix 1 is refused if 12 with
// suffix 1 already exists. A numero of 0 or less takes NextDocument().
void TFactureDM::PostFacture(int64_t numero, int suffixe) {
    if (!BL.editing()) return;
    const bool inserting = BL.state() == DataSetState::Insert;
    if (inserting) {
        if (numero > 0) {
            // A number typed with its suffix that the fiscal year already holds is refused
            // here, with its message (the database refuses it too, U_BL).
            const std::optional<Date> day = BL["OPDATE"].toDate();
            const int year = day ? day->year() : Exercice;
            const Value taken = dm().CCE().queryValue(
                "SELECT COUNT(*) FROM BL WHERE (EXERCICE=?) AND (NUMERO=?) AND (SUFFIXE=?)",
                {Value(year), Value(numero), Value(suffixe)});
            if (taken.toInt() > 0) {
                focusField(BL, "NUMERO");
                throw DbMessage("Le n° " + NumberText(numero, suffixe) +
                                " existe déjà dans cet exercice.\rVeuillez introduire un autre numéro.");
            }
        }
        BL.fieldByName("NUMERO").setValue(Value(numero > 0 ? numero : NextDocument()));
        BL.fieldByName("SUFFIXE").setValue(Value(suffixe));
        if (BL["CODE"].isNull()) BL.fieldByName("CODE").setValue(Value(dm().NextId(6)));
    }
    BL.post();
    // A new invoice only gets its CODE at post time. CurrentDocument and the child queries are
    // switched to that CODE here, so lines can then be attached to it.
    if (inserting) {
        CurrentDocument = BL["CODE"].toInt();
        OpenDetails();
        OpenEcheances();
    }
}

void TFactureDM::PostFacture() {
    // The suffix is the SUPP of Codes' row, or 0 when Codes is closed or empty.
    const int suffix = Codes.active() && !Codes.isEmpty() ? int(Codes["SUPP"].toInt()) : 0;
    PostFacture(0, suffix);
}

void TFactureDM::OpenDetails() {
    // An invoice not yet posted has no CODE, so its lines, directory and vouchers are opened on -1
    // and show nothing. Lines ends on its last row.
    const bool has = BL.active() && (!BL.isEmpty() || BL.editing()) && !BL["CODE"].isNull();
    const Value code = has ? BL["CODE"] : Value(-1);
    Lines.close();
    Lines.setParam("BL", code);
    Lines.open();
    Lines.last();
    Repertoire.close();
    Repertoire.setParam("REPERTOIRE", has && !BL["REPERTOIRE"].isNull() ? BL["REPERTOIRE"] : Value(-1));
    Repertoire.open();
    OpenVoucherPieces(Pieces, BL, has);
}

void TFactureDM::OpenEcheances() {
    const bool has = BL.active() && (!BL.isEmpty() || BL.editing()) && !BL["CODE"].isNull();
    Echeances.close();
    Echeances.setParam("BL", has ? BL["CODE"] : Value(-1));
    // New instalments inherit the invoice's CODE through the default. With no invoice the default
    // is null, and beforePost then fills DOCUMENT from BL.
    Echeances.fieldByName("DOCUMENT").defaultValue = has ? BL["CODE"] : Value();
    Echeances.open();
}

void TFactureDM::OpenPrix() {
    Prix.close();
    // Opens the price lists of PX's current service, or of -1 when PX is closed or empty.
    Prix.setParam("PRODUIT", PX.active() && !PX.isEmpty() ? PX["CODE"] : Value(-1));
    Prix.open();
}

// Returns 0 when the invoice may be changed. Any other value is a refusal code that the callers
// pass to InvoiceRefusal or turn into a message.
int TFactureDM::CanBL() { return nav::CanBL(dm(), BL, CurrentDocument, printing); }

void TFactureDM::RereadHeader() {
    // Skipped while the header is being edited, so the refresh cannot override what the user is
    // typing.
    if (!BL.active() || BL.isEmpty() || BL.editing()) return;
    BL.refreshRecord();
}

bool TFactureDM::isEntryRow() const { return Lines.active() && !Lines.isEmpty() && Lines["NAUTO"].toInt() == kNoCode; }

// Mirrors Lines.beforePost: an edited entry row is cancelled instead of posted. After a real post,
// the header is reread for its new totals and the window repainted.
void TFactureDM::PostDBL() {
    if (!Lines.editing()) return;
    if (Lines.state() != DataSetState::Insert && Lines["NAUTO"].toInt() == kNoCode) {
        Lines.cancel();
        return;
    }
    Lines.post();
    RereadHeader();
    host().repaint();
}

// Posts a pending header first so that CanBL judges the stored invoice. When a service line has
// been deleted, PX is requeried and Lines refreshed.
void TFactureDM::DeleteLine() {
    if (!Lines.active() || Lines.isEmpty() || isEntryRow()) return;
    if (BL.editing()) PostFacture();
    if (CanBL() != 0) throw DbMessage("Suppression impossible.");
    if (!confirm("Êtes vous sûr de vouloir supprimer la ligne sélectionnée ?")) return;
    const bool service = Lines["PRODUIT"].toInt() != 0;
    Lines.remove();
    if (service) {
        dm().RefreshQuery(PX);
        Lines.refresh();
    }
    RereadHeader();
}

// An invoice not yet posted is simply cancelled and reported as not deleted. Otherwise the stored
// lines are removed through DeleteLines(code, 6) before the header itself. The method returns true
// only when the header has been removed.
bool TFactureDM::DeleteInvoice() {
    if (BL.state() == DataSetState::Insert) {
        BL.cancel();
        OpenDetails();
        return false;
    }
    if (!BL.active() || BL.isEmpty()) return false;
    if (CanBL() != 0) throw DbMessage("Suppression impossible.");
    if (!confirm("Êtes vous sûr de vouloir supprimer ce document ?")) return false;
    const int64_t code = BL["CODE"].toInt();
    dm().DeleteLines(code, 6);
    Pieces.cancelUpdates();
    RereadHeader();
    BL.remove();
    CurrentDocument.reset();
    OpenDetails();
    OpenEcheances();
    return true;
}

// ---------------------------------------------------------------- client

void TFactureDM::ClientPicked() {
    // Sets the header's price list to the client's own list, or to list 1 when the client has none
    // above 0.
    if (!BL.editing()) return;
    const int64_t list = dm().ClientPriceList(BL["CLIENT"]);
    BL.fieldByName("PRIX").setValue(Value(list > 0 ? list : 1));
}

Decimal TFactureDM::ClientBalance() {
    if (!BL.active() || BL["CLIENT"].isNull()) return kZero;
    return dm().ThirdPartyBalance(BL["CLIENT"]);
}

// Always allowed while inserting. It is refused when Lines holds more than one row, when a stored
// line has a non-zero RL or a DOCUMENT above 0, or when vouchers are billed on the invoice.
bool TFactureDM::ClientChangeable() {
    if (!BL.active() || (BL.isEmpty() && !BL.editing())) return false;
    if (BL.state() == DataSetState::Insert) return true;
    if (Lines.active() && Lines.recordCount() > 1) return false;
    const Value n = dm().CCE().queryValue(
        "select count(BL)\nfrom DETAILBL\nwhere (BL=?)\nAND   (   (RL<>0)\n       OR (DOCUMENT>0))", {BL["CODE"]});
    if (n.toInt() != 0) return false;
    // Billed vouchers keep the client too (the database refuses the change).
    return dm().CCE().queryValue("SELECT COUNT(*) FROM BED WHERE DOCUMENT=?", {BL["CODE"]}).toInt() == 0;
}

bool TFactureDM::ClientHasSpecialPrices() {
    if (!BL.active()) return false;
    // GRILLE 1 on the client's CX row means the client has its own prices. PriceOfList then
    // proposes nothing.
    const Value g = CX.active() ? CX.lookup("CODE", BL["CLIENT"], "GRILLE") : Value();
    return g.toInt() == 1;
}

// ---------------------------------------------------------------- line entry

const char* TFactureDM::serviceTwiceText() {
    return "Les options du programme n'autorisent qu'une seule ligne par prestation sur un même document.\r"
           "La prestation choisie figure déjà sur ce document.\rQue voulez-vous faire ?";
}

// Positions PX on the service and opens its price lists. If the service is already on the stored
// invoice, the proposal reuses that line's PUHT and rate with zero quantity and discount.
// Otherwise the rate comes from PX, and the price and discount come from GetPrice for the client's
// price list.
TFactureDM::Proposal TFactureDM::ProposeService(int64_t service) {
    Proposal p;
    if (!PX.active() || !PX.locate("CODE", Value(service))) return p;
    OpenPrix();
    const Decimal rate = dec(PX["TVA"]);
    const bool has = BL.active() && !BL["CODE"].isNull();
    if (has) {
        InfosBL.close();
        InfosBL.setParam("BL", BL["CODE"]);
        InfosBL.setParam("PRODUIT", Value(service));
        InfosBL.open();
        if (!InfosBL.isEmpty()) {
            p.existing = true;
            p.price = dec(InfosBL["PUHT"]);
            p.rate = dec(InfosBL["TVA"]);
            p.qte = kZero;
            p.discount = kZero;
            InfosBL.close();
            return p;
        }
        InfosBL.close();
    }
    p.rate = rate;
    try {
        const TDM::Price gp =
            dm().GetPrice(BL.active() ? BL["CLIENT"].toInt() : kNoCode, service, BL.active() ? BL["PRIX"].toInt() : 1);
        p.price = gp.price;
        p.discount = gp.discount;
    } catch (const std::exception&) {
        // The proposal is only a help: the user types the price.
    }
    // A negative price from GetPrice is proposed as zero.
    if (p.price < kZero) p.price = kZero;
    return p;
}

// Returns Moved when there is nothing to write. The client is checked first. On a stored row the
// service and discount kind come from the row, not from the entry.
TFactureDM::Confirm TFactureDM::ConfirmLine(LineEntry e) {
    TDM& d = dm();
    if (!BL.active() || (BL.isEmpty() && !BL.editing())) return Confirm::Moved;
    const Value client = BL["CLIENT"];
    if (session().defaults[26] && !client.isNull() && client.toInt() != kNoCode) CheckClientComplete(d, client.toInt());
    if (client.isNull() || client.toInt() == kNoCode) {
        focusField(BL, "CLIENT");
        throw DbMessage("Vous devez renseigner le bénificiaire du présent document avant de pouvoir poursuivre");
    }
    if (d.ClientState(client) == 1) throw DbMessage("Il n'est pas possible d'établir ce document pour ce client.");
    const bool entry = isEntryRow() || Lines.isEmpty();
    if (entry && e.service == 0) return Confirm::Moved;
    if (!(kZero < e.qte)) return Confirm::BadQuantity;
    if (!entry) {
        e.service = Lines["PRODUIT"].toInt();
        e.discountKind = int(Lines["TREMISE"].toInt());
    }
    // A price typed with tax is turned into HT before any comparison or check.
    Decimal price = e.ttc ? withoutTax(e.price, e.rate) : e.price;
    const int decs = decimals();
    if (!entry) {
        // An unchanged row is left as is. The exception is a TTC amount discount (kind 1), which
        // is always rewritten because its HT value is recomputed.
        const bool same = Arrondir(price, decs) == dec(Lines["PUHT"]) && e.qte == dec(Lines["QTE"]) &&
                          e.discount == dec(Lines["REMISE"]) && (!e.rateWritable || e.rate == dec(Lines["TVA"]));
        const bool sameTtcDiscount = e.discountKind == 1 && e.ttc;
        if (same && !sameTtcDiscount) return Confirm::Moved;
    }
    // A price with more decimals than the company's prices is refused rather than cut.
    if (!e.ttc && Arrondir(price, decs) != price) {
        focusField(Lines, "PUHT");
        throw DbMessage("Le prix ne peut pas avoir plus de " + std::to_string(decs) + " décimales.");
    }
    if (e.discount < kZero) {
        focusField(Lines, "REMISE");
        throw DbMessage("La remise ne peut pas être négative.");
    }
    // Posts the header before a line is added, so that beforePost can give the line the header's
    // CODE.
    if (BL.editing()) PostFacture();
    if (price < kZero) {
        focusField(Lines, "PUHT");
        throw DbMessage("Prix négatif");
    }
    if (price == kZero && !confirm("Vous avez inséré un prix nul, continuer ?")) {
        focusField(Lines, "PUHT");
        return Confirm::Stopped;
    }
    Decimal discount = e.discount;
    // A discount of kind 1 typed with tax is turned into HT, like the price.
    if (e.discountKind == 1 && e.ttc) discount = withoutTax(discount, e.rate);
    Decimal qte = e.qte;
    bool existing = !entry;
    // With session default 11 set, typing a service already on the invoice merges it into that
    // line at a weighted price. For example, 2 at 10.00 plus 3 at 15.00 gives (20 + 45) / 5 =
    // 13.00 for a quantity of 5.
    if (entry && session().defaults[11]) {
        if (Lines.locate("PRODUIT", Value(e.service))) {
            const int answer =
                askServiceTwice ? askServiceTwice() : host().messageBox(serviceTwiceText(), MsgType::Custom, mbYes | mbNo | mbCancel);
            if (answer != mrYes) return Confirm::Stopped;
            const Decimal lineMht = Arrondir(dec(Lines["QTE"]) * dec(Lines["PUHT"]), decs);
            const Decimal total = dec(Lines["QTE"]) + qte;
            price = DivideDecimal(lineMht + price * qte, total, 8);
            qte = total;
            existing = true;
        }
    }
    if (existing) {
        Lines.edit();
    } else {
        Lines.append();
        Lines.fieldByName("PRODUIT").setValue(Value(e.service));
        Lines.fieldByName("TREMISE").setValue(Value(e.discountKind));
    }
    try {
        // On an existing line the rate is kept unless the entry allows it to be written.
        if (e.rateWritable || !existing) Lines.fieldByName("TVA").setValue(Value(e.rate.rescaled(4)));
        Lines.fieldByName("REMISE").setValue(Value(Arrondir(discount, 4)));
        Lines.fieldByName("QTE").setValue(Value(qte.rescaled(4)));
        Lines.fieldByName("PUHT").setValue(Value(Arrondir(price, decs)));
        PostDBL();
    } catch (...) {
        // Any failure leaves Lines out of edit state before rethrowing, so the grid does not keep
        // a half-written row.
        if (Lines.editing()) Lines.cancel();
        throw;
    }
    return Confirm::Posted;
}

// ---------------------------------------------------------------- discounts and prices

bool TFactureDM::CanAffecterRemise() {
    // Not offered when discounts are forbidden, when there is no stored invoice, or when its MHT
    // is zero. A zero MHT would be the divisor in AffecterRemise.
    if (DiscountsForbidden() || !BL.active() || BL.isEmpty()) return false;
    return dec(BL["MHT"]) != kZero;
}

// The amount becomes a rate of MHT and is spread over every service line. For example, 50 on an
// MHT of 400 gives 12.5. A TREMISE 1 line with PUHT 20 then gets 20 * 12.5 / 100 = 2.5 as its
// amount, and other lines get 12.5. An amount must be at least 0 and below MHT.
bool TFactureDM::AffecterRemise(Decimal amount) {
    if (!CanAffecterRemise()) return false;
    if (CanBL() != 0) throw DbMessage("Modification impossible.");
    const Decimal mht = dec(BL["MHT"]);
    if (amount < kZero || !(amount < mht)) return false;
    const Decimal rate = DivideDecimal(amount * kHundred, mht, 8);
    changeServiceLines([&] {
        const Decimal r = Lines["TREMISE"].toInt() == 1 ? DivideDecimal(dec(Lines["PUHT"]) * rate, kHundred, 8) : rate;
        Lines.fieldByName("REMISE").setValue(Value(Arrondir(r, 4)));
    });
    return true;
}

void TFactureDM::CheckPlusMoinsPrix() {
    Line.close();
    Line.setParam("PARENT", BL.active() && !BL.isEmpty() ? BL["CODE"] : Value(-1));
    Line.open();
    // An invoice with no lines is refused too, like one where any line has a non-zero RL.
    bool credited = Line.isEmpty();
    for (Line.first(); !Line.eof(); Line.next())
        if (dec(Line["RL"]) != kZero) credited = true;
    Line.close();
    if (credited || CanBL() != 0) throw DbMessage("Modification impossible.");
}

// The rate is signed. For example, -10 on a PUHT of 25 gives 25 * 90 / 100 = 22.5, rounded to the
// price decimals.
void TFactureDM::PlusMoinsPrix(int rate) {
    const Decimal factor = kHundred + Decimal(rate, 0);
    const int decs = decimals();
    changeServiceLines([&] {
        Lines.fieldByName("PUHT").setValue(Value(Arrondir(DivideDecimal(dec(Lines["PUHT"]) * factor, kHundred, 8), decs)));
    });
}

// Walks the lines from the first, stopping at the entry row and skipping comment lines (PRODUIT 0)
// and kNoCode products. Each remaining line is edited, changed and posted on its own. On failure
// the open edit is cancelled and controls are enabled again before the rethrow. The header is
// reread once at the end.
void TFactureDM::changeServiceLines(const std::function<void()>& change) {
    Lines.disableControls();
    try {
        for (Lines.first(); !Lines.eof(); Lines.next()) {
            if (Lines["NAUTO"].toInt() == kNoCode) break;
            const int64_t p = Lines["PRODUIT"].toInt();
            if (p == 0 || p == kNoCode) continue;
            Lines.edit();
            change();
            Lines.post();
        }
    } catch (...) {
        if (Lines.editing()) Lines.cancel();
        Lines.enableControls();
        throw;
    }
    Lines.enableControls();
    RereadHeader();
}

// Posts a pending header first, because a comment needs a stored invoice's CODE. The text is cut
// to the 100 characters of INFOS. After the post the cursor moves on by one row.
bool TFactureDM::InsertComment(const std::string& text) {
    if (Trim(text).empty()) return false;
    if (BL.editing()) PostFacture();
    if (!BL.active() || BL.isEmpty() || BL["CODE"].isNull()) return false;
    Lines.append();
    Lines.fieldByName("PRODUIT").setValue(Value(0));
    Lines.fieldByName("INFOS").setValue(Value(text.substr(0, 100)));
    try {
        Lines.post();
    } catch (...) {
        if (Lines.editing()) Lines.cancel();
        throw;
    }
    Lines.next();
    return true;
}

// Swaps the ITEM values of the current line and the line `direction` rows away. Nothing happens at
// either end of the list or against the entry row.
void TFactureDM::MoveLine(int direction) {
    if (!Lines.active() || Lines.isEmpty() || isEntryRow()) return;
    const int row = Lines.recNo();
    const int other = row + direction;
    if (other < 0 || other >= Lines.recordCount()) return;
    const int itemField = Lines.fieldByName("ITEM").index(), nautoField = Lines.fieldByName("NAUTO").index();
    if (Lines.valueAt(other, nautoField).toInt() == kNoCode) return;
    const Value mine = Lines["ITEM"], theirs = Lines.valueAt(other, itemField);
    const Value myKey = Lines["NAUTO"], theirKey = Lines.valueAt(other, nautoField);
    // ITEM of both lines swap (the first one parks on a value no line holds meanwhile).
    Lines.edit();
    Lines.fieldByName("ITEM").setValue(theirs);
    Lines.post();
    // After the first post the line may have moved in ITEM order, so the other line is found again
    // by its key. The last locate leaves the cursor on the moved line.
    Lines.locate("NAUTO", theirKey);
    Lines.edit();
    Lines.fieldByName("ITEM").setValue(mine);
    Lines.post();
    Lines.locate("NAUTO", myKey);
}

std::optional<Decimal> TFactureDM::PriceOfList(const Decimal& rate, bool ttc) {
    // Returns no price for clients with their own prices, or when the service has no price in the
    // current list. The HT is rounded to the price decimals and has tax added when `ttc` is set.
    if (ClientHasSpecialPrices() || !Prix.active() || Prix.isEmpty() || Prix["HT"].isNull()) return std::nullopt;
    const Decimal ht = Arrondir(dec(Prix["HT"]), decimals());
    return ttc ? withTax(ht, rate) : ht;
}

// ---------------------------------------------------------------- vouchers

void TFactureDM::writePiece(int64_t code, const Value& document) { LinkVoucher(Piece, code, "DOCUMENT", document); }

// Bills the current unbilled voucher (NATURE 1) by setting its DOCUMENT to the invoice's CODE. An
// Abort from writePiece reopens the lists without rereading the header.
void TFactureDM::AddPiece() {
    if (!Pieces.active() || Pieces.isEmpty() || Pieces["NATURE"].toInt() != 1) return;
    if (BL.editing()) PostFacture();
    if (CanBL() != 0) throw DbMessage("Modification impossible");
    const int64_t code = Pieces["CODE"].toInt();
    try {
        writePiece(code, BL["CODE"]);
    } catch (const Abort&) {
        // Deleted meanwhile: the list shows what is left.
        OpenDetails();
        return;
    }
    RereadHeader();
    OpenDetails();
    Pieces.locate("CODE", Value(code));
}

// Releases the current billed voucher (NATURE 0) by clearing its DOCUMENT. An Abort is ignored,
// and the lists are reopened in either case.
void TFactureDM::DeletePiece() {
    if (!Pieces.active() || Pieces.isEmpty() || Pieces["NATURE"].toInt() != 0) return;
    if (CanBL() != 0) throw DbMessage("Modification impossible");
    if (!confirm("Êtes vous sûr de vouloir retirer cette ligne ?")) return;
    try {
        writePiece(Pieces["CODE"].toInt(), Value());
    } catch (const Abort&) {
    }
    RereadHeader();
    OpenDetails();
}

// Reads the codes of all unbilled vouchers first, without moving the cursor, then bills them one
// by one. A voucher that fails is counted as refused, and only the first refusal text is kept.
// Pieces' pending updates are dropped before the lists are reopened.
TFactureDM::BillingReport TFactureDM::AddAllDebt() {
    BillingReport r;
    if (!Pieces.active() || Pieces.isEmpty()) return r;
    if (BL.editing()) PostFacture();
    if (CanBL() != 0) throw DbMessage("Modification impossible");
    std::vector<int64_t> codes;
    const int nature = Pieces.fieldByName("NATURE").index(), codeField = Pieces.fieldByName("CODE").index();
    for (int i = 0; i < Pieces.recordCount(); ++i)
        if (Pieces.valueAt(i, nature).toInt() == 1) codes.push_back(Pieces.valueAt(i, codeField).toInt());
    for (int64_t code : codes) {
        try {
            writePiece(code, BL["CODE"]);
            ++r.billed;
        } catch (const Abort&) {
            ++r.refused;
            if (r.firstRefusal.empty()) r.firstRefusal = "Ce bon de débours n'existe plus.";
        } catch (const std::exception& e) {
            ++r.refused;
            if (r.firstRefusal.empty()) r.firstRefusal = e.what();
        }
    }
    Pieces.cancelUpdates();
    RereadHeader();
    OpenDetails();
    return r;
}

void TFactureDM::ReportBilling(const BillingReport& r) {
    // Shows nothing when every voucher was billed. Otherwise the count leads the message, in the
    // singular for one voucher, followed by the first refusal.
    if (r.refused == 0) return;
    const std::string head = r.refused == 1 ? "1 bon de débours n'a pas pu être facturé."
                                            : std::to_string(r.refused) + " bons de débours n'ont pas pu être facturés.";
    host().messageBox(head + "\r" + r.firstRefusal, MsgType::Warning, mbOK);
}

}  // namespace nav
