// The credit-note window, driven through the navigator and the keys as a user would: a new
// credit note with typed lines (quantity 0 refused with a beep, the price of a line from an
// invoice not editable), the tab change refused without a client, "Reliquats" taking back
// part of an invoice with "Valider la séléction" (within and beyond the open quantity), a
// cancelled voucher moving the client's balance back, the navigator's commands.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/format.h"
#include "creditnotefixture.h"
#include "data/errors.h"
#include "data/session.h"
#include "sales/reliquats.h"
#include "sales/rl.h"
#include "widgets/dbgrid.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "windowharness.h"

using namespace nav;
using namespace test::creditnotes;

namespace {

Decimal D(const char* t) { return *Decimal::parse(t); }

void key(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(w, Qt::Key(k), m);
    QCoreApplication::processEvents();
}

void pick(TzeDBLookupEdit* e, const QString& text) {
    e->edit()->setFocus();
    QTest::keyClicks(e->edit(), text);
    key(e->edit(), Qt::Key_Return);
}

QString shown(QLabel* l) { return l->text().remove(' ').remove(QChar(0x202F)).remove(QChar(0xA0)); }

Decimal balance(test::AdminSession& s) {
    return s.dm.CCE().queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE CODE = 101").toDecimal();
}

}  // namespace

class TestRL : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typedLinesAndKeys();
    void tabChangeWithoutClient();
    void reliquatsTakesPartOfAnInvoice();
    void cancelledVoucherMovesTheBalance();
    void navigatorCommands();

private:
    using Harness = test::WindowHarness<TFactureAvoir>;
    std::unique_ptr<Harness> open();
    void newCreditNote(Harness& h);
    QTemporaryDir settings_;
    std::unique_ptr<test::AdminSession> s_;
};

void TestRL::initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path()); }

void TestRL::init() {
    s_ = std::make_unique<test::AdminSession>();
    test::creditnotes::setUp(*s_);
}

void TestRL::cleanup() { s_.reset(); }

std::unique_ptr<TestRL::Harness> TestRL::open() {
    auto h = std::make_unique<Harness>(*s_);
    QCoreApplication::processEvents();
    return h;
}

// Insert, the client picked, the directory picked, posted: the first credit note, number 1.
void TestRL::newCreditNote(Harness& h) {
    TFactureAvoir* w = h.window;
    h.command(dxInsert);
    QCOMPARE(w->pages()->currentWidget(), w->creditNotePage());
    QCOMPARE(int(w->Data.RL.state()), int(DataSetState::Insert));
    QCOMPARE(w->nRL()->AsInteger(), w->Data.NextDocument());
    pick(w->ClientName(), "Transit");
    QCOMPARE(w->Data.RL["CLIENT"].toInt(), int64_t(kClient));
    pick(w->eREPERTOIRE(), "7/");
    QCOMPARE(w->Data.RL["REPERTOIRE"].toInt(), int64_t(kDirectory));
    h.command(dxPost);
    QCOMPARE(int(w->Data.RL.state()), int(DataSetState::Browse));
}

void TestRL::typedLinesAndKeys() {
    auto h = open();
    TFactureAvoir* w = h->window;
    newCreditNote(*h);
    QCOMPARE(w->Data.RL["NUMERO"].toInt(), int64_t(1));
    // The entry row: the service pickers, the quantity and the price.
    QVERIFY(w->Data.isEntryRow());
    QVERIFY(w->eREF()->isVisible());
    QVERIFY(w->PUEdit()->isVisible());
    pick(w->eREF(), "TRANS");
    key(w->eREF()->edit(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->QteEdit()));
    // Quantity 0: a beep, the quantity keeps the focus, nothing stored.
    w->QteEdit()->setText("0");
    key(w->QteEdit(), Qt::Key_Return);
    w->PUEdit()->setText("100");
    key(w->PUEdit(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->QteEdit()));
    QCOMPARE(w->Data.Lines.recordCount(), 1);
    // Text where a number goes: a clear message, nothing stored.
    w->QteEdit()->setText("deux");
    key(w->QteEdit(), Qt::Key_Down);
    QCOMPARE(QString::fromStdString(s_->host.errors.back()), QString("La valeur saisie pour la quantité n'est pas un nombre valide."));
    QCOMPARE(w->Data.Lines.recordCount(), 1);
    w->QteEdit()->setText("2");
    key(w->QteEdit(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->PUEdit()));
    w->PUEdit()->setText("100");
    key(w->PUEdit(), Qt::Key_Return);
    QCOMPARE(w->Data.Lines.recordCount(), 2);
    QVERIFY(w->Data.isEntryRow());
    QCOMPARE(shown(w->TotalLabel("MHT")), QString("200,00"));
    QCOMPARE(shown(w->TotalLabel("TTC")), QString("238,00"));
    // Esc on the entry row clears what was picked.
    pick(w->eREF(), "MAG");
    key(w->eREF()->edit(), Qt::Key_Return);
    w->QteEdit()->setText("5");
    key(w->QteEdit(), Qt::Key_Escape);
    QVERIFY(w->Data.Criteria["Line"].isNull());
    QCOMPARE(w->QteEdit()->text(), QString("0"));
    // A negative price is refused with its message.
    pick(w->eREF(), "MAG");
    key(w->eREF()->edit(), Qt::Key_Return);
    w->QteEdit()->setText("1");
    w->PUEdit()->setText("-3");
    key(w->PUEdit(), Qt::Key_Return);
    QCOMPARE(QString::fromStdString(s_->host.errors.back()), QString("Prix négatif"));
    QCOMPARE(w->Data.Lines.recordCount(), 2);
    // Up from the entry row... the line: its editors show it, Minus deletes it after the question.
    w->Data.Lines.first();
    QCoreApplication::processEvents();
    QCOMPARE(w->QteEdit()->text(), QString("2"));
    QVERIFY(w->Minus()->isVisible());
    QVERIFY(!w->eREF()->isVisible());
    w->Minus()->click();
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir supprimer cette ligne ?"));
    QCOMPARE(w->Data.Lines.recordCount(), 1);
    QCOMPARE(shown(w->TotalLabel("MHT")), QString("0,00"));
}

void TestRL::tabChangeWithoutClient() {
    auto h = open();
    TFactureAvoir* w = h->window;
    h->command(dxInsert);
    w->Details()->setCurrentIndex(1);
    QCOMPARE(QString::fromStdString(s_->host.errors.back()), QString("La définition de l'entête est manquante"));
    QCOMPARE(w->Details()->currentIndex(), 0);
    w->Body()->setCurrentWidget(w->ReliquatsTab());
    QCOMPARE(w->Body()->currentIndex(), 0);
    QVERIFY(w->Browser() == nullptr);
}

void TestRL::reliquatsTakesPartOfAnInvoice() {
    auto h = open();
    TFactureAvoir* w = h->window;
    newCreditNote(*h);
    const Decimal before = balance(*s_);
    w->Body()->setCurrentWidget(w->ReliquatsTab());
    QVERIFY(w->Browser());
    TFacture_To_Avoir* b = w->Browser();
    // Separated display: the invoice, and its three lines with what is open.
    QCOMPARE(b->Data.BL.recordCount(), 1);
    QCOMPARE(b->Data.Lines.recordCount(), 3);
    QVERIFY(b->BLGrid()->isVisible());
    // The quantity to deduct typed in "A déduire".
    auto type = [&](int nl, const char* q) {
        QVERIFY(b->Data.Lines.locate("NL", Value(nl)));
        b->Data.Lines.edit();
        b->Data.Lines.fieldByName("MVT").setAsText(q);
        b->Data.Lines.post();
    };
    // Typed in the grid: Enter goes from one "A déduire" to the next line's.
    b->Data.Lines.first();
    b->LinesGrid()->focusColumn("MVT");
    QCOMPARE(b->LinesGrid()->currentField(), std::string("MVT"));
    test::typeText("3");
    test::enter();
    QCOMPARE(b->Data.Lines.recNo(), 1);
    QCOMPARE(b->LinesGrid()->currentField(), std::string("MVT"));
    b->Data.Lines.first();
    QCOMPARE(b->Data.Lines["MVT"].toDecimal(), D("3"));
    // Text where a number goes: refused with a French message, nothing kept.
    b->Data.Lines.edit();
    QVERIFY_THROWS_EXCEPTION(std::exception, b->Data.Lines.fieldByName("MVT").setAsText("deux"));
    b->Data.Lines.cancel();
    QCOMPARE(b->Data.Lines["MVT"].toDecimal(), D("3"));
    type(1, "4");
    type(2, "5");  // above the 4 invoiced
    w->btnValider()->click();
    QVERIFY(QString::fromStdString(s_->host.errors.back()).startsWith("La quantité à déduire de la ligne « MAN Manutention » de la facture N° 1"));
    QCOMPARE(w->Data.Lines.recordCount(), 1);  // nothing taken
    type(2, "1");
    w->btnValider()->click();
    QCOMPARE(w->Data.Lines.recordCount(), 3);
    // 4 x 100 + 1 x 25 - 2 = 423 HT, VAT 76.00 + 4.37
    QCOMPARE(w->Data.RL["MHT"].toDecimal(), D("425"));
    QCOMPARE(balance(*s_), before - D("503.37"));
    // The browser shows what is left; nothing typed any more.
    b = w->Browser();
    QVERIFY(b->Data.Lines.locate("NL", Value(1)));
    QCOMPARE(b->Data.Lines["MOUVEMENT"].toDecimal(), D("6"));
    QVERIFY(b->Data.Selection().empty());
    // Simple display: every line of the period in one grid.
    b->Simple()->click();
    QVERIFY(!b->BLGrid()->isVisible());
    QCOMPARE(b->Data.Lines.recordCount(), 3);
    // Back on the details: a line from an invoice shows no price editor and keeps its price.
    w->Body()->setCurrentIndex(0);
    QVERIFY(w->Data.Lines.locate("NL", Value(1)));
    QCoreApplication::processEvents();
    QVERIFY(!w->PUEdit()->isVisible());
    w->QteEdit()->setFocus();
    w->QteEdit()->setText("3");
    key(w->QteEdit(), Qt::Key_Return);
    QCOMPARE(s_->dm.CCE().queryValue("SELECT PUHT FROM DETAILSRL WHERE NL = 1").toDecimal(), D("100"));
    QCOMPARE(s_->dm.CCE().queryValue("SELECT RL FROM DETAILBL WHERE NAUTO = 1").toDecimal(), D("3"));
    // The client is fixed now.
    QVERIFY(!w->ClientName()->isEnabled());
}

void TestRL::cancelledVoucherMovesTheBalance() {
    auto h = open();
    TFactureAvoir* w = h->window;
    newCreditNote(*h);
    const Decimal before = balance(*s_);
    w->Details()->setCurrentIndex(1);
    QCOMPARE(w->Data.Pieces.recordCount(), 2);
    QVERIFY(w->Data.Pieces.locate("CODE", Value(kVoucher1)));
    QCoreApplication::processEvents();
    QVERIFY(w->btnAddPiece()->isEnabled());
    QVERIFY(!w->MinusPiece()->isEnabled());
    w->btnAddPiece()->click();
    QCOMPARE(shown(w->TotalLabel("DEBOURS")), QString("1250,50"));
    QCOMPARE(balance(*s_), before - D("1250.5"));
    QCOMPARE(shown(w->Balance()), QString::fromStdString(FormatDecimal(before - D("1250.5"), 2)).remove(' ').remove(QChar(0x202F)).remove(QChar(0xA0)));
    QVERIFY(!w->ClientCode()->isEnabled());
    QVERIFY(!w->eREPERTOIRE()->isEnabled());
    QVERIFY(w->Data.Pieces.locate("CODE", Value(kVoucher1)));
    QCoreApplication::processEvents();
    QVERIFY(w->MinusPiece()->isEnabled());
    w->MinusPiece()->click();
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir retirer cette ligne ?"));
    QCOMPARE(balance(*s_), before);
    QCOMPARE(shown(w->TotalLabel("DEBOURS")), QString("0,00"));
}

void TestRL::navigatorCommands() {
    auto h = open();
    TFactureAvoir* w = h->window;
    newCreditNote(*h);
    // Search shows the list, Filter its panel, Edit the credit note.
    h->command(dxSearch);
    QCOMPARE(w->pages()->currentWidget(), w->listPage());
    h->command(dxFilter);
    QVERIFY(w->FilterPanel()->isVisible());
    h->command(dxFilter);
    QVERIFY(!w->FilterPanel()->isVisible());
    h->command(dxEdit);
    QCOMPARE(w->pages()->currentWidget(), w->creditNotePage());
    // A second one with a number typed; the number box finds the first again.
    h->command(dxInsert);
    QCOMPARE(w->nRL()->AsInteger(), int64_t(2));
    w->nRL()->setText("7");
    pick(w->ClientName(), "Transit");
    h->command(dxPost);
    QCOMPARE(w->Data.RL["NUMERO"].toInt(), int64_t(7));
    w->nRL()->setFocus();
    w->nRL()->setText("1");
    key(w->nRL(), Qt::Key_Return);
    QCOMPARE(w->Data.RL["NUMERO"].toInt(), int64_t(1));
    h->command(dxLast);
    QCOMPARE(w->Data.RL["NUMERO"].toInt(), int64_t(7));
    // Delete asks its own question; "&Non" keeps it.
    s_->host.answers.push_back(mrNo);
    h->command(dxDelete);
    QCOMPARE(s_->host.messages.back(), std::string("Êtes vous sûr de vouloir supprimer ce bon de retour ?"));
    QCOMPARE(s_->dm.CCE().queryValue("SELECT COUNT(*) FROM RL").toInt(), int64_t(2));
    h->command(dxDelete);
    QCOMPARE(s_->dm.CCE().queryValue("SELECT COUNT(*) FROM RL").toInt(), int64_t(1));
    QCOMPARE(w->Data.RL.recordCount(), 1);
}

QTEST_MAIN(TestRL)
#include "test_rl.moc"
