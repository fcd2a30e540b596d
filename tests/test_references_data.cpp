// The frames of the reference lists on their own: charges (their corrections before posting,
// automatic codes on and off, renaming), other taxes, ports and currencies (stored as general
// codes, refusals kept in the entry), other parties (codes, the reserved party, contacts,
// opening balance, rights).
#include <QtTest>

#include "data/errors.h"
#include "directories/charges_data.h"
#include "directories/directories_data.h"
#include "directories/partners_data.h"
#include "directories/ports_data.h"
#include "directories/taxes_data.h"
#include "directoryfixture.h"
#include "testsession.h"

using namespace nav;

// Drives the reference frames through their datasets and the session's host, with no window. Each
// slot checks what reached the folder through a separate connection.
class TestReferencesData : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before and cleanup after every test function, so each slot gets a newly
    // built AdminSession and the previous one is destroyed before the next starts.
    void init() { s_ = std::make_unique<test::AdminSession>(); }
    void cleanup() { s_.reset(); }
    void chargeCorrections();
    void automaticChargeCodes_data();
    void automaticChargeCodes();
    void renamingACharge();
    void taxes();
    void ports();
    void currencies();
    void partnerCodes_data();
    void partnerCodes();
    void partnerDeleteAndRename();
    void partnerContactsAndBalance();
    void partnerRights();

private:
    // Puts the charge code format and a company VAT rate of 9 in the company row; each caller uses
    // it before building a TChargesData.
    void setChargeFormat(int format);
    std::unique_ptr<test::AdminSession> s_;
};

void TestReferencesData::setChargeFormat(int format) {
    s_->folder.connect()->execute("UPDATE ENTREPRISE SET FORMAT_CHARGE = ?, TVA = 9", {Value(format)});
    // Refreshing the data module's Entreprise query after the update lets the frame built next see
    // the new format and rate; chargeCorrections reads the 9 back as the default TVA.
    s_->dm.RefreshQuery(s_->dm.Entreprise);
}

// Format 0, so codes are typed. Follows charges from NewCharge to post and checks the corrections
// made to empty or negative amounts, the identity read back after post, and the refusals that keep
// the entry.
void TestReferencesData::chargeCorrections() {
    setChargeFormat(0);
    TChargesData f(s_->dm);
    f.open();
    QCOMPARE(f.Charges.recordCount(), 0);  // rows 0 and 2147483647 are never listed
    f.NewCharge();
    QCOMPARE(f.Charges["TVA"].toDecimal().toString(), std::string("9.0000"));  // the company's rate
    // A new charge starts with CODE 1, yet the stored code is only required to be at least 1, and
    // the second charge, also starting at 1, gets a different one. So the identity is settled at
    // post and written back into the dataset.
    QCOMPARE(f.Charges["CODE"].toInt(), 1);
    f.Charges.fieldByName("REF").setValue("TRANS");
    f.Charges.fieldByName("D").setValue("Transport");
    // Worked case: TVA cleared, TIC -3 and UTIC cleared go in; the row comes out with TVA 9.0000
    // (the company rate), TIC 0.0000 and UTIC 0.0000.
    f.Charges.fieldByName("TVA").setValue(Value());
    f.Charges.fieldByName("TIC").setValue(Value(Decimal(-3, 0)));
    f.Charges.fieldByName("UTIC").setValue(Value());
    f.Charges.post();
    auto c = s_->folder.connect();
    auto row = c->queryRows("SELECT CODE, TVA, TIC, UTIC FROM CHARGES WHERE REF = 'TRANS'").at(0);
    QVERIFY(row[0].toInt() >= 1);
    QCOMPARE(row[1].toDecimal().toString(), std::string("9.0000"));
    QCOMPARE(row[2].toDecimal().toString(), std::string("0.0000"));
    QCOMPARE(row[3].toDecimal().toString(), std::string("0.0000"));
    QCOMPARE(f.Charges["CODE"].toInt(), row[0].toInt());  // read back
    // A second one posted with 1 too gets an identity of its own.
    f.NewCharge();
    f.Charges.fieldByName("REF").setValue("MAG");
    // Decimal(25, 1) is stored and read back as 2.5000, so a positive amount passes through
    // unchanged, unlike the -3 above.
    f.Charges.fieldByName("TIC").setValue(Value(Decimal(25, 1)));
    f.Charges.post();
    QCOMPARE(c->queryValue("SELECT COUNT(DISTINCT CODE) FROM CHARGES WHERE REF IN ('TRANS', 'MAG')").toInt(), 2);
    QCOMPARE(c->queryValue("SELECT TIC FROM CHARGES WHERE REF = 'MAG'").toDecimal().toString(), std::string("2.5000"));
    // The code is required when codes are typed; the entry stays.
    std::vector<std::string> focused;
    // Collects each field the frame asks to focus; the failed post below must ask for REF and
    // nothing else.
    f.onFocusField = [&](DataSet&, const std::string& field) { focused.push_back(field); };
    f.NewCharge();
    f.Charges.fieldByName("D").setValue("Sans code");
    try {
        f.Charges.post();
        QFAIL("posted without code");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Le champ \"Réf.\" doit avoir une valeur."));
    }
    QCOMPARE(int(f.Charges.state()), int(DataSetState::Insert));
    QCOMPARE(focused, std::vector<std::string>{"REF"});
    // A code taken: the user is asked for another one.
    f.Charges.fieldByName("REF").setValue("MAG");
    s_->host.inputs.push_back(std::string("MAG2"));
    f.Charges.post();
    QCOMPARE(c->queryValue("SELECT D FROM CHARGES WHERE REF = 'MAG2'").text(), std::string("Sans code"));
    // Text typed where a number goes is refused by the field.
    f.Charges.edit();
    // Non-numeric text is refused by the field itself, before any post. Cancel then drops the
    // edit, so the next edit starts from the stored row.
    QVERIFY_THROWS_EXCEPTION(FieldError, f.Charges.fieldByName("TVA").setAsText("dix-neuf"));
    f.Charges.cancel();
    f.Charges.edit();
    f.Charges.fieldByName("D").setValue("Changé");
    // PostOrCancel posts here because the pending change is valid.
    f.PostOrCancel();
    QCOMPARE(c->queryValue("SELECT D FROM CHARGES WHERE REF = 'MAG2'").text(), std::string("Changé"));
}

// Each row gives the format, the code the first charge should get and the expected error. An empty
// message means the post must succeed. With the label "Transport", the three-letters-four-digits
// row expects TRA0001 and the digits-only row 001.
void TestReferencesData::automaticChargeCodes_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("three letters, four digits") << 304 << "TRA0001" << "";
    QTest::newRow("digits only") << 3 << "001" << "";
    QTest::newRow("no digits") << 300 << ""
                               << "Le programme ne peut pas affecter un code automatique à cette charge\r"
                                  "La création de la charge est abandonnée";
}

void TestReferencesData::automaticChargeCodes() {
    QFETCH(int, format);
    QFETCH(QString, code);
    QFETCH(QString, message);
    setChargeFormat(format);
    TChargesData f(s_->dm);
    f.open();
    // Every row uses a nonzero format, and each must switch the frame to automatic codes.
    QVERIFY(f.automaticCodes());
    f.NewCharge();
    f.Charges.fieldByName("D").setValue("Transport");
    auto c = s_->folder.connect();
    if (message.isEmpty()) {
        f.Charges.post();
        QCOMPARE(QString::fromStdString(f.Charges["REF"].toText()), code);
        // tag records how the code was obtained: kModeAutomaticCode after a generated code, 0
        // after a typed one.
        QCOMPARE(f.Charges.tag, kModeAutomaticCode);
        QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CHARGES WHERE REF = ?", {Value(code.toStdString())}).toInt(), 1);
        // The next one of the same prefix.
        f.NewCharge();
        f.Charges.fieldByName("D").setValue("Transit");
        f.Charges.post();
        // "Transit" starts with the same three letters as "Transport", so a distinct code proves
        // the generator moves past the one already taken.
        QVERIFY(f.Charges["REF"].toText() != code.toStdString());
        // A typed code is kept as typed.
        f.NewCharge();
        f.Charges.fieldByName("REF").setValue("MANUEL");
        f.Charges.post();
        QCOMPARE(f.Charges.tag, 0);
        QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CHARGES WHERE REF = 'MANUEL'").toInt(), 1);
    } else {
        try {
            f.Charges.post();
            QFAIL("posted without a code");
        } catch (const DbMessage& e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
        QVERIFY(!f.Charges.editing());  // the insertion is abandoned
        // This test writes nothing before the failed post, so the 2 counted are rows the folder
        // already holds outside the frame's list; the abandoned charge must add none.
        QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CHARGES").toInt(), 2);
    }
}

// Renaming goes through a host prompt whose answer is trimmed, upper-cased and written at once: "
// entrepôt " becomes ENTREPÔT, accented letter included.
void TestReferencesData::renamingACharge() {
    setChargeFormat(0);
    auto c = s_->folder.connect();
    c->execute("INSERT INTO CHARGES (CODE, REF, D) VALUES (501, 'MAG', 'Magasinage')");
    c->execute("INSERT INTO CHARGES (CODE, REF, D) VALUES (502, 'TRA', 'Transport')");
    TChargesData f(s_->dm);
    f.open();
    QVERIFY(f.Charges.locate("CODE", Value(501)));
    s_->host.inputs.push_back(std::string("  entrepôt "));
    f.RenameCode();
    QCOMPARE(s_->host.prompts.back(), std::string("Modifier le code de la charge\rNouveau code de la charge"));
    QCOMPARE(c->queryValue("SELECT REF FROM CHARGES WHERE CODE = 501").text(), std::string("ENTREPÔT"));
    // Cancelled or blank: nothing changes.
    s_->host.inputs.push_back(std::nullopt);
    f.RenameCode();
    s_->host.inputs.push_back(std::string("   "));
    f.RenameCode();
    QCOMPARE(c->queryValue("SELECT REF FROM CHARGES WHERE CODE = 501").text(), std::string("ENTREPÔT"));
    // Not while inserting.
    const size_t asked = s_->host.prompts.size();
    f.NewCharge();
    f.RenameCode();
    QCOMPARE(s_->host.prompts.size(), asked);
}

// Other taxes: a new one gets UM "U" by default, a label is required, each posted tax gets its own
// positive code, and the list is ordered by label.
void TestReferencesData::taxes() {
    TTaxesData f(s_->dm);
    f.open();
    QCOMPARE(f.Taxes.recordCount(), 1);  // "Aucune", code 0
    f.Taxes.insert();
    QCOMPARE(f.Taxes["UM"].text(), std::string("U"));
    // The refused post leaves the row in insertion, so the label set next is posted on that same
    // row.
    try {
        f.Taxes.post();
        QFAIL("posted without label");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Le champ \"Libellé\" doit avoir une valeur."));
    }
    f.Taxes.fieldByName("LIBELLE").setValue("Taxe sur les carburants");
    f.Taxes.post();
    f.Taxes.insert();
    f.Taxes.fieldByName("LIBELLE").setValue("Droit de timbre");
    f.Taxes.fieldByName("UM").setValue("L");
    f.Taxes.post();
    auto c = s_->folder.connect();
    // CODE > 0 leaves out the code-0 row the folder already holds.
    QCOMPARE(c->queryValue("SELECT COUNT(DISTINCT CODE) FROM TIC WHERE CODE > 0").toInt(), 2);
    f.Taxes.first();
    QCOMPARE(f.Taxes["LIBELLE"].text(), std::string("Aucune"));
    // Alphabetical order puts "Droit de timbre" ahead of "Taxe sur les carburants", just after
    // "Aucune".
    f.Taxes.next();
    QCOMPARE(f.Taxes["LIBELLE"].text(), std::string("Droit de timbre"));  // ordered by label
    // The charges pick among the taxes, "Aucune" aside.
    TChargesData charges(s_->dm);
    charges.open();
    // Three taxes exist, but the charge frame's list leaves out "Aucune", so two remain.
    QCOMPARE(charges.Taxes.recordCount(), 2);
}

// Ports go to GC, the code in LABEL and the name in EXTENSION, with the NATURE value 37 checked
// below. A refused post keeps the entry and sends the focus back to the code.
void TestReferencesData::ports() {
    TPortsData f(s_->dm);
    std::vector<std::string> focused;
    // Set before open so every focus request is recorded. The "Code" named in the message is the
    // LABEL field.
    f.onFocusField = [&](DataSet&, const std::string& field) { focused.push_back(field); };
    f.open();
    f.Lines.insert();
    f.Lines.fieldByName("EXTENSION").setValue("Alger");
    try {
        f.Lines.post();
        QFAIL("posted without code");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Le champ \"Code\" doit avoir une valeur."));
    }
    QCOMPARE(focused, std::vector<std::string>{"LABEL"});
    f.Lines.fieldByName("LABEL").setValue("ALG");
    f.Lines.post();
    auto c = s_->folder.connect();
    auto row = c->queryRows("SELECT CODE, NATURE, EXTENSION FROM GC WHERE LABEL = 'ALG'").at(0);
    // The identity is assigned on post and must be above 1.
    QVERIFY(row[0].toInt() > 1);
    QCOMPARE(row[1].toInt(), 37);
    QCOMPARE(row[2].text(), std::string("Alger"));
    // The same code again: the port's message, the entry kept, the focus on the code.
    f.Lines.insert();
    f.Lines.fieldByName("LABEL").setValue("ALG");
    f.Lines.fieldByName("EXTENSION").setValue("Alger bis");
    // A duplicate code is refused with the port's own message. The row stays in insertion with its
    // name kept and the focus sent back to LABEL, so the user only retypes the code.
    try {
        f.Lines.post();
        QFAIL("duplicate code posted");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QString("Le code que vous essayez d'attribuer à ce port est déjà affecté.\r"
                                                      "Veuillez introduire un autre code pour pouvoir continuer."));
    }
    QCOMPARE(int(f.Lines.state()), int(DataSetState::Insert));
    QCOMPARE(f.Lines["EXTENSION"].text(), std::string("Alger bis"));
    QCOMPARE(focused.back(), std::string("LABEL"));
    f.Lines.fieldByName("LABEL").setValue("ORN");
    f.Lines.fieldByName("EXTENSION").setValue("Oran");
    f.Lines.post();
    // The directory pickers list the new ports after their next refresh.
    TDirectoriesData directories(s_->dm);
    directories.open();
    QCOMPARE(directories.Ports.recordCount(), 2);
    f.Lines.insert();
    f.Lines.fieldByName("LABEL").setValue("BJA");
    f.Lines.fieldByName("EXTENSION").setValue("Béjaïa");
    f.Lines.post();
    QCOMPARE(directories.Ports.recordCount(), 2);
    directories.RefreshLists(false);
    QCOMPARE(directories.Ports.recordCount(), 3);
    // In the directory list, REF carries the port code and PORT its name.
    QVERIFY(directories.Ports.locate("REF", Value("BJA")));
    QCOMPARE(directories.Ports["PORT"].text(), std::string("Béjaïa"));
    QCOMPARE(s_->dm.Ports.recordCount(), 3);  // the shared list too
}

// Currencies share GC with NATURE 3. The field checks the abbreviation's length as the value is
// set, and a label already stored is refused at post.
void TestReferencesData::currencies() {
    TDevisesData f(s_->dm);
    f.open();
    f.Lines.insert();
    f.Lines.fieldByName("LABEL").setValue("Euro");
    // An abbreviation longer than its column is refused by the field, in French.
    try {
        // 101 characters against a 100-character column: setValue itself raises the FieldError
        // before any post, and the row stays open for EUR.
        f.Lines.fieldByName("EXTENSION").setValue(Value(std::string(101, 'E')));
        QFAIL("too long accepted");
    } catch (const FieldError& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains("100 caractères"));
    }
    f.Lines.fieldByName("EXTENSION").setValue("EUR");
    f.Lines.post();
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT NATURE FROM GC WHERE EXTENSION = 'EUR'").toInt(), 3);
    // A name twice is refused and kept in the entry.
    f.Lines.insert();
    f.Lines.fieldByName("LABEL").setValue("Euro");
    // The same label "Euro" a second time: post throws and the row stays in insertion for
    // correction. After cancel only the first currency is stored.
    QVERIFY_THROWS_EXCEPTION(DbMessage, f.Lines.post());
    QCOMPARE(int(f.Lines.state()), int(DataSetState::Insert));
    f.Lines.cancel();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 3").toInt(), 1);
}

// FORMAT_TIERS 0 means typed codes, so a code is required. The automatic rows either produce a
// code ("Associé Benali" is expected to get ASS0001) or abandon the party.
void TestReferencesData::partnerCodes_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("typed codes") << 0 << "" << "Le champ \"Code du tiers\" doit avoir une valeur.";
    QTest::newRow("three letters, four digits") << 304 << "ASS0001" << "";
    QTest::newRow("no digits") << 300 << ""
                               << "Le programme ne peut pas affecter un code automatique à ce tiers\r"
                                  "La création du tiers est abandonnée";
}

void TestReferencesData::partnerCodes() {
    QFETCH(int, format);
    QFETCH(QString, code);
    QFETCH(QString, message);
    auto c = s_->folder.connect();
    c->execute("UPDATE ENTREPRISE SET FORMAT_TIERS = ?", {Value(format)});
    s_->dm.RefreshQuery(s_->dm.Entreprise);
    TDataPartner f(s_->dm);
    f.open();
    // automaticCodes follows the company's FORMAT_TIERS and is false only for 0.
    QCOMPARE(f.automaticCodes(), format != 0);
    f.NewPartner();
    f.Tiers.fieldByName("RSOUNOM").setValue("Associé Benali");
    if (message.isEmpty()) {
        f.Tiers.post();
        QCOMPARE(QString::fromStdString(f.Tiers["PRINCIPAL"].toText()), code);
        // Parties posted through this frame are stored with FRCLT 4, the value every party query
        // in this file filters on.
        QCOMPARE(c->queryValue("SELECT FRCLT FROM CLIENTS WHERE PRINCIPAL = ?", {Value(code.toStdString())}).toInt(), 4);
        // Successful rows stop here; the rest covers refusals.
        return;
    }
    try {
        f.Tiers.post();
        QFAIL("posted without a code");
    } catch (const DbMessage& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    // Typed codes: the entry stays for the code; automatic: the insertion is abandoned.
    QCOMPARE(f.Tiers.editing(), format == 0);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE FRCLT = 4").toInt(), 0);
    // Automatic formats stop here; only the typed-code row goes on to finish the same entry.
    if (format != 0) return;
    // On post, "  as1 " is trimmed and upper-cased into AS1, and the identity CODE is filled in.
    f.Tiers.fieldByName("PRINCIPAL").setValue("  as1 ");
    f.Tiers.post();
    QCOMPARE(f.Tiers["PRINCIPAL"].toText(), std::string("AS1"));
    QVERIFY(f.Tiers["CODE"].toInt() >= 1);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE FRCLT = 4 AND PRINCIPAL = 'AS1'").toInt(), 1);
}

void TestReferencesData::partnerDeleteAndRename() {
    auto c = s_->folder.connect();
    // The reserved party listed among the other parties, as an older folder may have it.
    c->execute("UPDATE CLIENTS SET FRCLT = 4, PRINCIPAL = 'RESERVE' WHERE CODE = 2147483647");
    // With the reserved party (code 2147483647, the largest 32-bit int) moved among the parties,
    // the frame lists it beside AS1, yet DeletePartner leaves it in place.
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (301, 4, 'AS1', 'Associé')");
    TDataPartner f(s_->dm);
    f.open();
    QCOMPARE(f.Tiers.recordCount(), 2);
    QVERIFY(f.Tiers.locate("CODE", Value(2147483647)));
    const size_t asked = s_->host.messages.size();
    f.DeletePartner();
    QCOMPARE(s_->host.messages.size(), asked);  // not even asked
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE = 2147483647").toInt(), 1);
    // Renaming: trimmed and upper-cased, posted at once; cancelled or blank changes nothing.
    QVERIFY(f.Tiers.locate("CODE", Value(301)));
    // "  as9 " is stored as AS9; the blank answer that follows leaves AS9 unchanged.
    s_->host.inputs.push_back(std::string("  as9 "));
    f.RenameCode();
    QCOMPARE(s_->host.prompts.back(), std::string("Veuillez introduire un nouveau code pour ce tiers"));
    s_->host.inputs.push_back(std::string("  "));
    f.RenameCode();
    QCOMPARE(c->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE CODE = 301").text(), std::string("AS9"));
    // Delete asks; "Non" keeps the party, "Oui" deletes it.
    s_->host.answers.push_back(mrNo);
    f.DeletePartner();
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir supprimer ce tiers ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE = 301").toInt(), 1);
    f.DeletePartner();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE = 301").toInt(), 0);
}

// Contacts and opening-balance lines belong to the current party: their TIERS is the party's CODE,
// and their LINE is assigned on post.
void TestReferencesData::partnerContactsAndBalance() {
    auto c = s_->folder.connect();
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (301, 4, 'AS1', 'Associé')");
    TDataPartner f(s_->dm);
    f.open();
    f.OpenContacts();
    f.Contacts.append();
    f.Contacts.fieldByName("CONTACT").setValue("Karim");
    f.Contacts.fieldByName("TEL").setValue("021 00 00 00");
    f.Contacts.post();
    auto row = c->queryRows("SELECT LINE, TIERS FROM CONTACTS WHERE CONTACT = 'Karim'").at(0);
    QVERIFY(row[0].toInt() >= 1);
    QCOMPARE(row[1].toInt(), 301);
    // An opening-balance line: NATURE 1, the party's, and the party's balance read again from
    // the folder (moved here behind the frame's back to see the re-read).
    c->execute("UPDATE CLIENTS SET MOUVEMENT = 42 WHERE CODE = 301");
    f.OpenBalance();
    f.Balance.append();
    // A new balance line starts at 0.0000. setAsText takes the comma as decimal separator, so
    // "1500,25" is stored as 1500.2500.
    QCOMPARE(f.Balance["MONTANT"].toDecimal().toString(), std::string("0.0000"));
    f.Balance.fieldByName("MONTANT").setAsText("1500,25");
    f.Balance.fieldByName("INFOS").setValue("Apport initial");
    f.Balance.post();
    row = c->queryRows("SELECT NATURE, TIERS, MONTANT FROM ANCIEN_SOLDE WHERE INFOS = 'Apport initial'").at(0);
    QCOMPARE(row[0].toInt(), 1);
    QCOMPARE(row[1].toInt(), 301);
    QCOMPARE(row[2].toDecimal().toString(), std::string("1500.2500"));
    const auto stored = [&] { return c->queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = 301").toDecimal().toString(); };
    QCOMPARE(f.Tiers["MOUVEMENT"].toDecimal().toString(), stored());
    QVERIFY(f.Tiers["MOUVEMENT"].toDecimal().toString() != std::string("0.0000"));
    // Deleting the line asks, then reads the party again.
    c->execute("UPDATE CLIENTS SET MOUVEMENT = 7 WHERE CODE = 301");
    f.DeleteBalanceLine();
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir supprimer cette ligne ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM ANCIEN_SOLDE").toInt(), 0);
    QCOMPARE(f.Tiers["MOUVEMENT"].toDecimal().toString(), stored());
    // Another party shown: its own lists.
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (302, 4, 'AS2', 'Autre')");
    // Reopening and moving to AS2 before OpenContacts shows that contacts are loaded for the party
    // current at that call. Karim, who belongs to 301, is not listed.
    f.open();
    QVERIFY(f.Tiers.locate("CODE", Value(302)));
    f.OpenContacts();
    QCOMPARE(f.Contacts.recordCount(), 0);
}

// Rights for user 2 come from flags in session().V[1]. With bit 24 clear, the opening balance can
// be added to but not changed or deleted. With bit 23 set, renaming and contact changes are
// locked. User 1 is held by neither.
void TestReferencesData::partnerRights() {
    auto c = s_->folder.connect();
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (301, 4, 'AS1', 'Associé')");
    c->execute("INSERT INTO ANCIEN_SOLDE (LINE, NATURE, TIERS, MONTANT) VALUES (901, 1, 301, 100)");
    c->execute("INSERT INTO CONTACTS (LINE, TIERS, CONTACT) VALUES (902, 301, 'Karim')");
    TDataPartner f(s_->dm);
    f.open();
    // The frame is opened before the user and flags change, yet the checks follow the new values,
    // so rights are read at each call rather than at open.
    session().currentUser = 2;
    // Without bit 24: the opening balance can be added to, not changed nor deleted.
    session().V[1] = Flags32{0u};
    QVERIFY(TDataPartner::balanceLocked() && !TDataPartner::generalLocked());
    f.OpenBalance();
    QVERIFY_EXCEPTION_THROWN(f.Balance.edit(), DbMessage);
    QVERIFY_EXCEPTION_THROWN(f.DeleteBalanceLine(), DbMessage);
    f.Balance.append();
    f.Balance.fieldByName("MONTANT").setAsText("5");
    f.Balance.post();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM ANCIEN_SOLDE").toInt(), 2);
    // With bit 24 they can.
    session().V[1] = Flags32{1u << 24};
    QVERIFY(!TDataPartner::balanceLocked());
    f.Balance.first();
    f.Balance.edit();
    f.Balance.cancel();
    // With bit 23: no renaming, no change to the contacts.
    session().V[1] = Flags32{(1u << 23) | (1u << 24)};
    QVERIFY(TDataPartner::generalLocked());
    const size_t asked = s_->host.prompts.size();
    f.RenameCode();
    QCOMPARE(s_->host.prompts.size(), asked);
    f.OpenContacts();
    f.Contacts.edit();
    f.Contacts.fieldByName("CONTACT").setValue("Autre");
    QVERIFY_EXCEPTION_THROWN(f.Contacts.post(), DbMessage);
    f.Contacts.cancel();
    QVERIFY_EXCEPTION_THROWN(f.Contacts.remove(), DbMessage);
    QCOMPARE(c->queryValue("SELECT CONTACT FROM CONTACTS WHERE LINE = 902").text(), std::string("Karim"));
    // The administrator is held by none of this.
    session().currentUser = 1;
    QVERIFY(!TDataPartner::generalLocked() && !TDataPartner::balanceLocked());
}

// QTEST_MAIN provides main. It builds the application object and runs every private slot, with
// init and cleanup around each and each _data function feeding its test's rows.
QTEST_MAIN(TestReferencesData)
#include "test_references_data.moc"
