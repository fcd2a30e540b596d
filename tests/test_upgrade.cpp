// Repair and upgrade of folders: a version-42 folder brought to the current version with
// every row, amount and text; a current folder repaired; bad input refused with the folder
// untouched; and the procedure killed at every step, after which the folder opens.
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <map>

#include "core/fb.h"
#include "core/folderfile.h"
#include "core/rtf.h"
#include "folders/upgrade.h"
#include "oldfolder.h"
#include "testdb.h"

using namespace nav;
namespace fs = std::filesystem;

namespace {

struct Place {
    QTemporaryDir dir, logDir;
    std::string folder() const { return dir.filePath("ANCIEN.N3E").toStdString(); }
    std::string logs() const { return logDir.path().toStdString() + "/"; }
};

std::unique_ptr<fb::Connection> open(const std::string& path) {
    auto c = std::make_unique<fb::Connection>();
    fb::ConnectParams p;
    p.database = path;
    c->open(p);
    return c;
}

// Names in a directory, the folder's own working files included.
std::vector<std::string> listing(const QTemporaryDir& d) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(d.path().toStdString())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

bool anyWorkingFile(const QTemporaryDir& d) {
    for (const auto& n : listing(d))
        if (n.rfind(".navette-", 0) == 0) return true;
    return false;
}

// The program folder of the build with one of its files replaced.
struct ProgramCopy {
    QTemporaryDir dir;
    ProgramCopy(const char* file, const std::string& content) {
        for (const char* f : {"N3Z.N3E", "Màj.fr", "Files.fr", "Procédures.fr"})
            fs::copy_file(test::programDir() + f, dir.filePath(QString::fromUtf8(f)).toStdString());
        if (file) {
            if (content.empty()) fs::remove(dir.filePath(QString::fromUtf8(file)).toStdString());
            else test::writeAll(dir.filePath(QString::fromUtf8(file)).toStdString(), content);
        }
    }
    std::string path() const { return dir.path().toStdString() + "/"; }
};

}  // namespace

class TestUpgrade : public QObject {
    Q_OBJECT
private slots:
    void version42();
    void repairsCurrentFolder();
    void filesListWithMissingTable();
    void refused_data();
    void refused();
    void killed_data();
    void killed();
};

void TestUpgrade::version42() {
    Place p;
    test::MakeVersion42Folder(p.folder());
    // What the old folder holds, read before the upgrade.
    std::map<int64_t, double> mouvements;
    {
        auto old = open(p.folder());
        for (const auto& r : old->queryRows("SELECT CODE, MOUVEMENT FROM CLIENTS WHERE MOUVEMENT IS NOT NULL"))
            mouvements[r[0].toInt()] = r[1].toDouble();
    }
    QCOMPARE(int(mouvements.size()), test::Version42Rows::clients);
    const std::string before = test::readAll(p.folder());

    const UpgradeReport r = UpgradeFolder(p.folder(), test::programDir(), {}, p.logs());
    QCOMPARE(r.fromVersion, 42);
    QVERIFY2(r.incompleteTables().empty(), qPrintable(QString::fromStdString(test::readAll(p.logs() + "Transfert.txt"))));
    QVERIFY2(r.notDropped.empty(), r.notDropped.empty() ? "" : r.notDropped.front().c_str());
    QVERIFY2(r.stripPasses >= 2, "the procedures and views that depend on each other need a second pass");
    // The old folder is kept whole beside the new one; no working file is left.
    QVERIFY(fs::exists(r.backup));
    QVERIFY(test::readAll(r.backup) == before);
    QVERIFY(!anyWorkingFile(p.dir));
    for (const char* log : {"Conversions.txt", "Transfert.txt", "Finish.txt"}) QVERIFY(fs::exists(p.logs() + log));

    const FolderIdentity id = CheckFolderFile(p.folder());
    QCOMPARE(int(id.kind), int(FolderKind::Current));
    QCOMPARE(id.version, 43);
    auto c = open(p.folder());
    for (const UpgradeTable& t : r.tables) {
        QVERIFY2(t.sourceRows >= 0, t.source.c_str());
        QVERIFY2(t.targetRows >= t.sourceRows, t.source.c_str());
    }
    // Money: exactly the floating-point amount rounded to 4 decimals.
    for (const auto& [code, amount] : mouvements) {
        const Value v = c->queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = ?", {Value(code)});
        QVERIFY2(v.isDecimal(), std::to_string(code).c_str());
        QCOMPARE(QString::fromStdString(v.toDecimal().rescaled(4).toString()),
                 QString::fromStdString(Decimal::fromDouble(amount).rescaled(4).toString()));
    }
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = 12").toDecimal().toString()),
             QString("0.3000"));
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT SOLDEMAX FROM CLIENTS WHERE CODE = 12").toDecimal().toString()),
             QString("99999999.9999"));
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT CAPITAL FROM ENTREPRISE").toDecimal().toString()),
             QString("1234567.8912"));
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT MTVA FROM BL WHERE CODE = 200").toDecimal().toString()),
             QString("285.0238"));
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT DEBOURS FROM BL WHERE CODE = 201").toDecimal().toString()),
             QString("10000000.0000"));
    // Texts: blanks become null, rich text in a text column becomes one line of plain text, the
    // rich text of a memo stays as it was and reads as the same permissions.
    QVERIFY(c->queryValue("SELECT ADRESSE FROM CLIENTS WHERE CODE = 10").isNull());
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT ADRESSE FROM CLIENTS WHERE CODE = 11").text()),
             QString("12 rue du Port"));
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT INFOS FROM BL WHERE CODE = 200").text()),
             QString("Livraison à quai Port d'Alger"));
    const std::string perms = c->queryValue("SELECT IMPRESSIONS FROM COMMERCIAUX WHERE CODE = 2").text();
    QCOMPARE(QString::fromStdString(RtfToPlainText(perms)).trimmed(), QString("Factures\\Facture simple\nAvoirs\\Avoir"));
    QCOMPARE(c->queryValue("SELECT BLOCAGE FROM COMMERCIAUX WHERE CODE = 2").toInt(), int64_t(3));
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT LABEL FROM ENTREPRISE").text()), QString("Transit Ancien"));
    // The conversion script: the directory number text, the empty directory of an invoice.
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT NUMBER FROM REPERTOIRE WHERE CODE = 100").text()),
             QString("7/2024/Exp"));
    QVERIFY(c->queryValue("SELECT REPERTOIRE FROM BL WHERE CODE = 201").isNull());
    // NAUTO of the older layout is NL.
    QCOMPARE(c->queryValue("SELECT CHARGE FROM DETAILSBEC WHERE NL = 400").toInt(), int64_t(0));
    // The new folder's own objects are in place and on; the old ones are gone.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$TRIGGER_INACTIVE = 1").toInt(),
             int64_t(0));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'OLD_TOTAL'").toInt(), int64_t(0));
    c->execute("INSERT INTO CLIENTS (FRCLT, PRINCIPAL) VALUES (1, 'Nouveau client')");
    QVERIFY(c->queryValue("SELECT CODE FROM CLIENTS WHERE PRINCIPAL = 'Nouveau client'").toInt() > 13);
}

// A current folder with a trigger lost is cured: it gets every object of the scripts back.
void TestUpgrade::repairsCurrentFolder() {
    test::TempFolder f;
    {
        auto c = f.connect();
        c->execute("DROP TRIGGER CLIENTS_BIU");
        c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, MOUVEMENT) VALUES (50, 1, 'Client', 12.5)");
    }
    const UpgradeReport r = UpgradeFolder(f.path(), test::programDir(), {}, f.path() + ".logs/");
    QCOMPARE(r.fromVersion, 43);
    QVERIFY(r.incompleteTables().empty());
    auto c = f.connect();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'CLIENTS_BIU'").toInt(), int64_t(1));
    QCOMPARE(QString::fromStdString(c->queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = 50").toDecimal().toString()),
             QString("12.5000"));
}

// A line of "Files.fr" naming a table the folder lacks is logged; the others are copied.
void TestUpgrade::filesListWithMissingTable() {
    ProgramCopy program("Files.fr", test::readAll(test::programDir() + "Files.fr") + "TABLE_ABSENTE;CLIENTS\n");
    Place p;
    test::MakeVersion42Folder(p.folder());
    const UpgradeReport r = UpgradeFolder(p.folder(), program.path(), {}, p.logs());
    QVERIFY(r.incompleteTables() == std::vector<std::string>{"TABLE_ABSENTE"});
    const std::string log = test::readAll(p.logs() + "Transfert.txt");
    QVERIFY(log.find(">> TABLE_ABSENTE\n") != std::string::npos);
    QVERIFY(log.find("TABLE_ABSENTE") != log.rfind(">> TABLE_ABSENTE"));  // its error follows
    QVERIFY(QString::fromStdString(UpgradeSummary(r)).contains("TABLE_ABSENTE"));
    auto c = open(p.folder());
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE BETWEEN 10 AND 13").toInt(), int64_t(4));
}

void TestUpgrade::refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("dossier endommagé") << "corrupt" << "ne peut pas être mis à jour";
    QTest::newRow("pas un dossier") << "garbage" << "ne peut pas être mis à jour";
    QTest::newRow("dossier ouvert") << "open" << "ouvert par un autre programme";
    QTest::newRow("Files.fr absent") << "nofiles" << "\"Files.fr\" est introuvable";
    QTest::newRow("version plus récente") << "newer" << "plus récente";
}

// Refused before anything is written: the folder is byte for byte as it was, no backup, no
// working file.
void TestUpgrade::refused() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Place p;
    test::MakeVersion42Folder(p.folder());
    std::string program = test::programDir();
    std::unique_ptr<ProgramCopy> copy;
    std::unique_ptr<fb::Connection> holder;
    if (kind == "corrupt") {
        std::string bytes = test::readAll(p.folder());
        std::fill(bytes.begin() + 3 * 8192, bytes.begin() + 12 * 8192, '\x5a');  // pages overwritten
        test::writeAll(p.folder(), bytes);
    } else if (kind == "garbage") {
        test::writeAll(p.folder(), std::string(64 * 1024, 'x'));
    } else if (kind == "open") {
        holder = open(p.folder());
    } else if (kind == "nofiles") {
        copy = std::make_unique<ProgramCopy>("Files.fr", "");
        program = copy->path();
    } else if (kind == "newer") {
        open(p.folder())->execute("UPDATE ENTREPRISE SET DBVERSION = 44");
    }
    const std::string before = test::readAll(p.folder());
    const auto names = listing(p.dir);
    try {
        UpgradeFolder(p.folder(), program, {}, p.logs());
        QFAIL("the upgrade should have been refused");
    } catch (const UpgradeError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
    holder.reset();
    // (A folder open in the engine changes under its own hand.)
    if (kind != "open") QVERIFY(test::readAll(p.folder()) == before);
    if (kind == "open")
        QCOMPARE(open(p.folder())->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE BETWEEN 10 AND 13").toInt(), int64_t(4));
    QCOMPARE(listing(p.dir), names);
}

void TestUpgrade::killed_data() {
    QTest::addColumn<QString>("at");
    for (const char* at : {"step 1", "step 3", "row 2", "step 6", "step 7", "step 8"})
        QTest::newRow(at) << at;
}

// Killed at a step (or at a row of the copy), the upgrade leaves the folder's name holding a
// whole folder, old or new, that opens; run again, it completes and leaves no working file.
void TestUpgrade::killed() {
    QFETCH(QString, at);
    Place p;
    test::MakeVersion42Folder(p.folder());
    QProcess worker;
    worker.start(NAVETTE_UPGRADE_WORKER,
                 {QString::fromStdString(p.folder()), QString::fromStdString(test::programDir()),
                  QString::fromStdString(p.logs())});
    QVERIFY(worker.waitForStarted());
    bool reached = false;
    QElapsedTimer timer;
    timer.start();
    while (!reached && timer.elapsed() < 120000) {
        if (!worker.canReadLine() && !worker.waitForReadyRead(1000)) {
            QVERIFY2(worker.state() == QProcess::Running, worker.readAllStandardError().constData());
            continue;
        }
        while (worker.canReadLine()) {
            const QString line = QString::fromUtf8(worker.readLine()).trimmed();
            if (line == at) {
                reached = true;
                break;
            }
            worker.write("\n");
        }
    }
    QVERIFY2(reached, qPrintable("never reached " + at));
    ::kill(pid_t(worker.processId()), SIGKILL);
    QVERIFY(worker.waitForFinished(10000));

    const FolderIdentity id = CheckFolderFile(p.folder());
    QVERIFY2(id.known(), id.problem.c_str());
    QVERIFY(id.version == 42 || id.version == 43);
    QCOMPARE(open(p.folder())->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE BETWEEN 10 AND 13").toInt(), int64_t(4));

    const UpgradeReport r = UpgradeFolder(p.folder(), test::programDir(), {}, p.logs());
    QVERIFY(r.incompleteTables().empty());
    QCOMPARE(CheckFolderFile(p.folder()).version, 43);
    QVERIFY(!anyWorkingFile(p.dir));
}

QTEST_MAIN(TestUpgrade)
#include "test_upgrade.moc"
