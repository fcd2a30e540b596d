// The folder made from the template: its objects and initial rows, a second run of the
// scripts (what the new-folder wizard does), identities and numbers handed out by the
// database, EXERCICE filled from document dates, and what the database does for case
// directories, charges, other taxes and ports.
#include <QtTest>

#include <set>
#include <thread>

#include "core/fb.h"
#include "core/script.h"
#include "testdb.h"

using namespace nav;

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void objectsAndInitialRows();
    void scriptsRunAgainWithoutError();
    void reservedRowsStay();
    void identitiesNeverRepeat();
    void numbersNeverRepeat();
    void numberExistsAndFiscalYear();
    void directoriesAndReferenceRows();
};

// Checks that each table exists in the Firebird catalogue and has a primary key named PK_ followed
// by the table name.
void TestSchema::objectsAndInitialRows() {
    test::TempFolder folder;
    auto c = folder.connect();
    const char* tables[] = {"ENTREPRISE", "COMMERCIAUX", "GC",        "CLIENTS",   "ANCIEN_SOLDE", "CONTACTS",
                            "FD",         "PRIXCLIENTS", "PRODUITS",  "PRIXPRODUITS", "TPRIX",     "FAMILLE",
                            "DECOUPAGE",  "CHARGES",     "CAISSES",   "MP",        "REPERTOIRE",   "BED",
                            "BEC",        "DETAILSBEC",  "BL",        "DETAILBL",  "ECHEANCES",    "RL",
                            "DETAILSRL",  "PAYMENT",     "DETAILS_C", "DETAILS_F", "DIVERS"};
    for (const char* t : tables) {
        // The table name is the failure message, so a failing row says which table is missing.
        QVERIFY2(c->queryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", {Value(t)}).toInt() == 1, t);
        QVERIFY2(c->queryValue("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?",
                               {Value(std::string("PK_") + t)})
                         .toInt() == 1,
                 t);
    }
    // These views are only selected from: any error thrown by the query fails the test.
    for (const char* v : {"PORTS", "CB", "PRESTATIONS", "INFOS_BL"}) c->queryRows(std::string("SELECT * FROM ") + v);
    for (const char* e : {"BED_REPERTOIRE", "BL_REPERTOIRE", "RL_REPERTOIRE", "EX_VERROUS", "T1", "E00900", "E00901",
                          "E00902", "BED_FACTURE", "BED_AVOIR", "BED_CLIENT", "REP_BL", "EXEBEC_CLIENT", "EXBEC_BL",
                          "EXBEC_RL", "EXBEC_BE", "EXBEC_BEI", "C5", "R2", "R4", "S1", "C1", "C2", "X1", "X2", "X4",
                          "X6", "X7", "F1", "F2", "F3", "D3", "D4", "X8", "X9", "C7", "TIERS_UTILISE",
                          "LIGNE_RESERVEE", "FAMILLE_UTILISEE", "DECOUPAGE_UTILISE", "TARIF_UTILISE"})
        QVERIFY2(c->queryValue("SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ?", {Value(e)}).toInt() == 1, e);
    // The unique constraints, looked up by name, that later tests expect in error messages, such
    // as U_BEC and U_REPERTOIRE.
    for (const char* u : {"U_GC", "U_CLIENTS", "U_PRODUITS", "U_MP", "U_BL", "U_RL", "U_BED", "U_BEC", "U_PAYMENT",
                          "U_CAISSES", "U_REPERTOIRE"})
        QVERIFY2(c->queryValue("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?", {Value(u)}).toInt() == 1, u);

    // The single ENTREPRISE row is compared column by column with expected, in the order of the
    // SELECT list.
    auto company = c->queryRows("SELECT DBVERSION, DECQTE, DECPRIX, DECMONTANT, FORMAT_TIERS, FORMAT_PRODUIT, "
                                "FORMAT_CHARGE, TVA, CREANCE, DETTE FROM ENTREPRISE");
    QCOMPARE(company.size(), size_t(1));
    const int64_t expected[] = {43, 2, 2, 2, 6, 0, 0, 19, 0, 0};
    for (size_t i = 0; i < 10; ++i) QCOMPARE(company[0][i].toInt(), expected[i]);
    auto admin = c->queryRows("SELECT MOTDEPASSE FROM COMMERCIAUX WHERE CODE = 1");
    QCOMPARE(admin.size(), size_t(1));
    // The administrator's password may be either NULL or empty text.
    QVERIFY(admin[0][0].isNull() || admin[0][0].text().empty());
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM TPRIX WHERE CODE = 1").toInt(), 1);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE = 2147483647").toInt(), 1);
    // 'Société' has 7 characters but 8 bytes in UTF-8, so a result of 7 shows that STRLEN counts
    // characters.
    QCOMPARE(c->queryValue("SELECT STRLEN('Société') FROM RDB$DATABASE").toInt(), 7);
    // The price procedure answers for an unknown client and service.
    auto price = c->queryRows("EXECUTE PROCEDURE GET_PRICE(?, ?, ?)", {Value(-5), Value(-6), Value(1)});
    QCOMPARE(price.size(), size_t(1));
}

void TestSchema::scriptsRunAgainWithoutError() {
    test::TempFolder folder;
    fb::Connection conn;
    for (const char* script : {"Création.fr", "Procédures.fr"}) {
        // conn starts closed, and the callback handed to RunScriptFile opens it on the folder. The
        // error count must be 0, and the script log is shown if it is not.
        auto r = RunScriptFile({}, conn, test::programDir() + script, "", [&] { conn.open(folder.params()); });
        QVERIFY2(r.errors == 0, r.log.c_str());
    }
}

void TestSchema::reservedRowsStay() {
    test::TempFolder folder;
    auto c = folder.connect();
    // Each delete aims at a reserved row. It must throw an error naming LIGNE_RESERVEE, and QFAIL
    // catches a delete that succeeds.
    for (const char* sql : {"DELETE FROM CLIENTS WHERE CODE = 2147483647", "DELETE FROM FAMILLE WHERE CODE = 0",
                            "DELETE FROM FAMILLE WHERE CODE = 2147483647", "DELETE FROM DECOUPAGE WHERE CODE = 2147483647",
                            "DELETE FROM FD WHERE FOURNISSEUR = 2147483647", "DELETE FROM TPRIX WHERE CODE = 1"}) {
        try {
            c->execute(sql);
            QFAIL(sql);
        } catch (const fb::Error& e) {
            QVERIFY2(std::string(e.what()).find("LIGNE_RESERVEE") != std::string::npos, sql);
        }
    }
    // Price list 1 copied from an older folder still replaces the initial one.
    c->execute("INSERT INTO TPRIX (CODE, LIBELLE, NATURE) VALUES (1, 'Ancien tarif', 0)");
    QCOMPARE(c->queryValue("SELECT LIBELLE FROM TPRIX WHERE CODE = 1").text(), std::string("Ancien tarif"));
}

// Four threads, each on its own connection, call NEXT_ID 300 times, alternating arguments 10 and
// 6. All 1200 codes must differ, even across the two arguments, and must be above 1 and never
// 2147483647.
void TestSchema::identitiesNeverRepeat() {
    test::TempFolder folder;
    const int kThreads = 4, kEach = 300;
    std::vector<std::vector<int64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            auto c = folder.connect();
            fb::Statement s(*c, "SELECT CODE FROM NEXT_ID(?)");
            for (int i = 0; i < kEach; ++i) {
                s.setParam(0, Value(i % 2 ? 10 : 6));
                s.execute();
                got[size_t(t)].push_back(s.row()[0].toInt());
            }
        });
    for (auto& th : threads) th.join();
    std::set<int64_t> all;
    for (auto& v : got)
        for (int64_t x : v) {
            QVERIFY(x > 1 && x != 2147483647);
            all.insert(x);
        }
    QCOMPARE(all.size(), size_t(kThreads * kEach));
}

// An exception leaving a std::thread would end the program, so each thread stores its error text
// and the checks run after join.
void TestSchema::numbersNeverRepeat() {
    test::TempFolder folder;
    const int kThreads = 4, kEach = 100;
    std::vector<std::vector<int64_t>> got(kThreads);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            try {
                auto c = folder.connect();
                for (int i = 0; i < kEach; ++i)
                    got[size_t(t)].push_back(c->executeRow("SELECT NUMERO\rFROM NEXTNUMBER(11, 2026, NULL)").at(0).toInt());
            } catch (const std::exception& e) {
                failures[size_t(t)] = e.what();
            }
        });
    for (auto& th : threads) th.join();
    for (auto& f : failures) QVERIFY2(f.empty(), f.c_str());
    std::set<int64_t> all;
    for (auto& v : got) all.insert(v.begin(), v.end());
    // 400 distinct numbers whose smallest is 1 and whose largest is 400 must be exactly 1 to 400,
    // with no gaps.
    QCOMPARE(all.size(), size_t(kThreads * kEach));
    QCOMPARE(*all.begin(), int64_t(1));
    QCOMPARE(*all.rbegin(), int64_t(kThreads * kEach));
}

void TestSchema::numberExistsAndFiscalYear() {
    test::TempFolder folder;
    auto c = folder.connect();
    // A folder with no documents hands out 1 as the first number for series 11 in 2025.
    const int64_t n = c->executeRow("SELECT NUMERO\rFROM NEXTNUMBER(11, 2025, NULL)").at(0).toInt();
    QCOMPARE(n, int64_t(1));
    c->execute("INSERT INTO BEC (CODE, NUMERO, OPDATE) VALUES (500, ?, ?)",
               {Value(n), Value(Timestamp{Date::fromYmd(2025, 6, 30), Time{}})});
    // EXERCICE was not supplied, so the database fills it in from the year of OPDATE.
    QCOMPARE(c->queryValue("SELECT EXERCICE FROM BEC WHERE CODE = 500").toInt(), 2025);
    // NUMBEREXIST finds number 1 in 2025 but finds neither number 2 nor number 1 in 2024.
    QVERIFY(!c->queryValue("SELECT CODE\rFROM NUMBEREXIST(11, 2025, NULL, 1)").isNull());
    QVERIFY(c->queryValue("SELECT CODE\rFROM NUMBEREXIST(11, 2025, NULL, 2)").isNull());
    QVERIFY(c->queryValue("SELECT CODE\rFROM NUMBEREXIST(11, 2024, NULL, 1)").isNull());
    QCOMPARE(c->executeRow("SELECT NUMERO\rFROM NEXTNUMBER(11, 2025, NULL)").at(0).toInt(), 2);
    // The same number in the same year is refused by name.
    try {
        // Number 1 is reused in 2025, so the insert must fail on the U_BEC constraint.
        c->execute("INSERT INTO BEC (CODE, NUMERO, OPDATE) VALUES (501, 1, '06/01/2025')");
        QFAIL("duplicate number accepted");
    } catch (const fb::Error& e) {
        QVERIFY(std::string(e.what()).find("U_BEC") != std::string::npos);
    }
}

void TestSchema::directoriesAndReferenceRows() {
    test::TempFolder folder;
    auto c = folder.connect();
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (101, 1, 'CLT1', 'Transit Atlas')");
    // Code 301 has nature 37, which makes it a port; code 401 has nature 3, so the PORTS view
    // below shows only one row.
    c->execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (301, 37, 'ALG', 'Alger')");
    c->execute("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (401, 3, 'Euro', 'EUR')");
    auto add = [&](int code, int numero, int exportFlag, Value port) {
        c->execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, CLIENT, OPDATE) "
                   "VALUES (?, ?, 2026, ?, ?, 101, '03/01/2026')",
                   {Value(code), Value(numero), Value(exportFlag), port});
    };
    // The scope and the number text come from the database.
    add(901, 4, 1, Value(301));
    auto row = c->queryRows("SELECT UNIK, NUMBER FROM REPERTOIRE WHERE CODE = 901").at(0);
    QCOMPARE(row[0].toInt(), 301);
    QCOMPARE(row[1].text(), std::string("4/2026/Exp"));
    // NUMERO 0 lets the database assign 1, and having no port puts the entry in scope 0.
    add(902, 0, 0, Value());  // no number, no port: numbered in scope 0
    row = c->queryRows("SELECT UNIK, NUMERO, NUMBER FROM REPERTOIRE WHERE CODE = 902").at(0);
    QCOMPARE(row[0].toInt(), 0);
    QCOMPARE(row[1].toInt(), 1);
    QCOMPARE(row[2].text(), std::string("1/2026"));
    // Changing the number and clearing EXPORT rebuilds the text as 7/2026, without the export
    // suffix.
    c->execute("UPDATE REPERTOIRE SET NUMERO = 7, EXPORT = 0 WHERE CODE = 901");
    QCOMPARE(c->queryValue("SELECT NUMBER FROM REPERTOIRE WHERE CODE = 901").text(), std::string("7/2026"));
    // With CONTNUE set, port 301 no longer makes its own scope; the entry goes to scope
    // 2147483647, so number 7 does not clash with entry 901.
    c->execute("UPDATE ENTREPRISE SET CONTNUE = 1");
    add(903, 7, 0, Value(301));  // across ports: another scope
    QCOMPARE(c->queryValue("SELECT UNIK FROM REPERTOIRE WHERE CODE = 903").toInt(), int64_t(2147483647));
    // A number taken within (EXERCICE, UNIK, EXPORT) is refused by name.
    auto refused = [&](const std::string& sql, const char* name) {
        try {
            c->execute(sql);
        } catch (const fb::Error& e) {
            return std::string(e.what()).find(name) != std::string::npos;
        }
        return false;
    };
    // Clashes with entry 901, which has year 2026, UNIK 301, EXPORT 0 and number 7.
    QVERIFY(refused("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, UNIK, CLIENT) "
                    "VALUES (904, 7, 2026, 0, 301, 301, 101)",
                    "U_REPERTOIRE"));
    // Documents pointing at a directory keep it; one cannot point at a missing directory.
    c->execute("INSERT INTO BED (CODE, NUMERO, OPDATE, FOURNISSEUR, CLIENT, REPERTOIRE, CHARGE) "
               "VALUES (801, 1, '04/02/2026', 101, 101, 901, 0)");
    c->execute("INSERT INTO BL (CODE, CLIENT, OPDATE, REPERTOIRE) VALUES (811, 101, '04/02/2026', 902)");
    c->execute("INSERT INTO RL (CODE, CLIENT, OPDATE, REPERTOIRE) VALUES (821, 101, '04/02/2026', 903)");
    QVERIFY(refused("DELETE FROM REPERTOIRE WHERE CODE = 901", "BED_REPERTOIRE"));
    QVERIFY(refused("DELETE FROM REPERTOIRE WHERE CODE = 902", "BL_REPERTOIRE"));
    QVERIFY(refused("DELETE FROM REPERTOIRE WHERE CODE = 903", "RL_REPERTOIRE"));
    // Pointing BED at directory 999, which does not exist, is refused by the same BED_REPERTOIRE
    // rule.
    QVERIFY(refused("UPDATE BED SET REPERTOIRE = 999 WHERE CODE = 801", "BED_REPERTOIRE"));
    // Charges and other taxes posted with code 1 each get their own identity.
    for (const char* ref : {"A", "B", "C"}) c->execute("INSERT INTO CHARGES (CODE, REF, TIC) VALUES (1, ?, -2)", {Value(ref)});
    QCOMPARE(c->queryValue("SELECT COUNT(DISTINCT CODE) FROM CHARGES WHERE REF IN ('A', 'B', 'C')").toInt(), 3);
    QCOMPARE(c->queryValue("SELECT MAX(TIC) FROM CHARGES WHERE REF IN ('A', 'B', 'C')").toDecimal().toString(),
             std::string("0.0000"));
    for (const char* l : {"T1", "T2"}) c->execute("INSERT INTO TIC (CODE, LIBELLE) VALUES (1, ?)", {Value(l)});
    QCOMPARE(c->queryValue("SELECT COUNT(DISTINCT CODE) FROM TIC WHERE LIBELLE IN ('T1', 'T2')").toInt(), 2);
    // The ports are the general codes of nature 37.
    auto ports = c->queryRows("SELECT CODE, REF, PORT FROM PORTS");
    QCOMPARE(ports.size(), size_t(1));
    QCOMPARE(ports[0][1].text(), std::string("ALG"));
    QCOMPARE(ports[0][2].text(), std::string("Alger"));
    // The scripts run again on this folder without error and keep its rows.
    c.reset();
    fb::Connection conn;
    for (const char* script : {"Création.fr", "Procédures.fr"}) {
        auto r = RunScriptFile({}, conn, test::programDir() + script, "", [&] { conn.open(folder.params()); });
        QVERIFY2(r.errors == 0, r.log.c_str());
    }
    c = folder.connect();
    // After the second run, all three directories, the renumbered text and five charges, including
    // the three added above, are still there.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM REPERTOIRE").toInt(), 3);
    QCOMPARE(c->queryValue("SELECT NUMBER FROM REPERTOIRE WHERE CODE = 901").text(), std::string("7/2026"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CHARGES").toInt(), 5);
}

// A test with no widgets, so no GUI application object is needed.
QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
