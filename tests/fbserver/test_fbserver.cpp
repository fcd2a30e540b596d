// The private test server: a folder copied from the template opens through it on 127.0.0.1
// with SYSDBA and the default server password, and several workstations can be attached.
#include <QtTest>

#include "fbserver.h"
#include "testdb.h"

using namespace nav;

// Each test makes its own temporary folder, so no state is shared between tests. All of them need
// the test run's server, because otherwise portOf throws.
class TestFbServer : public QObject {
    Q_OBJECT
private slots:
    void folderOpensThroughTheServer();
    void attachmentIsRemote();
    void wrongPasswordIsRefused();
    void twoWorkstationsSeeEachOther();
};

void TestFbServer::folderOpensThroughTheServer() {
    test::TempFolder folder;
    fb::Connection c;
    c.open(test::fbserver::params(folder.path()));
    QVERIFY(c.isOpen());
    // Reading the version proves the template folder itself was opened through the server.
    QCOMPARE(c.queryValue("SELECT DBVERSION FROM ENTREPRISE").toInt(), int64_t(43));
}

void TestFbServer::attachmentIsRemote() {
    test::TempFolder folder;
    fb::Connection c;
    c.open(test::fbserver::params(folder.path()));
    auto rows = c.queryRows(
        "SELECT TRIM(MON$REMOTE_PROTOCOL), TRIM(MON$REMOTE_ADDRESS), TRIM(MON$USER), TRIM(MON$AUTH_METHOD) "
        "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(QString::fromStdString(rows[0][0].toText()), QString("TCPv4"));
    QVERIFY2(QString::fromStdString(rows[0][1].toText()).startsWith("127.0.0.1/"), rows[0][1].toText().c_str());
    QCOMPARE(QString::fromStdString(rows[0][2].toText()), QString("SYSDBA"));
    QCOMPARE(QString::fromStdString(rows[0][3].toText()), QString("Srp"));
}

void TestFbServer::wrongPasswordIsRefused() {
    test::TempFolder folder;
    auto p = test::fbserver::params(folder.path());
    p.password = "masterkey";
    fb::Connection c;
    // QFAIL is reached only when open succeeds. Otherwise the error must mention the password, and
    // the connection must stay closed.
    try {
        c.open(p);
        QFAIL("a wrong password was accepted");
    } catch (const fb::Error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("password"), e.what());
    }
    QVERIFY(!c.isOpen());
}

void TestFbServer::twoWorkstationsSeeEachOther() {
    test::TempFolder folder;
    fb::Connection a, b;
    a.open(test::fbserver::params(folder.path()));
    b.open(test::fbserver::params(folder.path()));
    // MON$SYSTEM_FLAG = 0 leaves out the server's own attachments, so the fresh folder should
    // count exactly these two.
    QCOMPARE(a.queryValue("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0").toInt(), int64_t(2));
    // Numbers drawn from two attachments must differ; the same number would mean the workstations
    // did not share the numbering.
    const int64_t n = a.executeRow("SELECT NUMERO FROM NEXTNUMBER(11, 2026, NULL)").at(0).toInt();
    const int64_t m = b.executeRow("SELECT NUMERO FROM NEXTNUMBER(11, 2026, NULL)").at(0).toInt();
    QVERIFY2(n != m, "both workstations were handed the same number");
}

QTEST_GUILESS_MAIN(TestFbServer)
#include "test_fbserver.moc"
