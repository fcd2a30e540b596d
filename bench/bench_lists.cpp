// The shared lists at the scale of a busy office, against the raw client interface running the
// same SELECTs in the same run.  A folder is grown to 1/4, 1/2, 1 and 4 times the office of
// reference (50,000 third parties, 20,000 services, 100,000 directories, 40,000 invoices of 5
// lines); at each volume, each measure runs in a process of its own (so that its memory is its
// own; the embedded engine opens the folder in one process at a time):
//   session  opening a session as the administrator: wall time, heap held, peak memory of the
//            process; against the raw load of every SELECT the shared lists run (messages
//            copied as they come), which is what opening cost when every list was read whole;
//   lists    memory per row of each shared list against its raw rows;
//   lookups  third-party names and directory numbers by code, right after opening and once
//            the lists are read, against a prepared keyed SELECT per code;
//   calc     reading every calculated field of the directory list from its first use, against
//            the raw fetch of the same rows (and of a join that gives the same values).
// Then how each cost grows with the volume.  It is not a test and fails on nothing.
#include <firebird/Interface.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bigfolder.h"
#include "rawclient.h"
#include "core/dataset.h"
#include "data/dm.h"
#include "data/session.h"

using namespace nav;
namespace fs = std::filesystem;

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Processor time of the process (every thread of the embedded engine included): what the
// work costs whatever else the machine runs.
double cpu() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Bytes the process holds on its heap (small blocks and mapped large ones).
double heapMiB() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
}

// Peak resident memory of the process.
double peakMiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

using bench::Raw;

struct BenchHost : SessionHost {
    void showLogin(TDM& dm) override {
        session().currentUser = 1;
        dm.OpenTables();
    }
    int messageBox(const std::string&, MsgType, unsigned) override { return mrOk; }
};

struct NoDrives : DriveProvider {
    std::vector<std::string> removableSerials() override { return {}; }
};

void pointSessionAt(const std::string& folder);

// The data module over the folder, opened as the administrator unless told otherwise.
struct BenchSession {
    BenchHost host;
    NoDrives drives;
    TDM dm{host, &drives};
    explicit BenchSession(const std::string& folder, bool open = true) {
        pointSessionAt(folder);
        if (open) dm.TestMe();
    }
};

void pointSessionAt(const std::string& folder) {
    SessionState& s = session();
    const fs::path p(folder);
    s.folderPath = p.parent_path().string() + "/";
    s.folderName = p.stem().string();
    s.programDir = NAVETTE_PROGRAM_DIR;
    s.currentUser = 0;
    s.sessionOpen = false;
}

// The shared lists opened with the session, and their SELECT as the raw side runs it.
std::vector<std::pair<Query*, std::string>> sessionLists(TDM& dm) {
    std::vector<std::pair<Query*, std::string>> out;
    for (DataSet* d : dm.components()) {
        auto* q = dynamic_cast<Query*>(d);
        if (!q || q->tag == -1 || q->tag == 1000) continue;
        std::string sql = q->sql();
        const size_t p = sql.find(":COMMERCIAL");
        if (p != std::string::npos) sql.replace(p, 11, "1");
        out.push_back({q, sql});
    }
    return out;
}

// Codes of existing rows, in a random order.
std::vector<int32_t> someCodes(const std::string& folder, const std::string& sql, size_t n) {
    fb::Connection c;
    fb::ConnectParams p;
    p.database = folder;
    c.open(p);
    std::vector<int32_t> all;
    for (auto& row : c.queryRows(sql)) all.push_back(int32_t(row[0].toInt()));
    std::mt19937 rng(42);
    std::shuffle(all.begin(), all.end(), rng);
    if (all.size() > n) all.resize(n);
    return all;
}

// ---------------------------------------------------------------- the measures (children)

// Prints "name=value" pairs on one line for the parent.
void report(const std::map<std::string, double>& m) {
    for (auto& [k, v] : m) std::printf("%s=%.9g ", k.c_str(), v);
    std::printf("\n");
}

int measureRawLoad(const std::string& folder) {
    BenchSession bs(folder, false);  // for its SELECT texts only
    TDM& dm = bs.dm;
    const double h0 = heapMiB();
    const double t0 = now();
    Raw raw(folder);
    std::vector<Raw::Rows> kept;
    double rows = 0;
    for (auto& [q, sql] : sessionLists(dm)) {
        kept.push_back(raw.fetchAll(sql));
        rows += double(kept.back().size());
    }
    report({{"time", now() - t0}, {"heap", heapMiB() - h0}, {"peak", peakMiB()}, {"rows", rows}});
    return 0;
}

int measureSession(const std::string& folder, bool eager) {
    BenchSession bs(folder, false);
    TDM& dm = bs.dm;
    if (eager)
        for (auto& [q, sql] : sessionLists(dm)) q->setFetchMode(FetchMode::All);
    const double h0 = heapMiB();
    const double t0 = now();
    dm.TestMe();
    const double t = now() - t0;
    report({{"time", t}, {"heap", heapMiB() - h0}, {"peak", peakMiB()}, {"open", session().sessionOpen ? 1 : 0}});
    return 0;
}

int measureLists(const std::string& folder) {
    BenchSession bs(folder);
    TDM& dm = bs.dm;
    auto lists = sessionLists(dm);
    for (auto& [q, sql] : lists) (void)q->recordCount();
    Raw raw(folder);
    std::map<std::string, double> out;
    for (auto& [q, sql] : lists) {
        // The list read alone, from a session where every other list is read.
        q->close();
        q->open();
        const double h0 = heapMiB();
        const int rows = q->recordCount();
        const double ours = heapMiB() - h0;
        const double r0 = heapMiB();
        Raw::Rows rawRows = raw.fetchAll(sql);
        const double theirs = heapMiB() - r0;
        rawRows = Raw::Rows();
        if (rows < 1000) continue;  // short lists: their chunks say more than their rows
        out[q->name + ".rows"] = rows;
        out[q->name + ".bytes"] = ours * 1048576.0 / rows;
        out[q->name + ".raw"] = theirs * 1048576.0 / rows;
        if (q == &dm.Repertoire) {
            // And with every calculated value computed.
            const double c0 = heapMiB();
            for (int r = 0; r < rows; ++r)
                for (const char* f : {"eExport", "ePort", "ClientLabel", "ClientCode"})
                    (void)q->valueAt(r, q->fieldByName(f).index());
            out[q->name + ".calcbytes"] = (ours + heapMiB() - c0) * 1048576.0 / rows;
        }
    }
    report(out);
    return 0;
}

int measureLookups(const std::string& folder) {
    const std::vector<int32_t> clients = someCodes(folder, "SELECT CODE FROM CLIENTS WHERE CODE < 2147483647", 20000);
    const std::vector<int32_t> directories = someCodes(folder, "SELECT CODE FROM REPERTOIRE", 20000);
    BenchSession bs(folder);
    TDM& dm = bs.dm;
    std::map<std::string, double> out;
    auto perCall = [](auto f, size_t n) {
        const double t0 = now();
        for (size_t i = 0; i < n; ++i) f(i);
        return (now() - t0) / double(n);
    };
    // Right after opening: the first codes are read alone, then the list at once.
    const size_t cold = std::min<size_t>(1000, clients.size());
    out["name.cold"] = perCall([&](size_t i) { (void)dm.ThirdPartyName(Value(clients[i])); }, cold);
    out["dir.cold"] = perCall([&](size_t i) { (void)dm.DirectoryNumberText(directories[i]); }, std::min<size_t>(1000, directories.size()));
    {
        // One lookup in a session of its own, as a window opening does.
        dm.CloseTables();
        BenchSession other(folder);
        const double t0 = now();
        (void)other.dm.DirectoryNumberText(directories[0]);
        (void)other.dm.ThirdPartyName(Value(clients[0]));
        out["first"] = now() - t0;
        other.dm.CloseTables();
        dm.TestMe();
        for (size_t i = 0; i < cold; ++i) (void)dm.ThirdPartyName(Value(clients[i]));
    }
    (void)dm.TX.recordCount();
    (void)dm.Repertoire.recordCount();
    (void)dm.GC.recordCount();
    out["name.warm"] = perCall([&](size_t i) { (void)dm.ThirdPartyName(Value(clients[i % clients.size()])); }, 100000);
    out["dir.warm"] = perCall([&](size_t i) { (void)dm.DirectoryNumberText(directories[i % directories.size()]); }, 100000);
    dm.CloseTables();
    {
        Raw raw(folder);
        Raw::Statement name(raw, "SELECT RSOUNOM FROM CLIENTS WHERE CODE = ?");
        out["name.raw"] = perCall([&](size_t i) { (void)name.first(clients[i % clients.size()]); }, 20000);
        Raw::Statement dir(raw,
                       "SELECT R.NUMERO, R.EXERCICE, R.EXPORT, R.PORT, G.EXTENSION FROM REPERTOIRE R "
                       "LEFT JOIN GC G ON G.CODE = R.PORT WHERE R.CODE = ?");
        out["dir.raw"] = perCall([&](size_t i) { (void)dir.first(directories[i % directories.size()]); }, 20000);
    }
    report(out);
    return 0;
}

int measureCalc(const std::string& folder) {
    BenchSession bs(folder, false);
    TDM& dm = bs.dm;
    const std::string sql = dm.Repertoire.sql();
    const std::string join =
        "SELECT R.CODE, R.NUMERO, R.PORT, R.EXERCICE, R.EXPORT, R.NUMBER, R.CLIENT, G.EXTENSION, C.RSOUNOM, "
        "C.PRINCIPAL FROM REPERTOIRE R LEFT JOIN GC G ON G.CODE = R.PORT LEFT JOIN CLIENTS C ON C.CODE = R.CLIENT";
    {
        // The engine's cache holds the same pages for both sides.
        Raw raw(folder);
        (void)raw.fetchAll(sql);
        (void)raw.fetchAll(join);
    }
    struct Cost {
        double wall = 1e9, cpu = 1e9;
        void keep(double w, double c) {
            wall = std::min(wall, w);
            cpu = std::min(cpu, c);
        }
    } raw, rawJoin, cold, warm;
    int rows = 0;
    auto readAll = [&rows](Query& q) {
        const int fields[] = {q.fieldByName("eExport").index(), q.fieldByName("ePort").index(),
                              q.fieldByName("ClientLabel").index(), q.fieldByName("ClientCode").index()};
        rows = q.recordCount();
        for (int r = 0; r < rows; ++r)
            for (int f : fields) (void)q.valueAt(r, f);
    };
    // The sides by turns, the best of three each.
    for (int round = 0; round < 3; ++round) {
        {
            Raw r(folder);
            double w0 = now(), c0 = cpu();
            (void)r.fetchAll(sql);
            raw.keep(now() - w0, cpu() - c0);
            w0 = now(), c0 = cpu();
            (void)r.fetchAll(join);
            rawJoin.keep(now() - w0, cpu() - c0);
        }
        // From the first use of everything: the directories, and the third parties and
        // ports their calculated fields look up.
        dm.TestMe();
        double w0 = now(), c0 = cpu();
        readAll(dm.Repertoire);
        cold.keep(now() - w0, cpu() - c0);
        dm.CloseTables();
        // The lists looked up already read, as in a session where they have served.
        dm.TestMe();
        (void)dm.TX.recordCount();
        (void)dm.GC.recordCount();
        w0 = now(), c0 = cpu();
        readAll(dm.Repertoire);
        warm.keep(now() - w0, cpu() - c0);
        dm.CloseTables();
    }
    report({{"rows", rows},
            {"raw.wall", raw.wall},
            {"raw.cpu", raw.cpu},
            {"join.wall", rawJoin.wall},
            {"join.cpu", rawJoin.cpu},
            {"cold.wall", cold.wall},
            {"cold.cpu", cold.cpu},
            {"warm.wall", warm.wall},
            {"warm.cpu", warm.cpu}});
    return 0;
}

int child(const std::string& what, const std::string& folder) {
    if (what == "rawload") return measureRawLoad(folder);
    if (what == "session") return measureSession(folder, false);
    if (what == "eager") return measureSession(folder, true);
    if (what == "lists") return measureLists(folder);
    if (what == "lookups") return measureLookups(folder);
    if (what == "calc") return measureCalc(folder);
    return 2;
}

// ---------------------------------------------------------------- the parent

std::map<std::string, double> runChild(const std::string& what, const std::string& folder) {
    const std::string cmd = "'" + fs::read_symlink("/proc/self/exe").string() + "' --child " + what + " '" + folder + "'";
    std::map<std::string, double> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[8192];
    std::string text;
    while (fgets(buf, sizeof buf, p)) text += buf;
    if (pclose(p) != 0) std::printf("  (the %s measure failed: %s)\n", what.c_str(), text.c_str());
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos) out[item.substr(0, eq)] = std::stod(item.substr(eq + 1));
    }
    return out;
}

const char* verdict(bool ok) { return ok ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
    // bench_lists --make FOLDER SCALE: a folder from the template, grown to that volume (to
    // look at one measure alone: bench_lists --child calc FOLDER).
    if (argc >= 4 && std::string(argv[1]) == "--make") {
        fs::copy_file(std::string(NAVETTE_PROGRAM_DIR) + "N3Z.N3E", argv[2]);
        bench::setForcedWrites(argv[2], false);
        {
            fb::Connection c;
            fb::ConnectParams p;
            p.database = argv[2];
            c.open(p);
            bench::growFolder(c, {}, bench::Volumes::office(std::stod(argv[3])));
        }
        bench::setForcedWrites(argv[2], true);
        return 0;
    }
    if (argc >= 4 && std::string(argv[1]) == "--child") {
        try {
            return child(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::printf("error: %s\n", e.what());
            return 1;
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("navette-lists-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string folder = (dir / "BIG.N3E").string();
    fs::copy_file(std::string(NAVETTE_PROGRAM_DIR) + "N3Z.N3E", folder);
    std::printf("Shared lists at an office's scale (client %s), folder %s\n", fb::clientVersion().c_str(), folder.c_str());

    const double scales[] = {0.25, 0.5, 1, 4};
    struct Result {
        double scale;
        std::map<std::string, double> raw, session, eager, lists, lookups, calc;
        double mib;
    };
    std::vector<Result> results;
    bench::Volumes have;
    for (double scale : scales) {
        const bench::Volumes want = bench::Volumes::office(scale);
        bench::setForcedWrites(folder, false);
        {
            fb::Connection c;
            fb::ConnectParams p;
            p.database = folder;
            c.open(p);
            const double t0 = now();
            bench::growFolder(c, have, want);
            std::printf("\n== x%.2f: %d third parties, %d services, %d directories, %d invoices (%d lines); grown in %.1f s, ",
                        scale, want.thirdParties, want.services, want.directories, want.invoices,
                        want.invoices * want.linesPerInvoice, now() - t0);
        }
        bench::setForcedWrites(folder, true);
        have = want;
        Result r;
        r.scale = scale;
        r.mib = double(fs::file_size(folder)) / 1048576.0;
        std::printf("folder %.0f MiB\n", r.mib);
        r.raw = runChild("rawload", folder);
        r.session = runChild("session", folder);
        r.eager = runChild("eager", folder);
        std::printf("session opening: %.3f s, heap %.1f MiB, peak %.0f MiB | raw load of every list (%.0f rows): %.3f s, "
                    "heap %.1f MiB, peak %.0f MiB | ratio time %.2f, heap %.3f\n",
                    r.session["time"], r.session["heap"], r.session["peak"], r.raw["rows"], r.raw["time"], r.raw["heap"],
                    r.raw["peak"], r.session["time"] / r.raw["time"], r.session["heap"] / r.raw["heap"]);
        std::printf("  every list read at opening (for comparison): %.3f s (ratio %.2f), heap %.1f MiB (ratio %.2f)\n",
                    r.eager["time"], r.eager["time"] / r.raw["time"], r.eager["heap"], r.eager["heap"] / r.raw["heap"]);
        r.lists = runChild("lists", folder);
        std::printf("memory per row (ours / raw rows):");
        double worst = 0;
        for (auto& [k, v] : r.lists) {
            if (k.size() < 6 || k.substr(k.size() - 6) != ".bytes") continue;
            const std::string n = k.substr(0, k.size() - 6);
            const double ratio = v / r.lists[n + ".raw"];
            worst = std::max(worst, ratio);
            std::printf(" %s %.0f/%.0f B (%.2f)", n.c_str(), v, r.lists[n + ".raw"], ratio);
        }
        std::printf("; Repertoire with its calculated values %.0f B\n", r.lists["Repertoire.calcbytes"]);
        std::printf("  worst list ratio %.2f (goal <= 1.5: %s)\n", worst, verdict(worst <= 1.5));
        r.lookups = runChild("lookups", folder);
        std::printf("lookups per call: third-party name %.2f us warm, %.1f us right after opening, raw keyed SELECT %.1f us "
                    "(ratio warm %.3f); directory number %.2f us warm, %.1f us right after opening, raw %.1f us "
                    "(ratio warm %.3f); one of each in a new session %.2f ms\n",
                    r.lookups["name.warm"] * 1e6, r.lookups["name.cold"] * 1e6, r.lookups["name.raw"] * 1e6,
                    r.lookups["name.warm"] / r.lookups["name.raw"], r.lookups["dir.warm"] * 1e6,
                    r.lookups["dir.cold"] * 1e6, r.lookups["dir.raw"] * 1e6,
                    r.lookups["dir.warm"] / r.lookups["dir.raw"], r.lookups["first"] * 1e3);
        r.calc = runChild("calc", folder);
        std::printf("every calculated field of %.0f directories, time (processor time):\n"
                    "  the directory list read from the database, the third parties and ports it looks up read "
                    "already: %.3f s (%.3f s); raw fetch of the same rows %.3f s (%.3f s): ratio %.2f (%.2f), goal <= 2: %s\n"
                    "  from the first use of all three lists: %.3f s (%.3f s), ratio %.2f (%.2f); raw join giving the "
                    "same values %.3f s (%.3f s): ratio %.2f (%.2f)\n",
                    r.calc["rows"], r.calc["warm.wall"], r.calc["warm.cpu"], r.calc["raw.wall"], r.calc["raw.cpu"],
                    r.calc["warm.wall"] / r.calc["raw.wall"], r.calc["warm.cpu"] / r.calc["raw.cpu"],
                    verdict(r.calc["warm.wall"] <= 2 * r.calc["raw.wall"]), r.calc["cold.wall"], r.calc["cold.cpu"],
                    r.calc["cold.wall"] / r.calc["raw.wall"], r.calc["cold.cpu"] / r.calc["raw.cpu"],
                    r.calc["join.wall"], r.calc["join.cpu"], r.calc["cold.wall"] / r.calc["join.wall"],
                    r.calc["cold.cpu"] / r.calc["join.cpu"]);
        if (scale == 1)
            std::printf("goals at the office's volume: session <= 1 s: %s; <= 100 MiB peak: %s; <= 0.5 x raw load: %s\n",
                        verdict(r.session["time"] <= 1), verdict(r.session["peak"] <= 100),
                        verdict(r.session["time"] <= 0.5 * r.raw["time"]));
        results.push_back(r);
        std::fflush(stdout);
    }

    std::printf("\nGrowth against the 1/4 volume (x0.25 = 1):\n");
    std::printf("%-44s", "volume");
    for (auto& r : results) std::printf("%10.2f", r.scale / results[0].scale);
    std::printf("\n");
    auto row = [&](const char* label, auto get) {
        std::printf("%-44s", label);
        const double base = get(results[0]);
        for (auto& r : results) std::printf("%10.2f", base > 0 ? get(r) / base : 0.0);
        std::printf("\n");
    };
    row("session opening, time", [](Result& r) { return r.session["time"]; });
    row("session opening, heap", [](Result& r) { return r.session["heap"]; });
    row("raw load of every list, time", [](Result& r) { return r.raw["time"]; });
    row("third-party name, warm", [](Result& r) { return r.lookups["name.warm"]; });
    row("directory number, warm", [](Result& r) { return r.lookups["dir.warm"]; });
    row("every calculated field of the directories", [](Result& r) { return r.calc["warm.wall"]; });
    row("  the same from the first use of the lists", [](Result& r) { return r.calc["cold.wall"]; });
    row("raw fetch of the directories", [](Result& r) { return r.calc["raw.wall"]; });
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
