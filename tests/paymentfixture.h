// A folder for the client-payment tests: the invoice fixture, a service without VAT, invoice
// 7101 (number 1) of client 101 for 1 500,00, credit note 7201 (number 1) of the same client
// for 200,00, an invoice 7102 of client 102 for 300,00, and a bank account beside the cash
// register of the template.
#pragma once

#include "invoicefixture.h"

namespace test::payments {

using namespace test::invoices;

constexpr int kFees = 604;                      // service "HON" without VAT
constexpr int kInvoice = 7101, kOtherInvoice = 7102, kCreditNote = 7201;
constexpr int kCash = 2147483646, kBank = 11;   // registers

inline void setUp(AdminSession& s) {
    invoices::setUp(s);
    auto c = s.folder.connect();
    c->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (604, 0, 'HON', 'Honoraires', 0, 0)");
    c->execute("INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE, MP) VALUES (7101, 1, 101, '2026-04-10', 702)");
    c->execute("INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (11, 7101, 604, 1, 1500)");
    c->execute("INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE, MP) VALUES (7102, 2, 102, '2026-04-11', 702)");
    c->execute("INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (12, 7102, 604, 1, 300)");
    c->execute("INSERT INTO RL (CODE, NUMERO, CLIENT, OPDATE) VALUES (7201, 1, 101, '2026-04-20')");
    c->execute("INSERT INTO DETAILSRL (LINE, PARENT, BL, PRODUIT, PUHT, QTE, TVA) VALUES (21, 7201, 0, 604, 200, 1, 0)");
    c->execute("INSERT INTO CAISSES (CODE, LIBELLE) VALUES (11, 'Banque du port')");
    for (nav::Query* q : {&s.dm.TX, &s.dm.CX, &s.dm.Caisses, &s.dm.Caisse, &s.dm.CB}) s.dm.RefreshQuery(*q);
}

// An instalment of invoice 7101: number `echeance` for `amount`.
inline void addInstalment(AdminSession& s, int echeance, const char* amount) {
    auto c = s.folder.connect();
    c->execute("INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE, OPDATE, MONTANT) VALUES (7101, ?, '2026-05-10', ?)",
               {nav::Value(echeance), nav::Value(*nav::Decimal::parse(amount))});
}

}  // namespace test::payments
