// The report windows as a user drives them: the document print dialog, the preview with its
// rights, the designer, the two-dates dialog, and the catalogue from the main window's menu.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "core/format.h"
#include "folders/folders.h"
#include "folders/menuframe.h"
#include "reportfixture.h"
#include "reports/allreports.h"
#include "reports/designer.h"
#include "reports/preview.h"
#include "reports/reportwindows.h"
#include "shell/mainwindow.h"

using namespace nav;
using namespace nav::report;

namespace {

// Copies a directory tree by recursion: creates `to` with any missing parents, copies each file,
// and descends into each subdirectory. The results of the copies are not checked, and QFile::copy
// does not overwrite a file that already exists at the destination.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.isDir()) copyTree(f.filePath(), to + "/" + f.fileName());
        else QFile::copy(f.filePath(), to + "/" + f.fileName());
    }
}

// Looks at the next modal dialog of class T once it shows, then closes it.  Any other dialog
// that shows meanwhile (a message) is closed too and its text kept in `others`.
QStringList others;
// Must be called before the call that opens the modal dialog, because that call blocks. The timer
// then fires inside the dialog's own event loop. Every 20 ms it scans the top-level widgets and
// hands the first visible dialog of type T to `look`. Before T shows, any other visible dialog has
// its label texts joined into `others` and is rejected, so a stray message cannot block the test.
template <class T>
void onNextDialog(std::function<void(T*)> look) {
    // Has no parent, so it is freed only through deleteLater, either once T is found or once the
    // tries run out.
    auto* timer = new QTimer;
    // The counter is shared because the lambda is not mutable and captures by value, so a plain
    // int captured by value could not be incremented.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, look, tries] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || !d->isVisible()) continue;
            if (auto* t = qobject_cast<T*>(d)) {
                look(t);
                // Rejecting closes the dialog, so the modal call that opened it returns to the
                // test.
                t->reject();
                timer->deleteLater();
                return;
            }
            QStringList texts;
            for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
            others << texts.join(' ');
            d->reject();
        }
        // Gives up after 401 ticks, about 8 seconds at 20 ms each. The caller's `shown` flag then
        // stays false, and the texts in `others` explain which dialog showed instead.
        if (++*tries > 400) timer->deleteLater();
    });
    timer->start(20);
}

// Builds a run with one table "Q" of 120 rows, with a text column T and a money column M, together
// with a template that has a 6-high row band and a "Page [Page]/[TotalPages]" footer. The data is
// enough to spread over several pages.
ReportRunData sampleRun() {
    ReportRunData rd;
    ReportTable t;
    t.name = "Q";
    t.columns = {"T", "M"};
    // The aliases and hidden flags are kept one per column, so both are sized to the two columns.
    t.aliases.resize(2);
    t.hidden.resize(2);
    // M is Decimal(i*125, 2). For example, row 1 is 1.25 and row 77 is 9625 with two decimals,
    // 96.25. Only row 77 carries " ; cible", whose ';' is the CSV separator, so the export must
    // quote it and `find` has exactly one match.
    for (int i = 1; i <= 120; ++i) t.rows.push_back({Value("Ligne " + std::to_string(i) + (i == 77 ? " ; cible" : "")), Value(Decimal(i * 125, 2))});
    rd.data.tables.push_back(t);
    rd.tmpl = ParseTemplate(R"(<report name="Essai"><page/><data dataset="Q"><band type="row" height="6">
        <text width="80" height="6">[Q."T"]</text><text left="90" width="30" height="6" format="money">[Q."M"]</text></band></data>
        <band type="pageFooter" height="6"><text width="50" height="6">Page [Page]/[TotalPages]</text></band></report>)",
                            "/tmp/Essai.fr3");
    rd.relayout = [&rd](const Template& tt) { return ReportEngine(tt, rd.data).prepare(); };
    // Lays out the report once here, so the preview and designer open on ready pages.
    rd.prepared = ReportEngine(rd.tmpl, rd.data).prepare();
    return rd;
}

}  // namespace

// QtTest runs the private slots in declaration order, with initTestCase first. dir_ collects the
// output files of every case.
class TestReportsWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void previewCommands();
    void previewRights();
    void designer();
    void twoDates();
    void printDialog();
    void catalogueFromTheMenu();
    void catalogueForAUser();

private:
    // The temporary directory that user-scope settings are redirected into, so the tests neither
    // read nor write the real settings.
    QTemporaryDir settings_;
    QTemporaryDir dir_;
};

void TestReportsWindows::initTestCase() {
    // Must run before any window reads its settings. The currency symbol set here is the one that
    // money formatting in the reports uses.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    nav::session().currencySymbol = "DA";
}

// Drives the preview's actions as a user would. It checks page navigation, where Prior is disabled
// on the first page and Next is disabled on the last. It also checks zoom, find, saving as PDF,
// CSV export and printing.
void TestReportsWindows::previewCommands() {
    test::ReportHost host;
    ReportRunData rd = sampleRun();
    TfrxPreview p(rd, host);
    p.show();
    QVERIFY(p.pageCount() >= 3);
    QCOMPARE(p.currentPage(), 0);
    QVERIFY(!p.action("Prior")->isEnabled());
    p.action("Next")->trigger();
    QCOMPARE(p.currentPage(), 1);
    p.action("Last")->trigger();
    QCOMPARE(p.currentPage(), p.pageCount() - 1);
    QVERIFY(!p.action("Next")->isEnabled());
    p.action("First")->trigger();
    QCOMPARE(p.currentPage(), 0);
    // Zoom: the page image doubles.
    const int w = p.pageImage().width();
    p.setZoom(2.0);
    // Allows 2 pixels for rounding when the page is rendered at double scale.
    QVERIFY(std::abs(p.pageImage().width() - 2 * w) <= 2);
    // Find: goes to the page of the match, then says there is no more.
    QVERIFY(p.find("cible"));
    QVERIFY(p.currentPage() > 0);
    QVERIFY(rd.prepared.pageTexts(p.currentPage()).join(' ').contains("Ligne 77 ; cible"));
    QVERIFY(!p.find("cible"));
    // Save as PDF and export as CSV.
    const QString pdf = dir_.filePath("apercu.pdf");
    // Stands in for the save-file dialog and returns the path the user would have chosen.
    p.fileOverride = [&](const QString&, const QString&) { return pdf; };
    p.action("Save")->trigger();
    QVERIFY(test::PdfText(pdf).contains("Ligne 120"));
    // A name typed without extension is saved with ".pdf".
    p.fileOverride = [&](const QString&, const QString&) { return dir_.filePath("sans-extension"); };
    p.action("Save")->trigger();
    QVERIFY(test::PdfText(dir_.filePath("sans-extension.pdf")).contains("Ligne 120"));
    const QString csv = dir_.filePath("q.csv");
    QVERIFY(p.exportCsv("Q", csv));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The CSV uses CRLF line ends, ';' separators and decimal commas. lines[0] is the header, so
    // lines[n] is row n. Row 77 shows the quoting: its text contains ';', so it is quoted, and 77
    // × 1.25 gives 96,25.
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
    QCOMPARE(lines[0], QString("T;M"));
    QCOMPARE(lines[1], QString("Ligne 1;1,25"));
    QCOMPARE(lines[77], QString("\"Ligne 77 ; cible\";96,25"));
    // A file that cannot be created makes the export return false rather than throw.
    QVERIFY(!p.exportCsv("Q", "/nowhere/q.csv"));
    // Print, the printer given (to a PDF file here).
    const QString printed = dir_.filePath("imprime.pdf");
    // Configures the printer in place of a print dialog. Sending the output to a PDF lets the
    // printed text be read back.
    p.printerOverride = [&](QPrinter& pr) {
        pr.setOutputFormat(QPrinter::PdfFormat);
        pr.setOutputFileName(printed);
    };
    p.action("Print")->trigger();
    // The last page's footer reads "Page N/N" with N equal to the page count, so finding it shows
    // the total was known when printing.
    QVERIFY(test::PdfText(printed).contains(QString("Page %1/%1").arg(p.pageCount())));
}

// The rights decoded from "0100" leave only printing: Save, Export and Design are hidden, while
// Print and QuickPrint stay. Calling setRights again switches the same actions at once.
void TestReportsWindows::previewRights() {
    test::ReportHost host;
    ReportRunData rd = sampleRun();
    TfrxPreview p(rd, host);
    // Gives the preview a design handler, so the checks below see Design follow only the edit
    // flag.
    p.design = [] {};
    const auto r = CatalogueRightsFlags::of("0100");
    p.setRights(r.saveAndExport, r.print, r.edit);
    QVERIFY(!p.action("Save")->isVisible() && !p.action("Export")->isVisible());
    QVERIFY(p.action("Print")->isVisible() && p.action("QuickPrint")->isVisible());
    QVERIFY(!p.action("Design")->isVisible());
    p.setRights(true, false, true);
    QVERIFY(!p.action("Print")->isVisible());
    QVERIFY(p.action("Save")->isVisible() && p.action("Design")->isVisible());
}

// The designer opens on a template file written here, and lays out one row band over the 120 rows.
// It then gets a broken text and a valid one in turn.
void TestReportsWindows::designer() {
    test::ReportHost host;
    ReportRunData rd = sampleRun();
    QFile::copy(":/nothing", "");
    const QString file = dir_.filePath("Essai.fr3");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"(<report name="Essai"><page/><data dataset="Q"><band type="row" height="6"><text width="80" height="6">[Q."T"]</text></band></data></report>)");
    }
    rd.templateFile = file;
    TfrxDesigner d(rd, host);
    d.show();
    QVERIFY(d.pageCount() >= 3);
    // The structure tree shows the template's parts, and this template has at least two top-level
    // items.
    QVERIFY(d.structure()->topLevelItemCount() >= 2);
    // A change that breaks the text: the message names the line; the last layout stays.
    d.setText("<report><page/>\n<band type=\"nope\"/></report>");
    d.refresh();
    QVERIFY2(d.status()->text().contains("ligne 2"), qPrintable(d.status()->text()));
    // A change that lays out: one page, saved, and closing asks nothing.
    d.setText(R"(<report name="Essai"><page/><band type="title" height="6"><text width="80" height="6">Titre</text></band></report>)");
    // A title band alone lays out to a single page. The text differs from the file, so the
    // designer is modified until save() writes it out.
    d.refresh();
    QCOMPARE(d.pageCount(), 1);
    QVERIFY(d.modified());
    QVERIFY(d.save());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("Titre"));
    // Once saved, closing has nothing unsaved to ask about, so the host receives no message.
    d.done(0);
    QVERIFY(host.messages.empty());
}

// Tests the two-dates dialog. A start later than the end is refused with a message through the
// host, and the dialog is not accepted. Mode 1 shows only the end date.
void TestReportsWindows::twoDates() {
    test::ReportSession s;
    TDeuxDates d(*s.dm, *s.host, 0);
    d.start()->setDate(QDate(2024, 5, 1));
    d.end()->setDate(QDate(2024, 4, 1));
    d.accept();
    QCOMPARE(s.host->messages, std::vector<std::string>{"La date de début doit être inférieure ou égale à celle de la fin"});
    QVERIFY(d.result() != QDialog::Accepted);
    // "Mois": February of the working year.
    d.months()->actions().at(1)->trigger();
    const int year = s.dm->fiscalYear() ? s.dm->fiscalYear() : QDate::currentDate().year();
    QCOMPARE(d.start()->date(), QDate(year, 2, 1));
    QCOMPARE(d.end()->date(), QDate(year, 2, QDate(year, 2, 1).daysInMonth()));
    TDeuxDates endOnly(*s.dm, *s.host, 1);
    QVERIFY(endOnly.start()->isHidden());
}

// Sets up two invoices, 900 and 901, with 901 dated 2024-09-01. It copies the program's "Facture"
// templates into dir_, so the new templates and queries written below stay out of the program's
// folder.
void TestReportsWindows::printDialog() {
    test::ReportSession s;
    s.references();
    s.invoice(900);
    s.invoice(901, 2, 14, "2024-09-01");
    const QString folder = dir_.filePath("Facture");
    copyTree(QString::fromStdString(test::programDir()) + "Reports/Facture", folder);
    // BL is ordered by CODE, so the current record when the dialog opens is invoice 900.
    Query bl(&s.dm->CCE(), "SELECT * FROM BL ORDER BY CODE");
    bl.open();
    TFileReport dlg(*s.dm, &bl, "Facture", folder);
    QStringList printed;
    // Replaces the preview window. It keeps the "FACTURE N°" lines of each run's first page, so
    // the test can tell which invoices were printed.
    dlg.data().fr().preview = [&](ReportRunData& rd) { printed << rd.prepared.pageTexts(0).filter("FACTURE N°"); };
    dlg.show();
    QCOMPARE(dlg.templates()->count(), 1);
    QCOMPARE(dlg.templates()->currentItem()->text(), QString("Facture"));
    QVERIFY(dlg.pages()->isTabVisible(1));  // the administrator sees the queries
    QVERIFY(dlg.printButton()->menu());     // and "Imprimer une liste"
    QVERIFY(dlg.showDialog()->isChecked() && dlg.quitAfter()->isChecked());
    // The queries of the template are checked; unchecking one rewrites its list.
    QStringList checked;
    for (int i = 0; i < dlg.queries()->count(); ++i)
        if (dlg.queries()->item(i)->checkState() == Qt::Checked) checked << dlg.queries()->item(i)->text();
    // The template's checked queries come back in this order. Unchecking ECHEANCES is written
    // through at once to the list that checkedQueries returns.
    QCOMPARE(checked, (QStringList{"DEBOURS", "ECHEANCES", "ENTETE", "LIGNES"}));
    dlg.queries()->findItems("ECHEANCES", Qt::MatchExactly).first()->setCheckState(Qt::Unchecked);
    QCOMPARE(dlg.data().checkedQueries("Facture"), (QStringList{"DEBOURS", "ENTETE", "LIGNES"}));
    // F11 prints the current invoice in the preview, marks it printed and closes.
    QTest::keyClick(&dlg, Qt::Key_F11);
    QCOMPARE(printed, QStringList{"FACTURE N° 12 ter/2024"});
    QCOMPARE(s.count("SELECT PRINTED FROM BL WHERE CODE=900"), int64_t(1));
    QCOMPARE(s.count("SELECT PRINTED FROM BL WHERE CODE=901"), int64_t(0));
    QVERIFY(!dlg.isVisible());
    // "Imprimer une liste" over a period: only the documents dated in it.
    printed.clear();
    dlg.show();
    // Stands in for the period dialog. August to December 2024 holds only invoice 901.
    dlg.askPeriod = [](Date& start, Date& end) {
        start = Date::fromYmd(2024, 8, 1);
        end = Date::fromYmd(2024, 12, 31);
        return true;
    };
    dlg.ImprimerListe();
    QCOMPARE(printed, QStringList{"FACTURE N° 14 ter/2024"});
    QCOMPARE(s.count("SELECT PRINTED FROM BL WHERE CODE=901"), int64_t(1));
    // A period with no document prints nothing and closes.
    printed.clear();
    dlg.show();
    // A single day with no document prints nothing, yet the dialog still closes.
    dlg.askPeriod = [](Date& start, Date& end) {
        start = end = Date::fromYmd(2020, 1, 1);
        return true;
    };
    dlg.ImprimerListe();
    QVERIFY(printed.isEmpty() && !dlg.isVisible());
    // "Nouveau": a copy of the selected template with its query list; a name taken is refused.
    dlg.show();
    // Stands in for the name prompt. The new template copies the selected one, along with its
    // current query list, which still has ECHEANCES unchecked.
    dlg.askName = [](QString& n) {
        n = "Facture pro forma";
        return true;
    };
    dlg.Nouveau();
    QVERIFY(QFile::exists(folder + "/Facture pro forma.fr3"));
    QCOMPARE(dlg.templates()->currentItem()->text(), QString("Facture pro forma"));
    QCOMPARE(dlg.data().checkedQueries("Facture pro forma"), (QStringList{"DEBOURS", "ENTETE", "LIGNES"}));
    // Asking again for the same name finds the file already there and throws instead of
    // overwriting it.
    try {
        dlg.Nouveau();
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Un fichier portant le même nom existe déjà"));
    }
    // "Nouveau" on the queries page: an empty query opened in the application's editor.
    QString edited;
    // On the queries page, "Nouveau" creates an empty .sql file named after the answer, lists it,
    // and hands its path to the query editor.
    dlg.editQuery = [&](const QString& f) { edited = f; };
    dlg.pages()->setCurrentIndex(1);
    dlg.askName = [](QString& n) {
        n = "NOTES";
        return true;
    };
    dlg.Nouveau();
    QVERIFY(edited.endsWith("/NOTES.sql") && QFile::exists(edited));
    QVERIFY(!dlg.queries()->findItems("NOTES", Qt::MatchExactly).isEmpty());
    // Without a document, no list printing and no queries page.
    TFileReport plain(*s.dm, nullptr, QString(), folder);
    QVERIFY(!plain.printButton()->menu());
    QVERIFY(!plain.pages()->isTabVisible(1));
}

// The main window on a folder, the session opened for `user`.
std::unique_ptr<TMF> openMainWindow(const test::TempFolder& folder, int user) {
    // The location is the folder's directory, including its trailing '/', plus the folder name
    // "TEST".
    const QString p = QString::fromStdString(folder.path());
    folders::setCurrentLocation(FolderLocation{p.left(p.lastIndexOf('/') + 1), "TEST", ""});
    auto mf = std::make_unique<TMF>(QString::fromStdString(test::programDir()));
    // Skips the login dialog. Every question gets an automatic OK, and its text is kept in
    // `others` for failure messages.
    mf->loginOverride = [](TDM&) {};
    mf->askOverride = [](const QString& q, unsigned) {
        others << q;
        return int(mrOk);
    };
    // The user is set before OpenTables, so the menus and rights are built for that user.
    session().currentUser = user;
    mf->dm().OpenTables();
    mf->show();
    return mf;
}

// User 1 sees four report groups. The first entry opens the catalogue window in the active tab
// with rights "1111", showing only the filters and period fields that entry uses.
void TestReportsWindows::catalogueFromTheMenu() {
    auto folder = std::make_unique<test::TempFolder>();
    auto mf = openMainWindow(*folder, 1);
    QMenu* menu = mf->menuFrame()->reportMenu();
    QStringList top;
    for (QAction* a : menu->actions()) top << a->text();
    QCOMPARE(top, (QStringList{"Ventes", "Tiers", "Débours", "Trésorerie"}));
    QAction* journal = menu->actions().at(0)->menu()->actions().at(0);
    QCOMPARE(journal->text(), QString("Journal des ventes"));
    journal->trigger();
    auto* w = dynamic_cast<TAllReports*>(mf->activeTab()->Fenetre);
    QVERIFY(w);
    QCOMPARE(w->rights(), std::string("1111"));
    // isVisibleTo(w) checks visibility relative to the window, not whether it is on screen.
    QVERIFY(w->filter("CLIENT")->isVisibleTo(w) && w->filter("VENTES")->isVisibleTo(w));
    QVERIFY(!w->filter("FOURNISSEUR")->isVisibleTo(w));
    QVERIFY(w->periodPanel()->isVisibleTo(w) && w->start()->isVisibleTo(w));
    QCOMPARE(w->templates()->count(), 1);
    QVERIFY(w->lookup("CLIENT")->count() >= 1);
    // The navigator's print command: the preview with every right.
    w->start()->setDate(QDate(2024, 1, 1));
    w->end()->setDate(QDate(2024, 12, 31));
    bool shown = false;
    // Set up before the navigator's print command, because the preview it opens is modal.
    onNextDialog<TfrxPreview>([&](TfrxPreview* pv) {
        shown = true;
        QVERIFY(pv->action("Save")->isVisible() && pv->action("Print")->isVisible());
        QVERIFY(pv->action("Design")->isVisible());
    });
    mf->navData.ChData(dxPrint);
    QVERIFY2(shown, qPrintable(others.join('\n')));
    // A start after the end is refused.
    w->start()->setDate(QDate(2024, 6, 1));
    w->end()->setDate(QDate(2024, 5, 1));
    // Throws without opening any dialog when the start is after the end.
    QVERIFY_EXCEPTION_THROWN(w->Imprimer(), std::runtime_error);
    // Another entry: the same window shows it.
    QAction* debts = menu->actions().at(1)->menu()->actions().at(1);
    QCOMPARE(debts->text(), QString("Dettes fournisseurs"));
    // A second entry reuses the open catalogue tab rather than adding one, and swaps the filters.
    // "Dettes fournisseurs" has only an end date, so the start field is hidden.
    debts->trigger();
    QCOMPARE(mf->tabCount(), 1);
    QVERIFY(w->filter("FOURNISSEUR")->isVisibleTo(w) && !w->filter("CLIENT")->isVisibleTo(w));
    QVERIFY(w->periodPanel()->isVisibleTo(w) && !w->start()->isVisibleTo(w));  // "FIN" only
    // Closing the tables clears the report menu. The session is then reset, so the next case
    // starts without an open session.
    mf->dm().CloseTables();
    QVERIFY(menu->actions().isEmpty());
    mf.reset();
    session() = SessionState{};
}

void TestReportsWindows::catalogueForAUser() {
    auto folder = std::make_unique<test::TempFolder>();
    {
        // Adds user 2 before the window opens, so this user's menu is built from that row.
        auto c = folder->connect();
        c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MP, CAISSE, IMPRESSIONS, V1) "
                   "VALUES (2, 'Karim', 2147483647, 2147483646, '001-001;0100', 0)");
    }
    auto mf = openMainWindow(*folder, 2);
    QMenu* menu = mf->menuFrame()->reportMenu();
    // This user sees one group holding one entry, which opens with rights "0100".
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().at(0)->menu()->actions().size(), 1);
    menu->actions().at(0)->menu()->actions().at(0)->trigger();
    auto* w = dynamic_cast<TAllReports*>(mf->activeTab()->Fenetre);
    QVERIFY(w);
    QCOMPARE(w->rights(), std::string("0100"));
    QVERIFY(!w->lists()->isVisibleTo(w));  // no design right: no lists
    // Without the design right, the template lists and the navigator's Insert and Edit buttons are
    // hidden.
    QVERIFY(!mf->navData.VisibleBtns().has(dxInsert) && !mf->navData.VisibleBtns().has(dxEdit));
    bool shown = false;
    // The preview for this user keeps Print but hides Save, Export and Design.
    onNextDialog<TfrxPreview>([&](TfrxPreview* pv) {
        shown = true;
        QVERIFY(pv->action("Print")->isVisible());
        QVERIFY(!pv->action("Save")->isVisible() && !pv->action("Export")->isVisible());
        QVERIFY(!pv->action("Design")->isVisible());
    });
    mf->navData.ChData(dxPrint);
    QVERIFY2(shown, qPrintable(others.join('\n')));
    mf->dm().CloseTables();
    mf.reset();
    session() = SessionState{};
}

// Creates a QApplication, since the cases open widgets and dialogs.
QTEST_MAIN(TestReportsWindows)
#include "test_reports_windows.moc"
