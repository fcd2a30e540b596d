// The report catalogue without windows: the menu tree and its rights, entry definitions,
// the parameters of a run, the period helpers and the files of report folders.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "reports/catalogue.h"

using namespace nav;

namespace {

// Creates any missing parent folders first, so one call can lay out a nested catalogue path;
// QVERIFY here returns from this helper only, so a failed open is recorded but the calling test
// goes on.
void touch(const QString& file, const QByteArray& text = {}) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Walks the tree depth first, one line per node with two more spaces per level, so a whole menu
// compares as one string list.
QStringList flatten(const CatalogueNode& n, const QString& indent = {}) {
    QStringList out;
    for (const CatalogueNode& c : n.children) {
        // Only entries get their rights appended, which is how the expected lists tell a report
        // from a folder.
        out << indent + QString::fromStdString(c.caption + " " + c.key + (c.isEntry() ? " " + c.rights : ""));
        out << flatten(c, indent + "  ");
    }
    return out;
}

}  // namespace

// Every test reads the one tree that initTestCase writes, so a new file under root_ changes the
// expected menus of several tests at once.
class TestReportsCatalogue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuForTheAdministrator();
    void menuForAUser_data();
    void menuForAUser();
    void rightsDigits();
    void entryDefinitions();
    void runParameters();
    void periods();
    void templateFiles();

private:
    QTemporaryDir dir_;
    QString root_;
};

// The tree mixes .xfr reports with files that are not reports (notes.txt, readme.txt, x.txt), a
// Journal.fr3 in a folder named like a report, a folder holding no report, a folder whose name is
// only "-", a nested folder and a report at the top; the .xfr text lines are keywords, as
// entryDefinitions shows.
void TestReportsCatalogue::initTestCase() {
    root_ = dir_.filePath("Impressions");
    touch(root_ + "/01-Ventes/03-Journal des ventes.xfr", "DEBUT\nFIN\nCLIENT\n");
    touch(root_ + "/01-Ventes/03-Journal des ventes/Journal.fr3");
    touch(root_ + "/01-Ventes/04-Soldes clients.xfr", "FIN\n");
    touch(root_ + "/01-Ventes/notes.txt");
    touch(root_ + "/02-Vide/readme.txt");
    touch(root_ + "/05--/x.txt");
    touch(root_ + "/07-Trésorerie/01-Banques/02-Journal de caisse.xfr", "CAISSE\n");
    touch(root_ + "/09-Hors dossier.xfr");
}

void TestReportsCatalogue::menuForTheAdministrator() {
    CatalogueNode menu;
    // The expected 4 matches the four .xfr files laid out in initTestCase; 02-Vide is absent from
    // the list while "05--" appears as "- 005".
    QCOMPARE(BuildCatalogueMenu("", root_.toStdString(), menu, "", true), 4);
    // Keys pad every number to three digits, and a report lying directly in the catalogue
    // folder has its number alone: the form the users window writes.
    QCOMPARE(flatten(menu), (QStringList{"Ventes 001", "  Journal des ventes 001-003; 1111",
                                         "  Soldes clients 001-004; 1111", "- 005", "Trésorerie 007",
                                         "  Banques 007-001", "    Journal de caisse 007-001-002; 1111",
                                         "Hors dossier 009; 1111"}));
    QVERIFY(menu.children[0].children[0].file.ends_with("01-Ventes/03-Journal des ventes.xfr"));
}

// Each row pairs the user's permission text with the menu that text yields; "- 005" is present in
// every row, whatever is granted.
void TestReportsCatalogue::menuForAUser_data() {
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QStringList>("menu");
    QTest::newRow("001-003;0100 only") << "001-003;0100"
                                       << QStringList{"Ventes 001", "  Journal des ventes 001-003; 0100", "- 005"};
    // Rights 0000 drop Journal des ventes, and with Soldes clients not granted Ventes disappears
    // as well.
    QTest::newRow("0000 hides") << "001-003;0000\r\n007-001-002;1000"
                                << QStringList{"- 005", "Trésorerie 007", "  Banques 007-001",
                                               "    Journal de caisse 007-001-002; 1000"};
    // "1001-003" must not match the key 001-003, and 007-001-003 names no report, so nothing is
    // granted.
    QTest::newRow("a longer key does not count") << "1001-003;1111\r\n007-001-003;1111" << QStringList{"- 005"};
    // Permissions stored as rich text still yield both grants, with "\par" between them.
    QTest::newRow("rich text lines") << "{\\rtf1 001-004;1111\\par 001-003;0001}"
                                     << QStringList{"Ventes 001", "  Journal des ventes 001-003; 0001",
                                                    "  Soldes clients 001-004; 1111", "- 005"};
    // A report directly in the catalogue folder can be granted.
    QTest::newRow("top-level report") << "009;0001" << QStringList{"- 005", "Hors dossier 009; 0001"};
}

void TestReportsCatalogue::menuForAUser() {
    QFETCH(QString, permissions);
    QFETCH(QStringList, menu);
    CatalogueNode m;
    // The count is ignored here; false builds the menu for a user, not the administrator.
    BuildCatalogueMenu("", root_.toStdString(), m, permissions.toStdString(), false);
    QCOMPARE(flatten(m), menu);
}

void TestReportsCatalogue::rightsDigits() {
    // 0100: may print from the preview, not save, export or edit.
    const auto r = CatalogueRightsFlags::of("0100");
    QVERIFY(!r.saveAndExport && r.print && !r.edit);
    const auto all = CatalogueRightsFlags::of("1111");
    QVERIFY(all.saveAndExport && all.print && all.edit);
}

// Lines are trimmed, blank lines and CRLF endings are accepted, and the ">" line becomes the
// procedure, not a keyword.
void TestReportsCatalogue::entryDefinitions() {
    const QString f = dir_.filePath("def.xfr");
    touch(f, "CLIENT\r\n  FIN \n\n>SITUATION\nDEBUT-1\nVENTES\n");
    const EntryDefinition d = ReadEntryDefinition(f.toStdString());
    QCOMPARE(d.keywords, (std::set<std::string>{"CLIENT", "FIN", "DEBUT-1", "VENTES"}));
    QCOMPARE(d.procedure, std::string("SITUATION"));
    QVERIFY(d.hasStart() && d.hasPeriod());
    touch(f, "FIN\n");
    const EntryDefinition e = ReadEntryDefinition(f.toStdString());
    // A definition with FIN but no DEBUT line has a period but no start.
    QVERIFY(!e.hasStart() && e.hasPeriod());
    // A missing file gives an empty definition instead of an exception.
    QVERIFY(ReadEntryDefinition("/nowhere.xfr").keywords.empty());
}

// Fields left unset come out as 0 (FOURNISSEUR) or are absent (DATEFIN).
void TestReportsCatalogue::runParameters() {
    CatalogueFilters f;
    f.client = 12;
    f.activite = 4;
    f.comptant = false;
    f.aTerme = false;
    f.factures = true;
    f.avoirs = false;
    f.start = Date::fromYmd(2024, 1, 1);
    const CatalogueParams p = MakeCatalogueParams(f);
    QCOMPARE(p.at("PRESTATION").toInt(), 0);  // neither cash nor credit sales: no invoices
    QCOMPARE(p.at("AVOIR").toInt(), 0);
    QCOMPARE(p.at("CLIENT").toInt(), 12);
    QCOMPARE(p.at("ACTIVITY").toInt(), 4);
    QCOMPARE(p.at("FOURNISSEUR").toInt(), 0);
    QVERIFY(p.at("DATEDEBUT").toDate() == Date::fromYmd(2024, 1, 1));
    QVERIFY(!p.count("DATEFIN"));
    f.aTerme = true;
    QCOMPARE(MakeCatalogueParams(f).at("PRESTATION").toInt(), 1);
}

// February ends on the 29th only in a leap year, and a 29 February moved into 2023 becomes the
// 28th.
void TestReportsCatalogue::periods() {
    QVERIFY(MonthPeriod(2024, 2).end == Date::fromYmd(2024, 2, 29));
    QVERIFY(MonthPeriod(2023, 2).end == Date::fromYmd(2023, 2, 28));
    QVERIFY(WholeYear(2024).start == Date::fromYmd(2024, 1, 1));
    QVERIFY(TodayInYear(Date::fromYmd(2024, 2, 29), 2023) == Date::fromYmd(2023, 2, 28));
}

void TestReportsCatalogue::templateFiles() {
    const QString f = dir_.filePath("folder");
    touch(f + "/Facture.fr3", "<report/>");
    touch(f + "/Facture.qr", "ENTETE\r\nLIGNES\r\n");
    // "facture" finds Facture.qr, so template names are matched without regard to case.
    QCOMPARE(TemplateQueries(f.toStdString(), "facture"), (std::vector<std::string>{"ENTETE", "LIGNES"}));
    // The target's surrounding spaces and its directory are dropped: "  /tmp/Copie  " gives Copie
    // inside f, and the copy takes the .qr along with the .fr3.
    QCOMPARE(CreateTemplateCopy(f.toStdString(), "Facture", "  /tmp/Copie  "), std::string("Copie"));
    QCOMPARE(TemplateQueries(f.toStdString(), "Copie"), (std::vector<std::string>{"ENTETE", "LIGNES"}));
    QVERIFY(QFile::exists(f + "/Copie.fr3"));
    try {
        // "copie.FR3" clashes with Copie.fr3 once case and the extension are ignored.
        CreateTemplateCopy(f.toStdString(), "Facture", "copie.FR3");
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Un fichier portant le même nom existe déjà"));
    }
    // The list written replaces the queries stored before, it is not added to them.
    QVERIFY(WriteTemplateQueries(f.toStdString(), "Copie", {"LIGNES"}));
    QCOMPARE(TemplateQueries(f.toStdString(), "Copie"), std::vector<std::string>{"LIGNES"});
    const std::string q = CreateQueryFile(f.toStdString(), "Soldes", false);
    QVERIFY(QFile::exists(QString::fromStdString(q)) && q.ends_with("Soldes.sql"));
    // The first pass clashes with the query Soldes.sql; the second makes a view V1 and then
    // clashes on "v1", each giving its own message.
    for (bool view : {false, true}) {
        if (view) CreateQueryFile(f.toStdString(), "V1", true);
        try {
            CreateQueryFile(f.toStdString(), view ? "v1" : "soldes.sql", view);
            QFAIL("no error");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString::fromUtf8(view ? "Une vue portant le même nom existe déjà"
                                                                         : "Une requête portant le même nom existe déjà"));
        }
    }
}

// No QApplication is created, so the catalogue functions are run without any windows.
QTEST_APPLESS_MAIN(TestReportsCatalogue)
#include "test_reports_catalogue.moc"
