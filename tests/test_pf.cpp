// The supplier-payment window driven as a user would: the navigator's commands, the number box
// and its Enter, the lookups and the amount, the "Instances" tab and its double-click, the
// detail's remove button, the duplicate-reference box remembered between runs, the debt.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "directoryfixture.h"
#include "testsession.h"
#include "treasury/pf.h"
#include "uihelpers.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "windowharness.h"

using namespace nav;
using namespace test::directories;

using test::typeInto;

class TestPF : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
        QSettings::setDefaultFormat(QSettings::NativeFormat);
    }
    void init() {
        QSettings("KV", "N3Z").clear();
        s_ = std::make_unique<test::AdminSession>();
        setUp(*s_);
        c_ = s_->folder.connect();
        c_->execute("INSERT INTO FD (FOURNISSEUR, DEBOURS) VALUES (201, 501)");
    }
    void cleanup() {
        c_.reset();
        s_.reset();
    }
    void payDisbursementVoucher();
    void badInput();
    void referencesBoxRemembered();

private:
    QTemporaryDir settings_;
    std::unique_ptr<test::AdminSession> s_;
    std::unique_ptr<fb::Connection> c_;
};

void TestPF::payDisbursementVoucher() {
    addVoucher(*c_, 801, 1, kClient, Value(), "FA-801", 4);  // 1 250,50 owed to the supplier
    addVoucher(*c_, 802, 2, kClient, Value(), "FA-802", 5);
    test::WindowHarness<TPF> h(*s_);
    TPF* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QVERIFY(w->onListPage());
    h.command(dxInsert);
    QVERIFY(!w->onListPage());
    QCOMPARE(w->tabs()->currentIndex(), 0);
    QVERIFY(w->numberBox()->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->charge()->edit()));
    QVERIFY(test::choose(w->charge(), "Maga"));
    // Enter in the number box of a new payment goes to the supplier.
    QTest::keyClick(w->numberBox(), Qt::Key_Return);
    QVERIFY(w->supplierCode()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == w->supplierCode());
    QVERIFY(test::choose(w->supplierName(), "Port"));
    QCOMPARE(w->debt()->text(), QString("Dette : 2 501,00"));
    typeInto(w->amount(), "1500");
    typeInto(w->observation(), "CHQ 1");
    h.command(dxPost);
    QCOMPARE(s_->host.messages.back(), std::string(kNotExhausted));
    QCOMPARE(w->numberBox()->text(), QString("1"));
    QCOMPARE(c_->queryValue("SELECT MONTANT FROM PAYMENT").toDecimal(), Decimal(-15000000, 4));
    QCOMPARE(c_->queryValue("SELECT CHARGE FROM PAYMENT").toInt(), int64_t(kCharge));
    QCOMPARE(w->debt()->text(), QString("Dette : 1 001,00"));
    QVERIFY(!w->charge()->isEnabled());
    // "Instances": the supplier's vouchers; a double-click allocates one, paid in full it goes.
    w->tabs()->setCurrentIndex(1);
    QCOMPARE(w->tabs()->currentIndex(), 1);
    QCOMPARE(w->instancesGrid()->model()->rowCount(), 2);
    QCOMPARE(test::cell(w->instancesGrid(), 0, "INFOS"), QString("FA-801"));
    QCOMPARE(test::cell(w->instancesGrid(), 0, "eDocument"), QString("Débours"));
    w->allocateRow(0);
    QCOMPARE(w->instancesGrid()->model()->rowCount(), 1);
    QCOMPARE(test::cell(w->instancesGrid(), 0, "INFOS"), QString("FA-802"));
    // The rest of the payment goes to the second one, which stays open.
    w->allocateRow(0);
    QCOMPARE(w->instancesGrid()->model()->rowCount(), 1);
    QCOMPARE(w->unallocated()->text(), QString("0,00"));
    // Nothing left: back to "Pièces", which lists both details.
    w->tabs()->setCurrentIndex(1);
    w->allocateRow(0);
    QCOMPARE(w->tabs()->currentIndex(), 0);
    QCOMPARE(w->linesGrid()->model()->rowCount(), 2);
    QCOMPARE(c_->queryValue("SELECT SUM(MONTANT) FROM DETAILS_F").toDecimal(), Decimal(15000000, 4));
    QCOMPARE(c_->queryValue("SELECT REGLEMENT FROM PAYMENT").toDecimal(), Decimal(-15000000, 4));
    // The remove button takes the current detail away after the question.
    QVERIFY(w->removeLineButton()->isVisible());
    w->Data.Lines.locate("LINE", Value(802));
    s_->host.answers = {mrYes};
    w->removeLineButton()->click();
    QCOMPARE(s_->host.messages.back(), std::string(kDetailDeleteQuestion));
    QCOMPARE(w->linesGrid()->model()->rowCount(), 1);
    QCOMPARE(w->unallocated()->text(), QString("249,50"));
    // The list shows the payment positive; Filter shows its panel.
    h.command(dxSearch);
    QVERIFY(w->onListPage());
    QCOMPARE(test::cell(w->grid(), 0, "MONTANT"), QString("1 500,00"));
    QCOMPARE(test::cell(w->grid(), 0, "Fournisseur"), QString("Port autonome"));
    h.command(dxFilter);
    QVERIFY(w->filterPanel()->isVisible());
    // Delete asks, then removes it from the folder with its details.
    s_->host.answers = {mrNo};
    h.command(dxDelete);
    QCOMPARE(s_->host.messages.back(), std::string(kPaymentDeleteQuestion));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PAYMENT").toInt(), int64_t(1));
    h.command(dxDelete);
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PAYMENT").toInt(), int64_t(0));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM DETAILS_F").toInt(), int64_t(0));
    QCOMPARE(w->grid()->model()->rowCount(), 0);
}

void TestPF::badInput() {
    test::WindowHarness<TPF> h(*s_);
    TPF* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    h.command(dxInsert);
    // "Instances" without a supplier: refused.
    w->tabs()->setCurrentIndex(1);
    QCOMPARE(w->tabs()->currentIndex(), 0);
    QCOMPARE(s_->host.errors.back(), std::string(TDataPF::kNoSupplier));
    QVERIFY(test::choose(w->supplierName(), "Port"));
    // Letters where the amount goes, then in the number box: a message, nothing stored.
    typeInto(w->amount(), "douze");
    h.command(dxPost);
    QVERIFY(!s_->host.errors.back().empty());
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PAYMENT").toInt(), int64_t(0));
    typeInto(w->amount(), "12");
    w->numberBox()->setText("4x");
    h.command(dxPost);
    QCOMPARE(s_->host.errors.back(), std::string("Le n° \"4x\" n'est pas valable.\rSaisissez un nombre entier supérieur à 0."));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PAYMENT").toInt(), int64_t(0));
    w->numberBox()->setText("4");
    h.command(dxPost);
    QCOMPARE(c_->queryValue("SELECT NUMERO FROM PAYMENT").toInt(), int64_t(4));
    // The same number again: refused, the new payment kept on screen.
    h.command(dxInsert);
    QVERIFY(test::choose(w->supplierName(), "Port"));
    typeInto(w->amount(), "8");
    w->numberBox()->setText("4");
    h.command(dxPost);
    QCOMPARE(s_->host.errors.back(), std::string(kPaymentNumberTaken));
    QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PAYMENT").toInt(), int64_t(1));
    QVERIFY(w->Data.Payment.state() == DataSetState::Insert);
    h.command(dxCancel);
    // Enter on a number moves to that payment.
    w->numberBox()->setText("4");
    QTest::keyClick(w->numberBox(), Qt::Key_Return);
    QCOMPARE(w->Data.Payment["NUMERO"].toInt(), int64_t(4));
}

void TestPF::referencesBoxRemembered() {
    c_->execute("INSERT INTO PAYMENT (CODE, NATURE, NUMERO, TX, OPDATE, OBSERVATION, MONTANT) "
                "VALUES (9001, 0, 1, 201, '03/04/2025', 'VIR 77', 10)");
    {
        test::WindowHarness<TPF> h(*s_);
        TPF* w = h.window;
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        QVERIFY(!w->checkReferences()->isChecked());
        w->checkReferences()->setChecked(true);
        h.command(dxInsert);
        QVERIFY(test::choose(w->supplierName(), "Port"));
        typeInto(w->amount(), "10");
        typeInto(w->observation(), "VIR 77");
        s_->host.answers = {mrNo};
        h.command(dxPost);
        QCOMPARE(s_->host.messages.back(), std::string(kSameReferencesQuestion));
        QCOMPARE(c_->queryValue("SELECT COUNT(*) FROM PAYMENT").toInt(), int64_t(1));
        h.command(dxCancel);
        w->FormClose();
    }
    test::WindowHarness<TPF> h(*s_);
    QVERIFY(h.window->checkReferences()->isChecked());
    QSettings s("KV", "N3Z");
    QVERIFY(s.value(QString(TPF::kSettingsGroup) + "/CheckReferences").toBool());
}

QTEST_MAIN(TestPF)
#include "test_pf.moc"
