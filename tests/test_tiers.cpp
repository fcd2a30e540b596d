// The client and supplier windows driven as a user does: opened from the ribbon, a client
// created with the navigator and the keys, its opening balance typed in the grid and shown in
// the balance column, rename and delete with their questions, pages and their loading, special
// prices, a supplier's disbursement charges, and what the rights hide or lock.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "data/datasetmodel.h"
#include "data/session.h"
#include "folders/folders.h"
#include "parties/products.h"
#include "parties/tarifs.h"
#include "parties/tiers.h"
#include "parties/tree.h"
#include "shell/mainwindow.h"
#include "mainwindowsession.h"
#include "testdb.h"
#include "testhelpers.h"
#include "testsession.h"
#include "widgets/dbgrid.h"
#include "widgets/recherche.h"
#include "windowharness.h"

using namespace nav;

namespace {

using test::cell;
using test::enter;
using test::q;
using test::typeText;


// Types the cells of the current row of a grid, Enter after each.
void typeRow(TzeDBGrid* g, const QStringList& cells) {
    // Focus goes to the grid first so that the keys sent by typeText and enter reach its current
    // cell; each Enter moves to the next cell, and in the opening-balance test the Enter after the
    // last cell posts the row.
    g->setFocus();
    for (const QString& c : cells) {
        typeText(c);
        enter();
    }
}

}  // namespace

// Each slot drives a real window. A fresh administrator session is made in each test that needs
// one and dropped in cleanup, so no test sees another's rows; openFromTheRibbon uses its own
// main-window session instead.
class TestTiers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void openFromTheRibbon();
    void createClientWithOpeningBalance();
    void pagesAndTheirLoading();
    void renameAndDelete();
    void rights_data();
    void rights();
    void specialPrices();
    void supplierDisbursements();
    void closingWithChangesPending();

private:
    // Lives as long as the test object, so the settings any window writes during the run land in
    // this temporary directory.
    QTemporaryDir settings_;
    std::unique_ptr<test::AdminSession> s_;
};

// Native user-scope settings are pointed at the temporary directory once, before any window is
// created that could read or write them.
void TestTiers::initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path()); }

// QtTest calls cleanup after every test function and after every data row of rights, so each one
// starts without the previous session.
void TestTiers::cleanup() { s_.reset(); }

// Each ribbon command is found by object name and must open a window whose caption matches; after
// the six, a second click on the clients command must bring the open window forward rather than
// add a seventh tab.
void TestTiers::openFromTheRibbon() {
    test::MainWindowSession main;
    TMF* mf = main.mf.get();
    const std::pair<const char*, const char*> commands[] = {
        {"advglowmenubutton3", "Clients ..."}, {"AdvGlowButton2", "Fournisseurs ..."},
        {"Produits", "Prestations"},           {"Familles1", "Familles de produits"},
        {"Dcoupage1", "Découpage sectoriel ou administratif"}, {"T1", "Liste des tarifs"}};
    for (auto [name, caption] : commands) {
        RibbonCommand* c = mf->command(name);
        // The command's name is the failure message, so a missing command is named in the output.
        QVERIFY2(c && c->open, name);
        // A command has either a button or only a menu action, and whichever exists is used.
        if (c->button) {
            QVERIFY(c->button->isEnabled());
            c->button->click();
        } else {
            QVERIFY(c->action->isEnabled());
            c->action->trigger();
        }
        QCOMPARE(mf->activeTab()->Fenetre->caption(), QString::fromUtf8(caption));
    }
    QCOMPARE(mf->tabCount(), 6);
    // The navigator's caption follows the window opened last, here the price lists.
    QCOMPARE(mf->navData.Caption, QString("Tarifs"));
    mf->command("advglowmenubutton3")->button->click();  // already open: brought to front
    QCOMPARE(mf->tabCount(), 6);
    QVERIFY(dynamic_cast<TClientsF*>(mf->activeTab()->Fenetre));
    QCOMPARE(mf->navData.Caption, QString("Clients"));
}

// Creates a client with the keys, types two opening-balance rows whose sum becomes the client's
// balance, then checks that text typed as an amount changes nothing.
void TestTiers::createClientWithOpeningBalance() {
    s_ = std::make_unique<test::AdminSession>();
    test::WindowHarness<TClientsF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    // The rights test shows this third column depends on the user's rights; the administrator sees
    // it.
    QCOMPARE(w->list()->model()->columnCount(), 3);  // code, name and balance for the administrator
    // Ctrl and the keypad's plus key: a new client; automatic codes, so the name has the focus.
    QTest::keyClick(w->list(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(int(w->Data.Tiers.state()), int(DataSetState::Insert));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->name()));
    QTest::keyClicks(w->name(), "Societe Atlas");
    QTest::keyClick(w->name(), Qt::Key_E, Qt::ControlModifier);
    // On failure the message is the first error the application reported, and an empty string when
    // there is none.
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    // The first automatic code in the default six-digit format.
    QCOMPARE(w->code()->text(), QString("000001"));
    QCOMPARE(cell(w->list(), 0, "RSOUNOM"), QString("Societe Atlas"));
    // The opening balance, typed in its grid: Enter from cell to cell, the last one posts.
    w->showPage(TTiersF::Comptabilite);
    QCOMPARE(w->pages()->currentIndex(), int(TTiersF::Comptabilite));
    QVERIFY(w->Data.OldBalance.active());
    typeRow(w->oldBalance(), {"31/12/2023", "1500,50", "Facture 12/2023"});
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    QCOMPARE(w->Data.OldBalance.state(), DataSetState::Insert);  // a new row after the posted one
    // Only the amount is typed here; date and text are left empty.
    typeRow(w->oldBalance(), {"", "250", ""});
    auto c = s_->folder.connect();
    // Two rows, so the balance is 1500,50 + 250 = 1750,50, stored as Decimal(175050, 2).
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM ANCIEN_SOLDE").toInt(), int64_t(2));
    QCOMPARE(c->queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE RSOUNOM = 'Societe Atlas'").toDecimal(),
             Decimal(175050, 2));
    // The balance shows on the page and in the list's third column.
    QCOMPARE(w->balance()->text(), QString("1 750,50"));
    QCOMPARE(cell(w->list(), 0, "NewSolde"), QString("1 750,50"));
    // Text where the amount goes: refused in French, nothing written.
    w->Data.OldBalance.cancel();
    w->oldBalance()->setFocus();
    w->Data.OldBalance.first();
    w->oldBalance()->focusColumn("MONTANT");
    typeText("douze");
    enter();
    // Exactly one error, since the list was checked empty before.
    QCOMPARE(s_->host.errors.size(), size_t(1));
    QVERIFY(q(s_->host.errors.back()).contains("n'est pas un nombre"));
    QCOMPARE(c->queryValue("SELECT MOUVEMENT FROM CLIENTS WHERE RSOUNOM = 'Societe Atlas'").toDecimal(),
             Decimal(175050, 2));
}

// Checks which pages can be shown, that changing page posts the client being typed, and that the
// detail pages follow the current client.
void TestTiers::pagesAndTheirLoading() {
    s_ = std::make_unique<test::AdminSession>();
    auto c = s_->folder.connect();
    test::WindowHarness<TClientsF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    // An empty list: only the first page.
    w->showPage(TTiersF::ContactsPage);
    QCOMPARE(w->pages()->currentIndex(), int(TTiersF::General));
    QVERIFY(!w->pageVisible(TTiersF::DeboursPage));  // a supplier's page
    // Moving to another page posts the client being typed, then loads the page.
    h.command(dxInsert);
    QTest::keyClicks(w->name(), "Boreal");
    w->showPage(TTiersF::ContactsPage);
    QCOMPARE(w->pages()->currentIndex(), int(TTiersF::ContactsPage));
    QCOMPARE(w->Data.Tiers.state(), DataSetState::Browse);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE RSOUNOM = 'Boreal'").toInt(), int64_t(1));
    QVERIFY(w->Data.Contacts.active());
    typeRow(w->contacts(), {"M. Benali", "021 00 00 00"});
    QTest::keyClick(w->contacts(), Qt::Key_Up);  // leaving the row posts it
    w->Data.Contacts.checkBrowseMode();
    QCOMPARE(c->queryValue("SELECT CONTACT FROM CONTACTS").toText(), std::string("M. Benali"));
    // Another client: the page shown follows it.
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (600, 1, 'ZZZ', 'Zénith')");
    h.command(dxRefresh);
    QVERIFY(w->Data.Tiers.locate("CODE", Value(600)));
    QCOMPARE(w->Data.Contacts.recordCount(), 0);
    // The contacts page reloaded for client 600, with none of Boreal's contacts.
    QCOMPARE(w->Data.Contacts.param("TIERS").toInt(), int64_t(600));
    // A refused post keeps the page where it was.
    h.command(dxEdit);
    w->name()->clear();
    // A name of one blank counts as empty, as the data tests show for a name of blanks.
    QTest::keyClicks(w->name(), " ");
    w->showPage(TTiersF::Comptabilite);
    QCOMPARE(w->pages()->currentIndex(), int(TTiersF::ContactsPage));
    QCOMPARE(q(s_->host.errors.back()), QString("Le champ \"Nom ou raison sociale\" doit avoir une valeur."));
    // Drops the refused edit so the window is back in Browse.
    h.command(dxCancel);
}

void TestTiers::renameAndDelete() {
    s_ = std::make_unique<test::AdminSession>();
    auto c = s_->folder.connect();
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (600, 1, 'ATL', 'Atlas')");
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (601, 1, 'BOR', 'Boreal')");
    test::WindowHarness<TClientsF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    QCOMPARE(w->Data.Tiers.recordCount(), 2);
    // The window opens on the first of the two clients.
    QCOMPARE(w->code()->text(), QString("ATL"));
    // Enter in the code field finds a code.
    w->code()->setFocus();
    w->code()->setText("BOR");
    QTest::keyClick(w->code(), Qt::Key_Return);
    QCOMPARE(q(w->Data.Tiers["RSOUNOM"].toText()), QString("Boreal"));
    // The rename button asks for the new code.
    s_->host.inputs.push_back(std::string("bor-2"));
    w->renameButton()->click();
    QCOMPARE(q(c->queryValue("SELECT PRINCIPAL FROM CLIENTS WHERE CODE = 601").toText()), QString("BOR-2"));
    QCOMPARE(w->code()->text(), QString("BOR-2"));
    // Delete asks its own question; "&Non" keeps the client.
    s_->host.answers.push_back(mrNo);
    QTest::keyClick(w->list(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(q(s_->host.messages.back()), QString("Êtes vous sûr de vouloir supprimer ce tiers ?"));
    QCOMPARE(w->Data.Tiers.recordCount(), 2);
    QTest::keyClick(w->list(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(w->Data.Tiers.recordCount(), 1);
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE = 601").toInt(), int64_t(0));
    // The search box moves the list by name.
    w->search()->setField("RSOUNOM");
    w->search()->setIndexName("RSOUNOM");
    w->search()->setFocus();
    w->search()->selectAll();
    QTest::keyClicks(w->search(), "at");
    QCOMPARE(q(w->Data.Tiers["RSOUNOM"].toText()), QString("Atlas"));
}

void TestTiers::rights_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("v1");  // the user's V1 flags
    QTest::addColumn<bool>("balanceColumn");
    QTest::addColumn<bool>("pricing");
    QTest::addColumn<bool>("balanceEditable");
    QTest::addColumn<bool>("creditEditable");
    QTest::addColumn<bool>("nameEditable");
    QTest::addColumn<bool>("blockable");
    // Each constant is the bit of the V1 flags carrying the right its name gives: r101 = 1 << 0 =
    // 1, r113 = 1 << 12 = 4096, so the row "105 106" passes 16 | 32 = 48.
    const int r101 = 1 << 0, r102 = 1 << 1, r105 = 1 << 4, r106 = 1 << 5, r113 = 1 << 12, r116 = 1 << 15, r117 = 1 << 16;
    // A tag of 0 builds the clients window, 1 the suppliers window; the remaining columns say what
    // the window must show or leave editable.
    QTest::newRow("client, no right") << 0 << 0 << false << false << false << true << true << true;
    QTest::newRow("client, 105 106") << 0 << (r105 | r106) << true << true << true << true << true << true;
    QTest::newRow("client, 101 102 116") << 0 << (r101 | r102 | r116) << false << false << false << false << false
                                         << false;
    QTest::newRow("client, 117 is the supplier's") << 0 << r117 << false << false << false << true << true << true;
    QTest::newRow("supplier, no right") << 1 << 0 << true << false << false << true << true << true;
    QTest::newRow("supplier, 113 117") << 1 << (r113 | r117) << true << false << true << true << false << true;
}

void TestTiers::rights() {
    QFETCH(int, tag);
    QFETCH(int, v1);
    QFETCH(bool, balanceColumn);
    QFETCH(bool, pricing);
    QFETCH(bool, balanceEditable);
    QFETCH(bool, creditEditable);
    QFETCH(bool, nameEditable);
    QFETCH(bool, blockable);
    s_ = std::make_unique<test::AdminSession>();
    // The user and their flags are set before the window is built, since it is checked at once
    // with no other call.
    session().currentUser = 2;
    session().V[1] = Flags32::of(v1);
    // Built directly on the data module rather than through the harness, so never shown; that is
    // why the checks below use isVisibleTo and isEnabledTo, which ignore whether the window itself
    // is on screen.
    std::unique_ptr<TTiersF> w;
    if (tag == 0) w = std::make_unique<TClientsF>(s_->dm);
    else w = std::make_unique<TFournisseursF>(s_->dm);
    QCOMPARE(w->list()->model()->columnCount() == 3, balanceColumn);
    QCOMPARE(w->pageVisible(TTiersF::Tarification), pricing);
    QCOMPARE(w->Data.OldBalance.readOnly, !balanceEditable);
    QCOMPARE(w->minusOldBalance()->isEnabled(), balanceEditable);
    QCOMPARE(w->oldBalance()->editable(), balanceEditable);
    // The credit limit and risk fields are checked only for clients.
    if (tag == 0) QCOMPARE(w->creditLimit()->isEnabled() && w->risk()->isEnabled(), creditEditable);
    QCOMPARE(w->name()->isEnabled(), nameEditable);
    QCOMPARE(w->renameButton()->isEnabled(), nameEditable);
    QCOMPARE(w->pageEnabled(TTiersF::General), nameEditable);
    QCOMPARE(w->pageEnabled(TTiersF::ContactsPage), nameEditable);
    // isEnabledTo the General page tests the box's own state, apart from the page, which is itself
    // disabled when the name is locked.
    QCOMPARE(w->blocked()->isEnabledTo(w->pages()->widget(TTiersF::General)), blockable);
    // What the kind shows.
    QCOMPARE(w->pageVisible(TTiersF::EtatCivil), tag == 0);
    QCOMPARE(w->pageVisible(TTiersF::DeboursPage), tag == 1);
    QCOMPARE(w->creditOptions()->isVisibleTo(w.get()), tag == 0);
    QCOMPARE(w->discountOptions()->isVisibleTo(w.get()), tag == 1);
    // With the name locked, Insert and Delete do nothing.
    if (!nameEditable) {
        bool cont = true;
        // cont comes back false when the window stops the navigator's action, and the list must
        // stay in Browse.
        w->NavigatorExecute(dxInsert, cont);
        QVERIFY(!cont);
        QCOMPARE(w->Data.Tiers.state(), DataSetState::Browse);
    }
    w.reset();
}

// Special prices are locked until the client's check box is ticked and posted; then the price is
// typed in the exceptions grid and removed again.
void TestTiers::specialPrices() {
    s_ = std::make_unique<test::AdminSession>();
    auto c = s_->folder.connect();
    c->execute("INSERT INTO PRODUITS (CODE, NATURE, REF, D) VALUES (700, 0, 'MAG', 'Magasinage')");
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (600, 1, 'ATL', 'Atlas')");
    test::WindowHarness<TClientsF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    w->showPage(TTiersF::Tarification);
    // One product, so one row in the price list.
    QCOMPARE(w->Data.Prices.recordCount(), 1);
    QVERIFY(!w->specialPricePanel()->isEnabled());  // special prices not active
    w->specialPrices()->click();
    QVERIFY(w->Data.Tiers.editing());
    h.command(dxPost);
    QVERIFY(w->specialPricePanel()->isEnabled());
    // "Modifier" on the exceptions puts the cursor on the price.
    w->pages()->findChild<QTabWidget*>()->setCurrentWidget(w->specialPricePanel());
    h.command(dxEdit);
    QCOMPARE(w->prices()->currentField(), std::string("PRIXHT"));
    typeText("80");
    enter();
    QVERIFY2(s_->host.errors.empty(), s_->host.errors.empty() ? "" : s_->host.errors.front().c_str());
    QCOMPARE(c->queryValue("SELECT PRIXHT FROM PRIXCLIENTS WHERE CLIENT = 600").toDecimal(), Decimal(80, 0));
    // The minus button (and the navigator's Delete) clears it.
    h.command(dxDelete);
    QCOMPARE(q(s_->host.messages.back()), QString("Êtes vous sûr de vouloir retirer ce prix de la liste des tarifs spéciaux ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM PRIXCLIENTS").toInt(), int64_t(0));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CLIENTS WHERE CODE = 600").toInt(), int64_t(1));
}

void TestTiers::supplierDisbursements() {
    s_ = std::make_unique<test::AdminSession>();
    auto c = s_->folder.connect();
    c->execute("INSERT INTO CHARGES (CODE, REF, D) VALUES (800, 'TRP', 'Transport')");
    c->execute("INSERT INTO CHARGES (CODE, REF, D) VALUES (801, 'MAG', 'Magasinage')");
    // FRCLT -1 makes this row a supplier, as the data tests show for the suppliers' list.
    c->execute("INSERT INTO CLIENTS (CODE, FRCLT, PRINCIPAL, RSOUNOM) VALUES (600, -1, 'TSU', 'Transports Sud')");
    test::WindowHarness<TFournisseursF> h(*s_);
    auto* w = h.window;
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
    // For suppliers the third column is headed "Dette".
    QCOMPARE(w->list()->model()->headerData(2, Qt::Horizontal).toString(), QString("Dette"));
    w->showPage(TTiersF::DeboursPage);
    w->chargePicker()->setFocus();
    w->chargePicker()->selectAll();
    // Typing "tr" in the picker and Enter adds the charge TRP, code 800.
    QTest::keyClicks(w->chargePicker(), "tr");
    QTest::keyClick(w->chargePicker(), Qt::Key_Return);
    QCOMPARE(c->queryValue("SELECT DEBOURS FROM FD WHERE FOURNISSEUR = 600").toInt(), int64_t(800));
    QCOMPARE(cell(w->disbursement(), 0, "Charge"), QString("Transport"));
    QTest::keyClick(w->chargePicker(), Qt::Key_Return);  // listed already
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM FD WHERE FOURNISSEUR = 600").toInt(), int64_t(1));
    // After an addition the grid is back on its entry row, where the minus button does nothing;
    // first() moves onto the charge just added.
    w->Data.Disbursement.first();
    w->minusDebours()->click();
    QCOMPARE(q(s_->host.messages.back()), QString("Êtes vous sûr de vouloir supprimer ce débours ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM FD WHERE FOURNISSEUR = 600").toInt(), int64_t(0));
}

void TestTiers::closingWithChangesPending() {
    s_ = std::make_unique<test::AdminSession>();
    test::WindowHarness<TClientsF> h(*s_);
    auto* w = h.window;
    // Nothing is pending, so the window may close without a question.
    QVERIFY(w->queryClose());
    h.command(dxInsert);
    QTest::keyClicks(w->name(), "En cours");
    // With no answer queued the question counts as "&Oui": the window refuses to close and the row
    // stays in edit for saving.
    QVERIFY(!w->queryClose());  // "&Oui": stays open to be saved
    QVERIFY(w->Data.Tiers.editing());
    // "&Non" closes and drops the typed client.
    s_->host.answers.push_back(mrNo);
    QVERIFY(w->queryClose());
    QVERIFY(!w->Data.Tiers.editing());
}

// Creates the application and runs every slot in order; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestTiers)
#include "test_tiers.moc"
