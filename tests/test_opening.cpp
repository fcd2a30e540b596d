// Opening a folder with the embedded engine as a user meets it: a wait on the engine's lock
// shows the progress window and can be given up; a folder already open in another program
// of the machine is refused with a French message; the engine's lock directory.
//
// The suite runs with a lock directory of its own (set before the engine starts), so that
// holding the engine's lock here never stops another program of the machine.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "core/dataset.h"
#include "data/opening.h"
#include "data/ui.h"
#include "testdb.h"

using namespace nav;

namespace {

// The progress window as the opening sees it: what it shows, and a user who gives up after
// a number of looks at it (never: -1).
struct WaitingHost : Ui {
    int shows = 0, closes = 0, pumps = 0, giveUpAfter = -1;
    bool offered = false;
    std::vector<std::string> texts;
    void showProgress() override { ++shows; }
    void closeProgress() override { ++closes; }
    void progressText(const std::string& bold, const std::string& plain) override { texts.push_back(bold + "|" + plain); }
    void processEvents() override { ++pumps; }
    void offerGivingUp(bool on) override { offered = on; }
    bool gaveUp() override { return offered && giveUpAfter >= 0 && pumps >= giveUpAfter; }
};

// Holds the engine's start-up lock of a lock directory, as another program's engine does
// while it starts or stops.
class EngineLock {
public:
    explicit EngineLock(const QString& dir) {
        fd_ = ::open((dir + "/fb_init").toLocal8Bit().constData(), O_RDWR | O_CREAT, 0660);
        locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    ~EngineLock() { release(); }
    bool locked() const { return locked_; }
    void release() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    bool locked_ = false;
};

}  // namespace

class TestOpening : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void quickOpeningShowsNothing();
    void longWaitShowsProgressAndCanBeGivenUp();
    void longWaitThatEnds();
    void folderOpenInAnotherProgram();
    void messages();
    void lockDirectory();

private:
    QTemporaryDir lockDir_;
};

void TestOpening::initTestCase() {
    QVERIFY(lockDir_.isValid());
    qputenv("FIREBIRD_LOCK", lockDir_.path().toLocal8Bit());
}

void TestOpening::quickOpeningShowsNothing() {
    test::TempFolder f;
    WaitingHost host;
    fb::Connection c;
    // Well within the patience (generous: a busy machine is slow to start the engine).
    OpenWithPatience(c, f.params(), host, f.path(), std::chrono::seconds(60));
    QVERIFY(c.isOpen());
    QCOMPARE(c.queryValue("SELECT DBVERSION FROM ENTREPRISE").toInt(), 43);
    QCOMPARE(host.shows, 0);
}

void TestOpening::longWaitShowsProgressAndCanBeGivenUp() {
    test::TempFolder f;
    EngineLock lock(lockDir_.path());
    QVERIFY(lock.locked());
    WaitingHost host;
    host.giveUpAfter = 3;
    fb::Connection c;
    const auto start = std::chrono::steady_clock::now();
    QVERIFY_THROWS_EXCEPTION(Abort, OpenWithPatience(c, f.params(), host, f.path(), std::chrono::milliseconds(100)));
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    QVERIFY(!c.isOpen());
    QCOMPARE(host.shows, 1);
    QCOMPARE(host.closes, 1);
    QVERIFY(!host.offered);  // "Abandonner" is taken away with the window
    QCOMPARE(host.texts.size(), size_t(1));
    QVERIFY(QString::fromStdString(host.texts[0]).startsWith("Ouverture du dossier|" + QString::fromStdString(f.path())));
    QVERIFY(QString::fromStdString(host.texts[0]).contains("autre programme"));
    // The engine goes on once the lock is free; the folder opens again as usual.
    lock.release();
    WaitingHost again;
    OpenWithPatience(c, f.params(), again, f.path());
    QVERIFY(c.isOpen());
}

void TestOpening::longWaitThatEnds() {
    test::TempFolder f;
    auto lock = std::make_unique<EngineLock>(lockDir_.path());
    QVERIFY(lock->locked());
    std::thread release([&lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        lock->release();
    });
    WaitingHost host;
    fb::Connection c;
    OpenWithPatience(c, f.params(), host, f.path(), std::chrono::milliseconds(100));
    release.join();
    QVERIFY(c.isOpen());
    QCOMPARE(host.shows, 1);
    QCOMPARE(host.closes, 1);
    QVERIFY(host.pumps > 0);  // the interface stayed alive meanwhile
}

void TestOpening::folderOpenInAnotherProgram() {
    test::TempFolder f;
    // Another program of this machine holds the folder with its own embedded engine.
    QProcess other;
    other.start("isql-fb", {"-q", "-u", "SYSDBA", QString::fromStdString(f.path())});
    QVERIFY(other.waitForStarted());
    other.write("SELECT 1 FROM RDB$DATABASE;\n");  // its input stays open: it keeps the folder
    // Only once its answer has come does it hold the folder (an opening of ours before that would
    // take the folder first and make the other program fail instead).
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += other.readAllStandardOutput()).contains("CONSTANT"), 30000);
    WaitingHost host;
    fb::Connection c;
    std::string text;
    try {
        OpenWithPatience(c, f.params(), host, f.path());
    } catch (const fb::Error& e) {
        text = e.what();
    }
    QVERIFY2(!c.isOpen(), "the folder held by another program was opened");
    const QString message = QString::fromStdString(FolderOpeningError("TEST", text));
    QVERIFY2(message.startsWith("Impossible d'ouvrir le dossier \"TEST\".\r"), qPrintable(message));
    QVERIFY2(message.contains("déjà ouvert par un autre programme sur cet ordinateur"), qPrintable(message));
    QVERIFY(!message.contains("engine instance"));
    other.write("QUIT;\n");
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
    OpenWithPatience(c, f.params(), host, f.path());
    QVERIFY(c.isOpen());
}

void TestOpening::messages() {
    struct Case {
        const char *engine, *french;
    };
    const Case cases[] = {
        {"I/O error during \"open\" operation for file \"/x/A.N3E\"\n-Error while trying to open file\n-No such file or directory",
         "introuvable"},
        {"operating system directive access failed\n-Permission denied\n-/tmp/firebird/", "répertoire de verrous"},
        {"I/O error during \"open\" operation for file \"/x/A.N3E\"\n-Error while trying to open file\n-Permission denied",
         "pas le droit"},
        {"file /x/A.N3E is not a valid database", "pas un dossier zelva, Navette valide"},
        {"something else", "something else"},
    };
    for (const Case& c : cases) {
        const QString m = QString::fromStdString(FolderOpeningError("A", c.engine));
        QVERIFY2(m.startsWith("Impossible d'ouvrir le dossier \"A\".\r"), qPrintable(m));
        QVERIFY2(m.contains(QString::fromUtf8(c.french)), qPrintable(m));
    }
}

void TestOpening::lockDirectory() {
    QTemporaryDir d;
    const std::string usable = d.filePath("verrous").toStdString();
    QCOMPARE(EngineLockDirectory(usable, "/propre"), usable);  // may be made
    QVERIFY(QDir().mkpath(QString::fromStdString(usable)));
    QCOMPARE(EngineLockDirectory(usable, "/propre"), usable);
    // Under a file: it can be neither used nor made.
    QFile blocker(d.filePath("fichier"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(EngineLockDirectory(d.filePath("fichier/verrous").toStdString(), "/propre"), std::string("/propre"));
    // A directory chosen by the environment is kept.
    QCOMPARE(ChooseEngineLockDirectory([] { return std::string("/ailleurs"); }), lockDir_.path().toStdString());
}

QTEST_GUILESS_MAIN(TestOpening)
#include "test_opening.moc"
