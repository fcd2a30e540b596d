// The ledger invariant: after a seeded random sequence of operations done through the
// program's own data frames, every total and balance the folder database keeps equals what
// docs/ledger.md says it is, recomputed here from the rows it comes from.
//
// Each document adds a function that registers its operations (a name, a weight and what it
// does with the random source) and its checks (a name and what finds the rows that disagree with
// the formula: none means the check holds), and calls it from `initTestCase`.
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <random>

#include "core/ledger.h"
#include "directories/partners_data.h"
#include "parties/tiers_data.h"
#include "testsession.h"

using namespace nav;

namespace {

struct Ledger;

struct Operation {
    const char* name;
    int weight;
    std::function<void(Ledger&)> run;
};

struct Check {
    const char* name;
    // The rows that break the formula, each described as text; none when it holds.
    std::function<std::vector<std::string>(Ledger&)> broken;
};

// A session over a fresh folder and the random source of one sequence.
struct Ledger {
    explicit Ledger(uint64_t seed) : rng(seed) {}
    test::AdminSession session;
    std::mt19937_64 rng;
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // An amount in units of 1/100, from lo to hi.
    Decimal amount(int64_t lo, int64_t hi) { return Decimal(std::uniform_int_distribution<int64_t>(lo, hi)(rng), 2); }
    // The data frames the operations work through, each made on first use with the data module
    // and `args` (gone before the session).
    template <class F, class... A>
    F& frame(const std::string& key, A&&... args) {
        auto& f = frames[key];
        if (!f) f = std::make_shared<F>(session.dm, std::forward<A>(args)...);
        return *static_cast<F*>(f.get());
    }
    std::map<std::string, std::shared_ptr<void>> frames;
};

std::vector<Operation>& operations() {
    static std::vector<Operation> ops;
    return ops;
}

std::vector<Check>& checks() {
    static std::vector<Check> c;
    return c;
}

// The rows of a query that breaks a formula, as text.
[[maybe_unused]] std::vector<std::string> brokenRows(Ledger& l, const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& row : l.session.dm.CCE().queryRows(sql)) {
        std::string t;
        for (const Value& v : row) t += (t.empty() ? "" : " | ") + v.toText();
        out.push_back(t);
    }
    return out;
}

// ---- opening balances of third parties (CLIENTS.MOUVEMENT)

// The client list (tag 0) or the supplier list (tag 1), open.
TData_Tiers& thirdParties(Ledger& l, int tag) {
    TData_Tiers& f = l.frame<TData_Tiers>(tag == 0 ? "clients" : "suppliers", tag);
    if (!f.Tiers.active()) f.OpenTiers();
    return f;
}

// A random third party of a list made current, with its opening balance open; false when the
// list is empty.
bool someThirdParty(Ledger& l, TData_Tiers*& f) {
    f = &thirdParties(l, l.pick(0, 1));
    if (f->Tiers.isEmpty()) return false;
    f->Tiers.moveTo(l.pick(0, f->Tiers.recordCount() - 1));
    f->OpenSolde(f->Tiers["CODE"]);
    return true;
}

// A random row of that opening balance made current; false when there is none.
bool someBalanceRow(Ledger& l, TData_Tiers*& f) {
    if (!someThirdParty(l, f) || f->OldBalance.isEmpty()) return false;
    f->OldBalance.moveTo(l.pick(0, f->OldBalance.recordCount() - 1));
    return true;
}

void registerOpeningBalances() {
    operations().push_back({"third party: new", 2, [](Ledger& l) {
                                TData_Tiers& f = thirdParties(l, l.pick(0, 1));
                                f.InsertTiers();
                                f.Tiers.fieldByName("RSOUNOM").setValue("Tiers " + std::to_string(l.pick(1, 1000000)));
                                // Some are both client and supplier: one balance for both sides.
                                if (l.pick(0, 3) == 0) f.Tiers.fieldByName("FRCLT").setValue(0);
                                f.Tiers.post();
                            }});
    operations().push_back({"opening balance: insert", 5, [](Ledger& l) {
                                TData_Tiers* f;
                                if (!someThirdParty(l, f)) return;
                                f->OldBalance.append();
                                f->OldBalance.fieldByName("MONTANT").setValue(Value(l.amount(-50000, 5000000)));
                                f->OldBalance.fieldByName("INFOS").setValue("Facture impayée");
                                f->OldBalance.post();
                            }});
    operations().push_back({"opening balance: change the amount", 4, [](Ledger& l) {
                                TData_Tiers* f;
                                if (!someBalanceRow(l, f)) return;
                                f->OldBalance.edit();
                                f->OldBalance.fieldByName("MONTANT").setValue(Value(l.amount(0, 5000000)));
                                f->OldBalance.post();
                            }});
    operations().push_back({"opening balance: delete", 2, [](Ledger& l) {
                                TData_Tiers* f;
                                if (someBalanceRow(l, f)) f->DeleteOldBalance();
                            }});
    operations().push_back({"opening balance: another third party", 2, [](Ledger& l) {
                                TData_Tiers* f;
                                if (!someBalanceRow(l, f)) return;
                                const Value other = f->Tiers.valueAt(l.pick(0, f->Tiers.recordCount() - 1),
                                                                     f->Tiers.fieldByName("CODE").index());
                                f->OldBalance.edit();
                                f->OldBalance.fieldByName("TIERS").setValue(other);
                                f->OldBalance.post();
                            }});
    operations().push_back({"opening balance: the other nature", 1, [](Ledger& l) {
                                TData_Tiers* f;
                                if (!someBalanceRow(l, f)) return;
                                f->OldBalance.edit();
                                f->OldBalance.fieldByName("NATURE").setValue(-f->OldBalance["NATURE"].toInt());
                                f->OldBalance.post();
                            }});
    operations().push_back({"third party: delete", 1, [](Ledger& l) {
                                TData_Tiers* f;
                                if (someThirdParty(l, f)) f->DeleteTiers();
                            }});
    // Only the opening balances move a balance so far: the formula is whole on these folders.
    checks().push_back({"CLIENTS.MOUVEMENT is the opening balance", [](Ledger& l) {
                            return brokenRows(
                                l, "SELECT C.CODE, C.MOUVEMENT, E.EXPECTED\n"
                                   "FROM CLIENTS C\n"
                                   "JOIN (SELECT T.CODE,\n"
                                   "             COALESCE((SELECT SUM(IIF(A.NATURE = 1, A.MONTANT, -A.MONTANT))\n"
                                   "                       FROM ANCIEN_SOLDE A\n"
                                   "                       WHERE (A.TIERS = T.CODE) AND (A.NATURE IN (1, -1))), 0) AS EXPECTED\n"
                                   "      FROM CLIENTS T) E ON (E.CODE = C.CODE)\n"
                                   "WHERE C.MOUVEMENT IS DISTINCT FROM E.EXPECTED");
                        }});
}

// ---- opening balances of other parties (CLIENTS.MOUVEMENT, FRCLT 4)

// The other parties, open; a random one made current with its opening balance open, or false
// when there is none.
bool somePartner(Ledger& l, TDataPartner*& f) {
    f = &l.frame<TDataPartner>("partners");
    if (!f->Tiers.active()) f->open();
    if (f->Tiers.isEmpty()) return false;
    f->Tiers.moveTo(l.pick(0, f->Tiers.recordCount() - 1));
    f->OpenBalance();
    return true;
}

void registerPartnerBalances() {
    operations().push_back({"other party: new", 1, [](Ledger& l) {
                                TDataPartner* f;
                                somePartner(l, f);
                                f->NewPartner();
                                f->Tiers.fieldByName("RSOUNOM").setValue("Associé " + std::to_string(l.pick(1, 1000000)));
                                f->Tiers.post();
                            }});
    operations().push_back({"other party: opening balance line", 3, [](Ledger& l) {
                                TDataPartner* f;
                                if (!somePartner(l, f)) return;
                                f->Balance.append();
                                f->Balance.fieldByName("MONTANT").setValue(Value(l.amount(-50000, 5000000)));
                                f->Balance.post();
                            }});
    operations().push_back({"other party: change or delete a line", 2, [](Ledger& l) {
                                TDataPartner* f;
                                if (!somePartner(l, f) || f->Balance.isEmpty()) return;
                                f->Balance.moveTo(l.pick(0, f->Balance.recordCount() - 1));
                                if (l.pick(0, 1) == 0) {
                                    f->DeleteBalanceLine();
                                    return;
                                }
                                f->Balance.edit();
                                f->Balance.fieldByName("MONTANT").setValue(Value(l.amount(0, 5000000)));
                                f->Balance.post();
                            }});
    operations().push_back({"other party: delete", 1, [](Ledger& l) {
                                TDataPartner* f;
                                if (somePartner(l, f)) f->DeletePartner();
                            }});
}

}  // namespace

class TestLedger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomSequences_data();
    void randomSequences();
};

void TestLedger::initTestCase() {
    // Each document registers its operations here; its checks live in the ledger's own list
    // (src/core/ledger.cpp), which "navette-admin check" runs too.
    for (const LedgerCheck& c : LedgerChecks())
        checks().push_back({c.name.c_str(), [sql = c.sql](Ledger& l) { return brokenRows(l, sql); }});
    registerOpeningBalances();
    registerPartnerBalances();
}

void TestLedger::randomSequences_data() {
    QTest::addColumn<quint64>("seed");
    for (quint64 seed : {1ull, 2ull, 3ull, 20261213ull}) QTest::addRow("seed %llu", seed) << seed;
}

void TestLedger::randomSequences() {
    QFETCH(quint64, seed);
    if (operations().empty()) QSKIP("no document moves a balance yet");
    Ledger l(seed);
    int total = 0;
    for (const Operation& op : operations()) total += op.weight;
    for (int step = 0; step < 300; ++step) {
        int r = l.pick(1, total);
        for (const Operation& op : operations()) {
            if ((r -= op.weight) > 0) continue;
            try {
                op.run(l);
            } catch (const std::exception& e) {
                QFAIL(qPrintable(QString("step %1 (%2): %3").arg(step).arg(op.name).arg(QString::fromUtf8(e.what()))));
            }
            break;
        }
    }
    for (const Check& c : checks()) {
        const std::vector<std::string> rows = c.broken(l);
        // (The message is built whether or not the check holds.)
        const std::string first = rows.empty() ? std::string() : rows.front();
        QVERIFY2(rows.empty(), qPrintable(QString("%1: %2").arg(c.name).arg(QString::fromStdString(first))));
    }
}

QTEST_MAIN(TestLedger)
#include "test_ledger.moc"
