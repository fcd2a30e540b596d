// The frames of the registers, the payment modes and the miscellaneous operations on their
// own, on a real folder: the balance shown, the last register kept, the opening balance locked
// by the rights, the payment modes' label rules, the operation dialog's checks in their order
// and what saving an operation stores.
#include <QtTest>

#include "data/errors.h"
#include "data/session.h"
#include "testsession.h"
#include "treasury/caisses_data.h"
#include "treasury/journaliers_data.h"
#include "treasury/mp_data.h"

using namespace nav;

namespace {

// The message a call raises (empty when it raises none).
template <class F>
std::string refusal(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

class TestTreasuryListsData : public QObject {
    Q_OBJECT
private slots:
    void init() { s_ = std::make_unique<test::AdminSession>(); }
    void cleanup() {
        s_.reset();
        session().currentUser = 1;
    }
    void balanceIsExact();
    void balanceFollowsTheOperations();
    void lastRegisterKept();
    void openingBalanceLockedByTheRights();
    void paymentModes();
    void operationChecksInOrder();
    void savingOperations();
    void typedAmounts();
    void fiscalYearOnly();

private:
    // A second register with its opening balance; its CODE.
    int64_t addRegister(const char* name, const char* report = "0");
    std::unique_ptr<test::AdminSession> s_;
};

int64_t TestTreasuryListsData::addRegister(const char* name, const char* report) {
    TCaissesData f(s_->dm);
    f.open();
    f.Caisses.insert();
    f.Caisses.fieldByName("LIBELLE").setAsText(name);
    f.Caisses.fieldByName("REPORT").setAsText(report);
    f.Caisses.post();
    return f.Caisses["CODE"].toInt();
}

void TestTreasuryListsData::balanceIsExact() {
    auto c = s_->folder.connect();
    // The folder keeps MOUVEMENT: an expense of 0.30 paid from the register.
    c->execute("UPDATE CAISSES SET REPORT = 1000.1");
    c->execute("INSERT INTO DIVERS (LINE, OPDATE, MONTANT, NATURE, ORIGINE) SELECT 700, CURRENT_DATE, 0.3, 0, CODE FROM CAISSES");
    TCaissesData f(s_->dm);
    f.open();
    QCOMPARE(f.Caisses.recordCount(), 1);
    // 999.8 exactly, where binary floating point would give 999.8000000000001.
    QCOMPARE(f.Caisses["SOLDE"].toDecimal().toString(), std::string("999.8000"));
    QCOMPARE(f.Caisses.fieldByName("SOLDE").displayLabel, std::string("Nouveau solde"));
}

void TestTreasuryListsData::balanceFollowsTheOperations() {
    // A register opened at 1 000 and an expense of 250 paid from it: "Nouveau solde" 750.
    const int64_t bank = addRegister("Banque", "1000");
    TChJournaliersData j(s_->dm);
    j.open();
    j.NewOperation();
    DataSet& m = j.MvtData.Mvt;
    m.edit();
    m.fieldByName("ORIGINE").setValue(Value(bank));
    m.fieldByName("MONTANT").setAsText("250");
    m.fieldByName("LIBELLE").setValue(Value("Loyer"));
    m.post();
    j.MvtData.CheckOperation();
    j.SaveOperation(true);
    TCaissesData f(s_->dm);
    f.open();
    QVERIFY(f.Caisses.locate("CODE", Value(bank)));
    QCOMPARE(f.Caisses["MOUVEMENT"].toDecimal().toString(), std::string("-250.0000"));
    QCOMPARE(f.Caisses["SOLDE"].toDecimal().toString(), std::string("750.0000"));
    // The shared list of the payment windows says the same.
    QCOMPARE(s_->dm.CB.lookup("CODE", Value(bank), "SOLDE").toDecimal().toString(), std::string("750.0000"));
}

void TestTreasuryListsData::lastRegisterKept() {
    TCaissesData f(s_->dm);
    f.open();
    QCOMPARE(f.Caisses.recordCount(), 1);
    const char* kLast = "Impossible de supprimer.\rIl doit y avoir au moins une caisse ou banque.";
    QCOMPARE(refusal([&] { f.CheckDelete(); }), std::string(kLast));
    // A register being entered is no register yet: deleting drops the entry.
    f.Caisses.insert();
    QCOMPARE(refusal([&] { f.CheckDelete(); }), std::string());
    f.Caisses.cancel();
    // With two, one can go.
    const int64_t bank = addRegister("Banque");
    QCOMPARE(refusal([&] { f.CheckDelete(); }), std::string());  // the list read again: two
    QCOMPARE(f.Caisses.recordCount(), 2);
    QVERIFY(f.Caisses.locate("CODE", Value(bank)));
    f.Caisses.remove();
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CAISSES").toInt(), int64_t(1));
    // The list shows two but another workstation deleted one meanwhile: read again, refused.
    const int64_t other = addRegister("Coffre");
    f.Caisses.refresh();
    QCOMPARE(f.Caisses.recordCount(), 2);
    c->execute("DELETE FROM CAISSES WHERE CODE = ?", {Value(other)});
    QCOMPARE(refusal([&] { f.CheckDelete(); }), std::string(kLast));
    QCOMPARE(f.Caisses.recordCount(), 1);
    // A register's name is required; the entry is kept.
    f.Caisses.insert();
    f.Caisses.fieldByName("LIBELLE").setValue(Value("   "));
    QCOMPARE(refusal([&] { f.Caisses.post(); }), std::string("Le champ \"Libellé\" doit avoir une valeur."));
    QCOMPARE(f.Caisses.state(), DataSetState::Insert);
}

void TestTreasuryListsData::openingBalanceLockedByTheRights() {
    {
        TCaissesData f(s_->dm);
        f.open();
        QVERIFY(!f.Caisses.fieldByName("REPORT").readOnly);  // the administrator
    }
    session().currentUser = 1;
    session().V[1] = Flags32{1u << 25};
    QVERIFY(!TCaissesData::openingBalanceLocked());  // the administrator has every right
    session().currentUser = 2;
    QVERIFY(TCaissesData::openingBalanceLocked());
    TCaissesData f(s_->dm);
    f.open();
    QVERIFY(f.Caisses.fieldByName("REPORT").readOnly);
    QVERIFY(!f.Caisses.fieldByName("LIBELLE").readOnly);
    session().V[1] = Flags32{~(1u << 25)};
    QVERIFY(!TCaissesData::openingBalanceLocked());  // the other bits say nothing of it
    session().V[1] = Flags32{0xFFFFFFFFu};
}

void TestTreasuryListsData::paymentModes() {
    TMPData f(s_->dm);
    std::vector<std::string> focused;
    f.onFocusField = [&](DataSet&, const std::string& field) { focused.push_back(field); };
    f.open();
    QCOMPARE(f.MP.recordCount(), 0);  // the reserved row 2147483647 is never shown
    f.MP.insert();
    f.MP.fieldByName("MPAIEMENT").setValue(Value("    "));
    QCOMPARE(refusal([&] { f.MP.post(); }), std::string("Le champ libellé doit avoir une valeur."));
    QCOMPARE(f.MP.state(), DataSetState::Insert);
    QCOMPARE(focused, std::vector<std::string>{"MPAIEMENT"});
    f.MP.fieldByName("MPAIEMENT").setValue(Value("  Chèque  "));
    f.MP.fieldByName("MODE").setValue(Value(1));
    f.MP.fieldByName("DUREE").setValue(Value(30));
    f.MP.post();
    auto c = s_->folder.connect();
    auto rows = c->queryRows("SELECT CODE, MPAIEMENT, TIMBRE, MODE, DUREE, SOUCHE FROM MP WHERE CODE <> 2147483647");
    QCOMPARE(rows.size(), size_t(1));
    QVERIFY(rows[0][0].toInt() > 0 && rows[0][0].toInt() != 2147483647);  // from NEXT_ID 13
    QCOMPARE(rows[0][1].text(), std::string("Chèque"));                    // trimmed
    QCOMPARE(rows[0][2].toInt(), int64_t(0));
    QCOMPARE(rows[0][3].toInt(), int64_t(1));
    QCOMPARE(rows[0][4].toInt(), int64_t(30));
    QCOMPARE(rows[0][5].toInt(), int64_t(0));
    QCOMPARE(f.MP["eMode"].text(), std::string("A terme"));
    QCOMPARE(f.MP["eTimbre"].text(), std::string("Non assujeti"));
    QCOMPARE(f.MP["eSouche"].text(), std::string("Non"));
    // The same label again: the database's French message, the entry kept (mode 2003), the
    // focus on the label.
    focused.clear();
    f.MP.insert();
    f.MP.fieldByName("MPAIEMENT").setValue(Value("Chèque"));
    f.MP.fieldByName("TIMBRE").setValue(Value(1));
    QVERIFY(QString::fromStdString(refusal([&] { f.MP.post(); })).startsWith("Référence en double"));
    QCOMPARE(f.MP.state(), DataSetState::Insert);
    QCOMPARE(f.MP["TIMBRE"].toInt(), int64_t(1));
    QCOMPARE(focused, std::vector<std::string>{"MPAIEMENT"});
    f.MP.cancel();
    // The shared list of the documents follows.
    QVERIFY(s_->dm.MP.lookup("MPAIEMENT", Value("Chèque"), "CODE").toInt() == rows[0][0].toInt());
}

void TestTreasuryListsData::operationChecksInOrder() {
    const int64_t bank = addRegister("Banque");
    const int64_t cash = s_->dm.QueryValue("SELECT CODE FROM CAISSES WHERE LIBELLE = 'Caisse'").toInt();
    s_->dm.ExecSql("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (900, 4, 'ASS1', 'Associé Un')");
    TChJournaliersData j(s_->dm);
    j.open();
    std::vector<std::string> focused;
    j.MvtData.onFocusField = [&](DataSet&, const std::string& field) { focused.push_back(field); };
    DataSet& m = j.MvtData.Mvt;
    const Value none;
    struct Case {
        int kind;
        Value date, amount, origin, destination, party;
        const char* message;
        const char* field;
    };
    const Value day(s_->dm.WorkingDate());
    const Value before(Date{s_->dm.FiscalYearStart().day - 1});
    const Value ten(Decimal(10, 0)), zero(Decimal(0, 0)), minus(Decimal(-5, 0));
    const Value b(bank), c(cash), p(int64_t(900)), nobody(int64_t(0));
    const char* kDate = "La date de l'opération n'est pas valide";
    const char* kAmount = "La valeur du montant doit être supérieure à \"0\"";
    const char* kRegister = "La saisie du champ caisse est obligatoire";
    const char* kDestination = "La saisie du champ destination est obligatoire";
    const char* kParty = "La saisie du tiers est obligatoire";
    const char* kSame = "Opération inapplicable\rLa caisse d'origine & la caisse de destination sont identiques";
    // Every fault at once shows the first check's message; each row mends one more.
    const std::vector<Case> cases = {
        {1, none, zero, none, none, nobody, kDate, "OPDATE"},
        {1, before, zero, none, none, nobody, kDate, "OPDATE"},  // before the fiscal year
        {1, day, zero, none, none, nobody, kAmount, "MONTANT"},
        {1, day, minus, none, none, nobody, kAmount, "MONTANT"},
        {1, day, none, none, none, nobody, kAmount, "MONTANT"},
        {1, day, ten, none, none, nobody, kRegister, "ORIGINE"},
        {1, day, ten, b, none, nobody, kDestination, "DESTINATION"},
        {1, day, ten, b, b, nobody, kSame, "DESTINATION"},  // a transfer to itself
        {1, day, ten, b, c, nobody, "", ""},
        {2, day, ten, b, none, nobody, kParty, "TIERS"},
        {3, day, ten, b, none, none, kParty, "TIERS"},
        {3, day, ten, b, none, p, "", ""},
        {0, day, ten, b, none, nobody, "", ""},  // an expense needs no party
    };
    for (const Case& k : cases) {
        j.NewOperation();
        m.edit();
        m.fieldByName("NATURE").setValue(Value(int64_t(k.kind)));
        m.fieldByName("OPDATE").setValue(k.date);
        m.fieldByName("MONTANT").setValue(k.amount);
        m.fieldByName("ORIGINE").setValue(k.origin);
        m.fieldByName("DESTINATION").setValue(k.destination);
        m.fieldByName("TIERS").setValue(k.party);
        m.post();
        focused.clear();
        const std::string said = refusal([&] { j.MvtData.CheckOperation(); });
        QCOMPARE(QString::fromStdString(said), QString::fromUtf8(k.message));
        QCOMPARE(focused, *k.field ? std::vector<std::string>{k.field} : std::vector<std::string>{});
    }
}

void TestTreasuryListsData::savingOperations() {
    const int64_t bank = addRegister("Banque");
    const int64_t cash = s_->dm.QueryValue("SELECT CODE FROM CAISSES WHERE LIBELLE = 'Caisse'").toInt();
    s_->dm.ExecSql("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (900, 4, 'ASS1', 'Associé Un')");
    s_->dm.ExecSql("INSERT INTO CHARGES (CODE, REF, D) VALUES (800, 'LOY', 'Loyer')");
    TChJournaliersData j(s_->dm);
    j.open();
    DataSet& m = j.MvtData.Mvt;
    auto enter = [&](int kind, const Value& origin, const Value& destination, const Value& party, const Value& charge,
                     const Value& valueDate) {
        j.NewOperation();
        m.edit();
        m.fieldByName("NATURE").setValue(Value(int64_t(kind)));
        m.fieldByName("MONTANT").setAsText("100,5");
        m.fieldByName("LIBELLE").setValue(Value("Op"));
        m.fieldByName("ORIGINE").setValue(origin);
        m.fieldByName("DESTINATION").setValue(destination);
        m.fieldByName("TIERS").setValue(party);
        m.fieldByName("CHARGE").setValue(charge);
        m.fieldByName("DATEVALEUR").setValue(valueDate);
        m.post();
        j.MvtData.CheckOperation();
        j.SaveOperation(true);
        return j.Lines["LINE"];
    };
    auto c = s_->folder.connect();
    auto stored = [&](const Value& line) {
        return c->queryRows("SELECT NATURE, ORIGINE, DESTINATION, TIERS, CHARGE, DATEVALEUR, MONTANT FROM DIVERS WHERE LINE = ?",
                            {line})
            .at(0);
    };
    const Value none, b(bank), cs(cash), p(int64_t(900)), loyer(int64_t(800));
    const Value valueDate(s_->dm.WorkingDate());
    // A transfer: no party, no charge, even when they were picked before the kind changed.
    Value line = enter(1, b, cs, p, loyer, valueDate);
    auto r = stored(line);
    QCOMPARE(r[2].toInt(), cash);
    QCOMPARE(r[3].toInt(), int64_t(0));
    QCOMPARE(r[4].toInt(), int64_t(0));
    QCOMPARE(r[6].toDecimal().toString(), std::string("100.5000"));
    QCOMPARE(j.Lines["Operation"].text(), std::string("Banque --> Caisse"));
    QCOMPARE(j.Lines["eNature"].text(), std::string("Transfert"));
    // An expense keeps the charge chosen, 2147483647 when none; it goes out of the register.
    line = enter(0, b, cs, none, loyer, valueDate);
    r = stored(line);
    QCOMPARE(r[4].toInt(), int64_t(800));
    QVERIFY(r[2].isNull());  // a destination left from a transfer is not kept
    QCOMPARE(j.Lines["Operation"].text(), std::string("Banque --> Extérieur"));
    QCOMPARE(j.Lines["eCharge"].text(), std::string("Loyer"));
    line = enter(0, b, none, none, none, none);
    r = stored(line);
    QCOMPARE(r[4].toInt(), int64_t(2147483647));
    QCOMPARE(r[3].toInt(), int64_t(0));
    QVERIFY(r[5].isNull());  // no value date
    QCOMPARE(j.Lines["eCharge"].text(), std::string());
    // A withdrawal and a contribution: the party, no charge.
    line = enter(2, cs, none, p, loyer, none);
    r = stored(line);
    QCOMPARE(r[3].toInt(), int64_t(900));
    QCOMPARE(r[4].toInt(), int64_t(0));
    QCOMPARE(j.Lines["Operation"].text(), std::string("Caisse --> Associé Un"));
    line = enter(3, cs, none, p, none, none);
    QCOMPARE(j.Lines["Operation"].text(), std::string("Associé Un --> Caisse"));
    QCOMPARE(j.Lines["eNature"].text(), std::string("Apport"));
    // Edited: the value date cleared is stored empty, the rest as changed.
    line = enter(0, b, none, none, loyer, valueDate);
    QVERIFY(!stored(line)[5].isNull());
    QVERIFY(j.EditOperation());
    QCOMPARE(m["CHARGE"].toInt(), int64_t(800));
    QCOMPARE(m["DATEVALEUR"].toDate()->day, valueDate.toDate()->day);
    m.edit();
    m.fieldByName("DATEVALEUR").setValue(Value());
    m.fieldByName("MONTANT").setAsText("12.3456");
    m.post();
    j.MvtData.CheckOperation();
    j.SaveOperation(false);
    r = stored(line);
    QVERIFY(r[5].isNull());
    QCOMPARE(r[6].toDecimal().toString(), std::string("12.3456"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DIVERS").toInt(), int64_t(6));
}

void TestTreasuryListsData::typedAmounts() {
    TChJournaliersData j(s_->dm);
    j.open();
    j.NewOperation();
    DataSet& m = j.MvtData.Mvt;
    m.edit();
    Field& amount = m.fieldByName("MONTANT");
    amount.setAsText("1 250,75");  // a comma and a blank between thousands
    QCOMPARE(amount.value().toDecimal().toString(), std::string("1250.7500"));
    QCOMPARE(QString::fromStdString(refusal([&] { amount.setAsText("12a"); })),
             QString("\"12a\" n'est pas un nombre valide pour le champ \"Montant\"."));
    QCOMPARE(QString::fromStdString(refusal([&] { amount.setAsText("1,23456"); })),
             QString("Le champ \"Montant\" a trop de décimales (4 au plus)."));
    QCOMPARE(amount.value().toDecimal().toString(), std::string("1250.7500"));  // kept
    m.cancel();
}

void TestTreasuryListsData::fiscalYearOnly() {
    const int year = s_->dm.fiscalYear();
    const int64_t cash = s_->dm.QueryValue("SELECT CODE FROM CAISSES").toInt();
    auto c = s_->folder.connect();
    const std::string insert =
        "INSERT INTO DIVERS (LINE, OPDATE, LIBELLE, MONTANT, NATURE, ORIGINE, TIERS, CHARGE) "
        "VALUES (?, ?, ?, 10, 0, ?, 0, 2147483647)";
    c->execute(insert, {Value(int64_t(700)), Value(Date::fromYmd(year, 12, 31)), Value("Dernier jour"), Value(cash)});
    c->execute(insert, {Value(int64_t(701)), Value(Date::fromYmd(year + 1, 1, 1)), Value("Année suivante"), Value(cash)});
    c->execute(insert, {Value(int64_t(702)), Value(Date::fromYmd(year - 1, 12, 31)), Value("Année passée"), Value(cash)});
    TChJournaliersData j(s_->dm);
    j.open();
    QCOMPARE(j.Lines.recordCount(), 1);
    QCOMPARE(j.Lines["LIBELLE"].text(), std::string("Dernier jour"));
    QCOMPARE(j.exercice(), year);
}

QTEST_MAIN(TestTreasuryListsData)
#include "test_treasury_lists_data.moc"
