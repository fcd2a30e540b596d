// Saving a folder that other workstations are writing: a process commits rows through the
// private server all along while the folder is saved several times; every archive, restored,
// passes the engine's full validation (gfix -v -full) without an error.
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

#include "archivetools.h"
#include "fbserver.h"
#include "folders/archive.h"
#include "testdb.h"

using namespace nav;
using namespace test::archive;

class TestLiveSave : public QObject {
    Q_OBJECT
private slots:
    void saveWhileAnotherProcessCommits();
};

namespace {

// The errors that gfix -v -full reports (its warnings are those of any database in use, seen
// at one moment: versions of records that a transaction in progress had not yet tidied).
QStringList validationErrors(const QString& gfix, const std::string& path) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(gfix, {"-v", "-full", "-user", "SYSDBA", QString::fromStdString(path)});
    if (!p.waitForFinished(120000)) return {"gfix did not finish"};
    QStringList errors;
    for (const QString& line : QString::fromUtf8(p.readAll()).split('\n'))
        if (line.contains("error", Qt::CaseInsensitive) && !line.contains("Summary of validation errors"))
            errors << line.trimmed();
    return errors;
}

}  // namespace

void TestLiveSave::saveWhileAnotherProcessCommits() {
    const QString gfix = QStandardPaths::findExecutable("gfix");
    const QString isql = QStandardPaths::findExecutable("isql-fb");
    QVERIFY2(!gfix.isEmpty() && !isql.isEmpty(), "gfix and isql-fb (firebird3.0-utils)");
    test::TempFolder folder;
    const int port = test::fbserver::port();
    fb::Connection c;
    c.open(test::fbserver::params(folder.path()));
    // Rows enough that a copy takes a while, with texts the engine cannot pack.
    c.execute("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, PAYLOAD VARCHAR(1000))");
    c.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 20000) DO BEGIN "
              "INSERT INTO T VALUES (:I, LPAD('', 600, UUID_TO_CHAR(GEN_UUID()))); I = I + 1; END END");

    // The other workstation: updates, deletes and inserts, each committed at once.
    QTemporaryDir work;
    const QString script = work.filePath("ecritures.sql");
    {
        std::string sql;
        std::mt19937 rng(7);
        for (int k = 0; k < 20000; ++k) {
            const int a = int(rng() % 20000);
            sql += "UPDATE T SET PAYLOAD = LPAD('', " + std::to_string(50 + rng() % 900) +
                   ", UUID_TO_CHAR(GEN_UUID())) WHERE ID BETWEEN " + std::to_string(a) + " AND " +
                   std::to_string(a + 40) + ";\nDELETE FROM T WHERE ID = " + std::to_string(a + 41) +
                   ";\nINSERT INTO T VALUES (" + std::to_string(100000 + k) +
                   ", LPAD('', 800, UUID_TO_CHAR(GEN_UUID())));\nCOMMIT;\n";
        }
        writeAll(script.toStdString(), sql);
    }
    QProcess writer;
    writer.start(isql, {"-q", "-user", "SYSDBA", "-password", test::fbserver::kPassword, "-i", script,
                        QString::fromStdString(test::fbserver::databaseString(port, folder.path()))});
    QVERIFY(writer.waitForStarted());
    auto inserted = [&c] {
        return c.executeRow("SELECT COUNT(*) FROM T WHERE ID >= 100000").at(0).toInt();
    };
    QElapsedTimer wait;
    wait.start();
    while (inserted() < 50 && wait.elapsed() < 30000) QTest::qWait(50);
    QVERIFY2(inserted() >= 50, "the writer does not write");

    int savedDuringWrites = 0;
    for (int round = 0; round < 3; ++round) {
        const int64_t before = inserted();
        const std::string archive = work.filePath(QString("sauvegarde%1.N3Z").arg(round)).toStdString();
        QVERIFY(SaveFile(folder.path(), archive, {}, &c));
        if (inserted() > before) ++savedDuringWrites;
        QTemporaryDir restored;
        RestoreFile(archive, restored.path().toStdString());
        const QStringList errors = validationErrors(gfix, restored.filePath("TEST.N3E").toStdString());
        QVERIFY2(errors.isEmpty(), qPrintable(QString("round %1: ").arg(round) + errors.join("; ")));
    }
    writer.kill();
    writer.waitForFinished();
    QVERIFY2(savedDuringWrites > 0, "no save ran while the other process was committing");
    // The lock is released: the folder goes on as before.
    QCOMPARE(c.executeRow("SELECT MON$BACKUP_STATE FROM MON$DATABASE").at(0).toInt(), int64_t(0));
}

QTEST_GUILESS_MAIN(TestLiveSave)
#include "test_livesave.moc"
