// The voucher windows driven as a user would: the navigator's commands, the number box, the
// lookups, the directory chooser and its question, the credit-note reminder and the debt; on
// the charge vouchers the line editors with their keys, the TTC box, the stamp-duty dialog, the
// line buttons and the one-question delete.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "directories/directoryclient.h"
#include "directoryfixture.h"
#include "testsession.h"
#include "uihelpers.h"
#include "vouchers/bec.h"
#include "vouchers/bed.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "windowharness.h"

using namespace nav;
using namespace test::directories;

using test::typeInto;

class TestVouchers : public QObject {
    Q_OBJECT
private slots:
    void init() {
        s_ = std::make_unique<test::AdminSession>();
        setUp(*s_);
    }
    void cleanup() { s_.reset(); }
    void disbursementVoucher();
    void directoryChooser();
    void chargeVoucherLines_data();
    void chargeVoucherLines();
    void chargeVoucherButtons();

private:
    std::unique_ptr<test::AdminSession> s_;
};

void TestVouchers::disbursementVoucher() {
    test::WindowHarness<TBED> h(*s_);
    TBED* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QVERIFY(w->onListPage());
    QCOMPARE(w->debt()->text(), QString("Dette : 0,00"));
    h.command(dxInsert);
    QVERIFY(!w->onListPage());
    QCOMPARE(w->numberBox()->text(), QString("1"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->numberBox()));
    // Enter in the number box of a new voucher goes to the supplier's invoice number.
    QTest::keyClick(w->numberBox(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->invoice()));
    QTest::keyClicks(w->invoice(), "FA-2026-10");
    QVERIFY(test::choose(w->supplierName(), "Port"));
    QVERIFY(test::choose(w->clientName(), "Transit"));
    QVERIFY(test::choose(w->chargeName(), "Maga"));
    typeInto(w->amount(), "1250,5");
    // Letters in the number box: a message, nothing stored.
    typeInto(w->numberBox(), "7");
    w->numberBox()->setText("7x");
    h.command(dxPost);
    QCOMPARE(s_->host.errors.back(), std::string("Le n° \"7x\" n'est pas valable.\rSaisissez un nombre entier supérieur à 0."));
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BED").toInt(), 0);
    w->numberBox()->setText("7");
    h.command(dxPost);
    QCOMPARE(c->queryValue("SELECT NUMERO FROM BED").toInt(), 7);
    QCOMPARE(c->queryValue("SELECT MONTANT FROM BED").toDecimal(), Decimal(12505000, 4));
    QCOMPARE(w->debt()->text(), QString("Dette : 1 250,50"));
    // Too many decimals: refused, the stored voucher as it was.
    typeInto(w->amount(), "3,123456");
    h.command(dxPost);
    QVERIFY(QString::fromStdString(s_->host.errors.back()).contains("trop de décimales"));
    h.command(dxCancel);
    QCOMPARE(c->queryValue("SELECT MONTANT FROM BED").toDecimal(), Decimal(12505000, 4));
    // A voucher "Pour compléter un avoir" shows the reminder at once.
    QVERIFY(test::choose(w->kind(), "Pour compl"));
    h.command(dxPost);
    QTRY_COMPARE(w->reminder()->text(), QString("N'oubliez pas d'établir un avoir pour ce débours."));
    // The list shows it; Search goes back to the list.
    h.command(dxSearch);
    QVERIFY(w->onListPage());
    QCOMPARE(test::cell(w->grid(), 0, "FACTURE"), QString("FA-2026-10"));
    QCOMPARE(test::cell(w->grid(), 0, "eFournisseur"), QString("Port autonome"));
    // Filter shows the panel; Delete asks once.
    h.command(dxFilter);
    QVERIFY(w->filterPanel()->isVisible());
    s_->host.answers = {mrNo};
    h.command(dxDelete);
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir supprimer ce bon ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BED").toInt(), 1);
    h.command(dxDelete);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BED").toInt(), 0);
    QCOMPARE(s_->dm.ThirdPartyBalance(Value(kSupplier)), Decimal(0, 4));
}

void TestVouchers::directoryChooser() {
    auto c = s_->folder.connect();
    addDirectory(*c, 901, 1, 2026, kClient, Value(kAlger));
    addDirectory(*c, 902, 2, 2026, kClient, Value(kOran));
    addVoucher(*c, 801, 1, kClient, Value(901), "FA-OWN", 5);
    for (Query* q : {&s_->dm.Directories, &s_->dm.Repertoire}) s_->dm.RefreshQuery(*q);
    test::WindowHarness<TBED> h(*s_);
    TBED* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    std::vector<std::string> asked;
    bool sure = false;
    w->askSure = [&](const std::string& q) {
        asked.push_back(q);
        return sure;
    };
    h.command(dxEdit);
    w->tabs()->setCurrentIndex(3);
    QTRY_COMPARE(w->chooser()->grid()->model()->rowCount(), 2);
    // The directory it has: nothing asked.
    QVERIFY(w->chooser()->Data.Parent.locate("CODE", Value(901)));
    w->chooser()->affecterButton()->click();
    QVERIFY(asked.empty());
    QCOMPARE(w->tabs()->currentIndex(), 0);
    // Another one, not sure: nothing; sure: in edit with it, then posted.
    w->tabs()->setCurrentIndex(3);
    QVERIFY(w->chooser()->Data.Parent.locate("CODE", Value(902)));
    w->chooser()->affecterButton()->click();
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY(!w->Data.Lines.editing());
    sure = true;
    w->tabs()->setCurrentIndex(3);
    QVERIFY(w->chooser()->Data.Parent.locate("CODE", Value(902)));
    w->chooser()->affecterButton()->click();
    QVERIFY(w->Data.Lines.editing());
    h.command(dxPost);
    QCOMPARE(c->queryValue("SELECT REPERTOIRE FROM BED").toInt(), 902);
}

void TestVouchers::chargeVoucherLines_data() {
    QTest::addColumn<bool>("ttc");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("stored");
    QTest::newRow("before tax") << false << "119" << "119";
    QTest::newRow("with taxes") << true << "119" << "100";
    QTest::newRow("decimal comma") << false << "12,5" << "12.5";
}

void TestVouchers::chargeVoucherLines() {
    QFETCH(bool, ttc);
    QFETCH(QString, price);
    QFETCH(QString, stored);
    test::WindowHarness<TBEC> h(*s_);
    TBEC* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    h.command(dxInsert);
    QVERIFY(!w->onListPage());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->numberBox()));
    QVERIFY(test::choose(w->supplierName(), "Port"));
    w->ttcBox()->setChecked(ttc);
    QCOMPARE(w->linesGrid()->model()->rowCount(), 1);  // the entry row
    QVERIFY(w->chargeCode()->isVisible());
    QVERIFY(test::choose(w->chargeName(), "Maga"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->quantity()));
    QTest::keyClicks(w->quantity(), "2");
    QTest::keyClick(w->quantity(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->price()));
    w->price()->selectAll();
    QTest::keyClicks(w->price(), price);
    QTest::keyClick(w->price(), Qt::Key_Return);
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BEC").toInt(), 1);
    QCOMPARE(c->queryValue("SELECT PUHT FROM DETAILSBEC WHERE NL <> 2147483647").toDecimal(),
             Decimal::parse(stored.toStdString())->rescaled(4));
    QCOMPARE(w->linesGrid()->model()->rowCount(), 2);
    QVERIFY(w->totals()->text().contains("Total HT"));
    // A price with a blank or a comma as thousands separator: a message, nothing stored.
    QVERIFY(test::choose(w->chargeName(), "Maga"));
    QTest::keyClicks(w->quantity(), "1");
    typeInto(w->price(), "1,234.50");
    QTest::keyClick(w->price(), Qt::Key_Return);
    QVERIFY(QString::fromStdString(s_->host.errors.back()).contains("n'est pas un nombre valable"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE NL <> 2147483647").toInt(), 1);
    // Escape clears the entry.
    QTest::keyClick(w->price(), Qt::Key_Escape);
    QCOMPARE(w->price()->text(), QString("0"));
}

void TestVouchers::chargeVoucherButtons() {
    test::WindowHarness<TBEC> h(*s_);
    TBEC* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    h.command(dxInsert);
    QVERIFY(test::choose(w->supplierName(), "Port"));
    for (const char* p : {"10", "20", "30"}) {
        w->Data.Lines.last();
        w->Data.setPickedCharge(Value(kCharge));
        w->quantity()->setText("1");
        w->price()->setText(p);
        w->confirmLine(1);
    }
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE NL <> 2147483647").toInt(), 3);
    QCOMPARE(c->queryValue("SELECT HT FROM BEC").toDecimal(), Decimal(600000, 4));
    // With lines, the supplier is changed through "Modifier" and its question.
    QVERIFY(!w->supplierName()->isEnabled());
    QVERIFY(w->changeSupplierButton()->isVisible());
    s_->host.answers = {mrNo};
    w->changeSupplierButton()->click();
    QVERIFY(!w->supplierName()->isEnabled());
    w->changeSupplierButton()->click();
    QVERIFY(w->supplierName()->isEnabled());
    // Stamp duty through its dialog.
    w->askTimbre = [](const QString& current) {
        return std::optional<QString>(current == "0" ? "2,5" : current);
    };
    w->timbreButton()->click();
    QCOMPARE(c->queryValue("SELECT TIMBRE FROM BEC").toDecimal(), Decimal(25000, 4));
    // Line order: the last line goes up.
    w->Data.Lines.moveTo(2);
    w->upButton()->click();
    QCOMPARE(test::cell(w->linesGrid(), 1, "PUHT"), QString("30,00"));
    // A line's notes.
    w->Data.Lines.first();
    w->notesButton()->click();
    QVERIFY(w->notesPanel()->isVisible());
    // Delete: one question, the voucher and its lines go together.
    const size_t before = s_->host.messages.size();
    h.command(dxDelete);
    QCOMPARE(s_->host.messages.size(), before + 1);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BEC").toInt(), 0);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM DETAILSBEC WHERE NL <> 2147483647").toInt(), 0);
}

QTEST_MAIN(TestVouchers)
#include "test_vouchers.moc"
