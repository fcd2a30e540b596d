// The text primitives and both expansions of report queries, as tables.
#include <QtTest>

#include "core/dataset.h"
#include "reports/sqlexpand.h"

using namespace nav;

// Registering SqlLines as a metatype lets QTest::addColumn<SqlLines> and QFETCH carry it through
// data-driven rows.
Q_DECLARE_METATYPE(nav::SqlLines)

namespace {

// Builds the SqlLines one element per C string, in the order given, so L({"a", "b"}) yields two
// lines.
SqlLines L(std::initializer_list<const char*> l) {
    SqlLines out;
    for (const char* s : l) out.push_back(s);
    return out;
}

// Fills a table row with << as the data-driven tests do.
template <class C>
struct AdderT {
    C& c;
    int step = 0;
    // The first SqlLines streamed in becomes the input and every later one overwrites the expected
    // output, since step only counts calls; row(...) << q << params << expected therefore fills
    // in, params and out.
    AdderT& operator<<(const SqlLines& l) {
        (step++ == 0 ? c.in : c.out) = l;
        return *this;
    }
    // Parameters leave step untouched, so they may appear anywhere in the chain without shifting
    // which SqlLines is taken as input.
    AdderT& operator<<(const CatalogueParams& p) {
        c.params = p;
        return *this;
    }
};

// The view files of a run, and what the database was sent, in order.
struct FakeFolder {
    std::map<std::string, std::string> views;  // NAME -> text of NAME.View
    // The joined text of each CREATE the fake database received, in call order; nested views land
    // before the view whose text named them.
    std::vector<std::string> sent;
    ReportViews* rv = nullptr;
    CatalogueParams params;

    void install(ReportViews& v) {
        rv = &v;
        // The lambda captures this, so the FakeFolder must outlive any use of v. An unknown name
        // returns false. Otherwise the stored text is split into lines, and "NAME#?" becomes NAME
        // plus the suffix, e.g. "SOLDES#?" with run 1234 gives "SOLDES_1234". The text is then
        // expanded, and its own view references are collected, which may call create again for
        // nested views. A second expansion runs after those views have been registered.
        v.create = [this](const std::string& name) {
            auto it = views.find(name);
            if (it == views.end()) return false;
            SqlLines text = SplitText(it->second);
            ReplaceText(text, name + "#?", name + rv->suffix());
            ExpandCatalogueSql(text, *rv, params);
            rv->CollectViewReferences(text);
            ExpandCatalogueSql(text, *rv, params);
            sent.push_back(JoinLines(text));
            return true;
        };
    }
    // Each piece between newlines becomes a line without its '\n', and the remainder after the
    // last newline is always pushed: "a\nb" gives {"a","b"}, "a\n" gives {"a",""} and "" gives
    // {""}.
    static SqlLines SplitText(const std::string& s) {
        SqlLines out;
        size_t pos = 0;
        for (size_t nl; (nl = s.find('\n', pos)) != std::string::npos; pos = nl + 1) out.push_back(s.substr(pos, nl - pos));
        out.push_back(s.substr(pos));
        return out;
    }
};

}  // namespace

class TestReportsSql : public QObject {
    Q_OBJECT
private slots:
    void primitives_data();
    void primitives();
    void trailing_data();
    void trailing();
    void viewReferences();
    void suffixes();
    void exampleRun1234();
    void viewUsingView();
    void viewUsingItself();
    void catalogue();
    void document();
};

// op is parsed by primitives(): "replace :x=12" replaces ":x" with "12", "strip !C" removes
// sections marked !C, and anything else removes comments. In the first row ":xy" becomes "12Y", so
// replacement is plain text, not word-bound, and every line comes out upper-cased.
void TestReportsSql::primitives_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<SqlLines>("in");
    QTest::addColumn<SqlLines>("out");
    QTest::newRow("replace upper-cases every line")
        << "replace :x=12" << L({"select a", "where x=:x and y=:xy"}) << L({"SELECT A", "WHERE X=12 AND Y=12Y"});
    QTest::newRow("replace accented") << "replace :x=1" << L({"libellé = 'été'"}) << L({"LIBELLÉ = 'ÉTÉ'"});
    // The lower-case "!c" still matches "!C". The span from marker to marker goes, keeping the
    // spaces on both sides, hence "A  B".
    QTest::newRow("section on one line") << "strip !C" << L({"a !c and c=1 !c b"}) << L({"A  B"});
    QTest::newRow("section across lines")
        << "strip !C" << L({"where 1=1", "!c", "and c=:c", "!c", "order by 1"}) << L({"WHERE 1=1", "", "", "", "ORDER BY 1"});
    QTest::newRow("section left open drops the rest") << "strip !C" << L({"a !c b", "c"}) << L({"A ", ""});
    QTest::newRow("comments across lines")
        << "comments" << L({"select /* one", "two */ a", "from t /* x */ where 1=1"}) << L({"SELECT ", " A", "FROM T  WHERE 1=1"});
}

void TestReportsSql::primitives() {
    QFETCH(QString, op);
    QFETCH(SqlLines, in);
    QFETCH(SqlLines, out);
    if (op.startsWith("replace")) {
        // section(' ', 1) takes everything after the first space; the '=' split then takes the
        // text before the first '=' as the search string and all after it as the replacement.
        const QString arg = op.section(' ', 1);
        ReplaceText(in, arg.section('=', 0, 0).toStdString(), arg.section('=', 1).toStdString());
    } else if (op.startsWith("strip")) {
        StripSections(in, op.section(' ', 1).toStdString());
    } else {
        StripComments(in);
    }
    QCOMPARE(in, out);
}

// Blank trailing lines go, then one bare WHERE or AND at the end, ignoring case and trailing
// spaces. The third row shows that dropping a final AND does not go on to drop the WHERE it
// exposes.
void TestReportsSql::trailing_data() {
    QTest::addColumn<SqlLines>("in");
    QTest::addColumn<SqlLines>("out");
    QTest::newRow("where and empty lines") << L({"SELECT *", "FROM T", "WHERE", "", "  "}) << L({"SELECT *", "FROM T"});
    QTest::newRow("where then and") << L({"SELECT *", "FROM T", "WHERE A=1", "AND", " "}) << L({"SELECT *", "FROM T", "WHERE A=1"});
    QTest::newRow("and before where stays") << L({"SELECT *", "WHERE", "AND"}) << L({"SELECT *", "WHERE"});
    QTest::newRow("other last line stays") << L({"SELECT *", "ORDER BY 1"}) << L({"SELECT *", "ORDER BY 1"});
    QTest::newRow("lower case where") << L({"select *", "where "}) << L({"select *"});
}

void TestReportsSql::trailing() {
    QFETCH(SqlLines, in);
    QFETCH(SqlLines, out);
    TrailingCleanUp(in);
    QCOMPARE(in, out);
}

void TestReportsSql::viewReferences() {
    // Only a name directly followed by '?' counts, and it is upper-cased in order of appearance.
    // "x,y?" yields just Y, and the bare "?" yields nothing.
    const auto refs = ViewReferences(L({"select * from soldes? a, ventes? b", "join x,y? on 1=1", "where ? is null"}));
    QCOMPARE(refs, (std::vector<std::string>{"SOLDES", "VENTES", "Y"}));
}

void TestReportsSql::suffixes() {
    // The suffix is "_" plus the run number; for -5 it is "__5", with the minus written as a
    // second underscore.
    QCOMPARE(ViewSuffix(1234), std::string("_1234"));
    QCOMPARE(ViewSuffix(-5), std::string("__5"));
    ReportViews v(-5);
    v.Register("soldes");
    SqlLines q = L({"select * from soldes?"});
    // Registering the lower-case "soldes" is enough for "soldes?" to expand to the suffixed,
    // upper-cased name.
    ExpandCatalogueSql(q, v, {});
    QCOMPARE(q, L({"SELECT * FROM SOLDES__5"}));
}

void TestReportsSql::exampleRun1234() {
    FakeFolder f;
    f.views["SOLDES"] = "CREATE VIEW SOLDES#? AS SELECT CLIENT, SUM(MONTANT) AS SOLDE FROM BL GROUP BY CLIENT";
    f.params = {{"CLIENT", Value(12)}};
    ReportViews v(1234);
    f.install(v);
    SqlLines q = L({"SELECT * FROM SOLDES? WHERE CLIENT=:CLIENT"});
    // Collecting references is what triggers create for SOLDES. The expansion afterwards
    // substitutes both the view name and :CLIENT from f.params.
    v.CollectViewReferences(q);
    ExpandCatalogueSql(q, v, f.params);
    QCOMPARE(f.sent, (std::vector<std::string>{
                         "CREATE VIEW SOLDES_1234 AS SELECT CLIENT, SUM(MONTANT) AS SOLDE FROM BL GROUP BY CLIENT"}));
    QCOMPARE(JoinLines(q), std::string("SELECT * FROM SOLDES_1234 WHERE CLIENT=12"));
    std::vector<std::string> dropped;
    // Drop returns true once every view is gone, sending one DROP VIEW per registered name with
    // its suffix.
    QVERIFY(v.Drop([&](const std::string& sql) { dropped.push_back(sql); }));
    QCOMPARE(dropped, (std::vector<std::string>{"DROP VIEW SOLDES_1234"}));
}

void TestReportsSql::viewUsingView() {
    FakeFolder f;
    f.views["V1"] = "create view v1#? as\nselect * from v2?";
    f.views["V2"] = "create view v2#? as select 1 as x from rdb$database";
    ReportViews v(7);
    f.install(v);
    SqlLines q = L({"select * from v1?"});
    // V1's text names V2, so V2 is created first from inside V1's create, and names() keeps that
    // creation order.
    v.CollectViewReferences(q);
    QCOMPARE(f.sent, (std::vector<std::string>{"CREATE VIEW V2_7 AS SELECT 1 AS X FROM RDB$DATABASE",
                                                "CREATE VIEW V1_7 AS\nSELECT * FROM V2_7"}));
    QCOMPARE(v.names(), (std::vector<std::string>{"V2", "V1"}));
    // V2 cannot go while V1 uses it: a second pass drops it.
    std::set<std::string> present{"V1_7", "V2_7"};
    int calls = 0;
    auto exec = [&](const std::string& sql) {
        ++calls;
        // substr(10) strips "DROP VIEW " to get the view name. The first pass follows names():
        // V2_7 throws while V1_7 exists, then V1_7 goes. A second pass drops V2_7, giving three
        // calls.
        const std::string name = sql.substr(10);
        if (name == "V2_7" && present.count("V1_7")) throw std::runtime_error("object in use");
        present.erase(name);
    };
    QVERIFY(v.Drop(exec));
    QCOMPARE(calls, 3);
    QVERIFY(present.empty());
    // A view that never goes: the passes stop at 20 and the answer is false.
    ReportViews stuck(8);
    stuck.Register("S");
    int tries = 0;
    std::vector<std::string> left;
    // The second argument caps the passes and the third receives the names left over. Every
    // attempt throws here, so all 20 passes run and the unsuffixed "S" remains.
    QVERIFY(!stuck.Drop([&](const std::string&) { ++tries; throw std::runtime_error("locked"); }, 20, &left));
    QCOMPARE(tries, 20);
    QCOMPARE(left, std::vector<std::string>{"S"});
}

void TestReportsSql::viewUsingItself() {
    FakeFolder f;
    f.views["A"] = "create view a#? as select * from b?";
    f.views["B"] = "create view b#? as select * from a?";
    ReportViews v(3);
    f.install(v);
    // A names B and B names A. Creating A recurses into B, and the loop still ends with two
    // CREATEs, B first.
    v.Register("A");  // ends: each view is created once
    QCOMPARE(v.names(), (std::vector<std::string>{"B", "A"}));
    QCOMPARE(f.sent.size(), size_t(2));
}

void TestReportsSql::catalogue() {
    struct Case {
        const char* name;
        SqlLines in;
        CatalogueParams params;
        SqlLines out;
    };
    std::vector<Case> cases;
    auto row = [&](const char* name) {
        cases.push_back({name, {}, {}, {}});
        return AdderT<Case>{cases.back()};
    };
    // Shared by the first two rows. It holds a DATE range, an optional CLIENT section, a one-line
    // DELEGUE section and a two-line comment.
    const SqlLines q = L({"SELECT * FROM BL", "WHERE (OPDATE BETWEEN :DEBUT AND :FIN)", "!CLIENT", "AND (CLIENT=:CLIENT)",
                          "!CLIENT", "!DELEGUE AND (X=:DELEGUE) !DELEGUE", "/* a comment", " */"});
    const Value start(Date::fromYmd(2024, 1, 1)), end(Date::fromYmd(2024, 12, 31));
    // Dates arrive as DATEDEBUT/DATEFIN yet fill :DEBUT and :FIN, quoted as month/day/year.
    // Without CLIENT its section empties, and all the emptied lines at the end are dropped.
    row("no client: section and trailing lines go")
        << q << CatalogueParams{{"DATEDEBUT", start}, {"DATEFIN", end}}
        << L({"SELECT * FROM BL", "WHERE (OPDATE BETWEEN '01/01/2024' AND '12/31/2024')"});
    // With CLIENT set, the opening marker line stays as an empty line and the content is kept. The
    // closing marker and everything after it end up blank and are trimmed. DELEGUE's section goes
    // even though it is set.
    row("client set; DELEGUE always removed")
        << q << CatalogueParams{{"DATEDEBUT", start}, {"DATEFIN", end}, {"CLIENT", Value(12)}, {"DELEGUE", Value(4)}}
        << L({"SELECT * FROM BL", "WHERE (OPDATE BETWEEN '01/01/2024' AND '12/31/2024')", "", "AND (CLIENT=12)"});
    row("DELEGUE still substituted")
        << L({"select :delegue from t"}) << CatalogueParams{{"DELEGUE", Value(4)}} << L({"SELECT 4 FROM T"});
    row("all optional conditions removed: trailing WHERE goes")
        << L({"select * from t", "where", "!PORT (port=:port) !PORT", "!CAISSE and caisse=:caisse !CAISSE"})
        << CatalogueParams{} << L({"SELECT * FROM T"});
    row("product family filter uses FAMILLE")
        << L({"where 1=1 !FAMILLEPRODUIT and f=:FAMILLEPRODUIT !FAMILLEPRODUIT"}) << CatalogueParams{{"FAMILLE", Value(9)}}
        << L({"WHERE 1=1  AND F=9 "});
    row("repertoire as float, avoir integral part")
        << L({"select :repertoire, :avoir from t"}) << CatalogueParams{{"REPERTOIRE", Value(2.5)}, {"AVOIR", Value(1.7)}}
        << L({"SELECT 2.5, 1 FROM T"});
    row("plain text: :PORT inside a longer word")
        << L({"select :portx from t"}) << CatalogueParams{{"PORT", Value(3)}} << L({"SELECT 3X FROM T"});
    row("UNIT and DISPONIBLE sections always go")
        << L({"a !UNIT u !UNIT b !DISPONIBLE d !DISPONIBLE c"}) << CatalogueParams{{"UNIT", Value(1)}} << L({"A  B  C"});
    for (Case& c : cases) {
        // Each case gets a fresh ReportViews(1). QFAIL stops at the first mismatch and prints the
        // case name with the joined result.
        ExpandCatalogueSql(c.in, ReportViews(1), c.params);
        if (c.in != c.out) QFAIL(qPrintable(QString("%1: %2").arg(c.name, QString::fromStdString(JoinLines(c.in)))));
    }
}

void TestReportsSql::document() {
    MemTable doc;
    doc.addField("CODE", FieldType::Integer);
    doc.addField("DOCUMENT", FieldType::Float);
    doc.addField("OPDATE", FieldType::Timestamp);
    doc.addField("SUFFIXE", FieldType::SmallInt);
    doc.addField("MHT", FieldType::Decimal, 0, 4);
    doc.addField("INFOS", FieldType::String, 100);
    doc.open();
    // Expected result: CODE, DOCUMENT and OPDATE are substituted, the timestamp as a quoted
    // month/day/year date. The SmallInt, Decimal and String placeholders stay in the text,
    // upper-cased. The comment leaves a trailing space, and the bare final "and" line is dropped.
    doc.appendRow({Value(1234), Value(2.5), Value(Timestamp{Date::fromYmd(2024, 3, 5), Time::fromHms(13, 4, 5)}),
                   Value(1), Value(Decimal(100000, 4)), Value("x' OR 1=1")});
    ReportViews v(9);
    v.Register("LIGNES");
    SqlLines q = L({"select * from lignes? where bl=:code", "and d=:document and o=:opdate", "and s=:suffixe and m=:mht",
                    "and i=:infos /* note */", "and"});
    ExpandDocumentSql(q, v, DocumentFields(doc));
    QCOMPARE(q, L({"SELECT * FROM LIGNES_9 WHERE BL=1234", "AND D=2.5 AND O='03/05/2024'", "AND S=:SUFFIXE AND M=:MHT",
                   "AND I=:INFOS "}));
}

QTEST_APPLESS_MAIN(TestReportsSql)
#include "test_reports_sql.moc"
