// The upgrade's copy against the raw insert rate of the same rows, and its memory.
//
// A version-42 folder of N third parties (500 000 by default; the first argument changes it) is
// upgraded.  Baseline, measured in the same run: the same rows read through a cursor and
// written into a fresh template folder through one prepared INSERT in a single transaction,
// triggers off, as fast as the client interface goes.  The upgrade's copy rate is rows per
// second from the start of its copy step to the end of it (every table; the others are small).
// Goal: at least 50 % of the raw rate.  Memory: the growth of the resident set during the copy,
// measured for N/10 and N rows: the program holds one row at a time; what grows is the
// engine's page cache of the two databases, which has a fixed bound (2 x 2048 pages).
#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "core/fb.h"
#include "folders/upgrade.h"
#include "oldfolder.h"
#include "testdb.h"

using namespace nav;
using Clock = std::chrono::steady_clock;

namespace {

long residentKb() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

fb::ConnectParams local(const std::string& path) {
    fb::ConnectParams p;
    p.database = path;
    return p;
}

struct Result {
    double rawRate = 0, copyRate = 0;
    long copyGrowthKb = 0;
};

Result measure(int rows) {
    QTemporaryDir dir;
    const std::string folder = dir.filePath("GRAND.N3E").toStdString();
    test::MakeVersion42Folder(folder, rows);
    Result r;
    // Baseline: the raw rate of the same rows.
    {
        const std::string target = dir.filePath("BRUT.N3E").toStdString();
        std::filesystem::copy_file(test::programDir() + "N3Z.N3E", target);
        fb::Connection from, to;
        from.open(local(folder));
        to.open(local(target));
        for (const auto& t : to.queryRows("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0"))
            to.execute("ALTER TRIGGER \"" + t[0].toText() + "\" INACTIVE");
        const auto start = Clock::now();
        // Every column the two layouts share, as the upgrade copies them.
        const std::string fields =
            "SELECT TRIM(F.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS F JOIN RDB$FIELDS T ON T.RDB$FIELD_NAME = "
            "F.RDB$FIELD_SOURCE WHERE F.RDB$RELATION_NAME = 'CLIENTS' AND T.RDB$COMPUTED_SOURCE IS NULL";
        std::set<std::string> theirs;
        for (const auto& r : to.queryRows(fields)) theirs.insert(r[0].toText());
        std::string columns, marks;
        for (const auto& r : from.queryRows(fields))
            if (theirs.count(r[0].toText())) {
                columns += (columns.empty() ? "" : ", ") + r[0].toText();
                marks += marks.empty() ? "?" : ", ?";
            }
        fb::Statement read(from, "SELECT " + columns + " FROM CLIENTS WHERE CODE BETWEEN 1000 AND 2147483646");
        fb::Statement write(to, "INSERT INTO CLIENTS (" + columns + ") VALUES (" + marks + ")");
        fb::Transaction tra(to, fb::Transaction::Kind::Write);
        std::vector<Value> row;
        int n = 0;
        read.open();
        while (read.fetchInto(row)) {
            write.setParams(row);
            write.execute(&tra);
            ++n;
        }
        tra.commit();
        r.rawRate = n / seconds(start, Clock::now());
    }
    // The upgrade.
    Clock::time_point copyStart, copyEnd;
    long base = 0, peak = 0;
    UpgradeHooks hooks;
    hooks.step = [&](UpgradeStep s, const std::string&) {
        if (s == UpgradeStep::Copy) {
            copyStart = Clock::now();
            base = peak = residentKb();
        }
        if (s == UpgradeStep::Procedures) copyEnd = Clock::now();
    };
    hooks.progress = [&](int64_t done, int64_t) {
        if (done % 5000 == 0) peak = std::max(peak, residentKb());
    };
    const UpgradeReport rep = UpgradeFolder(folder, test::programDir(), hooks, dir.filePath("logs/").toStdString());
    int64_t copied = 0;
    for (const auto& t : rep.tables) copied += t.copied;
    r.copyRate = copied / seconds(copyStart, copyEnd);
    r.copyGrowthKb = peak - base;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 500000;
    std::printf("bench_upgrade: %s\n", fb::clientVersion().c_str());
    const Result small = measure(rows / 10);
    const Result big = measure(rows);
    std::printf("%-38s %12s %12s %8s %14s\n", "rows", "raw rows/s", "copy rows/s", "ratio", "copy RSS +KiB");
    for (const auto& [n, r] : {std::pair{rows / 10, small}, std::pair{rows, big}})
        std::printf("%-38d %12.0f %12.0f %7.0f%% %14ld\n", n, r.rawRate, r.copyRate, 100.0 * r.copyRate / r.rawRate,
                    r.copyGrowthKb);
    const double ratio = big.copyRate / big.rawRate;
    std::printf("copy rate / raw rate at %d rows: %.0f%% (goal >= 50%%) %s\n", rows, 100 * ratio, ratio >= 0.5 ? "OK" : "BELOW GOAL");
    std::printf("memory during the copy: +%ld KiB at %d rows, +%ld KiB at %d rows\n", small.copyGrowthKb, rows / 10,
                big.copyGrowthKb, rows);
    return 0;
}
