// The client-library layer: every column type the folders use, exact money, errors.
#include <QtTest>

#include "core/fb.h"
#include "testdb.h"

using namespace nav;

// Qt Test runs init before each slot and cleanup after it, so every test starts on a fresh
// temporary folder whose connection already holds an empty TYPES_ESSAI table.
class TestFb : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void roundTripEveryType();
    void moneyStaysExact();
    void textIsTrimmedAndUtf8();
    void overlongTextAndRangeAreRefused();
    void errorsCarryNamesAndCodes();
    void missingDatabase();
    void namedParams_data();
    void namedParams();
    void transactionsCommitAndRollBack();

private:
    // Owns the temporary folder for one test; conn_ is opened from it in init.
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<fb::Connection> conn_;
};

void TestFb::init() {
    folder_ = std::make_unique<test::TempFolder>();
    conn_ = folder_->connect();
    // One column per type the tests exercise, thirteen in all, so the full-row INSERT below needs
    // exactly thirteen placeholders in this column order.
    conn_->execute(
        "CREATE TABLE TYPES_ESSAI (CODE INTEGER NOT NULL PRIMARY KEY, S SMALLINT, B BIGINT, "
        "M NUMERIC(18,4), F DOUBLE PRECISION, D DATE, TS TIMESTAMP, T TIME, V VARCHAR(10), C CHAR(6), "
        "MEMO BLOB SUB_TYPE 1, BIN BLOB SUB_TYPE 0, OK BOOLEAN)");
}

void TestFb::cleanup() {
    // The connection is released before the folder that produced it, so the folder is never
    // removed under an open connection.
    conn_.reset();
    folder_.reset();
}

void TestFb::roundTripEveryType() {
    const std::string big(100000, 'x');
    // The explicit length keeps the embedded zero bytes; built from the bare literal, the string
    // would stop at the first NUL.
    std::string bin("\0\1\2\3\xff", 5);
    // Decimal(123456789, 4) is 123456789 scaled by 10^4, that is 12345.6789, and 9000000000 is
    // beyond 32 bits so it needs the BIGINT column; the 1234 given to fromHms is read back as
    // sub-second ticks on the timestamp line.
    conn_->execute("INSERT INTO TYPES_ESSAI VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                   {Value(1), Value(-7), Value(int64_t(9000000000LL)), Value(Decimal(123456789, 4)), Value(2.5),
                    Value(Date::fromYmd(2024, 2, 29)),
                    Value(Timestamp{Date::fromYmd(2024, 3, 5), Time::fromHms(13, 45, 12, 1234)}),
                    Value(Time::fromHms(8, 0, 1)), Value("été"), Value("ab"), Value(big), Value(Bytes{bin}),
                    Value(true)});
    auto rows = conn_->queryRows("SELECT * FROM TYPES_ESSAI");
    QCOMPARE(rows.size(), size_t(1));
    auto& r = rows[0];
    QCOMPARE(r[0].toInt(), 1);
    QCOMPARE(r[1].toInt(), -7);
    QCOMPARE(r[2].toInt(), 9000000000LL);
    QVERIFY(r[3].isDecimal());
    QCOMPARE(QString::fromStdString(r[3].toText()), QString("12345.6789"));
    QCOMPARE(r[4].toDouble(), 2.5);
    // A leap day, so the date must survive as written and not be normalised.
    QCOMPARE(QString::fromStdString(r[5].toText()), QString("2024-02-29"));
    QCOMPARE(QString::fromStdString(r[6].toText()), QString("2024-03-05 13:45:12"));
    // The text form stops at whole seconds, so the fraction is checked on the raw ticks: ticks %
    // 10000 must give back the 1234 that was stored.
    QCOMPARE(std::get<Timestamp>(r[6]).time.ticks % 10000, 1234u);
    QCOMPARE(QString::fromStdString(r[7].toText()), QString("08:00:01"));
    QCOMPARE(QString::fromStdString(r[8].text()), QString("été"));
    QCOMPARE(QString::fromStdString(r[9].text()), QString("ab"));  // CHAR padding trimmed
    QCOMPARE(r[10].text().size(), big.size());
    QVERIFY(std::get<Bytes>(r[11]).data == bin);
    QCOMPARE(r[12].toBool(), true);

    // Nulls everywhere but the key.
    std::vector<Value> params(13);
    params[0] = Value(2);
    conn_->execute("INSERT INTO TYPES_ESSAI VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", params);
    auto nulls = conn_->queryRows("SELECT * FROM TYPES_ESSAI WHERE CODE = 2")[0];
    // Column 0 is the key and is skipped; the column index is the failure message, so a non-null
    // column is named in the report.
    for (size_t i = 1; i < nulls.size(); ++i) QVERIFY2(nulls[i].isNull(), std::to_string(i).c_str());
}

void TestFb::moneyStaysExact() {
    // 0.1 + 0.2 in NUMERIC(18,4) is exactly 0.3; a large amount keeps every digit.
    conn_->execute("INSERT INTO TYPES_ESSAI (CODE, M) VALUES (1, ?)", {Value(Decimal(1, 1))});
    conn_->execute("UPDATE TYPES_ESSAI SET M = M + ? WHERE CODE = 1", {Value(Decimal(2, 1))});
    // The column's scale of 4 fixes the text form, so 0.3 reads back as "0.3000".
    QCOMPARE(QString::fromStdString(conn_->queryValue("SELECT M FROM TYPES_ESSAI").toText()), QString("0.3000"));
    // 123456789012345678 has eighteen digits, the full precision of NUMERIC(18,4); with scale 4 it
    // must read back as 12345678901234.5678 with no digit lost.
    conn_->execute("UPDATE TYPES_ESSAI SET M = ? WHERE CODE = 1", {Value(Decimal(123456789012345678LL, 4))});
    QCOMPARE(QString::fromStdString(conn_->queryValue("SELECT M FROM TYPES_ESSAI").toText()),
             QString("12345678901234.5678"));
    // A text parameter is converted by the engine.
    conn_->execute("UPDATE TYPES_ESSAI SET M = ? WHERE CODE = 1", {Value("17.25")});
    QCOMPARE(QString::fromStdString(conn_->queryValue("SELECT M FROM TYPES_ESSAI").toText()), QString("17.2500"));
}

void TestFb::textIsTrimmedAndUtf8() {
    // The two trailing spaces on the VARCHAR value and the CHAR(6) padding after "é" must both be
    // gone on reading.
    conn_->execute("INSERT INTO TYPES_ESSAI (CODE, V, C) VALUES (1, ?, ?)", {Value("Société  "), Value("é")});
    auto r = conn_->queryRows("SELECT V, C FROM TYPES_ESSAI")[0];
    QCOMPARE(QString::fromStdString(r[0].text()), QString("Société"));
    QCOMPARE(QString::fromStdString(r[1].text()), QString("é"));
    // Ten accented letters fit a VARCHAR(10): lengths count characters.
    conn_->execute("UPDATE TYPES_ESSAI SET V = ?", {Value("éééééééééé")});
    QCOMPARE(QString::fromStdString(conn_->queryValue("SELECT V FROM TYPES_ESSAI").text()), QString("éééééééééé"));
}

void TestFb::overlongTextAndRangeAreRefused() {
    conn_->execute("INSERT INTO TYPES_ESSAI (CODE) VALUES (1)");
    struct Case {
        const char* sql;
        Value v;
    };
    // Each case must raise fb::Error: eleven ASCII letters or eleven accented letters in
    // VARCHAR(10), 40000 outside SMALLINT's -32768..32767, 3000000000 beyond INTEGER, and
    // non-numeric text for SMALLINT.
    for (auto& c : {Case{"UPDATE TYPES_ESSAI SET V = ?", Value("onze lettres")},
                    Case{"UPDATE TYPES_ESSAI SET V = ?", Value("ééééééééééé")},
                    Case{"UPDATE TYPES_ESSAI SET S = ?", Value(40000)},
                    Case{"UPDATE TYPES_ESSAI SET CODE = ?", Value(int64_t(3000000000LL))},
                    Case{"UPDATE TYPES_ESSAI SET S = ?", Value("douze")}}) {
        try {
            conn_->execute(c.sql, {c.v});
            // Reached only when execute did not throw; the message is the statement that was
            // wrongly accepted.
            QFAIL(c.sql);
        } catch (const fb::Error& e) {
            QVERIFY(!std::string(e.what()).empty());
        }
    }
    // Nothing was cut or changed.
    auto r = conn_->queryRows("SELECT CODE, V, S FROM TYPES_ESSAI")[0];
    QCOMPARE(r[0].toInt(), 1);
    QVERIFY(r[1].isNull());
    QVERIFY(r[2].isNull());
}

void TestFb::errorsCarryNamesAndCodes() {
    conn_->execute("INSERT INTO TYPES_ESSAI (CODE) VALUES (1)");
    try {
        conn_->execute("INSERT INTO TYPES_ESSAI (CODE) VALUES (1)");
        QFAIL("duplicate accepted");
    } catch (const fb::Error& e) {
        // A duplicate key must surface the engine's message text together with an SQL code of -803
        // and a non-zero engine code.
        QVERIFY(std::string(e.what()).find("violation of PRIMARY or UNIQUE KEY constraint") != std::string::npos);
        QVERIFY(e.sqlcode() == -803);
        QVERIFY(e.gdscode() != 0);
    }
    // A user-defined exception raised from a block must report both its name and its message text.
    conn_->execute("CREATE EXCEPTION ESSAI_EXC 'Message de test'");
    try {
        conn_->execute("EXECUTE BLOCK AS BEGIN EXCEPTION ESSAI_EXC; END");
        QFAIL("no exception");
    } catch (const fb::Error& e) {
        QVERIFY(std::string(e.what()).find("ESSAI_EXC") != std::string::npos);
        QVERIFY(std::string(e.what()).find("Message de test") != std::string::npos);
    }
    try {
        // A syntax or unknown-object error must name the unknown table.
        conn_->execute("SELECT NOTHING FROM NOWHERE");
        QFAIL("bad sql accepted");
    } catch (const fb::Error& e) {
        QVERIFY(std::string(e.what()).find("NOWHERE") != std::string::npos);
    }
}

void TestFb::missingDatabase() {
    // Opening a missing file must throw and leave the connection closed, so a failed open never
    // reports isOpen.
    fb::Connection c;
    fb::ConnectParams p;
    p.database = "/nonexistent/dir/ABSENT.N3E";
    try {
        c.open(p);
        QFAIL("opened a missing file");
    } catch (const fb::Error& e) {
        QVERIFY(!std::string(e.what()).empty());
    }
    QVERIFY(!c.isOpen());
    // A file that is not a database.
    QTemporaryFile junk;
    QVERIFY(junk.open());
    junk.write(QByteArray(20000, 'z'));
    // Flushed so the engine reads all 20000 bytes from disk when it is given the file name.
    junk.flush();
    p.database = junk.fileName().toStdString();
    QVERIFY_THROWS_EXCEPTION(fb::Error, c.open(p));
    QVERIFY(!c.isOpen());
}

// Rows give SQL in, the expected rewrite and the parameter names in order; names come back
// upper-cased, as "code" turns into "CODE".
void TestFb::namedParams_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("converted");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("simple") << "SELECT * FROM T WHERE CODE=:code AND X = :X2" << "SELECT * FROM T WHERE CODE=? AND X = ?"
                            << QStringList{"CODE", "X2"};
    QTest::newRow("quoted text") << "SELECT ':A' FROM T WHERE N=:N" << "SELECT ':A' FROM T WHERE N=?" << QStringList{"N"};
    // The \r ends the line comment, so ":A" stays untouched, ":B" sits inside a block comment, and
    // only ":N" becomes a placeholder.
    QTest::newRow("comments") << "SELECT 1 -- :A\r/* :B */ FROM T WHERE N=:N" << "SELECT 1 -- :A\r/* :B */ FROM T WHERE N=?"
                              << QStringList{"N"};
    QTest::newRow("quoted identifier") << "SELECT \"A:B\" FROM T" << "SELECT \"A:B\" FROM T" << QStringList{};
    // A repeated name yields one placeholder and one list entry per occurrence.
    QTest::newRow("repeated") << "WHERE A=:P OR B=:P" << "WHERE A=? OR B=?" << QStringList{"P", "P"};
}

void TestFb::namedParams() {
    QFETCH(QString, sql);
    QFETCH(QString, converted);
    QFETCH(QStringList, names);
    std::vector<std::string> got;
    // convertNamedParams returns the rewritten SQL and fills got with the names in the order their
    // placeholders appear.
    QCOMPARE(QString::fromStdString(fb::convertNamedParams(sql.toStdString(), got)), converted);
    QStringList n;
    for (auto& s : got) n << QString::fromStdString(s);
    QCOMPARE(n, names);
}

void TestFb::transactionsCommitAndRollBack() {
    {
        fb::Transaction t(*conn_, fb::Transaction::Kind::Write);
        fb::Statement s(*conn_, "INSERT INTO TYPES_ESSAI (CODE) VALUES (?)");
        s.setParam(0, Value(5));
        s.execute(&t);
        // rolled back by the destructor
    }
    // The insert left by the first block is gone, so the count is still 0.
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM TYPES_ESSAI").toInt(), 0);
    {
        fb::Transaction t(*conn_, fb::Transaction::Kind::Write);
        fb::Statement s(*conn_, "INSERT INTO TYPES_ESSAI (CODE) VALUES (?)");
        s.setParam(0, Value(5));
        s.execute(&t);
        // Committed before the transaction goes out of scope, so this row survives.
        t.commit();
    }
    // The long-lived read transaction sees committed work of other connections.
    auto other = folder_->connect();
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM TYPES_ESSAI").toInt(), 1);
    other->execute("INSERT INTO TYPES_ESSAI (CODE) VALUES (6)");
    // Row 6 is visible to conn_ without conn_ starting any transaction of its own, taking the
    // count from 1 to 2.
    QCOMPARE(conn_->queryValue("SELECT COUNT(*) FROM TYPES_ESSAI").toInt(), 2);
    // A read-only transaction refuses writes.
    fb::Statement w(*conn_, "DELETE FROM TYPES_ESSAI");
    // The DELETE is run in the connection's read transaction and must throw.
    QVERIFY_THROWS_EXCEPTION(fb::Error, w.execute(&conn_->readTransaction()));
}

QTEST_GUILESS_MAIN(TestFb)
#include "test_fb.moc"
