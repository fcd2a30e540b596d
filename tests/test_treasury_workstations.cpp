// Several workstations allocating payments to the same invoice at once, through the test run's
// Firebird server: whatever the order in which their transactions run, the folder never lets
// the payments take more than the invoice is due, and refuses the one that would by name
// (AFFECTATION_DEPASSEE).
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/fb.h"
#include "core/ledger.h"
#include "fbserver.h"
#include "testdb.h"

using namespace nav;

class TestTreasuryWorkstations : public QObject {
    Q_OBJECT
private slots:
    void secondWaitsThenRefused();
    void severalAtOnce_data();
    void severalAtOnce();
};

namespace {

const char* const kAllocate = "INSERT INTO DETAILS_C (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (?, 4, 7001, 0, ?)";

// Client 101 owes invoice 7001 (1 500); `payments` payments of 1 000 each (codes 1 to n) wait to
// be allocated.
void prepare(fb::Connection& c, int payments) {
    c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (101, 1, 'C1', 'Client')");
    c.execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (601, 0, 'TRANS', 'Transit', 0, 0)");
    c.execute("INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE) VALUES (7001, 1, 101, '2026-04-10')");
    c.execute("INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (1, 7001, 601, 1, 1500)");
    for (int k = 1; k <= payments; ++k)
        c.execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, CAISSE, ETAT, MONTANT) "
                  "VALUES (?, 0, ?, 101, '2026-04-20', 2147483646, 0, 1000)",
                  {Value(k), Value(k)});
}

int64_t allocated(fb::Connection& c) {
    return c.queryValue("SELECT CAST(COALESCE(SUM(MONTANT), 0) AS INTEGER) FROM DETAILS_C WHERE NUMERO = 7001").toInt();
}

void ledgerHolds(fb::Connection& c) {
    for (const auto* list : {&LedgerChecks(), &LedgerBalanceChecks()})
        for (const LedgerFinding& f : RunLedgerChecks(c, *list))
        QFAIL(qPrintable(QString::fromStdString(f.check + ": " + (f.rows.empty() ? f.error : f.rows.front()))));
}

}  // namespace

void TestTreasuryWorkstations::secondWaitsThenRefused() {
    test::TempFolder folder;
    const auto params = test::fbserver::params(folder.path());
    fb::Connection a, b;
    a.open(params);
    b.open(params);
    prepare(a, 2);

    // Workstation A allocates 1 000 of payment 1 and has not committed yet; B allocates 1 000 of
    // payment 2: B waits for A's lock on the invoice, then is refused (500 was left).
    fb::Transaction ta(a, fb::Transaction::Kind::Write);
    {
        fb::Statement s(a, kAllocate);
        s.setParams({Value(1), Value(1000)});
        s.execute(&ta);
    }
    std::atomic<bool> bDone{false};
    std::string bError;
    std::thread other([&] {
        fb::Transaction tb(b, fb::Transaction::Kind::Write);
        try {
            fb::Statement s(b, kAllocate);
            s.setParams({Value(2), Value(1000)});
            s.execute(&tb);
            tb.commit();
        } catch (const std::exception& e) {
            bError = e.what();
            tb.rollback();
        }
        bDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QVERIFY(!bDone);  // B is waiting for A
    ta.commit();
    other.join();
    QVERIFY2(bError.find("AFFECTATION_DEPASSEE") != std::string::npos, bError.c_str());
    QCOMPARE(allocated(a), int64_t(1000));
    QCOMPARE(a.queryValue("SELECT CAST(REGLEMENT AS INTEGER) FROM PAYMENT WHERE CODE = 2").toInt(), int64_t(0));

    // B again, with what is left: taken, and the invoice is paid.
    b.execute(kAllocate, {Value(2), Value(500)});
    QCOMPARE(allocated(a), int64_t(1500));
    QCOMPARE(a.queryValue("SELECT CAST(SUM(TTC - PAYMENT) AS INTEGER) FROM DEBT_CX(101)").toInt(), int64_t(0));
    ledgerHolds(a);
}

void TestTreasuryWorkstations::severalAtOnce_data() {
    QTest::addColumn<int>("workstations");
    QTest::addColumn<int>("amount");    // what each allocates
    QTest::addColumn<int>("accepted");  // how many the folder takes
    QTest::newRow("two, 1 000 each") << 2 << 1000 << 1;
    QTest::newRow("four, 500 each") << 4 << 500 << 3;
    QTest::newRow("four, 400 each") << 4 << 400 << 3;
}

void TestTreasuryWorkstations::severalAtOnce() {
    QFETCH(int, workstations);
    QFETCH(int, amount);
    QFETCH(int, accepted);
    test::TempFolder folder;
    const auto params = test::fbserver::params(folder.path());
    std::vector<std::unique_ptr<fb::Connection>> stations;
    for (int k = 0; k < workstations; ++k) {
        stations.push_back(std::make_unique<fb::Connection>());
        stations.back()->open(params);
    }
    prepare(*stations[0], workstations);

    // Every workstation allocates in its own transaction, all starting together, and holds its
    // transaction open a moment before committing so that the others meet its lock.
    std::atomic<int> ready{0};
    std::vector<std::string> errors(static_cast<size_t>(workstations));
    std::vector<std::thread> threads;
    for (int k = 0; k < workstations; ++k)
        threads.emplace_back([&, k] {
            fb::Connection& c = *stations[size_t(k)];
            ++ready;
            while (ready < workstations) std::this_thread::yield();
            fb::Transaction t(c, fb::Transaction::Kind::Write);
            try {
                fb::Statement s(c, kAllocate);
                s.setParams({Value(k + 1), Value(amount)});
                s.execute(&t);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                t.commit();
            } catch (const std::exception& e) {
                errors[size_t(k)] = e.what();
                t.rollback();
            }
        });
    for (std::thread& t : threads) t.join();

    int refused = 0;
    for (const std::string& e : errors) {
        if (e.empty()) continue;
        QVERIFY2(e.find("AFFECTATION_DEPASSEE") != std::string::npos, e.c_str());
        ++refused;
    }
    fb::Connection& c = *stations[0];
    QCOMPARE(workstations - refused, accepted);
    QCOMPARE(allocated(c), int64_t(accepted * amount));
    QVERIFY(allocated(c) <= 1500);
    QCOMPARE(c.queryValue("SELECT CAST(SUM(REGLEMENT) AS INTEGER) FROM PAYMENT").toInt(), int64_t(accepted * amount));
    ledgerHolds(c);
}

QTEST_MAIN(TestTreasuryWorkstations)
#include "test_treasury_workstations.moc"
