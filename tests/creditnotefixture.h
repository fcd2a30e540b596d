// A folder for the credit-note tests: the invoice fixture, and invoice 7001 (number 1) of
// client 101 in directory 801 with three lines: 10 x "TRANS" at 100.00 (NAUTO 1), 4 x "MAN"
// at 25.00 with a discount of 2.00 a unit (NAUTO 2), 3 x "MAG" at 33.33 (NAUTO 3); voucher 901
// is billed on it (kind 3) and 902 is kept to complete a credit note (kind 2).
#pragma once

#include "invoicefixture.h"

namespace test::creditnotes {

using namespace test::invoices;

constexpr int kInvoice = 7001;

inline void setUp(AdminSession& s) {
    invoices::setUp(s);
    auto c = s.folder.connect();
    c->execute("INSERT INTO BL (CODE, NUMERO, CLIENT, REPERTOIRE, OPDATE, MP) VALUES (7001, 1, 101, 801, '2026-04-10', 702)");
    c->execute("INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (1, 7001, 601, 10, 100)");
    c->execute("INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT, REMISE) VALUES (2, 7001, 602, 4, 25, 2)");
    c->execute("INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (3, 7001, 603, 3, 33.33)");
    c->execute("UPDATE BED SET DOCUMENT = 7001, DETTE = 3 WHERE CODE = 901");
    c->execute("UPDATE BED SET DETTE = 2 WHERE CODE = 902");
    s.dm.RefreshQuery(s.dm.TX);
}

}  // namespace test::creditnotes
