/*
 * Holds the consistency checks run on a folder's ledger. Each check pairs a French name with a
 * query that returns the rows breaking one rule, so an empty result means the rule holds. Two
 * shared fragments build most of them: kDue lists, per side, what each document or instalment is
 * due, and kPaid what the payments allocated to it, with dueAndPaid joining the two. LedgerChecks
 * covers links and totals, LedgerBalanceChecks covers the stored running balances, and
 * RunLedgerChecks runs any list and keeps only the checks that found rows or failed.
 */
#include "ledger.h"

#include "fb.h"

namespace nav {

namespace {

// What each document or instalment a payment may settle is due (docs/ledger.md "What is still
// due"): SIDE 0 client, 1 supplier; DOCUMENT the kind of detail that names it; TX its third party.
const char* const kDue =
    "SELECT 0 AS SIDE, 0 AS DOCUMENT, A.LINE AS NUMERO, 0 AS ECHEANCE, A.TIERS AS TX,\n"
    "       CAST(COALESCE(A.MONTANT, 0) AS NUMERIC(18,4)) AS DUE\n"
    "FROM ANCIEN_SOLDE A WHERE A.NATURE = 1\n"
    "UNION ALL\n"
    "SELECT 0, 4, B.CODE, 0, B.CLIENT,\n"
    "       B.MHT + B.MTVA + B.TIMBRE - B.REMISE + B.DEBOURS\n"
    "       - COALESCE((SELECT SUM(E.MONTANT) FROM ECHEANCES E WHERE E.DOCUMENT = B.CODE), 0)\n"
    "FROM BL B\n"
    "UNION ALL\n"
    "SELECT 0, 4, E.DOCUMENT, E.ECHEANCE, B.CLIENT, E.MONTANT\n"
    "FROM ECHEANCES E JOIN BL B ON (B.CODE = E.DOCUMENT) WHERE E.ECHEANCE <> 0\n"
    "UNION ALL\n"
    "SELECT 0, 5, R.CODE, 0, R.CLIENT, -((1 - R.NOTVA) * R.TVA + R.MHT - R.REMISE + R.DEBOURS)\n"
    "FROM RL R\n"
    "UNION ALL\n"
    "SELECT 1, 0, A.LINE, 0, A.TIERS, COALESCE(A.MONTANT, 0)\n"
    "FROM ANCIEN_SOLDE A WHERE A.NATURE = -1\n"
    "UNION ALL\n"
    "SELECT 1, 1, B.CODE, 0, B.FOURNISSEUR,\n"
    "       (1 - B.NOTVA) * B.TVA + B.HT + B.TIMBRE + (1 - B.NOTIC) * B.TIC - B.REMISE\n"
    "FROM BEC B\n"
    "UNION ALL\n"
    "SELECT 1, 2, D.CODE, 0, D.FOURNISSEUR, D.MONTANT - D.REMISE\n"
    "FROM BED D\n";

// What the payments allocated to each of them: PAID the sum, LO and HI the smallest and largest
// single allocation.
const char* const kPaid =
    "SELECT 0 AS SIDE, C.DOCUMENT, C.NUMERO, C.ECHEANCE, C.PAID, C.LO, C.HI\n"
    "FROM (SELECT DOCUMENT, NUMERO, ECHEANCE, SUM(MONTANT) AS PAID, MIN(MONTANT) AS LO,\n"
    "             MAX(MONTANT) AS HI\n"
    "      FROM DETAILS_C GROUP BY DOCUMENT, NUMERO, ECHEANCE) C\n"
    "UNION ALL\n"
    "SELECT 1, F.DOCUMENT, F.NUMERO, F.ECHEANCE, F.PAID, F.LO, F.HI\n"
    "FROM (SELECT DOCUMENT, NUMERO, COALESCE(ECHEANCE, 0) AS ECHEANCE, SUM(MONTANT) AS PAID,\n"
    "             MIN(MONTANT) AS LO, MAX(MONTANT) AS HI\n"
    "      FROM DETAILS_F GROUP BY DOCUMENT, NUMERO, COALESCE(ECHEANCE, 0)) F\n";

// Pairs every due row with its allocations by side, document kind, number and instalment. The LEFT
// JOIN keeps rows nothing has paid, whose PAID reads 0 after COALESCE. Instalment 0 stands for a
// whole document on both sides, and kPaid maps a null supplier ECHEANCE to 0 so that it meets
// kDue's 0. In kDue a BL row is its total less its instalments, and each non-zero instalment is a
// row of its own, so the rows of one BL add up to its total once. An RL row counts negative.
std::string dueAndPaid() {
    return std::string("SELECT D.SIDE, D.DOCUMENT, D.NUMERO, D.ECHEANCE, D.TX, D.DUE,\n"
                       "       CAST(COALESCE(P.PAID, 0) AS NUMERIC(18,4)) AS PAID\n"
                       "FROM (") +
           kDue +
           ") D\n"
           "LEFT JOIN (" +
           kPaid +
           ") P ON (P.SIDE = D.SIDE) AND (P.DOCUMENT = D.DOCUMENT) AND (P.NUMERO = D.NUMERO)\n"
           "     AND (P.ECHEANCE = D.ECHEANCE)\n";
}

}  // namespace

// Built once, on the first call, and returned by reference. The charges totals query recomputes
// every line with the amounts cast to NUMERIC(18,4) at each step, because the comparison is exact.
// DETAILSBEC rows whose NL is 2147483647 are left out there and in the next check. The payment
// check wants REGLEMENT to equal the client allocations (for NATURE 1, the supplier allocations
// negated) and AVANCE to hold the rest: a client payment of 100 with allocations of 60 and 30 has
// REGLEMENT 90 and AVANCE 10.
const std::vector<LedgerCheck>& LedgerChecks() {
    // One entry a formula of docs/ledger.md that holds on any folder: { name, query of the rows
    // that break it }.
    static const std::vector<LedgerCheck> checks = {
        {"Ancien solde sans son tiers",
         "SELECT A.LINE, A.TIERS FROM ANCIEN_SOLDE A\n"
         "WHERE NOT EXISTS (SELECT 1 FROM CLIENTS C WHERE C.CODE = A.TIERS)"},
        {"Totaux des bons de charges",
         "SELECT B.CODE, B.NUMERO, B.HT, B.REMISE, B.TVA, B.TIC, S.HT, S.R, S.T, S.X\n"
         "FROM BEC B\n"
         "LEFT JOIN (SELECT D.BEC, SUM(D.H) AS HT, SUM(D.R) AS R, SUM(D.T) AS T, SUM(D.X) AS X\n"
         "           FROM (SELECT L.BEC,\n"
         "                        CAST(COALESCE(L.QTE, 0) * COALESCE(L.PUHT, 0) AS NUMERIC(18,4)) AS H,\n"
         "                        COALESCE(L.REMISE, 0) AS R,\n"
         "                        CAST(CAST((CAST(COALESCE(L.QTE, 0) * COALESCE(L.PUHT, 0) AS NUMERIC(18,4))\n"
         "                                   - COALESCE(L.REMISE, 0)) * COALESCE(L.TVA, 0) AS NUMERIC(18,4))\n"
         "                             * 0.01 AS NUMERIC(18,4)) AS T,\n"
         "                        CAST(CAST(COALESCE(L.QTE, 0) * COALESCE(L.TIC, 0) AS NUMERIC(18,4))\n"
         "                             * COALESCE(L.UTIC, 0) AS NUMERIC(18,4)) AS X\n"
         "                 FROM DETAILSBEC L\n"
         "                 WHERE (L.NL <> 2147483647) AND (L.BEC IS NOT NULL)) D\n"
         "           GROUP BY D.BEC) S ON (S.BEC = B.CODE)\n"
         "WHERE (B.HT IS DISTINCT FROM COALESCE(S.HT, 0)) OR (B.REMISE IS DISTINCT FROM COALESCE(S.R, 0))\n"
         "   OR (B.TVA IS DISTINCT FROM COALESCE(S.T, 0)) OR (B.TIC IS DISTINCT FROM COALESCE(S.X, 0))"},
        {"Ligne de bon de charges sans son bon",
         "SELECT L.NL, L.BEC FROM DETAILSBEC L\n"
         "WHERE (L.NL <> 2147483647) AND NOT EXISTS (SELECT 1 FROM BEC B WHERE B.CODE = L.BEC)"},
        {"Règlement : montant affecté et avance",
         "SELECT P.CODE, P.NATURE, P.MONTANT, P.REGLEMENT, P.AVANCE, C.TOTAL, F.TOTAL\n"
         "FROM PAYMENT P\n"
         "LEFT JOIN (SELECT PARENT, SUM(MONTANT) AS TOTAL FROM DETAILS_C GROUP BY PARENT) C\n"
         "       ON (C.PARENT = P.CODE)\n"
         "LEFT JOIN (SELECT PARENT, SUM(MONTANT) AS TOTAL FROM DETAILS_F GROUP BY PARENT) F\n"
         "       ON (F.PARENT = P.CODE)\n"
         "WHERE (P.REGLEMENT IS DISTINCT FROM\n"
         "       IIF(P.NATURE = 1, -COALESCE(F.TOTAL, 0), COALESCE(C.TOTAL, 0)))\n"
         "   OR (P.AVANCE IS DISTINCT FROM P.MONTANT - P.REGLEMENT)\n"
         "   OR (ABS(P.REGLEMENT) > ABS(P.MONTANT))\n"
         "   OR ((P.NATURE = 1) AND (C.TOTAL IS NOT NULL))\n"
         "   OR ((P.NATURE <> 1) AND (F.TOTAL IS NOT NULL))"},
        {"Affectation sans son document",
         std::string("SELECT A.SIDE, A.PARENT, A.DOCUMENT, A.NUMERO, A.ECHEANCE\n"
                     "FROM (SELECT 0 AS SIDE, PARENT, DOCUMENT, NUMERO, ECHEANCE FROM DETAILS_C\n"
                     "      UNION ALL\n"
                     "      SELECT 1, PARENT, DOCUMENT, NUMERO, COALESCE(ECHEANCE, 0) FROM DETAILS_F) A\n"
                     "LEFT JOIN PAYMENT P ON (P.CODE = A.PARENT)\n"
                     "WHERE (P.CODE IS NULL) OR (P.NATURE IS DISTINCT FROM A.SIDE)\n"
                     "   OR NOT EXISTS (SELECT 1 FROM (") +
             kDue +
             ") D\n"
             "                  WHERE (D.SIDE = A.SIDE) AND (D.DOCUMENT = A.DOCUMENT)\n"
             "                    AND (D.NUMERO = A.NUMERO) AND (D.ECHEANCE = A.ECHEANCE)\n"
             "                    AND (D.TX = P.TX))"},
        {"Affectation au-delà du dû",
         std::string("SELECT P.SIDE, P.DOCUMENT, P.NUMERO, P.ECHEANCE, P.PAID, D.DUE\n"
                     "FROM (") +
             kPaid +
             ") P\n"
             "JOIN (" +
             kDue +
             ") D ON (D.SIDE = P.SIDE) AND (D.DOCUMENT = P.DOCUMENT) AND (D.NUMERO = P.NUMERO)\n"
             "     AND (D.ECHEANCE = P.ECHEANCE)\n"
             "WHERE ((P.PAID <> 0) AND ((SIGN(P.PAID) <> SIGN(D.DUE)) OR (ABS(P.PAID) > ABS(D.DUE))))\n"
             "   OR ((D.DUE >= 0) AND (P.LO < 0)) OR ((D.DUE <= 0) AND (P.HI > 0))"},
        {"Reste à régler des clients (DEBT_CX)",
         std::string("SELECT S.TX, S.DOCUMENT, S.NUMERO, S.ECHEANCE, SUM(S.T1), SUM(S.T2), SUM(S.P1), SUM(S.P2)\n"
                     "FROM (SELECT C.CODE AS TX, X.TDOCUMENT AS DOCUMENT, X.LINE AS NUMERO, X.ECHEANCE,\n"
                     "             X.TTC AS T1, CAST(0 AS NUMERIC(18,4)) AS T2,\n"
                     "             X.PAYMENT AS P1, CAST(0 AS NUMERIC(18,4)) AS P2\n"
                     "      FROM CLIENTS C LEFT JOIN DEBT_CX(C.CODE) X ON (1 = 1)\n"
                     "      WHERE X.LINE IS NOT NULL\n"
                     "      UNION ALL\n"
                     "      SELECT Y.TX, Y.DOCUMENT, Y.NUMERO, Y.ECHEANCE, 0, Y.DUE, 0, Y.PAID\n"
                     "      FROM (") +
             dueAndPaid() +
             ") Y\n"
             "      WHERE (Y.SIDE = 0) AND (Y.TX IS NOT NULL)) S\n"
             "GROUP BY 1, 2, 3, 4\n"
             "HAVING (SUM(S.T1) <> SUM(S.T2)) OR (SUM(S.P1) <> SUM(S.P2))"},
        {"Reste à régler des fournisseurs (PF)",
         std::string("SELECT S.TX, S.DOCUMENT, S.NUMERO, SUM(S.T1), SUM(S.T2), SUM(S.P1), SUM(S.P2)\n"
                     "FROM (SELECT C.CODE AS TX, X.NATURE AS DOCUMENT, X.CODE AS NUMERO,\n"
                     "             X.MONTANT AS T1, CAST(0 AS NUMERIC(18,4)) AS T2,\n"
                     "             X.REGLEMENT AS P1, CAST(0 AS NUMERIC(18,4)) AS P2\n"
                     "      FROM CLIENTS C LEFT JOIN PF(C.CODE) X ON (1 = 1)\n"
                     "      WHERE X.CODE IS NOT NULL\n"
                     "      UNION ALL\n"
                     "      SELECT Y.TX, Y.DOCUMENT, Y.NUMERO, 0, Y.DUE, 0, Y.PAID\n"
                     "      FROM (") +
             dueAndPaid() +
             ") Y\n"
             "      WHERE (Y.SIDE = 1) AND (Y.TX IS NOT NULL)) S\n"
             "GROUP BY 1, 2, 3\n"
             "HAVING (SUM(S.T1) <> SUM(S.T2)) OR (SUM(S.P1) <> SUM(S.P2))"},
    };
    // The over-allocation check flags a total of the wrong sign or beyond the due, and, through LO
    // and HI, a single allocation against the due's sign. For a due of 100, allocations of 120 and
    // -30 total 90, which is within the due, but LO = -30 flags it. The DEBT_CX and PF checks
    // stack each procedure's rows and dueAndPaid's rows, with zeros in the other's columns, then
    // group by key. A key found in only one source, or with different totals, therefore shows up.
    return checks;
}

// Recomputes each stored balance from every movement that feeds it. A third party's MOUVEMENT must
// equal its opening amounts (NATURE 1 added, -1 subtracted) plus its BL totals, less its RL, BED
// and BEC totals and its PAYMENT amounts, plus DIVERS of NATURE 2 less NATURE 3. For a cash
// account, only payments with ETAT 0 or null count in MOUVEMENT. Those with ETAT 1 go to I_CLIENT
// or, negated, to I_ENTREPRISE according to NATURE, and CB.SOLDE must equal REPORT + MOUVEMENT.
const std::vector<LedgerCheck>& LedgerBalanceChecks() {
    // The balances kept amount by amount, as each document comes, changes and goes.
    static const std::vector<LedgerCheck> checks = {
        {"Solde des tiers",
         "SELECT C.CODE, C.MOUVEMENT, E.EXPECTED\n"
         "FROM CLIENTS C\n"
         "JOIN (SELECT T.CODE,\n"
         "             COALESCE((SELECT SUM(IIF(A.NATURE = 1, A.MONTANT, -A.MONTANT))\n"
         "                       FROM ANCIEN_SOLDE A\n"
         "                       WHERE (A.TIERS = T.CODE) AND (A.NATURE IN (1, -1))), 0)\n"
         "           + COALESCE((SELECT SUM(B.MHT + B.MTVA + B.TIMBRE - B.REMISE + B.DEBOURS)\n"
         "                       FROM BL B WHERE B.CLIENT = T.CODE), 0)\n"
         "           - COALESCE((SELECT SUM((1 - R.NOTVA) * R.TVA + R.MHT - R.REMISE + R.DEBOURS)\n"
         "                       FROM RL R WHERE R.CLIENT = T.CODE), 0)\n"
         "           - COALESCE((SELECT SUM(D.MONTANT - D.REMISE) FROM BED D\n"
         "                       WHERE D.FOURNISSEUR = T.CODE), 0)\n"
         "           - COALESCE((SELECT SUM((1 - B.NOTVA) * B.TVA + B.HT + B.TIMBRE\n"
         "                                  + (1 - B.NOTIC) * B.TIC - B.REMISE) FROM BEC B\n"
         "                       WHERE B.FOURNISSEUR = T.CODE), 0)\n"
         "           - COALESCE((SELECT SUM(P.MONTANT) FROM PAYMENT P WHERE P.TX = T.CODE), 0)\n"
         "           + COALESCE((SELECT SUM(IIF(V.NATURE = 2, V.MONTANT, -V.MONTANT)) FROM DIVERS V\n"
         "                       WHERE (V.TIERS = T.CODE) AND (V.NATURE IN (2, 3))), 0) AS EXPECTED\n"
         "      FROM CLIENTS T) E ON (E.CODE = C.CODE)\n"
         "WHERE C.MOUVEMENT IS DISTINCT FROM E.EXPECTED"},
        {"Solde des caisses",
         "SELECT R.CODE, R.MOUVEMENT, R.I_CLIENT, R.I_ENTREPRISE, B.SOLDE, R.REPORT\n"
         "FROM CAISSES R\n"
         "LEFT JOIN CB B ON (B.CODE = R.CODE)\n"
         "WHERE (R.MOUVEMENT IS DISTINCT FROM\n"
         "       COALESCE((SELECT SUM(P.MONTANT) FROM PAYMENT P\n"
         "                 WHERE (P.CAISSE = R.CODE) AND (COALESCE(P.ETAT, 0) = 0)), 0)\n"
         "     + COALESCE((SELECT SUM(IIF(V.NATURE = 3, V.MONTANT, -V.MONTANT)) FROM DIVERS V\n"
         "                 WHERE V.ORIGINE = R.CODE), 0)\n"
         "     + COALESCE((SELECT SUM(V.MONTANT) FROM DIVERS V\n"
         "                 WHERE (V.DESTINATION = R.CODE) AND (V.NATURE = 1)), 0))\n"
         "   OR (R.I_CLIENT IS DISTINCT FROM\n"
         "       COALESCE((SELECT SUM(P.MONTANT) FROM PAYMENT P\n"
         "                 WHERE (P.CAISSE = R.CODE) AND (P.NATURE = 0) AND (P.ETAT = 1)), 0))\n"
         "   OR (R.I_ENTREPRISE IS DISTINCT FROM\n"
         "       -COALESCE((SELECT SUM(P.MONTANT) FROM PAYMENT P\n"
         "                  WHERE (P.CAISSE = R.CODE) AND (P.NATURE = 1) AND (P.ETAT = 1)), 0))\n"
         "   OR (B.SOLDE IS DISTINCT FROM R.REPORT + R.MOUVEMENT)"},
    };
    return checks;
}

// Runs each check in turn on the same connection. A check with no rows and no error leaves no
// entry, so an empty result means every rule held. An error in one check is kept in its finding,
// and the remaining checks still run.
std::vector<LedgerFinding> RunLedgerChecks(fb::Connection& c, const std::vector<LedgerCheck>& checks,
                                           size_t maxRowsPerCheck) {
    std::vector<LedgerFinding> out;
    for (const LedgerCheck& check : checks) {
        LedgerFinding f{check.name, {}, {}};
        try {
            fb::Statement s(c, check.sql);
            s.open();
            while (s.fetch()) {
                // Once maxRowsPerCheck rows are kept, a further row adds "..." and the cursor is
                // closed early, so a finding holds at most maxRowsPerCheck + 1 texts. With 0, any
                // offending row yields just "...".
                if (f.rows.size() == maxRowsPerCheck) {
                    f.rows.push_back("...");
                    s.close();
                    break;
                }
                std::string t;
                // Each row becomes its values' texts joined by " | ".
                for (const Value& v : s.row()) t += (t.empty() ? "" : " | ") + v.toText();
                f.rows.push_back(t);
            }
        } catch (const std::exception& e) {
            f.error = e.what();
        }
        if (!f.rows.empty() || !f.error.empty()) out.push_back(std::move(f));
    }
    return out;
}

}  // namespace nav
