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
