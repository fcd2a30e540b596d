// navette-admin end to end: a folder created, checked, saved, restored elsewhere and checked
// again; a version-42 folder refused by the check, upgraded, then accepted; bad input answered
// in French with a non-zero status and nothing changed.
#include <QtTest>

#include <filesystem>

#include "core/fb.h"
#include "core/ledger.h"
#include "oldfolder.h"
#include "testdb.h"

using namespace nav;

namespace {

// Outcome of one navette-admin run. The status is the exit code, or stays -1 when the process did
// not end normally. Both streams are decoded as UTF-8 so the French messages compare as written.
struct Run {
    int status = -1;
    QString out, err;
};

// Runs the NAVETTE_ADMIN executable with `args` and waits up to 300000 ms. XDG_DATA_HOME is
// pointed at a directory under the system temp path, so anything the tool keeps in its per-user
// data directory stays out of the real profile.
Run admin(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QDir::tempPath() + "/navette-test-admin");
    p.setProcessEnvironment(env);
    p.start(NAVETTE_ADMIN, args);
    p.waitForFinished(300000);
    // A crash gives -1 rather than its exit code, so it can never pass a `status == 0` check.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void newSaveRestoreCheck();
    void upgradeThenCheck();
    void badInput_data();
    void badInput();
    void ledgerFindings();
};

void TestAdmin::newSaveRestoreCheck() {
    QTemporaryDir a, b;
    // The folder file is named after the company with the .N3E extension. The year of the date
    // reappears below as ENTREPRISE.FIN and as the first user's COURANT.
    Run r = admin({"new", a.path(), "Transit Est", "2023-07-01"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString folder = a.filePath("Transit Est.N3E");
    QVERIFY(r.out.contains("Dossier créé"));
    r = admin({"check", folder});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(r.out.contains("Version du dossier : 43"));
    {
        // The scope closes this connection before the folder is saved and restored.
        fb::Connection c;
        fb::ConnectParams p;
        p.database = folder.toStdString();
        c.open(p);
        QCOMPARE(QString::fromStdString(c.queryValue("SELECT LABEL FROM ENTREPRISE").text()), QString("Transit Est"));
        QCOMPARE(c.queryValue("SELECT FIN FROM ENTREPRISE").toInt(), int64_t(2023));
        QCOMPARE(c.queryValue("SELECT COURANT FROM COMMERCIAUX WHERE CODE = 1").toInt(), int64_t(2023));
    }
    const QString archive = a.filePath("copie.N3Z");
    r = admin({"save", folder, archive});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(r.out.contains("Enregistrement : 100 %"));
    r = admin({"restore", archive, b.path()});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    r = admin({"check", b.filePath("Transit Est.N3E")});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The name is taken: nothing is overwritten.
    r = admin({"new", a.path(), "Transit Est"});
    // Status 1 marks a refused operation; badInput expects 2 for a malformed command line.
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("existe déjà"));
}

void TestAdmin::upgradeThenCheck() {
    QTemporaryDir d;
    const std::string folder = d.filePath("ANCIEN.N3E").toStdString();
    // Builds, at that path, a folder in the older version-42 format that check must refuse and
    // upgrade must accept.
    test::MakeVersion42Folder(folder);
    Run r = admin({"check", QString::fromStdString(folder)});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("version 42") && r.err.contains("navette-admin upgrade"), qPrintable(r.err));
    r = admin({"upgrade", QString::fromStdString(folder)});
    // Both streams are printed on failure because upgrade reports its steps on standard output.
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QVERIFY(r.out.contains("Extraction de la base originale"));
    QVERIFY(r.out.contains("L'ancien dossier est gardé sous"));
    // The same path is checked again: after the upgrade it holds the new folder, and the old one
    // is kept under another name.
    r = admin({"check", QString::fromStdString(folder)});
    QVERIFY2(r.status == 0, qPrintable(r.err));
}

void TestAdmin::badInput_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Each row is a command line split on blanks, the expected status (2 for usage, 1 for a
    // refusal) and a fragment of standard error.
    QTest::newRow("sans commande") << "" << 2 << "Utilisation";
    QTest::newRow("commande inconnue") << "effacer X" << 2 << "Utilisation";
    QTest::newRow("dossier absent") << "check ABSENT.N3E" << 1 << "n'est pas utilisable";
    QTest::newRow("pas un dossier") << "check PAS.N3E" << 1 << "n'est pas utilisable";
    QTest::newRow("archive endommagée") << "restore PAS.N3E ." << 1 << "n'est pas une archive de dossier valide";
    QTest::newRow("mise à jour d'un fichier quelconque") << "upgrade PAS.N3E" << 1 << "ne peut pas être mis à jour";
    QTest::newRow("date de début") << "new . X 2023-13-01" << 1 << "n'est pas une date";
    QTest::newRow("nom interdit") << "new . A/B" << 1 << "caractère interdit";
}

void TestAdmin::badInput() {
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir d;
    // Every row runs beside this 40000-byte file of 'z', which is neither a folder nor an archive;
    // at the end it must be unchanged byte for byte.
    const std::string junk(40000, 'z');
    test::writeAll(d.filePath("PAS.N3E").toStdString(), junk);
    // SkipEmptyParts turns the empty command into no arguments at all. Names ending in .N3E, and
    // ".", are then resolved into the temporary directory, so ABSENT.N3E is a missing file there
    // and "new ." creates inside it.
    QStringList args = command.split(' ', Qt::SkipEmptyParts);
    for (QString& a : args)
        if (a.endsWith(".N3E") || a == ".") a = d.filePath(a);
    const Run r = admin(args);
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(test::readAll(d.filePath("PAS.N3E").toStdString()) == junk);
}

// The mechanism each document plugs its checks into: a check lists the rows that break its
// formula; a check whose query fails is reported too.
void TestAdmin::ledgerFindings() {
    test::TempFolder f;
    auto c = f.connect();
    // The first check flags any client whose MOUVEMENT is not zero, the second never matches, and
    // the third names a column that does not exist.
    const std::vector<LedgerCheck> checks = {
        {"Solde nul", "SELECT CODE, MOUVEMENT FROM CLIENTS WHERE MOUVEMENT <> 0"},
        {"Toujours juste", "SELECT CODE FROM CLIENTS WHERE 1 = 0"},
        {"Requête fausse", "SELECT NOPE FROM CLIENTS"},
    };
    QVERIFY(RunLedgerChecks(*c, checks).size() == 1);  // the failing query only
    QVERIFY(RunLedgerChecks(*c).empty());               // the ledger's own checks hold on a new folder
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, MOUVEMENT) VALUES (77, 1, 'X', 5)");
    const auto found = RunLedgerChecks(*c, checks);
    // After the insert, client 77 breaks "Solde nul" and the bad query still fails; the check that
    // never matches adds nothing.
    QCOMPARE(int(found.size()), 2);
    QCOMPARE(QString::fromStdString(found[0].check), QString("Solde nul"));
    // A row is its columns joined by " | ", the decimal shown with four places: CODE 77 and
    // MOUVEMENT 5 give "77 | 5.0000".
    QCOMPARE(QString::fromStdString(found[0].rows.at(0)), QString("77 | 5.0000"));
    // Findings follow the order of the checks, so the failing query comes second, with its error
    // text set.
    QVERIFY(!found[1].error.empty());
}

QTEST_MAIN(TestAdmin)
#include "test_admin.moc"
