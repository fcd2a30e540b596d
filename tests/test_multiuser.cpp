// Several workstations numbering at once on one folder through the server: four processes
// post charge vouchers and clients, or case directories, at the same moment.  Two by two they propose the same
// voucher numbers, and all of them the same first client code, on purpose; or they take their
// numbers from the numbering as the windows do.  Every row arrives, with distinct numbers
// within the fiscal year and distinct codes within the kind of party.
#include <QtTest>

#include "core/fb.h"
#include "core/ledger.h"
#include "data/dm.h"
#include "fbserver.h"
#include "multiuser.h"
#include "testdb.h"

using namespace nav;

class TestMultiUser : public QObject {
    Q_OBJECT
private slots:
    void workstationsNumberAtOnce();
    void numbersHandedOutAtOnceAreDistinct();
    void directoriesInOneScope();
    void invoicesOfOneClient();
    void vouchersAndLinesAtOnce();
};

namespace {

std::string clientProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath("multiuser_client").toStdString();
}

void checkAllPosted(const test::multiuser::RunResult& r, int documents, int parties) {
    QVERIFY2(r.allReady, "a workstation did not get ready");
    for (const auto& c : r.clients) {
        QVERIFY2(c.finished, c.describe().c_str());
        QVERIFY2(c.exitCode == 0, c.describe().c_str());
        QVERIFY2(c.failures == 0 && c.otherErrors == 0, c.describe().c_str());
        QCOMPARE(c.documents, documents);
        QCOMPARE(c.parties, parties);
    }
}

}  // namespace

void TestMultiUser::workstationsNumberAtOnce() {
    constexpr int kClients = 4, kDocuments = 150, kParties = 50;

    test::TempFolder folder;
    const auto params = test::fbserver::params(folder.path());

    // Before the run: automatic codes of six digits, and the number every workstation starts
    // from, handed out by the numbering itself.
    int64_t partiesBefore = 0, startNumber = 0;
    {
        fb::Connection c;
        c.open(params);
        c.execute("UPDATE ENTREPRISE SET FORMAT_TIERS = 6");
        QCOMPARE(c.queryValue("SELECT COUNT(*) FROM BEC").toInt(), int64_t(0));
        partiesBefore = c.queryValue("SELECT COUNT(*) FROM CLIENTS").toInt();
        SessionHost host;
        TDM dm(host);
        dm.CCE().open(params);
        startNumber = dm.NextNumber(11, 2026, std::nullopt);
        QVERIFY(startNumber >= 1);
    }

    test::multiuser::RunOptions o;
    o.program = clientProgram();
    o.database = params.database;
    QTemporaryDir work;
    o.workDir = work.path().toStdString();
    o.clients = kClients;
    o.documents = kDocuments;
    o.parties = kParties;
    o.startNumber = startNumber;
    o.timeoutMs = 240000;
    const auto r = test::multiuser::run(o);
    checkAllPosted(r, kDocuments, kParties);
    if (QTest::currentTestFailed()) return;
    qInfo("%d workstations: %.2f s, %d number clashes and %d code clashes repaired, at most %d for one post",
          kClients, r.seconds, r.numberClashes(), r.codeClashes(), r.longest());
    // Each pair of workstations clashed once per voucher; every workstation's first client
    // proposed the same code, and all but one were refused.
    QCOMPARE(r.numberClashes(), kClients / 2 * kDocuments);
    QVERIFY(r.codeClashes() >= kClients - 1);

    fb::Connection c;
    c.open(params);
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM BEC").toInt(), int64_t(kClients * kDocuments));
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM BEC WHERE EXERCICE = 2026").toInt(), int64_t(kClients * kDocuments));
    for (int k = 1; k <= kClients; ++k) {
        QCOMPARE(c.queryValue("SELECT COUNT(*) FROM BEC WHERE MEMO STARTING WITH ?",
                              {Value("Poste " + std::to_string(k) + " bon ")})
                     .toInt(),
                 int64_t(kDocuments));
        QCOMPARE(c.queryValue("SELECT COUNT(*) FROM CLIENTS WHERE FRCLT = 1 AND RSOUNOM STARTING WITH ?",
                              {Value("Client " + std::to_string(k) + "-")})
                     .toInt(),
                 int64_t(kParties));
    }
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM CLIENTS").toInt(), partiesBefore + kClients * kParties);

    // No number twice within a fiscal year, no code twice within a kind of party.
    QCOMPARE(c.queryRows("SELECT EXERCICE, NUMERO FROM BEC GROUP BY EXERCICE, NUMERO HAVING COUNT(*) > 1").size(),
             size_t(0));
    QCOMPARE(c.queryValue("SELECT COUNT(DISTINCT NUMERO) FROM BEC WHERE EXERCICE = 2026").toInt(),
             int64_t(kClients * kDocuments));
    // The numbers proposed and the ones after them: exactly the blocks from the start number.
    QCOMPARE(c.queryValue("SELECT MIN(NUMERO) FROM BEC").toInt(), startNumber);
    QCOMPARE(c.queryValue("SELECT MAX(NUMERO) FROM BEC").toInt(), startNumber + kClients * kDocuments - 1);
    QCOMPARE(c.queryRows("SELECT FRCLT, PRINCIPAL FROM CLIENTS GROUP BY FRCLT, PRINCIPAL HAVING COUNT(*) > 1").size(),
             size_t(0));
    // The codes are automatic ones: six digits.
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM CLIENTS WHERE RSOUNOM STARTING WITH 'Client ' AND "
                          "(CHAR_LENGTH(PRINCIPAL) <> 6 OR PRINCIPAL NOT SIMILAR TO '[0-9]{6}')")
                 .toInt(),
             int64_t(0));
    // Every key is distinct too.
    QCOMPARE(c.queryValue("SELECT COUNT(DISTINCT CODE) FROM BEC").toInt(), int64_t(kClients * kDocuments));
}

// The windows' own way: every voucher takes the number NextNumber reserves for it.  Four
// workstations asking at once are never handed the same number: no post is refused.
void TestMultiUser::numbersHandedOutAtOnceAreDistinct() {
    constexpr int kClients = 4, kDocuments = 100;
    test::TempFolder folder;
    const auto params = test::fbserver::params(folder.path());

    test::multiuser::RunOptions o;
    o.program = clientProgram();
    o.database = params.database;
    QTemporaryDir work;
    o.workDir = work.path().toStdString();
    o.clients = kClients;
    o.documents = kDocuments;
    o.parties = 0;
    o.startNumber = 0;
    o.timeoutMs = 240000;
    const auto r = test::multiuser::run(o);
    checkAllPosted(r, kDocuments, 0);
    if (QTest::currentTestFailed()) return;
    qInfo("%d workstations: %.2f s", kClients, r.seconds);
    QCOMPARE(r.numberClashes(), 0);

    fb::Connection c;
    c.open(params);
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM BEC WHERE EXERCICE = 2026").toInt(), int64_t(kClients * kDocuments));
    QCOMPARE(c.queryValue("SELECT COUNT(DISTINCT NUMERO) FROM BEC WHERE EXERCICE = 2026").toInt(),
             int64_t(kClients * kDocuments));
    // Handed out one after the other from 1, none lost.
    QCOMPARE(c.queryValue("SELECT MIN(NUMERO) FROM BEC").toInt(), int64_t(1));
    QCOMPARE(c.queryValue("SELECT MAX(NUMERO) FROM BEC").toInt(), int64_t(kClients * kDocuments));
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM NUMEROTATION WHERE NATURE = 11 AND EXERCICE = 2026").toInt(),
             int64_t(kClients * kDocuments));
}

// Case directories are numbered on the workstation (MAX + 1 of their scope when posted): four
// workstations making directories of one scope at once, the first of each with the same
// number, end with distinct numbers, the refused ones moved on to the next.
void TestMultiUser::directoriesInOneScope() {
    // Each clash of one post is a number another workstation took, and the number only moves
    // up: one post clashes at most (kClients - 1) * kDirectories times, kept below the bound of
    // retries (100) so that a workstation starved by the others still ends.
    constexpr int kClients = 4, kDirectories = 25;
    test::TempFolder folder;
    const auto params = test::fbserver::params(folder.path());
    {
        fb::Connection c;
        c.open(params);
        c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (101, 1, 'CLT1', 'Transit Atlas')");
        c.execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (301, 37, 'ALG', 'Alger')");
    }
    test::multiuser::RunOptions o;
    o.program = clientProgram();
    o.database = params.database;
    QTemporaryDir work;
    o.workDir = work.path().toStdString();
    o.clients = kClients;
    o.documents = 0;
    o.parties = 0;
    o.directories = kDirectories;
    o.timeoutMs = 240000;
    const auto r = test::multiuser::run(o);
    checkAllPosted(r, 0, 0);
    if (QTest::currentTestFailed()) return;
    for (const auto& cl : r.clients) QCOMPARE(cl.directories, kDirectories);
    qInfo("%d workstations: %.2f s, %d number clashes repaired, at most %d for one directory", kClients, r.seconds,
          r.numberClashes(), r.longest());
    QVERIFY(r.numberClashes() >= kClients - 1);  // the first ones all proposed the same number

    fb::Connection c;
    c.open(params);
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM REPERTOIRE WHERE EXERCICE = 2026 AND UNIK = 301 AND EXPORT = 0").toInt(),
             int64_t(kClients * kDirectories));
    QCOMPARE(c.queryValue("SELECT COUNT(DISTINCT NUMERO) FROM REPERTOIRE").toInt(), int64_t(kClients * kDirectories));
    QCOMPARE(c.queryValue("SELECT MIN(NUMERO) FROM REPERTOIRE").toInt(), int64_t(1));
    QCOMPARE(c.queryValue("SELECT MAX(NUMERO) FROM REPERTOIRE").toInt(), int64_t(kClients * kDirectories));
    for (int k = 1; k <= kClients; ++k)
        QCOMPARE(c.queryValue("SELECT COUNT(*) FROM REPERTOIRE WHERE DESIGNATION STARTING WITH ?",
                              {Value("Poste " + std::to_string(k) + " répertoire ")})
                     .toInt(),
                 int64_t(kDirectories));
}

// Four workstations add lines to four invoices of the same client and, halfway, all bill
// the vouchers of the client's directory at once: every voucher is billed once, on one
// invoice; the totals and the client's balance equal their documents afterwards.
void TestMultiUser::invoicesOfOneClient() {
    constexpr int kClients = 4, kLines = 30, kVouchers = 40;
    test::TempFolder folder;
    const auto params = test::fbserver::params(folder.path());
    {
        fb::Connection c;
        c.open(params);
        c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (101, 1, 'CLT1', 'Transit Atlas')");
        c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (201, -1, 'FRS1', 'Port autonome')");
        c.execute("INSERT INTO CHARGES (CODE, REF, D, TVA) VALUES (501, 'MAG', 'Magasinage', 19)");
        c.execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (601, 0, 'TRANS', 'Transit', 19, 0)");
        c.execute("INSERT INTO MP (CODE, MPAIEMENT, TIMBRE) VALUES (701, 'Espèces', 1)");
        c.execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, CLIENT, OPDATE) VALUES (801, 1, 2026, 0, 101, '2026-03-01')");
        for (int k = 1; k <= kClients; ++k)
            c.execute("INSERT INTO BL (CODE, NUMERO, CLIENT, REPERTOIRE, OPDATE, MP, COMMERCIAL) VALUES (?, ?, 101, 801, '2026-04-01', ?, 1)",
                      {Value(5000 + k), Value(k), Value(k % 2 == 0 ? 701 : 2147483647)});
        for (int v = 0; v < kVouchers; ++v)
            c.execute("INSERT INTO BED (NUMERO, OPDATE, FACTURE, FOURNISSEUR, CLIENT, REPERTOIRE, CHARGE, MONTANT) "
                      "VALUES (0, '2026-03-02', ?, 201, 101, 801, 501, ?)",
                      {Value("F" + std::to_string(v + 1)), Value(Decimal(10000 + 137 * v, 2))});
    }
    test::multiuser::RunOptions o;
    o.program = clientProgram();
    o.database = params.database;
    QTemporaryDir work;
    o.workDir = work.path().toStdString();
    o.clients = kClients;
    o.documents = 0;
    o.parties = 0;
    o.invoiceLines = kLines;
    o.timeoutMs = 240000;
    const auto r = test::multiuser::run(o);
    // Every workstation ends without a failed post; the client's balance row is shared by all
    // their invoices, so a post that meets another one's change is tried again (counted among
    // the other errors, not a failure).
    QVERIFY2(r.allReady, "a workstation did not get ready");
    for (const auto& cl : r.clients) QVERIFY2(cl.ok(), cl.describe().c_str());
    if (QTest::currentTestFailed()) return;
    int billed = 0;
    for (const auto& cl : r.clients) {
        QCOMPARE(cl.invoiceLines, kLines);
        billed += cl.billed;
    }
    qInfo("%d workstations: %.2f s, %d vouchers billed", kClients, r.seconds, billed);
    QCOMPARE(billed, kVouchers);  // each once, whoever billed it

    fb::Connection c;
    c.open(params);
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM BED WHERE DOCUMENT IS NULL").toInt(), int64_t(0));
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM DETAILBL WHERE NAUTO <> 2147483647").toInt(), int64_t(kClients * kLines));
    // Totals equal their documents, and the client's balance the invoices.
    QCOMPARE(c.queryRows("SELECT B.CODE FROM BL B WHERE B.DEBOURS <> COALESCE((SELECT SUM(MONTANT) FROM BED "
                         "WHERE DOCUMENT = B.CODE), 0)")
                 .size(),
             size_t(0));
    QCOMPARE(c.queryRows("SELECT B.CODE FROM BL B WHERE B.MHT <> (SELECT SUM(ARRONDIR(QTE * PUHT, 2)) FROM DETAILBL "
                         "WHERE BL = B.CODE AND NAUTO <> 2147483647)")
                 .size(),
             size_t(0));
    QCOMPARE(c.queryValue("SELECT SUM(DEBOURS) FROM BL").toDecimal(), c.queryValue("SELECT SUM(MONTANT) FROM BED").toDecimal());
    QCOMPARE(c.queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = 101").toDecimal(),
             c.queryValue("SELECT SUM(MHT + MTVA + TIMBRE - REMISE + DEBOURS) FROM BL").toDecimal());
}

// Disbursement vouchers numbered on the workstations (MAX + 1 of the year) and lines confirmed
// on one charge voucher, from two workstations at once, through the voucher frames: every
// voucher gets its own number, every line arrives, and the voucher's totals and the supplier's
// balance still equal their documents.  Both kinds of post move the same supplier's balance, so
// they meet on his row: the loser of each meeting is refused with an update conflict, which the
// data layer posts again (counted here as other errors, never as failures).
void TestMultiUser::vouchersAndLinesAtOnce() {
    constexpr int kClients = 2, kLines = 20;
    test::TempFolder folder;
    const auto params = test::fbserver::params(folder.path());
    {
        fb::Connection c;
        c.open(params);
        c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (7001, -1, 'FRS', 'Fournisseur')");
        c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (7003, 1, 'CLT', 'Client')");
        c.execute("INSERT INTO CHARGES (CODE, REF, D, TVA, TIC, UTIC) VALUES (7002, 'GAS', 'Gasoil', 19, 0.5, 2)");
        c.execute("INSERT INTO BEC (CODE, NUMERO, OPDATE, FOURNISSEUR) VALUES (7000, 1, '2026-03-01', 7001)");
    }
    test::multiuser::RunOptions o;
    o.program = clientProgram();
    o.database = params.database;
    QTemporaryDir work;
    o.workDir = work.path().toStdString();
    o.clients = kClients;
    o.documents = 0;
    o.parties = 0;
    o.voucherLines = kLines;
    o.timeoutMs = 90000;
    const auto r = test::multiuser::run(o);
    QVERIFY2(r.allReady, "a workstation did not get ready");
    for (const auto& cl : r.clients) qInfo("%s", cl.describe().c_str());
    for (const auto& cl : r.clients) {
        QVERIFY2(cl.finished && cl.exitCode == 0 && cl.failures == 0, cl.describe().c_str());
        QCOMPARE(cl.documents, kLines);
        QCOMPARE(cl.voucherLines, kLines);
    }
    qInfo("%d workstations: %.2f s, %d number clashes repaired, at most %d for one voucher", kClients, r.seconds,
          r.numberClashes(), r.longest());

    fb::Connection c;
    c.open(params);
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM BED WHERE EXERCICE = 2026").toInt(), int64_t(kClients * kLines));
    QCOMPARE(c.queryValue("SELECT COUNT(DISTINCT NUMERO) FROM BED").toInt(), int64_t(kClients * kLines));
    QCOMPARE(c.queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE BEC = 7000").toInt(), int64_t(kClients * kLines));
    const auto findings = RunLedgerChecks(c);
    const std::string first =
        findings.empty() ? std::string()
                         : findings[0].check + ": " + (findings[0].rows.empty() ? findings[0].error : findings[0].rows[0]);
    QVERIFY2(findings.empty(), first.c_str());
    // The supplier owes exactly his vouchers.
    QCOMPARE(c.queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = 7001").toDecimal(),
             c.queryValue("SELECT -((SELECT SUM(MONTANT - REMISE) FROM BED) + (SELECT (1 - NOTVA) * TVA + HT + TIMBRE "
                          "+ (1 - NOTIC) * TIC - REMISE FROM BEC)) FROM RDB$DATABASE")
                 .toDecimal());
}

QTEST_GUILESS_MAIN(TestMultiUser)
#include "test_multiuser.moc"
