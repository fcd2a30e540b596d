// A session on a fresh folder for the report tests: the data module logged in as the
// administrator, a host that records the messages, invoices made with SQL, and the text of
// a PDF read back with pdftotext.
#pragma once

#include <QProcess>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "data/dm.h"
#include "reports/engine.h"
#include "testdb.h"

namespace test {

struct ReportHost : nav::SessionHost {
    std::vector<std::string> messages;
    int messageBox(const std::string& m, nav::MsgType, unsigned buttons) override {
        messages.push_back(m);
        return buttons & nav::mbYes ? nav::mrYes : nav::mrOk;
    }
    void showLogin(nav::TDM& dm) override {
        nav::session().currentUser = 1;
        dm.CloseTables();
        dm.OpenTables();
    }
    std::string allMessages() const {
        std::string out;
        for (const auto& m : messages) out += m + "\n";
        return out;
    }
};

class ReportSession {
public:
    ReportSession() {
        folder = std::make_unique<TempFolder>();
        nav::SessionState& s = nav::session();
        const std::string p = folder->path();
        const size_t slash = p.rfind('/');
        s.folderPath = p.substr(0, slash + 1);
        s.folderName = p.substr(slash + 1, p.size() - slash - 5);
        s.programDir = programDir();
        s.currentUser = 0;
        host = std::make_unique<ReportHost>();
        dm = std::make_unique<nav::TDM>(*host);
        dm->TestMe();
        host->messages.clear();  // the fiscal year of the system date
    }
    ~ReportSession() {
        dm->CloseTables();
        dm.reset();
        folder.reset();
        nav::session() = nav::SessionState{};
    }
    void exec(const std::string& sql) { dm->CCE().execute(sql); }
    int64_t count(const std::string& sql) { return dm->CCE().queryValue(sql).toInt(); }

    // Company, client, supplier, port, directory, services, and the charge of the vouchers.
    void references() {
        exec("UPDATE ENTREPRISE SET LABEL='Transit Atlas SARL', EXTENSION='Transit et dédouanement', "
             "PLACE='5 boulevard du Front de mer, Oran', TEL='041 00 00 00', RC='16/00-0012345B22', "
             "NIF='001216001234567', IA='16011234567', IFISC='0012160', CURRENCY='DA', DEBUT='2024-01-01', FIN=2024");
        exec("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, ADRESSE, NRC, NIS_NIF, AI, MOUVEMENT) VALUES "
             "(500, 1, 'C001', 'Société Maritime d''Oran', '12 rue du Port, Oran', '31/00-555', '000131005551234', 'AI-77', 0)");
        exec("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, MOUVEMENT) VALUES (501, -1, 'F001', 'Entrepôts du Sud', 0)");
        exec("INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (600, 37, 'ORN', 'Oran')");
        exec("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, CLIENT, OPDATE, DESIGNATION, SHIP, BL, PV, UM) "
             "VALUES (700, 0, 2024, 0, 600, 500, '2024-03-01', 'Pièces détachées', 'MV Tassili', 'BL-4471', '12 500', 'KG')");
        exec("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA) VALUES (800, 0, 'TRANS', 'Transit et dédouanement', 19)");
        exec("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA) VALUES (801, 0, 'MANU', 'Manutention portuaire', 19)");
        // VAT 19 %: a charge-voucher line takes its rates from its charge.
        exec("INSERT INTO CHARGES (CODE, REF, D, TVA) VALUES (950, 'MAG', 'Frais de magasinage', 19)");
        for (nav::DataSet* d : {static_cast<nav::DataSet*>(&dm->Entreprise), static_cast<nav::DataSet*>(&dm->GC),
                                static_cast<nav::DataSet*>(&dm->TX), static_cast<nav::DataSet*>(&dm->Repertoire)})
            dm->RefreshQuery(*d);
    }
    // Invoice `code`, number 12 ter of 2024 unless told: 1000 HT, 190 VAT, 10 stamp, 50 discount, 200 of
    // disbursements: 1350 with taxes.  `lines` service lines.
    void invoice(int code, int lines = 2, int number = 12, const char* date = "2024-03-05") {
        exec("INSERT INTO BL (CODE, NUMERO, SUFFIXE, REPERTOIRE, CLIENT, OPDATE, MHT, MTVA, REMISE, TIMBRE, DEBOURS, "
             "COMMERCIAL, NBC) VALUES (" + std::to_string(code) + ", " + std::to_string(number) + ", 2, 700, 500, '" +
             date + "', 1000, 190, 50, 10, 200, 1, 'BC-88')");
        for (int i = 0; i < lines; ++i)
            exec("INSERT INTO DETAILBL (BL, PRODUIT, QTE, PUHT, TVA, REMISE, TREMISE, INFOS) VALUES (" +
                 std::to_string(code) + ", " + (i % 2 ? "801" : "800") + ", 2, 250, 19, 0, 0, " +
                 (i == 0 ? std::string("NULL") : "'Ligne " + std::to_string(i + 1) + "'") + ")");
        // Its disbursement voucher carries a supplier invoice number of its own (FA-2024-310 for
        // invoice 900): one supplier never has two vouchers with the same one.
        exec("INSERT INTO BED (NUMERO, OPDATE, FOURNISSEUR, CLIENT, REPERTOIRE, CHARGE, MONTANT, DOCUMENT, FACTURE) "
             "VALUES (0, '2024-03-02', 501, 500, 700, 950, 200, " + std::to_string(code) + ", 'FA-2024-" +
             std::to_string(code - 590) + "')");
        exec("INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE, OPDATE, MONTANT) VALUES (" + std::to_string(code) +
             ", 1, '2024-04-05', 675)");
        exec("INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE, OPDATE, MONTANT) VALUES (" + std::to_string(code) +
             ", 2, '2024-05-05', 675)");
        // The totals as a folder brought from an older version may hold them (a discount and a
        // stamp duty that its lines do not give), written past the trigger that computes them.
        exec("ALTER TRIGGER BL_BIU INACTIVE");
        exec("UPDATE BL SET MHT = 1000, MTVA = 190, REMISE = 50, TIMBRE = 10, DEBOURS = 200 WHERE CODE = " +
             std::to_string(code));
        exec("ALTER TRIGGER BL_BIU ACTIVE");
    }

    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<ReportHost> host;
    std::unique_ptr<nav::TDM> dm;
};

inline QString PdfText(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace test
