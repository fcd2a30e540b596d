// The directory window and the directory chooser driven as a user would: the navigator's
// commands and keys, the number box, the lookups, the "Débours" tab, renumbering and the
// filter panel; and every window of the directories and reference lists opened from the
// ribbon.
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "data/datasetmodel.h"
#include "directories/directories.h"
#include "directories/directories_edit.h"
#include "directories/directoryclient.h"
#include "directories/directoryfilter.h"
#include "directoryfixture.h"
#include "folders/folders.h"
#include "reports/reportwindows.h"
#include "shell/mainwindow.h"
#include "testdb.h"
#include "testsession.h"
#include "uihelpers.h"
#include "widgets/gridparts.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "windowharness.h"

using namespace nav;
using namespace test::directories;

using test::cell;
using test::choose;
using test::focusOn;

// Drives the directory windows through real widgets; each slot gets a fresh admin session from
// init, and the temporary settings directory keeps QSettings writes away from the user's real
// settings.
class TestDirectories : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any slot, so every window built later reads and writes its settings under
    // the temporary directory, which is removed along with the test object.
    void initTestCase();
    void init();
    void cleanup();
    void openFromTheRibbon();
    void newDirectoriesFromTheKeys();
    void numberBox();
    void vouchersTab();
    void deletionRefused();
    void renumbering();
    void filterPanelAndOrders();
    void chooser();

private:
    // Lives as long as the test object; initTestCase hands its path to QSettings before any window
    // is built.
    QTemporaryDir settings_;
    // The session each slot works against; openFromTheRibbon drops it and builds a main window
    // over a folder of its own.
    std::unique_ptr<test::AdminSession> s_;
};

void TestDirectories::initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path()); }

// A new session and a new fixture for each slot, so rows one slot inserts never reach the next
// one.
void TestDirectories::init() {
    s_ = std::make_unique<test::AdminSession>();
    setUp(*s_);
}

// Releasing the session here means the next init starts from a new one.
void TestDirectories::cleanup() { s_.reset(); }

// Uses the full main window instead of a harness: the current folder location, the login and every
// question are set up by hand, then all six ribbon windows are opened.
void TestDirectories::openFromTheRibbon() {
    // The shared session is released first; this slot builds its own main window and resets the
    // global session state when it ends.
    s_.reset();
    test::TempFolder folder;
    const QString p = QString::fromStdString(folder.path());
    // The location takes the folder path up to and including its last '/' as the directory. For
    // example, "/tmp/abc/F" gives "/tmp/abc/", with "TEST" as the name.
    folders::setCurrentLocation(FolderLocation{p.left(p.lastIndexOf('/') + 1), "TEST", ""});
    auto mf = std::make_unique<TMF>(QString::fromStdString(test::programDir()));
    // The login does nothing, and every question is answered mrYes, so the delete below reaches
    // its refusal instead of stopping at the confirmation.
    mf->loginOverride = [](TDM&) {};
    mf->askOverride = [](const QString&, unsigned) { return int(mrYes); };
    // The login is skipped, so the current user is set directly before the tables open.
    session().currentUser = 1;
    mf->dm().OpenTables();
    mf->show();
    // Each button must be enabled, and each click must open a tab whose window caption and
    // navigator caption both equal the expected caption.
    for (auto [name, caption] : {std::pair{"AdvGlowButton4", "Répertoires"}, std::pair{"AutresCharges", "Charges et prestations"},
                                 std::pair{"BtnPorts", "Ports"}, std::pair{"btnCurrencies", "Devises"},
                                 std::pair{"btnTaxes", "Autres taxes"}, std::pair{"Associes", "Autres tiers"}}) {
        RibbonCommand* c = mf->command(name);
        QVERIFY(c->button->isEnabled());
        c->button->click();
        QCOMPARE(mf->activeTab()->Fenetre->caption(), QString::fromUtf8(caption));
        QCOMPARE(mf->navData.Caption, QString::fromUtf8(caption));
    }
    // One tab per button; clicking a button again later activates its tab rather than adding a
    // seventh.
    QCOMPARE(mf->tabCount(), 6);
    // The directory window's commands on the bar.
    mf->command("AdvGlowButton4")->button->click();
    QVERIFY(dynamic_cast<TDirectoryList*>(mf->activeTab()->Fenetre));
    QVERIFY(mf->navData.VisibleBtns().has(dxFilter));
    QVERIFY(mf->navData.VisibleBtns().has(dxPrint));
    QCOMPARE(mf->tabCount(), 6);
    // A refused command run by its key is shown once, not again for every parent of the
    // control that had the focus.
    {
        // Rows are written straight into the folder over a separate connection; the block ends
        // that connection before the window reads.
        auto c = folder.connect();
        // Client 101 is the client of the directory and the voucher below; 201 is the voucher's
        // supplier.
        c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (101, 1, 'CLT1', 'Transit Atlas')");
        c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (201, -1, 'FRS1', 'Port autonome')");
        const int year = 2026;
        addDirectory(*c, 901, 1, year, 101, Value());
        // Voucher 801 points at directory 901, which is why the delete below is refused.
        c->execute("INSERT INTO BED (CODE, NUMERO, OPDATE, FOURNISSEUR, CLIENT, REPERTOIRE, CHARGE) VALUES (801, 1, ?, 201, 101, 901, 0)",
                   {Value(Timestamp{Date::fromYmd(year, 3, 1), Time{}})});
    }
    auto* list = static_cast<TDirectoryList*>(mf->activeTab()->Fenetre);
    // Setting the working year reloads the list, which then holds directory 901 of that year.
    setFiscalYear(mf->dm(), 2026);  // the window follows the working year
    QCOMPARE(list->Data.Parent.recordCount(), 1);
    int shown = 0;
    // Every 20 ms the timer closes whatever modal window is open and counts it, so modal messages
    // cannot block the key handling.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            ++shown;
            m->close();
        }
    });
    closer.start(20);
    QVERIFY(test::focusOn(list->grid()));
    // Ctrl with the keypad minus deletes. The confirmation is answered by askOverride, and only
    // the refusal reaches the screen as a modal.
    QTest::keyClick(list->grid(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::qWait(200);
    closer.stop();
    // Exactly one modal: the refusal is not repeated as the key event travels up through the
    // grid's parents.
    QCOMPARE(shown, 1);
    QCOMPARE(list->Data.Parent.recordCount(), 1);
    // Print: the print dialog over the directory templates, the list offered as "REPERTOIRE".
    QStringList templates;
    // The print dialog is modal, so its template names are read and the dialog is rejected from
    // the timer while ChData waits inside it.
    QTimer looker;
    QObject::connect(&looker, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<TFileReport*>(QApplication::activeModalWidget())) {
            for (int i = 0; i < d->templates()->count(); ++i) templates << d->templates()->item(i)->text();
            d->reject();
        }
    });
    looker.start(20);
    mf->navData.ChData(dxPrint);
    looker.stop();
    // Only one directory template is offered.
    QCOMPARE(templates, QStringList{"Fiche du répertoire"});
    // Tables are closed before the window is destroyed, and the global session is reset so later
    // slots do not inherit user 1.
    mf->dm().CloseTables();
    mf.reset();
    session() = SessionState{};
}

// Inserting and posting by keys. Export directories of the same port get their own number
// sequence, and cancelling or deleting a new directory writes nothing.
void TestDirectories::newDirectoriesFromTheKeys() {
    test::WindowHarness<TDirectoryList> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QVERIFY(w->onListPage());
    // Ctrl and the keypad's plus: the entry page, the number box ready.
    QTest::keyClick(w->grid(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QVERIFY(!w->onListPage());
    QCOMPARE(w->entryTabs()->currentIndex(), 0);
    // The keypad shortcut put the directory dataset into insert.
    QCOMPARE(int(w->Data.Parent.state()), int(DataSetState::Insert));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->numberBox()));
    // The year box starts on the working year.
    QCOMPARE(w->exercice()->text(), QString("2026"));
    // Port, export and year are editable only while inserting; after the post they are disabled,
    // and changing them goes through renumbering.
    QVERIFY(w->portCode()->isEnabled() && w->exportBox()->isEnabled() && w->exercice()->isEnabled());
    QVERIFY(choose(w->clientName(), "Tra"));
    QCOMPARE(w->Data.Parent["CLIENT"].toInt(), int64_t(kClient));
    // Choosing the client also shows its balance, formatted with a space between thousands and a
    // comma before the decimals.
    QCOMPARE(w->balance()->text(), QString("Solde : 1 500,00"));
    QVERIFY(choose(w->portCode(), "AL"));
    QCOMPARE(w->Data.Parent["PORT"].toInt(), int64_t(kAlger));
    QCOMPARE(w->portName()->edit()->text(), QString("Alger"));
    QTest::keyClick(w->designation(), Qt::Key_E, Qt::ControlModifier);  // post
    // On failure, the message shows the first error the host recorded.
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    // The first directory of its port and year is numbered 1.
    QCOMPARE(w->numberBox()->text(), QString("1"));
    QVERIFY(!w->portCode()->isEnabled() && !w->exportBox()->isEnabled() && !w->exercice()->isEnabled());
    // An export directory of the same port starts its own sequence.
    h.command(dxInsert);
    QVERIFY(choose(w->clientCode(), "CLT1"));
    QVERIFY(choose(w->portName(), "Al"));
    w->exportBox()->click();
    QCOMPARE(w->Data.Parent["EXPORT"].toInt(), 1);
    h.command(dxPost);
    QCOMPARE(w->numberBox()->text(), QString("1"));
    // Ctrl+F: back to the list, which shows both.
    QTest::keyClick(w->numberBox(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w->onListPage());
    QCOMPARE(w->grid()->model()->rowCount(), 2);
    QStringList shown;
    // Rows are read by column name and then sorted, so the assertion does not depend on the list's
    // order.
    for (int r = 0; r < 2; ++r) shown << cell(w->grid(), r, "Number");
    shown.sort();
    QCOMPARE(shown, (QStringList{"1/2026", "1/2026/ Exp"}));
    // The export one carries the export icon and no text in that column.
    QVERIFY(w->Data.Parent.locate("EXPORT", Value(1)));
    // The dataset's record number is used as the grid row, which relies on the grid showing rows
    // in dataset order.
    const QModelIndex i = w->grid()->model()->index(w->Data.Parent.recNo(), 0);  // the EXPORT column
    QVERIFY(!i.data(Qt::DecorationRole).isNull());
    QCOMPARE(i.data().toString(), QString());
    QCOMPARE(cell(w->grid(), w->Data.Parent.recNo(), "ePort"), QString("Alger"));
    QCOMPARE(cell(w->grid(), w->Data.Parent.recNo(), "rsTiers"), QString("Transit Atlas"));
    // Cancelling a new directory from the bar, and Delete while inserting, leave nothing.
    h.command(dxInsert);
    h.command(dxCancel);
    h.command(dxInsert);
    h.command(dxDelete);
    QCOMPARE(s_->folder.connect()->queryValue("SELECT COUNT(*) FROM REPERTOIRE").toInt(), 2);
}

// Covers the number box: only digits are accepted, a typed number is kept, and Enter moves to
// another directory while browsing, dropping unsaved edits.
void TestDirectories::numberBox() {
    auto c = s_->folder.connect();
    // Numbers 1 and 2 are already taken for Alger in that year.
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    addDirectory(*c, 902, 2, 2026, kClient, Value(kAlger));
    test::WindowHarness<TDirectoryList> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    h.command(dxInsert);
    // Letters are refused; the number typed becomes the directory's.
    QTest::keyClicks(w->numberBox(), "1a2b");
    QCOMPARE(w->numberBox()->text(), QString("12"));
    // While inserting, Return only moves the focus on; it does not look up directory 12.
    QTest::keyClick(w->numberBox(), Qt::Key_Return);  // inserting: on to the next field
    QVERIFY(QApplication::focusWidget() != w->numberBox());
    QVERIFY(choose(w->clientName(), "Tra"));
    QVERIFY(choose(w->portCode(), "ALG"));
    h.command(dxPost);
    QCOMPARE(w->Data.Parent["NUMERO"].toInt(), 12);
    // A fraction counts as nothing typed: the next number.
    h.command(dxInsert);
    // "3,5" is not a whole number, so the post uses the next number after 12, which is 13.
    QTest::keyClicks(w->numberBox(), "3,5");
    QVERIFY(choose(w->clientName(), "Tra"));
    QVERIFY(choose(w->portCode(), "ALG"));
    h.command(dxPost);
    QCOMPARE(w->Data.Parent["NUMERO"].toInt(), 13);
    // Browsing: Enter on another number moves to that directory.
    QVERIFY(focusOn(w->numberBox()));
    w->numberBox()->selectAll();
    QTest::keyClicks(w->numberBox(), "2");
    QTest::keyClick(w->numberBox(), Qt::Key_Return);
    QCOMPARE(w->Data.Parent["CODE"].toInt(), 902);
    QCOMPARE(w->numberBox()->text(), QString("2"));
    // Editing a field and then asking for another number drops the change.
    w->designation()->setFocus();
    QTest::keyClicks(w->designation(), "Conteneurs");
    QVERIFY(w->Data.Parent.editing());
    QVERIFY(focusOn(w->numberBox()));
    w->numberBox()->selectAll();
    QTest::keyClicks(w->numberBox(), "1");
    // Jumping to number 1 cancels the pending edit instead of posting it, so directory 902's
    // designation stays null in the folder.
    QTest::keyClick(w->numberBox(), Qt::Key_Return);
    QVERIFY(!w->Data.Parent.editing());
    QCOMPARE(w->Data.Parent["CODE"].toInt(), 901);
    QVERIFY(c->queryValue("SELECT DESIGNATION FROM REPERTOIRE WHERE CODE = 902").isNull());
}

// Covers the "Débours" tab: which vouchers appear, how they are attached and detached, and that a
// new directory is saved before the tab can open.
void TestDirectories::vouchersTab() {
    auto c = s_->folder.connect();
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    // Voucher 801 is attached to directory 901; voucher 802 belongs to the same client but has no
    // directory, so it can be attached.
    addVoucher(*c, 801, 1, kClient, Value(901), "FA-OWN");
    addVoucher(*c, 802, 2, kClient, Value(), "FA-FREE");
    // Sales document 811 is linked to voucher 801; its number 1234 with suffix 1 shows as "1 234
    // bis" in the voucher's client invoice column.
    c->execute("INSERT INTO BL (CODE, NUMERO, SUFFIXE, CLIENT, OPDATE) VALUES (811, 1234, 1, 101, '04/20/2026')");
    c->execute("UPDATE BED SET DOCUMENT = 811 WHERE CODE = 801");
    test::WindowHarness<TDirectoryList> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QVERIFY(w->Data.Parent.locate("CODE", Value(901)));
    // Opens the entry page on its second tab, the voucher lines.
    w->showEntry(1);
    QVERIFY(w->onLinesTab());
    // Two lines: the directory's own voucher first, then the client's free voucher.
    QCOMPARE(w->linesGrid()->model()->rowCount(), 2);
    QCOMPARE(cell(w->linesGrid(), 0, "FACTURE"), QString("FA-OWN"));
    QCOMPARE(cell(w->linesGrid(), 0, "ClientInvoiceNumber"), QString("1 234 bis"));
    QCOMPARE(w->linesHeader()->groupOf(w->linesGrid()->model()->columnCount() - 1), QString("Facture d'avoir"));
    QCOMPARE(w->linesGrid()->model()->headerData(1, Qt::Horizontal).toString(), QString("Chrono."));
    // The own voucher: only the remove button.
    w->Data.Lines.first();
    QVERIFY(!w->addButton()->isEnabled());
    QVERIFY(w->removeButton()->isEnabled());
    // The client's free voucher: "Ajouter", or a double-click.
    w->Data.Lines.last();
    QVERIFY(w->addButton()->isEnabled());
    QVERIFY(!w->removeButton()->isEnabled());
    w->addButton()->click();
    QCOMPARE(c->queryValue("SELECT REPERTOIRE FROM BED WHERE CODE = 802").toInt(), 901);
    QVERIFY(!w->addButton()->isEnabled());
    QVERIFY(w->removeButton()->isEnabled());
    // No answer is queued, so the host takes the confirmation as yes and records its text.
    w->removeButton()->click();  // "Êtes vous sûr de vouloir retirer cette ligne ?" answered "&Oui"
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir retirer cette ligne ?"));
    QVERIFY(c->queryValue("SELECT REPERTOIRE FROM BED WHERE CODE = 802").isNull());
    // A click selects the free line's cell in column 2 before the double-click, which attaches it
    // just as "Ajouter" does.
    const QModelIndex free = w->linesGrid()->model()->index(w->Data.Lines.recNo(), 2);
    QTest::mouseClick(w->linesGrid()->viewport(), Qt::LeftButton, {}, w->linesGrid()->visualRect(free).center());
    QTest::mouseDClick(w->linesGrid()->viewport(), Qt::LeftButton, {}, w->linesGrid()->visualRect(free).center());
    QCOMPARE(c->queryValue("SELECT REPERTOIRE FROM BED WHERE CODE = 802").toInt(), 901);
    // A new directory is saved before its vouchers show; one that cannot be saved keeps the
    // "Répertoire" tab.
    h.command(dxInsert);
    QCOMPARE(w->entryTabs()->currentIndex(), 0);
    w->entryTabs()->setCurrentIndex(1);
    QCOMPARE(w->entryTabs()->currentIndex(), 0);
    QCOMPARE(s_->host.errors.back(), std::string("Le champ \"Client\" doit avoir une valeur."));
    QVERIFY(choose(w->clientName(), "Sona"));
    QVERIFY(choose(w->portCode(), "ORN"));
    // With client and port filled in, the post succeeds, so the tab change goes through and the
    // dataset is back to browse.
    w->entryTabs()->setCurrentIndex(1);
    QCOMPARE(w->entryTabs()->currentIndex(), 1);
    QCOMPARE(int(w->Data.Parent.state()), int(DataSetState::Browse));
    QCOMPARE(w->Data.Parent["Number"].toText(), std::string("1/2026"));
    QCOMPARE(w->Data.Lines.recordCount(), 0);  // Sonatrach has no voucher
    // The main window's refresh reads the lines again while they show.
    addVoucher(*c, 803, 3, kOtherClient, Value(), "FA-NEW");
    // DoBars is the main window's refresh; here it rereads the lines, which now show the other
    // client's new free voucher.
    w->DoBars(nullptr);
    QCOMPARE(w->Data.Lines.recordCount(), 1);
}

// Deletion is asked first and refused afterwards while a voucher points at the directory; once the
// voucher is detached in the folder, the bar's delete goes through.
void TestDirectories::deletionRefused() {
    auto c = s_->folder.connect();
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    addVoucher(*c, 801, 1, kClient, Value(901));
    test::WindowHarness<TDirectoryList> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QTest::keyClick(w->grid(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    // The confirmation is still asked before the refusal comes up.
    QVERIFY(std::count(s_->host.messages.begin(), s_->host.messages.end(), "Êtes vous sûr de vouloir supprimer ce bon ?"));
    // Exactly one error, the refusal, and the directory stays both in the folder and in the grid.
    QCOMPARE(s_->host.errors.size(), size_t(1));
    QVERIFY(QString::fromStdString(s_->host.errors.front()).startsWith("Vous tentez de supprimer un répertoire auquel est associé"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM REPERTOIRE").toInt(), 1);
    QCOMPARE(w->grid()->model()->rowCount(), 1);
    c->execute("UPDATE BED SET REPERTOIRE = NULL");
    h.command(dxDelete);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM REPERTOIRE").toInt(), 0);
    QCOMPARE(w->grid()->model()->rowCount(), 0);
}

// Renumbering through its dialog. The dialog's exec is replaced by a function that drives the
// dialog and returns whether it was accepted.
void TestDirectories::renumbering() {
    auto c = s_->folder.connect();
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    test::WindowHarness<TDirectoryList> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    // Opens the entry page on its first tab; a saved directory can be renumbered.
    w->showEntry(0);
    QVERIFY(w->renameButton()->isEnabled());
    // The dialog opens with the directory's values; without a port "Modifier" does nothing.
    bool sawValues = false;
    w->execRenumbering = [&](TDirectoryEdit& d) {
        // The dialog must open with the directory's number, year and port code.
        sawValues = d.number()->text() == "1" && d.year()->text() == "2026" && d.portCode()->edit()->text() == "ALG";
        d.show();
        // With the port cleared, "Modifier" does not accept the dialog, so the function carries on
        // and fills in complete values.
        if (!test::clearLookup(d.portCode())) return false;
        d.modifyButton()->click();
        if (d.result() == QDialog::Accepted) return true;
        if (!focusOn(d.number())) return false;
        d.number()->selectAll();
        QTest::keyClicks(d.number(), "9");
        d.exportBox()->click();
        if (!choose(d.portName(), "Ora")) return false;
        d.modifyButton()->click();
        return d.result() == QDialog::Accepted;
    };
    w->renameButton()->click();
    QVERIFY(sawValues);
    // The number, export flag and port change, but UNIK keeps the original Alger value; the
    // numbering scope does not follow the port.
    auto row = c->queryRows("SELECT NUMERO, EXPORT, PORT, UNIK FROM REPERTOIRE WHERE CODE = 901").at(0);
    QCOMPARE(row[0].toInt(), 9);
    QCOMPARE(row[1].toInt(), 1);
    QCOMPARE(row[2].toInt(), int64_t(kOran));
    QCOMPARE(row[3].toInt(), int64_t(kAlger));
    QCOMPARE(w->numberBox()->text(), QString("9"));
    // "Annuler" changes nothing; a new directory cannot be renumbered.
    w->execRenumbering = [](TDirectoryEdit& d) {
        d.number()->selectAll();
        QTest::keyClicks(d.number(), "4");
        d.cancelButton()->click();
        return d.result() == QDialog::Accepted;
    };
    w->renameButton()->click();
    QCOMPARE(c->queryValue("SELECT NUMERO FROM REPERTOIRE WHERE CODE = 901").toInt(), 9);
    // A directory being inserted has no saved row to renumber, so the button goes off.
    h.command(dxInsert);
    QVERIFY(!w->renameButton()->isEnabled());
}

// The list's filter panel, reached by F12: each criterion narrows the list and clearing it
// restores the list; header clicks change the order; the panel belongs only to the list page.
void TestDirectories::filterPanelAndOrders() {
    auto c = s_->folder.connect();
    // 901 is number 3 at Alger with bill "BL-1"; 902 is number 1 for the other client at Oran with
    // "BL-2"; 903 is number 2, export, at Oran.
    addDirectory(*c, 901, 3, 2026, kClient, Value(kAlger), 0, "BL-1");
    addDirectory(*c, 902, 1, 2026, kOtherClient, Value(kOran), 0, "BL-2");
    addDirectory(*c, 903, 2, 2026, kClient, Value(kOran), 1);
    test::WindowHarness<TDirectoryList> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    DirectoryFilterPanel* panel = w->filterPanel();
    QVERIFY(!panel->isVisible());
    QTest::keyClick(w->grid(), Qt::Key_F12);
    QVERIFY(panel->isVisible());
    // The panel opens at a fixed position relative to its parent.
    QCOMPARE(panel->pos(), QPoint(30, 20));
    // The date pickers hold the fiscal year.
    QCOMPARE(panel->from()->date(), QDate(2026, 1, 1));
    QCOMPARE(panel->to()->date(), QDate(2026, 12, 31));
    QCOMPARE(panel->from()->minimumDate(), QDate(2026, 1, 1));
    QCOMPARE(panel->to()->maximumDate(), QDate(2026, 12, 31));
    auto* client = panel->findChild<TzeDBLookupEdit*>("FilterClientName");
    // Only 902 belongs to the other client.
    QVERIFY(choose(client, "Sona"));
    QCOMPARE(w->grid()->model()->rowCount(), 1);
    QCOMPARE(w->Data.Parent["CODE"].toInt(), 902);
    QVERIFY(test::clearLookup(client));  // no client
    QCOMPARE(w->grid()->model()->rowCount(), 3);
    // The nature criterion "Exp" leaves only the export directory 903.
    QVERIFY(choose(panel->nature(), "Exp"));
    QCOMPARE(w->grid()->model()->rowCount(), 1);
    QVERIFY(test::clearLookup(panel->nature()));
    QVERIFY(choose(panel->findChild<TzeDBLookupEdit*>("FilterBill"), "BL-1"));
    QCOMPARE(w->grid()->model()->rowCount(), 1);
    QCOMPARE(w->Data.Parent["CODE"].toInt(), 901);
    QVERIFY(test::clearLookup(panel->findChild<TzeDBLookupEdit*>("FilterBill")));
    QCOMPARE(w->grid()->model()->rowCount(), 3);
    // "N° :" moves to the directory of that number.
    QVERIFY(focusOn(panel->number()));
    // Number 2 is directory 903, so the panel's number box moves there.
    QTest::keyClicks(panel->number(), "2");
    QTest::keyClick(panel->number(), Qt::Key_Return);
    QCOMPARE(w->Data.Parent["CODE"].toInt(), 903);
    panel->closeButton()->click();
    QVERIFY(!panel->isVisible());
    // The titles of the number and date columns order the list.
    auto* model = test::gridModel(w->grid());
    // The header's signal is emitted directly; the date column switches the dataset's index to
    // OPDATE.
    w->grid()->horizontalHeader()->sectionClicked(model->columnOf("OPDATE"));
    QCOMPARE(w->Data.Parent.indexName(), std::string("OPDATE"));
    QCOMPARE(cell(w->grid(), 0, "Number"), QString("3/2026"));  // dated 11 March
    // The "Number" column orders by NUMERO, so number 1 comes first.
    w->grid()->horizontalHeader()->sectionClicked(model->columnOf("Number"));
    QCOMPARE(w->Data.Parent.indexName(), std::string("NUMERO"));
    QCOMPARE(cell(w->grid(), 0, "Number"), QString("1/2026"));
    // The filter panel belongs to the list page.
    h.command(dxEdit);
    QTest::keyClick(w->designation(), Qt::Key_F12);
    QVERIFY(!panel->isVisible());
}

// The chooser inside an ordinary window: it is empty until a client is set, and it emits affecter
// from its button or a double-click and closeRequested from its close button.
void TestDirectories::chooser() {
    auto c = s_->folder.connect();
    // Two directories of kClient (901 import at Alger, 903 export at Oran) and one of the other
    // client.
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    addDirectory(*c, 903, 2, 2026, kClient, Value(kOran), 1);
    addDirectory(*c, 902, 1, 2026, kOtherClient, Value(kOran));
    QWidget top;
    auto* l = new QVBoxLayout(&top);
    auto* chooser = new TDirectoryClient(s_->dm, &top);
    l->addWidget(chooser);
    top.resize(700, 400);
    top.show();
    QVERIFY(QTest::qWaitForWindowActive(&top));
    QSignalSpy affecter(chooser, &TDirectoryClient::affecter);
    QSignalSpy closing(chooser, &TDirectoryClient::closeRequested);
    QCOMPARE(chooser->grid()->model()->rowCount(), 0);
    QVERIFY(!chooser->affecterButton()->isEnabled());
    // Setting the client fills the list and enables the button; the current directory is the last
    // row, 903.
    chooser->SetClient(Value(kClient));
    QCOMPARE(chooser->grid()->model()->rowCount(), 2);
    QVERIFY(chooser->affecterButton()->isEnabled());
    QCOMPARE(chooser->current().toInt(), 903);  // the last row
    QCOMPARE(cell(chooser->grid(), 1, "Number"), QString("2/2026/ Exp"));
    chooser->affecterButton()->click();
    QCOMPARE(affecter.count(), 1);
    // A click on the first row's column 2 selects it, and the double-click emits affecter again
    // with 901 current.
    const QModelIndex first = chooser->grid()->model()->index(0, 2);
    QTest::mouseClick(chooser->grid()->viewport(), Qt::LeftButton, {}, chooser->grid()->visualRect(first).center());
    QTest::mouseDClick(chooser->grid()->viewport(), Qt::LeftButton, {}, chooser->grid()->visualRect(first).center());
    QCOMPARE(affecter.count(), 2);
    QCOMPARE(chooser->current().toInt(), 901);
    // The filter button (or F12) shows the panel; a port criterion narrows the list.
    chooser->filterButton()->click();
    QVERIFY(chooser->filterPanel()->isVisible());
    auto* panel = qobject_cast<DirectoryFilterPanel*>(chooser->filterPanel());
    // Choosing Oran leaves only 903 among the client's directories.
    QVERIFY(choose(panel->portCode(), "ORN"));
    QCOMPARE(chooser->grid()->model()->rowCount(), 1);
    // F12 hides the panel again.
    QTest::keyClick(chooser->grid(), Qt::Key_F12);
    QVERIFY(!chooser->filterPanel()->isVisible());
    chooser->SetClient(Value(kOtherClient));
    QCOMPARE(chooser->current().toInt(), 902);
    // A supplier code gives no directory here, and the button goes off.
    chooser->SetClient(Value(kSupplier));
    QVERIFY(!chooser->affecterButton()->isEnabled());
    chooser->closeButton()->click();
    QCOMPARE(closing.count(), 1);
}

QTEST_MAIN(TestDirectories)
#include "test_directories.moc"
