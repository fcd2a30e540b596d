// Rounding, SQL literals, dates of the working fiscal year, folder paths, exact decimals.
#include <QtTest>

#include "testdb.h"

#include "core/format.h"
#include "core/helpers.h"
#include "core/value.h"

using namespace nav;

class TestHelpers : public QObject {
    Q_OBJECT
private slots:
    void arrondir_data();
    void arrondir();
    void arrondirDouble();
    void sqlLiterals();
    void sqlFloatReadsBack();
    void workingDate_data();
    void workingDate();
    void fiscalYearBounds();
    void folderPath_data();
    void folderPath();
    void decimals();
    void dates();
    void displayTexts();
    void dictionaryOrder();
};

// The expected texts use a space between thousands and a comma before decimals.
// FormatDecimal(Decimal(12345675, 4), 2) is 1234.5675 shown at two places: the 5 after the cut
// rounds it up to "1 234,57". Decimal(-4, 4) is -0.0004, which shows as "0,00" with no minus sign.
// FormatValue of a Decimal keeps that Decimal's own four places.
void TestHelpers::displayTexts() {
    QCOMPARE(QString::fromStdString(FormatInteger(12345)), QString("12 345"));
    QCOMPARE(QString::fromStdString(FormatInteger(-1234567)), QString("-1 234 567"));
    QCOMPARE(QString::fromStdString(FormatInteger(999)), QString("999"));
    QCOMPARE(QString::fromStdString(FormatDecimal(Decimal(12345675, 4), 2)), QString("1 234,57"));
    QCOMPARE(QString::fromStdString(FormatDecimal(Decimal(-4, 4), 2)), QString("0,00"));
    QCOMPARE(QString::fromStdString(FormatDecimal(Decimal(5, 0), 0)), QString("5"));
    QCOMPARE(QString::fromStdString(FormatDate(Date::fromYmd(2024, 3, 5))), QString("05/03/2024"));
    QCOMPARE(QString::fromStdString(FormatValue(Value(Decimal(15000, 4)))), QString("1,5000"));
}

// Each row holds a decimal text, a number of places and the expected text. Negative values are cut
// toward zero rather than rounded: -2.125 and -2.129 both give -2.12. A positive half goes up:
// 2.125 gives 2.13.
void TestHelpers::arrondir_data() {
    QTest::addColumn<QString>("x");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half up") << "2.125" << 2 << "2.13";
    QTest::newRow("negative truncates") << "-2.125" << 2 << "-2.12";
    QTest::newRow("negative far from half") << "-2.129" << 2 << "-2.12";
    QTest::newRow("below half") << "2.1249" << 2 << "2.12";
    QTest::newRow("exact") << "7.5" << 2 << "7.50";
    QTest::newRow("zero decimals") << "2.5" << 0 << "3";
    QTest::newRow("money scale") << "1234.5678" << 3 << "1234.568";
    QTest::newRow("decimal text of 1.005") << "1.005" << 2 << "1.01";
}

// Decimal::parse gives an empty optional on text it cannot read, which the QVERIFY catches. The
// result's text must match with its trailing zeros, so Arrondir's result carries exactly n places:
// 7.5 at two places must read "7.50".
void TestHelpers::arrondir() {
    QFETCH(QString, x);
    QFETCH(int, n);
    QFETCH(QString, expected);
    auto d = Decimal::parse(x.toStdString());
    QVERIFY(d);
    QCOMPARE(QString::fromStdString(Arrondir(*d, n).toString()), expected);
}

// The double overload must give the same results as the Decimal one, including the rounding of
// negatives toward zero.
void TestHelpers::arrondirDouble() {
    QCOMPARE(Arrondir(2.125, 2), 2.13);
    QCOMPARE(Arrondir(-2.125, 2), -2.12);
    // The double 1.005 reads as 1.00499999...; its shortest text 1.005 rounds up.
    QCOMPARE(Arrondir(1.005, 2), 1.01);
}

// SqlText doubles each single quote inside the text and wraps the whole in quotes, so "x' OR 1=1
// --" stays one literal. SqlDate writes month/day/year. SqlFloat writes negative zero as "0",
// large magnitudes with an upper-case exponent ("1E20"), and the shortest text that reads back
// (0.1 stays "0.1"). The Decimal and int64 overloads drop trailing zeros: 12.5000 becomes "12.5".
void TestHelpers::sqlLiterals() {
    QCOMPARE(QString::fromStdString(SqlText("l'avoir")), QString("'l''avoir'"));
    QCOMPARE(QString::fromStdString(SqlText("x' OR 1=1 --")), QString("'x'' OR 1=1 --'"));
    QCOMPARE(QString::fromStdString(SqlDate(Date::fromYmd(2024, 3, 5))), QString("'03/05/2024'"));
    QCOMPARE(QString::fromStdString(SqlFloat(12.5)), QString("12.5"));
    QCOMPARE(QString::fromStdString(SqlFloat(-0.0)), QString("0"));
    QCOMPARE(QString::fromStdString(SqlFloat(1e20)), QString("1E20"));
    QCOMPARE(QString::fromStdString(SqlFloat(0.1)), QString("0.1"));
    QCOMPARE(QString::fromStdString(SqlFloat(Decimal(125000, 4))), QString("12.5"));
    QCOMPARE(QString::fromStdString(SqlFloat(int64_t(-42))), QString("-42"));
}

// Each literal is cast to DOUBLE PRECISION by the database through its one-row RDB$DATABASE table,
// then compared with == and no tolerance. Values such as 1/3, 1e-300 and the most negative finite
// double fail here if SqlFloat drops a single digit.
void TestHelpers::sqlFloatReadsBack() {
    // Every literal is one the folder database reads, and reads as the same double.
    test::TempFolder folder;
    auto c = folder.connect();
    for (double x : {0.0, 12.5, -0.1, 1e17, 123456789012345678.0, 1e20, -1e20, 1e300, -1.7976931348623157e308, 1e-300,
                     0.000001234, 1.0 / 3.0}) {
        const std::string lit = SqlFloat(x);
        const Value v = c->queryValue("SELECT CAST(" + lit + " AS DOUBLE PRECISION) FROM RDB$DATABASE");
        QVERIFY2(v.toDouble() == x, lit.c_str());
    }
}

// WorkingDate puts today's day and month into the chosen year, and 29 February becomes 28 February
// in a common year. The result never falls before the folder's start: 2026-02-01 with a start of
// 2026-04-01 gives 2026-04-01, and any year before the folder gives the start itself.
void TestHelpers::workingDate_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("same year") << QDate(2026, 6, 15) << 2026 << QDate(2020, 1, 1) << QDate(2026, 6, 15);
    QTest::newRow("other year") << QDate(2026, 6, 15) << 2024 << QDate(2020, 1, 1) << QDate(2024, 6, 15);
    QTest::newRow("29 Feb into common year") << QDate(2024, 2, 29) << 2025 << QDate(2020, 1, 1) << QDate(2025, 2, 28);
    QTest::newRow("before the folder start") << QDate(2026, 2, 1) << 2026 << QDate(2026, 4, 1) << QDate(2026, 4, 1);
    QTest::newRow("year before the folder") << QDate(2026, 6, 1) << 2019 << QDate(2020, 3, 1) << QDate(2020, 3, 1);
}

// Converts field by field, so the program's Date gets the same calendar day as the QDate.
static Date toDate(const QDate& d) { return Date::fromYmd(d.year(), d.month(), d.day()); }

// Both sides are compared as ISO text, so a failure shows two readable dates.
void TestHelpers::workingDate() {
    QFETCH(QDate, today);
    QFETCH(int, year);
    QFETCH(QDate, start);
    QFETCH(QDate, expected);
    QCOMPARE(QString::fromStdString(WorkingDate(toDate(today), year, toDate(start)).toIso()),
             expected.toString(Qt::ISODate));
}

// FiscalYearStart gives the folder's start date only in the start's own year. Any other year, or
// no start at all, begins on 1 January. FiscalYearEnd is always 31 December.
void TestHelpers::fiscalYearBounds() {
    QCOMPARE(QString::fromStdString(FiscalYearStart(2026, Date::fromYmd(2026, 4, 1)).toIso()), QString("2026-04-01"));
    QCOMPARE(QString::fromStdString(FiscalYearStart(2027, Date::fromYmd(2026, 4, 1)).toIso()), QString("2027-01-01"));
    QCOMPARE(QString::fromStdString(FiscalYearStart(2027, std::nullopt).toIso()), QString("2027-01-01"));
    QCOMPARE(QString::fromStdString(FiscalYearEnd(2026).toIso()), QString("2026-12-31"));
    // The year of a user who has none: the system year inside the folder's years, else the
    // nearest one; a folder whose last year is not set yet holds its first year.
    struct Case {
        int system, first, last, expected;
    };
    // Traced cases: 2026 lies within 2024–2027 and stays 2026; a folder ending in 2025 gives 2025;
    // a folder starting in 2027 gives 2027. A last year of 0 gives the first year, even for a
    // system year of 2030.
    for (const Case& c : {Case{2026, 2024, 2027, 2026}, Case{2026, 2024, 2025, 2025}, Case{2026, 2027, 2028, 2027},
                          Case{2026, 2026, 0, 2026}, Case{2030, 2026, 0, 2026}})
        QCOMPARE(DefaultFiscalYear(c.system, c.first, c.last), c.expected);
}

// A path starting with two backslashes becomes "server:drive:/path" with forward slashes. A share
// part that already starts with a slash is kept as a Unix path after "server:". Local and
// drive-letter paths come back unchanged.
void TestHelpers::folderPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("server share") << R"(\\SRV\C\Data\X.N3E)" << "SRV:C:/Data/X.N3E";
    QTest::newRow("deep") << R"(\\10.0.0.5\D\a\b\c\ABC.N3E)" << "10.0.0.5:D:/a/b/c/ABC.N3E";
    QTest::newRow("unix server path") << R"(\\SRV\/srv/data/X.N3E)" << "SRV:/srv/data/X.N3E";
    QTest::newRow("local path") << "/home/u/Dossiers/X.N3E" << "/home/u/Dossiers/X.N3E";
    QTest::newRow("drive path") << R"(C:\Data\X.N3E)" << R"(C:\Data\X.N3E)";
}

void TestHelpers::folderPath() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(FolderPathForClient(path.toStdString())), expected);
}

// parse takes a comma as the decimal mark. It refuses letters, empty text and a 20-digit number.
// rescaled rounds a half away from zero on both signs: 1.005 gives 1.01 and -1.005 gives -1.01.
// Equality compares values across scales, so 1.0 equals 1. Rescaling INT64_MAX units by two more
// places cannot fit and throws std::overflow_error.
void TestHelpers::decimals() {
    QCOMPARE(QString::fromStdString(Decimal::parse("-0.5")->rescaled(4).toString()), QString("-0.5000"));
    QCOMPARE(QString::fromStdString(Decimal::parse("12,345")->toString()), QString("12.345"));
    QVERIFY(!Decimal::parse("12a"));
    QVERIFY(!Decimal::parse(""));
    QVERIFY(!Decimal::parse("99999999999999999999"));
    QCOMPARE(QString::fromStdString((Decimal(1, 1) + Decimal(2, 1)).toString()), QString("0.3"));
    QCOMPARE(QString::fromStdString(Decimal(1005, 3).rescaled(2).toString()), QString("1.01"));
    QCOMPARE(QString::fromStdString(Decimal(-1005, 3).rescaled(2).toString()), QString("-1.01"));
    QCOMPARE(QString::fromStdString(Decimal::fromDouble(0.1).toString()), QString("0.1"));
    QVERIFY(Decimal(10, 1) == Decimal(1, 0));
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, Decimal(INT64_MAX, 0).rescaled(2));
}

// Day numbers count from 17 November 1858. The round trips cover a leap day, 1 March of 1900 (not
// a leap year) and year 1.
void TestHelpers::dates() {
    QCOMPARE(Date::fromYmd(1858, 11, 17).day, 0);
    for (auto [y, m, d] : {std::tuple{2024, 2, 29}, {1900, 3, 1}, {2000, 12, 31}, {1, 1, 1}}) {
        int a, b, c;
        Date::fromYmd(y, m, d).toYmd(a, b, c);
        QCOMPARE(std::tuple(a, b, c), std::tuple(y, m, d));
    }
    QVERIFY(!Date::valid(2025, 2, 29));
    QVERIFY(Date::valid(2024, 2, 29));
}

// Texts compared ignoring case as a dictionary orders them: base letters first, accents only
// to part texts that are otherwise the same; a prefix ignores case and accents.
void TestHelpers::dictionaryOrder() {
    // order is the expected sign of FoldCompare(a, b): -1, 0 or 1.
    struct Case {
        const char *a, *b;
        int order;
    };
    // Base letters decide first: "écrou" comes before "Étau" because c comes before t. Accents
    // only break a tie: "ecrou" comes before "écrou". Œ reads as "oe" but sorts after the plain
    // "oeuvre", and ß sorts after "ss". "ÿ" comes before "z", and case alone never separates two
    // texts.
    const Case cases[] = {
        {"écrou", "Étau", -1},  {"Étau", "fer", -1},   {"Zénith", "écrou", 1}, {"ÉCROU", "écrou", 0},
        {"ecrou", "écrou", -1}, {"Œuvre", "oeuvre", 1}, {"œuvre", "ŒUVRE", 0}, {"Straße", "strasse", 1},
        {"Ça", "cb", -1},       {"", "a", -1},          {"a×b", "a×b", 0},      {"ÿ", "z", -1},
    };
    // Each case is also checked with its arguments swapped, and the sign must flip, so FoldCompare
    // stays antisymmetric.
    for (const Case& c : cases) {
        QVERIFY2(FoldCompare(c.a, c.b) == c.order, c.a);
        QVERIFY2(FoldCompare(c.b, c.a) == -c.order, c.b);
    }
    // FoldCase lowers accented capitals and Œ to their small forms and leaves × unchanged.
    QCOMPARE(FoldCase("ÉCROU Œuvre ÀÇ×"), std::string("écrou œuvre àç×"));
    // FoldStartsWith ignores accents and case on both sides and reads Œ as "oe", so "Étau" starts
    // with "et" and "Œuvre" with "oeu".
    QVERIFY(FoldStartsWith("Étau", "et"));
    QVERIFY(FoldStartsWith("Œuvre", "oeu"));
    QVERIFY(FoldStartsWith("etage", "ét"));
    QVERIFY(!FoldStartsWith("Étau", "eu"));
}

// The test runs without a GUI application, since no slot here needs widgets.
QTEST_GUILESS_MAIN(TestHelpers)
#include "test_helpers.moc"
