// Criteria templates expanded against a one-row criteria table, the search-box word filter,
// criteria searches on a real folder (with what users may type in a criterion) and the path
// of a statement the database refuses.
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/helpers.h"
#include "sqltools/criteria.h"
#include "testdb.h"

using namespace nav;

namespace {

using Lines = std::vector<std::string>;

// Passed as the date behind the [TODAY] macro, so expected outputs can be fixed. The macros case
// shows it written month first, as '06/05/2024'.
const Date kToday = Date::fromYmd(2024, 6, 5);

// The criteria table of the cases: one row, every column type.
std::unique_ptr<MemTable> makeCriteria() {
    // Each column type the expansion formats has a field here, and D is kept free so cases can
    // give it a default. The single row is appended empty, so every criterion starts null and
    // unset, and each case sets only what it needs.
    auto t = std::make_unique<MemTable>();
    t->addField("BOF", FieldType::Date);
    t->addField("EOF", FieldType::Date);
    t->addField("CLIENT", FieldType::Integer);
    t->addField("NOM", FieldType::String, 100);
    t->addField("PETIT", FieldType::SmallInt);
    t->addField("GROS", FieldType::BigInt);
    t->addField("TAUX", FieldType::Float);
    t->addField("MONTANT", FieldType::Decimal, 0, 4);
    t->addField("JOUR", FieldType::Timestamp);
    t->addField("ACTIF", FieldType::Boolean);
    t->addField("HEURE", FieldType::Time);
    t->addField("D", FieldType::Integer);
    t->open();
    // Without this row the table would have no current record for fieldByName to read or write.
    t->appendRow({});
    return t;
}

// The edit and post pair commits the value into the current row, so the next expansion reads it
// rather than a pending edit.
void set(DataSet& t, const std::string& name, const Value& v) {
    t.edit();
    t.fieldByName(name).setValue(v);
    t.post();
}

// Builds one string with " / " between lines. It is used for readable failure messages and to
// compare two line lists with QCOMPARE.
std::string joined(const Lines& l) {
    std::string s;
    for (size_t i = 0; i < l.size(); ++i) s += (i ? " / " : "") + l[i];
    return s;
}

// The CLIENT section spans three template lines. With no client, all three become empty and, being
// trailing, are dropped, leaving three lines. With a client, only the closing marker line is
// trailing, so five lines remain.
const Lines kVoucherList = {"SELECT *", "FROM BED", "WHERE (OPDATE BETWEEN :BOF AND :EOF)", "!CLIENT",
                            "AND (CLIENT=:CLIENT)", "!CLIENT"};

void year2024(DataSet& t) {
    set(t, "BOF", Date::fromYmd(2024, 1, 1));
    set(t, "EOF", Date::fromYmd(2024, 12, 31));
}

// setup may be empty, in which case the table is left with all criteria null. expected is compared
// line for line with the expansion's output.
struct Case {
    const char* name;
    Lines tpl;
    std::function<void(MemTable&)> setup;
    Lines expected;
};

}  // namespace

// Qt Test runs each private slot as a separate test function. The slots share no state, since each
// builds its own tables, folders and queries.
class TestCriteria : public QObject {
    Q_OBJECT
private slots:
    void expansion();
    void prefixNamesFollowColumnOrder();
    void defaultExpressionMakesACriterionUnset();
    void templateIsNeverChanged();
    void wordsFilterText();
    void wordsFilterOnADataSet();
    void typedWildcardsAreLiteral();
    void negativeNumbersNeverFormAComment();
    void criteriaSearchOnAFolder();
    void typedTextCannotChangeTheStatement();
    void refusedStatementGoesToTheHook();
    void templateFiles();
    void findFilesByMask();
};

// Shown by the cases: a set criterion keeps "!" sections and an unset one keeps "$" sections.
// Comments are stripped, trailing empty lines are dropped, and a dangling WHERE or AND at the end
// is removed.
void TestCriteria::expansion() {
    const std::vector<Case> cases = {
        {"voucher list, no client", kVoucherList, year2024,
         {"SELECT *", "FROM BED", "WHERE (OPDATE BETWEEN '01/01/2024' AND '12/31/2024')"}},
        {"voucher list, client 12", kVoucherList,
         [](MemTable& t) {
             // Only CLIENT differs from the previous case, so the "!CLIENT" lines become empty,
             // the condition line is kept, and :CLIENT is written as 12.
             year2024(t);
             set(t, "CLIENT", 12);
         },
         {"SELECT *", "FROM BED", "WHERE (OPDATE BETWEEN '01/01/2024' AND '12/31/2024')", "", "AND (CLIENT=12)"}},
        {"null without default: = and IN", {"SELECT * FROM T WHERE X=:D AND Y IN (:D) AND Z <> :D"}, {},
         {"SELECT * FROM T WHERE X IS NULL AND Y IN (NULL) AND Z <> NULL"}},
        {"null with default", {"SELECT * FROM T WHERE X=:D", "!D AND (Y=:D) !D", "$D AND (Z=:D) $D"},
         [](MemTable& t) { t.fieldByName("D").defaultValue = 7; },
         {"SELECT * FROM T WHERE X=7", "", " AND (Z=7) "}},
        {"unset criterion keeps $ sections", {"SELECT * FROM T", "WHERE (1=1)", "$NOM AND (NOM IS NULL) $NOM",
                                              "!NOM AND (NOM=:NOM) !NOM"},
         {}, {"SELECT * FROM T", "WHERE (1=1)", " AND (NOM IS NULL) "}},
        {"set criterion keeps ! sections", {"SELECT * FROM T", "WHERE (1=1)", "$NOM AND (NOM IS NULL) $NOM",
                                            "!NOM AND (NOM=:NOM) !NOM"},
         [](MemTable& t) { set(t, "NOM", "Dupont"); },
         {"SELECT * FROM T", "WHERE (1=1)", "", " AND (NOM='Dupont') "}},
        {"sections over several lines, nested",
         {"SELECT A.* FROM BEC A", "!PETIT", "JOIN DETAILSBEC B ON (B.BEC=A.CODE)", "$CLIENT", "AND (B.X=0)",
          "$CLIENT", "AND (B.CHARGE=:PETIT)", "!PETIT", "WHERE (A.OPDATE BETWEEN :BOF AND :EOF)",
          "!CLIENT AND (A.FOURNISSEUR=:CLIENT) !CLIENT"},
         [](MemTable& t) {
             // PETIT is set and CLIENT is null. The outer "!PETIT" block is kept, and so is the
             // inner "$CLIENT" block, because CLIENT is unset. The final "!CLIENT" line empties
             // and is dropped as trailing.
             year2024(t);
             set(t, "PETIT", 3);
         },
         {"SELECT A.* FROM BEC A", "", "JOIN DETAILSBEC B ON (B.BEC=A.CODE)", "", "AND (B.X=0)", "",
          "AND (B.CHARGE=3)", "", "WHERE (A.OPDATE BETWEEN '01/01/2024' AND '12/31/2024')"}},
        {"nested, outer section dropped",
         {"SELECT 1", "!PETIT", "X", "$CLIENT Y $CLIENT", "!PETIT", "Z"}, {},
         {"SELECT 1", "", "", "", "", "Z"}},
        {"comments", {"SELECT /* a block", "over !CLIENT lines */ A, -- the first column", "B /* x */ , C /* y */ -- z",
                      "FROM T", "!CLIENT WHERE (C=:CLIENT) !CLIENT"},
         {}, {"SELECT ", " A, ", "B  , C  ", "FROM T"}},
        {"-- inside a string constant cuts the line", {"SELECT 'a--b' AS X", "FROM T"}, {}, {"SELECT 'a", "FROM T"}},
        {"markers and parameters ignore case", {"select * from t", "where (c=:client)", "!client and (d=:Client) !CLIENT"},
         [](MemTable& t) { set(t, "CLIENT", 5); }, {"select * from t", "where (c=5)", " and (d=5) "}},
        {"every type",
         {"SELECT :NOM, :PETIT, :GROS, :CLIENT, :TAUX, :MONTANT, :BOF, :JOUR, :ACTIF, :HEURE FROM T"},
         [](MemTable& t) {
             set(t, "NOM", "l'été");
             set(t, "PETIT", -3);
             set(t, "GROS", Value(int64_t(9000000000LL)));
             set(t, "CLIENT", 1234567);
             set(t, "TAUX", 0.5);
             set(t, "MONTANT", Decimal(-123400, 4));
             set(t, "BOF", Date::fromYmd(2024, 3, 9));
             set(t, "JOUR", Timestamp{Date::fromYmd(2023, 11, 30), Time::fromHms(23, 59, 1)});
             set(t, "ACTIF", true);
             set(t, "HEURE", Time::fromHms(8, 0, 0));
         },
         {"SELECT 'l''été', -3, 9000000000, 1234567, 0.5, -12.34, '03/09/2024', '11/30/2023', TRUE,  FROM T"}},
        // Markers are plain text: criteria names must not occur after "$" or "!" elsewhere.
        {"markers are textual", {"SELECT 1 FROM RDB$DATABASE"}, {}, {"SELECT 1 FROM RDBATABASE"}},
        {"macros", {"WHERE A<[MAXINT] AND B>[minint] AND C<=[TODAY]"}, {},
         {"WHERE A<2147483647 AND B>-2147483648 AND C<='06/05/2024'"}},
        {"trailing WHERE", {"SELECT * FROM T", "WHERE", "!CLIENT (CLIENT=:CLIENT) !CLIENT", "  "}, {},
         {"SELECT * FROM T"}},
        {"trailing AND", {"SELECT * FROM T", "WHERE (1=1)", "AND", "!CLIENT (CLIENT=:CLIENT) !CLIENT"}, {},
         {"SELECT * FROM T", "WHERE (1=1)"}},
        {"an empty template", {}, {}, {}},
    };
    // A fresh table per case keeps one case's settings and defaults from leaking into the next.
    for (const Case& c : cases) {
        auto t = makeCriteria();
        if (c.setup) c.setup(*t);
        // The template is passed by const reference. The result is a new line list, possibly
        // shorter than the template, because trailing lines are removed.
        const Lines got = ExpandCriteria(c.tpl, *t, kToday);
        QVERIFY2(got == c.expected, (std::string(c.name) + "\n got:      " + joined(got) +
                                     "\n expected: " + joined(c.expected)).c_str());
    }
}

// Replacement goes column by column over the whole text, so the order in which fields were added
// decides the result.
void TestCriteria::prefixNamesFollowColumnOrder() {
    // A name that begins another one is replaced inside it unless the longer column comes first.
    MemTable shortFirst;
    shortFirst.addField("TX", FieldType::Integer);
    shortFirst.addField("TXX", FieldType::Integer);
    shortFirst.open();
    shortFirst.appendRow({Value(1), Value(2)});
    // TX is replaced first, so the ":TX" inside ":TXX" becomes 1 and leaves a stray X: "A=1X". TXX
    // is never found afterwards.
    QCOMPARE(ExpandCriteriaText({"A=:TXX AND B=:TX"}, shortFirst, kToday), std::string("A=1X AND B=1"));

    MemTable longFirst;
    longFirst.addField("TXX", FieldType::Integer);
    longFirst.addField("TX", FieldType::Integer);
    longFirst.open();
    longFirst.appendRow({Value(2), Value(1)});
    // Here ":TXX" is replaced by 2 before TX is tried, so only the real ":TX" is left for it.
    QCOMPARE(ExpandCriteriaText({"A=:TXX AND B=:TX"}, longFirst, kToday), std::string("A=2 AND B=1"));
}

// A value equal to what defaultExpression returns counts as "not set". The parameter itself is
// still substituted with that value.
void TestCriteria::defaultExpressionMakesACriterionUnset() {
    auto t = makeCriteria();
    Field& c = t->fieldByName("CLIENT");
    c.defaultExpression = [] { return Value(2147483647); };
    set(*t, "CLIENT", 2147483647);
    // The stored value equals the default expression's 2147483647, so the criterion reads as
    // unset.
    QVERIFY(!CriterionIsSet(c));
    const Lines tpl = {"SELECT * FROM T", "WHERE (A=:CLIENT)", "!CLIENT AND (CLIENT=:CLIENT) !CLIENT",
                       "$CLIENT AND (ALLCLIENTS=1) $CLIENT"};
    // Unset: ":CLIENT" on the WHERE line still becomes 2147483647, the "!" line empties, and the
    // "$" section survives.
    QCOMPARE(joined(ExpandCriteria(tpl, *t, kToday)),
             joined({"SELECT * FROM T", "WHERE (A=2147483647)", "", " AND (ALLCLIENTS=1) "}));
    set(*t, "CLIENT", 4);
    // 4 differs from the default expression, so the "!" section is kept and the trailing "$CLIENT"
    // line is dropped.
    QVERIFY(CriterionIsSet(c));
    QCOMPARE(joined(ExpandCriteria(tpl, *t, kToday)),
             joined({"SELECT * FROM T", "WHERE (A=4)", " AND (CLIENT=4) "}));
    // A decimal default compares by value, not by its written scale.
    Field& m = t->fieldByName("MONTANT");
    m.defaultValue = Value(Decimal(5, 0));
    set(*t, "MONTANT", Decimal(50000, 4));
    // 50000 at scale 4 is 5.0000, equal to 5 at scale 0, so the field counts as unset.
    QVERIFY(!CriterionIsSet(m));
}

// The query keeps its own marker template. Each run expands a copy into sql(), so repeated runs
// start from the markers again.
void TestCriteria::templateIsNeverChanged() {
    auto folder = std::make_unique<test::TempFolder>();
    auto conn = folder->connect();
    auto t = makeCriteria();
    TzeFDQuery q(conn.get());
    q.SqlTemplate = {"SELECT CODE FROM CLIENTS", "!CLIENT WHERE (CODE=:CLIENT) !CLIENT"};
    const Lines before = q.SqlTemplate;
    QVERIFY(RunCriteriaQuery(*t, q, {}, false));
    // With CLIENT null the whole "!CLIENT" line is dropped, and only the first template line
    // reaches sql().
    QCOMPARE(q.sql(), std::string("SELECT CODE FROM CLIENTS"));
    set(*t, "CLIENT", 2147483647);
    QVERIFY(RunCriteriaQuery(*t, q, {}, false));
    // Lines are joined with "\n". The spaces left where the markers stood stay in the statement.
    QCOMPARE(q.sql(), std::string("SELECT CODE FROM CLIENTS\n WHERE (CODE=2147483647) "));
    // The new folder's CLIENTS table is expected to hold one row with code 2147483647.
    QCOMPARE(q.recordCount(), 1);
    QVERIFY(q.SqlTemplate == before);
}

// Each case is the search text, a base filter and the expected filter text for field F. Only a
// text starting with "/" yields words.
void TestCriteria::wordsFilterText() {
    struct W {
        const char* search;
        const char* base;
        const char* expected;
    };
    const W cases[] = {
        {"/ab/cd", "", "(F LIKE '%ab%')AND(F LIKE '%cd%')"},
        {"/", "", ""},
        {"/", "(NATURE=0)", "(NATURE=0)"},
        {"ab", "", ""},
        {"ab/cd", "(NATURE=0)", "(NATURE=0)"},
        {"//ab//", "", "(F LIKE '%ab%')"},
        {"/ab", "(NATURE=0)", "(NATURE=0)AND(F LIKE '%ab%')"},
        {"/ab", "NATURE=0", "(NATURE=0)AND(F LIKE '%ab%')"},
        {"/l'été", "", "(F LIKE '%l''été%')"},
        // "%" and "_" typed in the box are characters to find, not wildcards.
        {"/50%", "", "(F LIKE '%50\\%%' ESCAPE '\\')"},
        {"/a_b/cd", "", "(F LIKE '%a\\_b%' ESCAPE '\\')AND(F LIKE '%cd%')"},
        {"/1\\_2", "", "(F LIKE '%1\\\\\\_2%' ESCAPE '\\')"},
        {"/c:\\x", "", "(F LIKE '%c:\\x%')"},
    };
    // A text without a leading "/" ("ab", "ab/cd") contributes nothing, so the base filter is
    // returned alone. Empty words between slashes are skipped. A base without parentheses is
    // wrapped in them.
    for (const W& w : cases)
        QCOMPARE(WordsFilterText(w.search, w.base, "F"), std::string(w.expected));
}

// The table holds five rows, and row 5 carries an SQL-like quote sequence as plain data, to check
// it is matched literally.
void TestCriteria::wordsFilterOnADataSet() {
    MemTable t;
    t.addField("CODE", FieldType::Integer);
    t.addField("NATURE", FieldType::SmallInt);
    t.addField("D", FieldType::String, 100);
    t.open();
    t.appendRow({Value(1), Value(0), Value("Transit maritime Alger")});
    t.appendRow({Value(2), Value(0), Value("Transit aérien Alger")});
    t.appendRow({Value(3), Value(1), Value("Magasinage maritime")});
    t.appendRow({Value(4), Value(0), Value("L'Oranaise d'affrètement")});
    t.appendRow({Value(5), Value(0), Value("x' OR '1'='1")});

    // Inactive or without a field: nothing changes.
    ApplyWordsFilter(false, t, "/maritime", "", "D");
    QVERIFY(!t.filtered());
    // An empty field name also leaves the table unfiltered even when filtering is on.
    ApplyWordsFilter(true, t, "/maritime", "", "");
    QVERIFY(!t.filtered());

    // Every word must occur, ANDed: only row 1 has both "maritime" and "Alger". Row 3 has
    // "maritime" but not "Alger".
    ApplyWordsFilter(true, t, "/maritime/Alger", "", "D");
    QVERIFY(t.filtered());
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(t["CODE"].toInt(), 1);
    // The words are searched whatever their case.
    ApplyWordsFilter(true, t, "/MARITIME/alger", "", "D");
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(t["CODE"].toInt(), 1);

    // The base filter is ANDed with the words, so the NATURE=0 rows 1 and 2 drop out and row 3
    // remains.
    ApplyWordsFilter(true, t, "/maritime", "(NATURE=1)", "D");
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(t["CODE"].toInt(), 3);

    // Quotes typed in the box are part of the word, nothing more.
    ApplyWordsFilter(true, t, "/L'Oranaise", "", "D");
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(t["CODE"].toInt(), 4);
    ApplyWordsFilter(true, t, "/x' OR '1'='1", "", "D");
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(t["CODE"].toInt(), 5);
    // No row contains this text literally, so zero rows match. The quote did not end the LIKE
    // string and open a new condition.
    ApplyWordsFilter(true, t, "/' OR D LIKE '%", "", "D");
    QCOMPARE(t.recordCount(), 0);

    // A text without "/" leaves the base filter only; none switches filtering off.
    ApplyWordsFilter(true, t, "maritime", "(NATURE=0)", "D");
    QCOMPARE(t.filterText(), std::string("(NATURE=0)"));
    QCOMPARE(t.recordCount(), 4);
    // "/" alone with no base gives an empty filter, which turns filtering off and shows all five
    // rows.
    ApplyWordsFilter(true, t, "/", "", "D");
    QVERIFY(!t.filtered());
    QCOMPARE(t.recordCount(), 5);
}

// Rows are chosen so that a wildcard reading would match more rows than a literal one.
void TestCriteria::typedWildcardsAreLiteral() {
    MemTable t;
    t.addField("CODE", FieldType::Integer);
    t.addField("D", FieldType::String, 100);
    t.open();
    t.appendRow({Value(1), Value("Remise 50% client")});
    t.appendRow({Value(2), Value("Remise 500 fournisseur")});
    t.appendRow({Value(3), Value("taux_tva")});
    t.appendRow({Value(4), Value("tauxXtva")});
    t.appendRow({Value(5), Value("dossier c:\\transit")});
    struct W {
        const char* search;
        std::vector<int64_t> codes;
    };
    // "/50" matches rows 1 and 2, while "/50%" matches only row 1. "/x_t" matches row 3 but not
    // row 4's "xXt", which a one-character wildcard would accept.
    const W cases[] = {
        {"/50%", {1}},
        {"/50", {1, 2}},
        {"/x_t", {3}},
        {"/%", {1}},
        {"/_", {3}},
        {"/c:\\t", {5}},
    };
    for (const W& w : cases) {
        ApplyWordsFilter(true, t, w.search, "", "D");
        std::vector<int64_t> got;
        // Walks only the rows the filter leaves visible, in table order, to compare codes with the
        // expected list.
        for (t.first(); !t.eof(); t.next()) got.push_back(t["CODE"].toInt());
        QVERIFY2(got == w.codes, w.search);
    }
}

// A negative value placed right after a "-" of the template must not make "--", which would
// turn the rest of the line into a comment: the typed value would then change the statement.
void TestCriteria::negativeNumbersNeverFormAComment() {
    // A real connection is used so each expanded statement is also run, not only inspected as
    // text.
    test::TempFolder folder;
    auto conn = folder.connect();
    struct N {
        const char* name;
        FieldType type;
        Value value;
    };
    const N cases[] = {
        {"small integer", FieldType::SmallInt, Value(-5)},
        {"integer", FieldType::Integer, Value(-5)},
        {"large integer", FieldType::BigInt, Value(int64_t(-5))},
        {"float", FieldType::Float, Value(-5.0)},
        {"decimal", FieldType::Decimal, Value(Decimal(-50000, 4))},
        {"default of a null criterion", FieldType::Integer, Value()},
    };
    for (const N& c : cases) {
        MemTable crit;
        // The decimal field takes the extra 0 and 4 arguments, the same form makeCriteria uses for
        // MONTANT. Other types take only a name and type.
        Field& f = c.type == FieldType::Decimal ? crit.addField("N", c.type, 0, 4) : crit.addField("N", c.type);
        // For the null case the value comes from the default, so the default's formatting is what
        // gets checked.
        if (c.value.isNull()) f.defaultValue = Value(-5);
        crit.open();
        crit.appendRow({c.value});
        // 0 - (-5) is 5, and the condition that follows on the line must still hold.
        const std::string sql = ExpandCriteriaText({"SELECT COUNT(*) FROM RDB$DATABASE WHERE 0-:N = 5 AND 1 = 0"}, crit);
        // The expanded text must hold no "--" anywhere, for any of the number types.
        QVERIFY2(sql.find("--") == std::string::npos, (std::string(c.name) + ": " + sql).c_str());
        // The trailing "AND 1 = 0" must still take effect and give 0. Had it been commented out,
        // the single RDB$DATABASE row would be counted.
        QVERIFY2(conn->queryValue(sql).toInt() == 0, (std::string(c.name) + ": " + sql).c_str());
        // With "AND 1 = 1" the count is 1, proving the value still evaluates as -5 and 0-(-5) = 5.
        const std::string kept = ExpandCriteriaText({"SELECT COUNT(*) FROM RDB$DATABASE WHERE 0-:N = 5 AND 1 = 1"}, crit);
        QVERIFY2(conn->queryValue(kept).toInt() == 1, (std::string(c.name) + ": " + kept).c_str());
    }
    // The built-in [MININT] too.
    MemTable none;
    none.open();
    // [MININT] expands to -2147483648, which must not fuse with the preceding "-". The true
    // comparison is then cancelled by "AND 1 = 0".
    const std::string sql = ExpandCriteriaText({"SELECT COUNT(*) FROM RDB$DATABASE WHERE 0-[MININT] > 0 AND 1 = 0"}, none);
    QVERIFY2(sql.find("--") == std::string::npos, sql.c_str());
    QCOMPARE(conn->queryValue(sql).toInt(), int64_t(0));
}

// Rows 1 and 2 are dated 2024 with FRCLT 1, and row 3 is dated 2023 with FRCLT -1. The period and
// FRCLT criteria pick between them.
void TestCriteria::criteriaSearchOnAFolder() {
    test::TempFolder folder;
    auto conn = folder.connect();
    conn->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, BIRTHDATE) VALUES (1, 1, 'C1', 'Dupont', '2024-02-01')");
    conn->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, BIRTHDATE) VALUES (2, 1, 'C2', 'Durand', '2024-05-01')");
    conn->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, BIRTHDATE) VALUES (3, -1, 'F1', 'Martin', '2023-05-01')");

    // The row sets only BOF and EOF, so FRCLT and NOM start null and their sections drop out.
    MemTable crit;
    crit.addField("BOF", FieldType::Date);
    crit.addField("EOF", FieldType::Date);
    crit.addField("FRCLT", FieldType::SmallInt);
    crit.addField("NOM", FieldType::String, 100);
    crit.open();
    crit.appendRow({Value(Date::fromYmd(2024, 1, 1)), Value(Date::fromYmd(2024, 12, 31))});

    TzeFDQuery q(conn.get());
    q.name = "Clients";
    q.SqlTemplate = {"SELECT CODE, RSOUNOM", "FROM CLIENTS", "WHERE (BIRTHDATE BETWEEN :BOF AND :EOF) -- the period",
               "!FRCLT", "AND (FRCLT=:FRCLT)", "!FRCLT", "!NOM AND (RSOUNOM=:NOM) !NOM", "ORDER BY CODE"};
    // The "-- the period" comment is stripped and the FRCLT and NOM sections are gone, so only the
    // 2024 rows 1 and 2 match.
    QVERIFY(RunCriteriaQuery(crit, q, {}, true));
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(q["CODE"].toInt(), 2);  // on the last row

    set(crit, "BOF", Date::fromYmd(2023, 1, 1));
    set(crit, "FRCLT", -1);
    // The period now starts in 2023 and FRCLT is -1, giving "FRCLT=-1". Only row 3 satisfies both.
    QVERIFY(RunCriteriaQuery(crit, q, {}, false));
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q["CODE"].toInt(), 3);
}

// Each text is stored as a real name and then searched for. Exactly one match proves it was
// compared as a literal string.
void TestCriteria::typedTextCannotChangeTheStatement() {
    test::TempFolder folder;
    auto conn = folder.connect();
    // Each nasty text is also the name of one party, so that a literal match finds exactly it.
    const std::vector<std::string> typed = {
        "x' OR '1'='1",
        "'; DELETE FROM CLIENTS; --",
        "a' /* b */ OR 'c",
        "x:FRCLT OR 1=1",
        "[TODAY]' OR '1'='1",
        "!NOM') OR (1=1",
        "$NOM') OR ('1'='1",
        "1) UNION SELECT RDB$RELATION_NAME FROM RDB$RELATIONS --",
        "'''",
    };
    // Row 1 is an ordinary name, so a condition that escaped the literal would also return it.
    conn->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (1, 1, 'C1', 'Dupont')");
    // Inserted through ? parameters so each text is stored exactly, with code i+10 and a distinct
    // PRINCIPAL.
    for (size_t i = 0; i < typed.size(); ++i)
        conn->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (?, 1, ?, ?)",
                      {Value(int(i + 10)), Value("N" + std::to_string(i)), Value(typed[i])});
    // The row count is kept to check at the end that no typed text deleted or added rows.
    const int64_t count = conn->queryValue("SELECT COUNT(*) FROM CLIENTS").toInt();

    MemTable crit;
    crit.addField("NOM", FieldType::String, 100);
    crit.addField("FRCLT", FieldType::SmallInt);
    crit.open();
    // FRCLT stays null, so its section drops and NOM alone drives the search.
    crit.appendRow({});

    TzeFDQuery q(conn.get());
    q.SqlTemplate = {"SELECT CODE, RSOUNOM FROM CLIENTS", "WHERE (FRCLT IN (0, 1))", "!NOM AND (RSOUNOM=:NOM) !NOM",
               "!FRCLT AND (FRCLT=:FRCLT) !FRCLT"};
    for (size_t i = 0; i < typed.size(); ++i) {
        set(crit, "NOM", typed[i]);
        QVERIFY2(RunCriteriaQuery(crit, q, {}, false), typed[i].c_str());
        // A single row, the one whose name is the typed text. The statement is printed on failure.
        QVERIFY2(q.recordCount() == 1, (typed[i] + "\n" + q.sql()).c_str());
        QCOMPARE(q["CODE"].toInt(), int64_t(i + 10));
        QCOMPARE(q["RSOUNOM"].text(), typed[i]);
    }
    // A text that no party bears finds none.
    set(crit, "NOM", "Dupont' OR RSOUNOM<>'");
    QVERIFY(RunCriteriaQuery(crit, q, {}, false));
    QCOMPARE(q.recordCount(), 0);
    QCOMPARE(conn->queryValue("SELECT COUNT(*) FROM CLIENTS").toInt(), count);
}

void TestCriteria::refusedStatementGoesToTheHook() {
    test::TempFolder folder;
    auto conn = folder.connect();
    // These receive the expanded statement and the database message when a run fails.
    std::string shownSql, shownError;
    int repaints = 0;
    // The first hook is counted once per run given the hooks, success or failure. The second gets
    // the statement and the error text.
    const CriteriaHooks hooks{[&] { ++repaints; }, [&](const std::string& sql, const std::string& error) {
                                  shownSql = sql;
                                  shownError = error;
                              }};
    MemTable crit;
    crit.addField("CLIENT", FieldType::Integer);
    crit.open();
    crit.appendRow({Value(3)});

    TzeFDQuery q(conn.get());
    q.SqlTemplate = {"SELECT * FROM CLIENTS"};
    // A template without markers expands to itself, and the query opens.
    QVERIFY(RunCriteriaQuery(crit, q, {}, true, hooks));
    QVERIFY(q.active());

    q.SqlTemplate = {"SELECT * FROM NO_SUCH_TABLE", "WHERE (CLIENT=:CLIENT)"};
    // The refused statement makes the run return false and leaves the query closed rather than
    // throwing.
    QVERIFY(!RunCriteriaQuery(crit, q, {}, true, hooks));
    QVERIFY(!q.active());
    // The hook sees the expanded text, with :CLIENT already replaced by 3 and lines joined by
    // "\n".
    QCOMPARE(shownSql, std::string("SELECT * FROM NO_SUCH_TABLE\nWHERE (CLIENT=3)"));
    QVERIFY(shownError.find("NO_SUCH_TABLE") != std::string::npos);
    // Two runs were given the hooks, so the count is two even though one run failed.
    QCOMPARE(repaints, 2);

    // Without a hook the failure is only the closed list.
    QVERIFY(!RunCriteriaQuery(crit, q, {}, false));
    QVERIFY(!q.active());

    // A plain query has no template of its own: a file must be named.
    Query plain(conn.get());
    plain.name = "Liste";
    try {
        RunCriteriaQuery(crit, plain, {}, false);
        QFAIL("no template");
    } catch (const std::runtime_error& e) {
        QCOMPARE(std::string(e.what()), std::string("Aucun modèle de requête n'est donné pour la liste \"Liste\"."));
    }
}

// Reading handles both encodings and line ends. A named file overrides the query's own template,
// and unreadable files throw without touching the open list.
void TestCriteria::templateFiles() {
    test::TempFolder folder;
    auto conn = folder.connect();
    QTemporaryDir dir;
    const std::string file = dir.filePath("Clients.sql").toStdString();
    {
        // Written by an older workstation: Windows-1252, CR LF.
        std::ofstream out(file, std::ios::binary);
        // CR LF line ends and a single non-UTF-8 byte. The expected lines have no CR and show the
        // accented word as UTF-8.
        out << "SELECT CODE, RSOUNOM FROM CLIENTS\r\n/* r\xE9pertoire */\r\n!CLIENT WHERE (CODE=:CLIENT) !CLIENT\r\n";
    }
    QCOMPARE(ReadTextLines(file), (Lines{"SELECT CODE, RSOUNOM FROM CLIENTS", "/* répertoire */",
                                        "!CLIENT WHERE (CODE=:CLIENT) !CLIENT"}));
    {
        std::ofstream out(dir.filePath("utf8.sql").toStdString(), std::ios::binary);
        // The bytes before "--" are expected not to appear in the first line. The last line has no
        // newline and is still returned.
        out << "\xEF\xBB\xBF-- répertoire\nSELECT 1 FROM RDB$DATABASE";
    }
    QCOMPARE(ReadTextLines(dir.filePath("utf8.sql").toStdString()),
             (Lines{"-- répertoire", "SELECT 1 FROM RDB$DATABASE"}));

    MemTable crit;
    crit.addField("CLIENT", FieldType::Integer);
    crit.open();
    crit.appendRow({Value(2147483647)});
    // A file named is used even for a query carrying its own template.
    TzeFDQuery q(conn.get());
    q.SqlTemplate = {"SELECT * FROM NO_SUCH_TABLE"};
    // The file's template replaces the query's NO_SUCH_TABLE template, and CLIENT 2147483647
    // selects the one row with that code.
    QVERIFY(RunCriteriaQuery(crit, q, file, true));
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q["CODE"].toInt(), 2147483647);

    // Files that cannot be read: a French message, the list left as it was.
    const struct {
        std::string path;
        std::string message;
    } bad[] = {
        {dir.filePath("absent.sql").toStdString(), "Impossible de lire le fichier \"" + dir.filePath("absent.sql").toStdString() + "\"."},
        {dir.path().toStdString(), "Impossible de lire le fichier \"" + dir.path().toStdString() + "\"."},
        {dir.filePath("binary.sql").toStdString(),
         "Le fichier \"" + dir.filePath("binary.sql").toStdString() + "\" n'est pas un fichier texte."},
    };
    {
        std::ofstream out(bad[2].path, std::ios::binary);
        // The length form of the string constructor is needed so the embedded NUL and the bytes
        // after it are written. Without it the string would stop at "SELECT".
        out << std::string("SELECT\0\x01\x02", 9);
    }
    for (const auto& b : bad) {
        try {
            RunCriteriaQuery(crit, q, b.path, false);
            QFAIL(b.path.c_str());
        } catch (const std::runtime_error& e) {
            QCOMPARE(std::string(e.what()), b.message);
        }
        // After each failure the query is still open with the earlier result, so a bad file never
        // empties the list.
        QVERIFY(q.active());
        QCOMPARE(q.recordCount(), 1);
    }
}

// Masks match names without regard to case, "?" stands for exactly one character, and directories
// are left out even when their name fits.
void TestCriteria::findFilesByMask() {
    QTemporaryDir dir;
    for (const char* n : {"SOLDES.View", "b.view", "Clients.sql", "a.VIEW", "notes.txt"}) {
        // Each stream creates an empty file and closes at the end of the loop body.
        std::ofstream out(dir.filePath(n).toStdString());
    }
    std::filesystem::create_directory(dir.filePath("sub.View").toStdString());
    // The result is sorted without regard to case, giving a, b, SOLDES; byte order would put
    // "SOLDES.View" first. The sub.View directory is excluded.
    QCOMPARE(FindFiles(dir.path().toStdString(), "*.VIEW"), (Lines{"a.VIEW", "b.view", "SOLDES.View"}));
    QCOMPARE(FindFiles(dir.path().toStdString(), "*.sql"), (Lines{"Clients.sql"}));
    QCOMPARE(FindFiles(dir.path().toStdString(), "?.view"), (Lines{"a.VIEW", "b.view"}));
    // A directory that does not exist gives an empty list rather than an error.
    QCOMPARE(FindFiles(dir.filePath("missing").toStdString(), "*.sql"), Lines{});
}

// Runs the tests with a non-GUI application object, since no widget is created here.
QTEST_GUILESS_MAIN(TestCriteria)
#include "test_criteria.moc"
