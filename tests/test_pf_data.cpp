// The supplier-payment frame on its own, on a real folder: numbering per charge series, the
// charge a supplier must provide, amounts shown positive and stored negative, allocation to the
// supplier's open documents and removal of a detail, the duplicate-reference test, the lock of
// payments already saved, bad input refused with nothing stored, and the fiscal-year change.
#include <QtTest>

#include "data/errors.h"
#include "directoryfixture.h"
#include "testhelpers.h"
#include "testsession.h"
#include "treasury/pf_data.h"
#include "vouchers/bed_data.h"

using namespace nav;
using namespace test::directories;
using test::messageOf;

namespace {

constexpr int kFuel = 503, kOtherSupplier = 202;

Decimal d4(const char* text) { return Decimal::parse(text)->rescaled(4); }

// A new payment typed as the window does: supplier, charge (0: mixed), amount, references.
void newPayment(TDataPF& f, const char* amount, int charge = 0, const char* references = "",
                int supplier = kSupplier) {
    f.NewPayment();
    f.Payment.fieldByName("TX").setValue(Value(supplier));
    if (charge) f.Payment.fieldByName("CHARGE").setValue(Value(charge));
    f.Payment.fieldByName("MONTANT").setValue(Value(d4(amount)));
    if (*references) f.Payment.fieldByName("OBSERVATION").setValue(Value(references));
}

LockSettings immediateLock() {
    LockSettings s;
    s.currentUser = 2;
    s.blocage = 0;
    s.workingDate = Date::fromYmd(2026, 6, 1);
    return s;
}

}  // namespace

class TestPFData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() {
        c_.reset();
        s_.reset();
    }
    void seriesNumbering();
    void chargeNotProvided();
    void amountsNegated();
    void allocation();
    void sameVoucherTwice();
    void removeLine();
    void refusalsStoreNothing();
    void duplicateReferences();
    void immediateLockKeepsLastPayment();
    void closedPeriod();
    void numberTakenMeanwhile();
    void badInput_data();
    void badInput();
    void fiscalYearChange();

private:
    int64_t count(const char* sql) { return c_->queryValue(sql).toInt(); }
    std::unique_ptr<test::AdminSession> s_;
    std::unique_ptr<fb::Connection> c_;
};

void TestPFData::init() {
    s_ = std::make_unique<test::AdminSession>();
    setUp(*s_);
    c_ = s_->folder.connect();
    c_->execute("INSERT INTO CHARGES (CODE, REF, D, TVA) VALUES (503, 'GAS', 'Gasoil', 19)");
    c_->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (202, -1, 'FRS2', 'Manutention')");
    c_->execute("INSERT INTO FD (FOURNISSEUR, DEBOURS) VALUES (201, 501)");
    c_->execute("INSERT INTO FD (FOURNISSEUR, DEBOURS) VALUES (201, 503)");
    for (Query* q : {&s_->dm.Charges, &s_->dm.TX, &s_->dm.CX}) s_->dm.RefreshQuery(*q);
}

void TestPFData::seriesNumbering() {
    TDataPF f(s_->dm);
    f.open();
    QCOMPARE(f.Exercice, 2026);
    // Each charge numbers its own payments; a mixed payment is in a series of its own.
    newPayment(f, "100", kCharge);
    QVERIFY(f.PostParent(0));
    QCOMPARE(f.Payment["NUMERO"].toInt(), 1);
    newPayment(f, "50", kFuel);
    QVERIFY(f.PostParent(0));
    QCOMPARE(f.Payment["NUMERO"].toInt(), 1);
    newPayment(f, "20");
    QVERIFY(f.PostParent(0));
    QCOMPARE(f.Payment["NUMERO"].toInt(), 1);
    newPayment(f, "30", kCharge);
    QVERIFY(f.PostParent(0));
    QCOMPARE(f.Payment["NUMERO"].toInt(), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT WHERE NATURE = 1 AND NUMERO = 1 AND EXERCICE = 2026"), int64_t(3));
    // A typed number: free in its series, taken; a number taken in another series is free here.
    newPayment(f, "10", kFuel);
    QVERIFY(f.PostParent(7));
    QCOMPARE(f.Payment["NUMERO"].toInt(), 7);
    newPayment(f, "10", kCharge);
    QCOMPARE(messageOf([&] { f.PostParent(2); }), QString(kPaymentNumberTaken));
    QVERIFY(f.Payment.state() == DataSetState::Insert);
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT"), int64_t(5));
    QVERIFY(f.PostParent(7));
    QCOMPARE(f.Payment["NUMERO"].toInt(), 7);
    QCOMPARE(f.Payment.recordCount(), 6);
    // The list finds a number again, ordered by number.
    QVERIFY(f.LocateNumero(2));
    QCOMPARE(f.Payment["MONTANT"].toDecimal(), d4("30"));
}

void TestPFData::chargeNotProvided() {
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "100", kCharge, "", kOtherSupplier);
    QCOMPARE(messageOf([&] { f.PostParent(0); }), QString(TDataPF::kNotProvided));
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT"), int64_t(0));
    // Without a charge the same supplier is paid.
    f.Payment.fieldByName("CHARGE").clear();
    QVERIFY(f.PostParent(0));
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT"), int64_t(1));
    // The rule holds when a saved payment is posted again.
    f.Payment.edit();
    f.Payment.fieldByName("CHARGE").setValue(Value(kFuel));
    QCOMPARE(messageOf([&] { f.PostParent(0); }), QString(TDataPF::kNotProvided));
    QVERIFY(c_->queryValue("SELECT CHARGE FROM PAYMENT").isNull());
}

void TestPFData::amountsNegated() {
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "300");
    f.Payment.fieldByName("OBSERVATION").setValue(Value("CHQ 4411"));
    QVERIFY(f.PostParent(0));
    QCOMPARE(f.Payment["MONTANT"].toDecimal(), d4("300"));
    QCOMPARE(f.Payment["notaffected"].toDecimal(), d4("300"));
    QCOMPARE(c_->queryValue("SELECT MONTANT FROM PAYMENT").toDecimal(), d4("-300"));
    QCOMPARE(c_->queryValue("SELECT NATURE FROM PAYMENT").toInt(), int64_t(1));
    QCOMPARE(c_->queryValue("SELECT OBSERVATION FROM PAYMENT").toText(), std::string("CHQ 4411"));
    QCOMPARE(f.Payment["eEtat"].toText(), std::string("Payé"));
    QCOMPARE(f.Payment["Fournisseur"].toText(), std::string("Port autonome"));
    QCOMPARE(f.Payment["RS"].toText(), std::string("FRS1"));
    // The supplier's debt goes down by what he was paid.
    QCOMPARE(f.SupplierDebt(), d4("-300"));
    // Edited: still shown positive, stored negative.
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setValue(Value(d4("250")));
    QVERIFY(f.PostParent(0));
    QCOMPARE(f.Payment["MONTANT"].toDecimal(), d4("250"));
    QCOMPARE(c_->queryValue("SELECT MONTANT FROM PAYMENT").toDecimal(), d4("-250"));
    QCOMPARE(f.SupplierDebt(), d4("-250"));
    // Searched again, the list reads it the same way.
    f.FindCriteria();
    QCOMPARE(f.Payment.recordCount(), 1);
    QCOMPARE(f.Payment["MONTANT"].toDecimal(), d4("250"));
    // Deleted: gone from the folder and from the list.
    s_->host.answers = {mrYes};
    f.DeletePayment();
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT"), int64_t(0));
    QCOMPARE(f.Payment.recordCount(), 0);
    QCOMPARE(f.SupplierDebt(), d4("0"));
}

void TestPFData::allocation() {
    addVoucher(*c_, 801, 1, kClient, Value(), "FA-801", 4);  // 1 250,50
    addVoucher(*c_, 802, 2, kClient, Value(), "FA-802", 5);
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "2000", kCharge);
    QVERIFY(f.PostParent(0));
    f.LoadInstances();
    QCOMPARE(f.Instances.recordCount(), 2);
    QVERIFY(f.Instances.locate("CODE", Value(801)));
    QCOMPARE(f.Instances["Solde"].toDecimal(), d4("1250.5"));
    QCOMPARE(f.Instances["eDocument"].toText(), std::string("Débours"));
    QVERIFY(f.Allocate(0));
    // The detail is stored positive, the payment's allocated total negative.
    QCOMPARE(c_->queryValue("SELECT MONTANT FROM DETAILS_F WHERE NUMERO = 801").toDecimal(), d4("1250.5"));
    QCOMPARE(c_->queryValue("SELECT REGLEMENT FROM PAYMENT").toDecimal(), d4("-1250.5"));
    QCOMPARE(f.Payment["REGLEMENT"].toDecimal(), d4("1250.5"));
    QCOMPARE(f.Payment["notaffected"].toDecimal(), d4("749.5"));
    // Paid in full, the voucher leaves the open documents; the detail shows it.
    QCOMPARE(f.Instances.recordCount(), 1);
    QCOMPARE(f.Lines.recordCount(), 1);
    QCOMPARE(f.Lines["CHRONO"].toInt(), 1);
    QCOMPARE(f.Lines["INFOS"].toText(), std::string("FA-801"));
    QCOMPARE(f.Lines["eDocument"].toText(), std::string("Débours"));
    QCOMPARE(f.Lines["CLIENT"].toText(), std::string("Transit Atlas"));
    // The second one takes what is left of the payment and stays open.
    QVERIFY(f.Instances.locate("CODE", Value(802)));
    QVERIFY(f.Allocate(0));
    QCOMPARE(c_->queryValue("SELECT MONTANT FROM DETAILS_F WHERE NUMERO = 802").toDecimal(), d4("749.5"));
    QCOMPARE(f.Instances.recordCount(), 1);
    QCOMPARE(f.Instances["Solde"].toDecimal(), d4("501"));
    QCOMPARE(f.Payment["notaffected"].toDecimal(), d4("0"));
    // Nothing is left to allocate: nothing happens.
    QVERIFY(!f.Allocate(0));
    QCOMPARE(count("SELECT COUNT(*) FROM DETAILS_F"), int64_t(2));
    // Read again from the folder, the open documents say the same.
    f.LoadInstances();
    QCOMPARE(f.Instances.recordCount(), 1);
    QCOMPARE(f.Instances["REGLEMENT"].toDecimal(), d4("749.5"));
    // The voucher shows the payment that settled it.
    TBEDData bed(s_->dm);
    bed.open();
    QVERIFY(bed.Lines.locate("CODE", Value(801)));
    bed.OpenPayments();
    QCOMPARE(bed.Payment.recordCount(), 1);
    QCOMPARE(bed.Payment["AFFECTE"].toDecimal(), d4("1250.5"));
}

void TestPFData::sameVoucherTwice() {
    addVoucher(*c_, 801, 1, kClient, Value(), "FA-801", 4);
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "100");
    // A new payment is saved first, then allocated.
    f.LoadInstances();
    QVERIFY(f.Allocate(0));
    QCOMPARE(f.Payment["NUMERO"].toInt(), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT"), int64_t(1));
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setValue(Value(d4("300")));
    QVERIFY(f.PostParent(0));
    QVERIFY(f.Instances.locate("CODE", Value(801)));
    QVERIFY(f.Allocate(0));
    QCOMPARE(count("SELECT COUNT(*) FROM DETAILS_F"), int64_t(1));
    QCOMPARE(c_->queryValue("SELECT MONTANT FROM DETAILS_F").toDecimal(), d4("300"));
    QCOMPARE(f.Lines.recordCount(), 1);
    QCOMPARE(f.Lines["MONTANT"].toDecimal(), d4("300"));
    QCOMPARE(f.Instances["Solde"].toDecimal(), d4("950.5"));
}

void TestPFData::removeLine() {
    addVoucher(*c_, 801, 1, kClient, Value(), "FA-801", 4);
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "1250.5");
    QVERIFY(f.PostParent(0));
    f.LoadInstances();
    QVERIFY(f.Allocate(0));
    QCOMPARE(f.Instances.recordCount(), 0);
    s_->host.answers = {mrNo};
    QVERIFY(!f.RemoveLine(0));
    QCOMPARE(count("SELECT COUNT(*) FROM DETAILS_F"), int64_t(1));
    QVERIFY(f.RemoveLine(0));
    QCOMPARE(s_->host.messages.back(), std::string(kDetailDeleteQuestion));
    QCOMPARE(count("SELECT COUNT(*) FROM DETAILS_F"), int64_t(0));
    QCOMPARE(f.Lines.recordCount(), 0);
    QCOMPARE(f.Payment["REGLEMENT"].toDecimal(), d4("0"));
    QCOMPARE(c_->queryValue("SELECT REGLEMENT FROM PAYMENT").toDecimal(), d4("0"));
    // The voucher is due again.
    QCOMPARE(f.Instances.recordCount(), 1);
}

void TestPFData::refusalsStoreNothing() {
    addVoucher(*c_, 801, 1, kClient, Value(), "FA-801", 4);  // 1 250,50
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "1000");
    QVERIFY(f.PostParent(0));
    f.LoadInstances();
    QVERIFY(f.Allocate(0));
    // Lowered below what its details allocate: the folder refuses, the payment stays as it was.
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setValue(Value(d4("400")));
    QVERIFY(messageOf([&] { f.PostParent(0); }).startsWith("La somme des détails du règlement dépasse"));
    QCOMPARE(c_->queryValue("SELECT MONTANT FROM PAYMENT").toDecimal(), d4("-1000"));
    f.Payment.cancel();
    QCOMPARE(f.Payment["MONTANT"].toDecimal(), d4("1000"));
    // Another workstation pays the rest of the voucher meanwhile: this allocation is refused,
    // nothing of it is stored and the list row shows what the folder holds.
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setValue(Value(d4("1200")));
    QVERIFY(f.PostParent(0));
    QVERIFY(f.Instances.locate("CODE", Value(801)));
    c_->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, MONTANT) VALUES (9002, 1, 90, 201, '05/05/2026', -250.5)");
    c_->execute("INSERT INTO DETAILS_F (PARENT, DOCUMENT, NUMERO, MONTANT) VALUES (9002, 2, 801, 250.5)");
    QVERIFY(messageOf([&] { f.Allocate(0); }).startsWith("Le montant affecté dépasse ce qui reste à régler"));
    QCOMPARE(c_->queryValue("SELECT MONTANT FROM DETAILS_F WHERE PARENT = ?", {f.Payment["CODE"]}).toDecimal(), d4("1000"));
    QCOMPARE(f.Payment["REGLEMENT"].toDecimal(), d4("1000"));
    QVERIFY(!f.Payment.editing());
    // Read again, the voucher is settled and no longer open.
    f.LoadInstances();
    QCOMPARE(f.Instances.recordCount(), 0);
}

void TestPFData::duplicateReferences() {
    // A client payment of the same third party, in another year, with the same references.
    c_->execute("INSERT INTO PAYMENT (CODE, NATURE, TX, OPDATE, OBSERVATION, MONTANT) "
                "VALUES (9001, 0, 201, '03/04/2025', 'VIR 77', 10)");
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "100", 0, "  VIR 77 ");
    s_->host.answers = {mrNo};
    QVERIFY(!f.Save(0, true));
    QCOMPARE(s_->host.messages.back(), std::string(kSameReferencesQuestion));
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT WHERE NATURE = 1"), int64_t(0));
    QVERIFY(f.Payment.state() == DataSetState::Insert);
    // The test is off: saved without a question, then the word that it is not allocated.
    s_->host.messages.clear();
    f.Payment.fieldByName("OBSERVATION").setValue(Value("VIR 77"));
    QVERIFY(f.Save(0, false));
    QCOMPARE(s_->host.messages, std::vector<std::string>{kNotExhausted});
    // Editing that payment itself asks nothing more; another one with the same text asks.
    s_->host.messages.clear();
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setValue(Value(d4("120")));
    c_->execute("DELETE FROM PAYMENT WHERE CODE = 9001");
    QVERIFY(f.Save(0, true));
    QCOMPARE(s_->host.messages, std::vector<std::string>{kNotExhausted});
    s_->host.messages.clear();
    newPayment(f, "5", 0, "VIR 77");
    s_->host.answers = {mrYes};
    QVERIFY(f.Save(0, true));
    QCOMPARE(s_->host.messages.front(), std::string(kSameReferencesQuestion));
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT WHERE OBSERVATION = 'VIR 77'"), int64_t(2));
    // References without a supplier.
    newPayment(f, "5", 0, "VIR 78");
    f.Payment.fieldByName("TX").clear();
    QCOMPARE(messageOf([&] { f.Save(0, true); }), QString(TDataPF::kNoSupplier));
    // A quote in the references is text, not SQL.
    f.Payment.fieldByName("TX").setValue(Value(kSupplier));
    f.Payment.fieldByName("OBSERVATION").setValue(Value("L'ordre ' OR 1=1 --"));
    s_->host.messages.clear();
    QVERIFY(f.Save(0, true));
    QCOMPARE(s_->host.messages, std::vector<std::string>{kNotExhausted});
}

void TestPFData::immediateLockKeepsLastPayment() {
    c_->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, MONTANT, COMMERCIAL) "
                "VALUES (9001, 1, 40, 201, '03/04/2026', -10, 2)");
    TDataPF f(s_->dm);
    f.locks = immediateLock;
    f.open();
    QCOMPARE(f.Payment.recordCount(), 1);
    QCOMPARE(f.CanRG(), 1);
    s_->host.answers = {mrYes};
    QCOMPARE(messageOf([&] { f.DeletePayment(); }), QString(kPaymentDeleteRefused));
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT"), int64_t(1));
    // The payment just made in the window stays open, until the list is searched again.
    newPayment(f, "100");
    QCOMPARE(f.CanRG(), 0);
    QVERIFY(f.PostParent(0));
    QCOMPARE(f.CanRG(), 0);
    const Value made = f.Payment["CODE"];
    f.FindCriteria();
    QVERIFY(f.Payment.locate("CODE", made));
    QCOMPARE(f.CanRG(), 1);
}

void TestPFData::closedPeriod() {
    c_->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, MONTANT) VALUES (9001, 1, 1, 201, '03/04/2026', -10)");
    TDataPF f(s_->dm);
    f.locks = [] {
        LockSettings s;
        s.currentUser = 1;
        s.closingDate = Date::fromYmd(2026, 6, 30);
        return s;
    };
    f.open();
    f.Payment.edit();
    f.Payment.fieldByName("MONTANT").setValue(Value(d4("25")));
    QCOMPARE(messageOf([&] { f.PostParent(0); }), QString("Période clôturée.\rLes modifications sont interdites."));
    QCOMPARE(c_->queryValue("SELECT MONTANT FROM PAYMENT").toDecimal(), d4("-10"));
    f.Payment.cancel();
    // A new payment after the closing date is saved.
    newPayment(f, "30");
    QVERIFY(f.PostParent(0));
}

void TestPFData::numberTakenMeanwhile() {
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "100", kCharge);
    // Another workstation saves number 5 of the same series between the check and the save.
    bool once = false;
    f.Document.beforePost = [&](DataSet&) {
        if (once) return;
        once = true;
        c_->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, CHARGE, TX, OPDATE, MONTANT) "
                    "VALUES (9005, 1, 5, 501, 201, '05/05/2026', -1)");
    };
    QVERIFY(f.PostParent(5));
    QCOMPARE(f.Payment["NUMERO"].toInt(), 6);
    QCOMPARE(c_->queryValue("SELECT NUMERO FROM PAYMENT WHERE CODE <> 9005").toInt(), int64_t(6));
    QCOMPARE(f.Payment["MONTANT"].toDecimal(), d4("100"));
}

void TestPFData::badInput_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("no date") << "date" << kPaymentNoDate;
    QTest::newRow("number taken") << "number" << kPaymentNumberTaken;
    QTest::newRow("date of another year") << "year" << "La date du règlement doit appartenir à l'exercice 2026.";
    QTest::newRow("letters for the amount") << "amount" << "";
}

void TestPFData::badInput() {
    QFETCH(QString, what);
    QFETCH(QString, message);
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "10");
    QVERIFY(f.PostParent(0));
    newPayment(f, "20");
    int64_t number = 0;
    if (what == "date") f.Payment.fieldByName("OPDATE").clear();
    if (what == "number") number = 1;
    if (what == "year") f.Payment.fieldByName("OPDATE").setValue(Value(Timestamp{Date::fromYmd(2025, 5, 1), Time{}}));
    if (what == "amount") {
        QVERIFY(!messageOf([&] { f.Payment.fieldByName("MONTANT").setAsText("trois cents"); }).isEmpty());
        QCOMPARE(f.Payment["MONTANT"].toDecimal(), d4("20"));
        return;
    }
    QCOMPARE(messageOf([&] { f.PostParent(number); }), message);
    // Nothing stored, nothing numbered, the entry kept.
    QCOMPARE(count("SELECT COUNT(*) FROM PAYMENT"), int64_t(1));
    QVERIFY(f.Payment.state() == DataSetState::Insert);
    QVERIFY(f.Payment["NUMERO"].isNull());
}

void TestPFData::fiscalYearChange() {
    c_->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, MONTANT) VALUES (9001, 1, 1, 201, '03/04/2025', -10)");
    TDataPF f(s_->dm);
    f.open();
    newPayment(f, "100");
    QVERIFY(f.PostParent(0));
    QCOMPARE(f.Payment.recordCount(), 1);
    f.SetExercice(2025);
    QCOMPARE(f.Payment.recordCount(), 1);
    QCOMPARE(f.Payment["CODE"].toInt(), int64_t(9001));
    QCOMPARE(f.Criteria["BOF"].toDate()->year(), 2025);
    QCOMPARE(f.Payment["MONTANT"].toDecimal(), d4("10"));
    // Filters: by supplier, by register, by charge.
    f.SetExercice(2026);
    f.Criteria.edit();
    f.Criteria.fieldByName("FX").setValue(Value(kOtherSupplier));
    f.Criteria.post();
    QCOMPARE(f.Payment.recordCount(), 0);
    f.Criteria.edit();
    f.Criteria.fieldByName("FX").setValue(Value(kSupplier));
    f.Criteria.post();
    QCOMPARE(f.Payment.recordCount(), 1);
    f.Criteria.edit();
    f.Criteria.fieldByName("CHARGE").setValue(Value(kCharge));
    f.Criteria.post();
    QCOMPARE(f.Payment.recordCount(), 0);
}

QTEST_GUILESS_MAIN(TestPFData)
#include "test_pf_data.moc"
