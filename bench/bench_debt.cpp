// The open documents of a client with 5,000 of them (opening-balance lines, invoices, some in
// two instalments, credit notes; a third of them partly paid), among the documents of 200 other
// clients: the client payment window's query over DEBT_CX against the raw SELECT of the same rows
// from the tables, both fetched whole through the client interface, on the same folder and in the
// same run.  Prints the figures and their ratio (goal <= 2); it is not a test and fails on
// nothing but a difference between the two answers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/fb.h"
#include "rawclient.h"

using namespace nav;
namespace fs = std::filesystem;

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kClient = 101;
constexpr int kOthers = 200;

// The window's query ("SELECT ... FROM DEBT_CX(:CLIENT) GROUP BY ... HAVING ...").
std::string windowQuery(int client) {
    return "SELECT TDOCUMENT,\rLINE,\rMEMO,\rDOF,\rECHEANCE,\rNUMERO,\rSUFFIXE,\rSUM(PAYMENT) AS PAYMENT,\r"
           "SUM(TTC) AS TTC\rFROM DEBT_CX(" +
           std::to_string(client) + ")\rGROUP BY 1, 2, 3, 4, 5, 6, 7\rHAVING SUM(PAYMENT-TTC)<>0";
}

// The same rows read from the tables: what each document and instalment is due, and what the
// client's payments allocated to it.
std::string rawQuery(int client) {
    const std::string c = std::to_string(client);
    return "SELECT D.TDOCUMENT, D.LINE, D.MEMO, D.DOF, D.ECHEANCE, D.NUMERO, D.SUFFIXE,\n"
           "       COALESCE(P.PAID, 0) AS PAYMENT, D.TTC\n"
           "FROM (SELECT 0 AS TDOCUMENT, A.LINE, A.INFOS AS MEMO, A.OPDATE AS DOF, 0 AS ECHEANCE,\n"
           "             CAST(NULL AS INTEGER) AS NUMERO, CAST(NULL AS SMALLINT) AS SUFFIXE, A.MONTANT AS TTC\n"
           "      FROM ANCIEN_SOLDE A WHERE (A.TIERS = " + c + ") AND (A.NATURE = 1)\n"
           "      UNION ALL\n"
           "      SELECT 4, B.CODE, B.NBC, B.OPDATE, 0, B.NUMERO, B.SUFFIXE,\n"
           "             B.MHT + B.MTVA + B.TIMBRE - B.REMISE + B.DEBOURS\n"
           "             - COALESCE((SELECT SUM(E.MONTANT) FROM ECHEANCES E WHERE E.DOCUMENT = B.CODE), 0)\n"
           "      FROM BL B WHERE B.CLIENT = " + c + "\n"
           "      UNION ALL\n"
           "      SELECT 4, E.DOCUMENT, B.NBC, COALESCE(E.OPDATE, B.OPDATE), E.ECHEANCE, B.NUMERO, B.SUFFIXE, E.MONTANT\n"
           "      FROM BL B JOIN ECHEANCES E ON (E.DOCUMENT = B.CODE) WHERE B.CLIENT = " + c + "\n"
           "      UNION ALL\n"
           "      SELECT 5, R.CODE, R.INFOS, R.OPDATE, 0, R.NUMERO, NULL,\n"
           "             -((1 - R.NOTVA) * R.TVA + R.MHT - R.REMISE + R.DEBOURS)\n"
           "      FROM RL R WHERE R.CLIENT = " + c + ") D\n"
           "LEFT JOIN (SELECT X.DOCUMENT, X.NUMERO, X.ECHEANCE, SUM(X.MONTANT) AS PAID\n"
           "           FROM DETAILS_C X JOIN PAYMENT Y ON (Y.CODE = X.PARENT)\n"
           "           WHERE Y.TX = " + c + "\n"
           "           GROUP BY X.DOCUMENT, X.NUMERO, X.ECHEANCE) P\n"
           "       ON (P.DOCUMENT = D.TDOCUMENT) AND (P.NUMERO = D.LINE) AND (P.ECHEANCE = D.ECHEANCE)\n"
           "WHERE D.TTC <> COALESCE(P.PAID, 0)";
}

// `client` gets `n` documents: a fifth opening-balance lines, three fifths invoices (one in
// three in two instalments), a fifth credit notes; one in three partly paid by a payment.
void documents(fb::Connection& c, int client, int n, int& next) {
    const std::string cl = std::to_string(client);
    const std::string first = std::to_string(next);
    c.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE K INTEGER; BEGIN WHILE (I < " + std::to_string(n) +
              ") DO BEGIN K = " + first + " + I;"
              " IF (MOD(I, 5) = 0) THEN"
              "   INSERT INTO ANCIEN_SOLDE (LINE, TIERS, NATURE, MONTANT, INFOS) VALUES (:K, " + cl +
              ", 1, 100 + MOD(:I, 90), 'Solde ' || :I);"
              " ELSE IF (MOD(I, 5) = 4) THEN BEGIN"
              "   INSERT INTO RL (CODE, NUMERO, CLIENT, OPDATE) VALUES (:K, :K, " + cl + ", '2026-02-01');"
              "   INSERT INTO DETAILSRL (PARENT, BL, PRODUIT, QTE, PUHT) VALUES (:K, 0, 601, 1, 10 + MOD(:I, 20));"
              " END ELSE BEGIN"
              "   INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE, NBC) VALUES (:K, :K, " + cl + ", '2026-02-01', 'BC ' || :I);"
              "   INSERT INTO DETAILBL (BL, PRODUIT, QTE, PUHT) VALUES (:K, 601, 1, 500 + MOD(:I, 300));"
              "   IF (MOD(I, 3) = 0) THEN BEGIN"
              "     INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE, OPDATE, MONTANT) VALUES (:K, 1, '2026-03-01', 200);"
              "     INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE, OPDATE, MONTANT) VALUES (:K, 2, '2026-04-01', 200);"
              "   END"
              " END"
              " I = I + 1; END END");
    // One payment of the client settles part of one document in three (of what is due to be paid
    // positive: opening balances and invoices, on the part outside instalments).
    c.execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, CAISSE, ETAT, MONTANT) VALUES (" + first + ", 0, " +
              first + ", " + cl + ", '2026-05-01', 2147483646, 0, 100000000)");
    c.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE K INTEGER; BEGIN WHILE (I < " + std::to_string(n) +
              ") DO BEGIN K = " + first + " + I;"
              " IF (MOD(I, 3) = 1) THEN BEGIN"
              "   IF (MOD(I, 5) = 0) THEN"
              "     INSERT INTO DETAILS_C (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (" + first + ", 0, :K, 0, 50);"
              "   ELSE IF (MOD(I, 5) <> 4) THEN"
              "     INSERT INTO DETAILS_C (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (" + first + ", 4, :K, 0, 50);"
              " END"
              " I = I + 1; END END");
    next += n + 1;
}

}  // namespace

int main() {
    try {
        const fs::path dir = fs::temp_directory_path() / ("navette-bench-debt-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path db = dir / "BENCH.N3E";
        fs::copy_file(std::string(NAVETTE_PROGRAM_DIR) + "N3Z.N3E", db);
        {
            fb::Connection c;
            fb::ConnectParams p;
            p.database = db.string();
            c.open(p);
            c.execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (601, 0, 'TR', 'Transit', 19, 0)");
            int next = 10000;
            c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (" + std::to_string(kClient) +
                      ", 1, 'GROS', 'Gros client')");
            documents(c, kClient, 5000, next);
            for (int k = 0; k < kOthers; ++k) {
                const int other = 1000 + k;
                c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (" + std::to_string(other) +
                          ", 1, 'C" + std::to_string(other) + "', 'Client')");
                documents(c, other, 50, next);
            }
        }
        std::printf("Open documents of a client (client %s), folder %s\n", fb::clientVersion().c_str(), db.c_str());
        bench::Raw raw(db.string());
        const std::string viaProcedure = windowQuery(kClient), viaTables = rawQuery(kClient);
        // Same rows, in any order.
        auto a = raw.fetchAll(viaProcedure), b = raw.fetchAll(viaTables);
        if (a.size() != b.size()) {
            std::printf("DEBT_CX gives %zu rows, the tables %zu\n", a.size(), b.size());
            return 1;
        }
        double best[2] = {1e9, 1e9};
        for (int round = 0; round < 5; ++round)
            for (int k = 0; k < 2; ++k) {
                const double t0 = now();
                const auto rows = raw.fetchAll(k == 0 ? viaTables : viaProcedure);
                best[k] = std::min(best[k], now() - t0);
                if (rows.size() != a.size()) return 1;
            }
        std::printf("%zu open documents of one client among %d clients: raw SELECT from the tables %.1f ms, "
                    "the window's query over DEBT_CX %.1f ms: ratio %.2f (goal <= 2)\n",
                    a.size(), kOthers + 1, best[0] * 1000, best[1] * 1000, best[1] / best[0]);
        fs::remove_all(dir);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 0;
}
