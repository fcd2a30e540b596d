// The general-code windows, driven by the navigator and the keys as a user would: opened from
// the ribbon in the main window, and on their own for the editing paths.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "data/errors.h"
#include "folders/folders.h"
#include "parties/gc.h"
#include "shell/mainwindow.h"
#include "mainwindowsession.h"
#include "testdb.h"
#include "testsession.h"
#include "widgets/recherche.h"
#include "windowharness.h"

using namespace nav;

class TestGc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void openFromTheRibbon();
    void insertEditDelete();
    void refusals();
    void search();
    void gridFollowsTheRecord();
    void typingInTheMainWindow();

private:
    QTemporaryDir settings_;
    std::unique_ptr<test::AdminSession> s_;
};

void TestGc::initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path()); }

void TestGc::cleanup() { s_.reset(); }

void TestGc::openFromTheRibbon() {
    test::MainWindowSession main;
    TMF* mf = main.mf.get();
    for (auto [name, caption] : {std::pair{"Activits1", "Activités"}, std::pair{"Familles2", "Familles de tiers"},
                                 std::pair{"Rgions1", "Régions"}}) {
        RibbonCommand* c = mf->command(name);
        QVERIFY(c->action->isEnabled());  // the administrator
        c->action->trigger();
        QCOMPARE(mf->activeTab()->Fenetre->caption(), QString::fromUtf8(caption));
        QCOMPARE(mf->navData.Caption, QString::fromUtf8(caption));
    }
    QCOMPARE(mf->tabCount(), 3);
    auto* w = static_cast<TGCF*>(mf->activeTab()->Fenetre);
    QCOMPARE(w->grid()->model()->columnCount(), 1);  // the labels only
    QCOMPARE(w->grid()->model()->headerData(0, Qt::Horizontal).toString(), QString("Libellé"));
    mf->command("Activits1")->action->trigger();  // already open: brought to front
    QCOMPARE(mf->tabCount(), 3);
    QVERIFY(dynamic_cast<TActivitiesF*>(mf->activeTab()->Fenetre));
}

void TestGc::insertEditDelete() {
    s_ = std::make_unique<test::AdminSession>();
    test::WindowHarness<TActivitiesF> h(*s_);
    auto* w = h.window;
    // Ctrl and the keypad's plus key: a new label, typed in the label editor.
    QTest::keyClick(w->grid(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(int(w->Data.Lines.state()), int(DataSetState::Insert));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->label()));
    QTest::keyClicks(w->label(), "Transit maritime");
    QTest::keyClick(w->label(), Qt::Key_E, Qt::ControlModifier);  // post
    QVERIFY(s_->host.errors.empty());
    auto c = s_->folder.connect();
    auto rows = c->queryRows("SELECT CODE, NATURE FROM GC WHERE LABEL = 'Transit maritime'");
    QCOMPARE(rows.size(), size_t(1));
    QVERIFY(rows[0][0].toInt() > 1);  // from NEXT_ID
    QCOMPARE(rows[0][1].toInt(), 2);  // the window's nature
    // "Modifier" puts the cursor in the label editor; typing there edits the label.
    h.command(dxEdit);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->label()));
    w->label()->selectAll();
    QTest::keyClicks(w->label(), "Transit aerien");
    QVERIFY(w->Data.Lines.editing());
    h.command(dxPost);
    QCOMPARE(c->queryValue("SELECT LABEL FROM GC WHERE CODE = ?", {rows[0][0]}).text(), std::string("Transit aerien"));
    QCOMPARE(w->label()->text(), QString("Transit aerien"));
    // Deleting asks with the window's caption.
    QTest::keyClick(w->grid(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(QString::fromStdString(s_->host.messages.back()), QString("Activités\rSupprimer l'enregistrement ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 2").toInt(), 0);
    QCOMPARE(w->label()->text(), QString());
}

void TestGc::refusals() {
    s_ = std::make_unique<test::AdminSession>();
    test::WindowHarness<TFregions> h(*s_);
    auto* w = h.window;
    h.command(dxInsert);
    QTest::keyClicks(w->label(), "   ");
    h.command(dxPost);
    QCOMPARE(s_->host.errors, std::vector<std::string>{"Le champ libellé doit avoir une valeur."});
    QVERIFY(w->Data.Lines.editing());
    w->label()->clear();
    QTest::keyClicks(w->label(), "Nord");
    h.command(dxPost);
    // The same label again: the French message, the entry kept, the focus on the label.
    h.command(dxInsert);
    QTest::keyClicks(w->label(), "Nord");
    w->grid()->setFocus();
    h.command(dxPost);
    QCOMPARE(s_->host.errors.size(), size_t(2));
    QVERIFY(QString::fromStdString(s_->host.errors.back()).startsWith("Le libellé que vous essayez d'attribuer figure déjà"));
    QCOMPARE(int(w->Data.Lines.state()), int(DataSetState::Insert));
    QCOMPARE(w->label()->text(), QString("Nord"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->label()));
    // Text with quotes and keywords is stored as typed.
    w->label()->clear();
    QTest::keyClicks(w->label(), "Sud'); DELETE FROM GC; --");
    h.command(dxPost);
    QCOMPARE(s_->folder.connect()->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 8").toInt(), 2);
    // Cancelling an entry shows the current label again.
    h.command(dxInsert);
    QTest::keyClicks(w->label(), "Ouest");
    QTest::keyClick(w->label(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!w->Data.Lines.editing());
    QCOMPARE(w->label()->text(), QString::fromStdString(w->Data.Lines["LABEL"].toText()));
}

void TestGc::search() {
    s_ = std::make_unique<test::AdminSession>();
    auto c = s_->folder.connect();
    int code = 700;
    for (const char* l : {"Bejaia", "Alger", "Oran", "Annaba"})
        c->execute("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (?, 4, ?)", {Value(code++), Value(l)});
    test::WindowHarness<TFamilleTiersF> h(*s_);
    auto* w = h.window;
    QCOMPARE(w->Data.Lines.recordCount(), 4);
    w->Data.Lines.first();
    QCOMPARE(w->Data.Lines["LABEL"].text(), std::string("Alger"));  // ordered by label
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    w->grid()->setFocus();
    w->search()->setFocus(Qt::TabFocusReason);  // the box shows the current label, all selected
    QTest::keyClicks(w->search(), "an");
    QCOMPARE(w->Data.Lines["LABEL"].text(), std::string("Annaba"));
    QTest::keyClicks(w->search(), "z");  // nothing begins with "anz": refused
    QVERIFY(w->search()->text().startsWith("An", Qt::CaseInsensitive));
    QVERIFY(!w->search()->text().contains('z'));
    QCOMPARE(w->Data.Lines["LABEL"].text(), std::string("Annaba"));
    QCOMPARE(w->label()->text(), QString("Annaba"));
    // "/" filters the list by words, whatever their case.
    w->search()->clear();
    QTest::keyClicks(w->search(), "/BEJ");
    QCOMPARE(w->Data.Lines.recordCount(), 1);
    QCOMPARE(w->Data.Lines["LABEL"].text(), std::string("Bejaia"));
}


void TestGc::gridFollowsTheRecord() {
    s_ = std::make_unique<test::AdminSession>();
    auto c = s_->folder.connect();
    int code = 700;
    for (const char* l : {"Alger", "Bejaia", "Oran"})
        c->execute("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (?, 2, ?)", {Value(code++), Value(l)});
    test::WindowHarness<TActivitiesF> h(*s_);
    auto* w = h.window;
    auto selected = [w] {
        const auto rows = w->grid()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    };
    w->Data.Lines.moveTo(1);
    QCOMPARE(selected(), 1);
    // "Nouveau": the new row is the one highlighted, not the old one pushed down.
    h.command(dxInsert);
    QCOMPARE(w->Data.Lines.recNo(), 1);
    QCOMPARE(selected(), 1);
    QCOMPARE(w->grid()->model()->index(2, 0).data().toString(), QString("Bejaia"));
    // Cancelled: the row goes, the highlight comes back to the current one.
    h.command(dxCancel);
    QCOMPARE(selected(), w->Data.Lines.recNo());
    // An edit cancelled shows the record's text again at once.
    h.command(dxEdit);
    w->label()->selectAll();
    QTest::keyClicks(w->label(), "Biskra");
    QTest::keyClick(w->label(), Qt::Key_Return);
    QCOMPARE(w->grid()->model()->index(w->Data.Lines.recNo(), 0).data().toString(), QString("Biskra"));
    h.command(dxCancel);
    QCOMPARE(w->grid()->model()->index(w->Data.Lines.recNo(), 0).data().toString(), QString("Bejaia"));
    // The label editor takes no more than its column holds, and says so.
    h.command(dxEdit);
    QCOMPARE(w->label()->maxLength(), 200);
    w->label()->selectAll();
    QTest::keyClicks(w->label(), QString(205, 'x'));
    QCOMPARE(w->label()->text().size(), 200);
    QVERIFY(QToolTip::text().contains("200"));
    h.command(dxCancel);
    // The search box says what it does; its label names it.
    QVERIFY(w->search()->placeholderText().contains("/"));
    QVERIFY(w->search()->toolTip().contains("/"));
    bool labelled = false;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->buddy() == w->search()) labelled = true;
    QVERIFY(labelled);
}

void TestGc::typingInTheMainWindow() {
    test::TempFolder folder;
    auto mf = openMainWindow(folder);
    mf->dm().ExecSql("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (700, 8, 'Nord')");
    mf->show();
    QVERIFY(QTest::qWaitForWindowActive(mf.get()));
    mf->command("Rgions1")->action->trigger();
    auto* w = static_cast<TGCF*>(mf->activeTab()->Fenetre);
    QTabWidget* tabs = mf->findChild<QTabWidget*>("igePanel");
    // "Modifier" on the bar puts the cursor in the label editor.
    mf->barButton(dxEdit)->click();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->label()));
    mf->barButton(dxCancel)->click();
    QVERIFY(!w->Data.Lines.editing());
    // Typing in the editor starts the edit: "Enregistrer" and "Annuler" light up, the tab is marked.
    QVERIFY(!mf->barButton(dxPost)->isEnabled());
    w->label()->setFocus();
    QTest::keyClicks(w->label(), " Est");
    QVERIFY(w->Data.Lines.editing());
    QVERIFY(mf->barButton(dxPost)->isEnabled());
    QVERIFY(mf->barButton(dxCancel)->isEnabled());
    QVERIFY(tabs->tabText(tabs->currentIndex()).endsWith("*"));
    // Closing the tab asks; "&Oui" posts what was typed.
    mf->FreeW();
    QCOMPARE(mf->tabCount(), 0);
    QCOMPARE(QString::fromStdString(mf->dm().QueryValue("SELECT LABEL FROM GC WHERE CODE = 700").toText()), QString("Nord Est"));
    mf->dm().CloseTables();
    mf.reset();
    session() = SessionState{};
}

QTEST_MAIN(TestGc)
#include "test_gc.moc"
