// A folder for the invoice tests: the directory fixture's clients, supplier, ports and charge,
// three services (a percentage discount at 19 %, a per-unit discount at 19 %, one at 9 %),
// a price list value, a cash payment mode subject to stamp duty and a cheque mode, a
// directory of client 101 with three billable vouchers, and a user who is not the
// administrator.
#pragma once

#include "directoryfixture.h"

namespace test::invoices {

using namespace test::directories;

constexpr int kTransit = 601, kHandling = 602, kStorage = 603;  // services
constexpr int kCash = 701, kCheque = 702;                        // payment modes
constexpr int kDirectory = 801;
constexpr int kVoucher1 = 901, kVoucher2 = 902, kVoucher3 = 903;
constexpr int kUser = 2;

inline void setUp(AdminSession& s) {
    directories::setUp(s);
    auto c = s.folder.connect();
    c->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (601, 0, 'TRANS', 'Transit', 19, 0)");
    c->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (602, 0, 'MAN', 'Manutention', 19, 1)");
    c->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (603, 0, 'MAG', 'Magasinage', 9, 0)");
    c->execute("INSERT INTO PRIXPRODUITS (TARIF, PRODUIT, NATURE, VALEUR) VALUES (1, 601, 1, 1000)");
    c->execute("INSERT INTO PRIXPRODUITS (TARIF, PRODUIT, NATURE, VALEUR) VALUES (1, 602, 0, 119)");
    c->execute("INSERT INTO MP (CODE, MPAIEMENT, TIMBRE) VALUES (701, 'Espèces', 1)");
    c->execute("INSERT INTO MP (CODE, MPAIEMENT, TIMBRE) VALUES (702, 'Chèque', 0)");
    addDirectory(*c, kDirectory, 7, 2026, kClient, nav::Value(kAlger));
    addVoucher(*c, kVoucher1, 1, kClient, nav::Value(kDirectory), "FA-1");
    addVoucher(*c, kVoucher2, 2, kClient, nav::Value(kDirectory), "FA-2");
    addVoucher(*c, kVoucher3, 3, kClient, nav::Value(kDirectory), "FA-3");
    c->execute("UPDATE BED SET MONTANT = 200 WHERE CODE = 902");
    c->execute("INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MP, CAISSE) VALUES (2, 'Bernard', 702, 2147483646)");
    for (nav::Query* q : {&s.dm.Produits, &s.dm.MP, &s.dm.TX, &s.dm.Repertoire, &s.dm.Directories, &s.dm.Users})
        s.dm.RefreshQuery(*q);
}

// The session goes on as user 2 with the invoice lock rule `blocageBL` (none: empty) and the
// rights of set V1 `v1`.
inline void becomeUser(AdminSession& s, std::optional<int> blocageBL, uint32_t v1 = 0) {
    auto c = s.folder.connect();
    c->execute("UPDATE COMMERCIAUX SET BLOCAGE_BL = ?, V1 = ? WHERE CODE = 2",
               {blocageBL ? nav::Value(*blocageBL) : nav::Value(), nav::Value(int64_t(int32_t(v1)))});
    nav::session().currentUser = kUser;
    nav::session().V[1] = nav::Flags32{v1};
    s.dm.Agents.setParam("COMMERCIAL", nav::Value(kUser));
    s.dm.RefreshQuery(s.dm.Agents);
}

}  // namespace test::invoices
