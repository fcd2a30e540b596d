// The data module over a real folder: the whole session (version checks, drive login,
// shared lists, fiscal year), lookups, numbering, automatic codes and number texts.
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <random>

#include "core/folderrules.h"
#include "core/helpers.h"
#include "core/rtf.h"
#include "data/datasetmodel.h"
#include "data/dm.h"
#include "data/errors.h"
#include "testdb.h"
#include "testsession.h"

using namespace nav;

namespace {

struct FakeDrives : DriveProvider {
    std::vector<std::string> serials;
    std::vector<std::string> removableSerials() override { return serials; }
};

// The main window as a test sees it: records what the session asks of it.
struct Host : SessionHost {
    std::vector<std::string> messages;
    int logins = 0, rightsApplied = 0;
    bool updateShown = false, favourites = false;
    std::string folderCaption, yearCaption, userCaption;
    int loginAs = 1;  // the user the login window logs in; 0: cancelled
    int messageBox(const std::string& m, MsgType, unsigned) override {
        messages.push_back(m);
        return mrOk;
    }
    void showLogin(TDM& dm) override {
        ++logins;
        if (!loginAs) return;
        session().currentUser = loginAs;
        dm.CloseTables();
        dm.OpenTables();
    }
    void applyUserRights() override { ++rightsApplied; }
    void showUpdateCommand(bool on) override { updateShown = on; }
    void enableFavourites(bool on) override { favourites = on; }
    void setFolderCaption(const std::string& t) override { folderCaption = t; }
    void setFiscalYearCaption(const std::string& t) override { yearCaption = t; }
    void setUserCaption(const std::string& t) override { userCaption = t; }
};

}  // namespace

class TestDm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sessionOpensAndCloses();
    void versionChecks_data();
    void versionChecks();
    void missingFolderShowsTheDriversMessage();
    void damagedOrForeignIsNotAnOldVersion_data();
    void damagedOrForeignIsNotAnOldVersion();
    void olderLayoutWithoutVersionColumn();
    void folderRulesOfAnEarlierEdition();
    void folderRulesThatCannotBeInstalled_data();
    void folderRulesThatCannotBeInstalled();
    void localPathWithAColon();
    void driveLogin();
    void fiscalYearRules();
    void lookupsAndDefaults();
    void priceListOneIsKept();
    void companyLabelBlank();
    void numbering();
    void automaticCodes_data();
    void automaticCodes();
    void numberTexts();
    void lookupsLeaveTheListsWhereTheyAre();
    void getPriceAndDeleteLines();
    void volumeSerials();
    void richTextPermissions();
    void listsAreReadAtTheirFirstUse();
    void lookupsFollowTheLists();

private:
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<FakeDrives> drives_;
    std::unique_ptr<TDM> dm_;
    void openAsAdmin() {
        dm_->TestMe();
        QVERIFY(session().sessionOpen);
    }
};

void TestDm::init() {
    folder_ = std::make_unique<test::TempFolder>();
    test::pointSessionAt(*folder_);
    host_ = std::make_unique<Host>();
    drives_ = std::make_unique<FakeDrives>();
    dm_ = std::make_unique<TDM>(*host_, drives_.get());
}

void TestDm::cleanup() {
    dm_.reset();
    folder_.reset();
}

void TestDm::sessionOpensAndCloses() {
    openAsAdmin();
    QCOMPARE(host_->logins, 1);  // no drive user: the login window
    QCOMPARE(session().currentUser, 1);
    for (DataSet* d : dm_->components()) {
        const bool stays = d->tag == -1 || d->tag == 1000;
        QVERIFY2(d->active() != stays, d->name.c_str());
    }
    QCOMPARE(dm_->EtatsPaiement.recordCount(), 3);
    QVERIFY(dm_->EtatsPaiement.locate("CODE", Value(2)));
    QCOMPARE(dm_->EtatsPaiement["LIBELLE"].text(), std::string("Impayé/ Rejeté"));
    QCOMPARE(dm_->Entreprise["DBVERSION"].toInt(), 43);
    QVERIFY(dm_->Entreprise["Version"].text().size() > 0);
    QVERIFY(host_->favourites);
    QCOMPARE(host_->folderCaption, session().folderName);
    // Closing: everything closed, nobody's rights left.
    dm_->CloseTables();
    for (DataSet* d : dm_->components()) QVERIFY2(!d->active(), d->name.c_str());
    QVERIFY(!session().sessionOpen);
    QVERIFY(!dm_->CCE().isOpen());
    QVERIFY(!host_->favourites);
    dm_->CloseTables();  // with nothing open
}

void TestDm::versionChecks_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("update");
    QTest::newRow("older") << 42
                           << "N° de version incorrect.\rIl n'est pas possible de la charger sans qu'elle soit convertie "
                              "en version supérieure,\rPour ce faire, utilisez la commande \"Mettre à jour ...\"\rVersion "
                              "du dossier :42\rVersion actuelle :43"
                           << true;
    QTest::newRow("newer") << 44
                           << "Cette application ne prend pas en charge cette version de bases de données.\rVersion du "
                              "dossier :44\rVersion actuelle :43"
                           << false;
}

void TestDm::versionChecks() {
    QFETCH(int, version);
    QFETCH(QString, message);
    QFETCH(bool, update);
    folder_->connect()->execute("UPDATE ENTREPRISE SET DBVERSION = ?", {Value(version)});
    try {
        dm_->TestMe();
        QFAIL("no message");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    QCOMPARE(host_->updateShown, update);
    QVERIFY(!session().sessionOpen);
    QVERIFY(!dm_->CCE().isOpen());
    QCOMPARE(host_->logins, 0);
}

void TestDm::missingFolderShowsTheDriversMessage() {
    session().folderName = "ABSENT";
    dm_->TestMe();  // no exception leaves TestMe
    QCOMPARE(host_->messages.size(), size_t(1));
    QVERIFY(QString::fromUtf8(host_->messages[0].c_str()).startsWith("Impossible d'ouvrir le dossier \"ABSENT\"."));
    QVERIFY(!session().sessionOpen);
    QCOMPARE(host_->logins, 0);
}

// Damaged files and other applications' databases are said to be so: they are not reported as
// an old version, and the update (which would work on them) is not offered.  Files whose
// structure is wrong are not even handed to the engine: nothing is written to them.
void TestDm::damagedOrForeignIsNotAnOldVersion_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // part of the message
    QTest::addColumn<bool>("untouched");    // the file is left byte for byte as it was
    QTest::newRow("zero bytes") << "zero" << "le fichier est vide" << true;
    QTest::newRow("text file") << "text" << "n'est pas une base de données Firebird" << true;
    QTest::newRow("truncated to 64 KiB") << "truncated" << "le fichier est tronqué" << true;
    QTest::newRow("truncated mid-page") << "mid-page" << "le fichier est tronqué" << true;
    QTest::newRow("overwritten pages") << "overwritten" << "est endommagée" << true;
    QTest::newRow("another application's database") << "foreign" << "n'est pas un dossier zelva, Navette" << false;
    QTest::newRow("no company row") << "no company" << "la fiche de l'entreprise (table ENTREPRISE) est vide" << false;
}

void TestDm::damagedOrForeignIsNotAnOldVersion() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, untouched);
    const std::string path = folder_->path();
    using test::readAll;
    using test::writeAll;
    const std::string sound = readAll(path);
    if (kind == "zero") {
        writeAll(path, "");
    } else if (kind == "text") {
        writeAll(path, std::string(20000, 'x'));
    } else if (kind == "truncated") {
        writeAll(path, sound.substr(0, 64 * 1024));
    } else if (kind == "mid-page") {
        writeAll(path, sound.substr(0, sound.size() / 2 + 1000));
    } else if (kind == "overwritten") {
        std::string bytes = sound;
        std::mt19937 rng(42);
        for (size_t i = 3 * 8192; i < 40 * 8192; ++i) bytes[i] = char(rng());
        writeAll(path, bytes);
    } else if (kind == "foreign") {
        std::filesystem::remove(path);
        fb::Connection c;
        fb::ConnectParams p;
        p.database = path;
        c.create(p);
        c.execute("CREATE TABLE CLIENTS (CODE INTEGER, NOM VARCHAR(40))");
    } else if (kind == "no company") {
        folder_->connect()->execute("DELETE FROM ENTREPRISE");
    }
    const std::string before = readAll(path);
    QString shown;
    try {
        dm_->TestMe();
    } catch (const DbMessage& e) {
        shown = QString::fromUtf8(e.what());
    }
    for (const std::string& m : host_->messages) shown += QString::fromUtf8(m.c_str());
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QVERIFY2(!shown.contains("N° de version incorrect"), qPrintable(shown));
    QVERIFY(!host_->updateShown);
    QVERIFY(!session().sessionOpen);
    QVERIFY(!dm_->CCE().isOpen());
    QCOMPARE(host_->logins, 0);
    if (untouched) QVERIFY2(readAll(path) == before, "written to while opening");
}

// An older layout of ours, before the version column: ENTREPRISE cannot be read for its
// version, which reads as 0, and the update is offered.
void TestDm::olderLayoutWithoutVersionColumn() {
    folder_->connect()->execute("ALTER TABLE ENTREPRISE DROP DBVERSION");
    try {
        dm_->TestMe();
        QFAIL("no message");
    } catch (const DbMessage& e) {
        QVERIFY(QString::fromUtf8(e.what()).endsWith("Version du dossier :0\rVersion actuelle :43"));
    }
    QVERIFY(host_->updateShown);
}

namespace {

bool hasTrigger(nav::fb::Connection& c, const char* name) {
    return c.queryValue("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?", {Value(name)}).toInt() == 1;
}

}  // namespace

// A folder made by an earlier edition of the program lacks rules that came since (here the
// trigger that moves balances with payments) and carries no fingerprint, or another one:
// opening it installs this edition's rules, and the folder is stamped with them.
void TestDm::folderRulesOfAnEarlierEdition() {
    const std::string current = FolderRulesFingerprint(FolderRulesScripts(session().programDir));
    for (const char* stamp : {"", "0123456789abcdef"}) {
        {
            auto c = folder_->connect();
            QCOMPARE(InstalledFolderRules(*c), current);  // the template is stamped
            c->execute("DROP TRIGGER PAYMENT_AIUD");
            if (*stamp) StampFolderRules(*c, stamp);
            else c->execute("DROP PROCEDURE FOLDER_RULES");
            QCOMPARE(InstalledFolderRules(*c), std::string(stamp));
        }
        openAsAdmin();
        QVERIFY(hasTrigger(dm_->CCE(), "PAYMENT_AIUD"));
        QCOMPARE(InstalledFolderRules(dm_->CCE()), current);
        QCOMPARE(dm_->Entreprise["DBVERSION"].toInt(), 43);
        dm_->CloseTables();
    }
}

// Rules that cannot be installed (a script that fails, or that is missing) keep the folder
// closed with the update offered; its data is left as it was and the next opening tries again.
void TestDm::folderRulesThatCannotBeInstalled_data() {
    QTest::addColumn<QString>("procedures");  // the text of Procédures.fr; "-": no such file
    QTest::addColumn<QString>("detail");
    QTest::newRow("statement refused")
        << QString::fromStdString(test::readAll(session().programDir + "Procédures.fr") +
                                  ">>CREATE OR ALTER TRIGGER T_BROKEN FOR NO_SUCH_TABLE BEFORE INSERT AS BEGIN END\n>>\n")
        << "1 instruction(s) des scripts du dossier refusée(s).";
    QTest::newRow("script missing") << "-" << "Impossible de lire le fichier de script";
}

void TestDm::folderRulesThatCannotBeInstalled() {
    QFETCH(QString, procedures);
    QFETCH(QString, detail);
    const std::string programDir = session().programDir;
    QTemporaryDir other;
    const std::string dir = other.path().toStdString() + "/";
    std::filesystem::copy_file(programDir + "Création.fr", dir + "Création.fr");
    if (procedures != "-") test::writeAll(dir + "Procédures.fr", procedures.toStdString());
    {
        auto c = folder_->connect();
        c->execute("UPDATE ENTREPRISE SET LABEL = 'Transit Essai'");
        c->execute("DROP TRIGGER PAYMENT_AIUD");
        StampFolderRules(*c, "0123456789abcdef");
    }
    session().programDir = dir;
    struct Restore {
        std::string dir;
        ~Restore() { session().programDir = dir; }
    } restore{programDir};
    try {
        dm_->TestMe();
        QFAIL("no message");
    } catch (const DbMessage& e) {
        const QString m = QString::fromUtf8(e.what());
        QVERIFY2(m.startsWith("Les règles du dossier \"" + QString::fromStdString(session().folderName) +
                              "\" (procédures et déclencheurs) n'ont pas pu être mises à jour"),
                 qPrintable(m));
        QVERIFY2(m.contains(detail), qPrintable(m));
        QVERIFY2(m.endsWith("utilisez la commande \"Mettre à jour ...\"."), qPrintable(m));
    }
    QVERIFY(host_->updateShown);
    QVERIFY(!session().sessionOpen);
    QVERIFY(!dm_->CCE().isOpen());
    QCOMPARE(host_->logins, 0);
    {
        auto c = folder_->connect();
        QCOMPARE(c->queryValue("SELECT LABEL FROM ENTREPRISE").text(), std::string("Transit Essai"));
        QCOMPARE(InstalledFolderRules(*c), std::string("0123456789abcdef"));
    }
    // With the program's own scripts the next opening succeeds.
    session().programDir = programDir;
    openAsAdmin();
    QVERIFY(hasTrigger(dm_->CCE(), "PAYMENT_AIUD"));
}

// A local folder whose path holds ":" cannot be reached by the client library, which reads
// "a:b/..." as server "a": the user is told why.
void TestDm::localPathWithAColon() {
    const std::string dir = session().folderPath + "Clients:2024/";
    std::filesystem::create_directory(dir);
    std::filesystem::copy_file(folder_->path(), dir + "TEST.N3E");
    session().folderPath = dir;
    dm_->TestMe();  // shown like any failure to open: no exception
    QCOMPARE(host_->messages.size(), size_t(1));
    const QString m = QString::fromUtf8(host_->messages[0].c_str());
    QVERIFY2(m.startsWith("Impossible d'ouvrir le dossier \"TEST\"."), qPrintable(m));
    QVERIFY2(m.contains("contient le caractère \":\""), qPrintable(m));
    QVERIFY(!session().sessionOpen);
}

void TestDm::driveLogin() {
    auto c = folder_->connect();
    c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MOTDEPASSE, NATURE, P2, MP, CAISSE, COURANT) "
               "VALUES (7, 'Clé', '-12345', 1, 0, 2147483647, 2147483646, ?)",
               {Value(Date::today().year())});
    c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MOTDEPASSE, NATURE, P2, MP, CAISSE, COURANT) "
               "VALUES (8, 'Sans mot de passe', '', 1, 99, 2147483647, 2147483646, ?)",
               {Value(Date::today().year())});
    c.reset();
    // An unreadable drive (empty serial) never logs the user without a password in.
    drives_->serials = {"", "555"};
    host_->loginAs = 0;
    dm_->TestMe();
    QCOMPARE(host_->logins, 1);
    QCOMPARE(session().currentUser, 0);
    // The drive's serial equals MOTDEPASSE: logged in without the login window.
    drives_->serials = {"", "-12345"};
    dm_->TestMe();
    QCOMPARE(host_->logins, 1);
    QCOMPARE(session().currentUser, 7);
    QVERIFY(session().sessionOpen);
    QCOMPARE(host_->userCaption, std::string("Clé"));
    // The second serial P2.
    dm_->CloseTables();
    drives_->serials = {"99"};
    dm_->TestMe();
    QCOMPARE(session().currentUser, 8);
}

void TestDm::fiscalYearRules() {
    const int thisYear = Date::today().year();
    auto c = folder_->connect();
    c->execute("UPDATE ENTREPRISE SET DEBUT = ?, FIN = ?",
               {Value(Timestamp{Date::fromYmd(thisYear - 2, 1, 1), Time{}}), Value(thisYear)});
    c->execute("UPDATE COMMERCIAUX SET COURANT = ? WHERE CODE = 1", {Value(thisYear - 1)});
    c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MOTDEPASSE, NATURE, MP, CAISSE, COURANT, EXERCICE) "
               "VALUES (9, 'Fixe', '', 0, 2147483647, 2147483646, ?, ?)",
               {Value(thisYear), Value(thisYear - 2)});
    c.reset();
    openAsAdmin();
    QCOMPARE(dm_->fiscalYear(), thisYear - 1);
    QCOMPARE(host_->yearCaption, std::to_string(thisYear - 1));
    QVERIFY(!host_->messages.empty());  // the year of the system date differs
    QVERIFY(QString::fromUtf8(host_->messages.back().c_str()).startsWith("Le logiciel a détecté"));
    // Working date in that year, never before the folder start.
    QCOMPARE(dm_->WorkingDate().year(), thisYear - 1);
    // A user with a fixed year works in it.
    dm_->CloseTables();
    host_->loginAs = 9;
    dm_->TestMe();
    QCOMPARE(dm_->fiscalYear(), thisYear - 2);
    // Outside the folder's years, or no last year at all, without a fixed year: the system
    // year when the folder holds it (no warning), else the folder's nearest year (a warning);
    // never year 0.
    struct Case {
        Value courant;
        int fin, expected;
        size_t warnings;
    };
    for (const Case& k : {Case{Value(thisYear + 5), thisYear, thisYear, 0}, Case{Value(), thisYear, thisYear, 0},
                          Case{Value(0), thisYear, thisYear, 0}, Case{Value(), thisYear - 1, thisYear - 1, 1},
                          Case{Value(thisYear - 3), thisYear - 1, thisYear - 1, 1}}) {
        dm_->CloseTables();
        {
            auto cc = folder_->connect();
            cc->execute("UPDATE COMMERCIAUX SET COURANT = ? WHERE CODE = 1", {k.courant});
            cc->execute("UPDATE ENTREPRISE SET FIN = ?", {Value(k.fin)});
        }
        host_->loginAs = 1;
        host_->messages.clear();
        dm_->TestMe();
        QCOMPARE(dm_->fiscalYear(), k.expected);
        QCOMPARE(host_->messages.size(), k.warnings);
    }
    // Folder creation passes the first year.
    dm_->CloseTables();
    dm_->creationYear = thisYear;
    dm_->TestMe();
    QCOMPARE(dm_->fiscalYear(), thisYear);
    QCOMPARE(host_->userCaption, std::string("Administrateur"));
}

void TestDm::lookupsAndDefaults() {
    openAsAdmin();
    QCOMPARE(dm_->ClientPriceList(Value(123456)), int64_t(1));
    QCOMPARE(dm_->ClientPriceList(Value()), int64_t(1));
    QCOMPARE(dm_->ClientState(Value(123456)), int64_t(1));
    QCOMPARE(dm_->ThirdPartyName(Value()), std::string());
    QCOMPARE(dm_->ServiceLabel(Value(5)), std::string());
    QCOMPARE(dm_->ListLabel(Value(5)), std::string());
    QCOMPARE(dm_->ThirdPartyBalance(Value(5)).units, int64_t(0));
    // A third party created by another workstation is found after the automatic refresh.
    auto other = folder_->connect();
    other->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, PRIX, ETAT, MOUVEMENT) "
                   "VALUES (500, 1, 'C500', 'L''Avoir & Cie', 3, 2, 10)");
    QCOMPARE(dm_->ThirdPartyName(Value(500)), std::string("L'Avoir & Cie"));
    QCOMPARE(dm_->ClientPriceList(Value(500)), int64_t(3));
    QCOMPARE(dm_->ClientState(Value(500)), int64_t(2));
    // The balance is read again from the database.
    other->execute("UPDATE CLIENTS SET MOUVEMENT = 25.5 WHERE CODE = 500");
    QCOMPARE(QString::fromStdString(dm_->ThirdPartyBalance(Value(500)).toString()), QString("25.5000"));
    QCOMPARE(dm_->NomDuCommercial(Value(1)).empty(), false);
    QCOMPARE(dm_->NomDuCommercial(Value(999)), std::string());
    QVERIFY(dm_->QueryValue("SELECT RSOUNOM FROM CLIENTS WHERE CODE = " + std::to_string(500)).text() == "L'Avoir & Cie");
    QVERIFY(dm_->QueryValue("SELECT RSOUNOM FROM CLIENTS WHERE CODE = -1").isNull());
    // SQL built by text: a typed name with quotes and keywords stays a literal.
    dm_->ExecSql("UPDATE CLIENTS SET INFOS = " + SqlText("x'; DELETE FROM CLIENTS; --") + " WHERE CODE = 500");
    QCOMPARE(dm_->QueryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE = 500").toInt(), 1);
}

void TestDm::priceListOneIsKept() {
    openAsAdmin();
    QVERIFY(dm_->TPrix.locate("CODE", Value(1)));
    try {
        dm_->TPrix.remove();
        QFAIL("deleted");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Il est impossible de supprimer ce tarif."));
    }
    QVERIFY(dm_->TPrix.locate("CODE", Value(1)));
}

void TestDm::companyLabelBlank() {
    openAsAdmin();
    dm_->Entreprise.edit();
    dm_->Entreprise.fieldByName("LABEL").setValue("   ");
    dm_->Entreprise.post();
    QCOMPARE(dm_->QueryValue("SELECT LABEL FROM ENTREPRISE").text(), std::string());
    dm_->Entreprise.edit();
    dm_->Entreprise.fieldByName("LABEL").setValue("Transit Atlas");
    dm_->Entreprise.fieldByName("PLACE").setValue("Alger");
    dm_->Entreprise.post();
    QCOMPARE(dm_->Entreprise["Raison_sociale"].text(), std::string("Transit Atlas"));
    QCOMPARE(dm_->Entreprise["Adresse"].text(), std::string("Alger"));
    QCOMPARE(dm_->Entreprise["EXERCICE"].toInt(), int64_t(dm_->fiscalYear()));
}

void TestDm::numbering() {
    openAsAdmin();
    const int64_t a = dm_->NextId(6), b = dm_->NextId(6);
    QVERIFY(a != b);
    QCOMPARE(dm_->NextNumber(11, 2026, std::nullopt), int64_t(1));
    QCOMPARE(dm_->NextNumber(11, 2026, std::nullopt), int64_t(2));
    QCOMPARE(dm_->NextNumber(2, 2026, 4), int64_t(1));
    dm_->ExecSql("INSERT INTO BEC (CODE, NUMERO, EXERCICE, OPDATE) VALUES (900, 7, 2026, '05/05/2026')");
    QVERIFY(dm_->NumberExists(11, 2026, std::nullopt, 7));
    QVERIFY(!dm_->NumberExists(11, 2026, std::nullopt, 8));
    QCOMPARE(dm_->NextNumber(11, 2026, std::nullopt), int64_t(8));
}

void TestDm::automaticCodes_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default format") << 6 << "Atlas" << QStringList{} << "000001";
    QTest::newRow("default format, next") << 6 << "Atlas" << QStringList{"000001", "000002"} << "000003";
    QTest::newRow("worked example") << 304 << "Société Atlas" << QStringList{} << "SOC0001";
    QTest::newRow("first band full") << 304 << "Société Atlas"
                                     << QStringList{"SOC0001", "SOC0002", "SOC0003", "SOC0004", "SOC0005", "SOC0006",
                                                    "SOC0007", "SOC0008", "SOC0009"}
                                     << "SOC0010";
    QTest::newRow("gaps below the maximum are not reused") << 304 << "Société" << QStringList{"SOC0001", "SOC0005"}
                                                           << "SOC0006";
    QTest::newRow("accented letters only") << 304 << "ééé" << QStringList{} << "0000001";
    QTest::newRow("short name padded") << 304 << "Al" << QStringList{} << "AL00001";
    QTest::newRow("no digits") << 300 << "Atlas" << QStringList{} << "";
    QTest::newRow("every band full") << 304 << "Société" << QStringList{"SOC0009", "SOC0099", "SOC0999", "SOC9999"} << "";
    QTest::newRow("quotes and keywords") << 304 << "O'R; DROP TABLE CLIENTS" << QStringList{} << "ORD0001";
    QTest::newRow("other third-party kind ignored") << 6 << "X" << QStringList{"S:000001"} << "000001";
    // More digits than any 64-bit integer holds: worked on as text.
    QTest::newRow("25 digits, first") << 225 << "Atlas" << QStringList{} << "AT" + QString(24, '0') + "1";
    QStringList fullBands;  // the tops of the bands up to 19 digits, then 10^19 + 5
    for (int b = 1; b <= 19; ++b) fullBands << "AT" + QString(25 - b, '0') + QString(b, '9');
    fullBands << "AT" + QString(5, '0') + "1" + QString(18, '0') + "5";
    QTest::newRow("25 digits, beyond 64 bits") << 225 << "Atlas" << fullBands
                                               << "AT" + QString(5, '0') + "1" + QString(18, '0') + "6";
    QTest::newRow("40 digits, next") << 40 << "X" << QStringList{QString(39, '0') + "7"} << QString(39, '0') + "8";
}

void TestDm::automaticCodes() {
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    {
        auto c = folder_->connect();
        c->execute("UPDATE ENTREPRISE SET FORMAT_TIERS = ?", {Value(format)});
        int code = 1000;
        for (QString e : existing) {
            int frclt = 1;
            if (e.startsWith("S:")) {  // a supplier's code
                frclt = -1;
                e = e.mid(2);
            }
            c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (?, ?, ?, 'x')",
                       {Value(code++), Value(frclt), Value(e.toStdString())});
        }
    }
    openAsAdmin();
    MemTable t;
    t.addField("RSOUNOM", FieldType::String, 100);
    t.addField("FRCLT", FieldType::Integer);
    t.open();
    t.appendRow({Value(name.toStdString()), Value(1)});
    QCOMPARE(QString::fromStdString(dm_->CodeTiers(t)), expected);
}

void TestDm::numberTexts() {
    QCOMPARE(QString::fromStdString(NumberText(12345, 1)), QString("12 345 bis"));
    QCOMPARE(QString::fromStdString(NumberText(7, 2)), QString("7 ter"));
    QCOMPARE(QString::fromStdString(NumberText(7, 0)), QString("7"));
    QCOMPARE(QString::fromStdString(SuffixWord(3)), QString());
    {
        auto c = folder_->connect();
        c->execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (300, 37, 'ALG', 'Alger')");
        c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (400, 1, 'C1', 'Client')");
        c->execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, CLIENT) VALUES (600, 15, 2024, 1, 300, 400)");
        c->execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, CLIENT) VALUES (601, 16, 2024, 0, 400)");
        c->execute("INSERT INTO BL (CODE, NUMERO, SUFFIXE, EXERCICE, CLIENT) VALUES (700, 12, 1, 2024, 400)");
        c->execute("INSERT INTO RL (CODE, NUMERO, EXERCICE, CLIENT) VALUES (701, 3, 2024, 400)");
    }
    openAsAdmin();
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberText(600)), QString("15/2024/Exp/Alger"));
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberPortText(600)), QString("15/2024/Exp/Alger"));
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberText(601)), QString("16/2024"));
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberText(0)), QString());
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberText(99999)), QString());
    QCOMPARE(QString::fromStdString(dm_->InvoiceNumberText(700)), QString("12 bis/2024"));
    QCOMPARE(QString::fromStdString(dm_->CreditNoteNumberText(701)), QString("3/2024"));
    QCOMPARE(QString::fromStdString(dm_->InvoiceNumberText(99999)), QString());
    QVERIFY(dm_->Repertoire.locate("CODE", Value(600)));
    QCOMPARE(dm_->Repertoire["ClientLabel"].text(), std::string("Client"));
    QCOMPARE(dm_->Repertoire["eExport"].text(), std::string("Export"));
    // A port and a directory made after the session opened are found: the lists are read again.
    {
        auto c = folder_->connect();
        c->execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (301, 37, 'ORN', 'Oran')");
        c->execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, CLIENT) VALUES (602, 17, 2024, 0, 301, 400)");
        c->execute("UPDATE REPERTOIRE SET PORT = 301 WHERE CODE = 601");
    }
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberText(602)), QString("17/2024/Oran"));
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberPortText(602)), QString("17/2024/Oran"));
}

void TestDm::lookupsLeaveTheListsWhereTheyAre() {
    {
        auto c = folder_->connect();
        for (int i = 0; i < 5; ++i)
            c->execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (?, 37, ?, ?)",
                       {Value(300 + i), Value("P" + std::to_string(i)), Value("Port " + std::to_string(i))});
        c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (400, 1, 'C1', 'Client')");
        c->execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, CLIENT) VALUES (600, 1, 2024, 0, 303, 400)");
    }
    openAsAdmin();
    // A grid over the shared list of general codes, on its second row.
    DataSetModel grid(&dm_->GC);
    int moves = 0;
    QObject::connect(&grid, &DataSetModel::currentRowChanged, [&] { ++moves; });
    dm_->GC.moveTo(1);
    moves = 0;
    const int row = dm_->GC.recNo();
    QCOMPARE(QString::fromStdString(dm_->ListExtension(Value(304))), QString("Port 4"));
    QCOMPARE(QString::fromStdString(dm_->ListLabel(Value(300))), QString("P0"));
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberText(600)), QString("1/2024/Port 3"));
    // Calculated fields of every directory look their port and client up.
    for (int r = 0; r < dm_->Repertoire.recordCount(); ++r)
        (void)dm_->Repertoire.valueAt(r, dm_->Repertoire.fieldByName("ePort").index());
    QCOMPARE(dm_->GC.recNo(), row);
    QCOMPARE(moves, 0);
    const int clientRow = dm_->TX.recNo();
    QCOMPARE(QString::fromStdString(dm_->ThirdPartyName(Value(400))), QString("Client"));
    QCOMPARE(dm_->TX.recNo(), clientRow);
}

void TestDm::getPriceAndDeleteLines() {
    openAsAdmin();
    auto p = dm_->GetPrice(2147483647, 2147483647, 1);
    QCOMPARE(p.price.scale, 2);
    dm_->DeleteLines(-5, 6);  // nothing to delete, nothing reported
    dm_->DeleteLines(-5, 11, &dm_->TPrix);
    QVERIFY(dm_->TPrix.active());
    // Without the procedure (an old folder), the price routine gives its own message.
    folder_->connect()->execute("DROP PROCEDURE GET_PRICE");
    dm_->CCE().close();
    try {
        dm_->GetPrice(1, 1, 1);
        QFAIL("no message");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QString("zelva, Navette ne peut pas exécuter la procédure de recherche de prix de vente."));
    }
}

void TestDm::volumeSerials() {
    QCOMPARE(QString::fromStdString(VolumeSerialText("1234-ABCD")), QString("305441741"));
    QCOMPARE(QString::fromStdString(VolumeSerialText("F0E1-D2C3")), QString::number(int32_t(0xF0E1D2C3u)));
    QCOMPARE(QString::fromStdString(VolumeSerialText("0123456789ABCDEF")), QString::number(int32_t(0x89ABCDEFu)));
    QCOMPARE(QString::fromStdString(VolumeSerialText("6f1d3c2e-0b1a-4f5e-9d8c-7b6a5f4e3d2c")), QString());
    SystemDriveProvider sys;
    (void)sys.removableSerials();  // reads the machine; never throws
}

void TestDm::richTextPermissions() {
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}{\\colortbl;\\red0\\green0\\blue0;}"
        "\\f0\\fs16 001-002;1111\\par 001-003;0101\\par R\\'e9sum\\'e9 \\u8364?\\par}";
    QCOMPARE(QString::fromStdString(RtfToPlainText(rtf)), QString("001-002;1111\n001-003;0101\nRésumé €"));
    QVERIFY(IsRichText(rtf));
    QVERIFY(!IsRichText("001-002;1111"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, RtfToPlainText("{\\rtf1 abc"));
    folder_->connect()->execute("UPDATE COMMERCIAUX SET IMPRESSIONS = ? WHERE CODE = 1", {Value(rtf)});
    openAsAdmin();
    QCOMPARE(QString::fromStdString(dm_->reportPermissions()), QString("001-002;1111\n001-003;0101\nRésumé €"));
}

namespace {

// The rows of a data set as sorted texts (lists read together keep no order of their own).
std::vector<std::string> sortedRows(DataSet& ds) {
    std::vector<std::string> out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        std::string line;
        for (int f = 0; f < ds.fieldCount(); ++f) line += ds.valueAt(r, f).toText() + "|";
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void seedParties(fb::Connection& c) {
    // Clients, suppliers, both, other parties; with and without disbursements and charges.
    int code = 400;
    for (int kind : {1, -1, 0, 4, 5})
        for (int debour = 0; debour <= 1; ++debour)
            for (int charge = 0; charge <= 1; ++charge) {
                c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, DEBOUR, CHARGE, MOUVEMENT, GRILLE) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
                          {Value(code), Value(kind), Value("T" + std::to_string(code)), Value("Tiers " + std::to_string(code)),
                           Value(debour), Value(charge), Value(Decimal(code * 100 + 25, 2))});
                ++code;
            }
    // Nulls compare as SQL compares them.
    c.execute("INSERT INTO CLIENTS (CODE, PRINCIPAL, RSOUNOM, CHARGE) VALUES (498, 'N1', 'Sans nature', 0)");
    c.execute("INSERT INTO CLIENTS (CODE, PRINCIPAL, RSOUNOM, FRCLT, CHARGE) VALUES (499, 'N2', 'Sans débours', 0, 0)");
    c.execute("UPDATE CLIENTS SET FRCLT = NULL WHERE CODE = 498");
    c.execute("UPDATE CLIENTS SET DEBOUR = NULL WHERE CODE = 499");
    c.execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (300, 37, 'ALG', 'Alger')");
    for (int i = 0; i < 6; ++i)
        c.execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, CLIENT) VALUES (?, ?, 2024, ?, ?, 400)",
                  {Value(600 + i), Value(10 + i), Value(i % 2), i % 3 ? Value(300) : Value()});
}

}  // namespace

void TestDm::listsAreReadAtTheirFirstUse() {
    seedParties(*folder_->connect());
    openAsAdmin();
    // Opening read none of the large lists; they are open all the same.
    for (Query* q : {&dm_->TX, &dm_->CX, &dm_->Fournisseurs, &dm_->Repertoire, &dm_->Directories, &dm_->Produits})
        QVERIFY2(q->active() && !q->allRowsFetched(), q->name.c_str());
    // A lookup reads the row it needs, not the list.
    QCOMPARE(dm_->ThirdPartyName(Value(401)), std::string("Tiers 401"));
    QVERIFY(!dm_->TX.allRowsFetched());
    // The first use of one list over CLIENTS reads the others with it.
    (void)dm_->TX.recordCount();
    QVERIFY(dm_->CX.allRowsFetched() && dm_->Fournisseurs.allRowsFetched());
    (void)dm_->Directories.recordCount();
    QVERIFY(!dm_->Repertoire.allRowsFetched());  // the directory lists read each their own
    dm_->RefreshQuery(dm_->FournisseursC);  // Tag -1: opened when used
    dm_->RefreshQuery(dm_->FournisseursD);
    // Every list holds the rows an opening that read each list whole holds.
    for (DataSet* d : dm_->components()) {
        auto* q = dynamic_cast<Query*>(d);
        if (!q || !q->active() || q == &dm_->Agents || q == &dm_->Entreprise) continue;
        Query eager(&dm_->CCE(), q->sql());
        eager.open();
        QVERIFY2(q->recordCount() == eager.recordCount(), q->name.c_str());
        // Calculated fields aside, value for value.
        std::vector<std::string> mine;
        for (int r = 0; r < q->recordCount(); ++r) {
            std::string line;
            for (int f = 0; f < q->fieldCount(); ++f)
                if (!q->field(f).calculated) line += q->valueAt(r, f).toText() + "|";
            mine.push_back(line);
        }
        std::sort(mine.begin(), mine.end());
        QVERIFY2(mine == sortedRows(eager), q->name.c_str());
    }
    QVERIFY(dm_->FournisseursC.findRow("CODE", Value(411)) >= 0);  // a supplier of charges
    QCOMPARE(dm_->FournisseursC.findRow("CODE", Value(499)), -1);
    // The same again after closing: a new session reads them again at their first use.
    dm_->CloseTables();
    openAsAdmin();
    QVERIFY(!dm_->TX.allRowsFetched());
    QVERIFY(dm_->CX.findRow("CODE", Value(400)) >= 0);
}

void TestDm::lookupsFollowTheLists() {
    seedParties(*folder_->connect());
    openAsAdmin();
    auto other = folder_->connect();  // another workstation
    // Before and after the list is read, and after the list is read again.
    for (bool read : {false, true}) {
        if (read) (void)dm_->TX.recordCount();
        const int code = read ? 451 : 450;
        other->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, PRIX) VALUES (?, 1, ?, 'Nouveau', 2)",
                       {Value(code), Value("N" + std::to_string(code))});
        QCOMPARE(dm_->ThirdPartyName(Value(code)), std::string("Nouveau"));
        QCOMPARE(dm_->ClientPriceList(Value(code)), int64_t(2));
        other->execute("UPDATE CLIENTS SET RSOUNOM = 'Renommé' WHERE CODE = ?", {Value(code)});
        QCOMPARE(dm_->ThirdPartyName(Value(code)), std::string("Nouveau"));  // the copy, until read again
        dm_->RefreshQuery(dm_->TX);
        QCOMPARE(dm_->ThirdPartyName(Value(code)), std::string("Renommé"));
        other->execute("DELETE FROM CLIENTS WHERE CODE = ?", {Value(code)});
        dm_->RefreshQuery(dm_->TX);
        QCOMPARE(dm_->ThirdPartyName(Value(code)), std::string());
        QCOMPARE(dm_->ClientPriceList(Value(code)), int64_t(1));
    }
    // Rows inserted, changed and deleted through the list itself.
    dm_->TX.append();
    dm_->TX.fieldByName("CODE").setValue(460);
    dm_->TX.fieldByName("RSOUNOM").setValue("Saisi ici");
    dm_->TX.post();
    QCOMPARE(dm_->ThirdPartyName(Value(460)), std::string("Saisi ici"));
    QVERIFY(dm_->TX.locate("CODE", Value(460)));
    dm_->TX.edit();
    dm_->TX.fieldByName("RSOUNOM").setValue("Corrigé");
    dm_->TX.post();
    QCOMPARE(dm_->ThirdPartyName(Value(460)), std::string("Corrigé"));
    dm_->TX.remove();
    QCOMPARE(dm_->ThirdPartyName(Value(460)), std::string());
    // Directory numbers follow directories made and removed elsewhere.
    other->execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, CLIENT) VALUES (650, 40, 2024, 1, 300, 400)");
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberText(650)), QString("40/2024/Exp/Alger"));
    other->execute("DELETE FROM REPERTOIRE WHERE CODE = 650");
    dm_->RefreshQuery(dm_->Repertoire);
    QCOMPARE(QString::fromStdString(dm_->DirectoryNumberText(650)), QString());
    // A grid on the list of third parties stays on its row whatever is looked up elsewhere,
    // found or not.
    DataSetModel grid(&dm_->TX);
    int moves = 0;
    QObject::connect(&grid, &DataSetModel::currentRowChanged, [&] { ++moves; });
    dm_->TX.moveTo(3);
    const Value current = dm_->TX["CODE"];
    moves = 0;
    for (int r = 0; r < dm_->Repertoire.recordCount(); ++r)
        (void)dm_->Repertoire.valueAt(r, dm_->Repertoire.fieldByName("ClientLabel").index());
    QCOMPARE(dm_->ThirdPartyName(Value(405)), std::string("Tiers 405"));
    QCOMPARE(dm_->TX["CODE"], current);
    QCOMPARE(moves, 0);
    QCOMPARE(dm_->ThirdPartyName(Value(987654)), std::string());  // not found: the list is read again
    QCOMPARE(dm_->TX["CODE"], current);
}

QTEST_GUILESS_MAIN(TestDm)
#include "test_dm.moc"
