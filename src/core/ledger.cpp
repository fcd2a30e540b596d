#include "ledger.h"

#include "fb.h"

namespace nav {

const std::vector<LedgerCheck>& LedgerChecks() {
    // One entry a formula of docs/ledger.md that holds on any folder: { name, query of the rows
    // that break it }.  The third parties' balance joins once every document that moves it is
    // in its formula (an upgraded folder's balances carry its invoices and payments too); until
    // then the invariant test checks it on the folders it builds.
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
    };
    return checks;
}

std::vector<LedgerFinding> RunLedgerChecks(fb::Connection& c, const std::vector<LedgerCheck>& checks,
                                           size_t maxRowsPerCheck) {
    std::vector<LedgerFinding> out;
    for (const LedgerCheck& check : checks) {
        LedgerFinding f{check.name, {}, {}};
        try {
            fb::Statement s(c, check.sql);
            s.open();
            while (s.fetch()) {
                if (f.rows.size() == maxRowsPerCheck) {
                    f.rows.push_back("...");
                    s.close();
                    break;
                }
                std::string t;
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
