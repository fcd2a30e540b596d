// A folder for the directory and reference-list tests: fiscal years 2025 and 2026 (2026
// open), two clients, a supplier, two ports, a currency and a charge, and helpers that make
// vouchers, invoices and credit notes pointing at directories.
#pragma once

#include <string>

#include "core/fb.h"
#include "data/dm.h"
#include "testsession.h"

namespace test::directories {

// Codes of the rows setUp inserts; tests and the invoice fixture refer to them as keys.
constexpr int kClient = 101, kOtherClient = 102, kSupplier = 201;
constexpr int kAlger = 301, kOran = 302, kEuro = 401, kCharge = 501;

// Writes `year` into the EXERCICE field of Exercices' current row and posts the change.
inline void setFiscalYear(nav::TDM& dm, int year) {
    dm.Exercices.edit();
    dm.Exercices.fieldByName("EXERCICE").setValue(nav::Value(year));
    dm.Exercices.post();
}

// The rows go in through a separate connection, so each listed dataset is refreshed afterwards;
// without that, the session's datasets would not see the new clients, ports, currency or charge.
// The fiscal year is set last.
inline void setUp(AdminSession& s) {
    auto c = s.folder.connect();
    c->execute("UPDATE ENTREPRISE SET DEBUT = '01/01/2025', FIN = 2026");
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, MOUVEMENT) VALUES (101, 1, 'CLT1', 'Transit Atlas', 1500)");
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (102, 0, 'CLT2', 'Sonatrach')");
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (201, -1, 'FRS1', 'Port autonome')");
    c->execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (301, 37, 'ALG', 'Alger')");
    c->execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (302, 37, 'ORN', 'Oran')");
    c->execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (401, 3, 'Euro', 'EUR')");
    c->execute("INSERT INTO CHARGES (CODE, REF, D, TVA) VALUES (501, 'MAG', 'Magasinage', 19)");
    for (nav::Query* q : {&s.dm.Entreprise, &s.dm.GC, &s.dm.TX, &s.dm.CX, &s.dm.Ports, &s.dm.Charges})
        s.dm.RefreshQuery(*q);
    setFiscalYear(s.dm, 2026);
}

// A directory written straight into the folder; returns its CODE.
inline int64_t addDirectory(nav::fb::Connection& c, int code, int numero, int year, int client, nav::Value port,
                            int exportFlag = 0, const std::string& bl = {}, const std::string& d10 = {}) {
    // Parameters bind in column order. OPDATE is March of `year`, day 10 plus the last digit of
    // the code: code 801 gives March 11. An empty bl or d10 is stored as NULL, not as empty text.
    c.execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, CLIENT, OPDATE, BL, D10) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {nav::Value(code), nav::Value(numero), nav::Value(year), nav::Value(exportFlag), port, nav::Value(client),
               nav::Value(nav::Timestamp{nav::Date::fromYmd(year, 3, 10 + code % 10), nav::Time{}}),
               bl.empty() ? nav::Value() : nav::Value(bl), d10.empty() ? nav::Value() : nav::Value(d10)});
    return code;
}

// A disbursement voucher of `client`, in `directory` (null: none).
inline void addVoucher(nav::fb::Connection& c, int code, int numero, int client, nav::Value directory,
                       const char* invoice = "FA-1", int month = 4) {
    // Every voucher has supplier 201, charge 501 and amount 1250.5, dated the 2nd of `month` 2026.
    // `directory` is bound as given, so a null Value leaves the voucher outside any directory.
    c.execute("INSERT INTO BED (CODE, NUMERO, OPDATE, FACTURE, FOURNISSEUR, CLIENT, REPERTOIRE, CHARGE, MONTANT) "
              "VALUES (?, ?, ?, ?, 201, ?, ?, 501, 1250.5)",
              {nav::Value(code), nav::Value(numero), nav::Value(nav::Timestamp{nav::Date::fromYmd(2026, month, 2), nav::Time{}}),
               nav::Value(invoice), nav::Value(client), directory});
}

}  // namespace test::directories
