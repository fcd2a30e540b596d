// What the sales documents' frames (invoices and credit notes) share: SQL written line by
// line, the directories offered in a header, the directory columns of a header, the next
// number of a fiscal year, and the link of a disbursement voucher to its document.
#pragma once

#include <initializer_list>
#include <string>

#include "core/dataset.h"

namespace nav {

class TDM;

// The lines of an SQL text joined with "\r\n".
std::string SqlOfLines(std::initializer_list<const char*> lines);

// The directories offered in a sales document's header: their number text, fiscal year,
// export flag, port and client (code and name), ordered by number text.
std::string DirectoryChoicesSql();
// Declares the fields and ordering of a query on DirectoryChoicesSql.
void DescribeDirectoryChoices(Query& q);

// The header's directory `rep` looked up in the shared directory list: its NUMERO, EXERCICE and
// EXPORT, and its port's EXTENSION, into the calculated fields named (nothing when not found).
void DirectoryColumns(TDM& dm, DataSet& header, const Value& rep, const char* number, const char* year,
                      const char* exportFlag, const char* port);

// MAX(NUMERO) + 1 of `maxNumero` ("... WHERE (EXERCICE=:EXERCICE)") for `year`; 1 for the first.
int64_t NextDocumentNumber(Query& maxNumero, int year);

// The disbursement vouchers of a sales document's "Débours" tab, on `pieces` (its statement
// declared): cached updates on BED, and the columns both documents show: `linkColumn` (the
// document a voucher belongs to: DOCUMENT for invoices, RL for credit notes; titled " ", the
// marker column), NATURE (0 the document's vouchers, 1 those it may take), CODE, NUMERO
// "Chrono.", OPDATE, NBC, DATEBC, FACTURE (titled `invoiceTitle`), MONTANT, LABELTX; ordered by
// nature, date and number.  Each document adds its own columns after these.
void DescribeVoucherPieces(Query& pieces, const char* linkColumn, const char* invoiceTitle);
// Reads them again for the current document of `header` (its CODE, CLIENT and REPERTOIRE), or
// for none when `has` is false; changes not yet applied are given up.
void OpenVoucherPieces(Query& pieces, const DataSet& header, bool has);

// Writes `value` into `column` of the voucher `code` through `piece` ("SELECT CODE, column FROM
// BED WHERE (CODE=:CODE)").  Raises Abort when the voucher no longer exists; a refusal of the
// folder leaves nothing pending.
void LinkVoucher(Query& piece, int64_t code, const char* column, const Value& value);

}  // namespace nav
