// "Restaurer un dossier" through the backstage with a folder open, against a corpus of bad
// archives made here: entries that are not folders, several entries, names with ":", a wrong
// password, single bits flipped far into the data, truncated archives, sizes declared wrong.
// Every one is refused with the open folder left byte for byte as it was, the session still
// open on it, the remembered location unchanged and nothing written anywhere.  A folder that
// another program has open is not restored over; a sound archive restores over the open folder.
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

#include "appfixture.h"
#include "archivetools.h"
#include "data/dm.h"
#include "folders/archive.h"
#include "folders/folders.h"
#include "folders/menuframe.h"
#include "shell/mainwindow.h"
#include "testdb.h"

using namespace nav;
using namespace test::archive;
namespace fs = std::filesystem;

namespace {

// "Restaurer un dossier" with the archive and the directory the dialogs would answer; the
// message of a refusal, empty when the restore went through.
QString restoreThroughTheBackstage(TMF& mf, const std::string& archive, const QString& directory) {
    // The archive chooser and the directory chooser are replaced by fixed answers; the directory
    // one ignores its argument. Any exception from the restore becomes the returned message.
    TMenuFrame* menu = mf.menuFrame();
    menu->chooseArchive = [archive] { return QString::fromStdString(archive); };
    menu->chooseDirectory = [directory](const QString&) { return directory; };
    try {
        menu->RestoreFolder();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// What must not change when a restore is refused.
struct Snapshot {
    // The open folder's whole file contents, and the listings of its directory, the other target
    // directory and the archives directory.
    std::string folderBytes;
    QStringList folderDir, otherDir, archiveDir;
    SessionState session;
    QVariant pth, dossier;
};

// Another program with a folder open: the command-line SQL tool of Firebird, attached until
// it is told to quit.
class Holder {
public:
    // Finds isql-fb on the PATH and connects it to the folder. It sends a query and waits up to 10
    // s per read for the marker to come back. It returns true only once the marker arrives, which
    // means the tool has the file open.
    bool attach(const std::string& path) {
        const QString isql = QStandardPaths::findExecutable("isql-fb");
        if (isql.isEmpty()) return false;
        p_.start(isql, {"-q", "-user", "SYSDBA", QString::fromStdString(path)});
        if (!p_.waitForStarted()) return false;
        p_.write("SELECT 'attache' FROM RDB$DATABASE;\n");
        QByteArray out;
        while (!out.contains("attache") && p_.waitForReadyRead(10000)) out += p_.readAll();
        return out.contains("attache");
    }
    // Asks the tool to quit and closes its input. If it has not ended after 10 s, it is killed.
    void quit() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.write("QUIT;\n");
        p_.closeWriteChannel();
        if (!p_.waitForFinished(10000)) p_.kill();
        p_.waitForFinished();
    }
    // Quitting here keeps a failed check from leaving the tool holding the file.
    ~Holder() { quit(); }

private:
    QProcess p_;
};

}  // namespace

class TestRestoreWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void badArchiveChangesNothing_data();
    void badArchiveChangesNothing();
    void folderInUseIsNotReplaced();
    void soundArchiveReplacesTheOpenFolder();

private:
    Snapshot snapshot(const test::TempFolder& f, const QString& other, const QString& archives);
    void compare(const Snapshot& a, const Snapshot& b);
    QTemporaryDir settingsDir_;
};

void TestRestoreWindow::initTestCase() {
    // Points user-scope native settings at a temporary directory, so the remembered location is
    // read and written there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    QSettings::setDefaultFormat(QSettings::NativeFormat);
}

// Runs after each data row, so every case opens its own session.
void TestRestoreWindow::cleanup() { session() = SessionState{}; }

Snapshot TestRestoreWindow::snapshot(const test::TempFolder& f, const QString& other, const QString& archives) {
    Snapshot s;
    s.folderBytes = readAll(f.path());
    // The listing of the open folder's directory, which is the default place a restore writes to.
    s.folderDir = listing(fs::path(f.path()).parent_path().string());
    s.otherDir = listing(other.toStdString());
    s.archiveDir = listing(archives.toStdString());
    s.session = session();
    // The remembered location is checked as two settings values, which a refused restore must
    // leave as they were.
    QSettings settings("KV", "N3Z");
    s.pth = settings.value("Pth");
    s.dossier = settings.value("Dossier");
    return s;
}

// A refused restore leaves the session open on the same folder and user, and leaves every byte,
// listing and remembered value as it was.
void TestRestoreWindow::compare(const Snapshot& a, const Snapshot& b) {
    QVERIFY2(a.folderBytes == b.folderBytes, "the open folder changed");
    QCOMPARE(b.folderDir, a.folderDir);
    QCOMPARE(b.otherDir, a.otherDir);
    QCOMPARE(b.archiveDir, a.archiveDir);
    QVERIFY(b.session.sessionOpen);
    QCOMPARE(b.session.folderPath, a.session.folderPath);
    QCOMPARE(b.session.folderName, a.session.folderName);
    QCOMPARE(b.session.currentUser, a.session.currentUser);
    QCOMPARE(b.pth, a.pth);
    QCOMPARE(b.dossier, a.dossier);
}

// `kind` picks how the archive is built, and `elsewhere` restores into a separate temporary
// directory. Each row expects a refusal whose message contains `refusal`. The bit flips at 40 % to
// 99 % of the compressed data, and only the 70 % row restores elsewhere. The "cut 100" row removes
// only the last 10 bytes.
void TestRestoreWindow::badArchiveChangesNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("elsewhere");  // restored into another directory than the open folder's
    QTest::addColumn<QString>("refusal");  // part of the message
    const char* notAFolder = "ne contient pas un dossier utilisable";
    QTest::newRow("text file named like the folder") << "text" << false << notAFolder;
    QTest::newRow("text file, into another directory") << "text" << true << notAFolder;
    QTest::newRow("zero bytes") << "zero" << false << "le fichier est vide";
    QTest::newRow("database truncated to 64 KiB") << "truncated" << false << "le fichier est tronqué";
    QTest::newRow("newer folder") << "newer" << false << "plus récente que celle de ce logiciel";
    QTest::newRow("another company's folder beside it") << "two folders" << false << "contient 2 éléments";
    QTest::newRow("a stray file beside it") << "stray" << false << "contient 2 éléments";
    QTest::newRow("drive letter in the name") << "C:TEST.N3E" << false << "nom non admis";
    QTest::newRow("server name in the name") << "SRV:TEST.N3E" << false << "nom non admis";
    QTest::newRow("wrong password") << "password" << false << "Le mot de passe de l'archive";
    for (int percent : {40, 55, 70, 85, 99})
        QTest::newRow(qPrintable(QString("one bit flipped at %1 % of the data").arg(percent)))
            << QString("flip %1").arg(percent) << (percent == 70) << "endommag";
    for (int percent : {30, 60, 90, 100})
        QTest::newRow(qPrintable(QString("archive cut at %1 %").arg(percent)))
            << QString("cut %1").arg(percent) << false << "endommag";
    QTest::newRow("declares less than it inflates to") << "declares less" << false << "dépasse la taille qu'elle annonce";
    QTest::newRow("declares more than the free space") << "declares more" << true << "Espace disque insuffisant";
    QTest::newRow("into a directory whose path holds ':'") << "colon directory" << true
                                                          << "contient le caractère \":\"";
}

void TestRestoreWindow::badArchiveChangesNothing() {
    QFETCH(QString, kind);
    QFETCH(bool, elsewhere);
    QFETCH(QString, refusal);
    test::TempFolder folder;
    auto mf = test::openMainWindow(folder);
    QVERIFY(session().sessionOpen);
    QTemporaryDir other, archives;
    const QString folderDir = QString::fromStdString(fs::path(folder.path()).parent_path().string());
    // Another company's folder in the directory restored into.
    QString targetDir = elsewhere ? other.path() : folderDir;
    if (kind == "colon directory") {
        // A real subdirectory whose name contains ':', so only the path, not the archive, is at
        // fault.
        targetDir = other.path() + "/Clients:2024";
        QVERIFY(QDir().mkdir(targetDir));
    }
    writeAll((targetDir + "/AUTRE.N3E").toStdString(), "dossier d'une autre société");

    // A sound folder file from the program directory, used as the content of most archives.
    const std::string good = readAll(test::programDir() + "N3Z.N3E");
    const std::string archive = archives.filePath("sauvegarde.N3Z").toStdString();
    const std::string password = kDefaultArchivePassword;
    if (kind == "text") {
        QVERIFY(makeZip(archive, {{"TEST.N3E", "Ceci n'est pas un dossier.\n"}}, password));
    } else if (kind == "zero") {
        QVERIFY(makeZip(archive, {{"TEST.N3E", ""}}, password));
    } else if (kind == "truncated") {
        QVERIFY(makeZip(archive, {{"TEST.N3E", good.substr(0, 64 * 1024)}}, password));
    } else if (kind == "newer") {
        test::TempFolder newer;
        newer.connect()->execute("UPDATE ENTREPRISE SET DBVERSION = 44");
        QVERIFY(makeZip(archive, {{"TEST.N3E", readAll(newer.path())}}, password));
    } else if (kind == "two folders") {
        QVERIFY(makeZip(archive, {{"AUTRE.N3E", good}, {"TEST.N3E", good}}, password));
    } else if (kind == "stray") {
        QVERIFY(makeZip(archive, {{"TEST.N3E", good}, {"lisez-moi.txt", "bonjour"}}, password));
    } else if (kind.contains(':')) {
        QVERIFY(makeZip(archive, {{kind.toStdString(), good}}, password));
    } else if (kind == "password") {
        // An archive made without the default password, so the program's password does not open
        // it.
        QVERIFY(makeForeignZip(archive, {{"TEST.N3E", good}}));
    } else if (kind.startsWith("flip") || kind.startsWith("cut")) {
        QVERIFY(makeZip(archive, {{"TEST.N3E", good}}, password));
        std::string bytes = readAll(archive);
        const RawEntry r = rawEntry(bytes);
        QVERIFY(r.dataSize > 100000);
        const int percent = kind.section(' ', 1).toInt();
        if (kind.startsWith("flip")) {
            // Far beyond the start the name check reads.
            const size_t at = r.dataAt + r.dataSize * size_t(percent) / 100;
            QVERIFY(at - r.dataAt > 20000);
            bytes[at] = char(bytes[at] ^ (1 << (percent % 8)));
        } else {
            // Cuts to the given share of the archive; at 100 % it drops only the final 10 bytes.
            bytes.resize(percent == 100 ? bytes.size() - 10 : bytes.size() * size_t(percent) / 100);
        }
        writeAll(archive, bytes);
    } else if (kind == "colon directory") {
        QVERIFY(makeZip(archive, {{"TEST.N3E", good}}, password));
    } else if (kind.startsWith("declares")) {
        const Deflated d = deflated(good);
        // Compression method 8 is ZIP deflate. The declared size is 1 MiB, which is less than the
        // data inflates to, or 2^50 bytes, which is more than any free disk space.
        writeAll(archive, handMadeZip("TEST.N3E", 8, d.data, d.crc, kind == "declares less" ? 1u << 20 : uint64_t(1) << 50));
    }

    const Snapshot before = snapshot(folder, other.path(), archives.path());
    const QString message = restoreThroughTheBackstage(*mf, archive, targetDir);
    QVERIFY2(message.contains(refusal), qPrintable("refused with: " + message));
    compare(before, snapshot(folder, other.path(), archives.path()));
    // The neighbouring file still holds exactly what was written before the restore.
    QCOMPARE(readAll((targetDir + "/AUTRE.N3E").toStdString()), std::string("dossier d'une autre société"));
    mf->dm().CloseTables();
}

// Another program has the folder open: replacing its file would send that program's later
// work, reported as done, to a file that no longer exists.
void TestRestoreWindow::folderInUseIsNotReplaced() {
    // The target is a copy of the template folder, with an archive of it saved beforehand. isql-fb
    // must be installed for the holder to attach, and the test fails with that message if it
    // cannot.
    test::TempFolder folder;
    auto mf = test::openMainWindow(folder);
    QTemporaryDir other, archives;
    const std::string held = other.filePath("AUTRE.N3E").toStdString();
    copyTemplate(other.path(), "AUTRE.N3E");
    const std::string archive = archives.filePath("AUTRE.N3Z").toStdString();
    QVERIFY(SaveFile(held, archive));
    Holder holder;
    QVERIFY2(holder.attach(held), "isql-fb (firebird3.0-utils) could not open the folder");
    const std::string heldBytes = readAll(held);

    const Snapshot before = snapshot(folder, other.path(), archives.path());
    // Restores into the held file's directory while the holder is attached, so the name collides
    // with the open file.
    const QString message = restoreThroughTheBackstage(*mf, archive, other.path());
    QVERIFY2(message.contains("est ouvert par un autre programme"), qPrintable(message));
    compare(before, snapshot(folder, other.path(), archives.path()));
    // The held file keeps its bytes, as well as the open folder and the settings.
    QVERIFY(readAll(held) == heldBytes);

    // Once that program has closed it, the restore goes through.
    holder.quit();
    // After the holder quits, the same restore succeeds. The session and the remembered "Dossier"
    // move to the restored folder, and its version can be read back.
    QCOMPARE(restoreThroughTheBackstage(*mf, archive, other.path()), QString());
    QCOMPARE(session().folderPath, other.path().toStdString() + "/");
    QCOMPARE(session().folderName, std::string("AUTRE"));
    QCOMPARE(QSettings("KV", "N3Z").value("Dossier").toString(), QString("AUTRE"));
    QCOMPARE(versionOf(held), int64_t(43));
    mf->dm().CloseTables();
}

// The usual restore: a backup of the open folder put back over it.
void TestRestoreWindow::soundArchiveReplacesTheOpenFolder() {
    // Adds a marker row, archives the folder, then deletes the row, so only the restored file can
    // contain it.
    test::TempFolder folder;
    QTemporaryDir archives;
    const std::string archive = archives.filePath("TEST.N3Z").toStdString();
    {
        auto c = folder.connect();
        c->execute("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (900001, 5, 'sauvegardé')");
    }
    QVERIFY(SaveFile(folder.path(), archive));
    folder.connect()->execute("DELETE FROM GC WHERE CODE = 900001");
    auto mf = test::openMainWindow(folder);
    // Restores into the open folder's own directory, replacing the file the session has open.
    QCOMPARE(restoreThroughTheBackstage(*mf, archive, folders::currentLocation().pth), QString());
    // Closes the session's tables before reading the restored file through a new connection.
    mf->dm().CloseTables();
    QCOMPARE(folder.connect()->queryValue("SELECT LABEL FROM GC WHERE CODE = 900001").toText(), std::string("sauvegardé"));
    // The restored file ends up readable and writable by its owner alone.
    QCOMPARE(fs::status(folder.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

QTEST_MAIN(TestRestoreWindow)
#include "test_restorewindow.moc"
