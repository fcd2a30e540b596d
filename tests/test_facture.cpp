// The invoice window, driven through the navigator and the keys as a user would: the billing
// road (a directory's client, service lines, a comment, the directory's vouchers, the totals,
// the stamp duty of a cash payment and the client's balance), the line editors' keys, the
// option 11 dialog, prices hidden by right 108, and "Facturer tout" telling its refusals.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "data/errors.h"
#include "data/session.h"
#include "invoicefixture.h"
#include "mainwindowsession.h"
#include "sales/facture.h"
#include "shell/mainwindow.h"
#include "widgets/dbgrid.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "windowharness.h"

using namespace nav;
using namespace test::invoices;

namespace {

Decimal D(const char* t) { return *Decimal::parse(t); }

void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(w, Qt::Key(k), m);
    QCoreApplication::processEvents();
}

// Types in a lookup edit and chooses the row the list moved to.
void pick(TzeDBLookupEdit* e, const QString& text) {
    e->edit()->setFocus();
    QTest::keyClicks(e->edit(), text);
    key(e->edit(), Qt::Key_Return);  // chooses the row of the open list
}

QString shown(QLabel* l) { return l->text().remove(' ').remove(QChar(0x202F)).remove(QChar(0xA0)); }

}  // namespace

class TestFacture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openFromTheRibbon();
    void billingRoad();
    void lineKeys();
    void serviceTwiceDialog();
    void raiseLowerAndDiscount();
    void hiddenPrices();
    void billAllTellsRefusals();
    void deleteThroughTheNavigator();

private:
    // A window on its own over the fixture folder, on the invoice page of a new invoice of
    // client 101 in the directory.
    using Harness = test::WindowHarness<TFFacture>;
    std::unique_ptr<Harness> open();
    void newInvoice(Harness& h);
    void typeLine(TFFacture* w, const QString& ref, const QString& qte, const QString& price = {});
    QTemporaryDir settings_;
    std::unique_ptr<test::AdminSession> s_;
};

void TestFacture::initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path()); }

void TestFacture::init() {
    s_ = std::make_unique<test::AdminSession>();
    test::invoices::setUp(*s_);
}

void TestFacture::cleanup() {
    session().defaults = Flags32{};
    s_.reset();
}

std::unique_ptr<TestFacture::Harness> TestFacture::open() {
    auto h = std::make_unique<Harness>(*s_);
    QCoreApplication::processEvents();
    return h;
}

void TestFacture::newInvoice(Harness& h) {
    TFFacture* w = h.window;
    h.command(dxInsert);
    QCOMPARE(w->pages()->currentWidget(), w->invoicePage());
    QCOMPARE(int(w->Data.BL.state()), int(DataSetState::Insert));
    QCOMPARE(w->NumBL()->AsInteger(), int64_t(w->Data.NextDocument()));
    pick(w->eREPERTOIRE(), "7/");
    // The directory's client comes with it.
    QCOMPARE(w->Data.BL["CLIENT"].toInt(), int64_t(kClient));
    QCOMPARE(w->CustomerName()->edit()->text(), QString("Transit Atlas"));
}

void TestFacture::typeLine(TFFacture* w, const QString& ref, const QString& qte, const QString& price) {
    key(w, Qt::Key_F4);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->eREF()->edit()));
    QTest::keyClicks(w->eREF()->edit(), ref);
    key(w->eREF()->edit(), Qt::Key_Return);  // chooses
    key(w->eREF()->edit(), Qt::Key_Return);  // to the quantity
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->QteEdit()));
    w->QteEdit()->selectAll();
    QTest::keyClicks(w->QteEdit(), qte);
    key(w->QteEdit(), Qt::Key_Return);  // to the price
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->PUEdit()));
    if (!price.isEmpty()) {
        w->PUEdit()->selectAll();
        QTest::keyClicks(w->PUEdit(), price);
    }
    key(w->PUEdit(), Qt::Key_Return);  // confirms
}

void TestFacture::openFromTheRibbon() {
    test::MainWindowSession main;
    TMF* mf = main.mf.get();
    RibbonCommand* c = mf->command("Factures");
    QVERIFY(c->button->isEnabled());
    c->button->click();
    QCOMPARE(mf->activeTab()->Fenetre->caption(), QString("Facture"));
    QCOMPARE(mf->navData.Caption, QString("Entête Facture"));
}

void TestFacture::billingRoad() {
    auto h = open();
    TFFacture* w = h->window;
    newInvoice(*h);
    typeLine(w, "TRANS", "2", "");  // the price list's 1000
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    QCOMPARE(w->Data.BL.state(), DataSetState::Browse);  // the header was posted with the line
    QCOMPARE(w->Data.BL["NUMERO"].toInt(), int64_t(1));
    typeLine(w, "MAG", "1", "50");
    QCOMPARE(w->Data.BL["MHT"].toDecimal(), D("2050"));
    // The client cannot change any more.
    QVERIFY(!w->CustomerName()->isEnabled());
    // F5: a comment line.
    s_->host.inputs = {std::string("Selon votre commande du 2 mars")};
    key(w, Qt::Key_F5);
    QCOMPARE(w->Data.Lines.recordCount(), 4);
    QVERIFY(w->DBLGrid()->model()->data(w->DBLGrid()->model()->index(2, 1)).toString().startsWith("Selon votre"));
    // "Débours": bill the directory's vouchers.
    w->Body()->setCurrentIndex(1);
    QCOMPARE(w->Data.Pieces.recordCount(), 3);
    QVERIFY(w->btnAddAllPieces()->isEnabled());
    w->btnAddAllPieces()->click();
    QVERIFY(s_->host.errors.empty());
    QCOMPARE(w->Data.BL["DEBOURS"].toDecimal(), D("2701"));
    // Cash: the stamp duty of the scale; the totals and the balance show it.
    w->Body()->setCurrentIndex(0);
    w->ModePaiement()->setFocus();
    QTest::keyClicks(w->ModePaiement(), "Esp");
    QCOMPARE(w->ModePaiement()->currentText(), QString("Espèces"));
    key(w->NumBL(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(s_->host.errors.empty());
    // 2050 + 2050 x 19 % ... : MHT 2050, MTVA 2000 x 19 % + 50 x 9 % = 384.50, DEBOURS 2701
    QCOMPARE(w->Data.BL["MTVA"].toDecimal(), D("384.5"));
    QCOMPARE(w->Data.BL["TIMBRE"].toDecimal(), D("51.36"));
    QCOMPARE(shown(w->TotalLabel("TotalTTC")), QString("5186,86"));
    QCOMPARE(shown(w->TotalLabel("TIMBRE")), QString("51,36"));
    QCOMPARE(shown(w->Balance()), QString("6686,86"));
    // The list shows it.
    key(w->NumBL(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(w->pages()->currentWidget(), w->listPage());
    QCOMPARE(w->Grille()->model()->rowCount(), 1);
}

void TestFacture::lineKeys() {
    auto h = open();
    TFFacture* w = h->window;
    newInvoice(*h);
    typeLine(w, "TRANS", "1", "100");
    typeLine(w, "MAN", "2", "10");
    // Up from the entry row's pickers: Esc in the quantity clears the typed numbers.
    key(w, Qt::Key_F4);
    QTest::keyClicks(w->eREF()->edit(), "MAG");
    key(w->eREF()->edit(), Qt::Key_Return);
    key(w->eREF()->edit(), Qt::Key_Return);
    QTest::keyClicks(w->QteEdit(), "7");
    key(w->QteEdit(), Qt::Key_Escape);
    QCOMPARE(w->QteEdit()->text(), QString("0"));
    QVERIFY(w->Data.Codes["PRODUIT"].isNull());
    // Quantity 0 confirmed on the entry row with a service: a beep, nothing stored.
    w->Data.Codes.edit();
    w->Data.Codes.fieldByName("PRODUIT").setValue(Value(kStorage));
    w->Data.Codes.post();
    key(w->QteEdit(), Qt::Key_Down);
    QCOMPARE(w->Data.Lines.recordCount(), 3);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->QteEdit()));
    // Up to the second line, change its quantity with Up: it is stored, the cursor moves up.
    w->Data.Lines.moveTo(1);
    QCoreApplication::processEvents();
    QCOMPARE(w->QteEdit()->text(), QString("2"));
    w->QteEdit()->setFocus();
    w->QteEdit()->selectAll();
    QTest::keyClicks(w->QteEdit(), "3");
    key(w->QteEdit(), Qt::Key_Up);
    QCOMPARE(w->Data.Lines.recNo(), 0);
    QCOMPARE(w->Data.BL["MHT"].toDecimal(), D("130"));
    // Letters typed where a number goes: a French message, nothing stored.
    w->QteEdit()->setFocus();
    w->QteEdit()->selectAll();
    QTest::keyClicks(w->QteEdit(), "deux");
    key(w->QteEdit(), Qt::Key_Return);
    key(w->PUEdit(), Qt::Key_Return);
    QVERIFY(!s_->host.errors.empty());
    QVERIFY(QString::fromStdString(s_->host.errors.back()).contains("n'est pas un nombre valide"));
    QCOMPARE(w->Data.BL["MHT"].toDecimal(), D("130"));
    // The number box takes no letters.
    w->NumBL()->clear();
    QTest::keyClicks(w->NumBL(), "1a2");
    QCOMPARE(w->NumBL()->text(), QString("12"));
    // Line order: the second line goes up.
    w->Data.Lines.moveTo(1);
    QCoreApplication::processEvents();
    w->findChild<QToolButton*>("LineUP")->click();
    w->Data.Lines.first();
    QCOMPARE(w->Data.Lines["PRODUIT"].toInt(), int64_t(kHandling));
}

void TestFacture::serviceTwiceDialog() {
    session().defaults.set(11, true);
    auto h = open();
    TFFacture* w = h->window;
    newInvoice(*h);
    typeLine(w, "TRANS", "3", "80");
    int asked = 0;
    w->Data.askServiceTwice = [&] {
        ++asked;
        return int(mrYes);
    };
    typeLine(w, "TRANS", "2", "100");
    QCOMPARE(asked, 1);
    QCOMPARE(w->Data.Lines.recordCount(), 2);
    w->Data.Lines.first();
    QCOMPARE(w->Data.Lines["QTE"].toDecimal(), D("5"));
    QCOMPARE(w->Data.Lines["PUHT"].toDecimal(), D("88"));
}

void TestFacture::raiseLowerAndDiscount() {
    auto h = open();
    TFFacture* w = h->window;
    newInvoice(*h);
    typeLine(w, "TRANS", "1", "600");
    typeLine(w, "MAN", "2", "200");
    // F8: the invoice discount.
    s_->host.inputs = {std::string("50")};
    key(w, Qt::Key_F8);
    QCOMPARE(s_->host.prompts.back(), std::string("Valeur de la remise"));
    QCOMPARE(w->Data.BL["REMISE"].toDecimal(), D("50"));
    // "+/- les prix (%)": raise by 10 %.
    w->execTaux = [](TFTaux& d) {
        d.augmenter()->setChecked(true);
        d.taux()->setValue(10);
        return true;
    };
    w->Augmenter()->click();
    QCOMPARE(w->Data.BL["MHT"].toDecimal(), D("1100"));
    // TTC entry: 119 typed is 100 stored.
    w->TTCHT()->setChecked(true);
    QCOMPARE(w->TTCHT()->text(), QString("Saisie des prix : TTC"));
    typeLine(w, "MAG", "1", "109");
    w->Data.Lines.locate("PRODUIT", Value(kStorage));
    QCOMPARE(w->Data.Lines["PUHT"].toDecimal(), D("100"));
}

void TestFacture::hiddenPrices() {
    {
        // An invoice made by the administrator.
        auto h = open();
        newInvoice(*h);
        typeLine(h->window, "TRANS", "1", "100");
    }
    becomeUser(*s_, std::nullopt, 1u << 7);  // right 108
    auto h = open();
    TFFacture* w = h->window;
    QCOMPARE(w->Data.BL.recordCount(), 1);
    // The list is not affected.
    const int ttc = w->Grille()->columnOf("TotalTTC");
    QVERIFY(!w->Grille()->model()->data(w->Grille()->model()->index(0, ttc)).toString().isEmpty());
    h->command(dxEdit);
    QCOMPARE(w->pages()->currentWidget(), w->invoicePage());
    w->Data.Lines.first();
    QCoreApplication::processEvents();
    QCOMPARE(w->PUEdit()->text(), QString("**************"));
    QVERIFY(!w->PUEdit()->isEnabled());
    QVERIFY(!w->eRemise()->isEnabled());
    for (const char* f : {"MHT", "MTVA", "TIMBRE", "TotalTTC", "DEBOURS", "REMISE"})
        QVERIFY2(w->TotalLabel(f)->text().isEmpty(), f);
    QVERIFY(w->DBLGrid()->isColumnHidden(3));  // P.U.H.T
    QVERIFY(w->DBLGrid()->isColumnHidden(5));  // Montant H.T
}

void TestFacture::billAllTellsRefusals() {
    auto h = open();
    TFFacture* w = h->window;
    newInvoice(*h);
    typeLine(w, "TRANS", "1", "100");
    w->Body()->setCurrentIndex(1);
    // Another workstation bills voucher 902 meanwhile.
    s_->dm.CCE().execute("INSERT INTO BL (CODE, CLIENT, OPDATE, REPERTOIRE) VALUES (77, 101, '2026-06-01', 801)");
    s_->dm.CCE().execute("UPDATE BED SET DOCUMENT = 77 WHERE CODE = 902");
    w->btnAddAllPieces()->click();
    QVERIFY(!s_->host.messages.empty());
    const QString said = QString::fromStdString(s_->host.messages.back());
    QVERIFY2(said.startsWith("1 bon de débours n'a pas pu être facturé."), qPrintable(said));
    QVERIFY(said.contains("déjà facturé sur une autre facture"));
    QCOMPARE(w->Data.BL["DEBOURS"].toDecimal(), D("2501"));
    // Only the billed ones are left, and the remove button works on them.
    QCOMPARE(w->Data.Pieces.recordCount(), 2);
    w->Data.Pieces.first();
    QVERIFY(w->MinusPiece()->isEnabled());
    QVERIFY(!w->btnAddPiece()->isEnabled());
}

void TestFacture::deleteThroughTheNavigator() {
    auto h = open();
    TFFacture* w = h->window;
    newInvoice(*h);
    typeLine(w, "TRANS", "1", "100");
    w->Body()->setCurrentIndex(1);
    w->btnAddAllPieces()->click();
    s_->host.answers = {mrYes, mrYes};
    h->command(dxDelete);
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BL").toInt(), int64_t(0));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM BED WHERE DOCUMENT IS NOT NULL").toInt(), int64_t(0));
    QCOMPARE(c->queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = 101").toDecimal(), D("1500"));
}

QTEST_MAIN(TestFacture)
#include "test_facture.moc"
