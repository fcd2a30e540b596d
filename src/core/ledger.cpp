#include "ledger.h"

#include "fb.h"

namespace nav {

const std::vector<LedgerCheck>& LedgerChecks() {
    // One entry a formula of docs/ledger.md: { name, query of the rows that break it }.
    static const std::vector<LedgerCheck> checks = {
        {"Solde des tiers (MOUVEMENT) et leur ancien solde",
         "SELECT C.CODE, C.MOUVEMENT, E.EXPECTED\n"
         "FROM CLIENTS C\n"
         "JOIN (SELECT T.CODE,\n"
         "             COALESCE((SELECT SUM(IIF(A.NATURE = 1, A.MONTANT, -A.MONTANT))\n"
         "                       FROM ANCIEN_SOLDE A\n"
         "                       WHERE (A.TIERS = T.CODE) AND (A.NATURE IN (1, -1))), 0) AS EXPECTED\n"
         "      FROM CLIENTS T) E ON (E.CODE = C.CODE)\n"
         "WHERE C.MOUVEMENT IS DISTINCT FROM E.EXPECTED"},
        {"Ancien solde sans son tiers",
         "SELECT A.LINE, A.TIERS FROM ANCIEN_SOLDE A\n"
         "WHERE NOT EXISTS (SELECT 1 FROM CLIENTS C WHERE C.CODE = A.TIERS)"},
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
