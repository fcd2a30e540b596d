// Charge-voucher lines on a voucher that already has 500 of them: 1,000 lines confirmed through
// the frame (the confirmation steps, the post with the folder's rates and totals, the header
// read again each time) against the raw prepared insert of the same rows, each in its own
// committed transaction, on the same folder and in the same run.  Prints the figures and their
// ratio (goal <= 3); it is not a test and fails on nothing.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/dataset.h"
#include "core/fb.h"
#include "data/dm.h"
#include "data/session.h"
#include "vouchers/bec_data.h"

using namespace nav;
namespace fs = std::filesystem;

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct QuietHost : SessionHost {};

constexpr int kExisting = 500, kLines = 1000;

}  // namespace

int main() {
    try {
        const fs::path dir = fs::temp_directory_path() / ("navette-bench-vouchers-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path db = dir / "BENCH.N3E";
        fs::copy_file(std::string(NAVETTE_PROGRAM_DIR) + "N3Z.N3E", db);
        const int year = Date::today().year();
        {
            fb::Connection c;
            fb::ConnectParams p;
            p.database = db.string();
            c.open(p);
            c.execute("UPDATE ENTREPRISE SET DEBUT = '" + std::to_string(year) + "-01-01', FIN = " + std::to_string(year));
            c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (201, -1, 'FRS', 'Fournisseur')");
            c.execute("INSERT INTO CHARGES (CODE, REF, D, TVA, TIC, UTIC) VALUES (501, 'MAG', 'Magasinage', 19, 0.5, 2)");
            for (int v : {1, 2})
                c.execute("INSERT INTO BEC (CODE, NUMERO, OPDATE, FOURNISSEUR) VALUES (" + std::to_string(900 + v) + ", " +
                          std::to_string(v) + ", '" + std::to_string(year) + "-01-15', 201)");
            // Both vouchers start with 500 lines.
            for (int v : {1, 2})
                c.execute("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kExisting) +
                          ") DO BEGIN INSERT INTO DETAILSBEC (BEC, CHARGE, QTE, PUHT, REMISE) VALUES (" +
                          std::to_string(900 + v) + ", 501, 1 + MOD(:I, 7), 10 + :I, 0); I = I + 1; END END");
        }
        SessionState& s = session();
        s.folderPath = dir.string() + "/";
        s.folderName = "BENCH";
        s.currentUser = 1;
        QuietHost host;
        TDM dm(host);
        dm.connect();
        dm.OpenTables();
        std::printf("Charge-voucher lines (client %s), folder %s\n", fb::clientVersion().c_str(), db.c_str());

        // The raw prepared insert, one committed transaction per row.
        double raw = 0;
        {
            fb::Statement ins(dm.CCE(), "INSERT INTO DETAILSBEC (BEC, CHARGE, QTE, PUHT, REMISE) VALUES (902, 501, ?, ?, 0)");
            const double t0 = now();
            for (int i = 0; i < kLines; ++i) {
                ins.setParams({Value(Decimal(1 + i % 7, 0)), Value(Decimal(1000 + i, 2))});
                ins.execute();
            }
            raw = now() - t0;
        }

        // Through the frame, on the entry row of voucher 901.
        TDataBEC f(dm);
        f.open();
        if (!f.BEC.locate("CODE", Value(901))) {
            std::printf("voucher not found\n");
            return 1;
        }
        const double t0 = now();
        for (int i = 0; i < kLines; ++i) {
            f.Lines.last();
            f.setPickedCharge(Value(501));
            TDataBEC::Entry e;
            e.quantity = Decimal(1 + i % 7, 0).rescaled(4);
            e.price = Decimal(1000 + i, 2).rescaled(4);
            f.ConfirmLine(e, 1);
        }
        const double frame = now() - t0;
        const auto count = dm.CCE().queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE BEC = 901").toInt();
        std::printf("%d lines on a voucher of %d: raw prepared insert %.3f s (%.2f ms a line), frame %.3f s "
                    "(%.2f ms a line, header read again each time): ratio %.2f (goal <= 3); voucher now %lld lines\n",
                    kLines, kExisting, raw, raw * 1000 / kLines, frame, frame * 1000 / kLines, frame / raw,
                    static_cast<long long>(count));
        dm.CloseTables();
        fs::remove_all(dir);
        return 0;
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
    }
    return 1;
}
