// Third parties and services on a large folder: 50,000 third parties and 20,000 services,
// filled with fast SQL on a folder made from the template.  Against the raw client interface in
// the same run:
//  (a) opening the client list and the services list through their data frames, against the
//      raw fetch of the same statements (messages copied as they come);
//  (b) a search typed in the client list, five characters one after the other, each answered
//      by the list as the search box does it (the list's ordering made current, the first row
//      that begins with the text found), against a raw indexed SELECT of the first such row.
// Prints the figures and their ratios; it is not a test and fails on nothing.
#include <firebird/Interface.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/dataset.h"
#include "data/dm.h"
#include "data/session.h"
#include "parties/products_data.h"
#include "parties/tiers_data.h"
#include "rawclient.h"

using namespace nav;
namespace fs = std::filesystem;

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The first n characters of a UTF-8 text.
std::string utf8Prefix(const std::string& s, size_t n) {
    size_t i = 0;
    for (size_t chars = 0; i < s.size() && chars < n; ++chars) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

// The session's host: nobody to ask.
struct QuietHost : SessionHost {};

}  // namespace

int run();

int main() {
    try {
        return run();
    } catch (const Firebird::FbException& e) {
        char text[1024];
        Firebird::fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::printf("client library: %s\n", text);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
    }
    return 1;
}

int run() {
    const fs::path dir = fs::temp_directory_path() / ("navette-bench-parties-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path db = dir / "BENCH.N3E";
    fs::copy_file(std::string(NAVETTE_PROGRAM_DIR) + "N3Z.N3E", db);
    const int kParties = 50000, kServices = 20000;
    std::printf("Third parties and services (client %s), folder %s\n", fb::clientVersion().c_str(), db.c_str());
    {
        fb::Connection c;
        fb::ConnectParams p;
        p.database = db.string();
        c.open(p);
        // Mostly clients, a tenth suppliers, some both; one in ten with notes; names spread over
        // the alphabet as real names are.
        c.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kParties) +
                  ") DO BEGIN INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, ADRESSE, NRC, AI, IFISC, NIS_NIF, "
                  "DECOUPAGE, REGION, PRIX, MOUVEMENT, SOLDEMAX, INFOS) VALUES (:I + 10, IIF(MOD(:I, 10) = 0, -1, "
                  "IIF(MOD(:I, 25) = 0, 0, 1)), LPAD(:I, 6, '0'), ASCII_CHAR(65 + MOD(:I * 7, 26)) || "
                  "ASCII_CHAR(97 + MOD(:I * 11, 26)) || 'ciété de transit et de transport ' || :I, "
                  "'Zone industrielle, lot ' || :I, 'RC' || :I, 'AI' || :I, 'IF' || :I, 'NIS' || :I, 0, 2147483647, "
                  "1, :I * 1.25, -1, IIF(MOD(:I, 10) = 0, 'Client depuis ' || :I, NULL)); I = I + 1; END END");
        c.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kServices) +
                  ") DO BEGIN INSERT INTO PRODUITS (CODE, NATURE, REF, D, FAMILLE, TVA) VALUES (:I + 10, 0, "
                  "'P' || LPAD(:I, 6, '0'), 'Prestation de service numéro ' || :I, 2147483647, 19); "
                  "I = I + 1; END END");
    }
    SessionState& s = session();
    s.folderPath = dir.string() + "/";
    s.folderName = "BENCH";
    s.currentUser = 1;
    QuietHost host;
    TDM dm(host);
    dm.connect();
    dm.OpenTables();

    // (a) Opening the lists.
    const std::string clientsSql = "SELECT *\r\nFROM CLIENTS\rWHERE FRCLT IN (0,1)";
    const std::string servicesSql = "SELECT *\r\nFROM PRODUITS\r\nWHERE PC=0";
    double rawClients = 1e9, rawServices = 1e9, listClients = 1e9, listServices = 1e9, windowClients = 1e9;
    size_t nClients = 0, nServices = 0;
    for (int round = 0; round < 3; ++round) {
        {
            bench::Raw raw(db.string());
            double t0 = now();
            nClients = raw.fetchAll(clientsSql).size();
            rawClients = std::min(rawClients, now() - t0);
            t0 = now();
            nServices = raw.fetchAll(servicesSql).size();
            rawServices = std::min(rawServices, now() - t0);
        }
        {
            TData_Tiers clients(dm, 0);
            double t0 = now();
            clients.OpenTiers();  // with the pickers' lists and the shared service list read again
            windowClients = std::min(windowClients, now() - t0);
            clients.Tiers.close();
            t0 = now();
            clients.Tiers.open();
            listClients = std::min(listClients, now() - t0);
            if (size_t(clients.Tiers.recordCount()) != nClients) std::printf("unexpected client count\n");
            TDataProduitsF services(dm);
            t0 = now();
            services.OpenProduits();
            listServices = std::min(listServices, now() - t0);
            if (size_t(services.Produits.recordCount()) != nServices) std::printf("unexpected service count\n");
        }
    }
    std::printf("(a) client list, %zu rows: raw fetch %.3f s, list %.3f s (ratio %.2f; goal <= 1.5), "
                "with the pickers and the shared service list %.3f s\n",
                nClients, rawClients, listClients, listClients / rawClients, windowClients);
    std::printf("(a) services list, %zu rows: raw fetch %.3f s, list %.3f s (ratio %.2f; goal <= 1.5)\n", nServices,
                rawServices, listServices, listServices / rawServices);

    // (b) A search typed in the client list, by name: the prefixes of the name that comes last in
    // the list's order (the farthest row), then of one in the middle.
    TData_Tiers clients(dm, 0);
    clients.OpenTiers();
    double firstKey = 0;
    {
        const double t0 = now();
        clients.Tiers.setIndexName("RSOUNOM");  // the search box makes the name ordering current
        firstKey = now() - t0;
    }
    clients.Tiers.last();
    const std::string lastName = clients.Tiers["RSOUNOM"].toText();
    clients.Tiers.moveTo(clients.Tiers.recordCount() / 2);
    const std::string middleName = clients.Tiers["RSOUNOM"].toText();
    bench::Raw raw(db.string());
    bench::Raw::Statement first(
        raw, "SELECT FIRST 1 CODE FROM CLIENTS WHERE (RSOUNOM STARTING WITH ?) AND (FRCLT IN (0, 1)) ORDER BY RSOUNOM");
    for (const std::string& name : {lastName, middleName}) {
        double worst = 0, total = 0, rawTotal = 0;
        for (size_t n = 1; n <= 5; ++n) {
            const std::string typed = utf8Prefix(name, n);
            double t0 = now();
            if (!clients.Tiers.locatePrefix("RSOUNOM", typed))
                std::printf("\"%s\" not found\n", typed.c_str());
            const double t = now() - t0;
            worst = std::max(worst, t);
            total += t;
            t0 = now();
            if (!first.first(typed)) std::printf("\"%s\" not found (raw)\n", typed.c_str());
            rawTotal += now() - t0;
        }
        std::printf("(b) typing \"%s\": list %.2f ms a key (worst %.2f ms; goal < 50), raw indexed SELECT %.3f ms "
                    "a key (ratio %.3f)\n",
                    utf8Prefix(name, 5).c_str(), total / 5 * 1000, worst * 1000, rawTotal / 5 * 1000,
                    total / rawTotal);
    }
    std::printf("(b) ordering the list by name (when the cursor moves to the name column) %.2f ms\n", firstKey * 1000);
    clients.closeAll();
    dm.CloseTables();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
