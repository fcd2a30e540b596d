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

// Writes `value` into `column` of the voucher `code` through `piece` ("SELECT CODE, column FROM
// BED WHERE (CODE=:CODE)").  Raises Abort when the voucher no longer exists; a refusal of the
// folder leaves nothing pending.
void LinkVoucher(Query& piece, int64_t code, const char* column, const Value& value);

}  // namespace nav
