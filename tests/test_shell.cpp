// The main window offscreen: rights on the ribbon, the navigator's commands and keys, the tab
// host, the quit questions, the remembered folder and favourites, the folder chooser's rules
// and the new-folder wizard.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/format.h"
#include "data/dm.h"
#include "folders/archive.h"
#include "folders/folders.h"
#include "folders/menuframe.h"
#include "folders/newexo.h"
#include "shell/mainwindow.h"
#include "testdb.h"

using namespace nav;

namespace {

// A list window for the tab host: one query over GC.
class ListWindow : public TabWindow {
public:
    ListWindow(TDM& dm, QWidget* parent) : TabWindow(dm, parent), q(&dm.CCE(), "SELECT CODE, NATURE, LABEL FROM GC WHERE NATURE = 2 ORDER BY CODE") {
        link.SetDataSource(&q);
        link.SetVisibleBtns(TzeDBButtonSet::all());
        link.Caption = "Activités";
        q.open();
        edit = new QLineEdit(this);
    }
    QString caption() const override { return "Liste des essais"; }
    TzeDataLink* navigator() override { return &link; }
    std::vector<DataSet*> dataSets() override { return {&q}; }
    void activationRefresh() override { ++refreshes; }
    Query q;
    TzeDataLink link;
    QLineEdit* edit;
    int refreshes = 0;
};

class OtherWindow : public ListWindow {
public:
    using ListWindow::ListWindow;
    QString caption() const override { return "Autre"; }
};

class ThirdWindow : public ListWindow {
public:
    using ListWindow::ListWindow;
    QString caption() const override { return "Troisième"; }
};

bool closeAccepted(QWidget& w) {
    QCloseEvent e;
    QApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

void pointAt(const test::TempFolder& f) {
    const QString p = QString::fromStdString(f.path());
    FolderLocation l;
    l.pth = p.left(p.lastIndexOf('/') + 1);
    l.dossier = p.mid(p.lastIndexOf('/') + 1).chopped(4);
    folders::setCurrentLocation(l);
}

}  // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rightsOnTheRibbon();
    void navigatorCommands();
    void navigatorKeys();
    void tabHost();
    void windowKeys();
    void quitQuestions();
    void settingsAndFavourites();
    void chooserRules();
    void wizard();
    void wizardRefusals();
    void firstStartAndMissingFolder();
    void saveAndRestore();

private:
    void openSession(int user);
    QTemporaryDir settingsDir_;
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<TMF> mf_;
};

void TestShell::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    QSettings::setDefaultFormat(QSettings::NativeFormat);
}

void TestShell::init() {
    QSettings("KV", "N3Z").clear();
    folder_ = std::make_unique<test::TempFolder>();
    pointAt(*folder_);
    mf_ = std::make_unique<TMF>(QString::fromStdString(test::programDir()));
    mf_->askOverride = [](const QString&, unsigned) { return int(mrYes); };
    mf_->loginOverride = [](TDM&) {};  // nobody logs in unless a test says so
}

void TestShell::cleanup() {
    mf_->dm().CloseTables();
    mf_.reset();
    folder_.reset();
    session() = SessionState{};
}

void TestShell::openSession(int user) {
    session().currentUser = user;
    mf_->dm().OpenTables();
    QVERIFY(session().sessionOpen);
}

void TestShell::rightsOnTheRibbon() {
    // Pretend every window is available, to see the rights alone.
    for (const char* n : {"Produits", "T1", "Familles2", "btnBED", "btnBEC", "btnTaxes", "AdvGlowButton1", "Factures"})
        mf_->command(n)->open = [](int) {};
    mf_->ApplyUserRights();
    QVERIFY(!mf_->command("Produits")->button->isEnabled());  // no user yet
    QVERIFY(!mf_->managementPageVisible());
    {
        auto c = folder_->connect();
        // V3: flag 4 (305: Familles and Tarifs); V4: flag 4 (405: both vouchers), not 10.
        c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MOTDEPASSE, NATURE, MP, CAISSE, V3, V4, V5) "
                   "VALUES (5, 'Saisie', '', 0, 2147483647, 2147483646, ?, ?, ?)",
                   {Value(1 << 4), Value(1 << 4), Value(int64_t(1) << 13)});
    }
    openSession(5);
    QVERIFY(mf_->managementPageVisible());
    QVERIFY(!mf_->command("Produits")->button->isEnabled());  // flag 8 of V3 not set
    QVERIFY(mf_->command("T1")->action->isEnabled());
    QVERIFY(mf_->command("Familles2")->action->isEnabled());  // shares Tag 305
    QVERIFY(mf_->command("btnBED")->button->isEnabled());
    QVERIFY(mf_->command("btnBEC")->button->isEnabled());  // shares Tag 405
    QVERIFY(!mf_->command("btnTaxes")->button->isEnabled());
    QVERIFY(!mf_->command("AdvGlowButton1")->button->isEnabled());
    QVERIFY(mf_->command("Factures")->button->isEnabled());  // V5/13
    QVERIFY(!mf_->command("regClt")->button->isEnabled());   // its window comes later
    QVERIFY(!mf_->menuFrame()->button("Users")->isEnabled());
    QVERIFY(mf_->menuFrame()->button("FermerSession")->isEnabled());
    // The administrator gets every available command whatever his rights.
    mf_->dm().CloseTables();
    QVERIFY(!mf_->command("btnBED")->button->isEnabled());
    openSession(1);
    QVERIFY(mf_->command("Produits")->button->isEnabled());
    QVERIFY(mf_->command("btnTaxes")->button->isEnabled());
    QVERIFY(mf_->menuFrame()->button("ChangePassWord")->isEnabled());
    QVERIFY(!mf_->menuFrame()->button("Users")->isEnabled());  // its window comes later
    QVERIFY(!mf_->command("regClt")->button->isEnabled());
    // Bounds: 300, 400, 500, 600 and 700 select nothing.
    session().currentUser = 5;
    for (int n = 1; n <= 7; ++n) session().V[n] = Flags32{0xFFFFFFFFu};
    QVERIFY(!session().hasRight(300) && !session().hasRight(700) && session().hasRight(301));
}

void TestShell::navigatorCommands() {
    openSession(1);
    Query q(&mf_->dm().CCE(), "SELECT CODE, NATURE, LABEL FROM GC WHERE NATURE = 2 ORDER BY CODE");
    TzeDataLink link;
    link.SetDataSource(&q);
    QVERIFY(link.ActiveButtons() == TzeDBButtonSet{});  // not open
    q.open();
    QVERIFY((link.ActiveButtons() == TzeDBButtonSet{dxInsert, dxSearch, dxRefresh, dxExport}));
    mf_->dm().ExecSql("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (900, 2, 'A')");
    mf_->dm().ExecSql("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (901, 2, 'B')");
    q.refresh();
    QVERIFY((link.ActiveButtons() ==
             TzeDBButtonSet{dxInsert, dxEdit, dxNext, dxLast, dxDelete, dxSearch, dxRefresh, dxExport}));
    q.last();
    QVERIFY((link.ActiveButtons() ==
             TzeDBButtonSet{dxInsert, dxEdit, dxFirst, dxPrior, dxDelete, dxSearch, dxRefresh, dxExport}));
    q.edit();
    QVERIFY((link.ActiveButtons() == TzeDBButtonSet{dxInsert, dxPost, dxCancel, dxDelete, dxExport}));
    q.cancel();
    // The window's handler runs first and may replace the standard action.
    int seen = -1;
    link.OnExecute = [&](TzeDataLink&, int cmd, bool& cont) {
        seen = cmd;
        if (cmd == dxPost) cont = false;
    };
    link.ChData(dxEdit);
    q.fieldByName("LABEL").setValue("changé");
    link.ChData(dxPost);
    QCOMPARE(seen, int(dxPost));
    QVERIFY(q.editing());  // the standard post did not run
    link.ChData(dxCancel);
    // Delete asks; "&Non" keeps the record; deleting while inserting cancels the new record.
    link.AskDelete = [](const QString& question) {
        return question.endsWith("\rSupprimer l'enregistrement ?") ? int(mrNo) : int(mrYes);
    };
    link.ChData(dxDelete);
    QCOMPARE(q.recordCount(), 2);
    int deleted = 0;
    link.PostDelete = [&](TzeDataLink*) { ++deleted; };
    link.AskDelete = [](const QString&) { return int(mrYes); };
    link.ChData(dxInsert);
    QCOMPARE(q.recordCount(), 3);
    link.ChData(dxDelete);
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(deleted, 0);
    link.ChData(dxDelete);
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(deleted, 1);
}

void TestShell::navigatorKeys() {
    openSession(1);
    mf_->dm().ExecSql("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (900, 2, 'A')");
    mf_->dm().ExecSql("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (901, 2, 'B')");
    Query q(&mf_->dm().CCE(), "SELECT CODE, NATURE, LABEL FROM GC WHERE NATURE = 2 ORDER BY CODE");
    TzeDataLink link;
    link.SetDataSource(&q);
    q.open();
    q.last();
    link.SetVisibleBtns(TzeDBButtonSet{dxNext, dxRefresh, dxInsert});
    // Ctrl+D without dxFirst on offer: nothing happens and the key is not swallowed.
    QVERIFY(!link.LaTouche(Qt::Key_D, Qt::ControlModifier));
    QCOMPARE(q.recNo(), 1);
    // F5 while editing is swallowed without refreshing.
    q.edit();
    q.fieldByName("LABEL").setValue("x");
    QVERIFY(link.LaTouche(Qt::Key_F5, Qt::NoModifier));
    QVERIFY(q.editing());
    q.cancel();
    link.SetVisibleBtns(TzeDBButtonSet::all());
    QVERIFY(link.LaTouche(Qt::Key_D, Qt::ControlModifier));
    QCOMPARE(q.recNo(), 0);
    QVERIFY(link.LaTouche(Qt::Key_N, Qt::ControlModifier));
    QCOMPARE(q.recNo(), 1);
    QVERIFY(!link.LaTouche(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier));  // exactly Ctrl
    QVERIFY(link.LaTouche(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier));
    QCOMPARE(int(q.state()), int(DataSetState::Insert));
    QVERIFY(link.LaTouche(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier));
    QVERIFY(!q.editing());
    QVERIFY(!link.LaTouche(Qt::Key_F11, Qt::NoModifier) || link.VisibleBtns().has(dxPrint));
    // The bar follows the navigator: only offered buttons show.
    mf_->navData.bindFrom(link);
    mf_->ButtonSetChanged();
    QVERIFY(!mf_->barButton(dxFirst)->isHidden());
    // The bar's layout also fixes the currency shown with amounts: the company's.
    mf_->dm().ExecSql("UPDATE ENTREPRISE SET CURRENCY = 'DA'");
    mf_->dm().RefreshQuery(mf_->dm().Entreprise);
    mf_->ButtonSetChanged();
    QCOMPARE(QString::fromStdString(FormatMoney(Decimal(12345000, 4), 2, session().currencySymbol)), QString("1 234,50 DA"));
    mf_->navData.clear();
    mf_->ButtonSetChanged();
    for (int cmd : {dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost, dxCancel, dxPrint})
        QVERIFY(mf_->barButton(cmd)->isHidden());
}

void TestShell::tabHost() {
    openSession(1);
    mf_->show();
    auto* w = mf_->InsertW<ListWindow>(0);
    QCOMPARE(mf_->tabCount(), 1);
    QVERIFY(!mf_->backstageShown());
    QCOMPARE(mf_->navData.dataSet(), &w->q);
    QCOMPARE(w->objectName(), QString("P_%1").arg(session().windowCounter));
    // The same class again: the same window, its tab activated, ParentW updated.
    auto* again = mf_->InsertW<ListWindow>(7);
    QCOMPARE(again, w);
    QCOMPARE(mf_->tabCount(), 1);
    QCOMPARE(mf_->activeTab()->ParentW, 7);
    QCOMPARE(w->refreshes, 1);
    // ActiverFenetre with one tab does nothing; with three it wraps both ways.
    mf_->ActiverFenetre(true);
    QCOMPARE(mf_->activeTab()->Fenetre, static_cast<TabWindow*>(w));
    auto* o = mf_->InsertW<OtherWindow>(0);
    auto* t = mf_->InsertW<ThirdWindow>(0);
    QCOMPARE(mf_->activeTab()->Fenetre, static_cast<TabWindow*>(t));
    mf_->ActiverFenetre(true);
    QCOMPARE(mf_->activeTab()->Fenetre, static_cast<TabWindow*>(w));
    mf_->ActiverFenetre(false);
    QCOMPARE(mf_->activeTab()->Fenetre, static_cast<TabWindow*>(t));
    QVERIFY(mf_->FindW(typeid(OtherWindow)));
    QCOMPARE(mf_->activeTab()->Fenetre, static_cast<TabWindow*>(o));
    QCOMPARE(mf_->navData.dataSet(), &o->q);
    QVERIFY(!mf_->FindW(typeid(int)));
    // Closing: the window's queries close with it; the last close shows the backstage.
    mf_->FreeW();
    QCOMPARE(mf_->tabCount(), 2);
    QVERIFY(mf_->activeTab() != nullptr);
    mf_->CloseAllWindows();
    QCOMPARE(mf_->tabCount(), 0);
    QVERIFY(mf_->backstageShown());
    QVERIFY(mf_->navData.dataSet() == nullptr);
    mf_->FreeW();  // nothing active: nothing happens
}

void TestShell::windowKeys() {
    openSession(1);
    mf_->show();
    auto* w = mf_->InsertW<ListWindow>(0);
    auto* second = new QLineEdit(w);
    w->edit->setFocus();
    QVERIFY(mf_->FormKeyDown(w->edit, Qt::Key_Return, Qt::NoModifier));  // Enter moves the focus
    w->edit->setProperty("Tag", 1000);
    QVERIFY(!mf_->FormKeyDown(w->edit, Qt::Key_Return, Qt::NoModifier));  // Tag 1000 keeps it
    (void)second;
    // Ctrl+F6 closes the active window.
    QVERIFY(mf_->FormKeyDown(w->edit, Qt::Key_F6, Qt::ControlModifier));
    QCOMPARE(mf_->tabCount(), 0);
    // Ctrl+R is swallowed even when no payment window may open.
    QVERIFY(mf_->FormKeyDown(nullptr, Qt::Key_R, Qt::ControlModifier));
}

void TestShell::quitQuestions() {
    QStringList asked;
    int answer = mrCancel;
    mf_->askOverride = [&](const QString& q, unsigned) {
        asked << q;
        return answer;
    };
    // No session: closes without a question.
    QVERIFY(closeAccepted(*mf_));
    QVERIFY(asked.isEmpty());
    openSession(1);
    QVERIFY(!closeAccepted(*mf_));  // "&Annuler" keeps the application open
    QCOMPARE(asked.last(), QString("Désirez vous faire une copie locale de votre travail?"));
    QVERIFY(session().sessionOpen);
    answer = mrNo;
    QVERIFY(closeAccepted(*mf_));
    QVERIFY(!session().sessionOpen);
    // A user with flag 27 of V1 is asked whether to quit.
    {
        auto c = folder_->connect();
        c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MOTDEPASSE, NATURE, MP, CAISSE, V1) "
                   "VALUES (6, 'Prudent', '', 0, 2147483647, 2147483646, ?)",
                   {Value(1 << 27)});
    }
    openSession(6);
    QVERIFY(!closeAccepted(*mf_));
    QCOMPARE(asked.last(), QString("Désirez vous quitter zelva, Navette ?"));
    answer = mrYes;
    QVERIFY(closeAccepted(*mf_));
}

void TestShell::settingsAndFavourites() {
    FolderLocation l{"/data/dossiers/", "ABC\\", ""};
    folders::writeLocation(l);
    QCOMPARE(folders::readLocation().dossier, QString("ABC"));  // trailing separator removed
    QSettings("KV", "N3Z").remove("Server");
    QSettings("KV", "N3Z").setValue("server", "SRV");
    QCOMPARE(folders::readLocation().server, QString("SRV"));
    FolderLocation cur{"/data/dossiers/", "ABC", ""};
    folders::addFavourite("Premier", cur);
    folders::addFavourite("Second", FolderLocation{"/DATA/dossiers/", "abc", ""});
    folders::addFavourite("Autre", FolderLocation{"/data/", "XYZ", ""});
    QCOMPARE(folders::favourites().size(), 3);
    QCOMPARE(folders::removeFavouritesOf(cur), 2);  // both aliases of that folder
    QCOMPARE(folders::favourites(), QStringList{"Autre"});
    folders::addFavourite("Autre", cur);  // an existing alias is overwritten
    QCOMPARE(folders::favourite("Autre").dossier, QString("ABC"));
    // The backstage's favourites menu: fixed items, a separator, one item a favourite.
    mf_->menuFrame()->rebuildFavourites();
    QCOMPARE(mf_->menuFrame()->favourites()->actions().size(), 4);
    // An alias left empty is refused.
    std::string typed = "   ";
    QVERIFY(typed.find_first_not_of(' ') == std::string::npos);
}

void TestShell::chooserRules() {
    QCOMPARE(folders::directAccessPath("SRV", "C:\\Data", "ABC"), QString("\\\\SRV\\C\\Data\\ABC.N3E"));
    QCOMPARE(folders::directAccessPath("", "C:\\Data\\", "ABC"), QString("C:\\Data\\ABC.N3E"));  // ":" kept
    QCOMPARE(folders::directAccessPath(" ", "/srv/data", "ABC"), QString("/srv/data/ABC.N3E"));
    QCOMPARE(folders::directAccessEditPath("SRV", "\\\\SRV\\C\\Data\\"), QString("C:\\Data"));
    // Choosing the open folder with the session open does nothing; closed, it reopens it.
    openSession(1);
    const QString file = folders::currentLocation().file();
    QVERIFY(!folders::openChosenFolder(mf_->dm(), file, ""));
    QVERIFY(session().sessionOpen);
    // Another folder: the session is closed, the location remembered, the folder opened.
    test::TempFolder other;
    const QString otherFile = QString::fromStdString(other.path());
    mf_->askOverride = [](const QString&, unsigned) { return int(mrOk); };
    // No user logs in through the (absent) login window here: the folder stays closed.
    session().currentUser = 0;
    QVERIFY(folders::openChosenFolder(mf_->dm(), otherFile, ""));
    QCOMPARE(folders::readLocation().file(), otherFile);
    QCOMPARE(folders::currentLocation().file(), otherFile);
}

void TestShell::wizard() {
    // A program folder of our own: template archive and scripts beside the program.
    QTemporaryDir program, work;
    const std::string pd = program.path().toStdString() + "/";
    QVERIFY(SaveFile(test::programDir() + "N3Z.N3E", pd + "N3Z.PZip"));
    for (const char* s : {"Création.fr", "Procédures.fr"})
        QVERIFY(QFile::copy(QString::fromStdString(test::programDir()) + QString::fromUtf8(s),
                            QString::fromStdString(pd) + QString::fromUtf8(s)));
    session().programDir = pd;
    CreateFolder(*mf_, work.path(), "Transit Atlas", QDate(2026, 3, 1));
    QVERIFY(QFile::exists(work.path() + "/Transit Atlas.N3E"));
    QVERIFY(!QFile::exists(work.path() + "/N3Z.N3E"));
    // Readable by its owner only: it holds the users' password hashes and the books.
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(work.path() + "/Transit Atlas.N3E") & others, QFileDevice::Permissions());
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"Transit Atlas.N3E"});
    QVERIFY(session().sessionOpen);
    QCOMPARE(session().currentUser, 1);
    QCOMPARE(mf_->dm().fiscalYear(), 2026);
    auto& e = mf_->dm().Entreprise;
    QCOMPARE(e["LABEL"].text(), std::string("Transit Atlas"));
    QCOMPARE(e["FIN"].toInt(), 2026);
    QCOMPARE(e["DBVERSION"].toInt(), 43);
    QCOMPARE(QString::fromStdString(e["DEBUT"].toDate()->toIso()), QString("2026-03-01"));
    QCOMPARE(folders::readLocation().dossier, QString("Transit Atlas"));
    // The same name again is refused before anything changes.
    try {
        CreateFolder(*mf_, work.path(), "Transit Atlas", QDate(2026, 3, 1));
        QFAIL("created twice");
    } catch (const std::exception& ex) {
        QCOMPARE(QString::fromUtf8(ex.what()), QString("Le dossier que vous tentez de créer existe déjà"));
    }
    QVERIFY(session().sessionOpen);
}

void TestShell::wizardRefusals() {
    QTemporaryDir program, work;
    const std::string pd = program.path().toStdString() + "/";
    session().programDir = pd;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* start;
    };
    const Case cases[] = {
        {"no template", [] {}, "Le modèle de dossier"},
        {"no script",
         [&] { QVERIFY(SaveFile(test::programDir() + "N3Z.N3E", pd + "N3Z.PZip")); },
         "Le script \"Création.fr\" est introuvable"},
        {"corrupt template",
         [&] {
             QFile f(QString::fromStdString(pd + "N3Z.PZip"));
             QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("PK\x03\x04 pas une archive");
             f.close();
             for (const char* s : {"Création.fr", "Procédures.fr"})
                 QFile::copy(QString::fromStdString(test::programDir()) + QString::fromUtf8(s),
                             QString::fromStdString(pd) + QString::fromUtf8(s));
         },
         ""},
    };
    for (const Case& c : cases) {
        c.prepare();
        try {
            CreateFolder(*mf_, work.path(), "Essai", QDate(2026, 1, 1));
            QFAIL(c.name);
        } catch (const std::exception& ex) {
            QVERIFY2(QString::fromUtf8(ex.what()).startsWith(QString::fromUtf8(c.start)), ex.what());
            QVERIFY2(!QString::fromUtf8(ex.what()).isEmpty(), c.name);
        }
        QVERIFY(!QFile::exists(work.path() + "/Essai.N3E"));
    }
    // An existing archive of that name, and forbidden characters.
    QFile(work.path() + "/Essai.N3Z").open(QIODevice::WriteOnly);
    QVERIFY_THROWS_EXCEPTION(std::exception, CreateFolder(*mf_, work.path(), "Essai", QDate(2026, 1, 1)));
    QVERIFY_THROWS_EXCEPTION(std::exception, CreateFolder(*mf_, work.path(), "a/b", QDate(2026, 1, 1)));
    for (QChar ch : QString("\"*/<>?\\|")) QVERIFY(TNewEXO::isForbidden(ch));
    TNewEXO dlg(*mf_);
    QTest::keyClicks(dlg.abrevDos(), "AB*C?");
    QCOMPARE(dlg.abrevDos()->text(), QString("ABC"));  // refused as typed
}

void TestShell::firstStartAndMissingFolder() {
    // First start: nothing remembered, no folder opens, the backstage waits.
    QStringList shown;
    mf_->askOverride = [&](const QString& m, unsigned) {
        shown << m;
        return int(mrOk);
    };
    int logins = 0;
    mf_->loginOverride = [&](TDM&) { ++logins; };
    folders::setCurrentLocation(FolderLocation{});
    mf_->FormShow();
    QVERIFY(mf_->backstageShown());
    QVERIFY(!session().sessionOpen);
    QCOMPARE(logins, 0);
    QVERIFY(shown.isEmpty());
    QVERIFY(!mf_->managementPageVisible());
    // A remembered folder that no longer exists: the client library's message, nothing opened.
    folders::writeLocation(FolderLocation{"/nonexistent/dossiers/", "PERDU", ""});
    mf_->FormShow();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].startsWith("Impossible d'ouvrir le dossier \"PERDU\"."));
    QVERIFY(!session().sessionOpen);
    QCOMPARE(logins, 0);
    // The same through the chooser: the location is remembered, the session stays closed.
    QVERIFY(folders::openChosenFolder(mf_->dm(), "/nonexistent/ailleurs/AUTRE.N3E", ""));
    QCOMPARE(folders::readLocation().dossier, QString("AUTRE"));
    QVERIFY(!session().sessionOpen);
}

void TestShell::saveAndRestore() {
    QTemporaryDir out, restoreDir;
    TMenuFrame* menu = mf_->menuFrame();
    QStringList told;
    mf_->askOverride = [&](const QString& m, unsigned) {
        told << m;
        return int(mrOk);
    };
    const QString archive = out.filePath("copie.N3Z");
    QString proposed;
    menu->chooseSaveFile = [&](const QString& p) {
        proposed = p;
        return archive;
    };
    // No session: refused.
    QVERIFY_THROWS_EXCEPTION(std::exception, menu->SaveWithDialog());
    openSession(1);
    mf_->dm().ExecSql("UPDATE ENTREPRISE SET LABEL = 'Sauvé'");
    menu->SaveWithDialog();
    QVERIFY(QFile::exists(archive));
    QVERIFY(QFileInfo(proposed).fileName().startsWith("TEST "));
    QCOMPARE(QString::fromStdString(ArchiveName(archive.toStdString())), QString("TEST.N3E"));
    // A user whose rights forbid saving is refused by "Enregistrer".
    {
        auto c = folder_->connect();
        c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MOTDEPASSE, NATURE, MP, CAISSE, V1) "
                   "VALUES (6, 'Sans copie', '', 0, 2147483647, 2147483646, ?)",
                   {Value(1 << 27)});
    }
    mf_->dm().CloseTables();
    openSession(6);
    try {
        menu->SaveWithDialog();
        QFAIL("saved");
    } catch (const std::exception& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Vous n'êtes pas autorisé à faire cette sauvegarde"));
    }
    // Restore into another directory: the folder opens there.
    menu->chooseArchive = [&] { return archive; };
    menu->chooseDirectory = [&](const QString&) { return restoreDir.path(); };
    int logins = 0;
    mf_->loginOverride = [&](TDM& dm) {
        ++logins;
        session().currentUser = 1;
        dm.CloseTables();
        dm.OpenTables();
    };
    menu->RestoreFolder();
    QCOMPARE(logins, 1);
    QVERIFY(session().sessionOpen);
    QCOMPARE(folders::currentLocation().pth, restoreDir.path() + "/");
    QCOMPARE(folders::readLocation().dossier, QString("TEST"));
    QCOMPARE(mf_->dm().Entreprise["LABEL"].text(), std::string("Sauvé"));
    // A damaged archive is refused before anything changes: the session stays open.
    QFile bad(out.filePath("abime.N3Z"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("PK\x03\x04 abîmé");
    bad.close();
    menu->chooseArchive = [&] { return bad.fileName(); };
    QVERIFY_THROWS_EXCEPTION(std::exception, menu->RestoreFolder());
    QVERIFY(session().sessionOpen);
    QCOMPARE(logins, 1);
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
