// The ledger invariant: after a seeded random sequence of operations done through the
// program's own data frames, every total and balance the folder database keeps equals what
// docs/ledger.md says it is, recomputed here from the rows it comes from.
//
// Each document adds a function that registers its operations (a name, a weight and what it
// does with the random source) and its checks (a name and what finds the rows that disagree with
// the formula: none means the check holds), and calls it from `initTestCase`.
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <random>

#include "core/fb.h"
#include "core/ledger.h"
#include "data/errors.h"
#include "directories/partners_data.h"
#include "parties/tiers_data.h"
#include "sales/facture_data.h"
#include "vouchers/bec_data.h"
#include "vouchers/bed_data.h"
#include "sales/rl_data.h"
#include "testsession.h"

using namespace nav;

namespace {

// Declared ahead so that Operation and Check can hold functions taking a Ledger& before its
// members are known.
struct Ledger;

// One kind of random step. weight is its relative chance in randomSequences' draw: with a total
// weight of 100, an operation of weight 5 runs on about one step in twenty. name is shown when the
// step fails.
struct Operation {
    const char* name;
    int weight;
    std::function<void(Ledger&)> run;
};

// A formula to verify once all steps have run. name heads the failure message, followed by the
// first broken row.
struct Check {
    const char* name;
    // The rows that break the formula, each described as text; none when it holds.
    std::function<std::vector<std::string>(Ledger&)> broken;
};

// A session over a fresh folder and the random source of one sequence.
struct Ledger {
    // The generator is seeded once per sequence. On one build the same seed gives the same picks,
    // so a failing seed replays the same operations on a fresh folder.
    explicit Ledger(uint64_t seed) : rng(seed) {}
    test::AdminSession session;
    std::mt19937_64 rng;
    // Both bounds are included: pick(0, 1) is a coin and pick(0, 3) == 0 has one chance in four.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // An amount in units of 1/100, from lo to hi.
    Decimal amount(int64_t lo, int64_t hi) { return Decimal(std::uniform_int_distribution<int64_t>(lo, hi)(rng), 2); }
    // The data frames the operations work through, each made on first use with the data module
    // and `args` (gone before the session).
    template <class F, class... A>
    F& frame(const std::string& key, A&&... args) {
        // operator[] makes an empty entry the first time a key is asked for, which the next line
        // fills. A key must always be asked for with the same F, because static_cast trusts that
        // the stored object has that type.
        auto& f = frames[key];
        // args are used only when the frame is made. Later calls get the first frame whatever args
        // they pass, which is why thirdParties gives each tag its own key.
        if (!f) f = std::make_shared<F>(session.dm, std::forward<A>(args)...);
        return *static_cast<F*>(f.get());
    }
    // The deleter of the original type travels with each shared_ptr<void>, so each frame is
    // destroyed as what it is. Being declared after session, the map is destroyed before it;
    // moving it above session would destroy frames after their data module.
    std::map<std::string, std::shared_ptr<void>> frames;
    // Drops the data frames (the next operations make them again); the marks of references
    // made once stay.
    void resetFrames() {
        // The "charges" entry holds an int marker for ensureCharges, not a frame. Erasing it would
        // make the next voucher operation insert the three charges again. erase returns the
        // following iterator, so the loop goes on from there.
        for (auto it = frames.begin(); it != frames.end();)
            it = it->first == "charges" ? std::next(it) : frames.erase(it);
    }
};

// A function-local static holds the registered operations. initTestCase fills it once, and every
// seed's sequence then draws from the same list in the same order.
std::vector<Operation>& operations() {
    static std::vector<Operation> ops;
    return ops;
}

// Same arrangement as operations(): filled once in initTestCase and run after every sequence.
std::vector<Check>& checks() {
    static std::vector<Check> c;
    return c;
}

// The rows of a query that breaks a formula, as text.
[[maybe_unused]] std::vector<std::string> brokenRows(Ledger& l, const std::string& sql) {
    // Runs the query on the data module's connection. Each row it returns is one row that
    // disagrees with the formula.
    std::vector<std::string> out;
    // Each returned row becomes one line of text for the failure message.
    for (const auto& row : l.session.dm.CCE().queryRows(sql)) {
        std::string t;
        // The separator goes only between values: a row (12, 3.5, null) reads "12 | 3.5 | "
        // followed by the null's text.
        for (const Value& v : row) t += (t.empty() ? "" : " | ") + v.toText();
        out.push_back(t);
    }
    return out;
}

// ---- opening balances of third parties (CLIENTS.MOUVEMENT)

// The client list (tag 0) or the supplier list (tag 1), open.
TData_Tiers& thirdParties(Ledger& l, int tag) {
    // The tag is passed to TData_Tiers' constructor, and each tag has its own frames key. The list
    // is opened only when inactive, so a reused frame keeps its position and data until
    // resetFrames drops it.
    TData_Tiers& f = l.frame<TData_Tiers>(tag == 0 ? "clients" : "suppliers", tag);
    if (!f.Tiers.active()) f.OpenTiers();
    return f;
}

// A random third party of a list made current, with its opening balance open; false when the
// list is empty.
bool someThirdParty(Ledger& l, TData_Tiers*& f) {
    // One of the two lists is chosen at random, so a third party that is both client and supplier
    // can be reached through either.
    f = &thirdParties(l, l.pick(0, 1));
    if (f->Tiers.isEmpty()) return false;
    // The row is picked by index over the whole list; recordCount() - 1 is safe because the list
    // was just checked to be non-empty.
    f->Tiers.moveTo(l.pick(0, f->Tiers.recordCount() - 1));
    // Opens the balance of the row just made current, so OldBalance belongs to that third party.
    f->OpenSolde(f->Tiers["CODE"]);
    return true;
}

// A random row of that opening balance made current; false when there is none.
bool someBalanceRow(Ledger& l, TData_Tiers*& f) {
    // someThirdParty runs first through the short-circuit, so OldBalance is always the balance of
    // the third party it just picked.
    if (!someThirdParty(l, f) || f->OldBalance.isEmpty()) return false;
    f->OldBalance.moveTo(l.pick(0, f->OldBalance.recordCount() - 1));
    return true;
}

// Weights: 2, 5, 4, 2, 2, 1 and 1, so inserts of balance rows are the most frequent step here.
void registerOpeningBalances() {
    // Names draw a number from 1 to 1 000 000, so two third parties may share a name. Nothing here
    // relies on names being distinct.
    operations().push_back({"third party: new", 2, [](Ledger& l) {
                                TData_Tiers& f = thirdParties(l, l.pick(0, 1));
                                f.InsertTiers();
                                f.Tiers.fieldByName("RSOUNOM").setValue("Tiers " + std::to_string(l.pick(1, 1000000)));
                                // Some are both client and supplier: one balance for both sides.
                                if (l.pick(0, 3) == 0) f.Tiers.fieldByName("FRCLT").setValue(0);
                                // Posts through the frame, so the third party goes through the
                                // same path as one typed in its window.
                                f.Tiers.post();
                            }});
    // In units of 1/100, -50000 to 5000000 is -500.00 to 50 000.00, so some opening balances are
    // negative.
    operations().push_back({"opening balance: insert", 5, [](Ledger& l) {
                                TData_Tiers* f;
                                if (!someThirdParty(l, f)) return;
                                f->OldBalance.append();
                                // The amount is wrapped in a Value from the Decimal, so it keeps
                                // its two places.
                                f->OldBalance.fieldByName("MONTANT").setValue(Value(l.amount(-50000, 5000000)));
                                f->OldBalance.fieldByName("INFOS").setValue("Facture impayée");
                                f->OldBalance.post();
                            }});
    // The new amount is never negative (0 to 50 000.00), unlike inserted rows.
    operations().push_back({"opening balance: change the amount", 4, [](Ledger& l) {
                                TData_Tiers* f;
                                if (!someBalanceRow(l, f)) return;
                                f->OldBalance.edit();
                                f->OldBalance.fieldByName("MONTANT").setValue(Value(l.amount(0, 5000000)));
                                f->OldBalance.post();
                            }});
    // Goes through the frame's own deletion rather than a bare delete on the dataset.
    operations().push_back({"opening balance: delete", 2, [](Ledger& l) {
                                TData_Tiers* f;
                                if (someBalanceRow(l, f)) f->DeleteOldBalance();
                            }});
    // The new owner is read with valueAt from a random row of the same list without moving the
    // cursor. It may be the row's own third party.
    operations().push_back({"opening balance: another third party", 2, [](Ledger& l) {
                                TData_Tiers* f;
                                if (!someBalanceRow(l, f)) return;
                                // Reads the CODE column by its index in the current list.
                                const Value other = f->Tiers.valueAt(l.pick(0, f->Tiers.recordCount() - 1),
                                                                     f->Tiers.fieldByName("CODE").index());
                                f->OldBalance.edit();
                                f->OldBalance.fieldByName("TIERS").setValue(other);
                                f->OldBalance.post();
                            }});
    // Negating NATURE swaps the side: 1 becomes -1 and -1 becomes 1.
    operations().push_back({"opening balance: the other nature", 1, [](Ledger& l) {
                                TData_Tiers* f;
                                if (!someBalanceRow(l, f)) return;
                                f->OldBalance.edit();
                                // The current value is read before the edit writes over it.
                                f->OldBalance.fieldByName("NATURE").setValue(-f->OldBalance["NATURE"].toInt());
                                f->OldBalance.post();
                            }});
    // Deletion of a third party that documents still name is refused. That outcome is expected,
    // and the edit left open by the refusal is cancelled so the next step starts from browse
    // state.
    operations().push_back({"third party: delete", 1, [](Ledger& l) {
                                TData_Tiers* f;
                                if (!someThirdParty(l, f)) return;
                                try {
                                    // May throw DbMessage, handled just below.
                                    f->DeleteTiers();
                                } catch (const DbMessage&) {
                                    // Named by invoices or vouchers: the database keeps it
                                    // (TIERS_UTILISE), and its balance with it.
                                    if (f->Tiers.editing()) f->Tiers.cancel();
                                }
                            }});
}

// ---- opening balances of other parties (CLIENTS.MOUVEMENT, FRCLT 4)

// The other parties, open; a random one made current with its opening balance open, or false
// when there is none.
bool somePartner(Ledger& l, TDataPartner*& f) {
    // All partners share one frame under the key "partners", opened once and kept until
    // resetFrames.
    f = &l.frame<TDataPartner>("partners");
    if (!f->Tiers.active()) f->open();
    if (f->Tiers.isEmpty()) return false;
    f->Tiers.moveTo(l.pick(0, f->Tiers.recordCount() - 1));
    // Opens the balance of the partner just made current, so Balance belongs to it.
    f->OpenBalance();
    return true;
}

void registerPartnerBalances() {
    // somePartner is called only so that the frame exists and is open. Its false result on an
    // empty list is ignored, since the new partner is what fills the list.
    operations().push_back({"other party: new", 1, [](Ledger& l) {
                                TDataPartner* f;
                                somePartner(l, f);
                                f->NewPartner();
                                f->Tiers.fieldByName("RSOUNOM").setValue("Associé " + std::to_string(l.pick(1, 1000000)));
                                f->Tiers.post();
                            }});
    // Same range as third-party balances: -500.00 to 50 000.00.
    operations().push_back({"other party: opening balance line", 3, [](Ledger& l) {
                                TDataPartner* f;
                                if (!somePartner(l, f)) return;
                                f->Balance.append();
                                f->Balance.fieldByName("MONTANT").setValue(Value(l.amount(-50000, 5000000)));
                                f->Balance.post();
                            }});
    // After a random line is chosen, a coin decides between deleting it and giving it a new amount
    // from 0 to 50 000.00.
    operations().push_back({"other party: change or delete a line", 2, [](Ledger& l) {
                                TDataPartner* f;
                                if (!somePartner(l, f) || f->Balance.isEmpty()) return;
                                f->Balance.moveTo(l.pick(0, f->Balance.recordCount() - 1));
                                if (l.pick(0, 1) == 0) {
                                    f->DeleteBalanceLine();
                                    return;
                                }
                                f->Balance.edit();
                                f->Balance.fieldByName("MONTANT").setValue(Value(l.amount(0, 5000000)));
                                f->Balance.post();
                            }});
    // A partner named by a withdrawal or contribution is kept by the database, and the edit is
    // cancelled so the next step starts from browse state.
    operations().push_back({"other party: delete", 1, [](Ledger& l) {
                                TDataPartner* f;
                                if (!somePartner(l, f)) return;
                                try {
                                    f->DeletePartner();
                                } catch (const DbMessage&) {
                                    // Named by a withdrawal or a contribution: the database keeps
                                    // it (TIERS_UTILISE).
                                    if (f->Tiers.editing()) f->Tiers.cancel();
                                }
                            }});
}

// ---- sales invoices (BL totals from DETAILBL and BED; CLIENTS.MOUVEMENT)

constexpr int64_t kEntry = 2147483647;

// The services, payment modes and directories the invoices use, made once per folder.
void invoiceReferences(Ledger& l) {
    // The existence of service 6001 marks the whole set as made, so every later call returns at
    // once. The fixed codes from 6001 to 6401 let operations name these rows directly.
    auto& c = l.session.dm.CCE();
    if (c.queryValue("SELECT COUNT(*) FROM PRODUITS WHERE CODE = 6001").toInt() > 0) return;
    // Services with VAT rates 19, 9 and 0. P2 has TREMISE 1, which the totals check reads as a
    // discount per unit multiplied by the quantity; the other two use a percentage.
    c.execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (6001, 0, 'P1', 'Transit', 19, 0)");
    c.execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (6002, 0, 'P2', 'Manutention', 9, 1)");
    c.execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA, TREMISE) VALUES (6003, 0, 'P3', 'Frais', 0, 0)");
    // Cash (TIMBRE 1) is the mode the stamp-duty check charges. The transfer mode carries none.
    c.execute("INSERT INTO MP (CODE, MPAIEMENT, TIMBRE) VALUES (7001, 'Espèces', 1)");
    c.execute("INSERT INTO MP (CODE, MPAIEMENT, TIMBRE) VALUES (7002, 'Virement', 0)");
    // FRCLT 1 marks the two clients and -1 the supplier, matching the FRCLT lists the treasury
    // operations query.
    c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (6101, 1, 'CL-A', 'Client A')");
    c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (6102, 1, 'CL-B', 'Client B')");
    c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (6201, -1, 'FR-A', 'Fournisseur A')");
    // The charge every inserted voucher names.
    c.execute("INSERT INTO CHARGES (CODE, REF, D, TVA) VALUES (6301, 'CH', 'Charge', 0)");
    // Directories 6401 and 6402 are numbered 1 and 2 in fiscal year 2026 and belong to clients
    // 6101 and 6102 in turn. This is the pairing that invoices and credit notes follow.
    for (int k = 0; k < 2; ++k)
        c.execute("INSERT INTO REPERTOIRE (CODE, NUMERO, EXERCICE, EXPORT, CLIENT, OPDATE) VALUES (?, ?, 2026, 0, ?, '2026-02-01')",
                  {Value(6401 + k), Value(1 + k), Value(6101 + k)});
    // The rows were inserted by plain SQL, so the data module's cached lists are reloaded for the
    // frames to see them.
    for (Query* q : {&l.session.dm.Produits, &l.session.dm.TX, &l.session.dm.MP, &l.session.dm.Directories})
        l.session.dm.RefreshQuery(*q);
}

// Also makes sure the reference rows exist, so the first invoice operation of a sequence can name
// them.
TFactureDM& invoices(Ledger& l) {
    invoiceReferences(l);
    TFactureDM& f = l.frame<TFactureDM>("invoices");
    // The fiscal year is set only on the first opening; a reused frame keeps its setting.
    if (!f.Ready) {
        f.open();
        // Uses the session's fiscal year so the frame works on the same year as the folder's
        // session.
        f.SetExercice(l.session.dm.fiscalYear());
    }
    return f;
}

// A random invoice made current with its lines, or false when there is none.
bool someInvoice(Ledger& l, TFactureDM*& f) {
    // Shares the same frame as invoices, so an invoice made by one step is seen by the next.
    f = &invoices(l);
    if (f->BL.isEmpty()) return false;
    f->BL.moveTo(l.pick(0, f->BL.recordCount() - 1));
    // Loads the lines of the invoice just made current, so Lines and Pieces belong to it.
    f->OpenDetails();
    return true;
}

// The current invoice has lines taken back by credit notes (they keep their amounts and the
// invoice stays).
bool credited(Ledger& l, TFactureDM* f) {
    // DETAILBL.RL holds the quantity that credit notes took back from a line, as the DETAILBL.RL
    // check below states. One line with a non-zero value marks the whole invoice as credited.
    return l.session.dm.CCE()
               .queryValue("SELECT COUNT(*) FROM DETAILBL WHERE (BL = ?) AND (RL <> 0)", {f->BL["CODE"]})
               .toInt() > 0;
}

// Two decimal places, so 0 to 500000 is 0.00 to 5000.00.
Decimal dec2(Ledger& l, int64_t lo, int64_t hi) { return l.amount(lo, hi); }

// Each operation is registered with its name, weight and action; the checks at the end recompute
// what the folder stores.
void registerInvoices() {
    // The client is 6101 or 6102. Half the invoices name that client's own directory (6401 + 0 or
    // 1), never another client's, and the mode is cash or transfer at random.
    operations().push_back({"invoice: new", 3, [](Ledger& l) {
                                TFactureDM& f = invoices(l);
                                const int client = 6101 + l.pick(0, 1);
                                f.NewInvoice();
                                f.BL.fieldByName("CLIENT").setValue(Value(client));
                                if (l.pick(0, 1) == 0) f.BL.fieldByName("REPERTOIRE").setValue(Value(6401 + (client - 6101)));
                                f.BL.fieldByName("MP").setValue(Value(l.pick(0, 1) == 0 ? 7001 : 7002));
                                f.PostFacture(0, 0);
                            }});
    // Lines.last() goes to the last row, which the change and delete operations leave out: that
    // row is where a new line is typed. PX is positioned on the service so that its discount kind
    // and VAT rate are copied into the entry.
    operations().push_back({"invoice: a service line", 8, [](Ledger& l) {
                                TFactureDM* f;
                                if (!someInvoice(l, f)) return;
                                f->Lines.last();
                                const int service = 6001 + l.pick(0, 2);
                                f->PX.locate("CODE", Value(service));
                                TFactureDM::LineEntry e;
                                e.service = service;
                                e.discountKind = int(f->PX["TREMISE"].toInt());
                                e.rate = f->PX["TVA"].toDecimal();
                                // Quantities are in thousandths, so 1 to 4000 is 0.001 to 4.000.
                                e.qte = Decimal(l.pick(1, 4000), 3);          // 0.001 to 4
                                e.price = dec2(l, 0, 500000);                  // 0 to 5000.00
                                // A zero price is raised to 0.01, so no line is entered at a zero
                                // price.
                                if (e.price == Decimal(0, 2)) e.price = Decimal(1, 2);
                                // A per-unit discount (kind 1) stays 0. A percentage discount is a
                                // whole number from 0 to 30.
                                e.discount = e.discountKind == 1 ? Decimal(0, 2) : Decimal(l.pick(0, 30), 0);
                                // One line in four is entered with the price including taxes.
                                e.ttc = l.pick(0, 3) == 0;
                                f->ConfirmLine(e);
                            }});
    // Needs at least one real row besides the last. Credited invoices are left alone because their
    // lines keep their amounts. Rows with PRODUIT 0, which the totals check leaves out, are not
    // changed. New values: quantity 0.01 to 90.00, price 0.01 to 2000.00, percentage up to 50.
    operations().push_back({"invoice: change a line", 4, [](Ledger& l) {
                                TFactureDM* f;
                                if (!someInvoice(l, f) || f->Lines.recordCount() < 2 || credited(l, f)) return;
                                f->Lines.moveTo(l.pick(0, f->Lines.recordCount() - 2));
                                if (f->Lines["PRODUIT"].toInt() == 0) return;
                                TFactureDM::LineEntry e;
                                e.qte = Decimal(l.pick(1, 9000), 2);
                                e.price = dec2(l, 1, 200000);
                                e.discount = f->Lines["TREMISE"].toInt() == 1 ? Decimal(0, 0) : Decimal(l.pick(0, 50), 0);
                                e.rate = f->Lines["TVA"].toDecimal();
                                f->ConfirmLine(e);
                            }});
    // Inserts a comment line on the current invoice.
    operations().push_back({"invoice: a comment", 1, [](Ledger& l) {
                                TFactureDM* f;
                                if (someInvoice(l, f)) f->InsertComment("Commentaire " + std::to_string(l.pick(1, 99)));
                            }});
    // Picks among the rows before the last, so the typed row is never deleted. Credited invoices
    // are skipped.
    operations().push_back({"invoice: delete a line", 2, [](Ledger& l) {
                                TFactureDM* f;
                                if (!someInvoice(l, f) || f->Lines.recordCount() < 2 || credited(l, f)) return;
                                f->Lines.moveTo(l.pick(0, f->Lines.recordCount() - 2));
                                f->DeleteLine();
                            }});
    // The discount is 0 to 40% of MHT, cut to cents. For MHT 1234.56 (123456 units) and a pick of
    // 25, 123456 × 25 / 100 = 30864, that is 308.64.
    operations().push_back({"invoice: the invoice discount", 2, [](Ledger& l) {
                                TFactureDM* f;
                                if (!someInvoice(l, f) || !f->CanAffecterRemise() || credited(l, f)) return;
                                const Decimal mht = f->BL["MHT"].toDecimal();
                                // Below MHT (a per-unit discount line gets its share too).
                                f->AffecterRemise(Decimal(mht.rescaled(2).units * l.pick(0, 40) / 100, 2));
                            }});
    // Flips NOTVA between 0 and 1, picks cash or transfer, or sets a withholding rate from 0 to
    // 10. The stamp check reads TAUXRG as a percentage.
    operations().push_back({"invoice: VAT, payment mode, withholding", 2, [](Ledger& l) {
                                TFactureDM* f;
                                if (!someInvoice(l, f)) return;
                                f->BL.edit();
                                switch (l.pick(0, 2)) {
                                    case 0: f->BL.fieldByName("NOTVA").setValue(Value(1 - f->BL["NOTVA"].toInt())); break;
                                    case 1: f->BL.fieldByName("MP").setValue(Value(l.pick(0, 1) == 0 ? 7001 : 7002)); break;
                                    default: f->BL.fieldByName("TAUXRG").setValue(Value(Decimal(l.pick(0, 10), 0))); break;
                                }
                                f->PostFacture();
                            }});
    // The voucher is written by SQL with no DOCUMENT, so it waits to be billed. The supplier
    // invoice number 'F' followed by one more than the highest code stays distinct for supplier
    // 6201. The amount runs from 1.00 to 9000.00.
    operations().push_back({"voucher: new, for a directory's client", 3, [](Ledger& l) {
                                invoiceReferences(l);
                                const int k = l.pick(0, 1);
                                // A supplier invoice number of its own: one supplier's vouchers
                                // never share one (BED_FACTURE).
                                l.session.dm.CCE().execute(
                                    "INSERT INTO BED (NUMERO, OPDATE, FACTURE, FOURNISSEUR, CLIENT, REPERTOIRE, CHARGE, MONTANT) "
                                    "VALUES (0, '2026-03-01', 'F' || (SELECT COALESCE(MAX(CODE), 0) + 1 FROM BED), 6201, ?, ?, "
                                    "6301, ?)",
                                    {Value(6101 + k), Value(6401 + k), Value(l.amount(100, 900000))});
                            }});
    // One time in three every voucher is billed at once. Otherwise a random piece with NATURE 1 is
    // added to the invoice, and any other piece is removed from it.
    operations().push_back({"invoice: bill a voucher, or all", 3, [](Ledger& l) {
                                TFactureDM* f;
                                if (!someInvoice(l, f) || f->Pieces.isEmpty()) return;
                                if (l.pick(0, 2) == 0) {
                                    f->AddAllDebt();
                                    return;
                                }
                                f->Pieces.moveTo(l.pick(0, f->Pieces.recordCount() - 1));
                                if (f->Pieces["NATURE"].toInt() == 1) f->AddPiece();
                                else f->DeletePiece();
                            }});
    // The amount is changed by plain SQL, bypassing every frame. The BL totals check compares
    // DEBOURS with the sum over BED, so the change has to reach a billed invoice through the
    // database itself.
    operations().push_back({"voucher: amount changed", 2, [](Ledger& l) {
                                invoiceReferences(l);
                                // (A voucher a credit note took keeps its amount: BED_AVOIR.)
                                auto rows = l.session.dm.CCE().queryRows("SELECT CODE FROM BED WHERE RL IS NULL");
                                if (rows.empty()) return;
                                const Value code = rows[size_t(l.pick(0, int(rows.size()) - 1))][0];
                                l.session.dm.CCE().execute("UPDATE BED SET MONTANT = ? WHERE CODE = ?",
                                                           {Value(l.amount(100, 900000)), code});
                            }});
    // The directory is cleared because each directory belongs to one client, and the new client
    // would not own it.
    operations().push_back({"invoice: another client", 1, [](Ledger& l) {
                                TFactureDM* f;
                                if (!someInvoice(l, f) || !f->ClientChangeable()) return;
                                f->BL.edit();
                                f->BL.fieldByName("CLIENT").setValue(Value(f->BL["CLIENT"].toInt() == 6101 ? 6102 : 6101));
                                f->BL.fieldByName("REPERTOIRE").setValue(Value());
                                f->PostFacture();
                            }});
    // Credited invoices are never deleted here.
    operations().push_back({"invoice: delete", 1, [](Ledger& l) {
                                TFactureDM* f;
                                if (someInvoice(l, f) && !credited(l, f)) f->DeleteInvoice();
                            }});
    // Recomputes each invoice from its lines. LM is QTE × PUHT rounded to DECPRIX. The discount is
    // per unit times quantity, or a percentage of LM. VAT is rounded per line, then summed. The
    // last row and PRODUIT 0 rows are left out, and NOTVA = 1 expects no VAT. With QTE 2, PUHT
    // 10.005, DECPRIX 2, 10% and VAT 19: LM 20.01, discount 2.00, VAT 3.42.
    checks().push_back({"BL totals follow their lines and vouchers", [](Ledger& l) {
                            return brokenRows(
                                l, "SELECT B.CODE, B.MHT, COALESCE(X.MHT, 0), B.REMISE, COALESCE(X.REMISE, 0), B.MTVA,\n"
                                   "       COALESCE(X.MTVA, 0), B.DEBOURS, COALESCE(V.DEBOURS, 0)\n"
                                   "FROM BL B\n"
                                   "LEFT JOIN (SELECT Y.BL, SUM(Y.LM) AS MHT, SUM(Y.LR) AS REMISE,\n"
                                   "                  SUM(ARRONDIR((Y.LM - Y.LR) * Y.TVA / 100, Y.D)) AS MTVA\n"
                                   "           FROM (SELECT Z.BL, Z.LM, Z.TVA, Z.D,\n"
                                   "                        IIF(Z.TREMISE = 1, ARRONDIR(Z.REMISE * Z.QTE, Z.D),\n"
                                   "                            ARRONDIR(Z.LM * Z.REMISE / 100, Z.D)) AS LR\n"
                                   "                 FROM (SELECT L.BL, L.QTE, L.REMISE, L.TREMISE, L.TVA, E.DECPRIX AS D,\n"
                                   "                              ARRONDIR(L.QTE * L.PUHT, E.DECPRIX) AS LM\n"
                                   "                       FROM DETAILBL L CROSS JOIN ENTREPRISE E\n"
                                   "                       WHERE (L.NAUTO <> 2147483647) AND (L.PRODUIT NOT IN (0, 2147483647))) Z) Y\n"
                                   "           GROUP BY Y.BL) X ON (X.BL = B.CODE)\n"
                                   "LEFT JOIN (SELECT DOCUMENT, SUM(MONTANT) AS DEBOURS FROM BED\n"
                                   "           WHERE DOCUMENT IS NOT NULL GROUP BY DOCUMENT) V ON (V.DOCUMENT = B.CODE)\n"
                                   "WHERE (B.MHT IS DISTINCT FROM COALESCE(X.MHT, 0))\n"
                                   "   OR (B.REMISE IS DISTINCT FROM COALESCE(X.REMISE, 0))\n"
                                   "   OR (B.MTVA IS DISTINCT FROM IIF(B.NOTVA = 1, 0, COALESCE(X.MTVA, 0)))\n"
                                   "   OR (B.DEBOURS IS DISTINCT FROM COALESCE(V.DEBOURS, 0))");
                        }});
    // Withholding is (MHT - REMISE) × TAUXRG / 100, rounded to DECPRIX: MHT 1000, REMISE 100 and
    // rate 5 give 45.00. The stamp is STAMP_DUTY of the total including disbursements when the
    // mode's TIMBRE is 1, and 0 otherwise. IS DISTINCT FROM counts a null stored value as broken.
    checks().push_back({"BL stamp duty and withholding", [](Ledger& l) {
                            return brokenRows(
                                l, "SELECT B.CODE, B.TIMBRE, B.RETENUEG\n"
                                   "FROM BL B CROSS JOIN ENTREPRISE E\n"
                                   "LEFT JOIN MP M ON (M.CODE = B.MP)\n"
                                   "WHERE (B.RETENUEG IS DISTINCT FROM ARRONDIR((B.MHT - B.REMISE) * B.TAUXRG / 100, E.DECPRIX))\n"
                                   "   OR (B.TIMBRE IS DISTINCT FROM\n"
                                   "       IIF(COALESCE(M.TIMBRE, 0) <> 1, 0,\n"
                                   "           (SELECT TIMBRE FROM STAMP_DUTY(B.MHT - B.REMISE + B.MTVA + B.DEBOURS))))");
                        }});
    // The last part returns a row only when the count of rows with NAUTO 2147483647 is not exactly
    // one, so a missing or doubled typed row breaks the check.
    checks().push_back({"No voucher billed on a missing invoice; entry row intact", [](Ledger& l) {
                            return brokenRows(
                                l, "SELECT 'BED', CODE FROM BED A WHERE (A.DOCUMENT IS NOT NULL)\n"
                                   "AND NOT EXISTS (SELECT 1 FROM BL B WHERE B.CODE = A.DOCUMENT)\n"
                                   "UNION ALL SELECT 'DETAILBL', L.NAUTO FROM DETAILBL L WHERE (L.NAUTO <> 2147483647)\n"
                                   "AND NOT EXISTS (SELECT 1 FROM BL B WHERE B.CODE = L.BL)\n"
                                   "UNION ALL SELECT 'ENTRY', COUNT(*) FROM DETAILBL WHERE NAUTO = 2147483647\n"
                                   "HAVING COUNT(*) <> 1");
                        }});
    (void)kEntry;
}

// ---- vouchers (CLIENTS.MOUVEMENT of suppliers, BEC totals)

// The charges the vouchers use, made once: VAT 19, VAT 0, and one with a TIC per unit.
void ensureCharges(Ledger& l) {
    // The "charges" key in frames serves as a once-per-Ledger marker holding an int rather than a
    // frame. resetFrames leaves it in place, so the charges are inserted only once.
    if (l.frames.count("charges")) return;
    l.frames["charges"] = std::make_shared<int>(0);
    auto& c = l.session.dm.CCE();
    // The three charges: VAT 19, VAT 0, and gasoil with VAT 9, TIC 1.35 and UTIC 3.
    c.execute("INSERT INTO CHARGES (CODE, REF, D, TVA, TIC, UTIC) VALUES (1, 'MAG', 'Magasinage', 19, 0, 0)");
    c.execute("INSERT INTO CHARGES (CODE, REF, D, TVA, TIC, UTIC) VALUES (1, 'EXO', 'Exonéré', 0, 0, 0)");
    c.execute("INSERT INTO CHARGES (CODE, REF, D, TVA, TIC, UTIC) VALUES (1, 'GAS', 'Gasoil', 9, 1.35, 3)");
}

// A random row of a list's field, or null when the list is empty.
Value someOf(Ledger& l, Query& list, const char* field) {
    // An empty list gives a null Value, which the callers test with isNull before using it.
    if (list.isEmpty()) return Value();
    // valueAt reads the field from a random row without moving the list's cursor.
    return list.valueAt(l.pick(0, list.recordCount() - 1), list.fieldByName(field).index());
}

// Makes sure the charges exist before the frame is opened.
TBEDData& disbursements(Ledger& l) {
    ensureCharges(l);
    TBEDData& f = l.frame<TBEDData>("bed");
    if (!f.Lines.active()) f.open();
    // RefreshLists is called on every use, not only when the frame opens.
    f.RefreshLists();
    return f;
}

// Same pattern as disbursements, with the BEC dataset deciding whether the frame is open.
TDataBEC& chargeVouchers(Ledger& l) {
    ensureCharges(l);
    TDataBEC& f = l.frame<TDataBEC>("bec");
    if (!f.BEC.active()) f.open();
    f.RefreshLists();
    return f;
}

void registerVouchers() {
    // Skipped without a supplier or a client to name. The charge is null when Charges is empty.
    // DETTE is 0 to 4, MONTANT 0 to 100 000.00 and REMISE 0 to 50.00.
    operations().push_back({"disbursement voucher: new", 4, [](Ledger& l) {
                                TBEDData& f = disbursements(l);
                                const Value supplier = someOf(l, f.FX, "CODE"), client = someOf(l, f.CX, "CODE");
                                if (supplier.isNull() || client.isNull()) return;
                                f.NewVoucher();
                                f.Lines.fieldByName("FOURNISSEUR").setValue(supplier);
                                f.Lines.fieldByName("CLIENT").setValue(client);
                                f.Lines.fieldByName("CHARGE").setValue(someOf(l, f.Charges, "CODE"));
                                f.Lines.fieldByName("DETTE").setValue(Value(l.pick(0, 4)));
                                f.Lines.fieldByName("MONTANT").setValue(Value(l.amount(0, 10000000)));
                                f.Lines.fieldByName("REMISE").setValue(Value(l.amount(0, 5000)));
                                f.PostParent(0);
                            }});
    // The amount is always changed, and the supplier too one time in three.
    operations().push_back({"disbursement voucher: change", 3, [](Ledger& l) {
                                TBEDData& f = disbursements(l);
                                if (f.Lines.isEmpty()) return;
                                f.Lines.moveTo(l.pick(0, f.Lines.recordCount() - 1));
                                f.Lines.edit();
                                if (l.pick(0, 2) == 0) f.Lines.fieldByName("FOURNISSEUR").setValue(someOf(l, f.FX, "CODE"));
                                f.Lines.fieldByName("MONTANT").setValue(Value(l.amount(0, 10000000)));
                                f.PostParent(0);
                            }});
    // Deletes a random voucher through the frame.
    operations().push_back({"disbursement voucher: delete", 1, [](Ledger& l) {
                                TBEDData& f = disbursements(l);
                                if (f.Lines.isEmpty()) return;
                                f.Lines.moveTo(l.pick(0, f.Lines.recordCount() - 1));
                                f.DeleteVoucher();
                            }});
    // One charge voucher in four is exempt from VAT (NOTVA 1).
    operations().push_back({"charge voucher: new", 2, [](Ledger& l) {
                                TDataBEC& f = chargeVouchers(l);
                                const Value supplier = someOf(l, f.FX, "CODE");
                                if (supplier.isNull()) return;
                                f.NewVoucher();
                                f.BEC.fieldByName("FOURNISSEUR").setValue(supplier);
                                f.BEC.fieldByName("NOTVA").setValue(Value(l.pick(0, 3) == 0 ? 1 : 0));
                                f.PostBEC(0);
                            }});
    // The heaviest operation. Half the time it goes to the last row to type a new line, otherwise
    // to any row, the last included. A charge is picked only on the typed row. Quantity runs 0.01
    // to 1000.00, price 0.01 to 20 000.00 and discount 0 to 3.00, with or without taxes at random.
    operations().push_back({"charge voucher: line", 10, [](Ledger& l) {
                                TDataBEC& f = chargeVouchers(l);
                                if (f.BEC.isEmpty()) return;
                                f.BEC.moveTo(l.pick(0, f.BEC.recordCount() - 1));
                                f.pricesWithTaxes = l.pick(0, 1) == 1;
                                // Half the time a new line, else a change of one (or of the entry row).
                                if (l.pick(0, 1) == 0) f.Lines.last();
                                else f.Lines.moveTo(l.pick(0, f.Lines.recordCount() - 1));
                                if (f.onEntryRow()) f.setPickedCharge(someOf(l, f.Charges, "CODE"));
                                TDataBEC::Entry e;
                                e.quantity = l.amount(1, 100000);
                                e.price = l.amount(1, 2000000);
                                e.discount = l.amount(0, 300);
                                f.ConfirmLine(e, 1);
                            }});
    // Half the time a stamp of 0 to 10.00 is set; otherwise NOTIC is set to 0 or 1 at random and
    // the voucher is posted.
    operations().push_back({"charge voucher: stamp duty or exemption", 1, [](Ledger& l) {
                                TDataBEC& f = chargeVouchers(l);
                                if (f.BEC.isEmpty()) return;
                                f.BEC.moveTo(l.pick(0, f.BEC.recordCount() - 1));
                                if (l.pick(0, 1) == 0) {
                                    f.SetTimbre(l.amount(0, 1000));
                                    return;
                                }
                                f.BEC.edit();
                                f.BEC.fieldByName("NOTIC").setValue(Value(l.pick(0, 1)));
                                f.PostBEC(0);
                            }});
    // After a random line is chosen, half the time it is deleted; otherwise it is moved one place
    // up or down.
    operations().push_back({"charge voucher: delete or move a line", 2, [](Ledger& l) {
                                TDataBEC& f = chargeVouchers(l);
                                if (f.BEC.isEmpty()) return;
                                f.BEC.moveTo(l.pick(0, f.BEC.recordCount() - 1));
                                f.Lines.moveTo(l.pick(0, f.Lines.recordCount() - 1));
                                if (l.pick(0, 1) == 0) f.DeleteLine();
                                else f.MoveLine(l.pick(0, 1) == 0 ? -1 : 1);
                            }});
    // The new supplier comes from FX and may be the current one.
    operations().push_back({"charge voucher: another supplier", 1, [](Ledger& l) {
                                TDataBEC& f = chargeVouchers(l);
                                if (f.BEC.isEmpty()) return;
                                f.BEC.moveTo(l.pick(0, f.BEC.recordCount() - 1));
                                f.BEC.edit();
                                f.BEC.fieldByName("FOURNISSEUR").setValue(someOf(l, f.FX, "CODE"));
                                f.PostBEC(0);
                            }});
    // Deletes a random charge voucher through the frame.
    operations().push_back({"charge voucher: delete", 1, [](Ledger& l) {
                                TDataBEC& f = chargeVouchers(l);
                                if (f.BEC.isEmpty()) return;
                                f.BEC.moveTo(l.pick(0, f.BEC.recordCount() - 1));
                                f.DeleteVoucher();
                            }});
}

// ---- client credit notes (RL totals from DETAILSRL and BED; DETAILBL.RL; CLIENTS.MOUVEMENT)

TFDataRL& creditNotes(Ledger& l) {
    // Same arrangement as invoices: references first, then one frame opened and set to the
    // session's year on first use.
    invoiceReferences(l);
    TFDataRL& f = l.frame<TFDataRL>("creditnotes");
    if (!f.Ready) {
        f.open();
        f.SetExercice(l.session.dm.fiscalYear());
    }
    return f;
}

// FindCriteria runs before the list is read, and the lines of the chosen credit note are opened
// after it.
bool someCreditNote(Ledger& l, TFDataRL*& f) {
    f = &creditNotes(l);
    f->FindCriteria();
    if (f->RL.isEmpty()) return false;
    f->RL.moveTo(l.pick(0, f->RL.recordCount() - 1));
    f->OpenLines();
    return true;
}

// What the database refuses on purpose (a quantity above what is open, a voucher taken
// meanwhile) is part of the sequence: nothing is stored and the invariant still holds.
void refusedIsFine(const std::function<void()>& f) {
    // Only DbMessage is swallowed. Any other exception reaches randomSequences, which fails the
    // step unless its text is a known treasury refusal.
    try {
        f();
    } catch (const DbMessage&) {
    }
}

void registerCreditNotes() {
    // Same pairing as invoices: client 6101 or 6102, with that client's own directory half the
    // time.
    operations().push_back({"credit note: new", 2, [](Ledger& l) {
                                TFDataRL& f = creditNotes(l);
                                const int client = 6101 + l.pick(0, 1);
                                f.NewCreditNote();
                                f.RL.fieldByName("CLIENT").setValue(Value(client));
                                if (l.pick(0, 1) == 0) f.RL.fieldByName("REPERTOIRE").setValue(Value(6401 + (client - 6101)));
                                f.PostParent();
                            }});
    // The service code is set through the Criteria dataset before the line is confirmed on the
    // last row. Quantity runs 0.001 to 4 and price 0.01 to 5000.00.
    operations().push_back({"credit note: a typed line", 4, [](Ledger& l) {
                                TFDataRL* f;
                                if (!someCreditNote(l, f)) return;
                                f->Lines.last();
                                f->Criteria.edit();
                                f->Criteria.fieldByName("Line").setValue(Value(6001 + l.pick(0, 2)));
                                f->Criteria.post();
                                f->ConfirmLine(Decimal(l.pick(1, 4000), 3), dec2(l, 1, 500000));
                            }});
    // Reads what each of the client's invoice lines still has open (QTE - RL). One or two
    // deductions are made and may name the same line twice, and the frame takes them all in one
    // call.
    operations().push_back({"credit note: lines from invoices", 4, [](Ledger& l) {
                                TFDataRL* f;
                                if (!someCreditNote(l, f)) return;
                                auto rows = l.session.dm.CCE().queryRows(
                                    "SELECT L.BL, L.NAUTO, L.QTE - L.RL FROM DETAILBL L JOIN BL B ON (B.CODE = L.BL) "
                                    "WHERE (B.CLIENT = ?) AND (L.NAUTO <> 2147483647) AND (L.PRODUIT NOT IN (0, 2147483647))",
                                    {f->RL["CLIENT"]});
                                if (rows.empty()) return;
                                std::vector<TFDataRL::Deduction> d;
                                for (int k = l.pick(1, 2); k > 0; --k) {
                                    const auto& r = rows[size_t(l.pick(0, int(rows.size()) - 1))];
                                    // Converted to thousandths: an open 2.500 becomes 2500 units.
                                    const int64_t open = r[2].toDecimal().rescaled(3).units;
                                    // Mostly within what is open, sometimes beyond (refused).
                                    const int64_t q = l.pick(0, 5) == 0 ? open + 1000 : open * l.pick(1, 10) / 10;
                                    // A line with nothing open, or a tenth of a very small open
                                    // quantity (5 × 1 / 10 = 0), gives no deduction.
                                    if (q <= 0) continue;
                                    d.push_back({r[0].toInt(), r[1].toInt(), Decimal(q, 3), "x"});
                                }
                                refusedIsFine([&] { f->TakeInvoiceLines(d); });
                            }});
    // A line taken from an invoice keeps its price, so only its quantity shrinks to 10% to 100% of
    // what it is. A typed line gets 0.01 to 90.00 and a new price of 0.01 to 2000.00. A quantity
    // that falls to zero, such as 0.005 × 1 / 10, stops the step.
    operations().push_back({"credit note: change a line", 3, [](Ledger& l) {
                                TFDataRL* f;
                                if (!someCreditNote(l, f) || f->Lines.recordCount() < 2) return;
                                f->Lines.moveTo(l.pick(0, f->Lines.recordCount() - 2));
                                const bool invoiced = f->lineFromInvoice();
                                const Decimal q = invoiced ? Decimal(f->Lines["QTE"].toDecimal().rescaled(3).units * l.pick(1, 10) / 10 + 0, 3)
                                                           : Decimal(l.pick(1, 9000), 2);
                                if (!(Decimal(0, 3) < q)) return;
                                f->ConfirmLine(q, invoiced ? std::nullopt : std::optional<Decimal>(dec2(l, 1, 200000)));
                            }});
    // Picks among the rows before the last, so the typed row is never deleted.
    operations().push_back({"credit note: delete a line", 2, [](Ledger& l) {
                                TFDataRL* f;
                                if (!someCreditNote(l, f) || f->Lines.recordCount() < 2) return;
                                f->Lines.moveTo(l.pick(0, f->Lines.recordCount() - 2));
                                f->DeleteLine();
                            }});
    // A piece with NATURE 1 is added to the credit note; any other piece is removed from it.
    operations().push_back({"credit note: cancel or restore a voucher", 3, [](Ledger& l) {
                                TFDataRL* f;
                                if (!someCreditNote(l, f) || f->Pieces.isEmpty()) return;
                                f->Pieces.moveTo(l.pick(0, f->Pieces.recordCount() - 1));
                                if (f->Pieces["NATURE"].toInt() == 1) f->AddPiece();
                                else f->DeletePiece();
                            }});
    // The voucher is written with DETTE 2 or 3 and no document. It has its own FACTURE number for
    // supplier 6201, like the billing vouchers.
    operations().push_back({"voucher: to complete a credit note, or for billing", 2, [](Ledger& l) {
                                invoiceReferences(l);
                                const int k = l.pick(0, 1);
                                l.session.dm.CCE().execute(
                                    "INSERT INTO BED (NUMERO, OPDATE, FACTURE, FOURNISSEUR, CLIENT, REPERTOIRE, CHARGE, MONTANT, DETTE) "
                                    "VALUES (0, '2026-03-02', 'F' || (SELECT COALESCE(MAX(CODE), 0) + 1 FROM BED), 6201, ?, ?, "
                                    "6301, ?, ?)",
                                    {Value(6101 + k), Value(6401 + k), Value(l.amount(100, 900000)), Value(l.pick(0, 1) == 0 ? 2 : 3)});
                            }});
    // Flips NOTVA between 0 and 1 and posts through the frame.
    operations().push_back({"credit note: VAT exemption", 1, [](Ledger& l) {
                                TFDataRL* f;
                                if (!someCreditNote(l, f)) return;
                                f->RL.edit();
                                f->RL.fieldByName("NOTVA").setValue(Value(1 - f->RL["NOTVA"].toInt()));
                                f->PostParent();
                            }});
    // Deletes a random credit note through the frame.
    operations().push_back({"credit note: delete", 1, [](Ledger& l) {
                                TFDataRL* f;
                                if (someCreditNote(l, f)) f->DeleteCreditNote();
                            }});
    checks().push_back({"RL totals follow their lines and cancelled vouchers", [](Ledger& l) {
                            return brokenRows(
                                l, "SELECT R.CODE, R.MHT, COALESCE(X.MHT, 0), R.REMISE, COALESCE(X.REMISE, 0), R.TVA,\n"
                                   "       COALESCE(X.TVA, 0), R.DEBOURS, COALESCE(V.DEBOURS, 0)\n"
                                   "FROM RL R\n"
                                   "LEFT JOIN (SELECT Y.PARENT, SUM(Y.LM) AS MHT, SUM(Y.LR) AS REMISE,\n"
                                   "                  SUM(ARRONDIR((Y.LM - Y.LR) * Y.TVA / 100, Y.D)) AS TVA\n"
                                   "           FROM (SELECT Z.PARENT, Z.LM, Z.TVA, Z.D,\n"
                                   "                        IIF(Z.TREMISE = 1, ARRONDIR(Z.REMISE * Z.QTE, Z.D),\n"
                                   "                            ARRONDIR(Z.LM * Z.REMISE / 100, Z.D)) AS LR\n"
                                   "                 FROM (SELECT L.PARENT, L.QTE, L.REMISE, L.TREMISE, L.TVA, E.DECPRIX AS D,\n"
                                   "                              ARRONDIR(L.QTE * L.PUHT, E.DECPRIX) AS LM\n"
                                   "                       FROM DETAILSRL L CROSS JOIN ENTREPRISE E\n"
                                   "                       WHERE (L.LINE <> 2147483647) AND (L.PRODUIT NOT IN (0, 2147483647))) Z) Y\n"
                                   "           GROUP BY Y.PARENT) X ON (X.PARENT = R.CODE)\n"
                                   "LEFT JOIN (SELECT RL, SUM(MONTANT) AS DEBOURS FROM BED\n"
                                   "           WHERE RL IS NOT NULL GROUP BY RL) V ON (V.RL = R.CODE)\n"
                                   "WHERE (R.MHT IS DISTINCT FROM COALESCE(X.MHT, 0))\n"
                                   "   OR (R.REMISE IS DISTINCT FROM COALESCE(X.REMISE, 0))\n"
                                   "   OR (R.TVA IS DISTINCT FROM COALESCE(X.TVA, 0))\n"
                                   "   OR (R.DEBOURS IS DISTINCT FROM COALESCE(V.DEBOURS, 0))");
                        }});
    // An invoice line of QTE 4 taken back by credit-note lines of 1.5 and 1 must hold RL 2.5. A
    // negative RL, or one above QTE, breaks the check whatever the sum.
    checks().push_back({"DETAILBL.RL is what credit notes took back, never above QTE", [](Ledger& l) {
                            return brokenRows(
                                l, "SELECT L.BL, L.NAUTO, L.QTE, L.RL, COALESCE(X.Q, 0)\n"
                                   "FROM DETAILBL L\n"
                                   "LEFT JOIN (SELECT BL, NL, SUM(QTE) AS Q FROM DETAILSRL\n"
                                   "           WHERE (LINE <> 2147483647) AND (BL <> 0) GROUP BY BL, NL) X\n"
                                   "       ON (X.BL = L.BL) AND (X.NL = L.NAUTO)\n"
                                   "WHERE (L.NAUTO <> 2147483647)\n"
                                   "  AND ((L.RL IS DISTINCT FROM COALESCE(X.Q, 0)) OR (L.RL < 0) OR (L.RL > L.QTE))");
                        }});
    // Three unions: copied price, product and discount that differ from the invoice line;
    // credit-note lines whose credit note is gone; vouchers whose RL names a missing credit note.
    checks().push_back({"Credit-note lines from invoices keep the invoice line's price", [](Ledger& l) {
                            return brokenRows(
                                l, "SELECT R.LINE FROM DETAILSRL R JOIN DETAILBL L ON (L.BL = R.BL) AND (L.NAUTO = R.NL)\n"
                                   "WHERE (R.BL <> 0) AND ((R.PUHT IS DISTINCT FROM L.PUHT) OR (R.PRODUIT IS DISTINCT FROM L.PRODUIT)\n"
                                   "   OR (R.REMISE IS DISTINCT FROM L.REMISE) OR (R.TREMISE IS DISTINCT FROM L.TREMISE))\n"
                                   "UNION ALL SELECT R.LINE FROM DETAILSRL R WHERE (R.LINE <> 2147483647)\n"
                                   "AND NOT EXISTS (SELECT 1 FROM RL X WHERE X.CODE = R.PARENT)\n"
                                   "UNION ALL SELECT B.CODE FROM BED B WHERE (B.RL IS NOT NULL)\n"
                                   "AND NOT EXISTS (SELECT 1 FROM RL X WHERE X.CODE = B.RL)");
                        }});
}


// ---- treasury (PAYMENT.REGLEMENT and AVANCE, DEBT_CX and PF, CAISSES, CLIENTS.MOUVEMENT)
//
// Payments, their allocations, instalments, registers and miscellaneous operations are written
// with SQL on the folder connection, as their windows would post them.  What the folder refuses
// on purpose (an allocation above what remains due, a document of another third party, details
// above the payment, a settled document changed or deleted, an operation it does not keep) is
// an expected outcome: nothing is stored and the invariant still holds.

// The names of the folder's own refusals that a random operation may meet, and the French
// messages the data layer turns them into.
bool refusedByTreasury(const std::string& text) {
    // Matches by substring: the folder's refusal names, short codes framed by a newline or dash
    // and then a newline (so a longer code such as R40 does not match), and the French messages
    // the data layer puts in their place.
    for (const char* s : {"AFFECTATION_DEPASSEE", "DOCUMENT_REGLE", "CAISSE_UTILISEE", "DIVERS_MONTANT",
                          "DIVERS_TRANSFERT", "\nR4\n", "-R4\n", "\nC5\n", "-C5\n", "reste à régler sur ce document",
                          "Ce document est réglé", "Le document affecté appartient bien",
                          "La somme des détails du règlement"})
        if (text.find(s) != std::string::npos) return true;
    // Any other text is a real failure.
    return false;
}

// invoiceReferences runs first, so the clients and the charge exist before registers and payments
// name them. Register 6501 marks the set as made. Partner 6601 has FRCLT 4, the mark of other
// parties.
void treasuryReferences(Ledger& l) {
    invoiceReferences(l);
    auto& c = l.session.dm.CCE();
    if (c.queryValue("SELECT COUNT(*) FROM CAISSES WHERE CODE = 6501").toInt() > 0) return;
    c.execute("INSERT INTO CAISSES (CODE, LIBELLE, REPORT) VALUES (6501, 'Banque A', 1000)");
    c.execute("INSERT INTO CAISSES (CODE, LIBELLE, REPORT) VALUES (6502, 'Banque B', 0)");
    c.execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (6601, 4, 'AS-A', 'Associé A')");
}

// A random value of the first column of a query, null when it has no row.
Value someRow(Ledger& l, const std::string& sql, const std::vector<Value>& params = {}) {
    // Returns a random first-column value from the query's rows.
    auto rows = l.session.dm.CCE().queryRows(sql, params);
    if (rows.empty()) return Value();
    return rows[size_t(l.pick(0, int(rows.size()) - 1))][0];
}

// Null once every register has been deleted; the statements then receive a null register.
Value someRegister(Ledger& l) { return someRow(l, "SELECT CODE FROM CAISSES"); }

// Runs a statement the folder may refuse (see above); any other error fails the sequence.
void mayBeRefused(Ledger& l, const std::string& sql, const std::vector<Value>& params = {}) {
    // Only fb::Error is caught, and it is rethrown unless its text is a known refusal. DbMessage
    // thrown by the frames is not caught here.
    try {
        l.session.dm.CCE().execute(sql, params);
    } catch (const fb::Error& e) {
        if (!refusedByTreasury(e.what())) throw;
    }
}

// What a payment allocates to one document: the detail is raised when there is one, made
// otherwise (as the payment windows do).
void allocate(Ledger& l, bool supplier, int64_t payment, int64_t document, int64_t numero, int64_t echeance,
              const Decimal& amount) {
    // Supplier payments allocate in DETAILS_F, client payments in DETAILS_C, both keyed by
    // payment, document, number and instalment.
    const std::string table = supplier ? "DETAILS_F" : "DETAILS_C";
    const std::vector<Value> key{Value(payment), Value(document), Value(numero), Value(echeance)};
    const bool exists = l.session.dm.CCE()
                            .queryValue("SELECT COUNT(*) FROM " + table +
                                            " WHERE (PARENT = ?) AND (DOCUMENT = ?) AND (NUMERO = ?) AND (ECHEANCE = ?)",
                                        key)
                            .toInt() > 0;
    // A second allocation to the same key adds to the existing amount instead of inserting a
    // duplicate key. Both statements may be refused.
    if (exists)
        mayBeRefused(l, "UPDATE " + table + " SET MONTANT = MONTANT + ? WHERE (PARENT = ?) AND (DOCUMENT = ?) "
                                            "AND (NUMERO = ?) AND (ECHEANCE = ?)",
                     {Value(amount), key[0], key[1], key[2], key[3]});
    else
        mayBeRefused(l, "INSERT INTO " + table + " (PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT) VALUES (?, ?, ?, ?, ?)",
                     {key[0], key[1], key[2], key[3], Value(amount)});
}

// On equal values the second argument is returned.
Decimal smaller(const Decimal& a, const Decimal& b) { return a < b ? a : b; }

void registerTreasury() {
    // One payment in three is a supplier's, stored with a negative amount, and half of those name
    // charge 6301. ETAT is null a quarter of the time, else 0 to 2. REGLEMENT and AVANCE get the
    // arbitrary values 123 and 456, so they agree with what the checks recompute only if the
    // folder keeps these totals itself.
    operations().push_back({"payment: new", 5, [](Ledger& l) {
                                treasuryReferences(l);
                                const bool supplier = l.pick(0, 2) == 0;
                                const Value tx = supplier ? someRow(l, "SELECT CODE FROM CLIENTS WHERE FRCLT IN (0, -1)")
                                                          : someRow(l, "SELECT CODE FROM CLIENTS WHERE FRCLT IN (0, 1)");
                                if (tx.isNull()) return;
                                const Decimal amount = l.amount(1, 2000000);
                                const int state = l.pick(-1, 2);  // -1: no state
                                l.session.dm.CCE().execute(
                                    "INSERT INTO PAYMENT (NATURE, NUMERO, TX, OPDATE, CAISSE, ETAT, MONTANT, REGLEMENT, "
                                    "AVANCE, CHARGE) VALUES (?, 0, ?, '2026-03-10', ?, ?, ?, 123, 456, ?)",
                                    {Value(supplier ? 1 : 0), tx, someRegister(l), state < 0 ? Value() : Value(state),
                                     Value(supplier ? -amount : amount), supplier && l.pick(0, 1) ? Value(6301) : Value()});
                            }});
    // The heaviest treasury operation. Supplier payments draw on PF, client payments on DEBT_CX,
    // and each takes the documents whose remaining amount is not zero. One time in eight the
    // documents come from a random third party, which is refused with R4 unless it is the
    // payment's own.
    operations().push_back({"payment: allocate to an open document", 12, [](Ledger& l) {
                                treasuryReferences(l);
                                auto& c = l.session.dm.CCE();
                                auto rows = c.queryRows("SELECT CODE, NATURE, TX, MONTANT - REGLEMENT FROM PAYMENT");
                                if (rows.empty()) return;
                                const auto& p = rows[size_t(l.pick(0, int(rows.size()) - 1))];
                                const bool supplier = p[1].toInt() == 1;
                                // Mostly the payment's own third party; now and then another one's
                                // documents (refused, R4).
                                const Value tx = l.pick(0, 7) == 0 ? someRow(l, "SELECT CODE FROM CLIENTS") : p[2];
                                const std::string open =
                                    supplier ? "SELECT NATURE, CODE, 0, SUM(MONTANT - REGLEMENT) FROM PF(?) "
                                               "GROUP BY 1, 2, 3 HAVING SUM(MONTANT - REGLEMENT) <> 0"
                                             : "SELECT TDOCUMENT, LINE, ECHEANCE, SUM(TTC - PAYMENT) FROM DEBT_CX(?) "
                                               "GROUP BY 1, 2, 3 HAVING SUM(TTC - PAYMENT) <> 0";
                                auto docs = c.queryRows(open, {tx});
                                if (docs.empty()) return;
                                const auto& d = docs[size_t(l.pick(0, int(docs.size()) - 1))];
                                const Decimal due = d[3].toDecimal();
                                Decimal left = p[3].toDecimal();
                                // Supplier payments are stored negative, so what they have left is
                                // negated to be compared with what is due.
                                if (supplier) left = -left;
                                // As the windows do: what is due, capped at what the payment has
                                // left when positive; now and then a little more (refused).
                                Decimal amount = Decimal(0, 4) < due ? smaller(due, left) : due;
                                if (l.pick(0, 5) == 0) amount = amount + Decimal(1, 2);
                                // Nothing is written for a zero amount.
                                if (amount == Decimal(0, 4)) return;
                                allocate(l, supplier, p[0].toInt(), d[0].toInt(), d[1].toInt(), d[2].toInt(), amount);
                            }});
    // Changes one of the amount, the state or the register at random.
    operations().push_back({"payment: amount, state or register", 3, [](Ledger& l) {
                                treasuryReferences(l);
                                auto rows = l.session.dm.CCE().queryRows("SELECT CODE, NATURE FROM PAYMENT");
                                if (rows.empty()) return;
                                const auto& p = rows[size_t(l.pick(0, int(rows.size()) - 1))];
                                switch (l.pick(0, 2)) {
                                    case 0: {
                                        // Zero to 20 000.00, with the sign following the nature.
                                        const Decimal a = l.amount(0, 2000000);
                                        // Below what its details allocate: refused (C5).
                                        mayBeRefused(l, "UPDATE PAYMENT SET MONTANT = ? WHERE CODE = ?",
                                                     {Value(p[1].toInt() == 1 ? -a : a), p[0]});
                                        break;
                                    }
                                    case 1:
                                        l.session.dm.CCE().execute("UPDATE PAYMENT SET ETAT = ? WHERE CODE = ?",
                                                                   {Value(l.pick(0, 2)), p[0]});
                                        break;
                                    default:
                                        l.session.dm.CCE().execute("UPDATE PAYMENT SET CAISSE = ? WHERE CODE = ?",
                                                                   {someRegister(l), p[0]});
                                        break;
                                }
                            }});
    // Half the time the detail is deleted. Otherwise it becomes 0% to 120% of itself in 10% steps:
    // 150.0000 (1500000 units) gives 150000 × 7, that is 105.0000. Above 100% may be refused.
    operations().push_back({"payment: change or delete a detail", 4, [](Ledger& l) {
                                treasuryReferences(l);
                                const bool supplier = l.pick(0, 1) == 1;
                                const std::string table = supplier ? "DETAILS_F" : "DETAILS_C";
                                auto rows = l.session.dm.CCE().queryRows(
                                    "SELECT PARENT, DOCUMENT, NUMERO, ECHEANCE, MONTANT FROM " + table);
                                if (rows.empty()) return;
                                const auto& d = rows[size_t(l.pick(0, int(rows.size()) - 1))];
                                const std::vector<Value> key{d[0], d[1], d[2], d[3]};
                                const std::string where = " WHERE (PARENT = ?) AND (DOCUMENT = ?) AND (NUMERO = ?) AND (ECHEANCE = ?)";
                                if (l.pick(0, 1) == 0) {
                                    // Not wrapped in mayBeRefused: a refusal here reaches
                                    // randomSequences, which accepts the known treasury refusals.
                                    l.session.dm.CCE().execute("DELETE FROM " + table + where, key);
                                    return;
                                }
                                const Decimal m = d[4].toDecimal().rescaled(4);
                                mayBeRefused(l, "UPDATE " + table + " SET MONTANT = ?" + where,
                                             {Value(Decimal(m.units / 10 * l.pick(0, 12), 4)), key[0], key[1], key[2], key[3]});
                            }});
    // Picks any client or supplier, possibly of the wrong side for the payment.
    operations().push_back({"payment: another third party", 1, [](Ledger& l) {
                                treasuryReferences(l);
                                const Value p = someRow(l, "SELECT CODE FROM PAYMENT");
                                if (p.isNull()) return;
                                // Refused (R4) when the payment has details.
                                mayBeRefused(l, "UPDATE PAYMENT SET TX = ? WHERE CODE = ?",
                                             {someRow(l, "SELECT CODE FROM CLIENTS WHERE FRCLT IN (0, 1, -1)"), p});
                            }});
    // Deletes directly. A refusal is handled by randomSequences, which drops the frames and moves
    // on.
    operations().push_back({"payment: delete", 2, [](Ledger& l) {
                                treasuryReferences(l);
                                const Value p = someRow(l, "SELECT CODE FROM PAYMENT");
                                if (!p.isNull()) l.session.dm.CCE().execute("DELETE FROM PAYMENT WHERE CODE = ?", {p});
                            }});
    // The total is MHT + MTVA + TIMBRE - REMISE + DEBOURS. Instalment 1, 2 or 3 is deleted one
    // time in three.
    operations().push_back({"invoice: instalments", 2, [](Ledger& l) {
                                treasuryReferences(l);
                                auto rows = l.session.dm.CCE().queryRows(
                                    "SELECT CODE, MHT + MTVA + TIMBRE - REMISE + DEBOURS FROM BL");
                                if (rows.empty()) return;
                                const auto& b = rows[size_t(l.pick(0, int(rows.size()) - 1))];
                                const int k = l.pick(1, 3);
                                if (l.pick(0, 2) == 0) {
                                    // Refused when an allocation names it (DOCUMENT_REGLE) or what is
                                    // left outside the instalments would fall below its allocations.
                                    mayBeRefused(l, "DELETE FROM ECHEANCES WHERE (DOCUMENT = ?) AND (ECHEANCE = ?)",
                                                 {b[0], Value(k)});
                                    return;
                                }
                                // 10% to 40% of the total, cut to cents: a total of 1000.00
                                // (100000 units) with a pick of 3 gives 300.00.
                                const Decimal part(b[1].toDecimal().rescaled(2).units * l.pick(1, 4) / 10, 2);
                                // MATCHING on (DOCUMENT, ECHEANCE) updates instalment k when it
                                // exists and inserts it otherwise.
                                mayBeRefused(l, "UPDATE OR INSERT INTO ECHEANCES (DOCUMENT, ECHEANCE, OPDATE, MONTANT) "
                                                "VALUES (?, ?, '2026-04-30', ?) MATCHING (DOCUMENT, ECHEANCE)",
                                             {b[0], Value(k), Value(part)});
                            }});
    // Nature 0 to 3. Only nature 1 has a destination: one time in six the same register as the
    // origin, which the folder refuses. One operation in ten has a zero amount. Natures 2 and 3
    // name partner 6601 three times in four; nature 0 names charge 6301.
    operations().push_back({"operation: new", 4, [](Ledger& l) {
                                treasuryReferences(l);
                                const int nature = l.pick(0, 3);
                                const Value origin = someRegister(l);
                                // Now and then one the folder refuses: the same register twice, or no amount.
                                const Value destination = nature != 1 ? Value() : l.pick(0, 5) == 0 ? origin : someRegister(l);
                                const Decimal amount = l.pick(0, 9) == 0 ? Decimal(0, 2) : l.amount(1, 500000);
                                mayBeRefused(l,
                                             "INSERT INTO DIVERS (OPDATE, LIBELLE, MONTANT, NATURE, ORIGINE, DESTINATION, TIERS, "
                                             "CHARGE) VALUES ('2026-03-12', 'Opération', ?, ?, ?, ?, ?, ?)",
                                             {Value(amount), Value(nature), origin, destination,
                                              Value(nature >= 2 && l.pick(0, 3) > 0 ? 6601 : 0),
                                              Value(nature == 0 ? 6301 : 0)});
                            }});
    // One time in three the operation is deleted; otherwise its amount, origin and nature are
    // replaced, which may be refused.
    operations().push_back({"operation: change or delete", 2, [](Ledger& l) {
                                treasuryReferences(l);
                                const Value v = someRow(l, "SELECT LINE FROM DIVERS");
                                if (v.isNull()) return;
                                if (l.pick(0, 2) == 0) {
                                    l.session.dm.CCE().execute("DELETE FROM DIVERS WHERE LINE = ?", {v});
                                    return;
                                }
                                mayBeRefused(l, "UPDATE DIVERS SET MONTANT = ?, ORIGINE = ?, NATURE = ? WHERE LINE = ?",
                                             {Value(l.amount(1, 500000)), someRegister(l), Value(l.pick(0, 3)), v});
                            }});
    // Insert, update and delete are equally likely. Only the delete may be refused.
    operations().push_back({"register: new, changed or deleted", 1, [](Ledger& l) {
                                treasuryReferences(l);
                                auto& c = l.session.dm.CCE();
                                switch (l.pick(0, 2)) {
                                    case 0:
                                        // Its balances are the folder's: what is written there is ignored.
                                        c.execute("INSERT INTO CAISSES (CODE, LIBELLE, REPORT, MOUVEMENT, I_CLIENT) "
                                                  "VALUES (1, ?, ?, 999, 999)",
                                                  {Value("Caisse " + std::to_string(l.pick(1, 1000000))),
                                                   Value(l.amount(0, 100000))});
                                        break;
                                    case 1:
                                        c.execute("UPDATE CAISSES SET REPORT = ?, MOUVEMENT = 1, I_ENTREPRISE = 2 WHERE CODE = ?",
                                                  {Value(l.amount(0, 100000)), someRegister(l)});
                                        break;
                                    default:
                                        // Refused while payments or operations name it (CAISSE_UTILISEE).
                                        mayBeRefused(l, "DELETE FROM CAISSES WHERE (CODE = ?) AND (CODE <> 2147483646)",
                                                     {someRegister(l)});
                                        break;
                                }
                            }});
}

}  // namespace

// Runs the weighted random sequences and then every registered check.
class TestLedger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomSequences_data();
    void randomSequences();
};

// Runs once before all seeds, so the lists stay the same for every row. Each ledger check becomes
// a Check running its SQL. The name is borrowed from the ledger list's own string, so those lists
// must outlive the test.
void TestLedger::initTestCase() {
    // Each document registers its operations here; its checks live in the ledger's own list
    // (src/core/ledger.cpp), which "navette-admin check" runs too.
    for (const auto* list : {&LedgerChecks(), &LedgerBalanceChecks()})
        for (const LedgerCheck& c : *list)
            checks().push_back({c.name.c_str(), [sql = c.sql](Ledger& l) { return brokenRows(l, sql); }});
    // The order of registration fixes the order of operations(), and so which operation each draw
    // selects. Changing it changes what every seed does.
    registerOpeningBalances();
    registerPartnerBalances();
    registerInvoices();
    registerVouchers();
    registerCreditNotes();
    registerTreasury();
}

// One row per seed, each run on its own fresh folder.
void TestLedger::randomSequences_data() {
    QTest::addColumn<quint64>("seed");
    // The row name carries the seed, so a failing sequence can be replayed by its seed.
    for (quint64 seed : {1ull, 2ull, 3ull, 20261213ull}) QTest::addRow("seed %llu", seed) << seed;
}

// A new Ledger per row means a new session and folder, so the seeds do not share any data.
void TestLedger::randomSequences() {
    QFETCH(quint64, seed);
    // Skipped when nothing is registered, as the weighted draw needs a positive total.
    if (operations().empty()) QSKIP("no document moves a balance yet");
    Ledger l(seed);
    int total = 0;
    // Summed once per sequence; operations() does not change during it.
    for (const Operation& op : operations()) total += op.weight;
    // 300 steps per seed.
    for (int step = 0; step < 300; ++step) {
        // Weighted draw: r runs from 1 to the total, and each weight is subtracted until r is no
        // longer positive. With weights 2, 5, 4 and r = 6: 6 - 2 = 4, then 4 - 5 = -1, so the
        // second operation runs.
        int r = l.pick(1, total);
        for (const Operation& op : operations()) {
            if ((r -= op.weight) > 0) continue;
            // Any std::exception is caught. A known treasury refusal drops the frames, which may
            // hold a failed edit, and ends the step. Anything else fails the test with its step
            // number and operation name.
            try {
                op.run(l);
            } catch (const std::exception& e) {
                // A document that payments settle is kept by the folder as it is (changed below
                // its allocations, deleted, given to another third party: refused by name); the
                // frames that met the refusal start afresh.
                if (refusedByTreasury(e.what())) {
                    l.resetFrames();
                    break;
                }
                QFAIL(qPrintable(QString("step %1 (%2): %3").arg(step).arg(op.name).arg(QString::fromUtf8(e.what()))));
            }
            // Exactly one operation runs per step.
            break;
        }
    }
    // The counts are logged so each seed's run shows how much of each kind of document it made.
    auto& c = l.session.dm.CCE();
    // Each count query returns one integer.
    const auto count = [&](const char* sql) { return static_cast<long long>(c.queryValue(sql).toInt()); };
    qInfo("seed %llu: %lld invoices, %lld credit notes, %lld disbursement vouchers, %lld charge vouchers, "
          "%lld charge-voucher lines, %lld payments, %lld allocations, %lld operations",
          static_cast<unsigned long long>(seed), count("SELECT COUNT(*) FROM BL"), count("SELECT COUNT(*) FROM RL"),
          count("SELECT COUNT(*) FROM BED"), count("SELECT COUNT(*) FROM BEC"),
          count("SELECT COUNT(*) FROM DETAILSBEC WHERE NL <> 2147483647"), count("SELECT COUNT(*) FROM PAYMENT"),
          count("SELECT (SELECT COUNT(*) FROM DETAILS_C) + (SELECT COUNT(*) FROM DETAILS_F) FROM RDB$DATABASE"),
          count("SELECT COUNT(*) FROM DIVERS"));
    // The checks run only after all 300 steps: they test the final state, not each step.
    for (const Check& c : checks()) {
        const std::vector<std::string> rows = c.broken(l);
        // (The message is built whether or not the check holds.)
        const std::string first = rows.empty() ? std::string() : rows.front();
        // Only the first broken row is shown, after the check's name.
        QVERIFY2(rows.empty(), qPrintable(QString("%1: %2").arg(c.name).arg(QString::fromStdString(first))));
    }
}

// A full application object is created for the data frames.
QTEST_MAIN(TestLedger)
#include "test_ledger.moc"
