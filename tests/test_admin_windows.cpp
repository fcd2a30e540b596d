// The folder administration windows as the administrator uses them: the users window opened
// from the backstage (a user with limited rights and a lock delay, in force at his login), the
// company identity window with its logo, and the options window ("Valider", "Annuler", text
// where a number goes).
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "appfixture.h"
#include "data/dm.h"
#include "shell/guard.h"
#include "data/rules.h"
#include "folders/entreprise.h"
#include "folders/menuframe.h"
#include "folders/options.h"
#include "users/commerciaux.h"
#include "users/passwords.h"

using namespace nav;

class TestAdminWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void userWithLimitedRights();
    void usersWindowRefusals();
    void companyIdentity();
    void optionsWindow();

private:
    // A navigator command as the bar's button runs it (errors shown in the message box).
    void command(int c) { runGuarded([&] { mf_->navData.ChData(c); }, mf_->dm().host()); }
    QStringList asked_;
    QTemporaryDir settings_;
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<TMF> mf_;
};

void TestAdminWindows::initTestCase() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
}

void TestAdminWindows::init() {
    folder_ = std::make_unique<test::TempFolder>();
    mf_ = test::openMainWindow(*folder_);
    asked_.clear();
    mf_->askOverride = [this](const QString& m, unsigned) {
        asked_ << m;
        return int(mrYes);
    };
    mf_->show();
}

void TestAdminWindows::cleanup() {
    if (session().sessionOpen) mf_->dm().CloseTables();
    mf_.reset();
    folder_.reset();
    session() = SessionState{};
}

void TestAdminWindows::userWithLimitedRights() {
    mf_->menuFrame()->button("Users")->click();
    auto* w = dynamic_cast<TMesCommerciauxF*>(mf_->activeTab()->Fenetre);
    QVERIFY(w);
    QCOMPARE(mf_->navData.Caption, QString("Utilisateurs (Opérateurs de saisie)"));
    QVERIFY(!w->T1()->isEnabled());  // the administrator holds every right
    // New: a row at the end, the name typed in the grid.
    command(dxInsert);
    QCOMPARE(int(w->Data.Lines.state()), int(DataSetState::Insert));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->GCommerciaux()));
    QTest::keyClick(w->GCommerciaux(), 'K');
    QTest::keyClicks(QApplication::focusWidget(), "arim");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(w->Data.Lines["COMMERCIAL"].text(), std::string("Karim"));  // the grid writes the cell
    QVERIFY(w->T1()->isEnabled());
    // Rights: the "Familles de tiers" and "Régions" lists, and a fiscal year of his own.
    for (int r : {305, 307, 201}) w->rightItem(r)->setCheckState(0, Qt::Checked);
    w->rightItem(307)->setCheckState(0, Qt::Unchecked);
    // Reports: view only, for the first report of the catalogue.
    w->permissionItem("001-001;", 3)->setCheckState(0, Qt::Checked);
    // Documents lock 3 days after their date; invoices once printed.
    w->Privileges()->setCurrentIndex(2);
    w->cbVerrou()->setCurrentIndex(2);
    emit w->cbVerrou()->activated(2);
    QVERIFY(w->eJours()->isVisibleTo(w));
    w->eJours()->selectAll();
    QTest::keyClicks(w->eJours(), "3");
    w->Verrous_BL()->setCurrentIndex(3);
    emit w->Verrous_BL()->activated(3);
    QVERIFY(!w->eJoursBL()->isVisibleTo(w));
    command(dxPost);
    QVERIFY(!w->Data.Lines.editing());
    auto c = folder_->connect();
    const auto row = c->queryRows("SELECT CODE, V2, V3, BLOCAGE, BLOCAGE_BL, IMPRESSIONS FROM COMMERCIAUX WHERE COMMERCIAL = 'Karim'");
    QCOMPARE(row.size(), size_t(1));
    QCOMPARE(row[0][1].toInt(), 1LL);
    QCOMPARE(row[0][2].toInt(), int64_t(1 << 4));
    QCOMPARE(row[0][3].toInt(), 3LL);
    QCOMPARE(row[0][4].toInt(), -1LL);
    QCOMPARE(row[0][5].text(), std::string("001-001;0001"));
    // Another user's rows show his own rights.
    command(dxFirst);
    QCOMPARE(w->Data.Lines["CODE"].toInt(), 1LL);
    QCOMPARE(w->rightItem(306)->checkState(0), Qt::Checked);  // the administrator's record holds every flag
    command(dxLast);
    QCOMPARE(w->rightItem(305)->checkState(0), Qt::Checked);
    QCOMPARE(w->rightItem(306)->checkState(0), Qt::Unchecked);
    QCOMPARE(w->cbVerrou()->currentIndex(), 2);

    // His next login: his rights, his lock delays and his reports.
    mf_->dm().CloseTables();
    session().currentUser = int(row[0][0].toInt());
    mf_->dm().OpenTables();
    QVERIFY(mf_->command("Familles2")->action->isEnabled());
    QVERIFY(!mf_->command("Rgions1")->action->isEnabled());
    QVERIFY(!mf_->menuFrame()->button("Users")->isEnabled());
    QVERIFY(!mf_->menuFrame()->button("MonEntreprise")->isEnabled());  // no right 202
    QVERIFY(!mf_->quickButton("Options")->isEnabled());
    const LockSettings locks = SessionLocks(mf_->dm());
    QCOMPARE(locks.blocage.value_or(-99), 3LL);
    QCOMPARE(locks.blocageBL.value_or(-99), -1LL);
    QCOMPARE(mf_->menuFrame()->reportMenu()->actions().size(), 1);  // the one report's folder
}

void TestAdminWindows::usersWindowRefusals() {
    auto* w = mf_->InsertW<TMesCommerciauxF>();
    auto& ds = w->Data.Lines;
    // The administrator cannot be deleted; the row stays.
    command(dxFirst);
    command(dxDelete);
    QVERIFY(asked_.contains("Impossible de supprimer l'administrateur."));
    QCOMPARE(ds.recordCount(), 1);
    // A blank name is refused when posting, and a new row still blank is dropped on closing.
    command(dxInsert);
    command(dxPost);
    QVERIFY(asked_.last().startsWith("Le nom de l'utilisateur doit avoir une valeur."));
    QVERIFY(ds.editing());
    // Text where the days go: the field's message, nothing posted.
    ds.fieldByName("COMMERCIAL").setValue("Amel");
    w->Privileges()->setCurrentIndex(2);
    emit w->cbVerrou()->activated(2);
    w->eJours()->selectAll();
    QTest::keyClicks(w->eJours(), "trois");
    command(dxPost);
    QVERIFY(asked_.last().contains("trois"));
    QVERIFY(ds.editing());
    ds.fieldByName("COMMERCIAL").setValue(Value());
    w->eJours()->setText("2");
    QVERIFY(w->settlePendingEdit(true));
    QCOMPARE(folder_->connect()->queryValue("SELECT COUNT(*) FROM COMMERCIAUX").toInt(), 1LL);
    // The administrator gives a password: stored hashed.
    command(dxFirst);
    w->askPassword = [](bool driveUser) { return driveUser ? std::nullopt : std::optional<std::string>("Tiz1"); };
    w->resetPassword()->click();
    QVERIFY(CheckPassword("Tiz1", folder_->connect()->queryValue("SELECT MOTDEPASSE FROM COMMERCIAUX WHERE CODE = 1").text()));
    QCOMPARE(asked_.last(), QString("Opération de modification de mot de passe réussie"));
}

void TestAdminWindows::companyIdentity() {
    QTemporaryDir dir;
    mf_->menuFrame()->button("MonEntreprise")->click();
    auto* w = dynamic_cast<TEntrepriseF*>(mf_->activeTab()->Fenetre);
    QVERIFY(w);
    QCOMPARE(mf_->navData.Caption, QString("Paramètres entreprise"));
    command(dxEdit);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->editOf("LABEL")));
    w->editOf("LABEL")->selectAll();
    QTest::keyClicks(w->editOf("LABEL"), "Transit Sahel");
    w->editOf("NIF")->setFocus();
    QTest::keyClicks(w->editOf("NIF"), "000216001234567");
    w->editOf("CAPITAL")->setFocus();
    QTest::keyClicks(w->editOf("CAPITAL"), "1000000,50");
    const QString png = dir.filePath("logo.png");
    QImage picture(80, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(png));
    // A file that is not a picture: refused, nothing lost.
    test::writeAll(dir.filePath("logo.jpg").toStdString(), "texte");
    w->chooseLogo = [&] { return dir.filePath("logo.jpg"); };
    w->loadLogoButton()->click();
    QVERIFY(asked_.last().contains("n'est pas une image"));
    QCOMPARE(w->editOf("LABEL")->text(), QString("Transit Sahel"));
    w->chooseLogo = [&] { return png; };
    w->loadLogoButton()->click();
    QVERIFY(!w->logo()->pixmap().isNull());
    command(dxPost);
    auto row = folder_->connect()->queryRows("SELECT LABEL, NIF, CAPITAL, LOGO FROM ENTREPRISE")[0];
    QCOMPARE(row[0].text(), std::string("Transit Sahel"));
    QCOMPARE(row[1].text(), std::string("000216001234567"));
    QCOMPARE(row[2].toDecimal().toString(), std::string("1000000.5000"));
    QCOMPARE(std::get<Bytes>(row[3]).data, test::readAll(png.toStdString()));
    QVERIFY(mf_->menuFrame()->header()->text().contains("Transit Sahel"));
}

void TestAdminWindows::optionsWindow() {
    auto c = folder_->connect();
    auto runModal = [&](const std::function<void(TOptionsF*)>& act) {
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<TOptionsF*>(QApplication::activeModalWidget());
            QVERIFY(w);
            act(w);
            if (w->isVisible()) w->close();
        });
        mf_->quickButton("Options")->click();
    };
    // Letters where a number goes: the field's message, the window stays, nothing saved.
    runModal([&](TOptionsF* w) {
        w->pages()->setCurrentIndex(1);
        w->editOf("TVA")->selectAll();
        QTest::keyClicks(w->editOf("TVA"), "dix");
        w->findChild<QPushButton*>("Valider")->click();
        QVERIFY(w->isVisible());
        QVERIFY(asked_.last().contains("\"TVA par défaut\""));
        // "Annuler" drops everything typed, the data-bound fields too.
        w->findChild<QPushButton*>("Annuler")->click();
        QVERIFY(!w->isVisible());
    });
    QCOMPARE(c->queryValue("SELECT TVA FROM ENTREPRISE").toInt(), 19LL);
    QVERIFY(!mf_->dm().Entreprise.editing());
    // A code format over its positions: refused before anything is saved.
    runModal([&](TOptionsF* w) {
        w->letters("Produit")->setValue(15);
        w->digits("Produit")->setValue(6);
        w->editOf("TVA")->selectAll();
        QTest::keyClicks(w->editOf("TVA"), "9");
        w->findChild<QPushButton*>("Valider")->click();
        QVERIFY(w->isVisible());
        QCOMPARE(asked_.last(), QString("Le code produit ne peut s'étaler que sur 20 positions."));
    });
    QCOMPARE(c->queryValue("SELECT TVA FROM ENTREPRISE").toInt(), 19LL);
    // Accepted: formats, boxes and fields saved together.
    runModal([&](TOptionsF* w) {
        w->letters("Produit")->setValue(2);
        w->digits("Produit")->setValue(4);
        w->editOf("TVA")->selectAll();
        QTest::keyClicks(w->editOf("TVA"), "9");
        w->contnue()->click();
        w->optionBox(-3)->setChecked(true);
        w->findChild<QPushButton*>("Valider")->click();
        QVERIFY(!w->isVisible());
    });
    const auto row = c->queryRows("SELECT FORMAT_PRODUIT, TVA, CONTNUE, FIELDS FROM ENTREPRISE")[0];
    QCOMPARE(row[0].toInt(), 204LL);
    QCOMPARE(row[1].toInt(), 9LL);
    QCOMPARE(row[2].toInt(), 1LL);
    QCOMPARE(row[3].toInt(), 4LL);
}

QTEST_MAIN(TestAdminWindows)
#include "test_admin_windows.moc"
