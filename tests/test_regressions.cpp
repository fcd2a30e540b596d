// Faults found and mended, each kept as a test: decimals read whatever the numeric locale, a
// reused query after a failed open, DeleteLines failures, the new-folder wizard and an
// existing folder named like the template, the navigator bar's filter button, the tab
// selected after a close, exceptions of a window's key-up handler, a failed save, the
// program ending on SIGTERM with its folder open.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <clocale>
#include <csignal>

#include "core/dataset.h"
#include "core/helpers.h"
#include "core/value.h"
#include "data/dm.h"
#include "data/errors.h"
#include "folders/archive.h"
#include "folders/folders.h"
#include "folders/menuframe.h"
#include "folders/newexo.h"
#include "shell/mainwindow.h"
#include "appfixture.h"
#include "testdb.h"
#include "testsession.h"
#include "widgets/fieldlinks.h"

using namespace nav;

namespace {

struct Host : SessionHost {
    std::vector<std::string> messages;
    int messageBox(const std::string& m, MsgType, unsigned) override {
        messages.push_back(m);
        return mrOk;
    }
    void showLogin(TDM& dm) override {
        session().currentUser = 1;
        dm.CloseTables();
        dm.OpenTables();
    }
};

class ListWindow : public TabWindow {
public:
    ListWindow(TDM& dm, QWidget* parent) : TabWindow(dm, parent), q(&dm.CCE(), "SELECT CODE, NATURE, LABEL FROM GC") {
        link.SetDataSource(&q);
        link.SetVisibleBtns(TzeDBButtonSet::all());
        q.open();
        edit = new QLineEdit(this);
    }
    QString caption() const override { return "Un"; }
    TzeDataLink* navigator() override { return &link; }
    std::vector<DataSet*> dataSets() override { return {&q}; }
    Query q;
    TzeDataLink link;
    QLineEdit* edit;
};
class SecondWindow : public ListWindow {
public:
    using ListWindow::ListWindow;
    QString caption() const override { return "Deux"; }
};
class ThirdWindow : public ListWindow {
public:
    using ListWindow::ListWindow;
    QString caption() const override { return "Trois"; }
};
// A window whose key-up handler refuses something, as document windows do.
class ThrowingWindow : public ListWindow {
public:
    using ListWindow::ListWindow;
    QString caption() const override { return "Refus"; }
    void keyUp(QKeyEvent*) override { throw DbMessage("Refus du gestionnaire de touche."); }
};

}  // namespace

class TestRegressions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void decimalsIgnoreTheNumericLocale();
    void failedOpenDoesNotPoisonMyQuery();
    void deleteLinesReportsAnUnknownFailure();
    void newFolderKeepsAnExistingFolderNamedN3Z();
    void filterButtonCanBeEnabled();
    void closingATabSelectsThePreviousOne();
    void keyUpExceptionStaysInsideTheWindow();
    void failedSaveIsReported();
    void firstChangeInABoundControlIsKept();
    void programEndsOnSigtermWithItsFolderOpen();

private:
    std::unique_ptr<TMF> makeMainWindow(test::TempFolder& f);
    QTemporaryDir settingsDir_;
};

void TestRegressions::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    QSettings::setDefaultFormat(QSettings::NativeFormat);
}

void TestRegressions::cleanup() {
    std::setlocale(LC_NUMERIC, "C");
    session() = SessionState{};
}

std::unique_ptr<TMF> TestRegressions::makeMainWindow(test::TempFolder& f) { return test::openMainWindow(f); }

// QCoreApplication sets the C locale from the environment (setlocale(LC_ALL, "")): on a
// French desktop LC_NUMERIC uses "," and strtod stops at the ".".
void TestRegressions::decimalsIgnoreTheNumericLocale() {
    if (!std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.utf8"))
        QSKIP("no French locale installed (run with LOCPATH pointing at a compiled fr_FR.UTF-8)");
    QCOMPARE(Decimal(25, 1).toDouble(), 2.5);
    QCOMPARE(Value(Decimal(1234567, 4)).toDouble(), 123.4567);
    QCOMPARE(Arrondir(2.125, 2), 2.13);
    MemTable t;
    t.addField("X", FieldType::Float);
    t.open();
    t.append();
    t.fieldByName("X").setAsText("12.5");  // typed in a float column
    QCOMPARE(t["X"].toDouble(), 12.5);
}

// A statement that fails once it runs (here a conversion error at fetch) leaves the fields it
// discovered behind; MyQuery then refuses every other statement for the rest of the session.
void TestRegressions::failedOpenDoesNotPoisonMyQuery() {
    test::TempFolder folder;
    test::pointSessionAt(folder);
    Host host;
    TDM dm(host);
    dm.connect();
    QVERIFY_THROWS_EXCEPTION(std::exception, dm.QueryValue("SELECT CAST('abc' AS INTEGER) AS X FROM RDB$DATABASE"));
    try {
        QCOMPARE(dm.QueryValue("SELECT 7 AS Y FROM RDB$DATABASE").toInt(), 7);
        QVERIFY(!dm.NumberExists(1, 2026, std::nullopt, 999));
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

// DeleteLines must not answer success when the procedure failed with a text that names no
// known exception (a lock, a trigger of the folder, a lost connection).
void TestRegressions::deleteLinesReportsAnUnknownFailure() {
    test::TempFolder folder;
    {
        auto c = folder.connect();
        c->execute("CREATE EXCEPTION E_REVIEW 'refus de test'");
        c->execute("CREATE TRIGGER REVIEW_BD FOR DETAILSRL BEFORE DELETE AS BEGIN EXCEPTION E_REVIEW; END");
        c->execute("INSERT INTO DETAILSRL (LINE, PARENT, BL) VALUES (900001, 777, 0)");
    }
    test::pointSessionAt(folder);
    Host host;
    TDM dm(host);
    dm.connect();
    bool raised = false;
    try {
        dm.DeleteLines(777, 7, nullptr);
    } catch (const std::exception&) {
        raised = true;
    }
    const int64_t left = dm.CCE().queryValue("SELECT COUNT(*) FROM DETAILSRL WHERE PARENT = 777").toInt();
    QCOMPARE(left, int64_t(1));  // the line is still there...
    QVERIFY2(raised, "...but DeleteLines reported success");
}

// The wizard unpacks the template N3Z.N3E into the chosen directory and renames it: a folder
// the user named N3Z in that directory is replaced by the empty template, then renamed away.
void TestRegressions::newFolderKeepsAnExistingFolderNamedN3Z() {
    test::TempFolder folder;
    auto mf = makeMainWindow(folder);
    QTemporaryDir program, work;
    const std::string pd = program.path().toStdString() + "/";
    QVERIFY(SaveFile(test::programDir() + "N3Z.N3E", pd + "N3Z.PZip"));
    for (const char* s : {"Création.fr", "Procédures.fr"})
        QVERIFY(QFile::copy(QString::fromStdString(test::programDir()) + QString::fromUtf8(s),
                            QString::fromStdString(pd) + QString::fromUtf8(s)));
    session().programDir = pd;
    // The user's folder "N3Z" (its content stands for its data).
    const QString existing = work.path() + "/N3Z.N3E";
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("les donnees du dossier N3Z");
    }
    try {
        CreateFolder(*mf, work.path(), "Autre", QDate(2026, 1, 1));
    } catch (const std::exception&) {
        // A refusal is fine; losing the other folder is not.
    }
    QFile f(existing);
    QVERIFY2(f.open(QIODevice::ReadOnly), "the folder N3Z is gone");
    QCOMPARE(f.readAll(), QByteArray("les donnees du dossier N3Z"));
    mf->dm().CloseTables();
}

// "FilterData keeps its enabled state": the bar creates it disabled, and nothing ever
// enables it, so a window that offers the filter command can never have it clicked.
void TestRegressions::filterButtonCanBeEnabled() {
    test::TempFolder folder;
    auto mf = makeMainWindow(folder);
    mf->show();
    mf->InsertW<ListWindow>(0);
    QVERIFY(mf->navData.VisibleBtns().has(dxFilter));
    QVERIFY(mf->barButton(dxFilter)->isVisible());
    QVERIFY2(mf->barButton(dxFilter)->isEnabled(), "Filtrer stays disabled");
    mf->dm().CloseTables();
}

// Closing a tab selects the previous page, not the next one.
void TestRegressions::closingATabSelectsThePreviousOne() {
    test::TempFolder folder;
    auto mf = makeMainWindow(folder);
    mf->show();
    auto* first = mf->InsertW<ListWindow>(0);
    mf->InsertW<SecondWindow>(0);
    mf->InsertW<ThirdWindow>(0);
    mf->ActiverFenetre(false);  // the middle tab
    QCOMPARE(mf->activeTab()->Fenetre->caption(), QString("Deux"));
    mf->FreeW();
    QCOMPARE(mf->activeTab()->Fenetre, static_cast<TabWindow*>(first));
    mf->dm().CloseTables();
}

// The main window forwards key releases to the active window without the guard it uses for
// key presses: an exception of the window's handler leaves the event filter (in the event
// loop, Qt then terminates the program).
void TestRegressions::keyUpExceptionStaysInsideTheWindow() {
    test::TempFolder folder;
    auto mf = makeMainWindow(folder);
    mf->show();
    auto* w = mf->InsertW<ThrowingWindow>(0);
    // Whatever message box the guarded form shows is closed at once.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    closer.start(50);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    try {
        QApplication::sendEvent(w->edit, &release);
    } catch (const std::exception& e) {
        closer.stop();
        mf->dm().CloseTables();
        QFAIL(qPrintable(QString("escaped the event filter: ") + QString::fromUtf8(e.what())));
    }
    closer.stop();
    mf->dm().CloseTables();
}

// "Enregistrer" with the dialog: SaveFile answers false when the archive cannot be made
// (a directory that is gone, no write permission); the user is told nothing and believes
// the folder saved.
void TestRegressions::failedSaveIsReported() {
    test::TempFolder folder;
    auto mf = makeMainWindow(folder);
    std::vector<QString> shown;
    mf->askOverride = [&shown](const QString& text, unsigned) {
        shown.push_back(text);
        return int(mrOk);
    };
    QTemporaryDir dir;
    const QString target = dir.path() + "/disparu/sauvegarde.N3Z";  // no such directory
    mf->menuFrame()->chooseSaveFile = [target](const QString&) { return target; };
    bool raised = false;
    try {
        mf->menuFrame()->SaveWithDialog();
    } catch (const std::exception&) {
        raised = true;
    }
    QVERIFY(!QFile::exists(target));
    QVERIFY2(raised || !shown.empty(), "the save failed without a word");
    mf->dm().CloseTables();
}


void TestRegressions::firstChangeInABoundControlIsKept() {
    // The change that puts the record into edit used to be overwritten by the record's old
    // value (the edit showing the record again): the first character typed, a first click.
    MemTable t;
    t.addField("LABEL", FieldType::String, 50);
    t.addField("FLAG", FieldType::Integer);
    t.open();
    t.appendRow({Value("Nord"), Value(0)});
    QWidget owner;
    auto* edit = new QLineEdit(&owner);
    auto* check = new QCheckBox(&owner);
    FieldLinks links(&owner);
    links.bind(edit, t, "LABEL");
    links.bind(check, t, "FLAG");
    owner.show();
    edit->setFocus();
    edit->setCursorPosition(4);
    QTest::keyClicks(edit, " Est");
    QVERIFY(t.editing());
    QCOMPARE(edit->text(), QString("Nord Est"));
    t.post();
    QCOMPARE(t["LABEL"].text(), std::string("Nord Est"));
    check->click();
    QVERIFY(check->isChecked());
    QCOMPARE(t["FLAG"].toInt(), int64_t(1));
}

// The program itself, started on a folder and sent SIGTERM while it holds the folder (its login
// window up): the database client's own handler of the signal, installed at the first
// attachment over the program's, used to start shutting the engine down while the program
// detached, and the detachment spun for ever.
void TestRegressions::programEndsOnSigtermWithItsFolderOpen() {
    test::TempFolder f;
    QTemporaryDir home;
    const QString dir = QFileInfo(QString::fromStdString(f.path())).absolutePath() + "/";
    {
        QSettings s(home.filePath(".config/KV/N3Z.conf"), QSettings::IniFormat);
        s.setValue("Pth", dir);
        s.setValue("Dossier", "TEST");
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QString::fromStdString(test::programDir()) + "navette", {});
    QVERIFY(program.waitForStarted());
    // Holding the folder: one of its descriptors names the file.
    const QString fds = QString("/proc/%1/fd").arg(program.processId());
    auto holdsTheFolder = [&] {
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget() == QString::fromStdString(f.path())) return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(holdsTheFolder(), 60000);
    // Then waiting for the user (the login window): its processor time stands still.
    auto cpuTicks = [&] {
        QFile stat(QString("/proc/%1/stat").arg(program.processId()));
        if (!stat.open(QIODevice::ReadOnly)) return -1LL;
        const QList<QByteArray> f = stat.readAll().split(')').last().trimmed().split(' ');
        return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1LL;  // utime + stime
    };
    auto waiting = [&] {
        const long long before = cpuTicks();
        QTest::qWait(500);
        return before >= 0 && cpuTicks() == before;
    };
    QTRY_VERIFY_WITH_TIMEOUT(waiting(), 60000);
    ::kill(program.processId(), SIGTERM);
    QVERIFY2(program.waitForFinished(60000), "the program did not end on SIGTERM");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The folder is whole and free.
    auto c = f.connect();
    QVERIFY(c->isOpen());
}

QTEST_MAIN(TestRegressions)
#include "test_regressions.moc"
