// Two workstations crediting the same invoice line at once, through the test run's Firebird
// server: the folder never lets credit notes take back more than the line's quantity, whatever
// the order in which their transactions run.
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/fb.h"
#include "fbserver.h"
#include "testdb.h"

using namespace nav;

class TestRLWorkstations : public QObject {
    Q_OBJECT
private slots:
    void sameLineAtOnce();
};

void TestRLWorkstations::sameLineAtOnce() {
    test::TempFolder folder;
    const auto params = test::fbserver::params(folder.path());
    fb::Connection a, b;
    a.open(params);
    b.open(params);
    a.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (101, 1, 'C1', 'Client')");
    a.execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (601, 0, 'TRANS', 'Transit', 19, 0)");
    a.execute("INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE) VALUES (7001, 1, 101, '2026-04-10')");
    a.execute("INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (1, 7001, 601, 10, 100)");
    a.execute("INSERT INTO RL (CODE, NUMERO, CLIENT, OPDATE) VALUES (1, 1, 101, '2026-05-01')");
    a.execute("INSERT INTO RL (CODE, NUMERO, CLIENT, OPDATE) VALUES (2, 2, 101, '2026-05-01')");
    const char* take = "INSERT INTO DETAILSRL (PARENT, BL, NL, QTE) VALUES (?, 7001, 1, ?)";

    // Workstation A takes 6 and has not committed yet; B takes 6 too: B waits for A's lock on
    // the invoice line, then is refused.
    fb::Transaction ta(a, fb::Transaction::Kind::Write);
    {
        fb::Statement s(a, take);
        s.setParams({Value(1), Value(6)});
        s.execute(&ta);
    }
    std::atomic<bool> bDone{false}, bRefused{false};
    std::thread other([&] {
        fb::Transaction tb(b, fb::Transaction::Kind::Write);
        try {
            fb::Statement s(b, take);
            s.setParams({Value(2), Value(6)});
            s.execute(&tb);
            tb.commit();
        } catch (const std::exception&) {
            bRefused = true;
            tb.rollback();
        }
        bDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QVERIFY(!bDone);  // B is waiting for A
    ta.commit();
    other.join();
    QVERIFY(bRefused);
    QCOMPARE(a.queryValue("SELECT RL FROM DETAILBL WHERE NAUTO = 1").toInt(), int64_t(6));
    QCOMPARE(a.queryValue("SELECT COUNT(*) FROM DETAILSRL WHERE BL = 7001").toInt(), int64_t(1));

    // B tries again once A is done: what is left (4) may be taken, not more (X1).
    bool refused = false;
    try {
        b.execute(take, {Value(2), Value(5)});
    } catch (const std::exception& e) {
        refused = std::string(e.what()).find("X1") != std::string::npos;
    }
    QVERIFY(refused);
    b.execute(take, {Value(2), Value(4)});
    QCOMPARE(a.queryValue("SELECT RL FROM DETAILBL WHERE NAUTO = 1").toInt(), int64_t(10));
    // The credit notes' totals: 6 and 4 at 100.
    QCOMPARE(a.queryValue("SELECT SUM(MHT) FROM RL").toInt(), int64_t(1000));
}

QTEST_MAIN(TestRLWorkstations)
#include "test_rl_workstations.moc"
