// The treasury's rules as the folder database keeps them (docs/ledger.md "Treasury"), on a
// folder made from the scripts, without any frame: each case writes payments, allocations and
// operations with SQL as the windows post them, expects the folder to take or refuse the last
// statement by name, and reads what it keeps.  Every ledger check holds afterwards.
#include <QtTest>

#include "core/fb.h"
#include "core/ledger.h"
#include "testdb.h"

using namespace nav;

// Each row of rules runs on a folder rebuilt by init and dropped by cleanup. The only state kept
// between the slots is the folder and its one connection.
class TestTreasuryDb : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before every row of rules, so each case starts from the same documents and
    // payments, and no earlier case leaves a trace.
    void init();
    void cleanup();
    // Each row names the statements that must be taken first, the statement that is tried, the
    // refusal expected, and a query whose rows must read exactly as expected.
    void rules_data();
    void rules();

private:
    // Owns the temporary folder that the connection is opened on. cleanup releases it only after
    // the connection.
    std::unique_ptr<test::TempFolder> folder_;
    // The one connection that every statement and query of a case goes through.
    std::unique_ptr<fb::Connection> c_;
};

// Client 101 owes invoice 1001 (1 500), invoice 1003 (1 000 in two instalments of 400 and 600),
// credit note 2001 (−200) and an opening balance 3001 (300); client 102 owes invoice 1002 (800);
// supplier 201 is owed disbursement voucher 4001 (700).  Register 301 "Banque" opens at 1 000;
// client payment 5001 (1 000) and supplier payment 5002 (500, stored −500) go through the first
// register, paid.
void TestTreasuryDb::init() {
    // The folder comes from the scripts with nothing of the test in it. The rows below are the
    // whole starting point of every case.
    folder_ = std::make_unique<test::TempFolder>();
    c_ = folder_->connect();
    // A refusal here is thrown as fb::Error out of init, so a row that breaks a folder rule shows
    // at once instead of as a wrong count later. Payment 5002 pays 500 but is stored as −500.
    for (const char* sql : {
             "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (101, 1, 'C1', 'Client un')",
             "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (102, 1, 'C2', 'Client deux')",
             "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (201, -1, 'F1', 'Fournisseur')",
             "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (401, 4, 'A1', 'Associé')",
             "INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (601, 0, 'TR', 'Transit', 0, 0)",
             "INSERT INTO CHARGES (CODE, REF, D, TVA) VALUES (501, 'MAG', 'Magasinage', 0)",
             "INSERT INTO CAISSES (CODE, LIBELLE, REPORT) VALUES (301, 'Banque', 1000)",
             "INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE) VALUES (1001, 1, 101, '2026-03-01')",
             "INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (1, 1001, 601, 1, 1500)",
             "INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE) VALUES (1002, 2, 102, '2026-03-01')",
             "INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (2, 1002, 601, 1, 800)",
             "INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE) VALUES (1003, 3, 101, '2026-03-01')",
             "INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (3, 1003, 601, 1, 1000)",
             "INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE, OPDATE, MONTANT) VALUES (1003, 1, '2026-04-01', 400)",
             "INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE, OPDATE, MONTANT) VALUES (1003, 2, '2026-05-01', 600)",
             "INSERT INTO RL (CODE, NUMERO, CLIENT, OPDATE) VALUES (2001, 1, 101, '2026-03-02')",
             "INSERT INTO DETAILSRL (PARENT, BL, PRODUIT, QTE, PUHT) VALUES (2001, 0, 601, 1, 200)",
             "INSERT INTO ANCIEN_SOLDE (LINE, TIERS, NATURE, MONTANT) VALUES (3001, 101, 1, 300)",
             "INSERT INTO BED (CODE, NUMERO, OPDATE, FACTURE, FOURNISSEUR, CHARGE, MONTANT) "
             "VALUES (4001, 1, '2026-03-01', 'FA-1', 201, 501, 700)",
             "INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, CAISSE, ETAT, MONTANT) "
             "VALUES (5001, 0, 1, 101, '2026-03-05', 2147483646, 0, 1000)",
             "INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, CAISSE, ETAT, MONTANT) "
             "VALUES (5002, 1, 1, 201, '2026-03-05', 2147483646, 0, -500)",
         })
        c_->execute(sql);
}

// The connection is dropped first, while the folder it was opened on still exists.
void TestTreasuryDb::cleanup() {
    c_.reset();
    folder_.reset();
}

void TestTreasuryDb::rules_data() {
    QTest::addColumn<QStringList>("before");   // statements that must be taken
    QTest::addColumn<QString>("statement");    // the statement tried last
    QTest::addColumn<QString>("refusal");      // the exception that refuses it, or empty
    QTest::addColumn<QString>("query");        // what the folder keeps afterwards ...
    QTest::addColumn<QString>("expected");     // ... its rows joined by " ", columns by "|"

    // What remains due on one document of client 101: kind (TDOCUMENT), document code (LINE) and
    // instalment, filled by arg in that order. For example, due.arg(4).arg(1001).arg(0) reads
    // invoice 1001's 1 500 less what is allocated to it.
    const QString due = "SELECT CAST(SUM(TTC - PAYMENT) AS INTEGER) FROM DEBT_CX(101) WHERE (TDOCUMENT = %1) "
                        "AND (LINE = %2) AND (ECHEANCE = %3)";
    // As the rows show, REGLEMENT is the part of the payment allocated and AVANCE what is left.
    // With nothing allocated, 5001 reads 0|1000.
    const QString payment = "SELECT CAST(REGLEMENT AS INTEGER), CAST(AVANCE AS INTEGER) FROM PAYMENT WHERE CODE = %1";
    // One register's movement, client instances, company instances and balance. In every row
    // below, SOLDE is REPORT plus MOUVEMENT; for example, register 301 reads 1 000 − 250 = 750.
    const QString reg = "SELECT CAST(MOUVEMENT AS INTEGER), CAST(I_CLIENT AS INTEGER), CAST(I_ENTREPRISE AS INTEGER), "
                        "CAST(B.SOLDE AS INTEGER) FROM CAISSES R JOIN CB B ON (B.CODE = R.CODE) WHERE R.CODE = %1";
    // A third party's running balance. Client 101 reads 2600 with payment 5001 removed, and 1600
    // with it.
    const QString balance = "SELECT CAST(MOUVEMENT AS INTEGER) FROM CLIENTS WHERE CODE = %1";
    // A third party's balance as a row of four columns, after a register's.
    const QString other = "SELECT CAST(MOUVEMENT AS INTEGER), 0, 0, 0 FROM CLIENTS WHERE CODE = %1";
    // One allocation line: payment, document kind, document code, instalment, amount. The kinds
    // used are 0 for the opening balance, 4 for an invoice and 5 for a credit note; kind 2 is
    // refused on a client payment.
    const QString detail = "INSERT INTO DETAILS_C (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (%1, %2, %3, %4, %5)";
    // The whole 1 000 of payment 5001 on invoice 1001, with no instalment. Most cases take it
    // first.
    const QString alloc1000 = detail.arg(5001).arg(4).arg(1001).arg(0).arg(1000);
    // A second client payment of 2 000 on register 301. It is dated on the lock date used further
    // down, and it gives a case a payment larger than what invoice 1001 still owes.
    const QString payment5003 = "INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, CAISSE, ETAT, MONTANT) "
                                "VALUES (5003, 0, 2, 101, '2026-03-06', 301, 0, 2000)";

    // 1 500 − 1 000 leaves 500 due.
    QTest::newRow("1 000 against 1 500 due leaves 500") << QStringList{} << alloc1000 << "" << due.arg(4).arg(1001).arg(0)
                                                       << "500";
    QTest::newRow("the payment is allocated whole") << QStringList{} << alloc1000 << "" << payment.arg(5001) << "1000|0";
    // After 5001 takes 1 000 of invoice 1001, only 500 remains. 600 from 5003 is refused, and the
    // due stays 500.
    QTest::newRow("above what remains due") << QStringList{payment5003, alloc1000}
                                            << detail.arg(5003).arg(4).arg(1001).arg(0).arg(600) << "AFFECTATION_DEPASSEE"
                                            << due.arg(4).arg(1001).arg(0) << "500";
    // 500 from 5003 is exactly what remains, so the invoice reaches 0.
    QTest::newRow("what remains due, exactly") << QStringList{payment5003, alloc1000}
                                               << detail.arg(5003).arg(4).arg(1001).arg(0).arg(500) << ""
                                               << due.arg(4).arg(1001).arg(0) << "0";
    // The two statements run one after the other. Raising the payment to 2 000 is taken and
    // committed; the 1 501 above the invoice's 1 500 is refused. This gives 1000 allocated and
    // 1000 left.
    QTest::newRow("a raised allocation above what is due")
        << QStringList{alloc1000} << "UPDATE PAYMENT SET MONTANT = 2000 WHERE CODE = 5001;"
                                     "UPDATE DETAILS_C SET MONTANT = 1501 WHERE PARENT = 5001"
        << "AFFECTATION_DEPASSEE" << payment.arg(5001) << "1000|1000";
    // Invoice 1002 belongs to client 102. In each R4 case the refused line leaves payment 5001
    // wholly unallocated, 0|1000.
    QTest::newRow("another client's invoice (R4)") << QStringList{} << detail.arg(5001).arg(4).arg(1002).arg(0).arg(100)
                                                   << "R4" << payment.arg(5001) << "0|1000";
    // Kind 2 is the kind that DETAILS_F uses for voucher 4001 further down.
    QTest::newRow("a kind of document the folder does not keep (R4)")
        << QStringList{} << detail.arg(5001).arg(2).arg(1001).arg(0).arg(100) << "R4" << payment.arg(5001) << "0|1000";
    // Invoice 1001 has no instalments in ECHEANCES, so only instalment 0 is accepted on it.
    QTest::newRow("an instalment the invoice does not have (R4)")
        << QStringList{} << detail.arg(5001).arg(4).arg(1001).arg(1).arg(100) << "R4" << payment.arg(5001) << "0|1000";
    // Voucher 4001 is the supplier's, so payment 5001 cannot take it through DETAILS_F.
    QTest::newRow("a supplier's voucher on a client payment (R4)")
        << QStringList{} << "INSERT INTO DETAILS_F (PARENT, DOCUMENT, NUMERO, MONTANT) VALUES (5001, 2, 4001, 100)" << "R4"
        << payment.arg(5001) << "0|1000";
    // 300 goes on the opening balance first. 800 more would bring the details to 1 100, above the
    // payment's 1 000, so the payment stays at 300 allocated and 700 left.
    QTest::newRow("details above the payment (C5)") << QStringList{detail.arg(5001).arg(0).arg(3001).arg(0).arg(300)}
                                                    << detail.arg(5001).arg(4).arg(1001).arg(0).arg(800) << "C5"
                                                    << payment.arg(5001) << "300|700";
    // With 1 000 allocated, lowering the payment to 900 is refused, and it still reads 1000|0.
    QTest::newRow("the payment lowered below its details (C5)")
        << QStringList{alloc1000} << "UPDATE PAYMENT SET MONTANT = 900 WHERE CODE = 5001" << "C5" << payment.arg(5001)
        << "1000|0";
    // The values written to REGLEMENT and AVANCE are not kept. 1 000 allocated out of 1 200 reads
    // 1000|200.
    QTest::newRow("REGLEMENT and AVANCE are the folder's")
        << QStringList{alloc1000} << "UPDATE PAYMENT SET MONTANT = 1200, REGLEMENT = 5, AVANCE = 7 WHERE CODE = 5001" << ""
        << payment.arg(5001) << "1000|200";
    // The credit note counts against the payment: −200 allocated leaves 1 000 − (−200) = 1 200.
    // The second query shows the note itself settled to 0.
    QTest::newRow("a credit note allocated whole, negative")
        << QStringList{} << detail.arg(5001).arg(5).arg(2001).arg(0).arg(-200) << ""
        << payment.arg(5001) +
               " UNION ALL SELECT CAST(SUM(TTC - PAYMENT) AS INTEGER), 0 FROM DEBT_CX(101) WHERE (TDOCUMENT = 5) "
               "AND (LINE = 2001)"
        << "-200|1200 0|0";
    // A positive amount on a negative document is refused as above what is due, and the payment
    // stays untouched.
    QTest::newRow("a credit note allocated positive") << QStringList{} << detail.arg(5001).arg(5).arg(2001).arg(0).arg(200)
                                                      << "AFFECTATION_DEPASSEE" << payment.arg(5001) << "0|1000";
    // Instalment 1 takes its whole 400. 500 of instalment 2's 600 leaves 100 on that instalment
    // alone.
    QTest::newRow("instalments are separate documents")
        << QStringList{detail.arg(5001).arg(4).arg(1003).arg(1).arg(400)} << detail.arg(5001).arg(4).arg(1003).arg(2).arg(500)
        << "" << "SELECT ECHEANCE, CAST(TTC - PAYMENT AS INTEGER) FROM DEBT_CX(101) WHERE (TDOCUMENT = 4) AND (LINE = 1003)"
        << "1|0 2|100";
    // Instalment 1 already holds 400, so 401 is refused and nothing remains due on it.
    QTest::newRow("an instalment paid in full takes no more")
        << QStringList{detail.arg(5001).arg(4).arg(1003).arg(1).arg(400)}
        << "UPDATE DETAILS_C SET MONTANT = 401 WHERE (PARENT = 5001) AND (ECHEANCE = 1)" << "AFFECTATION_DEPASSEE"
        << due.arg(4).arg(1003).arg(1) << "0";
    // The allocation lines go with the payment: the invoice is back to 1 500 due and DETAILS_C is
    // empty.
    QTest::newRow("a deleted payment frees its documents")
        << QStringList{alloc1000} << "DELETE FROM PAYMENT WHERE CODE = 5001" << ""
        << due.arg(4).arg(1001).arg(0) + " UNION ALL SELECT COUNT(*) FROM DETAILS_C" << "1500 0";
    // DOCUMENT_REGLE refuses removing an invoice that holds an allocation; its due is unchanged at
    // 500.
    QTest::newRow("a settled invoice is not deleted") << QStringList{alloc1000} << "DELETE FROM BL WHERE CODE = 1001"
                                                      << "DOCUMENT_REGLE" << due.arg(4).arg(1001).arg(0) << "500";
    // A price of 900 would bring the invoice below the 1 000 allocated to it.
    QTest::newRow("a settled invoice is not lowered below its allocations")
        << QStringList{alloc1000} << "UPDATE DETAILBL SET PUHT = 900 WHERE NAUTO = 1" << "AFFECTATION_DEPASSEE"
        << due.arg(4).arg(1001).arg(0) << "500";
    // Moving the invoice to client 102 would leave client 101's payment on another client's
    // document, so it is refused as R4.
    QTest::newRow("a settled invoice keeps its client") << QStringList{alloc1000}
                                                        << "UPDATE BL SET CLIENT = 102 WHERE CODE = 1001" << "R4"
                                                        << "SELECT CLIENT FROM BL WHERE CODE = 1001" << "101";
    // The same rule from the payment's side: its allocation lines tie it to client 101.
    QTest::newRow("a payment with details keeps its client") << QStringList{alloc1000}
                                                             << "UPDATE PAYMENT SET TX = 102 WHERE CODE = 5001" << "R4"
                                                             << "SELECT TX FROM PAYMENT WHERE CODE = 5001" << "101";
    QTest::newRow("the client's balance after a payment")
        << QStringList{} << "DELETE FROM PAYMENT WHERE CODE = 5001" << ""
        // 1 500 + 1 000 − 200 + 300 owed, then the payment of 1 000 given back
        << balance.arg(101) << "2600";
    // 2 600 owed less the 1 000 of payment 5001.
    QTest::newRow("a client payment lowers what he owes") << QStringList{} << alloc1000 << "" << balance.arg(101) << "1600";
    // Payment 5002 (−500) takes 500 of voucher 4001. The payment reads −500 allocated and 0 left,
    // the voucher reads 500 paid of 700, and the supplier's balance is −200.
    QTest::newRow("supplier payment stored negative")
        << QStringList{} << "INSERT INTO DETAILS_F (PARENT, DOCUMENT, NUMERO, MONTANT) VALUES (5002, 2, 4001, 500)" << ""
        << payment.arg(5002) +
               " UNION ALL SELECT CAST(SUM(REGLEMENT) AS INTEGER), CAST(SUM(MONTANT) AS INTEGER) FROM PF(201) "
               "WHERE (NATURE = 2) AND (CODE = 4001) UNION ALL SELECT CAST(MOUVEMENT AS INTEGER), 0 FROM CLIENTS "
               "WHERE CODE = 201"
        << "-500|0 500|700 -200|0";
    // The statement is a no-op on Firebird's one-row system table, so the case only reads the
    // state that init left.
    QTest::newRow("supplier debt after its payment") << QStringList{} << "SELECT 1 FROM RDB$DATABASE" << ""
                                                     << balance.arg(201) << "-200";
    // The payment is raised to 900 first, so only the voucher's 700 limits the line and 701 is
    // refused.
    QTest::newRow("supplier allocation above the voucher")
        << QStringList{"UPDATE PAYMENT SET MONTANT = -900 WHERE CODE = 5002"}
        << "INSERT INTO DETAILS_F (PARENT, DOCUMENT, NUMERO, MONTANT) VALUES (5002, 2, 4001, 701)" << "AFFECTATION_DEPASSEE"
        << payment.arg(5002) << "0|-900";
    // 600 is within the voucher's 700 but above the payment's 500.
    QTest::newRow("supplier details above the payment (C5)")
        << QStringList{} << "INSERT INTO DETAILS_F (PARENT, DOCUMENT, NUMERO, MONTANT) VALUES (5002, 2, 4001, 600)" << "C5"
        << payment.arg(5002) << "0|-500";
    // Nature 0 takes 250 out of register 301: its movement is −250 and its balance 750.
    QTest::newRow("register: 1 000 opening − 250 = 750")
        << QStringList{} << "INSERT INTO DIVERS (OPDATE, LIBELLE, MONTANT, NATURE, ORIGINE) VALUES ('2026-03-07', 'Fournitures', 250, 0, 301)"
        << "" << reg.arg(301) << "-250|0|0|750";
    // On the payments' register, 5001 brings 1 000 and 5002 takes 500. Movement and balance are
    // both 500, with no opening balance.
    QTest::newRow("register: payments paid") << QStringList{} << "SELECT 1 FROM RDB$DATABASE" << "" << reg.arg(2147483646)
                                             << "500|0|0|500";
    // With ETAT 1, 5001's 1 000 moves to client instances. Only 5002's −500 stays in the movement
    // and the balance.
    QTest::newRow("register: client payment in instance")
        << QStringList{} << "UPDATE PAYMENT SET ETAT = 1 WHERE CODE = 5001" << "" << reg.arg(2147483646) << "-500|1000|0|-500";
    // The supplier payment's 500 moves to company instances. The movement is then 5001's 1 000
    // alone.
    QTest::newRow("register: supplier payment in instance")
        << QStringList{} << "UPDATE PAYMENT SET ETAT = 1 WHERE CODE = 5002" << "" << reg.arg(2147483646) << "1000|0|500|1000";
    // With ETAT 2 on both payments, the register shows nothing at all. Client 101's balance still
    // reads 1 600.
    QTest::newRow("register: rejected payments move nothing")
        << QStringList{"UPDATE PAYMENT SET ETAT = 1 WHERE CODE = 5001"} << "UPDATE PAYMENT SET ETAT = 2" << ""
        << reg.arg(2147483646) + " UNION ALL " + other.arg(101) << "0|0|0|0 1600|0|0|0";
    // Register 301's opening 1 000 plus 5001's 1 000 gives 2 000.
    QTest::newRow("register: a payment moved to another")
        << QStringList{} << "UPDATE PAYMENT SET CAISSE = 301 WHERE CODE = 5001" << "" << reg.arg(301) << "1000|0|0|2000";
    // Of the values written, only REPORT is kept, so the balance is 100 with no movement.
    QTest::newRow("register: balances are the folder's")
        << QStringList{} << "UPDATE CAISSES SET MOUVEMENT = 5, I_CLIENT = 6, I_ENTREPRISE = 7, REPORT = 100 WHERE CODE = 301"
        << "" << reg.arg(301) << "0|0|0|100";
    // The movement and instances given on insert are set back to 0.
    QTest::newRow("register: a new one starts at 0")
        << QStringList{} << "INSERT INTO CAISSES (CODE, LIBELLE, MOUVEMENT, I_CLIENT) VALUES (1, 'Coffre', 50, 60)" << ""
        << "SELECT CAST(MOUVEMENT AS INTEGER), CAST(I_CLIENT AS INTEGER), CAST(I_ENTREPRISE AS INTEGER) FROM CAISSES "
           "WHERE LIBELLE = 'Coffre'"
        << "0|0|0";
    // The register that carries both payments cannot be deleted, so both registers remain.
    QTest::newRow("register: one in use stays") << QStringList{} << "DELETE FROM CAISSES WHERE CODE = 2147483646"
                                                << "CAISSE_UTILISEE" << "SELECT COUNT(*) FROM CAISSES" << "2";
    // A transfer (nature 1) of 100: register 301 falls to 900, and the payments' register rises
    // from 500 to 600.
    QTest::newRow("transfer between two registers")
        << QStringList{} << "INSERT INTO DIVERS (OPDATE, MONTANT, NATURE, ORIGINE, DESTINATION, TIERS, CHARGE) "
                            "VALUES ('2026-03-07', 100, 1, 301, 2147483646, 0, 0)"
        << "" << reg.arg(301) + " UNION ALL " + reg.arg(2147483646) << "-100|0|0|900 600|0|0|600";
    // A transfer needs a destination that differs from its origin; register 301 is left at 1 000.
    QTest::newRow("transfer to the same register") << QStringList{}
                                                   << "INSERT INTO DIVERS (OPDATE, MONTANT, NATURE, ORIGINE, DESTINATION) "
                                                      "VALUES ('2026-03-07', 100, 1, 301, 301)"
                                                   << "DIVERS_TRANSFERT" << reg.arg(301) << "0|0|0|1000";
    QTest::newRow("transfer without destination") << QStringList{}
                                                  << "INSERT INTO DIVERS (OPDATE, MONTANT, NATURE, ORIGINE) "
                                                     "VALUES ('2026-03-07', 100, 1, 301)"
                                                  << "DIVERS_TRANSFERT" << reg.arg(301) << "0|0|0|1000";
    // An operation needs an amount above 0, whatever its nature.
    QTest::newRow("an operation of no amount") << QStringList{}
                                               << "INSERT INTO DIVERS (OPDATE, MONTANT, NATURE, ORIGINE) VALUES ('2026-03-07', 0, 0, 301)"
                                               << "DIVERS_MONTANT" << reg.arg(301) << "0|0|0|1000";
    QTest::newRow("a negative operation") << QStringList{}
                                          << "INSERT INTO DIVERS (OPDATE, MONTANT, NATURE, ORIGINE) VALUES ('2026-03-07', -5, 3, 301)"
                                          << "DIVERS_MONTANT" << reg.arg(301) << "0|0|0|1000";
    // A nature 2 withdrawal of 40 by party 401: the register falls to 960, and the party's balance
    // rises by 40.
    QTest::newRow("withdrawal by another party")
        << QStringList{} << "INSERT INTO DIVERS (OPDATE, MONTANT, NATURE, ORIGINE, TIERS) VALUES ('2026-03-07', 40, 2, 301, 401)"
        << "" << reg.arg(301) + " UNION ALL " + other.arg(401) << "-40|0|0|960 40|0|0|0";
    // The contribution (nature 3) is written at 40 and then changed to 60. Only 60 counts: the
    // register reads 1 060 and the party −60.
    QTest::newRow("contribution of another party, then changed")
        << QStringList{"INSERT INTO DIVERS (LINE, OPDATE, MONTANT, NATURE, ORIGINE, TIERS) VALUES (77, '2026-03-07', 40, 3, 301, 401)"}
        << "UPDATE DIVERS SET MONTANT = 60 WHERE LINE = 77" << ""
        << reg.arg(301) + " UNION ALL " + other.arg(401) << "60|0|0|1060 -60|0|0|0";
    // With the lock at 2026-03-06, payments 5001 and 5002, dated 03-05, fall in the closed period.
    const QString closed = "UPDATE ENTREPRISE SET DATEVERROUS = '2026-03-06'";
    // The allocation is refused because payment 5001 is locked, so it stays wholly unallocated.
    QTest::newRow("closed period: a detail") << QStringList{closed} << alloc1000 << "EX_VERROUS" << payment.arg(5001)
                                             << "0|1000";
    QTest::newRow("closed period: a payment deleted") << QStringList{closed} << "DELETE FROM PAYMENT WHERE CODE = 5001"
                                                      << "EX_VERROUS" << "SELECT COUNT(*) FROM PAYMENT" << "2";
    QTest::newRow("closed period: a payment changed") << QStringList{closed}
                                                      << "UPDATE PAYMENT SET OBSERVATION = 'x' WHERE CODE = 5001"
                                                      << "EX_VERROUS" << "SELECT COUNT(*) FROM PAYMENT" << "2";
    // A payment dated 03-01 is refused, so the count stays at init's two.
    QTest::newRow("closed period: a new payment")
        << QStringList{closed}
        << "INSERT INTO PAYMENT (NATURE, TX, OPDATE, CAISSE, MONTANT) VALUES (0, 101, '2026-03-01', 301, 10)" << "EX_VERROUS"
        << "SELECT COUNT(*) FROM PAYMENT" << "2";
    // An operation dated 03-05 is refused like a payment.
    QTest::newRow("closed period: an operation")
        << QStringList{closed} << "INSERT INTO DIVERS (OPDATE, MONTANT, NATURE, ORIGINE) VALUES ('2026-03-05', 5, 0, 301)"
        << "EX_VERROUS" << "SELECT COUNT(*) FROM DIVERS" << "0";
    // 5003, dated on the lock date itself, is taken after the lock. It may settle invoice 1001 in
    // full, although the invoice is dated in the closed period.
    QTest::newRow("open period: a payment allocated to a closed invoice")
        << QStringList{closed, payment5003} << detail.arg(5003).arg(4).arg(1001).arg(0).arg(1500) << ""
        << due.arg(4).arg(1001).arg(0) << "0";
}

// Plays one row of rules_data, then checks the refusal, the query and the ledger checks in that
// order.
void TestTreasuryDb::rules() {
    QFETCH(QStringList, before);
    QFETCH(QString, statement);
    QFETCH(QString, refusal);
    QFETCH(QString, query);
    QFETCH(QString, expected);
    // These statements run outside the try, so a refusal among them fails the case instead of
    // being matched.
    for (const QString& sql : before) c_->execute(sql.toStdString());
    // Stays empty when every statement is taken.
    std::string error;
    try {
        // Several statements in one case run one after the other, each committed.
        for (const QString& sql : statement.split(';', Qt::SkipEmptyParts)) c_->execute(sql.toStdString());
    } catch (const fb::Error& e) {
        // Only the message is kept; the refusal is matched against it by name below.
        error = e.what();
    }
    // With no refusal expected, any error fails the case and shows its text. Otherwise the name
    // must stand on its own line after "-" in the message, so that R4 is not found inside a longer
    // name.
    if (refusal.isEmpty())
        QVERIFY2(error.empty(), error.c_str());
    else
        QVERIFY2(error.find("\n-" + refusal.toStdString() + "\n") != std::string::npos,
                 qPrintable(refusal + " expected, got: " + QString::fromStdString(error)));
    // The query runs even after a refusal, which shows that the refused statement changed nothing.
    QStringList got;
    for (const auto& row : c_->queryRows(query.toStdString())) {
        QStringList cols;
        // Each value is rendered with toText, so the expected strings are written as the folder's
        // integers print.
        for (const Value& v : row) cols << QString::fromStdString(v.toText());
        got << cols.join('|');
    }
    // Rows joined by a blank, columns by "|".
    const QString shown = got.join(' ');
    // The rows are compared before the ledger checks, so a wrong amount is reported as such.
    QCOMPARE(shown, expected);
    // Both lists of ledger checks run after every case, refused or not. Any finding fails the case
    // with the check's name and its first row, or its error when it returned no rows.
    for (const auto* list : {&LedgerChecks(), &LedgerBalanceChecks()})
        for (const LedgerFinding& f : RunLedgerChecks(*c_, *list))
        QFAIL(qPrintable(QString::fromStdString(f.check + ": " + (f.rows.empty() ? f.error : f.rows.front()))));
}

QTEST_MAIN(TestTreasuryDb)
#include "test_treasury_db.moc"
