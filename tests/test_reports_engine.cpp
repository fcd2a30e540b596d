// The banded engine on data made in memory: page breaks with repeated headers, page numbers,
// growing bands, groups with exact totals, master and detail, formats, scripts, templates
// that cannot be read, and a PDF read back with pdftotext.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "core/format.h"
#include "data/session.h"
#include "reports/engine.h"
#include "reports/functions.h"
#include "reports/template.h"

using namespace nav;
using namespace nav::report;

namespace {

// Builds a ReportTable named `name`. `aliases` and `hidden` are resized to one default entry per
// column, so every column index used by the engine has an entry in each of them.
ReportTable table(const QString& name, std::vector<std::string> cols, std::vector<std::vector<Value>> rows) {
    ReportTable t;
    t.name = name;
    t.columns = std::move(cols);
    t.aliases.resize(t.columns.size());
    t.hidden.resize(t.columns.size());
    t.rows = std::move(rows);
    return t;
}

// Wraps `body` in a report named "T" with an A4 page and 10 mm margins on each side. The
// "/tmp/T.fr3" path is what error messages quote: scriptErrorsNameTheLine expects "T.fr3" in them.
// The prefix adds no newline, so line numbers in `body` are the template's line numbers.
Template parse(const QString& body) {
    return ParseTemplate(("<report name=\"T\"><page size=\"A4\" left=\"10\" top=\"10\" right=\"10\" bottom=\"10\"/>" + body +
                          "</report>")
                             .toUtf8(),
                         "/tmp/T.fr3");
}

// Writes the report to a PDF inside a temporary folder that is removed on return, then reads it
// back with `pdftotext -layout`, sending the text to standard output ("-"). A failed write returns
// the error text instead, so the caller's `contains` checks fail with the reason in view. If
// pdftotext is absent or exceeds the 30 s wait, the result is empty.
QString pdfText(const PreparedReport& r) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("r.pdf");
    QString error;
    if (!WritePdf(r, pdf, &error)) return "write failed: " + error;
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Each private slot is one test; `formats_data` and `badTemplates_data` supply the table rows that
// `formats` and `badTemplates` run once each.
class TestReportsEngine : public QObject {
    Q_OBJECT
private slots:
    void pageBreaksRepeatHeaders();
    void growingBands();
    void groupsAndExactTotals();
    void masterDetailAndPageNumbersPerRow();
    void formats_data();
    void formats();
    void scriptsAndLibrary();
    void badTemplates_data();
    void badTemplates();
    void scriptErrorsNameTheLine();
    void pictures();
    void pdfReadsBack();
};

// 150 rows of 6 mm against 277 mm of usable height (297 − 2×10). Page 1 loses 10 mm to the page
// header, 10 to the title, 6 to the column header and 6 to the page footer, leaving about 40 rows.
// Later pages leave about 42, so the rows need at least four pages.
void TestReportsEngine::pageBreaksRepeatHeaders() {
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= 150; ++i) rows.push_back({Value(i), Value("Ligne " + std::to_string(i))});
    ReportData data;
    data.tables.push_back(table("Q", {"I", "T"}, rows));
    Template t = parse(R"(
      <band type="pageHeader" height="10"><text width="100" height="6">EN-TÊTE</text></band>
      <band type="title" height="10"><text width="100" height="6">TITRE</text></band>
      <data dataset="Q">
        <band type="header" height="6" repeat="1"><text width="100" height="6">COLONNES</text></band>
        <band type="row" height="6"><text width="100" height="6">[Q."T"]</text></band>
        <band type="footer" height="6"><text width="100" height="6">TOTAL [COUNT()]</text></band>
      </data>
      <band type="summary" height="6"><text width="100" height="6">FIN</text></band>
      <band type="pageFooter" height="6"><text width="100" height="6">Page [Page]/[TotalPages]</text></band>)");
    ReportEngine e(t, data);
    const PreparedReport r = e.prepare();
    QVERIFY(r.pages.size() >= 4);
    const int n = int(r.pages.size());
    // Every page must carry the page header and the repeated column header. `[TotalPages]` must
    // equal the final page count `n`, which is only known once all pages exist. The title appears
    // on page 0 only.
    for (int p = 0; p < n; ++p) {
        const QStringList texts = r.pageTexts(p);
        QVERIFY(texts.contains("EN-TÊTE"));
        QVERIFY2(texts.contains("COLONNES"), qPrintable(QString::number(p)));  // repeated on every page
        QVERIFY(texts.contains(QString("Page %1/%2").arg(p + 1).arg(n)));
        QCOMPARE(texts.contains("TITRE"), p == 0);
    }
    QVERIFY(r.pageTexts(n - 1).contains("FIN"));
    // The data footer's `COUNT()` spans all 150 rows, and it lands on the last page together with
    // the summary.
    QVERIFY(r.pageTexts(n - 1).contains("TOTAL 150"));
    // Every row once, in order, and nothing below the page footer's top.
    QStringList all;
    for (int p = 0; p < n; ++p) {
        for (const PageItem& it : r.pages[size_t(p)].items) {
            // 297 − 10 is the A4 height minus the bottom margin; the 0.01 mm allows for
            // floating-point rounding of item positions.
            QVERIFY(it.rect.bottom() <= 297 - 10 + 0.01);
            // `lines.value(0)` gives an empty string for items with no lines, so pictures and
            // frames are skipped without indexing out of range.
            if (it.kind == PageItem::Text && it.lines.value(0).startsWith("Ligne ")) all << it.lines.value(0);
        }
    }
    QCOMPARE(all.size(), 150);
    QCOMPARE(all.first(), QString("Ligne 1"));
    QCOMPARE(all.last(), QString("Ligne 150"));
}

// One row holds 80 words ("mot0 " … "mot79 ") in a 40 mm box with `grow`, next to a frame with
// `stretch`. The second row is short, so four items are expected: text and frame for each row.
void TestReportsEngine::growingBands() {
    const std::string longText(600, 'x');
    std::string words;
    for (int i = 0; i < 80; ++i) words += "mot" + std::to_string(i) + " ";
    ReportData data;
    data.tables.push_back(table("Q", {"T"}, {{Value(words)}, {Value("court")}}));
    Template t = parse(R"(<data dataset="Q"><band type="row" height="5">
        <text width="40" height="5" grow="1">[Q."T"]</text>
        <rect left="45" width="10" height="5" stretch="1"/></band></data>)");
    const PreparedReport r = ReportEngine(t, data).prepare();
    const auto& items = r.pages[0].items;
    QCOMPARE(items.size(), size_t(4));
    QVERIFY(items[0].lines.size() > 5);               // wrapped
    // Joining the wrapped lines and collapsing whitespace must give back the source words, so
    // wrapping neither drops nor splits a word.
    QVERIFY(items[0].lines.join(' ').simplified() == QString::fromStdString(words).simplified());
    QVERIFY(items[0].rect.height() > 20);             // the band grew
    // The stretched frame takes the height the band grew to, not its own 5 mm.
    QCOMPARE(items[1].rect.height(), items[0].rect.height());  // the frame reaches the band's bottom
    // `items[2]` is the second row's text, placed right at the first row's grown bottom.
    QCOMPARE(items[2].rect.top(), items[0].rect.bottom());     // the next row starts below
    QCOMPARE(items[2].lines, QStringList{"court"});
}

// `Decimal(raw, 4)` holds raw / 10⁴, so 1000 is 0.1000 and 1000000000000005 is 100000000000.0005.
// The rows are already ordered by FAMILLE. Group B's total is 0.3 + 100000000000.0005 =
// 100000000000.3005, shown as "100 000 000 000,30" because the group footer has no format. The
// grand total 100000000000.6005 uses number:4, so its last digit must survive the sum.
void TestReportsEngine::groupsAndExactTotals() {
    // 0.1 + 0.2 three times in doubles is not 0.9; the totals stay exact.
    ReportData data;
    data.tables.push_back(table("V", {"FAMILLE", "MONTANT"},
                                {{Value("A"), Value(Decimal(1000, 4))},
                                 {Value("A"), Value(Decimal(2000, 4))},
                                 {Value("B"), Value(Decimal(1000, 4))},
                                 {Value("B"), Value(Decimal(2000, 4))},
                                 {Value("B"), Value(Decimal(1000000000000005, 4))}}));
    Template t = parse(R"(<data dataset="V">
        <group expr='[V."FAMILLE"]'>
          <band type="header" height="5"><text width="50" height="5">Famille [V."FAMILLE"]</text></band>
          <band type="footer" height="5"><text width="80" height="5">Total [V."FAMILLE"] : [SUM(V."MONTANT")]</text></band>
        </group>
        <band type="row" height="5"><text width="50" height="5" format="number:4">[V."MONTANT"]</text></band>
        <band type="footer" height="5"><text width="80" height="5" format="number:4">[SUM(V."MONTANT")]</text></band>
      </data>)");
    const QStringList texts = ReportEngine(t, data).prepare().pageTexts(0);
    // Each group footer sums only its own group's rows, while the dataset footer sums all five.
    // The default decimal format gives two places, with a space between thousands and a comma
    // before the decimals.
    QCOMPARE(texts, (QStringList{"Famille A", "0,1000", "0,2000", "Total A : 0,30", "Famille B", "0,1000", "0,2000",
                                 "100 000 000 000,0005", "Total B : 100 000 000 000,30", "100 000 000 000,6005"}));
}

// Invoice 1 (CODE 1) has 70 linked lines; invoice 2 has one. `link="BL=CODE"` keeps only the
// detail rows whose BL equals the current master CODE. `newPage` starts each invoice on a new
// page, and `resetPageNumbers` makes Page/TotalPages count within one invoice. Invoice 1 needs 6 +
// 5 + 70×5 = 361 mm against 271 usable, so it takes two pages and invoice 2 one: three in all.
void TestReportsEngine::masterDetailAndPageNumbersPerRow() {
    ReportData data;
    data.tables.push_back(table("F", {"CODE", "NUMERO"}, {{Value(1), Value(10)}, {Value(2), Value(11)}}));
    std::vector<std::vector<Value>> lines;
    for (int i = 0; i < 70; ++i) lines.push_back({Value(1), Value("L1-" + std::to_string(i))});
    lines.push_back({Value(2), Value("L2-0")});
    data.tables.push_back(table("L", {"BL", "T"}, lines));
    Template t = parse(R"(
      <data dataset="F" newPage="1" resetPageNumbers="1">
        <band type="row" height="6"><text width="60" height="6">Facture [F."NUMERO"]</text></band>
        <data dataset="L" link="BL=CODE">
          <band type="header" height="5" repeat="1"><text width="60" height="5">Désignation</text></band>
          <band type="row" height="5"><text width="60" height="5">[L."T"]</text></band>
        </data>
        <band type="after" height="6"><text width="60" height="6">Lignes : [COUNT(L."T")]</text></band>
      </data>
      <band type="pageFooter" height="6"><text width="100" height="6">Page [Page]/[TotalPages]</text></band>)");
    const PreparedReport r = ReportEngine(t, data).prepare();
    QCOMPARE(r.pages.size(), size_t(3));
    QVERIFY(r.pageTexts(0).contains("Page 1/2"));
    QVERIFY(r.pageTexts(1).contains("Page 2/2"));
    QVERIFY(r.pageTexts(1).contains("Désignation"));
    // The "after" band prints once the detail is done, and `COUNT(L."T")` counts only that
    // invoice's linked lines.
    QVERIFY(r.pageTexts(1).contains("Lignes : 70"));
    QVERIFY(r.pageTexts(2).contains("Facture 11"));
    QVERIFY(r.pageTexts(2).contains("Page 1/1"));
    QVERIFY(r.pageTexts(2).contains("Lignes : 1"));
    // Page 2 belongs to invoice 2, so none of invoice 1's lines may leak onto it.
    QVERIFY(!r.pageTexts(2).join(' ').contains("L1-"));
}

// A value is written as a kind letter, a colon, then the text. The kinds are d for decimal, i for
// integer, t for yyyy-mm-dd date, s for string and n for null. Money rounds 1234567.125 up to
// ",13". number:3 rounds −0.0005 to "-0,001". qty drops the trailing zeros of 2.5000. A null shows
// as nothing even under a money format.
void TestReportsEngine::formats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("money") << "money" << "d:1234567.125" << "1 234 567,13";
    QTest::newRow("number:3") << "number:3" << "d:-0.0005" << "-0,001";
    QTest::newRow("integer") << "integer" << "i:1234567" << "1 234 567";
    QTest::newRow("qty") << "qty" << "d:2.5000" << "2,5";
    QTest::newRow("date") << "date" << "t:2024-03-05" << "05/03/2024";
    QTest::newRow("default decimal") << "" << "d:19.0000" << "19,00";
    QTest::newRow("default integer") << "" << "i:2024" << "2024";
    QTest::newRow("text") << "text" << "s:l'été" << "l'été";
    QTest::newRow("null") << "money" << "n:" << "";
}

void TestReportsEngine::formats() {
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    // `k` is the kind letter; `mid(2)` skips it and the colon.
    const QString k = value.left(1), v = value.mid(2);
    // "n:" matches no branch below, so `x` stays a default-constructed Value.
    Value x;
    if (k == "d") x = Value(*Decimal::parse(v.toStdString()));
    else if (k == "i") x = Value(int64_t(v.toLongLong()));
    else if (k == "t") x = Value(Timestamp{Date::fromYmd(v.left(4).toInt(), v.mid(5, 2).toInt(), v.mid(8, 2).toInt()), {}});
    else if (k == "s") x = Value(v.toStdString());
    QCOMPARE(FormatReportValue(x, format), shown);
}

// The currency symbol "DA" is taken from the session by ToLetters and Millier, and is put back to
// empty at the end. TTC is 12505000 at scale 4, so 1250.5. The script's `double` is callable from
// expressions. A dataset name with a space and an accent is quoted. The `visible` expression is
// false because SUFFIXE is 1, so five text elements yield four texts.
void TestReportsEngine::scriptsAndLibrary() {
    nav::session().currencySymbol = "DA";
    ReportData data;
    data.tables.push_back(table("Paramètres entreprise", {"LABEL"}, {{Value("Transit SARL")}}));
    data.tables.push_back(table("F", {"TTC", "SUFFIXE"}, {{Value(Decimal(12505000, 4)), Value(1)}}));
    Template t = parse(R"(<script><![CDATA[
        function double(x) { return 2 * x; }
      ]]></script>
      <band type="title" height="40">
        <text width="180" height="5">[ToLetters(F."TTC")]</text>
        <text top="5" width="180" height="5">[Suffixe(F."SUFFIXE")] [AddZero(7, 3)] [SecureDiv(5, 0)]</text>
        <text top="10" width="180" height="5">["Paramètres entreprise"."LABEL".toUpperCase()] [double(21)]</text>
        <text top="15" width="180" height="5" visible="[F.&quot;SUFFIXE&quot; == 2]">caché</text>
        <text top="20" width="180" height="5">[Millier(F."TTC")] / [SuffixeFacture(1020)] / [SlashNumber(1234501.2024)]</text>
      </band>)");
    // The library is built with no data module; every function called here works from its
    // arguments and the session alone.
    Tfszelva lib(nullptr);
    const QStringList texts = ReportEngine(t, data, &lib).prepare().pageTexts(0);
    // "bis 007 0" combines Suffixe(1), AddZero(7, 3), which pads to three digits, and SecureDiv(5,
    // 0), which answers 0 instead of failing. 21 doubled gives 42.
    QCOMPARE(texts, (QStringList{"Mille Deux Cent Cinquante DA, Cinquante Centimes", "bis 007 0", "TRANSIT SARL 42",
                                 "1 250,50 DA / Bis / 12345/2024/EXP"}));
    nav::session().currencySymbol = "";
}

void TestReportsEngine::badTemplates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("not xml") << "<report><page\n<oops" << "ligne 2";
    QTest::newRow("unknown band") << "<report>\n\n<band type=\"middle\"/></report>" << "ligne 3 : type de bande inconnu \"middle\"";
    QTest::newRow("text for a number") << "<report>\n<page left=\"dix\"/></report>" << "ligne 2 : l'attribut \"left\" attend un nombre, pas \"dix\"";
    QTest::newRow("row band outside data") << "<report>\n<band type=\"row\"/></report>" << "ligne 2";
    QTest::newRow("empty") << "" << "ligne 1";
    QTest::newRow("margins") << "<report><page left=\"150\" right=\"100\"/></report>" << "les marges";
}

// The message must quote only the file's name, "Facture.fr3", without its "/x/" folder. Every data
// row also checks that loading an absent file reports that it does not exist.
void TestReportsEngine::badTemplates() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        ParseTemplate(text.toUtf8(), "/x/Facture.fr3");
        QFAIL("no error");
    } catch (const TemplateError& e) {
        const QString m = QString::fromUtf8(e.what());
        QVERIFY2(m.contains("\"Facture.fr3\"") && m.contains(message), qPrintable(m));
    }
    try {
        LoadTemplate("/nowhere/Absent.fr3");
        QFAIL("no error");
    } catch (const TemplateError& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains("\"Absent.fr3\" n'existe pas"));
    }
}

void TestReportsEngine::scriptErrorsNameTheLine() {
    ReportData data;
    Template t = parse("<band type=\"title\" height=\"5\">\n\n<text width=\"10\" height=\"5\" name=\"Total\">[1 +* 2]</text></band>");
    try {
        ReportEngine(t, data).prepare();
        QFAIL("no error");
    } catch (const ScriptError& e) {
        const QString m = QString::fromUtf8(e.what());
        QVERIFY2(m.contains("\"T.fr3\", ligne 3 (Total)"), qPrintable(m));
    }
    Template s = parse("<script>\nvar x = ;\nvar y = 1;\n</script>");
    try {
        ReportEngine(s, data).prepare();
        QFAIL("no error");
    } catch (const ScriptError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("ligne 2"), e.what());
    }
    // A field of a dataset the run does not have: a warning, the report goes on.
    Template u = parse("<band type=\"title\" height=\"5\"><text width=\"50\" height=\"5\">x[Absent.\"F\"]y</text></band>");
    const PreparedReport r = ReportEngine(u, data).prepare();
    QCOMPARE(r.pageTexts(0), QStringList{"xy"});
    QVERIFY(r.warnings.join(' ').contains("\"Absent\""));
}

// A 20×10 red PNG is made in memory and stored as bytes in E.LOGO; X.LOGO holds bytes that are no
// image. The item keeps the picture's own pixel size, not its 40×20 box. The unreadable one
// becomes a null image plus a warning, and the run does not stop.
void TestReportsEngine::pictures() {
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    ReportData data;
    data.tables.push_back(table("E", {"LOGO"}, {{Value(Bytes{png.toStdString()})}}));
    data.tables.push_back(table("X", {"LOGO"}, {{Value(Bytes{"not a picture"})}}));
    Template t = parse(R"(<band type="title" height="30">
        <image width="40" height="20" field='E."LOGO"'/><image top="20" width="40" height="10" field='X."LOGO"'/></band>)");
    const PreparedReport r = ReportEngine(t, data).prepare();
    QCOMPARE(r.pages[0].items[0].image.size(), QSize(20, 10));
    QVERIFY(r.pages[0].items[1].image.isNull());
    QVERIFY2(r.warnings.join(' ').contains("ne contient pas une image lisible"), qPrintable(r.warnings.join(' ')));
    // The page paints with both.
    const QImage page = RenderPage(r, 0, 50);
    // At 50 pixels per 25.4 mm, 15 mm is about 29 px. That point lies inside the first picture,
    // which spans 10–50 mm across and 10–30 mm down once the 10 mm margins are added.
    QCOMPARE(page.pixelColor(int(15 * 50 / 25.4), int(15 * 50 / 25.4)), QColor(Qt::red));
}

// 80 rows of 5 mm exceed one page, so the bold header appears twice and the footer gives 1/2 and
// 2/2. "n°" checks that non-ASCII text survives the PDF round trip.
void TestReportsEngine::pdfReadsBack() {
    ReportData data;
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= 80; ++i) rows.push_back({Value("Prestation n° " + std::to_string(i))});
    data.tables.push_back(table("Q", {"T"}, rows));
    Template t = parse(R"(<data dataset="Q">
        <band type="header" height="6" repeat="1"><text width="100" height="6" bold="1">Désignation des prestations</text></band>
        <band type="row" height="5"><text width="100" height="5">[Q."T"]</text></band></data>
      <band type="pageFooter" height="6"><text width="100" height="6" align="right">Page [Page]/[TotalPages]</text></band>)");
    const QString text = pdfText(ReportEngine(t, data).prepare());
    QVERIFY2(text.contains("Prestation n° 80"), qPrintable(text.left(300)));
    QCOMPARE(text.count("Désignation des prestations"), 2);
    QVERIFY(text.contains("Page 1/2") && text.contains("Page 2/2"));
}

QTEST_MAIN(TestReportsEngine)
#include "test_reports_engine.moc"
