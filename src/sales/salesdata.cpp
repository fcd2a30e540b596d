/*
 * Helpers shared by the sales-document frames: building SQL text, filling a header's directory
 * columns from the shared directory list, numbering within a fiscal year, declaring and reopening
 * the voucher list, and writing a voucher link through a one-row query. The functions keep no
 * state of their own; each works on the queries passed in, opening and closing them as it needs.
 */
#include "sales/salesdata.h"

#include "data/dm.h"
#include "data/errors.h"

namespace nav {

// Example: {"SELECT *", "FROM RL"} gives "SELECT *\r\nFROM RL"; no separator precedes the first
// line, and an empty list gives an empty string.
std::string SqlOfLines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* x : lines) {
        if (!s.empty()) s += "\r\n";
        s += x;
    }
    return s;
}

void DirectoryColumns(TDM& d, DataSet& header, const Value& rep, const char* number, const char* year,
                      const char* exportFlag, const char* port) {
    // Nothing is written when the header has no directory, the shared list is closed or the code
    // is not found, so the calculated fields stay empty.
    if (rep.isNull() || !d.Directories.active()) return;
    const int row = d.Directories.findRow("CODE", rep);
    if (row < 0) return;
    auto at = [&](const char* f) { return d.Directories.valueAt(row, d.Directories.fieldByName(f).index()); };
    header.fieldByName(number).setValue(at("NUMERO"));
    header.fieldByName(year).setValue(at("EXERCICE"));
    header.fieldByName(exportFlag).setValue(at("EXPORT"));
    // The port's EXTENSION is looked up only while GC is open.
    if (d.GC.active()) header.fieldByName(port).setValue(d.GC.lookup("CODE", at("PORT"), "EXTENSION"));
}

int64_t NextDocumentNumber(Query& maxNumero, int year) {
    // The query is closed before and after, so each call reads the current maximum. No row or a
    // null maximum gives 1; a maximum of 41 gives 42.
    maxNumero.close();
    maxNumero.setParam("EXERCICE", Value(year));
    maxNumero.open();
    const Value v = maxNumero.isEmpty() ? Value() : maxNumero.field(0).value();
    maxNumero.close();
    return v.isNull() ? 1 : v.toInt() + 1;
}

void DescribeVoucherPieces(Query& pieces, const char* linkColumn, const char* invoiceTitle) {
    // The parameters start at values that stand for no document until OpenVoucherPieces sets them.
    pieces.setParam("PARENT", Value(-1));
    pieces.setParam("CLIENT", Value(-1));
    pieces.setParam("REPERTOIRE", Value(0));
    pieces.setCachedUpdates(true);
    pieces.setUpdateTable("BED");
    pieces.setKeyFields("CODE");
    pieces.addField(linkColumn, FieldType::Integer).displayLabel = " ";
    pieces.addField("NATURE", FieldType::SmallInt).visible = false;
    pieces.addField("CODE", FieldType::Integer).visible = false;
    pieces.addField("NUMERO", FieldType::Integer).displayLabel = "Chrono.";
    pieces.addField("OPDATE", FieldType::Timestamp).displayLabel = "Date";
    pieces.addField("NBC", FieldType::String, 20).displayLabel = "N°";
    pieces.addField("DATEBC", FieldType::Timestamp).displayLabel = "Date";
    pieces.addField("FACTURE", FieldType::String, 100).displayLabel = invoiceTitle;
    Field& amount = pieces.addField("MONTANT", FieldType::Decimal, 18, 4);
    amount.displayLabel = "Montant";
    amount.displayFormat = ",0.00";
    pieces.addField("LABELTX", FieldType::String, 100).displayLabel = "Fournisseur";
    // NATURE leads the order, so the document's own vouchers (0) come before those it may take
    // (1).
    pieces.addIndex("OPDATE", "NATURE;OPDATE;NUMERO");
    pieces.setIndexName("OPDATE");
}

void OpenVoucherPieces(Query& pieces, const DataSet& header, bool has) {
    auto param = [&](const char* column, Value none) {
        // A header value is used only when has is set and the value is not null; otherwise the
        // same fallback values DescribeVoucherPieces sets are used.
        return has && !header[column].isNull() ? header[column] : none;
    };
    // Pending cached changes are given up before the close.
    if (pieces.active() && pieces.updatesPending()) pieces.cancelUpdates();
    pieces.close();
    pieces.setParam("PARENT", param("CODE", Value(-1)));
    pieces.setParam("CLIENT", param("CLIENT", Value(-1)));
    pieces.setParam("REPERTOIRE", param("REPERTOIRE", Value(0)));
    pieces.open();
}

void LinkVoucher(Query& piece, int64_t code, const char* column, const Value& value) {
    // Reopening on each call reads the voucher as stored now; an empty result means it was
    // deleted, and Abort is raised with the query closed.
    piece.close();
    piece.setParam("CODE", Value(code));
    piece.open();
    if (piece.isEmpty()) {
        piece.close();
        throw Abort();
    }
    piece.edit();
    piece.fieldByName(column).setValue(value);
    // On a refused post, the edit is cancelled and the query closed before rethrowing, so nothing
    // stays pending.
    try {
        piece.post();
    } catch (...) {
        if (piece.editing()) piece.cancel();
        piece.close();
        throw;
    }
    piece.close();
}

std::string DirectoryChoicesSql() {
    return "SELECT A.CODE, A.NUMBER, A.NUMERO, A.EXERCICE, A.EXPORT, A.PORT, A.CLIENT, B.PRINCIPAL, B.RSOUNOM\r\n"
           "FROM REPERTOIRE A\r\n"
           "LEFT JOIN CLIENTS B ON (B.CODE=A.CLIENT)";
}

// The directory list is read-only and ordered by its unique NUMBER index.
void DescribeDirectoryChoices(Query& q) {
    q.readOnly = true;
    q.addField("CODE", FieldType::Integer);
    q.addField("NUMBER", FieldType::String, 23).displayLabel = "N°";
    q.addField("NUMERO", FieldType::Integer).visible = false;
    q.addField("EXERCICE", FieldType::Integer).displayLabel = "Exercice";
    q.addField("EXPORT", FieldType::SmallInt).displayLabel = "Exp.";
    q.addField("PORT", FieldType::Integer).visible = false;
    q.addField("CLIENT", FieldType::Integer).visible = false;
    q.addField("PRINCIPAL", FieldType::String, 50).displayLabel = "Code";
    q.addField("RSOUNOM", FieldType::String, 200).displayLabel = "Client";
    q.addIndex("NUMBER", "NUMBER", true);
    q.setIndexName("NUMBER");
}

}  // namespace nav
