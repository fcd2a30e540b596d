// The rules several documents share: the document lock check, the closed-period check, the
// invoice edit permission and the completeness check of a client.
#include <QtTest>

#include "data/errors.h"
#include "data/rules.h"
#include "testsession.h"

using namespace nav;

namespace {

// A fixed working date, so every date in these tests is counted back from it and the results never
// depend on the day the tests run.
const Date kWorking = Date::fromYmd(2024, 6, 15);

// Subtracts n from the working date's day field, so n = 0 is the working date itself and a larger
// n is further back; lockTable passes 400 for a document far outside any delay.
Date daysBefore(int n) { return Date{kWorking.day - n}; }

// Builds lock settings for user 2, a non-administrator; the administrator is user 1 further down.
// The same optional delay goes to both blocage and blocageBL, and an empty optional means no
// delay.
LockSettings user(std::optional<int64_t> blocage, bool authorOnly = false) {
    LockSettings s;
    s.currentUser = 2;
    s.authorOnly = authorOnly;
    s.blocage = blocage;
    s.blocageBL = blocage;
    s.workingDate = kWorking;
    return s;
}

// Builds a document that is already stored, written by user 2 unless given another author, with
// identical stored and posted dates so that it has not been moved.
LockedDocument saved(int daysOld, int64_t author = 2) {
    LockedDocument d;
    d.author = author;
    d.storedDate = d.newDate = daysBefore(daysOld);
    return d;
}

}  // namespace

class TestRules : public QObject {
    Q_OBJECT
private slots:
    void lockTable_data();
    void lockTable();
    void closedPeriod();
    void invoicePermission_data();
    void invoicePermission();
    void clientCompleteness_data();
    void clientCompleteness();
    void sessionLocks();
    void canBLReadsTheHeader();
};

// An int column cannot hold an empty optional, so -100 stands for an empty delay, and daysOld -1
// stands for a record being inserted. The last two columns give DocumentLocked's expected result
// with its third argument false and then true.
void TestRules::lockTable_data() {
    QTest::addColumn<int>("blocage");  // -100: empty
    QTest::addColumn<bool>("authorOnly");
    QTest::addColumn<int>("daysOld");   // of the stored date; -1: inserting
    QTest::addColumn<int>("newDaysOld");  // of the date being posted
    QTest::addColumn<int64_t>("author");
    QTest::addColumn<bool>("justMade");
    QTest::addColumn<bool>("locked");      // disbursement vouchers
    QTest::addColumn<bool>("lockedKeep");  // charge vouchers and payments (just made stays open)
    QTest::newRow("no delay") << -100 << false << 400 << 400 << int64_t(2) << false << false << false;
    QTest::newRow("5 days, 3 old") << 5 << false << 3 << 3 << int64_t(2) << false << false << false;
    QTest::newRow("5 days, 5 old") << 5 << false << 5 << 5 << int64_t(2) << false << false << false;
    // This row and the one above mark the boundary: with a 5-day delay a document 5 days old is
    // still open, and only one 6 days old is locked.
    QTest::newRow("5 days, 6 old") << 5 << false << 6 << 6 << int64_t(2) << false << true << true;
    // Stored 1 day back but posted 9 days back, so the posted date is checked as well as the
    // stored one.
    QTest::newRow("5 days, moved back") << 5 << false << 1 << 9 << int64_t(2) << false << true << true;
    QTest::newRow("5 days, new one dated back") << 5 << false << -1 << 9 << int64_t(2) << false << true << true;
    // An inserted record dated 2 days back stays open, while the row above, dated 9 days back, is
    // locked.
    QTest::newRow("5 days, old one inserted") << 5 << false << -1 << 2 << int64_t(2) << false << false << false;
    QTest::newRow("immediate, saved") << 0 << false << 0 << 0 << int64_t(2) << false << true << true;
    // With an immediate lock, the document just made is locked only when the third argument is
    // false; when it is true the document stays open.
    QTest::newRow("immediate, just made") << 0 << false << 0 << 0 << int64_t(2) << true << true << false;
    QTest::newRow("immediate, inserting") << 0 << false << -1 << 0 << int64_t(2) << false << false << false;
    // In this check a delay of -1 behaves like no delay; the invoice rules below give -1 its own
    // meaning.
    QTest::newRow("negative: no delay") << -1 << false << 400 << 400 << int64_t(2) << false << false << false;
    // With author-only and no delay, the outcome depends only on whether the author (3 here)
    // differs from the current user (2).
    QTest::newRow("author only, other user") << -100 << true << 0 << 0 << int64_t(3) << false << true << true;
    QTest::newRow("author only, own") << -100 << true << 0 << 0 << int64_t(2) << false << false << false;
}

void TestRules::lockTable() {
    QFETCH(int, blocage);
    QFETCH(bool, authorOnly);
    QFETCH(int, daysOld);
    QFETCH(int, newDaysOld);
    QFETCH(int64_t, author);
    QFETCH(bool, justMade);
    QFETCH(bool, locked);
    QFETCH(bool, lockedKeep);
    // Maps the -100 marker back to an empty optional.
    const LockSettings s = user(blocage == -100 ? std::nullopt : std::optional<int64_t>(blocage), authorOnly);
    // An inserted record is built with 0 days and then has its stored date removed, because it has
    // not been stored yet. The posted date is always replaced by newDaysOld.
    LockedDocument d = saved(daysOld < 0 ? 0 : daysOld, author);
    d.inserting = daysOld < 0;
    if (d.inserting) d.storedDate.reset();
    d.newDate = daysBefore(newDaysOld);
    d.justMade = justMade;
    QCOMPARE(DocumentLocked(s, d, false), locked);
    QCOMPARE(DocumentLocked(s, d, true), lockedKeep);
    // The administrator is never locked.
    LockSettings admin = s;
    // User 1 is the administrator and must come out unlocked for every row.
    admin.currentUser = 1;
    QVERIFY(!DocumentLocked(admin, d, false));
    // Only a locked row is expected to make CanBE throw. QFAIL fires if it returns normally. The
    // \r in the text separates the message's two lines.
    if (locked) {
        try {
            CanBE(s, d, false);
            QFAIL("not refused");
        } catch (const DbMessage& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QString("Enregistrement verrouillé.\rLa modification, l'ajout et la suppression ne sont pas autorisés."));
        }
    }
}

void TestRules::closedPeriod() {
    LockSettings s = user(std::nullopt);
    // A document 10 days old passes while no closing date is set, then is refused once the period
    // closes 5 days back.
    const LockedDocument d = saved(10);
    CheckClosedPeriod(s, d);  // no closing date
    s.closingDate = daysBefore(5);
    QVERIFY_THROWS_EXCEPTION(DbMessage, CheckClosedPeriod(s, d));
    LockedDocument moved = saved(2);
    CheckClosedPeriod(s, moved);
    // Stored 2 days back, which is still open, but posted 6 days back, inside the closed period,
    // so the posted date alone causes the refusal.
    moved.newDate = daysBefore(6);  // moved into the closed period
    QVERIFY_THROWS_EXCEPTION(DbMessage, CheckClosedPeriod(s, moved));
    LockedDocument inserting = saved(10);
    inserting.inserting = true;  // only existing documents are checked here
    CheckClosedPeriod(s, inserting);
    // Repeats the refusal already checked above, this time to compare the exact message text.
    try {
        CheckClosedPeriod(s, d);
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Période clôturée.\rLes modifications sont interdites."));
    }
}

// The permission is 0 when editing is allowed. Rows expect 1 when another user's invoice is
// refused under author-only and 2 when the delay or printing refuses it. A blocageBL of -1 means
// the lock applies after printing.
void TestRules::invoicePermission_data() {
    QTest::addColumn<int>("blocageBL");  // -100: empty
    QTest::addColumn<bool>("authorOnly");
    QTest::addColumn<int64_t>("author");
    QTest::addColumn<int>("daysOld");  // -1: inserting
    QTest::addColumn<bool>("printed");
    QTest::addColumn<bool>("justMade");
    QTest::addColumn<int>("permission");
    QTest::newRow("free") << -100 << false << int64_t(2) << 30 << false << false << 0;
    QTest::newRow("other user's") << -100 << true << int64_t(3) << 0 << false << false << 1;
    QTest::newRow("after printing, printed") << -1 << false << int64_t(2) << 0 << true << false << 2;
    // The delay is -1 but the invoice is not printed, so the author-only check still applies to
    // user 3's invoice and gives 1.
    QTest::newRow("after printing, not printed") << -1 << true << int64_t(3) << 0 << false << false << 1;
    // With a 3-day delay, 4 days old gives 2, and the next row shows 3 days old still gives 0.
    QTest::newRow("3 days, 4 old") << 3 << false << int64_t(2) << 4 << false << false << 2;
    QTest::newRow("3 days, 3 old") << 3 << false << int64_t(2) << 3 << false << false << 0;
    QTest::newRow("immediate, other invoice") << 0 << false << int64_t(2) << 0 << false << false << 2;
    QTest::newRow("immediate, the one just made") << 0 << false << int64_t(2) << 0 << false << true << 0;
    QTest::newRow("immediate, inserting") << 0 << false << int64_t(2) << -1 << false << false << 0;
}

void TestRules::invoicePermission() {
    QFETCH(int, blocageBL);
    QFETCH(bool, authorOnly);
    QFETCH(int64_t, author);
    QFETCH(int, daysOld);
    QFETCH(bool, printed);
    QFETCH(bool, justMade);
    QFETCH(int, permission);
    // Only blocageBL is set and blocage stays empty, so these results show that invoices are
    // judged by blocageBL.
    LockSettings s = user(std::nullopt, authorOnly);
    if (blocageBL != -100) s.blocageBL = blocageBL;
    LockedDocument d = saved(daysOld < 0 ? 0 : daysOld, author);
    d.inserting = daysOld < 0;
    d.printed = printed;
    d.justMade = justMade;
    QCOMPARE(InvoiceEditPermission(s, d, false), permission);
    // When the second argument is true, every row is allowed, whatever the first call returned.
    QCOMPARE(InvoiceEditPermission(s, d, true), 0);  // the print dialog may mark it printed
    // InvoiceRefusal returns empty text exactly when the permission is 0.
    QCOMPARE(InvoiceRefusal(permission).empty(), permission == 0);
}

// fields is the ENTREPRISE.FIELDS bit mask of required client fields. The rows use bit 2 for the
// address, bits 7 and 8 for breakdown and region, and bits 9 and 10 for family and activity. 0x7FC
// sets bits 2 through 10.
void TestRules::clientCompleteness_data() {
    QTest::addColumn<int>("fields");  // ENTREPRISE.FIELDS
    QTest::addColumn<QString>("values");  // the columns set for the client, as SQL
    QTest::addColumn<QString>("message");
    const QString full = "ADRESSE = 'Alger', NRC = 'R', AI = 'A', IFISC = 'I', NIS_NIF = 'N', "
                         "DECOUPAGE = 4, REGION = 5, FAMILLE = 6, ACTIVITY = 7";
    QTest::newRow("nothing required") << 0 << "FRCLT = 1" << "";
    QTest::newRow("everything filled") << 0x7FC << full + ", FRCLT = 1" << "";
    // FRCLT 5 is refused with the prospect message even though every field is filled.
    QTest::newRow("prospect") << 0x7FC << full + ", FRCLT = 5"
                              << "Convertissez d'abord le prospect en client pour pouvoir compléter l'opération.";
    // An address of spaces only counts as missing.
    QTest::newRow("address blank") << (1 << 2) << "FRCLT = 1, ADRESSE = '   '" << "Le champ \"Adresse\" doit avoir une valeur";
    // DECOUPAGE 0 and REGION 2147483647 both count as unset. Both messages are joined with no
    // separator, in bit order.
    QTest::newRow("breakdown and region, one after the other")
        << ((1 << 7) | (1 << 8)) << "FRCLT = 1, DECOUPAGE = 0, REGION = 2147483647"
        << "Le champ \"Découpage ou localisation du tiers\" doit avoir une valeurLe champ \"Région\" doit avoir une "
           "valeur";
    // Family and activity are never set on the new client, so the NULL columns fail.
    QTest::newRow("family and activity empty") << ((1 << 9) | (1 << 10)) << "FRCLT = 1"
                                               << "Le champ \"Famille de tiers\" doit avoir une valeurLe champ "
                                                  "\"Activité\" doit avoir une valeur";
}

void TestRules::clientCompleteness() {
    QFETCH(int, fields);
    QFETCH(QString, values);
    QFETCH(QString, message);
    test::AdminSession s;
    auto c = s.folder.connect();
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (500, 1, 'C1', 'Client')");
    // values is pasted into the SQL as is, so each data row must be a valid SET list.
    c->execute("UPDATE CLIENTS SET " + values.toStdString() + " WHERE CODE = 500");
    // The required-field mask is read from the session, not from the database, so the test writes
    // the session directly.
    session().fields = Flags32::of(fields);
    QCOMPARE(QString::fromStdString(ClientIncompleteness(s.dm, 500)), message);
    // CheckClientComplete must throw exactly when ClientIncompleteness returns a message.
    if (message.isEmpty()) {
        CheckClientComplete(s.dm, 500);
    } else {
        QVERIFY_THROWS_EXCEPTION(DbMessage, CheckClientComplete(s.dm, 500));
    }
}

void TestRules::sessionLocks() {
    test::AdminSession s;
    auto c = s.folder.connect();
    c->execute("UPDATE COMMERCIAUX SET BLOCAGE = 5, BLOCAGE_BL = -1 WHERE CODE = 1");
    c->execute("UPDATE ENTREPRISE SET DATEVERROUS = '2024-03-01'");
    // The cached Agents and Entreprise queries are refreshed so SessionLocks sees the updated
    // rows.
    s.dm.RefreshQuery(s.dm.Agents);
    s.dm.RefreshQuery(s.dm.Entreprise);
    // Default 18 is the setting that SessionLocks reports as authorOnly.
    session().defaults.set(18, true);
    const LockSettings l = SessionLocks(s.dm);
    QCOMPARE(l.currentUser, 1);
    QVERIFY(l.authorOnly);
    // value_or(-100) turns an empty optional into a value that fails the comparison, instead of a
    // silent pass.
    QCOMPARE(l.blocage.value_or(-100), int64_t(5));
    QCOMPARE(l.blocageBL.value_or(-100), int64_t(-1));
    QVERIFY(l.closingDate && *l.closingDate == Date::fromYmd(2024, 3, 1));
    QVERIFY(l.workingDate == s.dm.WorkingDate());
}

// CanBL: the permission of an invoice header record, from its author, dates, printing and the
// invoice just made, for the user logged in.
void TestRules::canBLReadsTheHeader() {
    test::AdminSession s;
    auto c = s.folder.connect();
    // Agent 2 has BLOCAGE_BL 0, an immediate lock on invoices.
    c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MP, CAISSE, BLOCAGE_BL) VALUES (2, 'Bernard', 2147483647, 2147483646, 0)");
    // An in-memory header holding only the fields CanBL reads. Its single row is invoice 10,
    // written by user 1, dated on the working date and printed.
    MemTable bl;
    bl.addField("CODE", FieldType::Integer);
    bl.addField("COMMERCIAL", FieldType::Integer);
    bl.addField("OPDATE", FieldType::Timestamp);
    bl.addField("PRINTED", FieldType::SmallInt);
    bl.open();
    const Value today(Timestamp{s.dm.WorkingDate(), Time{}});
    bl.appendRow({Value(10), Value(1), today, Value(1)});
    // The administrator is never locked.
    QCOMPARE(CanBL(s.dm, bl, std::nullopt, false), 0);
    // The session user and the Agents parameter both switch to 2, so CanBL uses agent 2's lock
    // settings.
    session().currentUser = 2;
    s.dm.Agents.setParam("COMMERCIAL", Value(2));
    s.dm.RefreshQuery(s.dm.Agents);
    // Immediate lock: only the invoice made last in the window stays open; a new one too.
    QCOMPARE(CanBL(s.dm, bl, std::nullopt, false), 2);
    QCOMPARE(CanBL(s.dm, bl, 10, false), 0);
    QCOMPARE(CanBL(s.dm, bl, 11, false), 2);
    QCOMPARE(CanBL(s.dm, bl, std::nullopt, true), 0);  // the print dialog may mark it
    // append puts the table into insert state, which counts as a new invoice and gives 0. cancel
    // discards the blank row so later calls read invoice 10 again.
    bl.append();
    QCOMPARE(CanBL(s.dm, bl, std::nullopt, false), 0);
    bl.cancel();
    // Author only: another user's invoice.
    c->execute("UPDATE COMMERCIAUX SET BLOCAGE_BL = NULL WHERE CODE = 2");
    s.dm.RefreshQuery(s.dm.Agents);
    session().defaults.set(18, true);
    QCOMPARE(CanBL(s.dm, bl, std::nullopt, false), 1);
    // After printing.
    c->execute("UPDATE COMMERCIAUX SET BLOCAGE_BL = -1 WHERE CODE = 2");
    s.dm.RefreshQuery(s.dm.Agents);
    session().defaults.set(18, false);
    QCOMPARE(CanBL(s.dm, bl, std::nullopt, false), 2);
    bl.edit();
    bl.fieldByName("PRINTED").setValue(Value(0));
    QCOMPARE(CanBL(s.dm, bl, std::nullopt, false), 0);
    bl.cancel();
}

QTEST_MAIN(TestRules)
#include "test_rules.moc"
