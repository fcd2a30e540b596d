// Sales invoices on a large folder, against the raw client interface in the same run:
//  (a) an invoice of 300 lines: confirming one more line as the invoice window does it (the
//      line posted, the database recomputing the invoice's totals and the client's balance,
//      the header read again, the lines' calculated fields of the visible rows computed),
//      against a raw INSERT of the same line committed on its own (which fires the same
//      triggers) and against a raw single-row select;
//  (b) opening the list of the 20,000 invoices of a fiscal year through the invoice frame
//      (criteria template, calculated fields of the visible rows), against the raw fetch of
//      the same rows.
// Prints the figures and their ratios; it is not a test and fails on nothing.
#include <firebird/Interface.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/dataset.h"
#include "data/dm.h"
#include "data/session.h"
#include "rawclient.h"
#include "sales/facture_data.h"

using namespace nav;
namespace fs = std::filesystem;

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct QuietHost : SessionHost {};

// The calculated fields a grid of `rows` visible rows asks for.
void paint(DataSet& ds, int rows) {
    const int from = std::max(0, ds.recNo() - rows / 2);
    for (int r = from; r < std::min(ds.recordCount(), from + rows); ++r)
        for (int f = 0; f < ds.fieldCount(); ++f) (void)ds.valueAt(r, f);
}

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
    const fs::path dir = fs::temp_directory_path() / ("navette-bench-invoices-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path db = dir / "BENCH.N3E";
    fs::copy_file(std::string(NAVETTE_PROGRAM_DIR) + "N3Z.N3E", db);
    const int kInvoices = 20000, kLines = 300, kYear = 2026;
    std::printf("Sales invoices (client %s), folder %s\n", fb::clientVersion().c_str(), db.c_str());
    {
        fb::Connection c;
        fb::ConnectParams p;
        p.database = db.string();
        c.open(p);
        c.execute("UPDATE ENTREPRISE SET DEBUT = '2026-01-01', FIN = 2026");
        c.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 200) DO BEGIN "
                  "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (:I + 10, 1, 'C' || :I, "
                  "'Client ' || :I); I = I + 1; END END");
        c.execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (601, 0, 'TRANS', 'Transit', 19, 0)");
        // The invoices of the year: headers written with their totals, as an upgraded folder
        // holds them (the triggers are what (a) measures).
        c.execute("ALTER TRIGGER BL_BIU INACTIVE");
        c.execute("ALTER TRIGGER BL_AIUD_BALANCE INACTIVE");
        c.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kInvoices) +
                  ") DO BEGIN INSERT INTO BL (CODE, NUMERO, SUFFIXE, EXERCICE, CLIENT, OPDATE, COMMERCIAL, MP, MHT, "
                  "MTVA, REMISE, TIMBRE, DEBOURS, NOTVA, PRIX, PRINTED) VALUES (:I + 100000, :I + 1, 0, 2026, "
                  "10 + MOD(:I, 200), DATEADD(MOD(:I, 360) DAY TO DATE '2026-01-01'), 1, 2147483647, 1000 + :I, 190, 0, "
                  "0, 0, 0, 1, MOD(:I, 2)); I = I + 1; END END");
        c.execute("ALTER TRIGGER BL_BIU ACTIVE");
        c.execute("ALTER TRIGGER BL_AIUD_BALANCE ACTIVE");
        // One invoice of 300 lines, through the triggers.
        c.execute("INSERT INTO BL (CODE, NUMERO, CLIENT, OPDATE, COMMERCIAL) VALUES (50, 30000, 10, '2026-06-01', 1)");
        c.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kLines) +
                  ") DO BEGIN INSERT INTO DETAILBL (BL, PRODUIT, QTE, PUHT, REMISE) VALUES (50, 601, 1 + MOD(:I, 7), "
                  "10 + :I, MOD(:I, 5)); I = I + 1; END END");
    }
    SessionState& s = session();
    s.folderPath = dir.string() + "/";
    s.folderName = "BENCH";
    s.currentUser = 1;
    QuietHost host;
    TDM dm(host);
    dm.connect();
    dm.OpenTables();
    dm.Exercices.edit();
    dm.Exercices.fieldByName("EXERCICE").setValue(Value(kYear));
    dm.Exercices.post();

    // (b) The list of the year.
    const std::string listSql = "SELECT DISTINCT A.*\nFROM BL A\nWHERE (A.OPDATE BETWEEN '01/01/2026' AND '12/31/2026')";
    double rawList = 1e9, frameList = 1e9;
    size_t nRaw = 0;
    int nList = 0;
    for (int round = 0; round < 3; ++round) {
        {
            bench::Raw raw(db.string());
            const double t0 = now();
            nRaw = raw.fetchAll(listSql).size();
            rawList = std::min(rawList, now() - t0);
        }
        TFactureDM f(dm);
        f.open();
        const double t0 = now();
        f.SetExercice(kYear);
        paint(f.BL, 40);
        frameList = std::min(frameList, now() - t0);
        nList = f.BL.recordCount();
    }
    std::printf("(b) list of the year, %zu rows (frame %d): raw fetch %.3f s, invoice list %.3f s (ratio %.2f; goal <= 1.5)\n",
                nRaw, nList, rawList, frameList, frameList / rawList);

    // (a) Confirming a line on the invoice of 300 lines.
    TFactureDM f(dm);
    f.open();
    f.SetExercice(kYear);
    f.BL.locate("CODE", Value(50));
    f.OpenDetails();
    std::printf("(a) invoice of %d lines\n", f.Lines.recordCount() - 1);
    const int kRounds = 20;
    double confirm = 0, change = 0;
    for (int i = 0; i < kRounds; ++i) {
        f.Lines.last();
        TFactureDM::LineEntry e;
        e.service = 601;
        e.rate = Decimal(19, 0);
        e.qte = Decimal(2, 0);
        e.price = Decimal(1234 + i, 2);
        double t0 = now();
        f.ConfirmLine(e);
        paint(f.Lines, 25);
        confirm += now() - t0;
        // A change of an existing line in the middle.
        f.Lines.moveTo(150);
        e.qte = Decimal(3 + i, 0);
        t0 = now();
        f.ConfirmLine(e);
        paint(f.Lines, 25);
        change += now() - t0;
    }
    confirm /= kRounds;
    change /= kRounds;
    double rawInsert = 0, rawSelect = 0;
    {
        bench::Raw raw(db.string());
        for (int i = 0; i < kRounds; ++i) {
            double t0 = now();
            Firebird::ITransaction* tra = raw.start(true);
            raw.att->execute(&raw.status, tra, 0,
                             "INSERT INTO DETAILBL (BL, PRODUIT, QTE, PUHT, REMISE, TVA, TREMISE) "
                             "VALUES (50, 601, 2, 12.34, 0, 19, 0)",
                             3, nullptr, nullptr, nullptr, nullptr);
            tra->commit(&raw.status);
            rawInsert += now() - t0;
            t0 = now();
            raw.fetchAll("SELECT * FROM BL WHERE CODE = 50");
            rawSelect += now() - t0;
        }
    }
    rawInsert /= kRounds;
    rawSelect /= kRounds;
    std::printf("(a) new line confirmed: %.1f ms (raw insert with its triggers %.1f ms, ratio %.2f; raw header read %.2f ms)\n",
                confirm * 1000, rawInsert * 1000, confirm / rawInsert, rawSelect * 1000);
    std::printf("(a) line changed:       %.1f ms (ratio to the raw insert %.2f)\n", change * 1000, change / rawInsert);
    dm.CloseTables();
    fs::remove_all(dir);
    return 0;
}
