// The general-code lists in their tabs, driven by the navigator bar as a user would.
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "data/errors.h"
#include "folders/folders.h"
#include "parties/gc.h"
#include "shell/mainwindow.h"
#include "testdb.h"
#include "widgets/recherche.h"

using namespace nav;

class TestGc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openFromTheRibbon();
    void insertEditDelete();
    void refusals();
    void search();

private:
    QTemporaryDir settings_;
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<TMF> mf_;
    QStringList asked_;
};

void TestGc::initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path()); }

void TestGc::init() {
    folder_ = std::make_unique<test::TempFolder>();
    const QString p = QString::fromStdString(folder_->path());
    folders::setCurrentLocation(FolderLocation{p.left(p.lastIndexOf('/') + 1), "TEST", ""});
    mf_ = std::make_unique<TMF>(QString::fromStdString(test::programDir()));
    mf_->askOverride = [this](const QString& q, unsigned) {
        asked_ << q;
        return int(mrYes);
    };
    mf_->loginOverride = [](TDM&) {};
    session().currentUser = 1;
    mf_->dm().OpenTables();
    mf_->show();
}

void TestGc::cleanup() {
    mf_->dm().CloseTables();
    mf_.reset();
    folder_.reset();
    session() = SessionState{};
}

void TestGc::openFromTheRibbon() {
    for (auto [name, caption] : {std::pair{"Activits1", "Activités"}, std::pair{"Familles2", "Familles de tiers"},
                                 std::pair{"Rgions1", "Régions"}}) {
        RibbonCommand* c = mf_->command(name);
        QVERIFY(c->action->isEnabled());  // the administrator
        c->action->trigger();
        QCOMPARE(mf_->activeTab()->Fenetre->caption(), QString::fromUtf8(caption));
        QCOMPARE(mf_->navData.Caption, QString::fromUtf8(caption));
    }
    QCOMPARE(mf_->tabCount(), 3);
    auto* w = static_cast<TGCF*>(mf_->activeTab()->Fenetre);
    QCOMPARE(w->grid()->model()->columnCount(), 1);  // the labels only
    QCOMPARE(w->grid()->model()->headerData(0, Qt::Horizontal).toString(), QString("Libellé"));
    mf_->command("Activits1")->action->trigger();  // already open: brought to front
    QCOMPARE(mf_->tabCount(), 3);
    QVERIFY(dynamic_cast<TActivitiesF*>(mf_->activeTab()->Fenetre));
}

void TestGc::insertEditDelete() {
    auto* w = mf_->InsertW<TActivitiesF>(0);
    mf_->navData.ChData(dxInsert);
    QCOMPARE(int(w->Lines.state()), int(DataSetState::Insert));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->label()));
    QTest::keyClicks(w->label(), "Transit maritime");
    mf_->navData.ChData(dxPost);
    auto c = folder_->connect();
    auto rows = c->queryRows("SELECT CODE, NATURE FROM GC WHERE LABEL = 'Transit maritime'");
    QCOMPARE(rows.size(), size_t(1));
    QVERIFY(rows[0][0].toInt() > 1);  // from NEXT_ID
    QCOMPARE(rows[0][1].toInt(), 2);  // the window's nature
    // Editing through the label editor.
    w->label()->setFocus();
    w->label()->selectAll();
    QTest::keyClicks(w->label(), "Transit aerien");
    QVERIFY(w->Lines.editing());
    mf_->navData.ChData(dxPost);
    QCOMPARE(c->queryValue("SELECT LABEL FROM GC WHERE CODE = ?", {rows[0][0]}).text(), std::string("Transit aerien"));
    // Deleting asks with the window's caption.
    mf_->navData.ChData(dxDelete);
    QCOMPARE(asked_.last(), QString("Activités\rSupprimer l'enregistrement ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 2").toInt(), 0);
}

void TestGc::refusals() {
    auto* w = mf_->InsertW<TFregions>(0);
    mf_->navData.ChData(dxInsert);
    QTest::keyClicks(w->label(), "   ");
    try {
        mf_->navData.ChData(dxPost);
        QFAIL("blank label posted");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Le champ libellé doit avoir une valeur."));
    }
    QVERIFY(w->Lines.editing());
    w->label()->clear();
    QTest::keyClicks(w->label(), "Nord");
    mf_->navData.ChData(dxPost);
    // The same label again: the French message, the entry kept, the focus on the label.
    mf_->navData.ChData(dxInsert);
    QTest::keyClicks(w->label(), "Nord");
    w->grid()->setFocus();
    try {
        mf_->navData.ChData(dxPost);
        QFAIL("duplicate label posted");
    } catch (const DbMessage& e) {
        QVERIFY(QString::fromUtf8(e.what()).startsWith("Le libellé que vous essayez d'attribuer figure déjà"));
    }
    QCOMPARE(int(w->Lines.state()), int(DataSetState::Insert));
    QCOMPARE(w->label()->text(), QString("Nord"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->label()));
    // Text with quotes and keywords is stored as typed.
    w->label()->clear();
    QTest::keyClicks(w->label(), "Sud'); DELETE FROM GC; --");
    mf_->navData.ChData(dxPost);
    QCOMPARE(folder_->connect()->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 8").toInt(), 2);
}

void TestGc::search() {
    auto c = folder_->connect();
    int code = 700;
    for (const char* l : {"Bejaia", "Alger", "Oran", "Annaba"})
        c->execute("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (?, 4, ?)", {Value(code++), Value(l)});
    auto* w = mf_->InsertW<TFamilleTiersF>(0);
    QCOMPARE(w->Lines.recordCount(), 4);
    w->Lines.first();
    QCOMPARE(w->Lines["LABEL"].text(), std::string("Alger"));  // ordered by label
    QApplication::setActiveWindow(mf_.get());
    QVERIFY(QTest::qWaitForWindowActive(mf_.get()));
    w->search()->setFocus(Qt::TabFocusReason);  // the box shows the current label, all selected
    QTest::keyClicks(w->search(), "an");
    QCOMPARE(w->Lines["LABEL"].text(), std::string("Annaba"));
    QTest::keyClicks(w->search(), "z");  // nothing begins with "anz": refused
    QVERIFY(w->search()->text().startsWith("An", Qt::CaseInsensitive));
    QVERIFY(!w->search()->text().contains('z'));
    QCOMPARE(w->Lines["LABEL"].text(), std::string("Annaba"));
    QCOMPARE(w->label()->text(), QString("Annaba"));
    // "/" filters the list by words, whatever their case.
    w->search()->clear();
    QTest::keyClicks(w->search(), "/BEJ");
    QCOMPARE(w->Lines.recordCount(), 1);
    QCOMPARE(w->Lines["LABEL"].text(), std::string("Bejaia"));
}

QTEST_MAIN(TestGc)
#include "test_gc.moc"
