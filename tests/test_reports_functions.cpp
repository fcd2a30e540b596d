// The report function library: every function registered with its declaration and
// description, and what each one answers, the ones reading the folder over a real folder.
#include <QtTest>

#include "core/format.h"
#include "reportfixture.h"
#include "reports/engine.h"
#include "reports/functions.h"

using namespace nav;

// `initTestCase` builds a single database fixture that all slots share; `cleanupTestCase` drops it
// and clears the currency symbol.
class TestReportsFunctions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void registration();
    void results_data();
    void results();
    void fromScripts();

private:
    std::unique_ptr<test::ReportSession> s_;
};

// These rows feed expected results: currency 610 gives Devise(610) = "€", charge 951 gives
// REF_C(951) = "/ABC", tariff 1 of product 800 gives PrixProduit = 1500, and the company's place
// gives "Oran". The three datasets are refreshed after the direct SQL so the library's lookups see
// the new rows.
void TestReportsFunctions::initTestCase() {
    s_ = std::make_unique<test::ReportSession>();
    s_->references();
    s_->invoice(900);
    s_->exec("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (610, 3, 'EUR', '€')");
    s_->exec("INSERT INTO CHARGES (CODE, REF, D, TVA) VALUES (951, 'ABC', 'Frais ABC', 0)");
    s_->exec("INSERT INTO PRIXPRODUITS (TARIF, PRODUIT, NATURE, VALEUR) VALUES (1, 800, 1, 1500)");
    s_->exec("UPDATE ENTREPRISE SET LIEUFACTLIV = 'Oran'");
    for (DataSet* d : std::initializer_list<DataSet*>{&s_->dm->Entreprise, &s_->dm->GC, &s_->dm->Charges})
        s_->dm->RefreshQuery(*d);
    nav::session().currencySymbol = "DA";
}

void TestReportsFunctions::cleanupTestCase() {
    s_.reset();
    nav::session().currencySymbol = "";
}

// The order is fixed: indices 0, 8, 19 and 24 name set declarations. The 27 descriptions include a
// heading line at index 0, so they do not line up one-for-one with the 25 functions.
void TestReportsFunctions::registration() {
    const auto& f = Tfszelva::functions();
    QCOMPARE(int(f.size()), 25);
    QCOMPARE(QString(f[0].declaration), QString("function ToLetters(i: double): String"));
    QCOMPARE(QString(f[8].declaration), QString("function SuffixeFacture(F: Extended): String"));
    QCOMPARE(QString(f[19].declaration), QString("function PrixProduit(Produit, Tarif: Integer): double"));
    QCOMPARE(QString(f[24].declaration), QString("function SoftwareCompany: String"));
    QCOMPARE(QString(Tfszelva::category()), QString("ctZelva"));
    const auto& d = Tfszelva::descriptions();
    QCOMPARE(int(d.size()), 27);
    QCOMPARE(QString::fromStdString(d[0]), QString("======== zelva, QX================"));
    QCOMPARE(QString::fromStdString(d[2]), QString::fromUtf8("REP=Affiche le n° de répertoire \"I\""));
    QCOMPARE(QString::fromStdString(d[19]), QString::fromUtf8("DEVISE=Affiche le symbôle monétaire d'une devise quelconque"));
    // Every function but Place has its description; Consommation_BL has one but no function.
    for (const auto& fn : f)
        QCOMPARE(Tfszelva::descriptionOf(fn.name).empty(), std::string(fn.name) == "Place");
    QVERIFY(!Tfszelva::descriptionOf("Consommation_BL").empty());
}

// Each row is a call as written in a template and the text it must print. Zero, out-of-range or
// unknown codes expect an empty result.
void TestReportsFunctions::results_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    const std::pair<const char*, const char*> rows[] = {
        {"ToLetters(1250.5)", "Mille Deux Cent Cinquante DA, Cinquante Centimes"},
        {"Millier(1234567.125)", "1 234 567,13 DA"},
        {"NumeralGroup(1234.5)", "1 234,50 "},
        {"Suffixe(1)", "bis"},
        {"Suffixe(2)", "ter"},
        {"Suffixe(3)", ""},
        {"SuffixeFacture(1020)", "Bis"},
        {"SuffixeFacture(29)", "Bis"},
        {"SuffixeFacture(35)", "Ter"},
        {"SuffixeFacture(10)", ""},
        {"SuffixeFacture(1040)", ""},
        {"SlashNumber(0)", ""},
        {"SlashNumber(1234500.2024)", "12345/2024"},
        {"SlashNumber(1234501.2024)", "12345/2024/EXP"},
        {"SecureDiv(5, 0)", "0"},
        {"SecureDiv(5, 2)", "2,50"},
        {"AddZero(7, 3)", "007"},
        {"AddZero(1234, 2)", "1234"},
        {"Delai(0)", " jour(s)"},
        {"Delai(1)", " Mois"},
        {"Delai(2)", ""},
        {"OperationClient(3)", "Règlement"},
        {"OperationClient(2)", "Avance commerciale"},
        {"OperationClient(5)", "Avoir"},
        {"OperationClient(9)", ""},
        {"DocumentClient(4)", "F."},
        {"DocumentClient(3)", "BL, vente en détail"},
        {"OperationFournisseur(7)", "Règlement"},
        {"DocumentFournisseur(2)", "Règlement pour compte"},
        {"NatureOperation(4)", "Salaire"},
        {"NatureOperation(5)", ""},
        {"Devise(610)", "€"},
        {"Devise(99999)", ""},
        {"REP(700)", "1/2024/Oran"},
        {"REP(0)", ""},
        {"REF_C(951)", "/ABC"},
        {"REF_C(0)", ""},
        {"REF_C(424242)", ""},
        {"FCX(900)", "12 ter/2024"},
        {"FCX(1)", ""},
        {"GetCaisse(2147483646)", "Caisse"},
        {"GetCaisse(5)", ""},
        {"PrixProduit(800, 1)", "1500"},
        {"AfficherDetteFournisseur()", "Non"},
        {"CurrentUser()", "Administrateur"},
        {"Place()", "Oran"},
        {"EstablishedBy()", "Administrateur"},
    };
    // The call itself names the row, so a failure shows which call; the expected text is decoded
    // as UTF-8 for its accented words.
    for (auto [c, r] : rows) QTest::addRow("%s", c) << QString(c) << QString::fromUtf8(r);
}

// BL 900 is opened and given as the active dataset, so functions that read the current document
// find it. The call runs inside a one-text template with `wrap="0"`, so the whole result stays in
// one line. `texts.value(0)` gives an empty string when nothing is printed, which matches the rows
// expecting "".
void TestReportsFunctions::results() {
    QFETCH(QString, call);
    QFETCH(QString, result);
    // Called as a template calls it, through the script engine.
    Query doc(&s_->dm->CCE(), "SELECT * FROM BL WHERE CODE=900");
    doc.open();
    Tfszelva lib(s_->dm.get());
    lib.activeDataSet = [&doc] { return &doc; };
    report::ReportData data;
    const report::Template t = report::ParseTemplate(
        ("<report><page/><band type=\"title\" height=\"8\"><text width=\"180\" height=\"8\" wrap=\"0\">[" + call +
         "]</text></band></report>")
            .toUtf8(),
        "/tmp/F.fr3");
    const QStringList texts = report::ReportEngine(t, data, &lib).prepare().pageTexts(0);
    QCOMPARE(texts.value(0), result);
}

// `call` reaches the library without the script engine. An unknown name throws
// `std::invalid_argument`, names match in any case, and FCX with no data module answers empty.
void TestReportsFunctions::fromScripts() {
    // Unknown functions are script errors; a library error inside a template names its line.
    Tfszelva lib(nullptr);
    QVERIFY_EXCEPTION_THROWN(lib.call("Nope", {}), std::invalid_argument);
    QCOMPARE(lib.call("suffixe", {Value(1)}).text(), std::string("bis"));  // any case
    QCOMPARE(lib.call("FCX", {Value(900)}).text(), std::string(""));       // no folder: empty
}

QTEST_MAIN(TestReportsFunctions)
#include "test_reports_functions.moc"
