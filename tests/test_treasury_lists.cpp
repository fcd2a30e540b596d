// The windows of the registers, the payment modes and the miscellaneous operations, driven by
// the navigator, the keys and the operation dialog as a user would, on real folders.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "data/session.h"
#include "mainwindowsession.h"
#include "testsession.h"
#include "treasury/caisses.h"
#include "treasury/journaliers.h"
#include "treasury/mp.h"
#include "treasury/mvt.h"
#include "widgets/dbgrid.h"
#include "widgets/lookupedit.h"
#include "windowharness.h"

using namespace nav;

namespace {

// Picks a row of a lookup by typing the beginning of its label and Enter.
void pick(TzeDBLookupEdit* e, const QString& text) {
    // Key events go to the active window, so the lookup's window is made active first. selectAll
    // makes the typed text replace what the edit holds, and Return picks the row whose label
    // starts with it.
    QApplication::setActiveWindow(e->window());
    e->edit()->setFocus();
    e->edit()->selectAll();
    QTest::keyClicks(e->edit(), text);
    QTest::keyClick(e->edit(), Qt::Key_Return);
}

// Same as pick, without Enter, so where the focus goes next is left to the caller.
void typeInto(QLineEdit* e, const QString& text) {
    QApplication::setActiveWindow(e->window());
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

// The application's focus widget, compared against the control that each step expects to hold the
// cursor.
QWidget* focused() { return QApplication::focusWidget(); }

}  // namespace

// Some slots build an admin session and open one list window through WindowHarness; the others
// build a whole main window and use its ribbon. The session lives in s_ until cleanup.
class TestTreasuryLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void openFromTheRibbon();
    void registers();
    void openingBalanceLocked();
    void paymentModes();
    void operationDialog();
    void transferBetweenRegisters();

private:
    // Lives for the whole run; initTestCase points the user settings at it.
    QTemporaryDir settings_;
    // The session of the slots that open a window on their own. cleanup drops it.
    std::unique_ptr<test::AdminSession> s_;
};

// Native user-scope settings go to the temporary directory, so the windows' saved settings never
// touch the user's own.
void TestTreasuryLists::initTestCase() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path()); }

// The session is dropped and the global current user is set back to 1, since openingBalanceLocked
// switches it to user 2.
void TestTreasuryLists::cleanup() {
    s_.reset();
    session().currentUser = 1;
}

void TestTreasuryLists::openFromTheRibbon() {
    test::MainWindowSession main;
    TMF* mf = main.mf.get();
    // A ribbon command, with the caption its tab shows and the caption the navigator shows.
    struct Opened {
        const char* command;
        const char* caption;
        const char* navigatorCaption;
    };
    for (const Opened& o : {Opened{"Caisses", "Caisses & banques", "Caisses & banques"},
                            Opened{"AdvGlowButton1", "Modes de paiement", "Modes de paiement"},
                            Opened{"Charges", "Opérations diverses", "Opérations diverses de trésorerie"}}) {
        RibbonCommand* c = mf->command(o.command);
        // Each command must be enabled for the admin before it is clicked.
        QVERIFY(c->button->isEnabled());
        c->button->click();
        QCOMPARE(mf->activeTab()->Fenetre->caption(), QString::fromUtf8(o.caption));
        QCOMPARE(mf->navData.Caption, QString::fromUtf8(o.navigatorCaption));
    }
    // Three commands opened three tabs.
    QCOMPARE(mf->tabCount(), 3);
    // The "&" of a caption is shown on its tab, not taken for a shortcut.
    QTabWidget* tabs = mf->findChild<QTabWidget*>("igePanel");
    // Doubling the ampersand makes the tab bar show a literal "&" instead of a shortcut marker.
    QCOMPARE(tabs->tabText(0), QString("Caisses && banques"));
    // The last command opened the operations window, which is now the active tab.
    auto* ops = dynamic_cast<TChJournaliers*>(mf->activeTab()->Fenetre);
    QVERIFY(ops);
    QStringList titles;
    for (int i = 0; i < ops->grid()->model()->columnCount(); ++i)
        titles << ops->grid()->model()->headerData(i, Qt::Horizontal).toString();
    // The titles are compared as they stand, leading blanks included.
    QCOMPARE(titles, QStringList({"Date", "Date de valeur", "Libellé", " Montant", "Nature", "  Mouvement", "Charge assignée"}));
    QVERIFY(!mf->barButton(dxPost)->isVisible());  // operations are entered through the dialog
    // Clicking the command again brings back the registers' tab that is already open.
    mf->command("Caisses")->button->click();
    auto* registers = dynamic_cast<TCaissesF*>(mf->activeTab()->Fenetre);
    QVERIFY(registers);
    titles.clear();
    for (int i = 0; i < registers->grid()->model()->columnCount(); ++i)
        titles << registers->grid()->model()->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(titles, QStringList({"Libellé", "N° Compte bancaire", "N° de compte comptable", "Journal comptable",
                                  "Instances client", "Instances entreprise", "Nouveau solde"}));
}

void TestTreasuryLists::registers() {
    s_ = std::make_unique<test::AdminSession>();
    // Opened at 1 000, 250 paid out of it: the folder keeps MOUVEMENT at -250.
    s_->dm.ExecSql("UPDATE CAISSES SET REPORT = 1000");
    // The INSERT ... SELECT writes one operation per register in the folder, here its only one.
    s_->dm.ExecSql(
        "INSERT INTO DIVERS (LINE, OPDATE, MONTANT, NATURE, ORIGINE) SELECT 700, CURRENT_DATE, 250, 0, CODE FROM CAISSES");
    test::WindowHarness<TCaissesF> h(*s_);
    auto* w = h.window;
    // Amounts show with a comma and blank thousands: 1 000 − 250 = 750.
    QCOMPARE(test::cell(w->grid(), 0, "SOLDE"), QString("750,00"));
    QCOMPARE(w->openingBalance()->text(), QString("1 000,00"));
    QVERIFY(!w->openingBalance()->isReadOnly());
    // The last register stays: the refusal, nothing asked, nothing deleted.
    const size_t shown = s_->host.messages.size();
    s_->host.errors.clear();
    // Ctrl with the keypad minus is the grid's delete key.
    QTest::keyClick(w->grid(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    // Lines of a message are separated by "\r".
    QCOMPARE(s_->host.errors,
             std::vector<std::string>{"Impossible de supprimer.\rIl doit y avoir au moins une caisse ou banque."});
    // Exactly one more message: the refusal, with no question asked before it.
    QCOMPARE(s_->host.messages.size(), shown + 1);
    // Ctrl+Delete in the grid does nothing.
    QTest::keyClick(w->grid(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(w->Data.Caisses.recordCount(), 1);
    QCOMPARE(s_->host.messages.size(), shown + 1);
    // A second register: "Nouveau" puts the cursor in "Libellé :".
    QTest::keyClick(w->grid(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    // Ctrl with the keypad plus starts a new record in Insert state.
    QCOMPARE(int(w->Data.Caisses.state()), int(DataSetState::Insert));
    QCOMPARE(focused(), static_cast<QWidget*>(w->label()));
    QTest::keyClicks(w->label(), "Banque BNA");
    typeInto(w->account(), "0012 3456");
    // A comma decimal, as a user types it.
    typeInto(w->openingBalance(), "2500,5");
    typeInto(w->ledgerAccount(), "512");
    typeInto(w->journal(), "BQ");
    // Ctrl+E stores the record. No error is added, and a separate connection reads it back.
    QTest::keyClick(w->journal(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(s_->host.errors.size() == 1);
    auto c = s_->folder.connect();
    auto rows = c->queryRows("SELECT REPORT, NCOMPTE, PCN, JOURNAL FROM CAISSES WHERE LIBELLE = 'Banque BNA'");
    QCOMPARE(rows.size(), size_t(1));
    // "2500,5" is stored as 2500.5 with four decimals.
    QCOMPARE(rows[0][0].toDecimal().toString(), std::string("2500.5000"));
    QCOMPARE(rows[0][1].text(), std::string("0012 3456"));
    QCOMPARE(rows[0][3].text(), std::string("BQ"));
    QCOMPARE(w->Data.Caisses.recordCount(), 2);
    // With two, one can go, after the question.
    QVERIFY(w->Data.Caisses.locate("LIBELLE", Value("Banque BNA")));
    QTest::keyClick(w->grid(), Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    // The question is the window caption, "\r", then the question. After it, the register is gone
    // and one remains.
    QCOMPARE(QString::fromStdString(s_->host.messages.back()), QString("Caisses & banques\rSupprimer l'enregistrement ?"));
    QCOMPARE(c->queryValue("SELECT COUNT(*) FROM CAISSES").toInt(), int64_t(1));
    // Another workstation changed the balance: the tab's activation shows it.
    c->execute("INSERT INTO DIVERS (LINE, OPDATE, MONTANT, NATURE, ORIGINE) SELECT 701, CURRENT_DATE, 50, 0, CODE FROM CAISSES");
    // Reloading on activation picks up the other connection's 50: 750 − 50 = 700.
    w->activationRefresh();
    QCOMPARE(test::cell(w->grid(), 0, "SOLDE"), QString("700,00"));
}

void TestTreasuryLists::openingBalanceLocked() {
    s_ = std::make_unique<test::AdminSession>();
    session().currentUser = 2;
    // The test expects this setup to make the opening balance read-only while the label stays
    // editable.
    session().V[1] = Flags32{1u << 25};
    test::WindowHarness<TCaissesF> h(*s_);
    QVERIFY(h.window->openingBalance()->isReadOnly());
    QVERIFY(!h.window->label()->isReadOnly());
}

void TestTreasuryLists::paymentModes() {
    s_ = std::make_unique<test::AdminSession>();
    test::WindowHarness<TMP_F> h(*s_);
    auto* w = h.window;
    QCOMPARE(w->Data.MP.recordCount(), 0);  // the reserved row is not shown
    // Runs the bar's insert command through the harness, as a click on the bar would.
    h.command(dxInsert);
    QCOMPARE(focused(), static_cast<QWidget*>(w->label()));
    // A label of blanks only is refused as empty.
    QTest::keyClicks(w->label(), "   ");
    // The focus leaves the label before saving, as a click on the bar would.
    w->grid()->setFocus();
    h.command(dxPost);
    QCOMPARE(s_->host.errors, std::vector<std::string>{"Le champ libellé doit avoir une valeur."});
    QCOMPARE(int(w->Data.MP.state()), int(DataSetState::Insert));
    QCOMPARE(focused(), static_cast<QWidget*>(w->label()));
    // The keys are added after the three blanks, so the label reads "   Traite" and the stored
    // value shows the trim.
    QTest::keyClicks(w->label(), "Traite");
    // Credit is stored as MODE 1 and shown "A terme"; the stamp as TIMBRE 1, shown "Assujeti".
    w->credit()->click();
    w->stamp()->click();
    typeInto(w->term(), "60");
    // Ctrl+E saves; the error count stays at the one from the blank label.
    QTest::keyClick(w->term(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(s_->host.errors.size(), size_t(1));
    QCOMPARE(test::cell(w->grid(), 0, "MPAIEMENT"), QString("Traite"));
    QCOMPARE(test::cell(w->grid(), 0, "eTimbre"), QString("Assujeti"));
    QCOMPARE(test::cell(w->grid(), 0, "eMode"), QString("A terme"));
    QCOMPARE(test::cell(w->grid(), 0, "DUREE"), QString("60"));
    auto c = s_->folder.connect();
    // The reserved row is left out, so only the new mode is read.
    auto rows = c->queryRows("SELECT MPAIEMENT, TIMBRE, MODE, DUREE, SOUCHE FROM MP WHERE CODE <> 2147483647");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0][0].text(), std::string("Traite"));  // trimmed
    QCOMPARE(rows[0][1].toInt(), int64_t(1));
    QCOMPARE(rows[0][2].toInt(), int64_t(1));
    QCOMPARE(rows[0][3].toInt(), int64_t(60));
    QCOMPARE(rows[0][4].toInt(), int64_t(0));
    // The same label again: the French message, the entry and the focus kept on the label.
    h.command(dxInsert);
    QTest::keyClicks(w->label(), "Traite");
    w->grid()->setFocus();
    h.command(dxPost);
    // A duplicate label is refused with a French message; the entry, its text and the focus stay
    // as typed.
    QVERIFY(QString::fromStdString(s_->host.errors.back()).startsWith("Référence en double"));
    QCOMPARE(int(w->Data.MP.state()), int(DataSetState::Insert));
    QCOMPARE(w->label()->text(), QString("Traite"));
    QCOMPARE(focused(), static_cast<QWidget*>(w->label()));
}

void TestTreasuryLists::operationDialog() {
    s_ = std::make_unique<test::AdminSession>();
    // A second register, "Banque", is added next to the session's own, with two charges for the
    // picker.
    s_->dm.ExecSql("INSERT INTO CAISSES (CODE, LIBELLE) VALUES (5, 'Banque')");
    s_->dm.ExecSql("INSERT INTO CHARGES (CODE, REF, D) VALUES (800, 'LOY', 'Loyer')");
    s_->dm.ExecSql("INSERT INTO CHARGES (CODE, REF, D) VALUES (801, 'TRA', 'Transport')");
    test::WindowHarness<TChJournaliers> h(*s_);
    auto* w = h.window;
    bool ran = false;
    // execMvt stands in for running the dialog modally: the window hands the dialog over, and the
    // returned bool tells it whether the dialog was accepted.
    w->execMvt = [&](TMvtF& d) {
        ran = true;
        d.show();
        // QVERIFY and QCOMPARE return from their function on failure. Inside a void lambda they
        // leave the outer one free to return a bool. The wait makes sure key events reach the
        // dialog.
        [&] { QVERIFY(QTest::qWaitForWindowActive(&d)); }();
        // A charge by default: the charge picker shown, the captions of a register and a party.
        [&] {
            QVERIFY(d.kindButton(0)->isChecked());
            QVERIFY(d.charge()->isVisibleTo(&d));
            QVERIFY(d.party()->isVisibleTo(&d));
            QVERIFY(!d.destination()->isVisibleTo(&d));
            QCOMPARE(d.registerCaption()->text(), QString("Caisse, banque :"));
            QCOMPARE(d.secondCaption()->text(), QString("Tiers :"));
            // The date is bounded to the fiscal year.
            QCOMPARE(d.date()->minimumDate().year(), s_->dm.fiscalYear());
            QCOMPARE(d.date()->maximumDate(), QDate(s_->dm.fiscalYear(), 12, 31));
            // A transfer: origin and destination.
            d.kindButton(1)->click();
            QCOMPARE(d.registerCaption()->text(), QString("Origine :"));
            QCOMPARE(d.secondCaption()->text(), QString("Destination :"));
            QVERIFY(!d.charge()->isVisibleTo(&d));
            QVERIFY(!d.party()->isVisibleTo(&d));
            QVERIFY(d.destination()->isVisibleTo(&d));
            // Enter goes from control to control.
            d.label()->setFocus();
            QTest::keyClicks(d.label(), "Versement");
            QTest::keyClick(d.label(), Qt::Key_Return);
            QCOMPARE(focused(), static_cast<QWidget*>(d.amount()));
            // OK: the amount is checked first (the register was given), the focus goes there.
            d.okButton()->click();
            QCOMPARE(s_->host.errors.back(), std::string("La valeur du montant doit être supérieure à \"0\""));
            QCOMPARE(focused(), static_cast<QWidget*>(d.amount()));
            QVERIFY(d.isVisible());
            // Letters, and too many decimals, are refused as typed.
            QTest::keyClicks(d.amount(), "12x");
            QTest::keyClick(d.amount(), Qt::Key_Return);
            QVERIFY(QString::fromStdString(s_->host.errors.back()).contains("n'est pas un nombre valide"));
            QCOMPARE(focused(), static_cast<QWidget*>(d.amount()));
            // typeInto selects the rejected text first, so "1,23456" replaces it.
            typeInto(d.amount(), "1,23456");
            d.okButton()->click();
            QVERIFY(QString::fromStdString(s_->host.errors.back()).contains("trop de décimales"));
            typeInto(d.amount(), "250,5");
            QTest::keyClick(d.amount(), Qt::Key_Return);
            // With a valid amount, Enter moves on to the origin.
            QCOMPARE(focused(), d.origin()->edit());
            d.okButton()->click();
            QCOMPARE(s_->host.errors.back(), std::string("La saisie du champ destination est obligatoire"));
            QCOMPARE(focused(), d.destination()->edit());
            pick(d.destination(), "Ban");  // the origin: the current register of the list, the first by name
            d.okButton()->click();
            QCOMPARE(s_->host.errors.back(),
                     std::string("Opération inapplicable\rLa caisse d'origine & la caisse de destination sont identiques"));
            QCOMPARE(focused(), d.destination()->edit());
            QVERIFY(d.isVisible());
            // Cancelled: nothing stored.
            d.cancelButton()->click();
        }();
        // Accepted only if OK went through; after Cancel this is false.
        return d.result() == QDialog::Accepted;
    };
    // The insert command opens the dialog through execMvt; ran shows that it was called.
    h.command(dxInsert);
    QVERIFY(ran);
    // The cancelled dialog stored nothing, and the list has no line.
    QCOMPARE(s_->folder.connect()->queryValue("SELECT COUNT(*) FROM DIVERS").toInt(), int64_t(0));
    QCOMPARE(w->Data.Lines.recordCount(), 0);
    // An expense of the charge chosen, with a value date then cleared.  The dialog picks in
    // lists of its own: the folder's lists of registers and charges stay where they were.
    s_->dm.RefreshQuery(s_->dm.Caisses);
    s_->dm.RefreshQuery(s_->dm.Charges);
    s_->dm.Caisses.last();
    s_->dm.Charges.last();
    // The data module's lists are put on their last rows, and those positions are remembered; the
    // dialog's picks must leave them there.
    const int registerRow = s_->dm.Caisses.recNo(), chargeRow = s_->dm.Charges.recNo();
    // With more than one charge, a pick that moved the shared list to "Loyer" could show up as a
    // change of position.
    QVERIFY(s_->dm.Charges.recordCount() > 1);
    w->execMvt = [&](TMvtF& d) {
        d.show();
        [&] {
            QVERIFY(QTest::qWaitForWindowActive(&d));
            typeInto(d.label(), "Loyer de mars");
            typeInto(d.amount(), "100");
            pick(d.origin(), "Ban");
            pick(d.charge(), "Loy");
            QCOMPARE(s_->dm.Caisses.recNo(), registerRow);
            QCOMPARE(s_->dm.Charges.recNo(), chargeRow);
            // A value date is set and then cleared with Delete, so DATEVALEUR is stored as null.
            d.valueDate()->setDate(QDate::currentDate());
            d.valueDate()->setFocus();
            QTest::keyClick(d.valueDate(), Qt::Key_Delete);
            // Enter on OK is OK.
            d.okButton()->setFocus();
            QTest::keyClick(d.okButton(), Qt::Key_Return);
            // Enter on the focused OK button accepts and closes the dialog.
            QVERIFY(!d.isVisible());
        }();
        return d.result() == QDialog::Accepted;
    };
    h.command(dxInsert);
    auto c = s_->folder.connect();
    auto rows = c->queryRows("SELECT NATURE, ORIGINE, CHARGE, TIERS, DATEVALEUR, MONTANT, LIBELLE FROM DIVERS");
    QCOMPARE(rows.size(), size_t(1));
    // Nature 0 (charge), origin 5 "Banque", charge 800 "Loyer", and no party.
    QCOMPARE(rows[0][0].toInt(), int64_t(0));
    QCOMPARE(rows[0][1].toInt(), int64_t(5));
    QCOMPARE(rows[0][2].toInt(), int64_t(800));
    QCOMPARE(rows[0][3].toInt(), int64_t(0));
    QVERIFY(rows[0][4].isNull());
    QCOMPARE(rows[0][5].toDecimal().toString(), std::string("100.0000"));
    // The list describes a charge as money going from the register to "Extérieur".
    QCOMPARE(test::cell(w->grid(), 0, "Operation"), QString("Banque --> Extérieur"));
    QCOMPARE(test::cell(w->grid(), 0, "eCharge"), QString("Loyer"));
    QCOMPARE(test::cell(w->grid(), 0, "eNature"), QString("Charge"));
}

void TestTreasuryLists::transferBetweenRegisters() {
    // Two registers in the main window: money moved from one to the other by the dialog, then
    // both balances on the registers' tab.
    test::MainWindowSession main;
    TMF* mf = main.mf.get();
    // Every register present opens at 1 000; the new "Banque" opens at 0.
    mf->dm().ExecSql("UPDATE CAISSES SET REPORT = 1000");
    mf->dm().ExecSql("INSERT INTO CAISSES (CODE, LIBELLE, REPORT) VALUES (5, 'Banque', 0)");
    // The registers' tab is opened before the transfer, so it must show the new balances when it
    // is brought back.
    mf->command("Caisses")->button->click();
    auto* registers = static_cast<TCaissesF*>(mf->activeTab()->Fenetre);
    mf->command("Charges")->button->click();
    auto* ops = static_cast<TChJournaliers*>(mf->activeTab()->Fenetre);
    ops->execMvt = [&](TMvtF& d) {
        d.show();
        [&] {
            QVERIFY(QTest::qWaitForWindowActive(&d));
            d.kindButton(1)->click();
            typeInto(d.amount(), "250");
            // The picks find the session's register "Caisse" as origin and the new "Banque" as
            // destination.
            pick(d.origin(), "Cai");
            pick(d.destination(), "Ban");
            d.okButton()->click();
        }();
        return d.result() == QDialog::Accepted;
    };
    mf->barButton(dxInsert)->click();
    QCOMPARE(test::cell(ops->grid(), 0, "Operation"), QString("Caisse --> Banque"));
    // A transfer stores no party and no charge; DESTINATION holds Banque's code 5.
    auto rows = mf->dm().CCE().queryRows("SELECT TIERS, CHARGE, DESTINATION FROM DIVERS");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0][0].toInt(), int64_t(0));
    QCOMPARE(rows[0][1].toInt(), int64_t(0));
    QCOMPARE(rows[0][2].toInt(), int64_t(5));
    // Edited by a double-click: the dialog comes filled.
    ops->execMvt = [&](TMvtF& d) {
        [&] {
            QVERIFY(d.kindButton(1)->isChecked());
            QCOMPARE(d.amount()->text(), QString("250,00"));
            QCOMPARE(d.destination()->edit()->text(), QString("Banque"));
        }();
        return false;
    };
    const QRect r = ops->grid()->visualRect(ops->grid()->model()->index(0, 0));
    // A double-click on the first cell opens the operation for editing through execMvt.
    QTest::mouseDClick(ops->grid()->viewport(), Qt::LeftButton, {}, r.center());
    mf->command("Caisses")->button->click();
    // The command brings back the tab opened earlier instead of a new one.
    QCOMPARE(mf->activeTab()->Fenetre, static_cast<TabWindow*>(registers));
    registers->Data.Caisses.locate("CODE", Value(5));
    // Banque: 0 + 250; Caisse: 1 000 − 250 = 750.
    QCOMPARE(registers->Data.Caisses["SOLDE"].toDecimal().toString(), std::string("250.0000"));
    registers->Data.Caisses.locate("LIBELLE", Value("Caisse"));
    QCOMPARE(registers->Data.Caisses["SOLDE"].toDecimal().toString(), std::string("750.0000"));
}

QTEST_MAIN(TestTreasuryLists)
#include "test_treasury_lists.moc"
