// Many workstations numbering at once through a Firebird server: 8 multiuser_client processes
// post 500 charge vouchers and 100 clients each on one folder made from the template.
//  (a) clashes on purpose: from the same start number, the workstations propose voucher
//      numbers two by two the same, and their clients' automatic codes race; the post-error
//      handler repairs every clash (one per pair and voucher, and as many codes as happen);
//  (b) the windows' way: every voucher takes the number NextNumber reserves, no clash.
// Starts its own server on 127.0.0.1 (the test run's private server set-up) and stops it.
// Prints the time, the posts per second and the clashes repaired; it is not a test and fails
// on nothing, though it says when a post failed.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/fb.h"
#include "data/dm.h"
#include "fbserver.h"
#include "multiuser.h"

using namespace nav;
namespace fs = std::filesystem;

namespace {

constexpr int kClients = 8, kDocuments = 500, kParties = 100;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    const std::string dir = work.path().toStdString();
    const std::string folder = dir + "/BENCH.N3E";
    fs::copy_file(std::string(NAVETTE_PROGRAM_DIR) + "N3Z.N3E", folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_write);

    std::printf("bench_multiuser: %d workstations x (%d charge vouchers + %d clients) through a server, client %s\n",
                kClients, kDocuments, kParties, fb::clientVersion().c_str());
    test::fbserver::OwnServer server(dir + "/server");
    const auto params = server.params(folder);

    int64_t startNumber = 0;
    {
        fb::Connection c;
        c.open(params);
        c.execute("UPDATE ENTREPRISE SET FORMAT_TIERS = 6");
        SessionHost host;
        TDM dm(host);
        dm.CCE().open(params);
        startNumber = dm.NextNumber(11, 2026, std::nullopt);
    }

    int failed = 0;
    auto report = [&](const char* title, const test::multiuser::RunResult& r) {
        int documents = 0, parties = 0;
        int64_t slowest = 0;
        for (const auto& c : r.clients) {
            documents += std::max(0, c.documents);
            parties += std::max(0, c.parties);
            slowest = std::max(slowest, c.ms);
            if (!c.ok()) {
                ++failed;
                std::fprintf(stderr, "%s\n", c.describe().c_str());
            }
        }
        const int posts = documents + parties;
        std::printf("  %s\n", title);
        std::printf("    posted %d vouchers and %d clients (%d posts) in %.2f s (slowest workstation %.2f s)\n",
                    documents, parties, posts, r.seconds, double(slowest) / 1000.0);
        std::printf("    %.0f posts per second, %.2f ms per post and workstation\n", posts / r.seconds,
                    r.seconds * 1000.0 * kClients / std::max(1, posts));
        std::printf("    clashes repaired: %d numbers (%.2f per voucher), %d codes (%.2f per client); "
                    "at most %d for one post\n",
                    r.numberClashes(), double(r.numberClashes()) / std::max(1, documents), r.codeClashes(),
                    double(r.codeClashes()) / std::max(1, parties), r.longest());
    };

    test::multiuser::RunOptions o;
    o.program = NAVETTE_MULTIUSER_CLIENT;
    o.database = params.database;
    o.workDir = dir;
    o.clients = kClients;
    o.documents = kDocuments;
    o.parties = kParties;
    o.startNumber = startNumber;
    o.timeoutMs = 1800000;
    report("(a) clashes on purpose", test::multiuser::run(o));
    {
        fb::Connection c;
        c.open(params);
        const int64_t rows = c.queryValue("SELECT COUNT(*) FROM BEC").toInt();
        const int64_t distinct = c.queryValue("SELECT COUNT(DISTINCT NUMERO) FROM BEC WHERE EXERCICE = 2026").toInt();
        const int64_t last = c.queryValue("SELECT MAX(NUMERO) FROM BEC WHERE EXERCICE = 2026").toInt();
        const int64_t codes = c.queryValue("SELECT COUNT(DISTINCT PRINCIPAL) FROM CLIENTS WHERE FRCLT = 1").toInt();
        const int64_t clients = c.queryValue("SELECT COUNT(*) FROM CLIENTS WHERE FRCLT = 1").toInt();
        std::printf("    folder: %lld vouchers, %lld distinct numbers from %lld to %lld; %lld clients, %lld distinct codes\n",
                    (long long)rows, (long long)distinct, (long long)startNumber, (long long)last, (long long)clients,
                    (long long)codes);
    }

    o.parties = 0;
    o.startNumber = 0;
    report("(b) numbers from NextNumber", test::multiuser::run(o));
    {
        fb::Connection c;
        c.open(params);
        const int64_t rows = c.queryValue("SELECT COUNT(*) FROM BEC").toInt();
        const int64_t distinct = c.queryValue("SELECT COUNT(DISTINCT NUMERO) FROM BEC WHERE EXERCICE = 2026").toInt();
        std::printf("    folder: %lld vouchers, %lld distinct numbers\n", (long long)rows, (long long)distinct);
    }
    if (failed) std::printf("  %d workstation(s) failed, see above\n", failed);
    server.stop();
    return 0;
}
