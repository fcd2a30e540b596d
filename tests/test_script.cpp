// The ".fr" statement splitter and the script runner on a real folder.
#include <QtTest>

#include <fstream>

#include "core/fb.h"
#include "core/script.h"
#include "testdb.h"

using namespace nav;

class TestScript : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs split_data with split by name, so each row added in split_data runs split once,
    // with its values fetched by column name.
    void split_data();
    void split();
    void runIgnoresDuplicatesAndLogsErrors();
    void missingFile();
};

void TestScript::split_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("statements");
    // A ">>" at the start of a line ends the statement before it, and the statement's lines are
    // joined with "\r": ">>A\nB\n>>C\n>>\n" gives "A\rB" and "C".
    QTest::newRow("two") << ">>A\nB\n>>C\n>>\n" << QStringList{"A\rB", "C"};
    QTest::newRow("last not run") << ">>A\n>>B" << QStringList{"A"};
    QTest::newRow("text before first marker") << "X\nY\n>>\n" << QStringList{"X\rY"};
    QTest::newRow("blank statements dropped") << ">>\n\n>>  \n>>A\n>>\n" << QStringList{"A"};
    // The UTF-8 byte order mark and the "\r\n" line ends must not reach the statement, so this row
    // gives the same "A\rB" as a plain "\n" script.
    QTest::newRow("windows line ends and bom") << "\xEF\xBB\xBF>>A\r\nB\r\n>>\r\n" << QStringList{"A\rB"};
    QTest::newRow("psql body keeps its semicolons")
        << ">>CREATE PROCEDURE P AS\nBEGIN\n  EXIT;\nEND\n>>\n" << QStringList{"CREATE PROCEDURE P AS\rBEGIN\r  EXIT;\rEND"};
    QTest::newRow("marker must start the line") << ">>A\n >>B\n>>\n" << QStringList{"A\r >>B"};
}

void TestScript::split() {
    QFETCH(QString, text);
    QFETCH(QStringList, statements);
    QStringList got;
    for (auto& s : splitScript(text.toStdString())) got << QString::fromStdString(s);
    QCOMPARE(got, statements);
}

void TestScript::runIgnoresDuplicatesAndLogsErrors() {
    test::TempFolder folder;
    QTemporaryDir dir;
    const std::string file = dir.filePath("Essai.fr").toStdString();
    const std::string log = dir.filePath("log.txt").toStdString();
    {
        std::ofstream out(file);
        out << ">>CREATE TABLE ESSAI (CODE INTEGER NOT NULL PRIMARY KEY, NOM VARCHAR(10))\n"
               ">>CREATE TABLE ESSAI (X INTEGER)\n"          // already exists: ignored
               ">>INSERT INTO ESSAI VALUES (1, 'un')\n"
               ">>SELEKT nothing\n"                           // logged, connection closed
               ">>INSERT INTO ESSAI VALUES (2, 'deux')\n"     // runs on a reopened connection
               ">>INSERT INTO ESSAI VALUES (3, 'trois')\n";   // not followed by >>: not run
    }
    fb::Connection conn;
    std::vector<std::string> shown;
    ScriptHooks hooks;
    hooks.showText = [&](const std::string& s) { shown.push_back(s); };
    // The last argument opens conn on the temporary folder, so the runner can get a connection
    // again after the failing statement closes it.
    auto result = RunScriptFile(hooks, conn, file, log, [&] { conn.open(folder.params()); });
    // Only "SELEKT nothing" counts as an error, because the duplicate CREATE TABLE is ignored.
    QCOMPARE(result.errors, 1);
    QVERIFY(!conn.isOpen());
    QCOMPARE(QString::fromStdString(shown.front()), QString("Traitement en cours ..."));
    std::ifstream in(log);
    std::string first, stmt;
    // The log's first line holds the error count and the second holds the failing statement.
    std::getline(in, first);
    std::getline(in, stmt);
    QCOMPARE(QString::fromStdString(first), QString("1"));
    QCOMPARE(QString::fromStdString(stmt), QString("SELEKT nothing"));
    conn.open(folder.params());
    // The count is 2 because rows 1 and 2 were inserted, while row 3 had no closing ">>" and was
    // never run.
    QCOMPARE(conn.queryValue("SELECT COUNT(*) FROM ESSAI").toInt(), 2);
}

void TestScript::missingFile() {
    test::TempFolder folder;
    fb::Connection conn;
    try {
        RunScriptFile({}, conn, "/nonexistent/Création.fr", "", [&] { conn.open(folder.params()); });
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        QVERIFY(QString::fromUtf8(e.what()).startsWith("Impossible de lire le fichier de script"));
    }
}

// A QCoreApplication is enough here, because neither test creates a widget.
QTEST_GUILESS_MAIN(TestScript)
#include "test_script.moc"
