// The reference windows driven as a user would: ports (the code read-only until its edit
// button), charges (the code field or search box, the keys, renaming, closing), currencies,
// other taxes and other parties (code box, tabs, entry grids, rights).
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "data/datasetmodel.h"
#include "directories/charges.h"
#include "directories/partners.h"
#include "directories/ports.h"
#include "testdb.h"
#include "testsession.h"
#include "uihelpers.h"
#include "widgets/lookupedit.h"
#include "widgets/recherche.h"
#include "windowharness.h"

using namespace nav;

namespace {

// Types `text` in the grid's current cell and ends the cell with Enter, as the user does.
void typeInCell(QTableView* grid, const QString& text) {
    QTest::keyClick(grid, text.at(0).toLatin1());
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor != grid);
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
}

}  // namespace

class TestReferences : public QObject {
    Q_OBJECT
private slots:
    void init() { s_ = std::make_unique<test::AdminSession>(); }
    void cleanup() { s_.reset(); }
    void ports();
    void charges();
    void automaticChargeCodes();
    void currenciesAndTaxes();
    void partners();
    void partnerRights();

private:
    std::unique_ptr<test::AdminSession> s_;
};

void TestReferences::ports() {
    test::WindowHarness<TPortsF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QCOMPARE(w->grid()->model()->headerData(0, Qt::Horizontal).toString(), QString("Code"));
    QCOMPARE(w->grid()->model()->headerData(1, Qt::Horizontal).toString(), QString("Libellé"));
    QTest::keyClick(w->grid(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->code()));
    QVERIFY(!w->code()->isReadOnly());
    QTest::keyClicks(w->code(), "ALG");
    QTest::keyClicks(w->editOf("EXTENSION"), "Alger");
    h.command(dxPost);
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT NATURE FROM GC WHERE LABEL = 'ALG'").toInt(), 37);
    // Browsing: the code is read-only; the name is not.
    QVERIFY(w->code()->isReadOnly());
    QVERIFY(!w->editOf("EXTENSION")->isReadOnly());
    // A blank code is refused; the entry stays and the code has the focus.
    h.command(dxInsert);
    QTest::keyClicks(w->editOf("EXTENSION"), "Sans code");
    h.command(dxPost);
    QCOMPARE(s_->host.errors.back(), std::string("Le champ \"Code\" doit avoir une valeur."));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->code()));
    h.command(dxCancel);
    QVERIFY(w->code()->isReadOnly());
    // The edit button opens the code for a change.
    w->editButton()->click();
    QVERIFY(w->Data.Lines.editing());
    QVERIFY(!w->code()->isReadOnly());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->code()));
    w->code()->selectAll();
    QTest::keyClicks(w->code(), "DZALG");
    h.command(dxPost);
    QCOMPARE(c->queryValue("SELECT EXTENSION FROM GC WHERE LABEL = 'DZALG'").text(), std::string("Alger"));
    QVERIFY(w->code()->isReadOnly());
    // The navigator offers no search, edit or refresh here.
    QVERIFY(!w->Navigator.VisibleBtns().has(dxEdit));
    QVERIFY(w->Navigator.VisibleBtns().has(dxDelete));
}

void TestReferences::charges() {
    auto c = s_->folder.connect();
    c->execute("UPDATE ENTREPRISE SET TVA = 9");
    s_->dm.RefreshQuery(s_->dm.Entreprise);
    c->execute("INSERT INTO TIC (CODE, LIBELLE, UM) VALUES (601, 'Taxe carburant', 'L')");
    test::WindowHarness<TChargesF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QVERIFY(w->codeShown());  // no charge yet: the code field
    QTest::keyClick(w->grid(), Qt::Key_F2);
    QCOMPARE(int(w->Data.Charges.state()), int(DataSetState::Insert));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->code()));
    QTest::keyClicks(w->code(), "mag");
    QCOMPARE(w->code()->text(), QString("MAG"));  // typed in capitals
    QTest::keyClicks(w->label(), "Magasinage");
    QCOMPARE(w->vat()->text(), QString("9,00"));
    w->vat()->clear();
    QTest::keyClicks(w->taxPerUnit(), "-3");
    QVERIFY(test::choose(w->tax(), "Taxe"));
    QTest::keyClick(w->label(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.back().c_str());
    auto row = c->queryRows("SELECT TVA, TIC, TTIC FROM CHARGES WHERE REF = 'MAG'").at(0);
    QCOMPARE(row[0].toDecimal().toString(), std::string("9.0000"));
    QCOMPARE(row[1].toDecimal().toString(), std::string("0.0000"));
    QCOMPARE(row[2].toInt(), 601);
    // A saved charge: the search box stands in the code's place; F4 reaches it.
    QVERIFY(!w->codeShown());
    QTest::keyClick(w->label(), Qt::Key_F4);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->codeSearch()));
    // Insert (no modifier) in the search box starts a new charge.
    QTest::keyClick(w->codeSearch(), Qt::Key_Insert);
    QVERIFY(w->codeShown());
    QTest::keyClicks(w->code(), "TRA");
    QTest::keyClicks(w->label(), "Transport");
    h.command(dxPost);
    // Typing in the grid searches the focused column.
    w->grid()->setFocus();
    auto* model = qobject_cast<DataSetModel*>(w->grid()->model());
    w->grid()->setCurrentIndex(w->grid()->model()->index(0, model->columnOf("D")));
    QTest::keyClicks(w->grid(), "Tr");
    QVERIFY(w->cellSearch()->isVisible());
    QCOMPARE(w->Data.Charges["REF"].text(), std::string("TRA"));
    // Renaming: the new code trimmed and in capitals, posted at once.
    s_->host.inputs.push_back(std::string(" transit "));
    w->renameButton()->click();
    QCOMPARE(c->queryValue("SELECT D FROM CHARGES WHERE REF = 'TRANSIT'").text(), std::string("Transport"));
    // Closing the window posts what is pending.
    w->label()->setFocus();
    w->label()->selectAll();
    QTest::keyClicks(w->label(), "Transport routier");
    w->FormClose();
    QCOMPARE(c->queryValue("SELECT D FROM CHARGES WHERE REF = 'TRANSIT'").text(), std::string("Transport routier"));
    // ... and cancels what cannot be posted.
    h.command(dxInsert);
    QTest::keyClicks(w->label(), "Sans code");
    w->FormClose();
    QVERIFY(!w->Data.Charges.editing());
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CHARGES WHERE D = 'Sans code'").toInt(), 0);
}

void TestReferences::automaticChargeCodes() {
    s_->folder.connect()->execute("UPDATE ENTREPRISE SET FORMAT_CHARGE = 304");
    s_->dm.RefreshQuery(s_->dm.Entreprise);
    test::WindowHarness<TChargesF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    h.command(dxInsert);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->label()));  // the code is made
    QTest::keyClicks(w->label(), "Magasinage");
    h.command(dxPost);
    QCOMPARE(w->Data.Charges["REF"].text(), std::string("MAG0001"));
}

void TestReferences::currenciesAndTaxes() {
    {
        test::WindowHarness<TDevisesF> h(*s_);
        auto* w = h.window;
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        h.command(dxInsert);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->editOf("LABEL")));
        QTest::keyClicks(w->editOf("LABEL"), "Dinar algerien");
        QTest::keyClicks(w->editOf("EXTENSION"), "DA");
        h.command(dxPost);
        // An abbreviation longer than its column: the edit takes no more than the column holds.
        h.command(dxInsert);
        QTest::keyClicks(w->editOf("LABEL"), "Euro");
        QTest::keyClicks(w->editOf("EXTENSION"), QString(101, 'E'));
        QCOMPARE(w->editOf("EXTENSION")->text(), QString(100, 'E'));
        h.command(dxPost);
        QCOMPARE(s_->folder.connect()->queryValue("SELECT COUNT(*) FROM GC WHERE NATURE = 3").toInt(), 2);
        QCOMPARE(w->grid()->model()->headerData(1, Qt::Horizontal).toString(), QString("Abréviation"));
    }
    test::WindowHarness<TTaxesF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    h.command(dxInsert);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->editOf("LIBELLE")));
    QCOMPARE(w->editOf("UM")->text(), QString("U"));
    QTest::keyClicks(w->editOf("LIBELLE"), "Taxe carburant");
    h.command(dxPost);
    QCOMPARE(s_->folder.connect()->queryValue("SELECT UM FROM TIC WHERE LIBELLE = 'Taxe carburant'").text(), std::string("U"));
}

void TestReferences::partners() {
    auto c = s_->folder.connect();
    c->execute("UPDATE ENTREPRISE SET FORMAT_TIERS = 0");  // codes typed by the user
    s_->dm.RefreshQuery(s_->dm.Entreprise);
    test::WindowHarness<TPartnersF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QCOMPARE(w->grid()->model()->headerData(0, Qt::Horizontal).toString(), QString("Code"));
    // The list empty: typing a code starts a party.
    QVERIFY(test::focusOn(w->code()));
    QTest::keyClicks(w->code(), "as1");
    QCOMPARE(int(w->Data.Tiers.state()), int(DataSetState::Insert));
    QTest::keyClick(w->code(), Qt::Key_Return);  // editing: on to the name
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->name()));
    QTest::keyClicks(w->name(), "Associe Benali");
    QTest::keyClicks(w->address(), "Rue des Oliviers");
    // "Contacts" saves the party first.
    w->tabs()->setCurrentIndex(1);
    QCOMPARE(w->tabs()->currentIndex(), 1);
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.back().c_str());
    QCOMPARE(c->queryValue("SELECT ADRESSE FROM CLIENTS WHERE FRCLT = 4 AND PRINCIPAL = 'AS1'").text(),
             std::string("Rue des Oliviers"));
    // A contact typed in the grid: Enter from column to column, then the row is posted.
    QVERIFY(test::focusOn(w->contactsGrid()));
    QTest::keyClick(w->contactsGrid(), Qt::Key_Insert);
    typeInCell(w->contactsGrid(), "Karim");
    typeInCell(w->contactsGrid(), "021");
    for (int i = 0; i < 3; ++i) QTest::keyClick(w->contactsGrid(), Qt::Key_Return);  // FAX, MOBILE, EMAIL
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.back().c_str());
    auto row = c->queryRows("SELECT CONTACT, TEL FROM CONTACTS").at(0);
    QCOMPARE(row[0].text(), std::string("Karim"));
    QCOMPARE(row[1].text(), std::string("021"));
    QCOMPARE(int(w->Data.Contacts.state()), int(DataSetState::Insert));  // the next row
    // The opening balance moves the party's balance shown in the list.
    w->tabs()->setCurrentIndex(2);
    QVERIFY(!w->Data.Contacts.editing());
    QVERIFY(test::focusOn(w->balanceGrid()));
    QTest::keyClick(w->balanceGrid(), Qt::Key_Insert);
    w->balanceGrid()->setCurrentIndex(w->balanceGrid()->model()->index(0, 2));
    typeInCell(w->balanceGrid(), "250");
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.back().c_str());
    QCOMPARE(c->queryValue("SELECT MONTANT FROM ANCIEN_SOLDE WHERE TIERS = ?", {w->Data.Tiers["CODE"]}).toDecimal().toString(),
             std::string("250.0000"));
    QCOMPARE(w->Data.Tiers["MOUVEMENT"].toDecimal().toString(),
             c->queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE PRINCIPAL = 'AS1'").toDecimal().toString());
    // New from the navigator: back to "Général", the code box cleared and focused.
    h.command(dxInsert);
    QCOMPARE(w->tabs()->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->code()));
    QVERIFY(w->code()->text().isEmpty());
    QTest::keyClicks(w->code(), "as2");
    QTest::keyClicks(w->name(), "Deuxieme");
    h.command(dxPost);
    // Browsing: Enter in the code box finds the party.
    QVERIFY(test::focusOn(w->code()));
    w->code()->selectAll();
    QTest::keyClicks(w->code(), "AS1");
    QTest::keyClick(w->code(), Qt::Key_Return);
    QCOMPARE(w->Data.Tiers["PRINCIPAL"].text(), std::string("AS1"));
    // Closing drops a new party without code.
    h.command(dxInsert);
    QTest::keyClicks(w->name(), "Sans code");
    w->FormClose();
    QVERIFY(!w->Data.Tiers.editing());
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE FRCLT = 4").toInt(), 2);
}

void TestReferences::partnerRights() {
    auto c = s_->folder.connect();
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (301, 4, 'AS1', 'Associé')");
    c->execute("INSERT INTO ANCIEN_SOLDE (LINE, NATURE, TIERS, MONTANT) VALUES (901, 1, 301, 100)");
    session().currentUser = 2;
    session().V[1] = Flags32{1u << 23};  // bit 23, not bit 24
    {
        test::WindowHarness<TPartnersF> h(*s_);
        auto* w = h.window;
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        QCOMPARE(w->Data.Tiers.recordCount(), 1);  // browsing stays
        QVERIFY(!w->name()->isEnabled() && !w->renameButton()->isEnabled());
        QVERIFY(!w->address()->isEnabled());
        h.command(dxInsert);  // New and Delete do nothing
        QVERIFY(!w->Data.Tiers.editing());
        h.command(dxDelete);
        QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE = 301").toInt(), 1);
        w->tabs()->setCurrentIndex(1);
        QVERIFY(!w->deleteContactButton()->isEnabled());
        QCOMPARE(int(w->contactsGrid()->editTriggers()), int(QAbstractItemView::NoEditTriggers));
        w->tabs()->setCurrentIndex(2);
        QCOMPARE(w->Data.Balance.recordCount(), 1);
        QVERIFY(!w->deleteLineButton()->isEnabled());
    }
    session().currentUser = 1;
    session().V[1] = Flags32{0u};
}

QTEST_MAIN(TestReferences)
#include "test_references.moc"
