/*
 * Fills a benchmark folder with generated rows. Ports go in first, once, when the folder starts
 * empty. Then come third parties, services, case directories, and invoices with their lines, each
 * table through a Batch of one prepared INSERT, with the rows visited by inScrambledOrder. Every
 * code is computed from a row's index by scrambled, so directories and invoices point at third
 * parties, services and directories by recomputing those codes for the target volume rather than
 * reading them back. setForcedWrites stands apart: it attaches through the Firebird client
 * interface on its own, without the project's connection.
 */
#include "bigfolder.h"

#include <firebird/Interface.h>

#include <cstdio>
#include <vector>

using nav::Date;
using nav::Decimal;
using nav::Timestamp;
using nav::Value;
namespace fb = nav::fb;

namespace bench {

namespace {

// Distinct codes in no visible order: n -> base + n * step mod a prime above every count used.
constexpr int64_t kPrime = 1000003;
// The step is below the prime, so n*step mod kPrime differs for each n in [0, kPrime) and the
// codes stay distinct; all land in [base, base+kPrime).
int64_t scrambled(int64_t n, int64_t step, int64_t base) { return base + (n * step) % kPrime; }

// Example: thirdPartyCode(1) = 1000 + 104729 = 105729, and thirdPartyCode(10) = 1000 + 1047290 mod
// 1000003 = 48287, so a larger index can get a smaller code.
int64_t thirdPartyCode(int64_t k) { return scrambled(k, 104729, 1000); }
int64_t serviceCode(int64_t j) { return scrambled(j, 7877, 1000); }
int64_t directoryCode(int64_t i) { return scrambled(i, 7919, 1000); }
int64_t invoiceCode(int64_t b) { return scrambled(b, 6007, 1000); }
int64_t lineCode(int64_t n) { return scrambled(n, 7901, 1000); }
// Ports stay outside the scrambled range, which ends below 1001003, so port codes never meet any
// of those codes.
int64_t portCode(int p) { return 5000000 + p; }

// Third party k: 7 in 10 are clients, 2 suppliers, 1 both.
int kindOf(int64_t k) { return k % 10 < 7 ? 1 : (k % 10 < 9 ? -1 : 0); }

// The word lists below are cycled through by pick, with different divisors of the row index, so
// neighbouring rows get different combinations.
const char* kForms[] = {"SARL", "EURL", "SPA", "SNC", "Établissements", "Société", "Groupe", "Entreprise"};
const char* kNames[] = {"Benali", "Haddad", "Méditerranée", "Atlas", "Tassili", "Hoggar", "Sahel", "Kabylie",
                        "Djurdjura", "Zéralda", "Numidia", "Cirta", "Tlemcen", "Oasis", "Sud Express", "Littoral",
                        "Bensaïd", "Ouali", "Cherif", "Mansouri", "Amrani", "Belkacem", "Ferhat", "Lounès"};
const char* kTrades[] = {"Import-Export", "Transit et Douane", "Logistique", "Matériaux de construction",
                         "Agroalimentaire", "Pièces détachées", "Textiles", "Produits pharmaceutiques",
                         "Équipements industriels", "Distribution", "Électroménager", "Céramique"};
const char* kServices[] = {"Dédouanement à l'import", "Dédouanement à l'export", "Frais de dossier",
                           "Transport routier", "Manutention portuaire", "Magasinage", "Assurance marchandise",
                           "Établissement D10", "Visite douanière", "Fret maritime", "Fret aérien",
                           "Empotage conteneur", "Dépotage conteneur", "Surestaries", "Honoraires de transit"};
const char* kGoods[] = {"Rond à béton", "Pièces automobiles", "Blé tendre", "Médicaments", "Carreaux de faïence",
                        "Tissu coton", "Huile de tournesol", "Câbles électriques", "Pneumatiques",
                        "Machines-outils", "Papier kraft", "Sucre roux", "Lait en poudre", "Bois de pin"};
const char* kShips[] = {"CMA CGM Tage", "MSC Alger", "Tassili II", "El Djazair", "Nour", "Maersk Oran",
                        "Hoggar", "Bouzegza", "Cap Caxine", "Grimaldi Lazio"};
const char* kPortNames[] = {"Alger",      "Oran",        "Annaba",    "Béjaïa",   "Skikda",     "Mostaganem",
                            "Djen Djen",  "Ghazaouet",   "Ténès",     "Arzew",    "Marseille",  "Valence",
                            "Barcelone",  "Gênes",       "Le Havre",  "Anvers",   "Rotterdam",  "Hambourg",
                            "Istanbul",   "Shanghai",    "Ningbo",    "Busan",    "Dubaï",      "Port-Saïd",
                            "Tanger Med", "Sfax",        "Livourne",  "Sète",     "Algésiras",  "Le Pirée"};

// Returns list[n mod N], so the index wraps around the list. Example: pick(kForms, 10) is
// kForms[2], "SPA". Every index passed in this file is non-negative.
template <size_t N>
const char* pick(const char* (&list)[N], int64_t n) {
    return list[size_t(n % int64_t(N))];
}

// Pads with zeros to at least `width` characters, so digits(42, 7) is "0000042"; a longer number
// keeps all its digits.
std::string digits(int64_t n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(n));
    return buf;
}

// The day is at most 28, so every month gives a valid date. Example: n = 25 gives February 3 at
// 15:25:00 (month 1+25%12, day 1+(25/12)%28, hour 8+25%9, minute 25%60).
Timestamp dayOf(int year, int64_t n) {
    return Timestamp{Date::fromYmd(year, int(1 + n % 12), int(1 + (n / 12) % 28)), nav::Time::fromHms(int(8 + n % 9), int(n % 60), 0)};
}

// Inserts rows with one prepared statement, committing every few thousand rows.
class Batch {
public:
    // Members are built in declaration order, so the statement is prepared before the first write
    // transaction starts on the same connection.
    Batch(fb::Connection& c, const std::string& sql)
        : conn_(c), st_(c, sql), tra_(c, fb::Transaction::Kind::Write) {}
    void add(const std::vector<Value>& row) {
        st_.setParams(row);
        st_.execute(&tra_);
        // Every 5000th row commits and opens a new write transaction, which keeps each transaction
        // to that many rows.
        if (++rows_ % 5000 == 0) {
            tra_.commit();
            tra_ = fb::Transaction(conn_, fb::Transaction::Kind::Write);
        }
    }
    // Commits the rows added since the last multiple of 5000; an inactive transaction is left
    // alone.
    ~Batch() {
        if (tra_.active()) tra_.commit();
    }

private:
    fb::Connection& conn_;
    fb::Statement st_;
    fb::Transaction tra_;
    int rows_ = 0;
};

// Directory i: its fiscal year, direction and port come from i, its number is its rank
// among the directories of the same year, direction and port.
constexpr int kGroups = 5 * 2 * kPorts;
// i mod 600 picks one of 600 combinations: year from its residue mod 5 (2021 to 2025), direction
// from the next factor of 2, port from the rest. Example: i = 617 leaves 17, so the year is 2023,
// export is 1 and the port is 1.
int yearOf(int64_t i) { return 2021 + int(i % kGroups) % 5; }
int exportOf(int64_t i) { return int(i % kGroups) / 5 % 2; }
int portOf(int64_t i) { return int(i % kGroups) / 10; }
// Always returns an index whose last digit is 0 to 6, which kindOf classes as a client. It stays
// below thirdParties once that is 10 or more. Example: i = 10 with 50000 third parties gives (370
// % 5000)*10 + 3 = 3703.
int64_t clientOf(int64_t i, int thirdParties) {
    // A client (kind 1) among the third parties the folder holds.
    const int64_t tens = std::max<int64_t>(1, thirdParties / 10);
    return (i * 37 % tens) * 10 + i % 7;
}

// Rows [from, to) in an order of their own: every step of a prime stride.
template <class F>
void inScrambledOrder(int64_t from, int64_t to, F f) {
    // An empty or reversed range does nothing, so growing to a volume no larger than the current
    // one adds no rows of that table.
    const int64_t n = to - from;
    if (n <= 0) return;
    // While the stride stays 7919, a prime that does not divide n, k*stride mod n takes each value
    // in [0, n) once. Example: n = 10 visits 0, 9, 8, and so on.
    int64_t stride = 7919;
    while (n % stride == 0) stride += 2;
    for (int64_t k = 0; k < n; ++k) f(from + (k * stride) % n);
}

}  // namespace

// Attaches with a parameter block that sets the database's forced-writes mode, then detaches at
// once; the attachment is opened only to apply that setting.
void setForcedWrites(const std::string& folder, bool on) {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* st = master->getStatus();
    Firebird::ThrowStatusWrapper status(st);
    try {
        Firebird::IXpbBuilder* dpb =
            master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertInt(&status, isc_dpb_force_write, on ? 1 : 0);
        Firebird::IProvider* prov = master->getDispatcher();
        Firebird::IAttachment* att =
            prov->attachDatabase(&status, folder.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        dpb->dispose();
        prov->release();
        att->detach(&status);
    } catch (const Firebird::FbException& e) {
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "forced writes of %s not changed: %s\n", folder.c_str(), text);
    }
    st->dispose();
}

// The fractional part is dropped: scale 0.1 gives 5000, 2000, 10000 and 4000, and linesPerInvoice
// keeps its default of 5.
Volumes Volumes::office(double scale) {
    Volumes v;
    v.thirdParties = int(50000 * scale);
    v.services = int(20000 * scale);
    v.directories = int(100000 * scale);
    v.invoices = int(40000 * scale);
    return v;
}

void growFolder(fb::Connection& c, const Volumes& from, const Volumes& to) {
    // Ports are made only for a folder with no third parties and no directories, so growing again
    // never inserts duplicate port codes.
    if (from.thirdParties == 0 && from.directories == 0) {
        Batch ports(c, "INSERT INTO GC (CODE, NATURE, LABEL, EXTENSION) VALUES (?, 37, ?, ?)");
        // kPortNames has 30 names, so ports 30 to 59 reuse them with the suffix " 2". Port 30 is
        // "Alger 2" with label "DZ030".
        for (int p = 0; p < kPorts; ++p)
            ports.add({Value(portCode(p)), Value("DZ" + digits(p, 3)),
                       Value(std::string(pick(kPortNames, p)) + (p < 30 ? "" : " " + digits(p / 30 + 1, 1)))});
    }
    {
        // The SQL has eleven placeholders plus PRIX fixed at 1; the row below supplies eleven
        // values in the same column order.
        Batch b(c,
                "INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, ADRESSE, NRC, PRIX, ETAT, DEBOUR, CHARGE, "
                "MOUVEMENT, BIRTHDATE) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)");
        inScrambledOrder(from.thirdParties, to.thirdParties, [&](int64_t k) {
            const int kind = kindOf(k);
            const std::string name = std::string(pick(kForms, k)) + " " + pick(kNames, k / 8) + " " +
                                     pick(kTrades, k / 3) + (k % 4 == 0 ? " & Fils" : "") + " " + std::to_string(k);
            // The principal code starts with C, F or M according to the kind; MOUVEMENT is in
            // cents and ranges from -50000.00 to 149999.99.
            b.add({Value(thirdPartyCode(k)), Value(kind),
                   Value(std::string(kind == 1 ? "C" : kind == -1 ? "F" : "M") + digits(k, 7)), Value(name),
                   Value(std::to_string(1 + k % 120) + ", rue " + pick(kNames, k / 5) + ", " + pick(kPortNames, k % 10)),
                   Value("16/00-" + digits(k % 9999991, 7) + " B 12"), Value(int(k % 50 == 0)), Value(int(k % 3 == 0)),
                   Value(int(k % 5 == 0)), Value(Decimal((k * 7919) % 20000000 - 5000000, 2)),
                   Value(dayOf(1960 + int(k % 40), k))});
        });
    }
    {
        // TVA is a scale-4 decimal: 190000 is 19 and 90000 is 9, alternating with 0 by j mod 3.
        Batch b(c,
                "INSERT INTO PRODUITS (CODE, NATURE, REF, D, REF_O, FAMILLE, ETAT, TREMISE, TVA) "
                "VALUES (?, ?, ?, ?, ?, 2147483647, 0, 0, ?)");
        inScrambledOrder(from.services, to.services, [&](int64_t j) {
            b.add({Value(serviceCode(j)), Value(int(j % 10 == 9)), Value("PRE" + digits(j, 6)),
                   Value(std::string(pick(kServices, j)) + " - " + pick(kGoods, j / 15) + " " + std::to_string(j)),
                   Value("R" + digits(j * 7 % 1000000, 6)), Value(Decimal(j % 3 == 0 ? 0 : j % 3 == 1 ? 190000 : 90000, 4))});
        });
    }
    {
        Batch b(c,
                "INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, PORT, UNIK, CLIENT, OPDATE, FOURNISSEUR, "
                "DESIGNATION, PV, UM, MONTANT, D10, BL, SHIP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'KG', ?, ?, ?, ?)");
        // PORT and UNIK both get the port code, and the client is computed against the target
        // volume so that it names a third party present after growth.
        inScrambledOrder(from.directories, to.directories, [&](int64_t i) {
            const int64_t port = portCode(portOf(i));
            b.add({Value(directoryCode(i)), Value(i / kGroups + 1), Value(yearOf(i)), Value(exportOf(i)), Value(port),
                   Value(port), Value(thirdPartyCode(clientOf(i, to.thirdParties))), Value(dayOf(yearOf(i), i)),
                   Value(std::string(pick(kForms, i / 3)) + " " + pick(kNames, i)),
                   Value(std::string(pick(kGoods, i)) + ", " + std::to_string(1 + i % 40) + " colis"),
                   Value(std::to_string(100 + i % 25000)), Value(Decimal(i * 1237 % 100000000, 2)),
                   Value("D10-" + digits(i, 8)), Value("BL" + digits(i * 13 % 100000000, 8)), Value(pick(kShips, i))});
        });
    }
    {
        // The invoice and line batches run side by side on one connection, each committing in its
        // own write transactions.
        Batch bl(c,
                 "INSERT INTO BL (CODE, NUMERO, SUFFIXE, EXERCICE, REPERTOIRE, COMMERCIAL, CLIENT, OPDATE, NBC, MHT, "
                 "MTVA, DEBOURS, PRIX, INFOS) VALUES (?, ?, 0, ?, ?, 1, ?, ?, ?, ?, ?, ?, 1, ?)");
        Batch lines(c,
                    "INSERT INTO DETAILBL (NAUTO, BL, ITEM, PRODUIT, QTE, PUHT, TVA, REMISE, TREMISE, RL, DOCUMENT, "
                    "INFOS) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, ?)");
        inScrambledOrder(from.invoices, to.invoices, [&](int64_t n) {
            // Even-indexed directories are taken, wrapping at the target count. The invoice year
            // comes from that directory, so the two always agree.
            const int64_t d = 2 * n % std::max(1, to.directories);
            const int year = yearOf(d);
            bl.add({Value(invoiceCode(n)), Value(n + 1), Value(year), Value(directoryCode(d)),
                    Value(thirdPartyCode(clientOf(d, to.thirdParties))), Value(dayOf(year, n)),
                    Value("BC-" + digits(n, 6)), Value(Decimal(n * 4219 % 50000000, 2)),
                    Value(Decimal(n * 4219 % 50000000 * 19 / 100, 2)), Value(Decimal(n * 977 % 10000000, 2)),
                    Value(std::string("Facture du dossier ") + std::to_string(d))});
            // Line numbers n*linesPerInvoice + l are unique across all invoices, so lineCode gives
            // each line a code of its own; VAT is 19 on every line.
            for (int l = 0; l < to.linesPerInvoice; ++l) {
                const int64_t j = (n * 13 + l) % std::max(1, to.services);
                lines.add({Value(lineCode(n * to.linesPerInvoice + l)), Value(invoiceCode(n)), Value(l + 1),
                           Value(serviceCode(j)), Value(Decimal(1 + (n + l) % 20, 0)),
                           Value(Decimal((n * 31 + l * 977) % 5000000, 2)), Value(Decimal(190000, 4)),
                           Value(std::string(pick(kServices, j)))});
            }
        });
    }
}

}  // namespace bench
