// Data sets against the raw client interface, on a folder made from the template.
//  (a) open 100,000 rows (one calculated field) into a data set, against fetching the same
//      rows raw (messages copied as they come) through the client interface: time and memory;
//  (b) 10,000 posts through a data set (insert by key, row read back), against 10,000 raw
//      prepared inserts each committed on its own, the two by turns in one loop: time, and the
//      time without the commits (the disk's confirmation, which both sides wait for alike);
//  (c) a LIKE filter with 3, 4 and 5 "%" over 2,000 names, against an equality filter over
//      the same names: time;
//  (d) the structure check of the folder file done at every opening (header, page inventory
//      and every page in use), against reading the whole file: time.
// Prints the figures and their ratios; it is not a test and fails on nothing.
#include <firebird/Interface.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "core/folderfile.h"
#include "rawclient.h"

using namespace nav;
using bench::Raw;
namespace fs = std::filesystem;

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

size_t heapInUse() { return mallinfo2().uordblks; }

const char* kSelect = "SELECT CODE, PRINCIPAL, RSOUNOM, MOUVEMENT, ETAT, PRIX FROM CLIENTS";

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("navette-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path db = dir / "BENCH.N3E";
    fs::copy_file(std::string(NAVETTE_PROGRAM_DIR) + "N3Z.N3E", db);
    fb::ConnectParams p;
    p.database = db.string();
    const int kRows = 100000, kPosts = 10000;
    std::printf("Data set benchmark (client %s), folder %s\n", fb::clientVersion().c_str(), db.c_str());
    {
        fb::Connection c;
        c.open(p);
        c.execute(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kRows) +
            ") DO BEGIN INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, MOUVEMENT, ETAT, PRIX) VALUES ("
            ":I + 10, 1, LPAD(:I, 6, '0'), 'Société de transit et de transport ' || :I, :I * 1.25, 0, 1); "
            "I = I + 1; END END");
    }

    // (a) Opening.
    double rawTime = 1e9, dsTime = 1e9, dsScanTime = 1e9;
    size_t rawMem = 0, dsMem = 0;
    for (int round = 0; round < 3; ++round) {
        {
            Raw raw(p.database);
            const size_t m0 = heapInUse();
            const double t0 = now();
            auto rows = raw.fetchAll(kSelect);
            rawTime = std::min(rawTime, now() - t0);
            rawMem = heapInUse() - m0;
            if (rows.size() < size_t(kRows)) std::printf("unexpected row count %zu\n", rows.size());
        }
        {
            fb::Connection c;
            c.open(p);
            const size_t m0 = heapInUse();
            const double t0 = now();
            Query q(&c);
            q.addCalcField("SOLDE", FieldType::Decimal, 0, 4);
            q.onCalcFields = [](DataSet& ds) { ds.fieldByName("SOLDE").setValue(Value(-ds.fieldByName("MOUVEMENT").asDecimal())); };
            q.setSql(kSelect);
            q.open();
            dsTime = std::min(dsTime, now() - t0);
            const int solde = q.fieldByName("SOLDE").index();
            for (int r = 0; r < q.recordCount(); ++r) (void)q.valueAt(r, solde);
            dsScanTime = std::min(dsScanTime, now() - t0);
            dsMem = heapInUse() - m0;
        }
    }
    std::printf("(a) %d rows: raw fetch %.3f s, data set open %.3f s (ratio %.2f), open + every calculated value %.3f s (ratio %.2f)\n",
                kRows, rawTime, dsTime, dsTime / rawTime, dsScanTime, dsScanTime / rawTime);
    std::printf("(a) memory: raw rows %.1f MiB, data set %.1f MiB (ratio %.2f); goals: time <= 1.5, memory <= 2\n",
                rawMem / 1048576.0, dsMem / 1048576.0, double(dsMem) / double(rawMem));

    // (b) Posting.  Both sides in the same loop, by turns (which goes first alternates), so that
    // the disk treats them alike; most of a post is the wait for the disk to confirm its
    // commit, timed apart on the raw side.
    double rawExec = 0, rawCommit = 0, dsPost = 0;
    {
        Raw raw(p.database);
        Firebird::ITransaction* t = raw.start(false);
        Firebird::IStatement* stmt =
            raw.att->prepare(&raw.status, t, 0, "INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (?, ?, ?, ?)", 3, 0);
        t->commit(&raw.status);
        Firebird::IMessageMetadata* meta = stmt->getInputMetadata(&raw.status);
        std::vector<unsigned char> buf(meta->getMessageLength(&raw.status), 0);
        const unsigned o0 = meta->getOffset(&raw.status, 0), o1 = meta->getOffset(&raw.status, 1),
                       o2 = meta->getOffset(&raw.status, 2), o3 = meta->getOffset(&raw.status, 3);
        auto rawSide = [&](int i) {
            const double t0 = now();
            const int code = 1000000 + i;
            const short nature = 2;
            std::memcpy(&buf[o0], &code, 4);
            std::memcpy(&buf[o1], &nature, 2);
            const std::string label = "Activité brute " + std::to_string(i), ext = "Raw";
            const uint16_t l1 = uint16_t(label.size()), l2 = uint16_t(ext.size());
            std::memcpy(&buf[o2], &l1, 2);
            std::memcpy(&buf[o2 + 2], label.data(), l1);
            std::memcpy(&buf[o3], &l2, 2);
            std::memcpy(&buf[o3 + 2], ext.data(), l2);
            Firebird::ITransaction* w = raw.start(true);
            stmt->execute(&raw.status, w, meta, buf.data(), nullptr, nullptr);
            const double t1 = now();
            w->commit(&raw.status);
            rawExec += t1 - t0;
            rawCommit += now() - t1;
        };
        fb::Connection c;
        c.open(p);
        Query q(&c, "SELECT CODE, NATURE, LABEL, EXTENSION FROM GC WHERE NATURE = 3");
        q.open();
        auto dsSide = [&](int i) {
            const double t0 = now();
            q.append();
            q.fieldByName("CODE").setValue(2000000 + i);
            q.fieldByName("NATURE").setValue(3);
            q.fieldByName("LABEL").setValue("Devise du jeu " + std::to_string(i));
            q.fieldByName("EXTENSION").setValue("DS");
            q.post();
            dsPost += now() - t0;
        };
        for (int i = 0; i < kPosts; ++i) {
            if (i % 2) {
                rawSide(i);
                dsSide(i);
            } else {
                dsSide(i);
                rawSide(i);
            }
        }
        meta->release();
        stmt->free(&raw.status);
    }
    const double commit = rawCommit / kPosts;
    const double dsWork = std::max(0.0, dsPost - rawCommit);
    std::printf("(b) %d posts, alternating: raw prepared inserts %.3f s, of which commits %.3f s (%.0f us each); "
                "data set posts %.3f s (ratio %.2f, goal <= 2); without the commits (the same on both sides): raw %.3f s, "
                "data set %.3f s (ratio %.2f)\n",
                kPosts, rawExec + rawCommit, rawCommit, commit * 1e6, dsPost, dsPost / (rawExec + rawCommit), rawExec,
                dsWork, dsWork / rawExec);

    // (c) Filters.
    {
        MemTable t;
        t.addField("NOM", FieldType::String, 200);
        t.open();
        for (int i = 0; i < 2000; ++i)
            t.appendRow({Value("Société de transit et de transport maritime aaaaaaaaaa " + std::to_string(i))});
        auto timeOf = [&t](const std::string& filter) {
            double best = 1e9;
            for (int round = 0; round < 5; ++round) {
                t.setFiltered(false);
                t.setFilterText(filter);
                const double t0 = now();
                t.setFiltered(true);
                (void)t.recordCount();
                best = std::min(best, now() - t0);
            }
            return best;
        };
        const double equal = timeOf("NOM = 'Société'");
        std::printf("(c) 2,000 names: equality filter %.4f s", equal);
        for (const char* like : {"'%a%a%a%z'", "'%a%a%a%a%z'", "'%a%a%a%a%a%z'"}) {
            const double t = timeOf(std::string("NOM LIKE ") + like);
            std::printf("; LIKE %s %.4f s (ratio %.2f)", like, t, t / equal);
        }
        std::printf("; goal: every ratio <= 20\n");
    }

    // (d) Structure check of the folder file.
    {
        double readTime = 1e9, checkTime = 1e9;
        std::vector<char> buf(1 << 20);
        for (int round = 0; round < 10; ++round) {
            double t0 = now();
            if (std::FILE* f = std::fopen(p.database.c_str(), "rb")) {
                while (std::fread(buf.data(), 1, buf.size(), f) > 0) {
                }
                std::fclose(f);
            }
            readTime = std::min(readTime, now() - t0);
            t0 = now();
            const std::string problem = DatabaseFileProblem(p.database);
            checkTime = std::min(checkTime, now() - t0);
            if (!problem.empty()) std::printf("unexpected: %s\n", problem.c_str());
        }
        std::printf("(d) folder file of %.1f MiB: reading it %.4f s, checking its structure %.4f s (ratio %.2f); goal <= 2\n",
                    double(fs::file_size(db)) / 1048576.0, readTime, checkTime, checkTime / readTime);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
