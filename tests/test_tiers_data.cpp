// The third-party frame on its own: kinds and defaults by tag, the rules of a post (duplicate
// name, attributes the company requires, codes typed and automatic, credit limit, notes), the
// rename, special prices written through to PRIXCLIENTS, the opening balance and the balance it
// moves, contacts, disbursement charges, deletion and the closing question.
#include <QtTest>

#include <set>

#include "data/errors.h"
#include "data/session.h"
#include "parties/tiers_data.h"
#include "testhelpers.h"
#include "testsession.h"

using namespace nav;

namespace {

using test::messageOf;
using test::q;

// A new third party typed in the frame and posted.
void typeNew(TData_Tiers& f, const char* name, const char* code = nullptr) {
    f.InsertTiers();
    f.Tiers.fieldByName("RSOUNOM").setValue(name);
    if (code) f.Tiers.fieldByName("PRINCIPAL").setValue(code);
    f.Tiers.post();
}

}  // namespace

class TestTiersData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void kindsAndDefaults();
    void automaticCodes_data();
    void automaticCodes();
    void kindChangeGivesANewCode();
    void postingRules();
    void requiredAttributes();
    void rename();
    void duplicateCodeOnTwoWorkstations();
    void specialPrices();
    void openingBalanceMovesTheBalance();
    void contactsAndDisbursements();
    void deletion();
    void closingQuestion();

private:
    std::unique_ptr<test::AdminSession> s_;
    std::unique_ptr<fb::Connection> c_;
};

void TestTiersData::init() {
    s_ = std::make_unique<test::AdminSession>();
    c_ = s_->folder.connect();
}

void TestTiersData::cleanup() {
    c_.reset();
    s_.reset();
}

void TestTiersData::kindsAndDefaults() {
    int code = 500;
    for (int kind : {1, -1, 0, 5, 4})
        c_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (?, ?, ?, ?)",
                    {Value(code++), Value(kind), Value("K" + std::to_string(kind)), Value("Tiers " + std::to_string(kind))});
    TData_Tiers clients(s_->dm, 0), suppliers(s_->dm, 1);
    clients.OpenTiers();
    suppliers.OpenTiers();
    auto kinds = [](TData_Tiers& f) {
        std::set<int64_t> k;
        for (f.Tiers.first(); !f.Tiers.eof(); f.Tiers.next()) k.insert(f.Tiers["FRCLT"].toInt());
        return k;
    };
    QCOMPARE(kinds(clients), (std::set<int64_t>{0, 1}));
    QCOMPARE(kinds(suppliers), (std::set<int64_t>{-1, 0}));
    QCOMPARE(clients.balanceNature(), 1);
    QCOMPARE(suppliers.balanceNature(), -1);
    suppliers.InsertTiers();
    QCOMPARE(suppliers.Tiers["FRCLT"].toInt(), int64_t(-1));
    QCOMPARE(suppliers.Tiers["DECOUPAGE"].toInt(), int64_t(0));
    QCOMPARE(suppliers.Tiers["REGION"].toInt(), int64_t(2147483647));
    QCOMPARE(suppliers.Tiers["PRIX"].toInt(), int64_t(1));  // the company's price list
    suppliers.Tiers.cancel();
    typeNew(clients, "Société Atlas");
    const Value stored = c_->queryValue("SELECT FRCLT FROM CLIENTS WHERE RSOUNOM = 'Société Atlas'");
    QCOMPARE(stored.toInt(), int64_t(1));
    // The pickers' lists are open, and the reserved breakdown row is not among them.
    QVERIFY(clients.Decoupage.active() && clients.Regions.active() && clients.PriceLists.active());
    QCOMPARE(clients.Decoupage.findRow("CODE", Value(2147483647)), -1);
}

void TestTiersData::automaticCodes_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("6 digits (the default)") << 6 << "000001" << "000002";
    QTest::newRow("3 letters, 4 digits") << 304 << "SOC0001" << "SOC0002";
}

void TestTiersData::automaticCodes() {
    QFETCH(int, format);
    QFETCH(QString, first);
    QFETCH(QString, second);
    s_->setCompany("FORMAT_TIERS = " + std::to_string(format));
    TData_Tiers f(s_->dm, 0);
    f.OpenTiers();
    typeNew(f, "Société Atlas");
    QCOMPARE(q(f.Tiers["PRINCIPAL"].toText()), first);
    typeNew(f, "Socotec", "   ");  // a code of blanks is no code
    QCOMPARE(q(f.Tiers["PRINCIPAL"].toText()), second);
    QVERIFY(f.Tiers["CODE"].toInt() > 1);  // from NEXT_ID
    // A typed code is kept.
    typeNew(f, "Transit Sud", "TS-1");
    QCOMPARE(q(c_->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE RSOUNOM = 'Transit Sud'").toText()), QString("TS-1"));
}

void TestTiersData::kindChangeGivesANewCode() {
    s_->setCompany("FORMAT_TIERS = 304");
    c_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (600, 5, 'SOC0001', 'Société Prospect')");
    c_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (601, 1, 'SOC0001', 'Société Cliente')");
    TData_Tiers prospects(s_->dm, 5);
    prospects.OpenTiers();
    QCOMPARE(prospects.Tiers.recordCount(), 1);
    prospects.Tiers.edit();
    prospects.Tiers.fieldByName("FRCLT").setValue(1);
    prospects.Tiers.post();
    QCOMPARE(q(c_->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE CODE = 600").toText()), QString("SOC0002"));
    // Without automatic codes no new code can be made: the change is cancelled.
    s_->setCompany("FORMAT_TIERS = 0");
    TData_Tiers clients(s_->dm, 0);
    clients.OpenTiers();
    QVERIFY(clients.Tiers.locate("CODE", Value(600)));
    clients.Tiers.edit();
    clients.Tiers.fieldByName("FRCLT").setValue(0);
    QCOMPARE(messageOf([&] { clients.Tiers.post(); }),
             QString("Le programme ne peut pas affecter un code automatique à ce tiers\rLa modification du tiers est "
                     "abandonnée"));
    QVERIFY(!clients.Tiers.editing());
    QCOMPARE(c_->queryValue("SELECT FRCLT FROM CLIENTS WHERE CODE = 600").toInt(), int64_t(1));
}

void TestTiersData::postingRules() {
    TData_Tiers f(s_->dm, 0);
    std::vector<std::string> focused;
    f.onFocusField = [&](DataSet&, const std::string& field) { focused.push_back(field); };
    f.OpenTiers();
    // A name of blanks.
    f.InsertTiers();
    f.Tiers.fieldByName("RSOUNOM").setValue("   ");
    QCOMPARE(messageOf([&] { f.Tiers.post(); }), QString("Le champ \"Nom ou raison sociale\" doit avoir une valeur."));
    QCOMPARE(focused.back(), std::string("RSOUNOM"));
    QVERIFY(f.Tiers.editing());
    // Quotes and keywords are a name like any other; the credit limit is the company's (none: -1).
    f.Tiers.fieldByName("RSOUNOM").setValue("L'Atlas'); DELETE FROM CLIENTS; --");
    f.Tiers.post();
    QCOMPARE(c_->queryValue("SELECT SOLDEMAX FROM CLIENTS WHERE CODE = ?", {f.Tiers["CODE"]}).toDecimal(),
             Decimal(-1, 0));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM CLIENTS").toInt(), int64_t(2));
    s_->setCompany("CREANCEMAX = 5000");
    // The same name again: asked only when the check box is ticked; "&Non" leaves no row.
    const size_t asked = s_->host.messages.size();
    typeNew(f, "L'Atlas'); DELETE FROM CLIENTS; --");
    QCOMPARE(s_->host.messages.size(), asked);
    QCOMPARE(c_->queryValue("SELECT SOLDEMAX FROM CLIENTS WHERE CODE = ?", {f.Tiers["CODE"]}).toDecimal(),
             Decimal(5000, 0));
    f.CheckDouble = true;
    s_->host.answers.push_back(mrNo);
    QCOMPARE(messageOf([&] { typeNew(f, "L'Atlas'); DELETE FROM CLIENTS; --"); }), QString("Opération abandonnée."));
    QCOMPARE(q(s_->host.messages.back()),
             QString("Un autre tiers portant le même nom figure dans la liste des tiers.\rDésirez vous le créer quand "
                     "même ?"));
    QVERIFY(!f.Tiers.editing());
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM CLIENTS").toInt(), int64_t(3));
    typeNew(f, "L'Atlas'); DELETE FROM CLIENTS; --");  // "&Oui"
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM CLIENTS").toInt(), int64_t(4));
    // Manual codes: the code is required.
    s_->setCompany("FORMAT_TIERS = 0");
    f.InsertTiers();
    f.Tiers.fieldByName("RSOUNOM").setValue("Sans code");
    QCOMPARE(messageOf([&] { f.Tiers.post(); }), QString("Le champ \"Code\" doit avoir une valeur."));
    QCOMPARE(focused.back(), std::string("PRINCIPAL"));
    f.Tiers.cancel();
    // An automatic code that cannot be made (no digits): the row is cancelled.
    s_->setCompany("FORMAT_TIERS = 300");
    QCOMPARE(messageOf([&] { typeNew(f, "Sans code"); }),
             QString("Le programme ne peut pas affecter un code automatique à ce tiers\rLa création du tiers est "
                     "abandonnée"));
    QVERIFY(!f.Tiers.editing());
    // Over-long text and text where a number goes are refused by the fields, in French.
    f.InsertTiers();
    QVERIFY(messageOf([&] { f.Tiers.fieldByName("RSOUNOM").setValue(std::string(101, 'x')); })
                .startsWith("Le texte saisi dans le champ \"Nom ou raison sociale\" dépasse sa longueur maximale"));
    QVERIFY(messageOf([&] { f.Tiers.fieldByName("SOLDEMAX").setAsText("beaucoup"); }).contains("n'est pas un nombre"));
    f.Tiers.cancel();
    // Notes without any visible text are stored empty.
    s_->setCompany("FORMAT_TIERS = 6");
    f.InsertTiers();
    f.Tiers.fieldByName("RSOUNOM").setValue("Notes vides");
    f.Tiers.fieldByName("INFOS").setValue("<html><body><p>  </p></body></html>");
    f.Tiers.post();
    QVERIFY(c_->queryValue("SELECT INFOS FROM CLIENTS WHERE RSOUNOM = 'Notes vides'").isNull());
}

void TestTiersData::requiredAttributes() {
    // "Tout client nouvellement inséré ou modifié" with the address and the region required.
    session().defaults.set(28, true);
    session().fields = Flags32::of((1 << 2) | (1 << 8));
    TData_Tiers f(s_->dm, 0);
    f.OpenTiers();
    f.InsertTiers();
    f.Tiers.fieldByName("RSOUNOM").setValue("Client incomplet");
    QCOMPARE(messageOf([&] { f.Tiers.post(); }), QString("Le champ \"Adresse\" doit avoir une valeur"));
    f.Tiers.fieldByName("ADRESSE").setValue("Alger");
    // No region (2147483647) is no value.
    QCOMPARE(messageOf([&] { f.Tiers.post(); }), QString("Le champ \"Région\" doit avoir une valeur"));
    c_->execute("INSERT INTO GC (CODE, NATURE, LABEL) VALUES (900, 8, 'Nord')");
    f.Tiers.fieldByName("REGION").setValue(900);
    f.Tiers.post();
    // Suppliers are not concerned.
    TData_Tiers suppliers(s_->dm, 1);
    suppliers.OpenTiers();
    typeNew(suppliers, "Fournisseur sans adresse");
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE FRCLT IN (0, 1, -1)").toInt(), int64_t(2));
}

void TestTiersData::rename() {
    TData_Tiers f(s_->dm, 0);
    f.OpenTiers();
    // Nothing to rename while the first row of an empty list is typed.
    f.InsertTiers();
    f.Rename();
    QVERIFY(s_->host.prompts.empty());
    f.Tiers.fieldByName("RSOUNOM").setValue("Atlas");
    f.Tiers.post();
    s_->host.inputs.push_back(std::string(" atl-1 "));
    f.Rename();
    QCOMPARE(q(s_->host.prompts.back()), QString("Veuillez introduire un nouveau code pour ce tiers"));
    QCOMPARE(q(c_->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE RSOUNOM = 'Atlas'").toText()), QString("ATL-1"));
    s_->host.inputs.push_back(std::string("   "));  // blank: nothing changes
    f.Rename();
    s_->host.inputs.push_back(std::nullopt);  // cancelled
    f.Rename();
    QCOMPARE(q(c_->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE RSOUNOM = 'Atlas'").toText()), QString("ATL-1"));
    // The code field: Enter finds a code.
    typeNew(f, "Boreal");
    QVERIFY(f.FindCode("atl-1"));
    QCOMPARE(q(f.Tiers["RSOUNOM"].toText()), QString("Atlas"));
    QVERIFY(!f.FindCode("inconnu"));
}

void TestTiersData::duplicateCodeOnTwoWorkstations() {
    // Two windows read the list; both type the code C1; the second post is refused by the database
    // and the user is asked for another code.
    TData_Tiers first(s_->dm, 0), second(s_->dm, 0);
    first.OpenTiers();
    second.OpenTiers();
    second.InsertTiers();
    second.Tiers.fieldByName("RSOUNOM").setValue("Deuxième");
    second.Tiers.fieldByName("PRINCIPAL").setValue("C1");
    typeNew(first, "Premier", "C1");
    s_->host.inputs.push_back(std::string(" C2 "));
    second.Tiers.post();
    QCOMPARE(q(s_->host.prompts.back()),
             QString("Référence en double\rLe code tiers que vous avez inséré existe déjà.\rVeuillez insérer un autre code"));
    QCOMPARE(q(c_->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE RSOUNOM = 'Deuxième'").toText()), QString("C2"));
    // Cancelled: the French message, and no row.
    second.InsertTiers();
    second.Tiers.fieldByName("RSOUNOM").setValue("Troisième");
    second.Tiers.fieldByName("PRINCIPAL").setValue("C1");
    s_->host.inputs.push_back(std::nullopt);
    QCOMPARE(messageOf([&] { second.Tiers.post(); }), QString("Référence en double, impossible de continuer"));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE RSOUNOM = 'Troisième'").toInt(), int64_t(0));
}

void TestTiersData::specialPrices() {
    c_->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA) VALUES (700, 0, 'MAG', 'Magasinage', 19)");
    c_->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, TVA) VALUES (701, 0, 'DED', 'Dédouanement', 19)");
    c_->execute("INSERT INTO PRIXPRODUITS (TARIF, PRODUIT, NATURE, VALEUR) VALUES (1, 700, 1, 100)");
    TData_Tiers f(s_->dm, 0);
    f.OpenTiers();
    typeNew(f, "Atlas");
    const int64_t client = f.Tiers["CODE"].toInt();
    f.OpenPrix();
    QCOMPARE(f.Prices.recordCount(), 2);
    QVERIFY(f.Prices.locate("CODE", Value(700)));
    f.Prices.edit();
    f.Prices.fieldByName("PRIXHT").setAsText("80,5");
    f.Prices.post();
    auto stored = [&] {
        return c_->queryRows("SELECT PRIXHT FROM PRIXCLIENTS WHERE CLIENT = ? AND PRODUIT = 700", {Value(client)});
    };
    QCOMPARE(stored().size(), size_t(1));
    QCOMPARE(stored()[0][0].toDecimal(), Decimal(805, 1));
    // The price procedure: the list's price until special prices are active.
    QCOMPARE(s_->dm.GetPrice(client, 700, 1).price, Decimal(100, 0));
    f.Tiers.edit();
    f.Tiers.fieldByName("GRILLE").setValue(1);
    f.Tiers.post();
    QCOMPARE(s_->dm.GetPrice(client, 700, 1).price, Decimal(805, 1));
    QCOMPARE(s_->dm.GetPrice(client, 701, 1).price, Decimal(0, 0));  // no price anywhere
    // A changed price edits the row; a negative one is refused; clearing removes the row.
    f.Prices.edit();
    f.Prices.fieldByName("PRIXHT").setValue(Value(Decimal(90, 0)));
    f.Prices.post();
    QCOMPARE(stored()[0][0].toDecimal(), Decimal(90, 0));
    f.Prices.edit();
    f.Prices.fieldByName("PRIXHT").setValue(Value(Decimal(-1, 0)));
    QCOMPARE(messageOf([&] { f.Prices.post(); }), QString("Un prix ne peut pas être négatif."));
    f.Prices.cancel();
    s_->host.answers.push_back(mrNo);
    f.DeletePrice();
    QCOMPARE(stored().size(), size_t(1));
    f.DeletePrice();
    QCOMPARE(q(s_->host.messages.back()),
             QString("Êtes vous sûr de vouloir retirer ce prix de la liste des tarifs spéciaux ?"));
    QCOMPARE(stored().size(), size_t(0));
    QVERIFY(f.Prices["PRIXHT"].isNull());
    QCOMPARE(s_->dm.GetPrice(client, 700, 1).price, Decimal(100, 0));
    // No row is added to the list, none deleted from it (silently).
    QVERIFY_THROWS_EXCEPTION(Abort, f.Prices.insert());
    QVERIFY(!f.Prices.editing());
    QVERIFY_THROWS_EXCEPTION(Abort, f.Prices.remove());
    QCOMPARE(f.Prices.recordCount(), 2);
    // A blocked client's special prices stay as they are.
    f.Tiers.edit();
    f.Tiers.fieldByName("ETAT").setValue(1);
    f.Tiers.post();
    f.Prices.edit();
    f.Prices.fieldByName("PRIXHT").setValue(Value(Decimal(50, 0)));
    QCOMPARE(messageOf([&] { f.Prices.post(); }),
             QString("Ce client est bloqué : ses tarifs spéciaux ne peuvent pas être modifiés.\rDébloquez-le pour "
                     "pouvoir continuer."));
    QCOMPARE(stored().size(), size_t(0));
}

void TestTiersData::openingBalanceMovesTheBalance() {
    TData_Tiers clients(s_->dm, 0), suppliers(s_->dm, 1);
    clients.OpenTiers();
    suppliers.OpenTiers();
    typeNew(clients, "Atlas");
    clients.OpenSolde(clients.Tiers["CODE"]);
    for (const char* amount : {"1200,50", "300"}) {
        clients.OldBalance.append();
        clients.OldBalance.fieldByName("MONTANT").setAsText(amount);
        clients.OldBalance.fieldByName("INFOS").setValue("Facture impayée");
        clients.OldBalance.post();
    }
    QCOMPARE(clients.OldBalance["NATURE"].toInt(), int64_t(1));
    // The row is read again: the balance shows at once.
    QCOMPARE(clients.Tiers["MOUVEMENT"].toDecimal(), Decimal(150050, 2));
    QCOMPARE(clients.Tiers["NewSolde"].toDecimal(), Decimal(150050, 2));
    clients.OldBalance.edit();
    clients.OldBalance.fieldByName("MONTANT").setValue(Value(Decimal(100, 0)));
    clients.OldBalance.post();
    QCOMPARE(clients.Tiers["MOUVEMENT"].toDecimal(), Decimal(130050, 2));
    s_->host.answers.push_back(mrNo);
    clients.DeleteOldBalance();
    QCOMPARE(clients.OldBalance.recordCount(), 2);
    clients.DeleteOldBalance();
    QCOMPARE(q(s_->host.messages.back()), QString("Êtes vous sûr de vouloir supprimer cette ligne ?"));
    QCOMPARE(clients.Tiers["MOUVEMENT"].toDecimal(), Decimal(120050, 2));
    // A row appended and left as it came is not kept.
    clients.OldBalance.append();
    clients.OldBalance.post();
    QCOMPARE(clients.OldBalance.recordCount(), 1);
    // A supplier's opening balance is a debt: it takes away.
    typeNew(suppliers, "Transports Sud");
    suppliers.OpenSolde(suppliers.Tiers["CODE"]);
    suppliers.OldBalance.append();
    suppliers.OldBalance.fieldByName("MONTANT").setValue(Value(Decimal(250, 0)));
    suppliers.OldBalance.post();
    QCOMPARE(suppliers.OldBalance["NATURE"].toInt(), int64_t(-1));
    QCOMPARE(suppliers.Tiers["MOUVEMENT"].toDecimal(), Decimal(-250, 0));
    QCOMPARE(suppliers.Tiers["SoldeFr"].toDecimal(), Decimal(250, 0));
    // Text where the amount goes is refused in French.
    suppliers.OldBalance.append();
    QVERIFY(messageOf([&] { suppliers.OldBalance.fieldByName("MONTANT").setAsText("douze"); }).contains("n'est pas un nombre"));
    suppliers.OldBalance.cancel();
}

void TestTiersData::contactsAndDisbursements() {
    c_->execute("INSERT INTO CHARGES (CODE, REF, D) VALUES (800, 'TRP', 'Transport')");
    c_->execute("INSERT INTO CHARGES (CODE, REF, D) VALUES (801, 'MAG', 'Magasinage')");
    TData_Tiers f(s_->dm, 1);
    f.OpenTiers();
    typeNew(f, "Transports Sud");
    f.OpenContact();
    f.Contacts.append();
    f.Contacts.fieldByName("CONTACT").setValue("M. Benali");
    f.Contacts.fieldByName("TEL").setValue("021 00 00 00");
    f.Contacts.post();
    f.Contacts.append();  // left empty: not kept
    f.Contacts.post();
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM CONTACTS WHERE TIERS = ?", {f.Tiers["CODE"]}).toInt(), int64_t(1));
    f.DeleteContact();
    QCOMPARE(q(s_->host.messages.back()), QString("Êtes vous sûr de vouloir supprimer ce contact ?"));
    QCOMPARE(f.Contacts.recordCount(), 0);
    // The entry row is there; a charge is added once, its label shown.
    f.OpenDebours();
    QCOMPARE(f.Disbursement.recordCount(), 1);
    f.AddDebours(Value(800));
    f.AddDebours(Value(801));
    f.AddDebours(Value(800));
    QCOMPARE(f.Disbursement.recordCount(), 3);
    QCOMPARE(f.Disbursement["FOURNISSEUR"].toInt(), int64_t(2147483647));  // back on the entry row
    QCOMPARE(f.Disbursement["Charge"].toText(), std::string());
    f.DeleteDebours();  // nothing on the entry row
    QCOMPARE(f.Disbursement.recordCount(), 3);
    QVERIFY(f.Disbursement.locate("DEBOURS", Value(801)));
    QCOMPARE(q(f.Disbursement["Charge"].toText()), QString("Magasinage"));
    f.DeleteDebours();
    QCOMPARE(q(s_->host.messages.back()), QString("Êtes vous sûr de vouloir supprimer ce débours ?"));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM FD WHERE FOURNISSEUR = ?", {f.Tiers["CODE"]}).toInt(), int64_t(1));
    // The same charge added meanwhile on another workstation: refused in French, and no row
    // written for another supplier (the key has two columns: nothing is drawn again).
    TData_Tiers other(s_->dm, 1);
    other.OpenTiers();
    other.Tiers.locate("CODE", f.Tiers["CODE"]);
    other.OpenDebours();
    f.AddDebours(Value(801));
    QCOMPARE(messageOf([&] { other.AddDebours(Value(801)); }),
             QString("Cette ligne vient d'être enregistrée sur un autre poste de travail.\rVeuillez recommencer."));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM FD WHERE FOURNISSEUR <> 2147483647").toInt(), int64_t(2));
}

void TestTiersData::deletion() {
    TData_Tiers f(s_->dm, 0);
    f.OpenTiers();
    typeNew(f, "Atlas");
    const Value used = f.Tiers["CODE"];
    c_->execute("INSERT INTO BL (CODE, CLIENT, OPDATE) VALUES (900, ?, '2024-05-02')", {used});
    typeNew(f, "Boreal");
    const Value unused = f.Tiers["CODE"];
    f.OpenSolde(unused);
    f.OldBalance.append();
    f.OldBalance.fieldByName("MONTANT").setValue(Value(Decimal(10, 0)));
    f.OldBalance.post();
    f.OpenContact();
    f.Contacts.append();
    f.Contacts.fieldByName("CONTACT").setValue("Mme Amrani");
    f.Contacts.post();
    // A third party that documents use stays, with the French message.
    QVERIFY(f.Tiers.locate("CODE", used));
    QCOMPARE(messageOf([&] { f.DeleteTiers(); }),
             QString("Vous ne pouvez pas supprimer ce tiers.\rIl figure sur des documents, des règlements ou des "
                     "répertoires.\rImpossible de continuer"));
    QCOMPARE(q(s_->host.messages.back()), QString("Êtes vous sûr de vouloir supprimer ce tiers ?"));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE = ?", {used}).toInt(), int64_t(1));
    // "&Non" keeps it; "&Oui" deletes it with its opening balance and contacts.
    QVERIFY(f.Tiers.locate("CODE", unused));
    s_->host.answers.push_back(mrNo);
    f.DeleteTiers();
    QCOMPARE(f.Tiers.recordCount(), 2);
    f.DeleteTiers();
    QCOMPARE(f.Tiers.recordCount(), 1);
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM ANCIEN_SOLDE WHERE TIERS = ?", {unused}).toInt(), int64_t(0));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM CONTACTS WHERE TIERS = ?", {unused}).toInt(), int64_t(0));
    // The reserved row: nothing happens through the frame, and the database refuses it anyway.
    TData_Tiers all(s_->dm, 2);
    all.Tiers.setSql("SELECT *\r\nFROM CLIENTS\r\nWHERE CODE = 2147483647");
    all.Tiers.open();
    const size_t asked = s_->host.messages.size();
    all.DeleteTiers();
    QCOMPARE(s_->host.messages.size(), asked);
    QVERIFY(messageOf([&] { c_->execute("DELETE FROM CLIENTS WHERE CODE = 2147483647"); }).contains("LIGNE_RESERVEE"));
}

void TestTiersData::closingQuestion() {
    TData_Tiers f(s_->dm, 0);
    f.OpenTiers();
    const size_t asked = s_->host.messages.size();
    QVERIFY(f.canClose());  // nothing pending: no question
    QCOMPARE(s_->host.messages.size(), asked);
    f.InsertTiers();
    f.Tiers.fieldByName("RSOUNOM").setValue("En cours");
    QVERIFY(!f.canClose());  // "&Oui": the window stays open to save
    QCOMPARE(q(s_->host.messages.back()),
             QString("Il n'est pas possible de fermer cette fenêtre.\rDes modifications sont pendantes.\rDésirez-vous "
                     "enregistrer les modifications apportées à ce tiers ?"));
    QVERIFY(f.Tiers.editing());
    s_->host.answers.push_back(mrNo);
    QVERIFY(f.canClose());  // "&Non": closed, the changes dropped
    QVERIFY(!f.Tiers.editing());
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE RSOUNOM = 'En cours'").toInt(), int64_t(0));
}

QTEST_MAIN(TestTiersData)
#include "test_tiers_data.moc"
