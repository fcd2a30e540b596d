// The data module TDM: the connection CCE to the open folder, the shared lists every window
// uses, the session (TestMe, OpenTables, CloseTables), numbering and codes, and the small
// data routines all windows share.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dataset.h"
#include "core/fb.h"
#include "core/folderfile.h"
#include "data/errors.h"
#include "data/session.h"
#include "data/ui.h"

namespace nav {

// Removable drives and the serial numbers of their volumes, in drive order.  A volume that
// cannot be read gives an empty serial.
class DriveProvider {
public:
    virtual ~DriveProvider() = default;
    virtual std::vector<std::string> removableSerials() = 0;
    // Mounted removable volumes: their label (empty when it cannot be read) and their
    // mount point ending with "/", in mount order.
    struct Volume {
        std::string label, root;
    };
    virtual std::vector<Volume> removableVolumes() { return {}; }
};

// Linux: removable block devices (/sys/block/*/removable) and the serial of each of their
// volumes, read from the volume identifier (a FAT or exFAT volume's 32-bit serial, the low
// 32 bits of an NTFS serial), as the signed decimal text of a 32-bit integer.
class SystemDriveProvider : public DriveProvider {
public:
    std::vector<std::string> removableSerials() override;
    std::vector<Volume> removableVolumes() override;
};

// The serial text of a volume identifier as /dev/disk/by-uuid names it ("1234-ABCD",
// "0123456789ABCDEF"); empty when it is not one.
std::string VolumeSerialText(const std::string& uuid);

// The company's format settings of automatic codes (F = 100 * prefix length + digits).
struct CodeFormat {
    int prefix = 0;
    int digits = 0;
    static CodeFormat of(int64_t f) { return {int(f / 100), int(f % 100)}; }
};

class TDM {
public:
    static constexpr int kVersion = kFolderVersion;

    TDM(SessionHost& host, DriveProvider* drives = nullptr);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    SessionHost& host() { return host_; }
    DriveProvider& drives() { return *drives_; }
    fb::Connection& CCE() { return cce_; }
    // Password of SYSDBA for folders reached through a server (a setting; default "plumtiger").
    void setServerPassword(const std::string& p) { password_ = p; }
    // The folder file of the session state, converted for the client library.
    std::string folderFile() const;
    fb::ConnectParams connectParams() const;
    // Opens CCE on the session's folder when it is closed.
    void connect();
    // Opens CCE again on the session's folder; a failure shows the client library's message
    // and answers false.
    bool reconnect();

    // ---- session
    void TestMe();
    void OpenTables();
    void CloseTables();
    // During folder creation: the first fiscal year, passed as the Tag of the company query.
    int creationYear = 0;

    // ---- shared lists, in creation order (the order OpenTables opens them)
    Query TPrix, GC, TX;
    MemTable Imprimante, Exercices, Events;
    Query Agents, Entreprise, MP, Familles;
    MemTable EtatsPaiement;
    Query Produits, Ports, Caisses, FournisseursC, FournisseursD, Fournisseurs, Charges, Repertoire, CX, Directories,
        Users, MyQuery, NextID, Caisse, CB;
    std::vector<DataSet*> components();
    // The lists over CLIENTS are read together at their first use.
    SharedRead thirdPartiesRead;

    // ---- data routines
    void RefreshQuery(DataSet& ds);
    Value QueryValue(const std::string& sql);
    void ExecSql(const std::string& sql);
    // Runs DELETELINES(parent, nature); a failure with a known name raises its French message,
    // another failure is not reported.  The query, when given, is refreshed.
    void DeleteLines(int64_t parent, int nature, DataSet* query = nullptr);
    struct Price {
        Decimal price, discount, factor;
    };
    Price GetPrice(int64_t client, int64_t service, int64_t priceList);
    std::string NomDuCommercial(const Value& code);

    // Code lookups (a null code gives the default).
    int64_t ClientPriceList(const Value& code);
    int64_t ClientState(const Value& code);
    std::string ThirdPartyCode(const Value& code);
    std::string ThirdPartyName(const Value& code);
    Decimal ThirdPartyBalance(const Value& code);
    std::string ServiceCode(const Value& code);
    std::string ServiceLabel(const Value& code);
    std::string CashRegisterName(const Value& code);
    std::string ListLabel(const Value& code);
    std::string ListExtension(const Value& code);
    std::string ChargeCode(const Value& code);
    std::string ChargeLabel(const Value& code);

    // Working fiscal year and dates.
    int fiscalYear();
    Date WorkingDate();
    Date FiscalYearStart();
    Date FiscalYearEnd();
    std::optional<Date> folderStart();
    int decimalsOfPrices();
    int decimalsOfQuantities();

    // ---- numbering and codes
    int64_t NextId(int nature);
    int64_t NextNumber(int nature, int fiscalYear, std::optional<int64_t> subKey);
    bool NumberExists(int nature, int fiscalYear, std::optional<int64_t> subKey, int64_t number);
    std::string CodeTiers(DataSet& thirdParty);
    std::string CodeProduit(DataSet& service);
    std::string CodeCharge(DataSet& charge);
    CodeFormat formatOf(const char* column);  // FORMAT_TIERS, FORMAT_PRODUIT, FORMAT_CHARGE
    std::string InvoiceNumberText(int64_t code);
    std::string CreditNoteNumberText(int64_t code);
    std::string DirectoryNumberText(int64_t code);
    std::string DirectoryNumberPortText(int64_t code);
    // While a custom report is printed or designed with option flag 12 set, directory numbers
    // name the port by its LABEL instead of its EXTENSION.
    bool printingCustomReport = false;

    // The user's report permissions as plain text (IMPRESSIONS converted at session opening).
    const std::string& reportPermissions() const { return permissions_; }
    // Folder of the report catalogue, in the program folder.
    std::string catalogueDir() const;

    // Fixed publisher line of the calculated Version fields.
    static const char* publisherLine();

    // The error handlers' count of unchanged retries (see TreatEdited).
    UnrepairedRetries unrepaired;

private:
    void declareComponents();
    std::string automaticCode(DataSet& ds, const char* table, const char* column, const char* nameField,
                              const std::string& extra, const char* formatColumn);
    // `resultField` of the row of the shared list `q` whose `keyField` is `code`, without moving
    // the list; the list is read again once when the code is not in it.
    Value lookupValue(Query& q, const Value& code, const char* resultField, const char* keyField = "CODE");
    // Number, year and "/Exp" of a directory, and its port (empty when the directory is unknown).
    std::string directoryNumber(int64_t code, Value& port);
    void fixFiscalYear();
    [[noreturn]] void refuseUnusable(const std::string& problem, bool foreign);

    SessionHost& host_;
    std::unique_ptr<DriveProvider> ownDrives_;
    DriveProvider* drives_;
    fb::Connection cce_;
    std::string password_ = "plumtiger";
    std::string permissions_;
};

// The decimal text of a number given as its digits, plus one ("0099" -> "100"); any length.
std::string IncrementDigits(const std::string& digits);

// Texts of document numbers.
std::string NumberText(int64_t number, int suffix);  // "12 345 bis"
std::string SuffixWord(int suffix);                  // "bis", "ter" or ""

}  // namespace nav
