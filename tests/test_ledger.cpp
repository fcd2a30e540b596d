// The ledger invariant: after a seeded random sequence of operations done through the
// program's own data frames, every total and balance the folder database keeps equals what
// docs/ledger.md says it is, recomputed here from the rows it comes from.
//
// Each document adds a function that registers its operations (a name, a weight and what it
// does with the random source) and its checks (a name and what finds the rows that disagree with
// the formula: none means the check holds), and calls it from `initTestCase`.
#include <QtTest>

#include <functional>
#include <random>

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

}  // namespace

class TestLedger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomSequences_data();
    void randomSequences();
};

void TestLedger::initTestCase() {
    // Each document registers its operations and checks here.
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
        QVERIFY2(rows.empty(), qPrintable(QString("%1: %2").arg(c.name).arg(QString::fromStdString(rows.front()))));
    }
}

QTEST_MAIN(TestLedger)
#include "test_ledger.moc"
