// The client-payment window driven as a user would: the navigator's commands, the number box,
// the lookups, the tabs "Pièces" and "Instances" with the allocation by double-click, the
// amount of a detail edited in place and its delete button, the client's balance, the list's
// colours and filter panel, and the duplicate-references check box kept between runs.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/format.h"
#include "paymentfixture.h"
#include "testsession.h"
#include "treasury/pc.h"
#include "uihelpers.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "windowharness.h"

using namespace nav;
using namespace test::payments;

namespace {

void typeInto(QLineEdit* e, const QString& text) {
    QVERIFY(test::focusOn(e));
    e->selectAll();
    QTest::keyClicks(e, text);
}

int64_t count(test::AdminSession& s, const char* sql) { return s.folder.connect()->queryValue(sql).toInt(); }

bool said(const test::AdminSession& s, const char* message) {
    return std::find(s.host.messages.begin(), s.host.messages.end(), std::string(message)) != s.host.messages.end();
}

// Double-clicks row `row` of a grid.
void doubleClick(QTableView* grid, int row) {
    const QRect r = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

int rowOf(QTableView* grid, const std::string& field, const QString& text) {
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (test::cell(grid, r, field) == text) return r;
    return -1;
}

}  // namespace

class TestPC : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path()); }
    void init() {
        s_ = std::make_unique<test::AdminSession>();
        test::payments::setUp(*s_);
    }
    void cleanup() { s_.reset(); }
    void recordAndAllocate();
    void numberBoxAndCommands();
    void detailsInPlace();
    void referencesCheckKept();

private:
    QTemporaryDir settings_;
    std::unique_ptr<test::AdminSession> s_;
};

void TestPC::recordAndAllocate() {
    test::WindowHarness<TPC> h(*s_);
    TPC* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QVERIFY(w->onListPage());
    h.command(dxInsert);
    QVERIFY(!w->onListPage());
    QCOMPARE(w->tabs()->currentIndex(), 0);
    QCOMPARE(w->numberBox()->text(), QString("1"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->amount()));
    QTest::keyClicks(w->amount(), "1000");
    // "Instances" needs a client: refused, back on "Pièces", nothing stored.
    w->tabs()->setCurrentIndex(1);
    QCOMPARE(w->tabs()->currentIndex(), 0);
    QCOMPARE(s_->host.errors.back(), std::string("Le champ client doit être renseigné."));
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM PAYMENT"), int64_t(0));
    QVERIFY(test::choose(w->clientName(), "Transit"));
    const Decimal owed = s_->dm.ThirdPartyBalance(Value(kClient));
    QCOMPARE(w->balance()->text(), QString::fromStdString(FormatDecimal(owed, 2)));
    // "Instances": the payment is saved first, then the client's open documents show.
    w->tabs()->setCurrentIndex(1);
    QCOMPARE(w->tabs()->currentIndex(), 1);
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM PAYMENT WHERE (NUMERO=1) AND (MONTANT=1000) AND (TX=101)"), int64_t(1));
    QTableView* docs = w->documentsGrid();
    const int invoice = rowOf(docs, "eDocument", "Facture");
    QVERIFY(invoice >= 0);
    QCOMPARE(test::cell(docs, invoice, "Solde"), QString("1 500,00"));
    QVERIFY(rowOf(docs, "eDocument", "Avoir") >= 0);
    // A double-click allocates 1 000 of the 1 500 due; the invoice stays with 500.
    doubleClick(docs, invoice);
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM DETAILS_C WHERE (DOCUMENT=4) AND (NUMERO=7101) AND (MONTANT=1000)"), int64_t(1));
    QCOMPARE(test::cell(docs, rowOf(docs, "eDocument", "Facture"), "Solde"), QString("500,00"));
    QCOMPARE(w->notAffected()->text(), QString("0,00"));
    QCOMPARE(w->balance()->text(), QString::fromStdString(FormatDecimal(owed - Decimal(1000, 0), 2)));
    // Again: nothing left to allocate, back to "Pièces" with its one line.
    doubleClick(docs, rowOf(docs, "eDocument", "Facture"));
    QCOMPARE(w->tabs()->currentIndex(), 0);
    QCOMPARE(w->linesGrid()->model()->rowCount(), 1);
    QCOMPARE(test::cell(w->linesGrid(), 0, "eNature"), QString("Facture"));
    QCOMPARE(test::cell(w->linesGrid(), 0, "MONTANT"), QString("1 000,00"));
    // Saved: allocated in full, nothing to say.
    s_->host.messages.clear();
    h.command(dxPost);
    QVERIFY(!said(*s_, kNotExhausted));
    // The list: the amount received in light green.
    h.command(dxSearch);
    QVERIFY(w->onListPage());
    QCOMPARE(w->grid()->model()->rowCount(), 1);
    const int amount = test::gridModel(w->grid())->columnOf("MONTANT");
    QCOMPARE(w->grid()->model()->index(0, amount).data(Qt::BackgroundRole).value<QColor>(), QColor(204, 255, 204));
    QCOMPARE(test::cell(w->grid(), 0, "eClient"), QString("Transit Atlas"));
    h.command(dxFilter);
    QVERIFY(w->filterPanel()->isVisible());
    h.command(dxFilter);
    QVERIFY(!w->filterPanel()->isVisible());
}

void TestPC::numberBoxAndCommands() {
    test::WindowHarness<TPC> h(*s_);
    TPC* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    // Edit with no payment starts a new one.
    h.command(dxEdit);
    QVERIFY(!w->onListPage());
    QCOMPARE(w->numberBox()->text(), QString("1"));
    typeInto(w->amount(), "80");
    QVERIFY(test::choose(w->clientName(), "Sona"));
    // Letters in the number box: a message, nothing stored.
    w->numberBox()->setText("7x");
    h.command(dxPost);
    QCOMPARE(s_->host.errors.back(), std::string("Le n° \"7x\" n'est pas valable.\rSaisissez un nombre entier supérieur à 0."));
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM PAYMENT"), int64_t(0));
    w->numberBox()->setText("1");
    h.command(dxPost);
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM PAYMENT WHERE NUMERO=1"), int64_t(1));
    QVERIFY(said(*s_, kNotExhausted));
    // A second payment typed with the number taken.
    h.command(dxInsert);
    QCOMPARE(w->numberBox()->text(), QString("2"));
    typeInto(w->amount(), "20");
    w->numberBox()->setText("1");
    h.command(dxPost);
    QCOMPARE(s_->host.errors.back(), std::string(kPaymentNumberTaken));
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM PAYMENT"), int64_t(1));
    // Esc of the navigator drops it; the number box shows the current payment's number again.
    h.command(dxCancel);
    QCOMPARE(w->numberBox()->text(), QString("1"));
    // Enter in the number box of a saved payment finds that number.
    QVERIFY(test::focusOn(w->numberBox()));
    QTest::keyClick(w->numberBox(), Qt::Key_Return);
    QCOMPARE(w->numberBox()->text(), QString("1"));
    // Delete: "&Non" keeps it, "&Oui" deletes it.
    s_->host.answers = {mrNo};
    h.command(dxDelete);
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM PAYMENT"), int64_t(1));
    h.command(dxDelete);
    QVERIFY(said(*s_, kPaymentDeleteQuestion));
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM PAYMENT"), int64_t(0));
    QVERIFY(w->numberBox()->text().isEmpty());
    // With nothing current the header is disabled.
    QVERIFY(!w->amount()->isEnabled());
}

void TestPC::detailsInPlace() {
    addInstalment(*s_, 1, "500");
    test::WindowHarness<TPC> h(*s_);
    TPC* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    h.command(dxInsert);
    typeInto(w->amount(), "2000");
    QVERIFY(test::choose(w->clientCode(), "CLT1"));
    w->tabs()->setCurrentIndex(1);
    QTableView* docs = w->documentsGrid();
    // The instalment is an open document of its own.
    int row = -1;
    for (int r = 0; r < docs->model()->rowCount(); ++r)
        if (test::cell(docs, r, "EECHEANCE") == "1") row = r;
    QVERIFY(row >= 0);
    QCOMPARE(test::cell(docs, row, "Solde"), QString("500,00"));
    doubleClick(docs, row);
    doubleClick(docs, rowOf(docs, "Solde", "1 000,00"));
    w->tabs()->setCurrentIndex(0);
    QCOMPARE(w->linesGrid()->model()->rowCount(), 2);
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM DETAILS_C WHERE NUMERO=7101"), int64_t(2));
    // The amount of the current detail is edited in place; Enter posts it.
    QVERIFY(test::focusOn(w->lineAmount()));
    QVERIFY(w->lineAmount()->isVisible());
    w->lineAmount()->selectAll();
    QTest::keyClicks(w->lineAmount(), "abc");
    QTest::keyClick(w->lineAmount(), Qt::Key_Return);
    QVERIFY(!s_->host.errors.empty());
    QCOMPARE(count(*s_, "SELECT SUM(MONTANT) FROM DETAILS_C"), int64_t(1500));
    const QString kind = test::cell(w->linesGrid(), w->linesGrid()->currentIndex().row(), "eECHEANCE");
    w->lineAmount()->selectAll();
    QTest::keyClicks(w->lineAmount(), "300");
    QTest::keyClick(w->lineAmount(), Qt::Key_Return);
    QCOMPARE(count(*s_, "SELECT SUM(MONTANT) FROM DETAILS_C"), int64_t(kind == "1" ? 1300 : 800));
    // "Supprime cette ligne", after the question.
    w->deleteLineButton()->click();
    QVERIFY(said(*s_, kDetailDeleteQuestion));
    QCOMPARE(count(*s_, "SELECT COUNT(*) FROM DETAILS_C"), int64_t(1));
    QCOMPARE(w->linesGrid()->model()->rowCount(), 1);
}

void TestPC::referencesCheckKept() {
    {
        test::WindowHarness<TPC> h(*s_);
        TPC* w = h.window;
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        QCOMPARE(w->checkReferences()->text(), QString(kCheckReferencesCaption));
        QVERIFY(!w->checkReferences()->isChecked());
        w->checkReferences()->setChecked(true);
        h.command(dxInsert);
        typeInto(w->amount(), "10");
        QVERIFY(test::choose(w->clientName(), "Transit"));
        typeInto(w->observation(), "CHQ 42");
        h.command(dxPost);
        h.command(dxInsert);
        typeInto(w->amount(), "20");
        QVERIFY(test::choose(w->clientName(), "Transit"));
        typeInto(w->observation(), "CHQ 42");
        s_->host.answers = {mrNo};
        h.command(dxPost);
        QVERIFY(said(*s_, kSameReferencesQuestion));
        QCOMPARE(count(*s_, "SELECT COUNT(*) FROM PAYMENT"), int64_t(1));
        h.command(dxCancel);
        w->FormClose();
    }
    // The next time the window opens, the box is as it was left.
    test::WindowHarness<TPC> h(*s_);
    QVERIFY(h.window->checkReferences()->isChecked());
}

QTEST_MAIN(TestPC)
#include "test_pc.moc"
