// The report run over a real folder: the shipped invoice template to a PDF read back, the
// run's parameter record and temporary views, and every input that can go wrong.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/format.h"
#include "reportfixture.h"
#include "reports/run.h"

using namespace nav;
using namespace nav::report;

namespace {

// Creates or truncates the file and writes the text as UTF-8; a failed open is recorded as a test
// failure.
void write(const QString& file, const QString& text) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// The title reads the run's parameter record (`Events."CODE"`) and the document registered as
// "Facture"; the rows come from the GOOD query the run loads from its .sql file.
const char* kSmallTemplate = R"(<report name="T"><page/>
  <band type="title" height="10"><text width="150" height="5">Run [Events."CODE"] [Facture."NUMERO"]</text></band>
  <data dataset="GOOD"><band type="row" height="5"><text width="100" height="5">Ligne [GOOD."CODE"]</text></band></data>
  </report>)";

}  // namespace

// `init` and `cleanup` give each test a fresh database fixture. `dir_` lives as long as the test
// object, so each test writes into its own subfolder.
class TestReportsRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void invoiceToPdf();
    void longInvoiceBreaksPages();
    void viewsAndParameterRecord();
    void badInputs();
    void viewThatCannotBeDropped();
    void catalogueRun();
    void catalogueProcedure();

private:
    bool runInvoice(int code, const QString& pdf);
    std::unique_ptr<test::ReportSession> s_;
    // The open document query handed to `SetReportDocument`. `cleanup` resets it before `s_`,
    // since it was built on the fixture's connection.
    std::unique_ptr<Query> doc_;
    QTemporaryDir dir_;
};

void TestReportsRun::init() {
    s_ = std::make_unique<test::ReportSession>();
    QVERIFY(session().sessionOpen);
    s_->references();
    nav::session().currencySymbol = "DA";
}

void TestReportsRun::cleanup() {
    doc_.reset();
    s_.reset();
    nav::session().currencySymbol = "";
}

// Opens the BL row `code` and registers it as "Facture", then runs the shipped Facture template in
// preview. The preview callback writes the PDF and checks, while the run is still live, that its
// LIGNESFACTURE view and its Events record both exist. The result is false if preview never ran or
// the write failed.
bool TestReportsRun::runInvoice(int code, const QString& pdf) {
    doc_ = std::make_unique<Query>(&s_->dm->CCE(), "SELECT * FROM BL WHERE CODE=" + std::to_string(code));
    doc_->open();
    TfrDM fr(*s_->dm);
    fr.SetReportDocument(doc_.get(), "Facture");
    bool shown = false;
    fr.preview = [&](ReportRunData& rd) {
        shown = WritePdf(rd.prepared, pdf);
        // While the report shows: its view and its parameter record exist.
        QCOMPARE(s_->count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='LIGNESFACTURE" +
                           fr.ViewSuffix() + "'"),
                 int64_t(1));
        QVERIFY(s_->dm->Events.locate("CODE", Value(fr.runCode())));
    };
    fr.RunDocument(QString::fromStdString(test::programDir()) + "Reports/Facture", "Facture", ReportAction::Preview);
    // To look at the pages: NAVETTE_REPORT_OUT=/some/folder
    if (qEnvironmentVariableIsSet("NAVETTE_REPORT_OUT"))
        QFile::copy(pdf, qEnvironmentVariable("NAVETTE_REPORT_OUT") + "/" + QFileInfo(pdf).fileName());
    return shown;
}

// After the run, every LIGNESFACTURE view is dropped and Events is empty again.
void TestReportsRun::invoiceToPdf() {
    s_->invoice(900);
    const QString pdf = dir_.filePath("facture.pdf");
    QVERIFY(runInvoice(900, pdf));
    QVERIFY2(s_->host->messages.empty(), s_->host->allMessages().c_str());
    const QString text = test::PdfText(pdf);
    for (const char* expected :
         {"FACTURE N° 12 ter/2024", "Société Maritime d'Oran", "12 rue du Port, Oran", "Transit Atlas SARL",
          "NIF : 001216001234567", "Transit et dédouanement", "Ligne 2", "Frais de magasinage", "Entrepôts du Sud",
          "1 350,00", "Mille Trois Cent Cinquante DA", "Total TTC", "Page 1/1", "MV Tassili", "05/04/2024", "675,00"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(QString::fromUtf8(expected) + "\n" + text));
    // Nothing left behind.
    QCOMPARE(s_->count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'LIGNESFACTURE'"),
             int64_t(0));
    QCOMPARE(s_->dm->Events.recordCount(), 0);
}

// With 45 lines the invoice spreads over two pages. The lines' header prints once per page, and
// the company name twice per page.
void TestReportsRun::longInvoiceBreaksPages() {
    s_->invoice(901, 45);
    const QString pdf = dir_.filePath("longue.pdf");
    QVERIFY(runInvoice(901, pdf));
    const QString text = test::PdfText(pdf);
    QVERIFY2(text.contains("Page 1/2") && text.contains("Page 2/2"), qPrintable(text));
    QCOMPARE(text.count("Prestations"), 2);  // the lines' header, repeated
    QCOMPARE(text.count("Transit Atlas SARL"), 4);  // page header and footer of each page
    QVERIFY(text.contains("Ligne 45") && text.contains("Total TTC"));
}

// GOOD.sql reads V1, whose view file reads V2, so both views must be created for the run under
// names carrying the run's suffix. The check at the end, on names starting with "V1_" and "V2_",
// shows the suffix begins with an underscore.
void TestReportsRun::viewsAndParameterRecord() {
    // A query using a view that uses a view: both created for the run, both dropped after.
    const QString f = dir_.filePath("vues");
    QDir().mkpath(f);
    write(f + "/T.fr3", kSmallTemplate);
    write(f + "/T.qr", "GOOD\n");
    write(f + "/GOOD.sql", "select code from v1? where code=:code");
    write(f + "/V1.View", "create view v1#? as select code from v2?");
    write(f + "/V2.View", "create view v2#? as select code from bl");
    s_->invoice(902);
    doc_ = std::make_unique<Query>(&s_->dm->CCE(), "SELECT * FROM BL WHERE CODE=902");
    doc_->open();
    TfrDM fr(*s_->dm);
    fr.SetReportDocument(doc_.get(), "Facture");
    QStringList texts;
    int64_t code = 0, viewsDuringRun = 0;
    fr.preview = [&](ReportRunData& rd) {
        texts = rd.prepared.pageTexts(0);
        code = fr.runCode();
        viewsDuringRun = s_->count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('V1" +
                                   fr.ViewSuffix() + "', 'V2" + fr.ViewSuffix() + "')");
    };
    // "t" finds T.fr3 and T.qr.
    QVERIFY(fr.RunDocument(f, "t", ReportAction::Preview));  // names without regard to case
    QVERIFY2(s_->host->messages.empty(), s_->host->allMessages().c_str());
    QCOMPARE(viewsDuringRun, int64_t(2));
    // The title's first number is the run's own code from Events; 12 is the NUMERO of invoice 902.
    // "Ligne 902" comes from GOOD's `:code`, bound to the document's CODE.
    QCOMPARE(texts, (QStringList{QString("Run %1 12").arg(code), "Ligne 902"}));
    // The run's number came from NEXT_ID(1000): the next one is further on.
    QVERIFY(s_->dm->NextId(1000) > code);
    QCOMPARE(s_->count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'V1_' OR "
                       "RDB$RELATION_NAME STARTING WITH 'V2_'"),
             int64_t(0));
    QCOMPARE(s_->dm->Events.recordCount(), 0);
}

// T.qr lists four queries. BAD fails in the database, MISSING has no file, USESVIEW names a view
// that has no .View file, and GOOD works. Each failure becomes a message and the run carries on,
// so GOOD's row still prints. The database message is followed by a carriage return and the
// statement with `:code` expanded to 903.
void TestReportsRun::badInputs() {
    const QString f = dir_.filePath("mauvais");
    QDir().mkpath(f);
    write(f + "/T.fr3", kSmallTemplate);
    write(f + "/T.qr", "BAD\nMISSING\nGOOD\nUSESVIEW\n");
    write(f + "/BAD.sql", "select * from nowhere_table where code=:code");
    write(f + "/GOOD.sql", "select code from bl where code=:code");
    write(f + "/USESVIEW.sql", "select * from absentview?");
    s_->invoice(903);
    doc_ = std::make_unique<Query>(&s_->dm->CCE(), "SELECT * FROM BL WHERE CODE=903");
    doc_->open();
    TfrDM fr(*s_->dm);
    fr.SetReportDocument(doc_.get(), "Facture");
    QStringList texts;
    fr.preview = [&](ReportRunData& rd) { texts = rd.prepared.pageTexts(0); };
    QVERIFY(fr.RunDocument(f, "T", ReportAction::Preview));
    const std::string all = s_->host->allMessages();
    // The database's text, a carriage return, then the expanded statement.
    QVERIFY2(all.find("NOWHERE_TABLE") != std::string::npos &&
                 all.find("\rSELECT * FROM NOWHERE_TABLE WHERE CODE=903") != std::string::npos,
             all.c_str());
    QVERIFY2(all.find("\"MISSING.sql\" est introuvable") != std::string::npos, all.c_str());
    QVERIFY2(all.find("\"ABSENTVIEW.View\" n'existe pas") != std::string::npos, all.c_str());
    QVERIFY(texts.contains("Ligne 903"));  // the run went on
    QCOMPARE(s_->dm->Events.recordCount(), 0);

    // A template that does not parse: its file and line; nothing left behind.
    s_->host->messages.clear();
    write(f + "/Casse.fr3", "<report>\n<page/>\n<band type=\"row\"/>\n</report>");
    QVERIFY(!fr.RunDocument(f, "Casse", ReportAction::Preview));
    QVERIFY2(s_->host->allMessages().find("\"Casse.fr3\" ne peut pas être lu, ligne 3") != std::string::npos,
             s_->host->allMessages().c_str());
    QCOMPARE(s_->dm->Events.recordCount(), 0);
    // A script error: the message names the template and the line.
    s_->host->messages.clear();
    write(f + "/Script.fr3", "<report><page/>\n<band type=\"title\" height=\"5\">\n<text width=\"9\" height=\"5\">[nope(]</text></band></report>");
    QVERIFY(!fr.RunDocument(f, "Script", ReportAction::Preview));
    QVERIFY2(s_->host->allMessages().find("\"Script.fr3\", ligne 3") != std::string::npos, s_->host->allMessages().c_str());
    // No template chosen.
    s_->host->messages.clear();
    // An empty template name stops the run with exactly one message.
    QVERIFY(!fr.RunDocument(f, "", ReportAction::Preview));
    QCOMPARE(s_->host->messages, std::vector<std::string>{"Aucun état n'a été detecté."});
    QCOMPARE(s_->dm->Events.recordCount(), 0);
}

// During preview another view, PINNED, comes to depend on the run's KEEP view, so the view cannot
// be dropped afterwards. The view stays, and so does its Events record.
void TestReportsRun::viewThatCannotBeDropped() {
    const QString f = dir_.filePath("garde");
    QDir().mkpath(f);
    write(f + "/T.fr3", "<report><page/></report>");
    write(f + "/T.qr", "Q\n");
    write(f + "/Q.sql", "select * from keep?");
    write(f + "/KEEP.View", "create view keep#? as select code from bl");
    TfrDM fr(*s_->dm);
    std::string suffix;
    fr.preview = [&](ReportRunData&) {
        suffix = fr.ViewSuffix();
        // Another object comes to depend on the run's view: it cannot be dropped.
        s_->exec("CREATE VIEW PINNED AS SELECT * FROM KEEP" + suffix);
    };
    QVERIFY(fr.RunDocument(f, "T", ReportAction::Preview));
    QCOMPARE(s_->count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='KEEP" + suffix + "'"), int64_t(1));
    QCOMPARE(s_->dm->Events.recordCount(), 1);  // kept with its view
    // The next run gets another number, hence other view names.
    fr.preview = [&](ReportRunData&) { QVERIFY(fr.ViewSuffix() != suffix); };
    QVERIFY(fr.RunDocument(f, "T", ReportAction::Preview));
    QCOMPARE(s_->dm->Events.recordCount(), 1);
}

void TestReportsRun::catalogueRun() {
    const QString f = dir_.filePath("catalogue");
    QDir().mkpath(f);
    QDir().mkpath(dir_.filePath("prog/Queries"));
    QDir().mkpath(dir_.filePath("prog/Vues"));
    write(f + "/J.fr3", R"(<report><page/><data dataset="Ventes mensuelles"><band type="row" height="5">
      <text width="100" height="5">["Ventes mensuelles"."NUMERO"] ["Ventes mensuelles"."RSOUNOM"]</text></band></data>
      <data dataset="Clients"><band type="row" height="5"><text width="100" height="5">[Clients."PRINCIPAL"]</text></band></data></report>)");
    write(f + "/J.qr", "VENTES\n?CLIENTS\n");
    write(f + "/VENTES.sql",
          "select b.numero, c.rsounom from factures? b join clients c on c.code=b.client\nwhere\n"
          "!CLIENT b.client=:client !CLIENT\n\nalias ventes mensuelles\n");
    write(dir_.filePath("prog/Queries/CLIENTS.sql"), "select principal from clients where code=:client");
    write(dir_.filePath("prog/Vues/FACTURES.View"),
          "create view factures#? as select * from bl where opdate between :debut and :fin");
    s_->invoice(904);
    session().programDir = dir_.filePath("prog/").toStdString();
    TfrDM fr(*s_->dm);
    QStringList texts;
    fr.preview = [&](ReportRunData& rd) { texts = rd.prepared.pageTexts(0); };
    // CLIENT fills `:client`; the test's results show that DATEDEBUT and DATEFIN fill the view's
    // `:debut` and `:fin`.
    CatalogueParams p{{"CLIENT", Value(500)},
                      {"DATEDEBUT", Value(Date::fromYmd(2024, 1, 1))},
                      {"DATEFIN", Value(Date::fromYmd(2024, 12, 31))}};
    QVERIFY2(fr.RunCatalogue(f, "J", ReportAction::Preview, p), s_->host->allMessages().c_str());
    QVERIFY2(s_->host->messages.empty(), s_->host->allMessages().c_str());
    QCOMPARE(texts, (QStringList{"12 Société Maritime d'Oran", "C001"}));
    // Outside the period: no row.
    p["DATEDEBUT"] = Value(Date::fromYmd(2025, 1, 1));
    p["DATEFIN"] = Value(Date::fromYmd(2025, 12, 31));
    QVERIFY(fr.RunCatalogue(f, "J", ReportAction::Preview, p));
    QCOMPARE(texts, QStringList{"C001"});
}

// The procedure takes CLIENT, DEBUT, REF, AVOIR and AUTRE; the parameters give CLIENT, DATEDEBUT
// and AVOIR. The row ends " 500 01/02/2024 8": DEBUT took DATEDEBUT, and AVOIR 1 plus
// COALESCE(AUTRE, 7) gives 1 + 7 = 8, so AUTRE arrived null. The lowercase name "prepare_etat" is
// accepted.
void TestReportsRun::catalogueProcedure() {
    // The procedure named by the entry runs before the report with the parameters it has.
    s_->exec("CREATE TABLE NOTES (REF INTEGER, CLIENT INTEGER, DEBUT TIMESTAMP, AVOIR INTEGER)");
    s_->exec("CREATE PROCEDURE PREPARE_ETAT (CLIENT INTEGER, DEBUT TIMESTAMP, REF INTEGER, AVOIR INTEGER, AUTRE INTEGER) "
             "AS BEGIN INSERT INTO NOTES VALUES (:REF, :CLIENT, :DEBUT, COALESCE(:AVOIR, 0) + COALESCE(:AUTRE, 7)); END");
    const QString f = dir_.filePath("procedure");
    QDir().mkpath(f);
    write(f + "/P.fr3", "<report><page/><data dataset=\"Notes\"><band type=\"row\" height=\"5\">"
                        "<text width=\"90\" height=\"5\">[Notes.\"REF\"] [Notes.\"CLIENT\"] [Notes.\"DEBUT\"] [Notes.\"AVOIR\"]</text>"
                        "</band></data></report>");
    write(f + "/P.qr", "NOTES\n");
    write(f + "/NOTES.sql", "select * from notes");
    TfrDM fr(*s_->dm);
    QStringList texts;
    fr.preview = [&](ReportRunData& rd) { texts = rd.prepared.pageTexts(0); };
    CatalogueParams p{{"CLIENT", Value(500)}, {"DATEDEBUT", Value(Date::fromYmd(2024, 2, 1))}, {"AVOIR", Value(1.0)}};
    QVERIFY(fr.RunCatalogue(f, "P", ReportAction::Preview, p, false, "prepare_etat"));
    QVERIFY2(s_->host->messages.empty(), s_->host->allMessages().c_str());
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].endsWith(" 500 01/02/2024 8"), qPrintable(texts[0]));  // REF is the run's number
    // A name that is not one is refused, and the report still runs.
    QVERIFY(fr.RunCatalogue(f, "P", ReportAction::Preview, p, false, "X; DROP TABLE NOTES"));
    QVERIFY(s_->host->allMessages().find("n'est pas valable") != std::string::npos);
    QCOMPARE(s_->count("SELECT COUNT(*) FROM NOTES"), int64_t(1));
}

QTEST_MAIN(TestReportsRun)
#include "test_reports_run.moc"
