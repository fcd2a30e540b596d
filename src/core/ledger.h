// The invariants of the ledger (docs/ledger.md): for each total or balance the folder database
// keeps, a query that lists the rows whose stored value differs from what its documents give.
// An empty answer means the formula holds.  The invariant test and "navette-admin check" run
// the same list; each document that moves a balance adds its queries to the table in
// ledger.cpp together with its section of docs/ledger.md.
#pragma once

#include <string>
#include <vector>

namespace nav {

namespace fb {
class Connection;
}

struct LedgerCheck {
    std::string name;  // what the check compares, in French ("Solde des tiers", ...)
    std::string sql;   // the rows that break the formula, each column a part of its description
};

// Every check of the ledger that holds on any folder, in the order of docs/ledger.md.
const std::vector<LedgerCheck>& LedgerChecks();

// The third parties' and the registers' balances against all their documents.  They hold on
// the folders this program makes; an upgraded folder keeps the balances it came with (its
// history may hold more than its documents), so "navette-admin check" leaves them out and the
// invariant test runs them.
const std::vector<LedgerCheck>& LedgerBalanceChecks();

struct LedgerFinding {
    std::string check;
    std::vector<std::string> rows;  // each row that breaks the formula, its columns joined by " | "
    std::string error;              // the query itself failed (its message)
};

// Runs `checks` on the folder behind `c` and answers the ones that do not hold.
std::vector<LedgerFinding> RunLedgerChecks(fb::Connection& c, const std::vector<LedgerCheck>& checks = LedgerChecks(),
                                           size_t maxRowsPerCheck = 20);

}  // namespace nav
