// Every shipped catalogue statement run over a folder with invoices, a credit note, vouchers,
// payments and an operation: no refused query, no warning, and the expected figures.
#include <QDirIterator>
#include <QtTest>

#include "core/format.h"
#include "reportfixture.h"
#include "reports/allreports_data.h"
#include "reports/catalogue.h"
#include "reports/run.h"

using namespace nav;
using namespace nav::report;

class TestReportsStatements : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void statements_data();
    void statements();
    void filters();
    void documents_data();
    void documents();
    void catalogueFrame();

private:
    QStringList run(const QString& entry, const CatalogueParams& p, int* pages = nullptr);
    // One session serves every test function. initTestCase builds it, so the tests depend on that
    // data and on the order of the inserts.
    std::unique_ptr<test::ReportSession> s_;
};

void TestReportsStatements::initTestCase() {
    s_ = std::make_unique<test::ReportSession>();
    // Added to the base data: client 502 with invoice 905 (400 + 76 VAT = 476), and credit note
    // 906 (100 + 19), which the journal shows as -119,00.
    s_->references();
    s_->invoice(900);
    s_->exec("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, MOUVEMENT) VALUES (502, 1, 'C002', 'Ciment du Nord', 0)");
    s_->exec("INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE, MHT, MTVA, TIMBRE) VALUES (905, 13, 502, '2024-06-10', 400, 76, 0)");
    s_->exec("INSERT INTO DETAILBL (BL, PRODUIT, QTE, PUHT) VALUES (905, 801, 4, 100)");
    s_->exec("INSERT INTO RL (CODE, NUMERO, CLIENT, OPDATE, MHT, TVA, DEBOURS) VALUES (906, 1, 502, '2024-06-20', 100, 19, 0)");
    // Charge voucher 907: its totals come from its one line (1 000 of charge 950, VAT 19 %: 190),
    // 1 190,00 with taxes.
    s_->exec("INSERT INTO BEC (CODE, NUMERO, OPDATE, FOURNISSEUR, FACTURE, NOTVA) "
             "VALUES (907, 0, '2024-05-02', 501, 'FC-77', 0)");
    // Payment 908 settles 675 of document 900. With the invoice total of 1 350, this leaves the
    // 675,00 balance shown for the first client; 476 - 119 = 357 for client 502 gives the 1 032,00
    // total.
    s_->exec("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, CAISSE, MONTANT, OBSERVATION) "
             "VALUES (908, 0, 0, 500, '2024-04-10', 2147483646, 675, 'Premier versement')");
    s_->exec("INSERT INTO DETAILS_C (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (908, 4, 900, 1, 675)");
    s_->exec("INSERT INTO DIVERS (LINE, OPDATE, LIBELLE, MONTANT, NATURE, ORIGINE) "
             "VALUES (909, '2024-04-11', 'Fournitures de bureau', 35.5, 0, 2147483646)");
    // One of the invoice's lines taken back (the folder copies its service and price).
    s_->exec("INSERT INTO DETAILSRL (PARENT, BL, NL, QTE) SELECT 906, 905, NAUTO, 1 FROM DETAILBL WHERE BL = 905");
    s_->exec("INSERT INTO DETAILSBEC (BEC, CHARGE, QTE, PUHT) VALUES (907, 950, 1, 1000)");
    // Supplier payment 910 is linked through DETAILS_F to the BED vouchers of document 900 for
    // 200, the amount the supplier order prints.
    s_->exec("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, CAISSE, MONTANT, CHARGE) "
             "VALUES (910, 1, 0, 501, '2024-04-12', 2147483646, -200, 950)");
    s_->exec("INSERT INTO DETAILS_F (PARENT, DOCUMENT, NUMERO, MONTANT) "
             "SELECT 910, 2, CODE, 200 FROM BED WHERE DOCUMENT = 900");
    // The symbol appears in the amounts written in words, e.g. "Cent Dix Neuf DA"; cleanupTestCase
    // clears it again.
    nav::session().currencySymbol = "DA";
}

void TestReportsStatements::cleanupTestCase() {
    s_.reset();
    nav::session().currencySymbol = "";
}

QStringList TestReportsStatements::run(const QString& entry, const CatalogueParams& p, int* pages) {
    const QString xfr = QString::fromStdString(test::programDir()) + "Impressions/" + entry + ".xfr";
    // The folder is the .xfr path without its four-character extension.
    const QString folder = xfr.left(xfr.size() - 4);
    const QStringList templates = ReportFiles(folder, ".fr3");
    // Any template count other than one comes back as a single diagnostic string, so the caller's
    // contains checks fail and print it.
    if (templates.size() != 1) return {"template count " + QString::number(templates.size())};
    TfrDM fr(*s_->dm);
    QStringList texts;
    // The preview hook replaces display: it gathers every page's text and, if asked, the page
    // count.
    fr.preview = [&](ReportRunData& rd) {
        for (int i = 0; i < int(rd.prepared.pages.size()); ++i) texts << rd.prepared.pageTexts(i);
        if (pages) *pages = int(rd.prepared.pages.size());
    };
    const EntryDefinition def = ReadEntryDefinition(xfr.toStdString());
    fr.RunCatalogue(folder, templates.first(), ReportAction::Preview, p, false, def.procedure);
    return texts;
}

void TestReportsStatements::statements_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("expected");
    // The period total is 1 350 + 476 - 119 = 1 707.
    QTest::newRow("journal") << "001-Ventes/001-Journal des ventes"
                             << QStringList{"Journal des ventes", "Du 01/01/2024 au 31/12/2024", "F. 12 ter/2024",
                                            "Société Maritime d'Oran", "1 350,00", "A. 1/2024", "-119,00",
                                            "Mois de 03/2024", "Total de la période (3 documents)", "1 707,00"};
    QTest::newRow("services") << "001-Ventes/002-Prestations vendues par famille"
                              << QStringList{"Transit et dédouanement", "Manutention portuaire", "500,00", "400,00",
                                             "900,00"};
    // Collected VAT 190 + 76 - 19 = 247; voucher FC-77's deductible 190 leaves 57 to pay.
    QTest::newRow("vat") << "001-Ventes/003-TVA collectée et déductible"
                         << QStringList{"TVA collectée (ventes)", "190,00", "76,00", "-19,00", "247,00", "FC-77",
                                        "TVA à payer", "57,00"};
    QTest::newRow("balances") << "002-Tiers/001-Soldes clients et créances échues"
                              << QStringList{"Situation au 31/12/2024", "Société Maritime d'Oran", "675,00",
                                             "Ciment du Nord", "357,00", "Total (2 clients)", "1 032,00"};
    QTest::newRow("debts") << "002-Tiers/002-Dettes fournisseurs"
                           << QStringList{"F001 - Entrepôts du Sud", "Facture n° 1", "FC-77", "Dette envers Entrepôts du Sud",
                                          "1 190,00"};
    QTest::newRow("disbursements") << "003-Débours/001-Débours par répertoire"
                                   << QStringList{"Répertoire 1/2024/Oran - Société Maritime d'Oran", "FA-2024-310",
                                                  "Frais de magasinage", "12 ter/2024", "200,00"};
    QTest::newRow("cash") << "004-Trésorerie/001-Journal de caisse et de banque"
                          << QStringList{"Caisse", "Règlement client", "Premier versement", "675,00", "Charge",
                                         "Fournitures de bureau", "35,50"};
}

void TestReportsStatements::statements() {
    QFETCH(QString, entry);
    QFETCH(QStringList, expected);
    // Messages are cleared first, so the check after the run sees only this statement's warnings.
    s_->host->messages.clear();
    CatalogueFilters f;
    f.start = Date::fromYmd(2024, 1, 1);
    f.end = Date::fromYmd(2024, 12, 31);
    const QStringList texts = run(entry, MakeCatalogueParams(f));
    QVERIFY2(s_->host->messages.empty(), s_->host->allMessages().c_str());
    const QString all = texts.join('\n');
    for (const QString& e : expected) QVERIFY2(all.contains(e), qPrintable(e + "\n---\n" + all));
    // A run must leave the Events table empty.
    QCOMPARE(s_->dm->Events.recordCount(), 0);
}

void TestReportsStatements::filters() {
    // The client filter keeps its section: only that client's documents.
    CatalogueFilters f;
    f.start = Date::fromYmd(2024, 1, 1);
    f.end = Date::fromYmd(2024, 12, 31);
    f.client = 502;
    QString all = run("001-Ventes/001-Journal des ventes", MakeCatalogueParams(f)).join('\n');
    QVERIFY2(all.contains("Ciment du Nord") && !all.contains("Société Maritime"), qPrintable(all));
    QVERIFY(all.contains("Client : Ciment du Nord"));
    // Credit notes left out.
    f.avoirs = false;
    all = run("001-Ventes/001-Journal des ventes", MakeCatalogueParams(f)).join('\n');
    QVERIFY(!all.contains("A. 1/2024") && all.contains("F. 13/2024"));
    // Neither cash nor credit sales: no invoice either.
    f.comptant = f.aTerme = false;
    f.avoirs = true;
    all = run("001-Ventes/001-Journal des ventes", MakeCatalogueParams(f)).join('\n');
    QVERIFY(!all.contains("F. 13/2024") && all.contains("A. 1/2024"));
    QVERIFY2(s_->host->messages.empty(), s_->host->allMessages().c_str());
}

void TestReportsStatements::documents_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("credit note") << "Reports/Avoirs" << "RL" << "SELECT * FROM RL WHERE CODE=906"
                                 << QStringList{"AVOIR N° 1/2024", "Ciment du Nord", "Manutention portuaire", "13/2024",
                                                "119,00", "Cent Dix Neuf DA"};
    QTest::newRow("disbursement voucher") << "Reports/BED" << "BE" << "SELECT * FROM BED WHERE DOCUMENT=900"
                                          << QStringList{"BON DE DÉBOURS N° 1/2024", "Entrepôts du Sud", "Frais de magasinage",
                                                         "200,00", "Deux Cent DA", "Facturé : 12 ter/2024", "1/2024/Oran"};
    QTest::newRow("charge voucher") << "Reports/BEC" << "BE" << "SELECT * FROM BEC WHERE CODE=907"
                                    << QStringList{"BON DE CHARGES N° 1/2024", "FC-77", "MAG", "1 190,00",
                                                   "Mille Cent Quatre-vingt-dix DA"};
    QTest::newRow("client receipt") << QString::fromUtf8("Reports/Clients/Règlements") << QString::fromUtf8("Règlements")
                                    << "SELECT * FROM PAYMENT WHERE CODE=908"
                                    << QStringList{"REÇU DE PAIEMENT N° 1/2024", "Six Cent Soixante Quinze DA", "F.",
                                                   "12 ter/2024", "675,00", "Société Maritime d'Oran"};
    QTest::newRow("supplier order") << QString::fromUtf8("Reports/Fournisseurs/Règlements") << QString::fromUtf8("Règlements")
                                    << "SELECT * FROM PAYMENT WHERE CODE=910"
                                    << QStringList{"ORDRE DE PAIEMENT N° 1/2024", "Deux Cent DA", "Règlement pour compte",
                                                   "FA-2024-310", "Entrepôts du Sud"};
    QTest::newRow("directory") << QString::fromUtf8("Reports/Répertoires") << "REPERTOIRE"
                               << "SELECT * FROM REPERTOIRE WHERE CODE=700"
                               << QStringList{"RÉPERTOIRE N° 1/2024/Oran", "MV Tassili", "FA-2024-310",
                                              "12 ter/2024", "1 350,00", "Importation"};
}

void TestReportsStatements::documents() {
    QFETCH(QString, folder);
    QFETCH(QString, dataset);
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    s_->host->messages.clear();
    // Each row's SQL selects the one document to print, and it must not be empty before the run.
    Query doc(&s_->dm->CCE(), sql.toStdString());
    doc.open();
    QVERIFY(!doc.isEmpty());
    const QString dir = QString::fromStdString(test::programDir()) + folder;
    const QStringList templates = ReportFiles(dir, ".fr3");
    QCOMPARE(templates.size(), 1);
    TfrDM fr(*s_->dm);
    // The open query is handed to the report under the dataset name its template expects.
    fr.SetReportDocument(&doc, dataset);
    QStringList texts;
    fr.preview = [&](ReportRunData& rd) {
        for (int i = 0; i < int(rd.prepared.pages.size()); ++i) texts << rd.prepared.pageTexts(i);
    };
    QVERIFY(fr.RunDocument(dir, templates.first(), ReportAction::Preview));
    QVERIFY2(s_->host->messages.empty(), s_->host->allMessages().c_str());
    const QString all = texts.join('\n');
    for (const QString& e : expected) QVERIFY2(all.contains(e), qPrintable(e + "\n---\n" + all));
}

void TestReportsStatements::catalogueFrame() {
    // The catalogue window's frame, driven alone: the entry of Imprimante, a client filter, print.
    TDM& dm = *s_->dm;
    s_->host->messages.clear();
    // The entry is a new Imprimante row holding the .xfr path and the rights string "0100", which
    // OpenEntry reads back.
    if (!dm.Imprimante.active()) dm.Imprimante.open();
    const std::string xfr = test::programDir() + "Impressions/001-Ventes/001-Journal des ventes.xfr";
    dm.Imprimante.appendRow({Value(xfr), Value("0100")});
    TAllReportsDM frame(dm);
    frame.OpenEntry();
    QCOMPARE(frame.entryCaption(), QString("Journal des ventes"));
    QCOMPARE(frame.rights(), std::string("0100"));
    QVERIFY(frame.definition().has("CLIENT") && frame.definition().hasStart());
    QCOMPARE(frame.templates(), QStringList{"Journal des ventes"});
    QCOMPARE(frame.checkedQueries("Journal des ventes"), (QStringList{"VENTES", "?CRITERES"}));
    // The first lookup is expected to be CLIENT, and its rows must list client 502.
    const auto& client = TAllReportsDM::lookups().front();
    QCOMPARE(QString(client.keyword), QString("CLIENT"));
    bool listed = false;
    for (const auto& [code, text] : frame.lookupRows(client)) listed = listed || (code == 502 && text.startsWith("Ciment du Nord"));
    QVERIFY(listed);
    frame.setFilter("CLIENT", 502);
    QStringList texts;
    // Only the first page's text is kept.
    frame.fr.preview = [&](ReportRunData& rd) { texts = rd.prepared.pageTexts(0); };
    CatalogueFilters f;
    f.start = Date::fromYmd(2024, 1, 1);
    f.end = Date::fromYmd(2024, 12, 31);
    QVERIFY(frame.Imprimer("Journal des ventes", f));
    QVERIFY2(s_->host->messages.empty(), s_->host->allMessages().c_str());
    QVERIFY(texts.contains("Ciment du Nord") && !texts.contains("Société Maritime d'Oran"));
    // A start after the end makes Imprimer throw with this message instead of printing.
    f.start = Date::fromYmd(2025, 1, 1);
    try {
        frame.Imprimer("Journal des ventes", f);
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString::fromUtf8("La date de début doit être inférieure ou égale à celle de la fin"));
    }
    // An empty template name also throws.
    QVERIFY_EXCEPTION_THROWN(frame.Imprimer("", f), std::runtime_error);
    // Imprimante is closed so later code does not see the row added here.
    dm.Imprimante.close();
}

QTEST_MAIN(TestReportsStatements)
#include "test_reports_statements.moc"
