// The services window, the family filter, the families, the breakdown and the price lists,
// driven as a user does: a service created with F2 and the keys, its price typed in the grid
// with HT and TTC shown, the rights that hide and lock the prices, F12, deletion; the trees with
// "Niveau supérieur"; a price list added and list 1 kept.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "data/session.h"
#include "parties/products.h"
#include "parties/tarifs.h"
#include "parties/tree.h"
#include "testhelpers.h"
#include "testsession.h"
#include "widgets/dbgrid.h"
#include "widgets/dbtree.h"
#include "widgets/recherche.h"
#include "windowharness.h"

using namespace nav;

namespace {

using test::cell;
using test::enter;
using test::q;
using test::typeText;

}  // namespace

// Drives the services, families, breakdown and price-list windows with real key presses and
// clicks. Each slot creates its own AdminSession in s_, so every slot starts from a fresh database
// and a fresh session state.
class TestProducts : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void createServiceWithPrices();
    void rights_data();
    void rights();
    void familyFilter();
    void deletion();
    void familiesWindow();
    void breakdownWindow();
    void priceListsWindow();

private:
    // Owned by the test object so the session outlives the window harnesses built inside a slot.
    // Each slot creates it and cleanup releases it.
    std::unique_ptr<test::AdminSession> s_;
};

// QtTest calls this after every slot and every data row, including a slot that a failed QCOMPARE
// left early. The session and its windows therefore never carry into the next slot.
void TestProducts::cleanup() { s_.reset(); }

// Goes from an empty list to a posted service "MAG" with a price on list 1. The focus is checked
// after each key, because each step types into whatever widget has the focus.
void TestProducts::createServiceWithPrices() {
    s_ = std::make_unique<test::AdminSession>();
    test::WindowHarness<TProductsF> h(*s_);
    auto* w = h.window;
    // QApplication::focusWidget only reports focus inside the active window, so the focus checks
    // below need the window to be active first.
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    // An empty list: the code field shows in place of the search.
    QVERIFY(w->code()->isVisible());
    QVERIFY(!w->search()->isVisible());
    // The sale-price tab stays disabled while there is no service to attach prices to.
    QVERIFY(!w->pages()->isTabEnabled(TProductsF::SalePrices));
    // F2 in the list: a new service; codes are typed (manual codes), the code field has the focus.
    w->list()->setFocus();
    QTest::keyClick(w->list(), Qt::Key_F2);
    QCOMPARE(int(w->Data.Produits.state()), int(DataSetState::Insert));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->code()));
    // typeText sends its keys to the focus widget, which the check just above has shown to be the
    // code field.
    typeText("MAG");
    QTest::keyClick(w->code(), Qt::Key_Return);  // the code is taken; on to the designation
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->designation()));
    typeText("Magasinage");
    // Ctrl+E posts the new service; the row is read back through a second connection right after.
    QTest::keyClick(w->designation(), Qt::Key_E, Qt::ControlModifier);
    // Error messages the window would show are collected in host.errors; on failure the first one
    // is printed.
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    auto c = s_->folder.connect();
    QCOMPARE(q(c->queryValue("SELECT D FROM PRODUITS WHERE REF = 'MAG'").toText()), QString("Magasinage"));
    // With one service in the list, the code field gives way to the search box again.
    QVERIFY(!w->code()->isVisible());
    QVERIFY(w->search()->isVisible());
    // The prices: one row per price list; 100 without tax shows 100 and 119 with the rate 19.
    QVERIFY(w->pages()->isTabEnabled(TProductsF::SalePrices));
    w->pages()->setCurrentIndex(TProductsF::SalePrices);
    // A fresh session has only price list 1, hence a single price row.
    QCOMPARE(w->Data.Prix.recordCount(), 1);
    QCOMPARE(cell(w->prices(), 0, "NATURE"), QString("Prix HT"));  // the list's default
    // Quantities show four decimals with the French decimal comma.
    QCOMPARE(cell(w->prices(), 0, "QX"), QString("1,0000"));
    w->prices()->setFocus();
    w->prices()->focusColumn("VALEUR");
    typeText("100");
    // Enter validates the typed value, and the query below finds it already written to
    // PRIXPRODUITS.
    enter();
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    QCOMPARE(c->queryValue("SELECT VALEUR FROM PRIXPRODUITS").toDecimal(), Decimal(100, 0));
    QCOMPARE(cell(w->prices(), 0, "HT"), QString("100,00"));
    // Nature "Prix HT" makes the 100 the net price: HT is 100,00 and TTC is 100 × 1,19 = 119,00,
    // both shown with two decimals.
    QCOMPARE(cell(w->prices(), 0, "TTC"), QString("119,00"));
    // A second service with F2 from the search box; the first one's prices are not shown for it.
    w->search()->setFocus();
    QTest::keyClick(w->search(), Qt::Key_F2);
    // F2 sends the pages back to the General tab, and the unposted service has no prices yet.
    QCOMPARE(w->pages()->currentIndex(), int(TProductsF::General));
    QVERIFY(!w->pages()->isTabEnabled(TProductsF::SalePrices));
    // Drops the unposted second service before the harness goes away.
    h.command(dxCancel);
}

// Each row gives a user and the rights bits stored in session().V[1], and rights() builds the
// window under them. User 1 is the administrator row.
void TestProducts::rights_data() {
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("v1");
    QTest::addColumn<bool>("pricesShown");
    QTest::addColumn<bool>("pricesEditable");
    QTest::addColumn<bool>("deletionShown");
    // One bit per right, named after the row labels, so that rows can combine them: r104 | r108 =
    // 8 | 128 = 136.
    const int r103 = 1 << 2, r104 = 1 << 3, r108 = 1 << 7;
    QTest::newRow("administrator") << 1 << 0 << true << true << true;
    QTest::newRow("no right") << 2 << 0 << false << false << false;
    QTest::newRow("103: seen, not changed") << 2 << r103 << true << false << false;
    QTest::newRow("104: seen and changed") << 2 << r104 << true << true << false;
    // With 108 on top of 104 the prices are hidden and locked, so in these rows 108 overrides 104.
    QTest::newRow("104 and 108: hidden") << 2 << (r104 | r108) << false << false << false;
}

// The window is built without the harness and never shown. Visibility is therefore tested with
// isVisibleTo, which ignores whether the window itself is on screen.
void TestProducts::rights() {
    QFETCH(int, user);
    QFETCH(int, v1);
    QFETCH(bool, pricesShown);
    QFETCH(bool, pricesEditable);
    QFETCH(bool, deletionShown);
    s_ = std::make_unique<test::AdminSession>();
    // Both are set before TProductsF is built, since every check reads the window as its
    // constructor left it.
    session().currentUser = user;
    session().V[1] = Flags32::of(v1);
    TProductsF w(s_->dm);
    QCOMPARE(w.pricesVisible(), pricesShown);
    QCOMPARE(w.prices()->editable(), pricesEditable);
    // The value, nature and discount columns exist only when prices can be changed, while HT is
    // present in every row.
    QCOMPARE(w.prices()->columnOf("VALEUR") >= 0, pricesEditable);
    QCOMPARE(w.prices()->columnOf("NATURE") >= 0, pricesEditable);
    QCOMPARE(w.prices()->columnOf("REMISE") >= 0, pricesEditable);
    QCOMPARE(w.prices()->columnOf("HT") >= 0, true);
    QCOMPARE(w.deletionLocked()->isVisibleTo(&w), deletionShown);
    // The discount kind says what the value does: checked, an amount per unit.
    QCOMPARE(w.discountPerUnit()->text(), QString("La remise est un montant par unité"));
}

// Seeds Transit > Maritime > Conteneurs and a separate Douane. Services S10, S12, S20 and
// S2147483647 get codes 700 to 703, and the list is then filtered through F12.
void TestProducts::familyFilter() {
    s_ = std::make_unique<test::AdminSession>();
    auto c = s_->folder.connect();
    c->execute("INSERT INTO FAMILLE (CODE, LIBELLE, MASTER, NATURE) VALUES (10, 'Transit', 0, 0)");
    c->execute("INSERT INTO FAMILLE (CODE, LIBELLE, MASTER, NATURE) VALUES (11, 'Maritime', 10, 0)");
    c->execute("INSERT INTO FAMILLE (CODE, LIBELLE, MASTER, NATURE) VALUES (12, 'Conteneurs', 11, 0)");
    c->execute("INSERT INTO FAMILLE (CODE, LIBELLE, MASTER, NATURE) VALUES (20, 'Douane', 0, 0)");
    int code = 700;
    for (int family : {10, 12, 20, 2147483647})
        c->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, FAMILLE) VALUES (?, 0, ?, 'S', ?)",
                   {Value(code++), Value("S" + std::to_string(family)), Value(family)});
    test::WindowHarness<TProductsF> h(*s_);
    auto* w = h.window;
    QCOMPARE(w->Data.Produits.recordCount(), 4);
    // F12: the dialog's tree shows the families under their parents; "Filtrer" on Transit.
    w->filterOverride = [](TFFiltres& d) {
        d.family()->openTree();
        QTreeWidget* tree = d.family()->tree();
        if (tree->topLevelItemCount() < 1) return false;
        QTreeWidgetItem* transit = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == "Transit") transit = tree->topLevelItem(i);
        // Transit must hold Maritime, which must hold Conteneurs: the three levels seeded above.
        if (!transit || transit->childCount() != 1 || transit->child(0)->childCount() != 1) return false;
        // Emitting itemActivated picks Transit as a double-click or Enter would.
        emit tree->itemActivated(transit, 0);
        d.filterButton()->click();
        return d.result() == QDialog::Accepted;
    };
    w->list()->setFocus();
    QTest::keyClick(w->list(), Qt::Key_F12);
    // Transit brings its whole subtree, 10, 11 and 12, listed after the 0. S10 and S12 stay while
    // S20 and S2147483647 go, leaving two rows.
    QCOMPARE(q(w->Data.filter()), QString("(FAMILLE IN (0, 10, 11, 12))"));
    QCOMPARE(w->Data.Produits.recordCount(), 2);
    // The search box carries the same filter, so searching stays within the chosen families.
    QCOMPARE(q(w->search()->Filter()), q(w->Data.filter()));
    // The dialog opens again on the family chosen last; "Annuler le filtre" shows everything.
    Value shown;
    w->filterOverride = [&shown](TFFiltres& d) {
        // Read before the clear button resets the dialog, to check which family it opened on.
        shown = d.family()->value();
        d.clearButton()->click();
        return d.result() == QDialog::Accepted;
    };
    QTest::keyClick(w->list(), Qt::Key_F12);
    QCOMPARE(shown.toInt(), int64_t(10));
    QCOMPARE(w->Data.Produits.recordCount(), 4);
}

// MAG is marked DELETION 1, and the session switches to user 2, who is not the administrator.
void TestProducts::deletion() {
    s_ = std::make_unique<test::AdminSession>();
    auto c = s_->folder.connect();
    c->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D, DELETION) VALUES (700, 0, 'MAG', 'Magasinage', 1)");
    c->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D) VALUES (701, 0, 'DED', 'Dedouanement')");
    session().currentUser = 2;
    test::WindowHarness<TProductsF> h(*s_);
    auto* w = h.window;
    QVERIFY(w->Data.Produits.locate("REF", Value("MAG")));
    // The locked service is refused with an error before any confirmation is asked.
    h.command(dxDelete);
    QCOMPARE(q(s_->host.errors.back()), QString("La suppression de cette prestation est interdite par votre administrateur"));
    QVERIFY(w->Data.Produits.locate("REF", Value("DED")));
    // The queued mrNo answers the confirmation, so the record count stays at 2.
    s_->host.answers.push_back(mrNo);
    h.command(dxDelete);
    QCOMPARE(q(s_->host.messages.back()), QString("Êtes vous sûr de vouloir supprimer cette prestation ?"));
    QCOMPARE(w->Data.Produits.recordCount(), 2);
    // With no answer queued, the confirmation goes through and DED is deleted, both from the data
    // set and from PRODUITS.
    h.command(dxDelete);
    QCOMPARE(w->Data.Produits.recordCount(), 1);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM PRODUITS").toInt(), int64_t(1));
}

// Builds Transit and then Maritime from the keyboard. Each new family goes under the current node,
// which after the first post is Transit.
void TestProducts::familiesWindow() {
    s_ = std::make_unique<test::AdminSession>();
    test::WindowHarness<TFamillesProduitsF> h(*s_);
    auto* w = h.window;
    QCOMPARE(w->caption(), QString("Familles de produits"));
    QCOMPARE(w->Navigator.Caption, QString("Familles ..."));
    // An empty tree has no current node, so there is no level to go up.
    QVERIFY(!w->levelUp()->isEnabled());
    for (const char* label : {"Transit", "Maritime"}) {
        // Ctrl with the keypad plus inserts a family; the keypad modifier is sent as the numeric
        // keypad would send it.
        QTest::keyClick(w->tree(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->label()));
        QTest::keyClicks(w->label(), label);
        QTest::keyClick(w->label(), Qt::Key_E, Qt::ControlModifier);
    }
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    // Maritime lies under Transit in the tree.
    QCOMPARE(w->tree()->topLevelItemCount(), 1);
    QCOMPARE(w->tree()->topLevelItem(0)->text(0), QString("Transit"));
    QCOMPARE(w->tree()->topLevelItem(0)->child(0)->text(0), QString("Maritime"));
    // After posting, the current node is Maritime, which has a parent, so levelUp becomes enabled.
    QCOMPARE(w->tree()->currentItem()->text(0), QString("Maritime"));
    QVERIFY(w->levelUp()->isEnabled());
    // Maritime moves to the top, giving two top-level nodes and nothing left to go up from.
    w->levelUp()->click();
    QCOMPARE(w->tree()->topLevelItemCount(), 2);
    QVERIFY(!w->levelUp()->isEnabled());
    // Choosing a node in the tree moves the list.
    for (int i = 0; i < w->tree()->topLevelItemCount(); ++i)
        if (w->tree()->topLevelItem(i)->text(0) == "Transit") w->tree()->setCurrentItem(w->tree()->topLevelItem(i));
    QCOMPARE(q(w->Data.Lines["LIBELLE"].toText()), QString("Transit"));
    QCOMPARE(w->label()->text(), QString("Transit"));
    // Deleting asks with the navigator's caption.
    h.command(dxDelete);
    // The confirmation is the navigator caption, a carriage return, then the question. With no
    // answer queued the delete goes ahead, and Maritime is left alone.
    QCOMPARE(q(s_->host.messages.back()), QString("Familles ...\rSupprimer l'enregistrement ?"));
    QCOMPARE(w->tree()->topLevelItemCount(), 1);
}

// Seeds Algerie > Centre > Alger; the window opens on the last row, Alger.
void TestProducts::breakdownWindow() {
    s_ = std::make_unique<test::AdminSession>();
    auto c = s_->folder.connect();
    c->execute("INSERT INTO DECOUPAGE (CODE, DECOUPAGE, PARENT) VALUES (10, 'Algerie', 0)");
    c->execute("INSERT INTO DECOUPAGE (CODE, DECOUPAGE, PARENT) VALUES (11, 'Centre', 10)");
    c->execute("INSERT INTO DECOUPAGE (CODE, DECOUPAGE, PARENT) VALUES (12, 'Alger', 11)");
    test::WindowHarness<TFDecoupage> h(*s_);
    auto* w = h.window;
    QCOMPARE(w->caption(), QString("Découpage sectoriel ou administratif"));
    QCOMPARE(w->Navigator.Caption, QString("Découpage"));
    QCOMPARE(q(w->Data.Lines["DECOUPAGE"].toText()), QString("Alger"));  // opens on the last row
    QCOMPARE(w->tree()->currentItem()->text(0), QString("Alger"));
    QCOMPARE(w->tree()->currentItem()->parent()->text(0), QString("Centre"));
    // Alger goes under its grandparent, and its PARENT changes from 11 to 10 in the table at once.
    w->levelUp()->click();
    QCOMPARE(c->queryValue("SELECT PARENT FROM DECOUPAGE WHERE CODE = 12").toInt(), int64_t(10));
    QCOMPARE(w->tree()->currentItem()->parent()->text(0), QString("Algerie"));
    // A blank label is refused, the focus on the label.
    h.command(dxInsert);
    QTest::keyClicks(w->label(), "  ");
    h.command(dxPost);
    QCOMPARE(q(s_->host.errors.back()), QString("Le champ \"Libellé\" doit avoir une valeur."));
    // Abandons the refused insert before the harness goes away.
    h.command(dxCancel);
}

// Adds "Tarif export" through the window, then tries to delete list 1.
void TestProducts::priceListsWindow() {
    s_ = std::make_unique<test::AdminSession>();
    test::WindowHarness<TTarifsF> h(*s_);
    auto* w = h.window;
    QCOMPARE(w->caption(), QString("Liste des tarifs"));
    // The heading of column 1 names the nature column as the list's default value.
    QCOMPARE(w->grid()->model()->headerData(1, Qt::Horizontal).toString(), QString("Nature (Valeur par défaut)"));
    h.command(dxInsert);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->label()));
    QTest::keyClicks(w->label(), "Tarif export");
    w->nature()->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so the test
    // emits it to run the window's handler.
    emit w->nature()->activated(0);
    h.command(dxPost);
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    auto c = s_->folder.connect();
    QCOMPARE(c->queryValue("SELECT NATURE FROM TPRIX WHERE LIBELLE = 'Tarif export'").toInt(), int64_t(0));
    // Nature 0, the first entry, is shown as "Prix TTC"; the grid row is read at the data set's
    // current record.
    QCOMPARE(cell(w->grid(), w->Data.Lines.recNo(), "eNATURE"), QString("Prix TTC"));
    // List 1 stays.
    QVERIFY(w->Data.Lines.locate("CODE", Value(1)));
    h.command(dxDelete);
    QCOMPARE(q(s_->host.errors.back()),
             QString("Vous ne pouvez pas supprimer ce tarif.\rIl est cependant possible de le renommer ou modifier sa "
                     "nature."));
    // List 1 and "Tarif export" both remain.
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM TPRIX").toInt(), int64_t(2));
}

// QTEST_MAIN supplies main with a QApplication. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestProducts)
#include "test_products.moc"
