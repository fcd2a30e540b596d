// One workstation of the multi-workstation runs (test_multiuser, bench_multiuser).
//
//   multiuser_client DATABASE CLIENT CLIENTS DOCUMENTS PARTIES START_FILE [START_NUMBER [DIRECTORIES
//                    [INVOICE_LINES [VOUCHER_LINES]]]]
//
// Opens the data module on DATABASE ("127.0.0.1/PORT:/path", SYSDBA and the default server
// password) as workstation CLIENT (1..CLIENTS), prepares, prints "ready", waits until
// START_FILE exists, then posts DOCUMENTS charge vouchers (BEC) and PARTIES clients
// (CLIENTS, FRCLT 1) in turn, through data sets whose post errors go to TreatEdited, as the
// windows' do.
//
// Numbers.  Without START_NUMBER (or with 0) every voucher takes the number NextNumber hands
// out, as the windows do: no two workstations are handed the same one.  With START_NUMBER
// the workstations clash on purpose, two by two: from START_NUMBER on, numbers go by blocks
// of one pair of numbers per pair of workstations; for its i-th voucher, workstations 1 and 2
// both propose the first number of the first pair of block i, workstations 3 and 4 the first
// number of the second pair, and so on.  Whichever posts second is refused by the unique key
// of (EXERCICE, NUMERO), and TreatEdited moves it on to the next number, which nobody
// proposes.  Every pair thus clashes exactly once per voucher, whatever the timing.  (A
// workstation that proposed the highest number it sees would clash too, but at machine speed
// a refused one moving on one number per try can fall behind the others for good.)
//
// Codes.  Every party gets its automatic code (CodeTiers) just before it is posted, and the
// first one is computed before the start, when no workstation has posted any: they all hold
// the same code.  A refused code is replaced by a fresh automatic code.
//
// Directories.  With DIRECTORIES, the workstation also makes that many case directories of
// client 101 at port 301 in 2026, through the directory window's frame (TDirectoriesData):
// each takes MAX(NUMERO) + 1 of the scope when posted.  The first one of every workstation
// takes the number computed before the start, as a number typed by the user: they all
// propose the same one.  A refused number is moved on to the next one.
//
// Invoices.  With INVOICE_LINES, the workstation adds that many service lines (service 601)
// to its own invoice 5000 + CLIENT (client 101, directory 801) through the invoice window's
// frame, and halfway bills every billable voucher of the directory ("Facturer tout"), all the
// workstations at the same moment: each voucher is billed once, the others are refused.
//
// Vouchers.  With VOUCHER_LINES, the workstation also makes that many disbursement vouchers
// through their frame (TBEDData: MAX(NUMERO) + 1 of the year when posted, so that they clash and
// are moved on), all of supplier 7001, and confirms as many lines on the charge voucher 7000 of
// the same supplier through its frame (TDataBEC), the header read again after each, as the
// window does.
//
// Prints one line "summary client=K documents=.. parties=.. number_clashes=.. code_clashes=..
// other_errors=.. failures=.. longest=.. ms=.. directories=.. invoice_lines=.. billed=..
// voucher_lines=.." on stdout (longest: the most clashes one post
// needed, ms: from the start signal to the last post); every failed post goes to stderr, and
// the exit code is 1 when any post failed.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/dataset.h"
#include "core/fb.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/session.h"
#include "data/ui.h"
#include "directories/directories_data.h"
#include "sales/facture_data.h"
#include "vouchers/bec_data.h"
#include "vouchers/bed_data.h"

using namespace nav;

namespace {

constexpr int kYear = 2026;
constexpr int kDirectoryClient = 101, kDirectoryPort = 301;
constexpr const char* kPassword = "plumtiger";  // default of the server password setting

struct Counters {
    int numberClashes = 0;
    int codeClashes = 0;
    int otherErrors = 0;
    int thisPost = 0;  // handler calls during the current post
    int longest = 0;
    void startPost() { thisPost = 0; }
};

// The windows' post-error handler, counting what it is called for.
DataSet::ErrorHandler countingHandler(TDM& dm, Counters& c, int client) {
    return [&dm, &c, client](DataSet& ds, const std::exception& e, ErrorAction& action) {
        c.longest = std::max(c.longest, ++c.thisPost);
        const std::string key = ConstraintKey(e.what());
        if (key == "U_")
            ++c.numberClashes;
        else if (key == "U_CLIENTS")
            ++c.codeClashes;
        else {
            ++c.otherErrors;
            std::cerr << "client " << client << ": " << ds.name << ": database error: " << e.what() << "\n";
        }
        TreatEdited(dm, ds, e, action);
    };
}

Value opDate(int client, int i) {
    const int month = 1 + (client + i) % 12;
    const int day = 1 + i % 28;
    return Value(Timestamp{Date::fromYmd(kYear, month, day), Time::fromHms(8 + i % 10, i % 60, client % 60)});
}

bool waitForStart(const std::string& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 7) {
        std::cerr << "usage: multiuser_client DATABASE CLIENT CLIENTS DOCUMENTS PARTIES START_FILE [START_NUMBER]\n";
        return 2;
    }
    const std::string database = argv[1];
    const int client = std::atoi(argv[2]);
    const int clientCount = std::atoi(argv[3]);
    const int documents = std::atoi(argv[4]);
    const int parties = std::atoi(argv[5]);
    const std::string startFile = argv[6];
    const int64_t startNumber = argc > 7 ? std::atoll(argv[7]) : 0;
    const int directories = argc > 8 ? std::atoi(argv[8]) : 0;
    const int invoiceLines = argc > 9 ? std::atoi(argv[9]) : 0;
    const int voucherLines = argc > 10 ? std::atoi(argv[10]) : 0;
    if (client < 1 || client > clientCount) {
        std::cerr << "multiuser_client: workstation " << client << " of " << clientCount << "?\n";
        return 2;
    }
    // Blocks of one pair of numbers per pair of workstations.
    const int64_t block = 2 * ((clientCount + 1) / 2);
    auto proposed = [&](int i) { return startNumber + block * i + 2 * ((client - 1) / 2); };

    SessionHost host;
    TDM dm(host);
    Counters counters;
    int failures = 0, postedDocuments = 0, postedParties = 0, postedDirectories = 0;
    Query bec, clients;
    std::unique_ptr<TDirectoriesData> repertoires;
    int64_t firstDirectoryNumber = 0;
    std::unique_ptr<TFactureDM> invoices;
    int postedLines = 0, billed = 0;
    std::unique_ptr<TBEDData> disbursements;
    std::unique_ptr<TDataBEC> charges;
    int postedVoucherLines = 0;
    try {
        fb::ConnectParams p;
        p.database = database;
        p.user = "SYSDBA";
        p.password = kPassword;
        dm.CCE().open(p);
        dm.RefreshQuery(dm.Entreprise);  // the code formats

        bec.name = "BEC";
        bec.setConnection(&dm.CCE());
        bec.setSql("SELECT * FROM BEC");
        bec.onPostError = countingHandler(dm, counters, client);
        bec.open();

        clients.name = "CLIENTS";
        clients.tag = kModeAutomaticCode;  // the window computes the codes
        clients.setConnection(&dm.CCE());
        clients.setSql("SELECT * FROM CLIENTS");
        clients.onPostError = countingHandler(dm, counters, client);
        clients.open();

        if (directories > 0) {
            // The working fiscal year, then the directory window's frame.
            dm.Exercices.open();
            dm.Exercices.edit();
            dm.Exercices.fieldByName("EXERCICE").setValue(Value(kYear));
            dm.Exercices.post();
            repertoires = std::make_unique<TDirectoriesData>(dm);
            repertoires->Parent.onPostError = countingHandler(dm, counters, client);
            repertoires->open();
            firstDirectoryNumber = repertoires->NextNumero(kYear, Value(kDirectoryPort), 0);
        }
        if (invoiceLines > 0 || voucherLines > 0) {
            // The administrator, as the windows run for him, in the working fiscal year.
            session().currentUser = 1;
            if (!dm.Exercices.active()) {
                dm.Exercices.open();
                dm.Exercices.edit();
                dm.Exercices.fieldByName("EXERCICE").setValue(Value(kYear));
                dm.Exercices.post();
            }
        }
        if (voucherLines > 0) {
            disbursements = std::make_unique<TBEDData>(dm);
            disbursements->Lines.onPostError = countingHandler(dm, counters, client);
            disbursements->open();
            charges = std::make_unique<TDataBEC>(dm);
            charges->Lines.onPostError = countingHandler(dm, counters, client);
            charges->BEC.onPostError = countingHandler(dm, counters, client);
            charges->open();
            if (!charges->BEC.locate("CODE", Value(7000))) {
                std::cerr << "client " << client << ": no charge voucher 7000\n";
                return 1;
            }
        }
        if (invoiceLines > 0) {
            invoices = std::make_unique<TFactureDM>(dm);
            invoices->Lines.onPostError = countingHandler(dm, counters, client);
            invoices->BL.onPostError = countingHandler(dm, counters, client);
            invoices->open();
            invoices->SetExercice(kYear);
            if (!invoices->BL.locate("CODE", Value(5000 + client))) {
                std::cerr << "client " << client << ": no invoice " << 5000 + client << "\n";
                return 1;
            }
            invoices->OpenDetails();
        }
    } catch (const std::exception& e) {
        std::cerr << "client " << client << ": cannot open the folder: " << e.what() << "\n";
        return 1;
    }

    auto newParty = [&](int i) {
        clients.append();
        clients.fieldByName("CODE").setValue(Value(dm.NextId(10)));
        clients.fieldByName("FRCLT").setValue(Value(1));
        clients.fieldByName("RSOUNOM").setValue(Value("Client " + std::to_string(client) + "-" + std::to_string(i)));
        clients.fieldByName("PRINCIPAL").setValue(Value(dm.CodeTiers(clients)));
    };

    try {
        if (parties > 0) newParty(0);  // its code is computed now, before anyone posts
    } catch (const std::exception& e) {
        std::cerr << "client " << client << ": cannot prepare: " << e.what() << "\n";
        return 1;
    }

    std::cout << "ready" << std::endl;
    if (!waitForStart(startFile)) {
        std::cerr << "client " << client << ": no start signal\n";
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();

    for (int i = 0; i < std::max({documents, parties, directories, invoiceLines, voucherLines}); ++i) {
        if (i < voucherLines) {
            try {
                TBEDData& f = *disbursements;
                f.NewVoucher();
                f.Lines.fieldByName("FACTURE").setValue(Value("P" + std::to_string(client) + "-" + std::to_string(i)));
                f.Lines.fieldByName("FOURNISSEUR").setValue(Value(7001));
                f.Lines.fieldByName("CLIENT").setValue(Value(7003));
                f.Lines.fieldByName("CHARGE").setValue(Value(7002));
                f.Lines.fieldByName("MONTANT").setValue(Value(Decimal(100 * client + i, 0)));
                f.Lines.fieldByName("INFOS").setValue(Value("Poste " + std::to_string(client) + " débours " + std::to_string(i)));
                counters.startPost();
                f.PostParent(0);
                ++postedDocuments;
            } catch (const std::exception& e) {
                std::cerr << "client " << client << ": disbursement voucher " << i << " not posted: " << e.what() << "\n";
                ++failures;
                if (disbursements->Lines.editing()) disbursements->Lines.cancel();
            }
            try {
                TDataBEC& f = *charges;
                f.Lines.last();
                f.setPickedCharge(Value(7002));
                TDataBEC::Entry e;
                e.quantity = Decimal(1 + i % 3, 0);
                e.price = Decimal(1000 * client + i, 2);
                counters.startPost();
                if (f.ConfirmLine(e, 1) == TDataBEC::Confirm::Stored) ++postedVoucherLines;
            } catch (const std::exception& e) {
                std::cerr << "client " << client << ": charge-voucher line " << i << " not posted: " << e.what() << "\n";
                ++failures;
                if (charges->Lines.editing()) charges->Lines.cancel();
            }
        }
        if (i < invoiceLines) {
            try {
                TFactureDM& f = *invoices;
                f.Lines.last();
                TFactureDM::LineEntry e;
                e.service = 601;
                e.rate = Decimal(19, 0);
                e.qte = Decimal(1 + i % 3, 0);
                e.price = Decimal(100 * client + i, 2);
                counters.startPost();
                if (f.ConfirmLine(e) == TFactureDM::Confirm::Posted) ++postedLines;
                if (i == invoiceLines / 2) {
                    const TFactureDM::BillingReport r = f.AddAllDebt();
                    billed += r.billed;
                }
            } catch (const std::exception& e) {
                std::cerr << "client " << client << ": invoice line " << i << " not posted: " << e.what() << "\n";
                ++failures;
                if (invoices->Lines.editing()) invoices->Lines.cancel();
            }
        }
        if (i < documents) {
            try {
                const int64_t number = startNumber > 0 ? proposed(i) : dm.NextNumber(11, kYear, std::nullopt);
                bec.append();
                bec.fieldByName("CODE").setValue(Value(dm.NextId(11)));
                bec.fieldByName("NUMERO").setValue(Value(number));
                bec.fieldByName("OPDATE").setValue(opDate(client, i));
                bec.fieldByName("MEMO").setValue(Value("Poste " + std::to_string(client) + " bon " + std::to_string(i)));
                counters.startPost();
                bec.post();
                if (bec["EXERCICE"].toInt() != kYear) {
                    std::cerr << "client " << client << ": voucher " << i << " has fiscal year "
                              << bec["EXERCICE"].toInt() << "\n";
                    ++failures;
                }
                ++postedDocuments;
            } catch (const std::exception& e) {
                std::cerr << "client " << client << ": voucher " << i << " not posted: " << e.what() << "\n";
                ++failures;
                bec.cancel();
            }
        }
        if (i < directories) {
            try {
                TDirectoriesData& f = *repertoires;
                f.NewDirectory();
                f.Parent.fieldByName("CLIENT").setValue(Value(kDirectoryClient));
                f.Parent.fieldByName("PORT").setValue(Value(kDirectoryPort));
                f.Parent.fieldByName("DESIGNATION")
                    .setValue(Value("Poste " + std::to_string(client) + " répertoire " + std::to_string(i)));
                counters.startPost();
                f.PostParent(i == 0 ? firstDirectoryNumber : 0);
                ++postedDirectories;
            } catch (const std::exception& e) {
                std::cerr << "client " << client << ": directory " << i << " not posted: " << e.what() << "\n";
                ++failures;
                repertoires->Parent.cancel();
            }
        }
        if (i < parties) {
            try {
                if (i > 0) newParty(i);
                counters.startPost();
                clients.post();
                ++postedParties;
            } catch (const std::exception& e) {
                std::cerr << "client " << client << ": party " << i << " not posted: " << e.what() << "\n";
                ++failures;
                clients.cancel();
            }
        }
    }

    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::cout << "summary client=" << client << " documents=" << postedDocuments << " parties=" << postedParties
              << " number_clashes=" << counters.numberClashes << " code_clashes=" << counters.codeClashes
              << " other_errors=" << counters.otherErrors << " failures=" << failures << " longest=" << counters.longest
              << " ms=" << ms << " directories=" << postedDirectories << " invoice_lines=" << postedLines
              << " billed=" << billed << " voucher_lines=" << postedVoucherLines << std::endl;
    bec.close();
    clients.close();
    if (repertoires) repertoires->closeAll();
    if (invoices) invoices->closeAll();
    if (disbursements) disbursements->closeAll();
    if (charges) charges->closeAll();
    dm.CCE().close();
    return failures == 0 ? 0 : 1;
}
