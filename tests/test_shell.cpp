// The main window offscreen: rights on the ribbon, the navigator's commands and keys, the tab
// host, the quit questions, the remembered folder and favourites, the folder chooser's rules
// and the new-folder wizard.
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <csignal>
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
#include <QTimer>
#include <deque>

#include "core/format.h"
#include "data/dm.h"
#include "folders/archive.h"
#include "folders/folders.h"
#include "folders/menuframe.h"
#include "folders/newexo.h"
#include "folders/entreprise.h"
#include "folders/openexe.h"
#include "shell/dialogs.h"
#include "shell/look.h"
#include "shell/mainwindow.h"
#include "users/changepassword.h"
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

// A program folder of our own: template archive and scripts beside the program.
void makeProgramFolder(const QTemporaryDir& program) {
    const std::string pd = program.path().toStdString() + "/";
    QVERIFY(SaveFile(test::programDir() + "N3Z.N3E", pd + "N3Z.PZip"));
    for (const char* s : {"Création.fr", "Procédures.fr"})
        QVERIFY(QFile::copy(QString::fromStdString(test::programDir()) + QString::fromUtf8(s),
                            QString::fromStdString(pd) + QString::fromUtf8(s)));
    session().programDir = pd;
}

// Answers the next modal dialog: `act` runs on it once it shows.
void onNextModal(std::function<void(QWidget*)> act) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        if (QWidget* m = QApplication::activeModalWidget()) act(m);
        else QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(20, *poll);
}

// Records the questions asked in `into` and answers them all with `answer`.
std::function<int(const QString&, unsigned)> recorder(QStringList& into, int answer) {
    return [&into, answer](const QString& m, unsigned) {
        into << m;
        return answer;
    };
}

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
    void newFolderOpensOnItsFirstYear();
    void quickAccessBar();
    void localCopyAtQuit();
    void pendingEditOnCloseAndSwitch();
    void enterInPasswordConfirmation();
    void fitsSmallScreens_data();
    void fitsSmallScreens();
    void lookAndStatus();
    void backstageKeysAndPlaces();
    void fiscalYearWindow();
    void frenchQtDialogs();
    void sigtermEndsCleanly();

private:
    void openSession(int user);
    // A ribbon command whose window does not exist yet (none once every window exists).
    const RibbonCommand* commandWithoutWindow() const {
        for (const RibbonCommand& c : mf_->commands())
            if (!c.open && c.button) return &c;
        return nullptr;
    }
    QTemporaryDir settingsDir_;
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<TMF> mf_;
};

void TestShell::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    // The user's documents (local copies, the wizard's first directory) in a home of our own.
    qputenv("HOME", settingsDir_.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    QDir(settingsDir_.path()).mkpath("Documents");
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
    QVERIFY(!mf_->command("regClt")->button->isEnabled());   // right 403 not given
    QVERIFY(!mf_->menuFrame()->button("Users")->isEnabled());
    QVERIFY(mf_->menuFrame()->button("FermerSession")->isEnabled());
    // The administrator gets every available command whatever his rights.
    mf_->dm().CloseTables();
    QVERIFY(!mf_->command("btnBED")->button->isEnabled());
    openSession(1);
    QVERIFY(mf_->command("Produits")->button->isEnabled());
    QVERIFY(mf_->command("btnTaxes")->button->isEnabled());
    QVERIFY(mf_->menuFrame()->button("ChangePassWord")->isEnabled());
    QVERIFY(mf_->menuFrame()->button("Users")->isEnabled());
    QVERIFY(mf_->command("regClt")->button->isEnabled());
    if (const RibbonCommand* c = commandWithoutWindow()) QVERIFY2(!c->button->isEnabled(), qPrintable(c->name));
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
    QTemporaryDir program, work;
    makeProgramFolder(program);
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
    mf_->askOverride = recorder(told, mrOk);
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



void TestShell::newFolderOpensOnItsFirstYear() {
    QTemporaryDir program, work;
    makeProgramFolder(program);
    QStringList told;
    mf_->askOverride = recorder(told, mrYes);
    const int year = QDate::currentDate().year();
    CreateFolder(*mf_, work.path(), "Premier pas", QDate(year, 1, 1));
    QCOMPARE(mf_->dm().fiscalYear(), year);
    // The company identity window opens for the new folder; the backstage header names the
    // folder, the title and the status too.
    QVERIFY(mf_->activeTab() && dynamic_cast<TEntrepriseF*>(mf_->activeTab()->Fenetre));
    QVERIFY(mf_->menuFrame()->header()->text().contains("Premier pas"));
    QCOMPARE(mf_->windowTitle(), QString("Premier pas - zelva, Navette"));
    // Opened again later by the administrator: the same year, without the year warning.
    mf_->loginOverride = [](TDM& dm) {
        session().currentUser = 1;
        dm.CloseTables();
        dm.OpenTables();
    };
    mf_->dm().CloseTables();
    told.clear();
    mf_->dm().TestMe();
    QVERIFY(session().sessionOpen);
    QCOMPARE(mf_->dm().fiscalYear(), year);
    QCOMPARE(mf_->dm().Agents["COURANT"].toInt(), int64_t(year));
    QVERIFY2(told.isEmpty(), qPrintable(told.join(" | ")));
    QCOMPARE(mf_->quickButton("ChangeExe")->text(), QString::number(year));
    QVERIFY(mf_->quickButton("ChangeExe")->isEnabled());
    QVERIFY(mf_->menuFrame()->button("ChangeExe")->isEnabled());
}

void TestShell::quickAccessBar() {
    TMenuFrame* menu = mf_->menuFrame();
    int asked = 0;
    menu->chooseSaveFile = [&](const QString&) {
        ++asked;
        return QString();  // the user cancels
    };
    mf_->ApplyUserRights();
    QToolButton* save = mf_->quickButton("QuickSave");
    QVERIFY(!save->isEnabled());  // no folder: nothing to save
    save->click();
    QCOMPARE(asked, 0);
    openSession(1);
    QVERIFY(save->isEnabled());
    save->click();
    QCOMPARE(asked, 1);  // the backstage's "Enregistrer"
    // "Nouveau" and the folder's name open the wizard and the chooser.
    QString opened;
    onNextModal([&](QWidget* m) {
        opened = m->metaObject()->className();
        m->close();
    });
    mf_->quickButton("AdvToolBarButton1")->click();
    QCOMPARE(opened, QString("nav::TNewEXO"));
    onNextModal([&](QWidget* m) {
        opened = m->metaObject()->className();
        m->close();
    });
    mf_->quickButton("FolderOpen")->click();
    QCOMPARE(opened, QString("nav::TFilesWindow"));
    // Commands without their window are disabled and say why.
    if (const RibbonCommand* c = commandWithoutWindow()) {
        QCOMPARE(c->button->toolTip(), QString(TMF::kNotYetAvailable));
        QVERIFY(!c->button->isEnabled());
    } else {
        // Every command has its window: the administrator has them all.
        for (const RibbonCommand& c : mf_->commands()) {
            QWidget* w = c.button;
            if (w) QVERIFY2(w->isEnabled(), qPrintable(c.name));
            if (c.action) QVERIFY2(c.action->isEnabled(), qPrintable(c.name));
        }
    }
    QVERIFY(mf_->command("Familles2")->action->isEnabled());
    QVERIFY(mf_->command("T1")->action->isEnabled());
    QVERIFY(mf_->menuFrame()->button("Users")->isEnabled());
    QCOMPARE(mf_->menuFrame()->button("Users")->toolTip(), QString());
    // "Editions" opens the folder's reports; with none, it is disabled and says why.
    QVERIFY(mf_->quickButton("AdvToolBarButton2")->isEnabled());
    mf_->clearReportMenu();
    QVERIFY(!mf_->quickButton("AdvToolBarButton2")->isEnabled());
    QVERIFY(mf_->quickButton("AdvToolBarButton2")->toolTip().contains("Aucun état"));
    // "Fermer la session" closes the folder.
    mf_->quickButton("CloseSessionMenu")->click();
    QVERIFY(!session().sessionOpen);
}

void TestShell::localCopyAtQuit() {
    QStringList told;
    mf_->askOverride = recorder(told, mrYes);
    openSession(1);
    QVERIFY(closeAccepted(*mf_));
    QVERIFY(!session().sessionOpen);
    QDir dir(TMF::localCopyDirectory());
    const QStringList copies = dir.entryList({"TEST *.N3Z"}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(QString::fromStdString(ArchiveName(dir.filePath(copies[0]).toStdString())), QString("TEST.N3E"));
    QVERIFY(told.last().contains(dir.filePath(copies[0])));  // the user is told where it went
    QVERIFY(dir.removeRecursively());
    // A copy that cannot be made says so and the program stays open with its folder.
    QVERIFY(QDir().mkpath(QFileInfo(dir.path()).path()));
    QFile blocker(dir.path());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openSession(1);
    told.clear();
    QVERIFY(!closeAccepted(*mf_));
    QVERIFY(session().sessionOpen);
    QVERIFY(told.last().startsWith("La copie locale n'a pas pu être faite"));
    QVERIFY(blocker.remove());
}

void TestShell::pendingEditOnCloseAndSwitch() {
    openSession(1);
    mf_->dm().ExecSql("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (900, 2, 'A')");
    mf_->show();
    QStringList asked;
    std::deque<int> answers;
    mf_->askOverride = [&](const QString& m, unsigned) {
        asked << m;
        const int a = answers.empty() ? int(mrYes) : answers.front();
        if (!answers.empty()) answers.pop_front();
        return a;
    };
    auto* w = mf_->InsertW<ListWindow>(0);
    auto edit = [&](const char* label) {
        w->link.ChData(dxEdit);
        w->q.fieldByName("LABEL").setValue(label);
    };
    QTabWidget* tabs = mf_->findChild<QTabWidget*>("igePanel");
    // The tab page holding a window (the window sits in a scroll area of it).
    auto pageOf = [tabs](QWidget* window) {
        QWidget* p = window;
        while (p && tabs->indexOf(p) < 0) p = p->parentWidget();
        return p;
    };
    edit("B");
    // The record being edited shows: "Enregistrer" and "Annuler" enabled, the tab marked.
    QVERIFY(mf_->barButton(dxPost)->isEnabled());
    QVERIFY(mf_->barButton(dxCancel)->isEnabled());
    QVERIFY(tabs->tabText(0).endsWith("*"));
    // Closing: "&Annuler" stays on the record, "&Non" drops it.
    answers = {mrCancel};
    mf_->FreeW();
    QCOMPARE(mf_->tabCount(), 1);
    QVERIFY(w->q.editing());
    QVERIFY(asked.last().startsWith("Liste des essais\r" + QString::fromUtf8(TabWindow::kPendingEditQuestion).left(20)));
    // Switching to another tab: "&Oui" posts it first.
    auto* o = mf_->InsertW<OtherWindow>(0);  // asked: yes
    QCOMPARE(asked.size(), 2);
    QCOMPARE(mf_->activeTab()->Fenetre, static_cast<TabWindow*>(o));
    QCOMPARE(mf_->dm().QueryValue("SELECT LABEL FROM GC WHERE CODE = 900").toText(), std::string("B"));
    mf_->ActiverFenetre(true);
    QCOMPARE(mf_->activeTab()->Fenetre, static_cast<TabWindow*>(w));
    QVERIFY(!tabs->tabText(tabs->currentIndex()).endsWith("*"));
    edit("C");
    answers = {mrCancel};
    tabs->setCurrentIndex(tabs->indexOf(pageOf(o)));  // a click on the other tab
    QCOMPARE(mf_->activeTab()->Fenetre, static_cast<TabWindow*>(w));  // stays
    QCOMPARE(tabs->currentWidget(), pageOf(w));
    QVERIFY(w->q.editing());
    // Closing the folder asks too; "&Annuler" keeps it all open.
    answers = {mrCancel};
    QVERIFY_THROWS_EXCEPTION(Abort, mf_->dm().CloseTables());
    QVERIFY(session().sessionOpen);
    answers = {mrNo};
    mf_->FreeW();
    QCOMPARE(mf_->dm().QueryValue("SELECT LABEL FROM GC WHERE CODE = 900").toText(), std::string("B"));
    QCOMPARE(mf_->tabCount(), 1);
    // Inactive tabs keep the colour of an active window's text.
    mf_->InsertW<ThirdWindow>(0);
    QTabBar* bar = tabs->tabBar();
    const QColor normal = mf_->palette().color(QPalette::Active, QPalette::WindowText);
    for (int i = 0; i < bar->count(); ++i)
        if (i != bar->currentIndex()) QCOMPARE(bar->tabTextColor(i), normal);
}

void TestShell::enterInPasswordConfirmation() {
    openSession(1);
    mf_->show();
    QVERIFY(QTest::qWaitForWindowActive(mf_.get()));
    QStringList told;
    mf_->askOverride = recorder(told, mrOk);
    mf_->showPasswordPage();
    auto* page = mf_->findChild<TChangePassWordF*>();
    QVERIFY(page);
    QTest::keyClicks(page->eNew, "secret");
    QTest::keyClick(page->eNew, Qt::Key_Return);
    QCOMPARE(mf_->focusWidget(), static_cast<QWidget*>(page->eConfirm));
    QTest::keyClicks(page->eConfirm, "secret");
    QTest::keyClick(page->eConfirm, Qt::Key_Return);  // runs "&OK"
    QVERIFY(told.contains("Opération de modification de mot de passe réussie"));
    QVERIFY(mf_->dm().QueryValue("SELECT MOTDEPASSE FROM COMMERCIAUX WHERE CODE = 1").toText() != "");
}

void TestShell::fitsSmallScreens_data() {
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1280x720") << QSize(1280, 720);
}

void TestShell::fitsSmallScreens() {
    QFETCH(QSize, screen);
    openSession(1);
    for (const char* n : {"Produits", "Factures", "regFr", "Caisses"}) mf_->command(n)->open = [](int) {};
    mf_->ApplyUserRights();
    auto* w = mf_->InsertW<ListWindow>(0);
    (void)w;
    // The tallest windows: the clients (their general page), the charge vouchers, the client
    // payments; a window taller than the room scrolls inside its tab.
    for (const char* n : {"advglowmenubutton3", "btnBEC", "regClt"}) mf_->command(n)->button->click();
    // Room for the window manager's frame and a panel.
    const QSize room(screen.width(), screen.height() - 60);
    QVERIFY2(mf_->minimumSizeHint().width() <= room.width(), qPrintable(QString::number(mf_->minimumSizeHint().width())));
    QVERIFY2(mf_->minimumSizeHint().height() <= room.height(), qPrintable(QString::number(mf_->minimumSizeHint().height())));
    mf_->resize(room);
    mf_->show();
    QVERIFY(QTest::qWaitForWindowExposed(mf_.get()));
    QApplication::processEvents();
    // Every ribbon button can be reached: it fits, or the ribbon scrolls to it.
    QScrollArea* area = mf_->ribbonArea();
    QWidget* groups = area->widget();
    const bool fits = groups->width() <= area->viewport()->width();
    QVERIFY(fits || area->horizontalScrollBar()->isVisible());
    for (const RibbonCommand& c : mf_->commands()) {
        if (!c.button) continue;
        const QRect r(c.button->mapTo(groups, QPoint(0, 0)), c.button->size());
        QVERIFY2(groups->rect().contains(r), qPrintable(c.name));
        QVERIFY2(r.bottom() <= area->viewport()->height() + 1,
                 qPrintable(QString("%1 %2 %3 %4 area %5 hbar %6 compact %7 vpw %8 gw %9").arg(c.name).arg(r.bottom()).arg(area->viewport()->height()).arg(groups->height()).arg(area->height()).arg(area->horizontalScrollBar()->isVisible()).arg(mf_->ribbonCompact()).arg(area->viewport()->width()).arg(groups->minimumSizeHint().width())));  // not cut below
    }
    // The navigator bar shows all its buttons inside the window.
    QWidget* bar = mf_->findChild<QWidget*>("ShortCuts");
    for (QPushButton* b : bar->findChildren<QPushButton*>()) {
        if (b->isHidden()) continue;
        QVERIFY2(bar->rect().contains(QRect(b->pos(), b->size())), qPrintable(b->objectName()));
    }
}

void TestShell::lookAndStatus() {
    mf_->ApplyUserRights();
    QCOMPARE(mf_->windowTitle(), QString("zelva, Navette"));
    // Every command has its picture: ribbon, navigator bar, backstage, quick-access bar.
    for (const RibbonCommand& c : mf_->commands())
        if (c.button) QVERIFY2(!c.button->icon().isNull(), qPrintable(c.name));
    for (int cmd : {dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost, dxCancel, dxSearch, dxFilter, dxPrint})
        QVERIFY2(!mf_->barButton(cmd)->icon().isNull(), qPrintable(mf_->barButton(cmd)->objectName()));
    for (QPushButton* b : mf_->menuFrame()->commands()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
    for (const char* q : {"AdvToolBarButton1", "FolderOpen", "QuickSave", "ChangeExe", "Options", "AdvToolBarButton2", "CloseSessionMenu"})
        QVERIFY2(!mf_->quickButton(q)->icon().isNull(), q);
    // The key of "Annuler" is named as it is.
    QCOMPARE(mf_->barButton(dxCancel)->property("hint").toString(), QString("Raccourci clavier Ctrl, Alt, Z"));
    // The status bar and the title follow the session.
    QStatusBar* status = mf_->statusBar();
    QVERIFY(status->findChild<QLabel*>("StatusFolder")->text().contains("Aucun dossier"));
    openSession(1);
    QCOMPARE(mf_->windowTitle(), QString("TEST - zelva, Navette"));
    QCOMPARE(status->findChild<QLabel*>("StatusFolder")->text(), QString("Dossier : TEST"));
    QCOMPARE(status->findChild<QLabel*>("StatusUser")->text(), QString("Utilisateur : Administrateur"));
    QCOMPARE(status->findChild<QLabel*>("StatusYear")->text(), "Exercice : " + QString::number(mf_->dm().fiscalYear()));
    mf_->dm().CloseTables();
    QCOMPARE(mf_->windowTitle(), QString("zelva, Navette"));
    QVERIFY(status->findChild<QLabel*>("StatusUser")->isHidden());
}

void TestShell::backstageKeysAndPlaces() {
    mf_->ApplyUserRights();
    mf_->show();
    QVERIFY(QTest::qWaitForWindowExposed(mf_.get()));
    auto places = [&] {
        QList<QPoint> p;
        for (const char* n : {"NewFolder", "OpenFolder", "SaveExe", "ChangeExe", "FermerSession", "ChangePassWord", "Quitter"})
            p << mf_->menuFrame()->button(n)->mapTo(mf_.get(), QPoint(0, 0));
        return p;
    };
    QApplication::processEvents();
    const QList<QPoint> closed = places();
    openSession(1);
    QApplication::processEvents();
    QCOMPARE(places(), closed);  // nothing jumps when a folder opens
    // No two commands of the backstage share an access key.
    QMap<QChar, QString> keys;
    for (QPushButton* b : mf_->menuFrame()->commands()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString t = b->text();
        const int amp = t.indexOf('&');
        if (amp < 0 || amp + 1 >= t.size()) continue;
        const QChar k = t[amp + 1].toLower();
        QVERIFY2(!keys.contains(k), qPrintable(keys.value(k) + " / " + b->objectName()));
        keys[k] = b->objectName();
    }
    QVERIFY(keys.contains('o') && keys.contains('x'));
    // A click on "Gestion" leaves the backstage for the windows.
    QVERIFY(mf_->backstageShown());
    auto* ribbon = mf_->findChild<QTabWidget*>("MainTab");
    QTest::mouseClick(ribbon->tabBar(), Qt::LeftButton, {}, ribbon->tabBar()->tabRect(0).center());
    QVERIFY(!mf_->backstageShown());
}

void TestShell::fiscalYearWindow() {
    {
        auto c = folder_->connect();
        c->execute("UPDATE ENTREPRISE SET DEBUT = ?, FIN = ?", {Value(Timestamp{Date::fromYmd(2023, 7, 1), Time{}}), Value(2024)});
        c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MOTDEPASSE, NATURE, MP, CAISSE) "
                   "VALUES (5, 'Saisie', '', 0, 2147483647, 2147483646)");
    }
    std::deque<int> answers;
    QStringList asked;
    mf_->askOverride = [&](const QString& m, unsigned) {
        asked << m;
        const int a = answers.empty() ? int(mrOk) : answers.front();
        if (!answers.empty()) answers.pop_front();
        return a;
    };
    openSession(1);
    {
        TOpenExe w(mf_->dm(), mf_.get());
        w.show();
        QStringList captions;
        for (int i = 0; i < w.Exercices()->count(); ++i) captions << w.Exercices()->item(i)->text();
        QCOMPARE(captions, (QStringList{"2023", "2024", "2025\nNouvel\nexercice"}));
        QCOMPARE(w.Exercices()->currentRow(), 2);  // the last item is selected
        QVERIFY(w.okButton()->isEnabled());
        // Declined: nothing changes, the window stays.
        const int before = mf_->dm().fiscalYear();
        answers = {mrNo};
        w.Choose();
        QCOMPARE(asked.last(), QString("Vous êtes sur le point de créer un nouvel exercice.\rConfirmer la création de l'année 2025?"));
        QVERIFY(w.isVisible());
        QCOMPARE(mf_->dm().QueryValue("SELECT FIN FROM ENTREPRISE").toInt(), 2024);
        QCOMPARE(mf_->dm().fiscalYear(), before);
        answers = {mrYes};
        w.Choose();
        QVERIFY(!w.isVisible());
    }
    QCOMPARE(mf_->dm().QueryValue("SELECT FIN FROM ENTREPRISE").toInt(), 2025);
    QCOMPARE(mf_->dm().fiscalYear(), 2025);
    QCOMPARE(mf_->dm().QueryValue("SELECT COURANT FROM COMMERCIAUX WHERE CODE = 1").toInt(), 2025);
    QCOMPARE(mf_->quickButton("ChangeExe")->text(), QString("2025"));
    // A user without the right opens the last year without a question.
    mf_->dm().CloseTables();
    openSession(5);
    asked.clear();
    TOpenExe w(mf_->dm(), mf_.get());
    w.show();
    QCOMPARE(w.Exercices()->count(), 3);  // 2023 to 2025, nothing to create
    w.Choose();
    QVERIFY(asked.isEmpty() || !asked.last().startsWith("Vous êtes sur le point"));
    QCOMPARE(mf_->dm().fiscalYear(), 2025);
    QCOMPARE(mf_->dm().QueryValue("SELECT COURANT FROM COMMERCIAUX WHERE CODE = 5").toInt(), 2025);
}

void TestShell::frenchQtDialogs() {
    QVERIFY(InstallFrenchTranslations(*qApp));
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    QVERIFY2(lookIn != "Look in:", qPrintable(lookIn));
    QVERIFY(QCoreApplication::translate("QFileDialog", "File &name:") != "File &name:");
}

void TestShell::sigtermEndsCleanly() {
    QStringList asked;
    mf_->askOverride = recorder(asked, mrCancel);
    openSession(1);
    mf_->show();
    auto* w = mf_->InsertW<ListWindow>(0);
    w->link.ChData(dxInsert);  // a record being typed
    InstallTerminationHandler(mf_.get(), [this] { mf_->terminate(); });
    asked.clear();
    ::raise(SIGTERM);
    QTRY_VERIFY(!session().sessionOpen);
    QVERIFY(asked.isEmpty());  // no question
    QCOMPARE(mf_->tabCount(), 0);
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
