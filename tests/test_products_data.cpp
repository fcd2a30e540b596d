// The frames of services, families, price lists and the breakdown on their own: the rules of a
// post, the prices of a service written through to PRIXPRODUITS with their HT and TTC, the
// family filter over a tree, the change of code, deletions and what the database refuses.
#include <QtTest>

#include "data/errors.h"
#include "data/session.h"
#include "parties/decoupage_data.h"
#include "parties/famillesproduits_data.h"
#include "parties/filtres_data.h"
#include "parties/products_data.h"
#include "parties/tarifs_data.h"
#include "testhelpers.h"
#include "testsession.h"

using namespace nav;

namespace {

using test::messageOf;
using test::q;

// Parses decimal text into a Value; a null pointer gives the null Value the tests use for "no
// price".
Value dec(const char* text) { return text ? Value(*Decimal::parse(text)) : Value(); }

// Inserts a service through InsertProduit, fills the designation and, when ref is given, the
// reference, then posts. A refused post throws, and messageOf turns that into its text. A null ref
// keeps REF as InsertProduit set it, so automatic codes can fill it.
void typeService(TDataProduitsF& f, const char* designation, const char* ref = nullptr) {
    f.InsertProduit();
    f.Produits.fieldByName("D").setValue(designation);
    if (ref) f.Produits.fieldByName("REF").setValue(ref);
    f.Produits.post();
}

}  // namespace

// Exercises the data frames without any window. init gives every slot a fresh session, plus a
// second connection c_ that reads and writes the database behind the frames' backs.
class TestProductsData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void postingRules();
    void automaticCodesAndDefaults();
    void priceCalculations_data();
    void priceCalculations();
    void pricesWrittenThrough();
    void familyFilter();
    void changeCodeAndDeletion();
    void activationRefresh();
    void priceLists();
    void breakdownTree();
    void familiesTree();

private:
    std::unique_ptr<test::AdminSession> s_;
    std::unique_ptr<fb::Connection> c_;
};

void TestProductsData::init() {
    s_ = std::make_unique<test::AdminSession>();
    c_ = s_->folder.connect();
}

// The connection is closed before the session whose folder opened it.
void TestProductsData::cleanup() {
    c_.reset();
    s_.reset();
}

// Checks the order in which a new service's fields are validated, the defaults a post fills in,
// duplicate references and the company's family rule.
void TestProductsData::postingRules() {
    TDataProduitsF f(s_->dm);
    std::vector<std::string> focused;
    // onFocusField records the field that a refused post would put the focus on.
    f.onFocusField = [&](DataSet&, const std::string& field) { focused.push_back(field); };
    f.OpenProduits();
    // Manual codes (the default): the reference is required, and so is the designation.
    f.InsertProduit();
    QCOMPARE(f.Produits["NATURE"].toInt(), int64_t(0));
    // Two spaces count as empty. The designation is checked first, so its message comes while the
    // reference is still blank.
    f.Produits.fieldByName("REF").setValue("  ");
    QCOMPARE(messageOf([&] { f.Produits.post(); }), QString("Le champ \"Désignation\" doit avoir une valeur."));
    QCOMPARE(focused.back(), std::string("D"));
    f.Produits.fieldByName("D").setValue("Magasinage");
    QCOMPARE(messageOf([&] { f.Produits.post(); }), QString("Le champ \"Référence\" doit avoir une valeur."));
    QCOMPARE(focused.back(), std::string("REF"));
    // The rate is checked only after D and REF pass.
    f.Produits.fieldByName("TVA").setValue(Value(Decimal(-7, 0)));
    f.Produits.fieldByName("REF").setValue("MAG");
    QCOMPARE(messageOf([&] { f.Produits.post(); }), QString("Le taux de TVA ne peut pas être négatif."));
    // With the rate cleared, the post fills in the company's 19.
    f.Produits.fieldByName("TVA").clear();
    f.Produits.post();
    // Posted with CODE 1, each service gets its own identity; the company's rate.
    typeService(f, "Dédouanement", "DED");
    // Ordered by REF, DED comes first, so rows[1] is MAG, whose rate was cleared.
    auto rows = c_->queryRows("SELECT CODE, TVA, FAMILLE, ABREVUM, TREMISE FROM PRODUITS ORDER BY REF");
    QCOMPARE(rows.size(), size_t(2));
    QVERIFY(rows[0][0].toInt() != rows[1][0].toInt());
    QCOMPARE(rows[1][1].toDecimal(), Decimal(19, 0));
    QCOMPARE(rows[1][2].toInt(), int64_t(2147483647));  // no family
    QCOMPARE(q(rows[1][3].toText()), QString("U"));
    // TREMISE is 0 without the discount default; automaticCodesAndDefaults sets that default and
    // gets 1.
    QCOMPARE(rows[1][4].toInt(), int64_t(0));
    // The same reference again: refused in French, nothing written.
    QCOMPARE(messageOf([&] { typeService(f, "Autre", "MAG"); }),
             QString("Le code que vous essayez d'attribuer à ce produit est déjà affecté.\rLa création du produit est "
                     "abandonnée"));
    // The refused duplicate left PRODUITS at two rows.
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PRODUITS").toInt(), int64_t(2));
    // The family required by the company.
    session().fields.set(1, true);
    QCOMPARE(messageOf([&] { typeService(f, "Sans famille", "SF"); }), QString("Le champ \"Famille\" doit avoir une valeur"));
    QCOMPARE(focused.back(), std::string("FAMILLE"));
    // Drops the refused insert so that the locate below runs on posted rows.
    f.Produits.cancel();
    session().fields.set(1, false);
    // The services offered on invoice lines: not blocked.
    QVERIFY(f.Produits.locate("REF", Value("DED")));
    f.Produits.edit();
    // Setting ETAT to 1 on DED is what puts it as the single row in PRESTATIONS.
    f.Produits.fieldByName("ETAT").setValue(1);
    f.Produits.post();
    QCOMPARE(c_->queryRows("SELECT REF FROM PRESTATIONS").size(), size_t(1));
}

// With FORMAT_PRODUIT = 304 and discount default 21, references are built from the designation and
// a counter: Magasinage gives MAG0001, and TREMISE becomes 1.
void TestProductsData::automaticCodesAndDefaults() {
    s_->setCompany("FORMAT_PRODUIT = 304");
    session().defaults.set(21, true);  // "La remise est un Montant"
    TDataProduitsF f(s_->dm);
    f.OpenProduits();
    typeService(f, "Magasinage");
    QCOMPARE(q(f.Produits["REF"].toText()), QString("MAG0001"));
    QCOMPARE(f.Produits["TREMISE"].toInt(), int64_t(1));
    // A reference of one space is treated as none, so the next number, MAG0002, is used.
    typeService(f, "Magasinage frigorifique", " ");
    QCOMPARE(q(f.Produits["REF"].toText()), QString("MAG0002"));
    // Editing needs a reference whatever the format.
    f.Produits.edit();
    f.Produits.fieldByName("REF").setValue("");
    QCOMPARE(messageOf([&] { f.Produits.post(); }), QString("Le champ \"Référence\" doit avoir une valeur."));
    f.Produits.cancel();
    // No automatic code can be made: the row is cancelled.
    s_->setCompany("FORMAT_PRODUIT = 300");
    QCOMPARE(messageOf([&] { typeService(f, "Transit"); }),
             QString("Le programme ne peut pas affecter un code automatique à cet article\rLa création de l'article est "
                     "abandonnée"));
    QVERIFY(!f.Produits.editing());
}

// Nature 0 means the value includes tax and 1 that it excludes it, with rate 19 and two price
// decimals. 100 TTC gives HT 100 / 1,19 = 84,03. 12,345 HT shows HT 12,35, while TTC 12,345 × 1,19
// = 14,69055 comes from the unrounded value. 0,005 TTC gives HT 0.
void TestProductsData::priceCalculations_data() {
    QTest::addColumn<int>("nature");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("ht");
    QTest::addColumn<QString>("ttc");
    QTest::newRow("119 with tax") << 0 << "119" << "100" << "119";
    QTest::newRow("100 without tax") << 1 << "100" << "100" << "119";
    QTest::newRow("100 with tax") << 0 << "100" << "84.03" << "100";
    QTest::newRow("12.345 without tax") << 1 << "12.345" << "12.35" << "14.69055";
    QTest::newRow("0.005 with tax") << 0 << "0.005" << "0" << "0.005";
    QTest::newRow("no value") << 1 << "" << "" << "";
}

void TestProductsData::priceCalculations() {
    QFETCH(int, nature);
    QFETCH(QString, value);
    QFETCH(QString, ht);
    QFETCH(QString, ttc);
    // A null result becomes an empty string, matching the "no value" row. Other results are
    // compared in the short form the rows use, such as 100 or 84.03.
    auto text = [](const Value& v) { return v.isNull() ? QString() : q(v.toDecimal().toShortString()); };
    const Value v = value.isEmpty() ? Value() : dec(value.toUtf8().constData());
    // The arguments are the value, its nature, the rate 19 and two decimals.
    const PricePair p = PricesOf(v, nature, Decimal(19, 0), 2);
    QCOMPARE(text(p.ht), ht);
    QCOMPARE(text(p.ttc), ttc);
    // The same through the frame: DECPRIX 2, the service's rate 19.
    c_->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA) VALUES (700, 0, 'MAG', 'Magasinage', 19)");
    TDataProduitsF f(s_->dm);
    f.OpenProduits();
    f.OpenPrix();
    // List 1 has a price row for the service even though nothing is stored for it yet.
    QVERIFY(f.Prix.locate("CODE", Value(1)));
    f.Prix.edit();
    f.Prix.fieldByName("NATURE").setValue(nature);
    f.Prix.fieldByName("VALEUR").setValue(v);
    // HT and TTC follow NATURE and VALEUR as soon as they are set, before any post.
    QCOMPARE(text(f.Prix["HT"]), ht);
    QCOMPARE(text(f.Prix["TTC"]), ttc);
    QCOMPARE(q(f.Prix["eNature"].toText()), QString(nature == 0 ? "Prix TTC" : "Prix HT"));
}

// A second list, of nature 0, gives the new service two price rows.
void TestProductsData::pricesWrittenThrough() {
    c_->execute("INSERT INTO TPRIX (CODE, LIBELLE, NATURE) VALUES (2, 'Tarif export', 0)");
    TDataProduitsF f(s_->dm);
    f.OpenProduits();
    typeService(f, "Magasinage", "MAG");
    const Value service = f.Produits["CODE"];
    f.OpenPrix();
    QCOMPARE(f.Prix.recordCount(), 2);  // one row per price list
    // Produit holds the code of the service whose prices are open.
    QCOMPARE(f.Produit, service.toInt());
    QVERIFY(f.Prix.locate("CODE", Value(2)));
    // Nothing stored: the list's nature, no value, no discount, one per unit.
    QCOMPARE(f.Prix["NATURE"].toInt(), int64_t(0));
    QVERIFY(f.Prix["VALEUR"].isNull());
    QCOMPARE(f.Prix["QX"].toDecimal(), Decimal(1, 0));
    QCOMPARE(f.Prix["REMISE"].toDecimal(), Decimal(0, 0));
    f.Prix.edit();
    f.Prix.fieldByName("NATURE").setValue(1);
    // Typed with the decimal comma, 150,123456 is stored rounded to four decimals as 150,1235.
    f.Prix.fieldByName("VALEUR").setAsText("150,123456");
    f.Prix.fieldByName("QX").setAsText("2");
    f.Prix.post();
    auto stored = [&] {
        return c_->queryRows("SELECT NATURE, VALEUR, REMISE, QX FROM PRIXPRODUITS WHERE TARIF = 2 AND PRODUIT = ?",
                             {service});
    };
    QCOMPARE(stored().size(), size_t(1));
    QCOMPARE(stored()[0][0].toInt(), int64_t(1));
    QCOMPARE(stored()[0][1].toDecimal(), Decimal(1501235, 4));  // four decimals
    QCOMPARE(stored()[0][3].toDecimal(), Decimal(2, 0));
    // GetPrice on list 2 gives the net value at two decimals, so 150,1235 becomes 150,12.
    QCOMPARE(s_->dm.GetPrice(2147483647, service.toInt(), 2).price, Decimal(15012, 2));
    // Negative values are refused; nothing is added to the lists.
    f.Prix.edit();
    f.Prix.fieldByName("VALEUR").setValue(dec("-1"));
    QCOMPARE(messageOf([&] { f.Prix.post(); }), QString("Un prix ne peut pas être négatif."));
    f.Prix.fieldByName("VALEUR").setValue(dec("10"));
    f.Prix.fieldByName("REMISE").setValue(dec("-1"));
    QCOMPARE(messageOf([&] { f.Prix.post(); }), QString("La remise ne peut pas être négative."));
    f.Prix.cancel();
    // There is one price row per list, so inserting another throws Abort.
    QVERIFY_THROWS_EXCEPTION(Abort, f.Prix.insert());
    // Clearing the value removes the stored row; the row stays with the list's own nature.
    f.Prix.edit();
    // A null value deletes the PRIXPRODUITS row. The grid keeps the list's row, back at the list's
    // nature 0.
    f.Prix.fieldByName("VALEUR").clear();
    f.Prix.post();
    QCOMPARE(stored().size(), size_t(0));
    QVERIFY(f.Prix.locate("CODE", Value(2)));
    QVERIFY(f.Prix["VALEUR"].isNull());
    QCOMPARE(f.Prix["NATURE"].toInt(), int64_t(0));
    QCOMPARE(f.Prix.recordCount(), 2);
}

// Puts a product in every family, including 0 and 2147483647, to check which ones the family
// filter keeps.
void TestProductsData::familyFilter() {
    // 10 > 11 > 12 (three levels), 13 a family of another nature under 10, 20 another top family.
    c_->execute("INSERT INTO FAMILLE (CODE, LIBELLE, MASTER, NATURE) VALUES (10, 'Transit', 0, 0)");
    c_->execute("INSERT INTO FAMILLE (CODE, LIBELLE, MASTER, NATURE) VALUES (11, 'Maritime', 10, 0)");
    c_->execute("INSERT INTO FAMILLE (CODE, LIBELLE, MASTER, NATURE) VALUES (12, 'Conteneurs', 11, 0)");
    c_->execute("INSERT INTO FAMILLE (CODE, LIBELLE, MASTER, NATURE) VALUES (13, 'Emballages', 10, 1)");
    c_->execute("INSERT INTO FAMILLE (CODE, LIBELLE, MASTER, NATURE) VALUES (20, 'Douane', 0, 0)");
    int code = 700;
    for (int family : {10, 11, 12, 13, 20, 0, 2147483647})
        c_->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, FAMILLE) VALUES (?, 0, ?, 'S', ?)",
                    {Value(code++), Value("S" + std::to_string(family)), Value(family)});
    TFiltresDM filters(s_->dm);
    // FamilleX lists the family and each descendant of the same nature, each after a comma. For 10
    // that gives 10, 11 and 12, leaving out 13; 12 has no children.
    QCOMPARE(q(filters.FamilleX(10)), QString(", 10, 11, 12"));
    QCOMPARE(q(filters.FamilleX(12)), QString(", 12"));
    // The filter text places the FamilleX list after a 0, so products of family 0 pass every
    // family filter.
    QCOMPARE(q(filters.Filtre(10)), QString("(FAMILLE IN (0, 10, 11, 12))"));
    TDataProduitsF f(s_->dm);
    f.OpenProduits();
    f.setFilter(filters.Filtre(10));
    std::set<std::string> shown;
    for (f.Produits.first(); !f.Produits.eof(); f.Produits.next()) shown.insert(f.Produits["REF"].toText());
    // S13, S20 and S2147483647 are filtered out.
    QCOMPARE(shown, (std::set<std::string>{"S0", "S10", "S11", "S12"}));
    f.setFilter("");
    // Clearing the filter brings back all seven products.
    QCOMPARE(f.Produits.recordCount(), 7);
    // A loop in the tree is followed once.
    c_->execute("UPDATE FAMILLE SET MASTER = 12 WHERE CODE = 10");
    QCOMPARE(q(filters.FamilleX(10)), QString(", 10, 11, 12"));
}

void TestProductsData::changeCodeAndDeletion() {
    TDataProduitsF f(s_->dm);
    f.OpenProduits();
    typeService(f, "Magasinage", "MAG");
    // The answer to the prompt, " mag-2 ", is stored trimmed and upper-cased as MAG-2.
    s_->host.inputs.push_back(std::string(" mag-2 "));
    f.ChangeCode();
    QCOMPARE(q(s_->host.prompts.back()), QString("Veuillez introduire une nouvelle référence (Code) pour cet article"));
    QCOMPARE(q(c_->queryValue("SELECT REF FROM PRODUITS").toText()), QString("MAG-2"));
    // Marked "Suppression impossible": refused to a user other than the administrator.
    f.Produits.edit();
    f.Produits.fieldByName("DELETION").setValue(1);
    f.Produits.post();
    // User 2 is refused on a service marked DELETION 1; user 1 is restored for the steps below.
    session().currentUser = 2;
    QCOMPARE(messageOf([&] { f.DeleteProduit(); }),
             QString("La suppression de cette prestation est interdite par votre administrateur"));
    session().currentUser = 1;
    // Used by an invoice line: the database refuses, in French.
    const Value service = f.Produits["CODE"];
    // A price row and a delivery line now use the service; the delivery line is what the database
    // refuses.
    c_->execute("INSERT INTO PRIXPRODUITS (TARIF, PRODUIT, NATURE, VALEUR) VALUES (1, ?, 1, 10)", {service});
    c_->execute("INSERT INTO BL (CODE, CLIENT, OPDATE) VALUES (900, 2147483647, '2024-05-02')");
    c_->execute("INSERT INTO DETAILBL (NAUTO, BL, PRODUIT, QTE, PUHT) VALUES (901, 900, ?, 1, 10)", {service});
    QVERIFY(messageOf([&] { f.DeleteProduit(); }).startsWith("Suppression non autorisée.\r"));
    // The confirmation comes first and, with no answer queued, is accepted; only then does the
    // database refuse.
    QCOMPARE(q(s_->host.messages.back()), QString("Êtes vous sûr de vouloir supprimer cette prestation ?"));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PRODUITS").toInt(), int64_t(1));
    // Free again: "&Non" keeps it, "&Oui" deletes it with its prices.
    c_->execute("DELETE FROM DETAILBL WHERE NAUTO = 901");
    s_->host.answers.push_back(mrNo);
    f.DeleteProduit();
    QCOMPARE(f.Produits.recordCount(), 1);
    f.DeleteProduit();
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PRODUITS").toInt(), int64_t(0));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PRIXPRODUITS").toInt(), int64_t(0));
}

// A service added behind the frame shows up after ActivationRefresh, and the current row stays on
// MAG.
void TestProductsData::activationRefresh() {
    TDataProduitsF f(s_->dm);
    f.OpenProduits();
    typeService(f, "Magasinage", "MAG");
    typeService(f, "Dédouanement", "DED");
    QVERIFY(f.Produits.locate("REF", Value("MAG")));
    c_->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D) VALUES (800, 0, 'AAA', 'Autre poste')");
    f.ActivationRefresh();
    QCOMPARE(f.Produits.recordCount(), 3);
    QCOMPARE(q(f.Produits["REF"].toText()), QString("MAG"));
}

// A fresh session holds only list 1, shown as "Prix HT".
void TestProductsData::priceLists() {
    TTarifsDM f(s_->dm);
    f.open();
    QCOMPARE(f.Lines.recordCount(), 1);
    QCOMPARE(q(f.Lines["eNATURE"].toText()), QString("Prix HT"));
    // List 1 is renamed, never deleted.
    f.Lines.edit();
    f.Lines.fieldByName("LIBELLE").setValue("Tarif public");
    f.Lines.fieldByName("NATURE").setValue(0);
    f.Lines.post();
    QCOMPARE(q(c_->queryValue("SELECT LIBELLE FROM TPRIX WHERE CODE = 1").toText()), QString("Tarif public"));
    QCOMPARE(messageOf([&] { f.Lines.remove(); }),
             QString("Vous ne pouvez pas supprimer ce tarif.\rIl est cependant possible de le renommer ou modifier sa "
                     "nature."));
    // A direct DELETE is refused by the database itself with LIGNE_RESERVEE, not only by the
    // frame.
    QVERIFY(messageOf([&] { c_->execute("DELETE FROM TPRIX WHERE CODE = 1"); }).contains("LIGNE_RESERVEE"));
    // A new list: its label is required, its code comes from NEXT_ID; the shared list follows.
    f.Lines.insert();
    // A new list's label is checked at post time, before anything is written.
    QCOMPARE(messageOf([&] { f.Lines.post(); }), QString("Le champ \"Libellé du tarif\" doit avoir une valeur."));
    f.Lines.fieldByName("LIBELLE").setValue("Tarif export");
    f.Lines.post();
    const Value list = f.Lines["CODE"];
    QVERIFY(list.toInt() > 1);
    // The shared TPrix list in the data module picks up the new list.
    QVERIFY(s_->dm.TPrix.findRow("CODE", list) >= 0);
    // A list a client uses stays; a free one goes with its prices.
    c_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, PRIX) VALUES (600, 1, 'C', 'Client', ?)", {list});
    QCOMPARE(messageOf([&] { f.Lines.remove(); }),
             QString("Vous ne pouvez pas supprimer ce tarif.\rIl est affecté à des clients, ou c'est le tarif par défaut "
                     "de l'entreprise.\rImpossible de continuer"));
    c_->execute("UPDATE CLIENTS SET PRIX = 1 WHERE CODE = 600");
    c_->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D) VALUES (700, 0, 'MAG', 'Magasinage')");
    c_->execute("INSERT INTO PRIXPRODUITS (TARIF, PRODUIT, NATURE, VALEUR) VALUES (?, 700, 1, 10)", {list});
    f.Lines.remove();
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PRIXPRODUITS").toInt(), int64_t(0));
    QCOMPARE(s_->dm.TPrix.findRow("CODE", list), -1);
}

// Builds Algérie > Centre > Alger, moves Alger up the tree, then tries deletions.
void TestProductsData::breakdownTree() {
    TDecoupageDM f(s_->dm);
    f.open();
    // The reserved row, CODE 2147483647, is left out of the list.
    QCOMPARE(f.Lines.recordCount(), 0);  // the reserved row is never shown
    // Algérie > Centre > Alger, each new node under the current one.
    f.Insert();
    f.Lines.fieldByName("DECOUPAGE").setValue("Algérie");
    f.Lines.post();
    f.Insert();
    f.Lines.fieldByName("DECOUPAGE").setValue("Centre");
    f.Lines.post();
    f.Insert();
    f.Lines.fieldByName("DECOUPAGE").setValue("Alger");
    f.Lines.post();
    auto parentOf = [&](const char* label) {
        return c_->queryValue("SELECT P.DECOUPAGE FROM DECOUPAGE D LEFT JOIN DECOUPAGE P ON P.CODE = D.PARENT "
                              "WHERE D.DECOUPAGE = ?",
                              {Value(label)})
            .toText();
    };
    QCOMPARE(q(parentOf("Alger")), QString("Centre"));
    QCOMPARE(q(parentOf("Centre")), QString("Algérie"));
    // Each of the three nodes got its own code.
    QCOMPARE(c_->queryValue("SELECT COUNT(DISTINCT CODE) FROM DECOUPAGE WHERE CODE <> 2147483647").toInt(), int64_t(3));
    // "Niveau supérieur": under the grandparent, then to the top, then nothing more.
    f.NiveauSuperieur();
    QCOMPARE(q(parentOf("Alger")), QString("Algérie"));
    f.NiveauSuperieur();
    QCOMPARE(c_->queryValue("SELECT PARENT FROM DECOUPAGE WHERE DECOUPAGE = 'Alger'").toInt(), int64_t(0));
    QVERIFY(!f.canMoveUp());
    f.NiveauSuperieur();
    // A blank label is refused; a node with sub-levels or clients stays.
    f.Insert();
    QCOMPARE(messageOf([&] { f.Lines.post(); }), QString("Le champ \"Libellé\" doit avoir une valeur."));
    f.Lines.cancel();
    // Algérie still has Centre under it, so it cannot be deleted.
    QVERIFY(f.Lines.locate("DECOUPAGE", Value("Algérie")));
    QCOMPARE(messageOf([&] { f.Lines.remove(); }),
             QString("Vous ne pouvez pas supprimer ce niveau du découpage.\rDes sous-niveaux ou des tiers y sont "
                     "rattachés.\rImpossible de continuer"));
    QVERIFY(f.Lines.locate("DECOUPAGE", Value("Alger")));
    // Alger has no sub-level, but a client attached to it blocks the delete until the client is
    // removed; three rows then drop to two.
    c_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM, DECOUPAGE) VALUES (600, 1, 'C', 'Client', ?)",
                {f.Lines["CODE"]});
    QVERIFY(!messageOf([&] { f.Lines.remove(); }).isEmpty());
    c_->execute("DELETE FROM CLIENTS WHERE CODE = 600");
    f.Lines.remove();
    QCOMPARE(f.Lines.recordCount(), 2);
    // The database itself refuses to delete the reserved row.
    QVERIFY(messageOf([&] { c_->execute("DELETE FROM DECOUPAGE WHERE CODE = 2147483647"); }).contains("LIGNE_RESERVEE"));
}

// Creates two families through the frame, Maritime under Transit, then moves Maritime to the top
// and checks what blocks a deletion.
void TestProductsData::familiesTree() {
    TFamillesProduitsDM f(s_->dm);
    f.open();
    QCOMPARE(f.Lines.recordCount(), 0);  // families 0 and 2147483647 are never shown
    f.Insert();
    f.Lines.fieldByName("LIBELLE").setValue("Transit");
    f.Lines.post();
    f.Insert();
    f.Lines.fieldByName("LIBELLE").setValue("Maritime");
    f.Lines.fieldByName("PCN").setValue("706");
    f.Lines.post();
    // Ordered by LIBELLE, Maritime comes before Transit.
    auto rows = c_->queryRows("SELECT CODE, MASTER, NATURE FROM FAMILLE WHERE CODE NOT IN (0, 2147483647) ORDER BY LIBELLE");
    QCOMPARE(rows.size(), size_t(2));
    QVERIFY(rows[0][0].toInt() != rows[1][0].toInt());  // both posted with CODE 1
    QCOMPARE(rows[0][1].toInt(), rows[1][0].toInt());  // Maritime under Transit
    QCOMPARE(rows[0][2].toInt(), int64_t(0));           // NATURE from the database
    QVERIFY(s_->dm.Familles.findRow("CODE", rows[0][0]) >= 0);  // the shared list follows
    // Maritime, the current row, moves to the top with MASTER 0.
    f.NiveauSuperieur();
    QCOMPARE(c_->queryValue("SELECT MASTER FROM FAMILLE WHERE LIBELLE = 'Maritime'").toInt(), int64_t(0));
    // A family that services use stays; the reserved families are never deleted.
    c_->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, FAMILLE) VALUES (700, 0, 'MAG', 'Magasinage', ?)",
                {f.Lines["CODE"]});
    QCOMPARE(messageOf([&] { f.Lines.remove(); }),
             QString("Vous ne pouvez pas supprimer cette famille.\rElle contient des sous-familles ou des "
                     "prestations.\rImpossible de continuer"));
    // Families 0 and 2147483647 are refused by the database with LIGNE_RESERVEE.
    for (const char* code : {"0", "2147483647"})
        QVERIFY(messageOf([&] { c_->execute(std::string("DELETE FROM FAMILLE WHERE CODE = ") + code); })
                    .contains("LIGNE_RESERVEE"));
}

QTEST_MAIN(TestProductsData)
#include "test_products_data.moc"
