/*
 * Holds the data behind the finder: BL, the distinct document headers, and Lines, their lines.
 * Both are cached queries over the same view, whose texts come from SQL_Parent, SQL_O and
 * SQL_Details as set by the derived browser, for example PrepareAvoir. Rechercher clamps the
 * period and appends the client and directory filter. It then opens Lines directly in simple
 * display, or opens BL and lets ScrollBL load the current header's lines through SQL_Details.
 * Codes holds the client, and Selection turns the typed MVT values into deductions.
 */
#include "sales/reliquats_data.h"

#include "core/format.h"
#include "core/helpers.h"
#include "data/dm.h"
#include "data/errors.h"

namespace nav {

namespace {

// Zero at four decimals, compared against the typed MVT.
const Decimal kZero(0, 4);

// The N° text: NUMERO followed by "bis" for suffix 1, "ter" for 2, nothing otherwise; e.g. 12 with
// suffix 2 gives "12ter". A null NUMERO gives an empty text.
std::string numberWithSuffix(const DataSet& ds) {
    if (ds["NUMERO"].isNull()) return {};
    const int64_t s = ds["SUFFIXE"].toInt();
    return std::to_string(ds["NUMERO"].toInt()) + (s == 1 ? "bis" : s == 2 ? "ter" : "");
}

}  // namespace

TrouveBLData::TrouveBLData(TDM& dm) : DataFrame(dm) {
    // These first texts are replaced at each search by the derived texts plus the filter.
    declare(Lines, "Lines", "SELECT *\r\nFROM INFOS_BL");
    declareSet(Lines, true);
    declare(BL, "BL", "SELECT DISTINCT OPDATE, CLIENT, BL, TTC, PRINTED, NUMERO, SUFFIXE\r\nFROM INFOS_BL");
    declareSet(BL, false);
    declare(Codes, "Codes");
    Codes.addField("Tiers", FieldType::Integer);
}

void TrouveBLData::declareSet(Query& q, bool lines) {
    q.setCachedUpdates(true);
    // The local copy may be typed in (MVT); it is never applied.
    q.setUpdateTable("DETAILBL");
    // Lines rows are keyed by invoice and line number, headers by invoice alone.
    q.setKeyFields(lines ? "BL;NL" : "BL");
    q.addField("BL", FieldType::Integer);
    q.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    q.addField("CLIENT", FieldType::Integer);
    q.addField("NUMERO", FieldType::Integer);
    q.addField("SUFFIXE", FieldType::SmallInt);
    q.addField("PRINTED", FieldType::SmallInt).displayLabel = " ";
    Field& ttc = q.addField("TTC", FieldType::Decimal, 18, 4);
    ttc.displayLabel = "Total TTC";
    ttc.displayFormat = ",0.00";
    if (lines) {
        for (const char* f : {"NOTVA", "TREMISE"}) q.addField(f, FieldType::SmallInt);
        for (const char* f : {"PRODUIT", "NL", "LINE", "REPERTOIRE"}) q.addField(f, FieldType::Integer);
        q.addField("REF", FieldType::String, 50).displayLabel = "Réf.";
        q.addField("D", FieldType::String, 100).displayLabel = "Désignation";
        q.addField("REF_O", FieldType::String, 50);
        for (const char* f : {"QTE", "PUHT", "TVA", "MOUVEMENT", "REMISE", "QX", "MVT", "TIC", "UTIC"}) {
            Field& x = q.addField(f, FieldType::Decimal, 18, 4);
            x.displayFormat = ",0.########";
        }
        q.fieldByName("QTE").displayLabel = "Quantité";
        q.fieldByName("PUHT").displayLabel = "P.U.H.T";
        q.fieldByName("PUHT").displayFormat = ",0.00";
        q.fieldByName("MOUVEMENT").displayLabel = "Reste";
        q.fieldByName("MVT").displayLabel = "A déduire";
        q.addField("DOCUMENT", FieldType::Float);
        // Every field but MVT ("A déduire") is read-only.
        for (int i = 0; i < q.fieldCount(); ++i)
            if (q.field(i).name != "MVT") q.field(i).readOnly = true;
        q.addIndex("REF", "REF", true);
        q.addIndex("REF_O", "REF_O", true);
        q.addIndex("D", "D", true);
    }
    q.addCalcField("N°", FieldType::String, 100).displayLabel = "N°";
    q.onCalcFields = [](DataSet& ds) { ds.fieldByName("N°").setValue(Value(numberWithSuffix(ds))); };
    q.addIndex("OPDATE", "OPDATE;BL");
    q.addIndex("BL", "BL");
    // The default order is date, then invoice.
    q.setIndexName("OPDATE");
}

void PrepareAvoir(TrouveBLData& d) {
    // \r separates the lines of the texts. Each must end inside a WHERE clause, because filter()
    // appends "AND(...)" clauses to it.
    d.SQL_O = "SELECT *\rFROM PREPARE_AVOIR\rWHERE (OPDATE BETWEEN :DEBUT AND :FIN)";
    d.SQL_Details = "SELECT *\rFROM PREPARE_AVOIR\rWHERE (BL=:BL)";
    d.SQL_Parent =
        "SELECT DISTINCT OPDATE, CLIENT, BL, TTC, PRINTED, NUMERO, SUFFIXE\rFROM PREPARE_AVOIR\rWHERE (OPDATE BETWEEN :DEBUT AND :FIN)";
    const std::optional<Date> start = d.dm().folderStart();
    // The period starts at the folder start when there is one, else at the fiscal year start, and
    // ends at the fiscal year end.
    d.Date1 = start ? *start : FiscalYearStart(d.dm().fiscalYear(), std::nullopt);
    d.Date2 = FiscalYearEnd(d.dm().fiscalYear());
}

void TrouveBLData::ShowMe(int64_t tiers, int64_t repertoire, int affichage) {
    Rep = repertoire;
    // Codes gets its single row on the first call; later calls only replace Tiers.
    if (!Codes.active()) {
        Codes.open();
        Codes.appendRow({Value()});
    }
    Codes.edit();
    Codes.fieldByName("Tiers").setValue(Value(tiers));
    Codes.post();
    Debut.reset();  // another client or directory: always searched again
    Rechercher(affichage);
}

std::string TrouveBLData::filter() const {
    std::string f;
    // The directory clause is added only for a nonzero Rep. The client clause is always added,
    // with -1 when Codes is empty; e.g. Rep 5 and client 40 give
    // "AND(REPERTOIRE=5)AND(CLIENT=40)".
    if (Rep != 0) f += "AND(REPERTOIRE=" + std::to_string(Rep) + ")";
    f += "AND(CLIENT=" + std::to_string(Codes.isEmpty() ? int64_t(-1) : Codes["Tiers"].toInt()) + ")";
    return f;
}

void TrouveBLData::Rechercher(int affichage) {
    const std::optional<Date> companyStart = dm().folderStart();
    Date start = Date1;
    // The start is clamped to the folder start. An end before the start is replaced by the fiscal
    // year end.
    if (companyStart && start < *companyStart) start = *companyStart;
    Date end = Date2;
    if (end < start) end = FiscalYearEnd(dm().fiscalYear());
    // With the same display, period and open lines, nothing is reloaded. ShowMe and Refresh clear
    // Debut to force a reload.
    if (affichage == Affichage && Debut == start && Fin == end && Lines.active()) return;
    Affichage = affichage;
    Debut = start;
    Fin = end;
    // Cleared so the ScrollBL below reloads the lines.
    cBL.reset();
    Lines.close();
    BL.close();
    const std::string f = filter();
    BL.setSql(SQL_Parent + f + "\rOrder by OPDATE, BL");
    Lines.setSql(SQL_O + f + "\rOrder by OPDATE, BL");
    for (Query* q : {&BL, &Lines}) {
        // FIN is set to 23:59:59 so the whole last day is included.
        q->setParam("DEBUT", Value(Timestamp{start, Time{}}));
        q->setParam("FIN", Value(Timestamp{end, Time::fromHms(23, 59, 59)}));
    }
    // In simple display BL stays closed.
    if (Affichage == 0) {
        Lines.open();
    } else {
        BL.open();
        ScrollBL();
    }
}

void TrouveBLData::Refresh() {
    Debut.reset();
    Rechercher(Affichage);
}

void TrouveBLData::ScrollBL() {
    // An empty header list loads the details with BL = -1.
    if (Affichage == 0 || !BL.active()) return;
    const std::optional<int64_t> now = BL.isEmpty() ? std::nullopt : std::optional<int64_t>(BL["BL"].toInt());
    if (now == cBL && Lines.active()) return;
    cBL = now;
    Lines.close();
    Lines.setSql(SQL_Details);
    Lines.setParam("BL", Value(now ? *now : int64_t(-1)));
    Lines.open();
}

bool TrouveBLData::LocateNumber(int64_t numero) {
    // Searches Lines in simple display and BL otherwise, taking the first row whose NUMERO
    // matches, whatever its suffix.
    DataSet& ds = Affichage == 0 ? static_cast<DataSet&>(Lines) : static_cast<DataSet&>(BL);
    if (!ds.active()) return false;
    const bool found = ds.locate("NUMERO", Value(numero));
    if (found && Affichage != 0) ScrollBL();
    return found;
}

std::vector<TFDataRL::Deduction> TrouveBLData::Selection() {
    std::vector<TFDataRL::Deduction> out;
    if (!Lines.active()) return out;
    // Posts a pending edit so the last typed MVT is counted.
    if (Lines.editing()) Lines.post();
    auto col = [&](const char* f) { return Lines.fieldByName(f).index(); };
    for (int i = 0; i < Lines.recordCount(); ++i) {
        const Value mvt = Lines.valueAt(i, col("MVT"));
        // Null and zero MVT are skipped; negative values are kept.
        if (mvt.isNull() || mvt.toDecimal() == kZero) continue;
        TFDataRL::Deduction d;
        d.invoice = Lines.valueAt(i, col("BL")).toInt();
        d.line = Lines.valueAt(i, col("NL")).toInt();
        d.qte = mvt.toDecimal();
        const int64_t s = Lines.valueAt(i, col("SUFFIXE")).toInt();
        // The label reads, e.g., « REF designation » de la facture N° followed by the number with
        // its suffix.
        d.label = "« " + Lines.valueAt(i, col("REF")).toText() + " " + Lines.valueAt(i, col("D")).toText() +
                  " » de la facture N° " + NumberText(Lines.valueAt(i, col("NUMERO")).toInt(), int(s));
        out.push_back(d);
    }
    return out;
}

}  // namespace nav
