// The frames of the reference lists on their own: charges (their corrections before posting,
// automatic codes on and off, renaming), other taxes, ports and currencies (stored as general
// codes, refusals kept in the entry).
#include <QtTest>

#include "data/errors.h"
#include "directories/charges_data.h"
#include "directories/directories_data.h"
#include "directories/ports_data.h"
#include "directories/taxes_data.h"
#include "directoryfixture.h"
#include "testsession.h"

using namespace nav;

class TestReferencesData : public QObject {
    Q_OBJECT
private slots:
    void init() { s_ = std::make_unique<test::AdminSession>(); }
    void cleanup() { s_.reset(); }
    void chargeCorrections();
    void automaticChargeCodes_data();
    void automaticChargeCodes();
    void renamingACharge();
    void taxes();
    void ports();
    void currencies();

private:
    void setChargeFormat(int format);
    std::unique_ptr<test::AdminSession> s_;
};

void TestReferencesData::setChargeFormat(int format) {
    s_->folder.connect()->execute("UPDATE ENTREPRISE SET FORMAT_CHARGE = ?, TVA = 9", {Value(format)});
    s_->dm.RefreshQuery(s_->dm.Entreprise);
}

void TestReferencesData::chargeCorrections() {
    setChargeFormat(0);
    TChargesData f(s_->dm);
    f.open();
    QCOMPARE(f.Charges.recordCount(), 0);  // rows 0 and 2147483647 are never listed
    f.NewCharge();
    QCOMPARE(f.Charges["TVA"].toDecimal().toString(), std::string("9.0000"));  // the company's rate
    QCOMPARE(f.Charges["CODE"].toInt(), 1);
    f.Charges.fieldByName("REF").setValue("TRANS");
    f.Charges.fieldByName("D").setValue("Transport");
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
    f.Charges.fieldByName("TIC").setValue(Value(Decimal(25, 1)));
    f.Charges.post();
    QCOMPARE(c->queryValue("SELECT COUNT(DISTINCT CODE) FROM CHARGES WHERE REF IN ('TRANS', 'MAG')").toInt(), 2);
    QCOMPARE(c->queryValue("SELECT TIC FROM CHARGES WHERE REF = 'MAG'").toDecimal().toString(), std::string("2.5000"));
    // The code is required when codes are typed; the entry stays.
    std::vector<std::string> focused;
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
    QVERIFY_THROWS_EXCEPTION(FieldError, f.Charges.fieldByName("TVA").setAsText("dix-neuf"));
    f.Charges.cancel();
    f.Charges.edit();
    f.Charges.fieldByName("D").setValue("Changé");
    f.PostOrCancel();
    QCOMPARE(c->queryValue("SELECT D FROM CHARGES WHERE REF = 'MAG2'").text(), std::string("Changé"));
}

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
    QVERIFY(f.automaticCodes());
    f.NewCharge();
    f.Charges.fieldByName("D").setValue("Transport");
    auto c = s_->folder.connect();
    if (message.isEmpty()) {
        f.Charges.post();
        QCOMPARE(QString::fromStdString(f.Charges["REF"].toText()), code);
        QCOMPARE(f.Charges.tag, kModeAutomaticCode);
        QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CHARGES WHERE REF = ?", {Value(code.toStdString())}).toInt(), 1);
        // The next one of the same prefix.
        f.NewCharge();
        f.Charges.fieldByName("D").setValue("Transit");
        f.Charges.post();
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
        QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CHARGES").toInt(), 2);
    }
}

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

void TestReferencesData::taxes() {
    TTaxesData f(s_->dm);
    f.open();
    QCOMPARE(f.Taxes.recordCount(), 1);  // "Aucune", code 0
    f.Taxes.insert();
    QCOMPARE(f.Taxes["UM"].text(), std::string("U"));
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
    QCOMPARE(c->queryValue("SELECT COUNT(DISTINCT CODE) FROM TIC WHERE CODE > 0").toInt(), 2);
    f.Taxes.first();
    QCOMPARE(f.Taxes["LIBELLE"].text(), std::string("Aucune"));
    f.Taxes.next();
    QCOMPARE(f.Taxes["LIBELLE"].text(), std::string("Droit de timbre"));  // ordered by label
    // The charges pick among the taxes, "Aucune" aside.
    TChargesData charges(s_->dm);
    charges.open();
    QCOMPARE(charges.Taxes.recordCount(), 2);
}

void TestReferencesData::ports() {
    TPortsData f(s_->dm);
    std::vector<std::string> focused;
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
    QVERIFY(row[0].toInt() > 1);
    QCOMPARE(row[1].toInt(), 37);
    QCOMPARE(row[2].text(), std::string("Alger"));
    // The same code again: the port's message, the entry kept, the focus on the code.
    f.Lines.insert();
    f.Lines.fieldByName("LABEL").setValue("ALG");
    f.Lines.fieldByName("EXTENSION").setValue("Alger bis");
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
    QVERIFY(directories.Ports.locate("REF", Value("BJA")));
    QCOMPARE(directories.Ports["PORT"].text(), std::string("Béjaïa"));
    QCOMPARE(s_->dm.Ports.recordCount(), 3);  // the shared list too
}

void TestReferencesData::currencies() {
    TDevisesData f(s_->dm);
    f.open();
    f.Lines.insert();
    f.Lines.fieldByName("LABEL").setValue("Euro");
    // An abbreviation longer than its column is refused by the field, in French.
    try {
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
    QVERIFY_THROWS_EXCEPTION(DbMessage, f.Lines.post());
    QCOMPARE(int(f.Lines.state()), int(DataSetState::Insert));
    f.Lines.cancel();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 3").toInt(), 1);
}

QTEST_MAIN(TestReferencesData)
#include "test_references_data.moc"
