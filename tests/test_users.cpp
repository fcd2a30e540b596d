// Login and password change over a real folder: the password storage (argon2id hashes, values
// kept from before), the login window's attempts and messages, the password page's rules.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QScreen>
#include <QtTest>

#include "data/dm.h"
#include "testdb.h"
#include "testsession.h"
#include "users/changepassword.h"
#include "shell/dialogs.h"
#include "users/lookupchooser.h"
#include "users/passwords.h"
#include "users/userpassword.h"

using namespace nav;

namespace {

// The main window as these tests see it: the login window is driven by the test itself.
struct Host : SessionHost {
    // Each message box text is kept in the order shown, so a test can read back() for the last
    // one, such as the success message of the password page.
    std::vector<std::string> messages;
    std::vector<std::string> errors;  // what the windows' commands raised
    // Counts calls to showFirstBackstagePage; the tests only check that it went above zero after a
    // login or an empty user list.
    int firstPage = 0;
    // Records every message, and errors a second time, then always answers mrOk, so any question a
    // window asks is taken as confirmed; the third argument is ignored.
    int messageBox(const std::string& m, MsgType type, unsigned) override {
        messages.push_back(m);
        if (type == MsgType::Error) errors.push_back(m);
        return mrOk;
    }
    void showFirstBackstagePage() override { ++firstPage; }
};

// Hands TDM an empty list of removable serials, so no drive is ever seen during these tests.
struct NoDrives : DriveProvider {
    std::vector<std::string> removableSerials() override { return {}; }
};

// Start of the wrong-password message; the tests append the attempts left and " essai(s)". For
// example, after the first wrong try it reads this text + "2 essai(s)". "\r" separates its two
// lines; the label shows DisplayText of it.
const std::string kWrong3 = "Mot de passe incorrect\rIl vous reste ";

}  // namespace

class TestUsers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checkPassword_data();
    void checkPassword();
    void hashes();
    void listAndPreselection();
    void emptyPasswordLogsIn();
    void threeWrongPasswords();
    void emptyTypedPasswordCountsNothing();
    void legacyPasswordIsReplacedByItsHash();
    void noUserChosen();
    void noUserAtAll();
    void quotesCannotChangeTheSql();
    void changePassword();
    void changePasswordRefusals();
    void driveUserKeepsHisSerial();

private:
    // Made fresh by init for each test and dropped by cleanup; it stays null for checkPassword,
    // which needs no folder.
    std::unique_ptr<test::TempFolder> folder_;
    std::unique_ptr<Host> host_;
    NoDrives drives_;
    // Built over host_ and drives_; cleanup destroys it before the folder.
    std::unique_ptr<TDM> dm_;

    // Reads the raw MOTDEPASSE value through a connection of its own, apart from dm_, so the tests
    // see exactly what the windows wrote: plain text, a hash or a serial.
    std::string stored(int code) {
        return folder_->connect()
            ->queryValue("SELECT MOTDEPASSE FROM COMMERCIAUX WHERE CODE = ?", {Value(code)})
            .text();
    }
    // The folder connected and checked, nobody logged in, the login window shown.
    std::unique_ptr<TUserPassWordF> showLogin() {
        // Connects and checks the folder before the window is built, because the window lists the
        // users when it is created and shown.
        dm_->TestMe();
        auto f = std::make_unique<TUserPassWordF>(*dm_);
        f->show();
        return f;
    }
    // Return in the password field acts as the window's OK, so each call is one login attempt.
    void type(TUserPassWordF& f, const QString& text) {
        f.ePW->setText(text);
        QTest::keyClick(f.ePW, Qt::Key_Return);
    }
    // True only when all four hold: the dialog was accepted, it is hidden, a session is open and
    // the session's user is code. Each call builds a new window, so its attempt count starts at
    // zero.
    bool logIn(int code, const QString& password) {
        auto f = showLogin();
        f->eUser->setKey(Value(code));
        type(*f, password);
        return f->result() == QDialog::Accepted && !f->isVisible() && session().sessionOpen &&
               session().currentUser == code;
    }
};

void TestUsers::initTestCase() {}

void TestUsers::init() {
    // checkPassword works on strings only, so init returns early and leaves folder_, host_ and dm_
    // unset for it. The hashes test does use folder_, so it goes through the full setup.
    if (QByteArray(QTest::currentTestFunction()) == "checkPassword") return;  // no folder needed
    folder_ = std::make_unique<test::TempFolder>();
    test::pointSessionAt(*folder_);
    auto c = folder_->connect();
    const char* insert =
        "INSERT INTO COMMERCIAUX (CODE, COMMERCIAL, MOTDEPASSE, NATURE, P2, MP, CAISSE, COURANT) "
        "VALUES (?, ?, ?, ?, ?, 2147483647, 2147483646, ?)";
    // The current year goes into COURANT of every user, the administrator's existing row included.
    const Value year(Date::today().year());
    // User 2 keeps a plain legacy password. User 3 already holds a hash of "Motus". User 7 has
    // NATURE 1 and the serial "-12345", which the tests treat as a drive user.
    c->execute(insert, {Value(2), Value("Bernard"), Value("Secret"), Value(0), Value(0), year});
    c->execute(insert, {Value(3), Value("Chantal"), Value(HashPassword("Motus")), Value(0), Value(0), year});
    c->execute(insert, {Value(7), Value("Clé"), Value("-12345"), Value(1), Value(99), year});
    // Code 1, the administrator, is already in the new folder with an empty password, as
    // emptyPasswordLogsIn checks first.
    c->execute("UPDATE COMMERCIAUX SET COURANT = ? WHERE CODE = 1", {year});
    // The setup connection is closed before TDM is created over the folder.
    c.reset();
    host_ = std::make_unique<Host>();
    dm_ = std::make_unique<TDM>(*host_, &drives_);
}

void TestUsers::cleanup() {
    dm_.reset();
    folder_.reset();
}

// ---------------------------------------------------------------- password storage

void TestUsers::checkPassword_data() {
    // A value such as "#Secret" is hashed in checkPassword before the check, and "#" alone becomes
    // the hash of the empty text. Any other value is stored as it stands.
    QTest::addColumn<QString>("stored");  // "#" + text: the hash of that text
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("match");
    QTest::addColumn<bool>("rehash");
    QTest::newRow("hash") << "#Secret" << "Secret" << true << false;
    QTest::newRow("hash, case") << "#Secret" << "secret" << false << false;
    QTest::newRow("hash, blanks typed") << "#Secret" << "  Secret\t" << true << false;
    QTest::newRow("hash, empty typed") << "#Secret" << "" << false << false;
    QTest::newRow("hash of empty") << "#" << "" << true << false;
    QTest::newRow("hash of empty, blanks") << "#" << "   " << true << false;
    QTest::newRow("hash of empty, text") << "#" << "x" << false << false;
    QTest::newRow("plain") << "Secret" << "Secret" << true << true;
    QTest::newRow("plain, case") << "Secret" << "SECRET" << false << false;
    QTest::newRow("plain, blanks typed") << "Secret" << " Secret " << true << true;
    QTest::newRow("plain, prefix") << "Secret" << "Secre" << false << false;
    QTest::newRow("plain, stored blanks kept") << " Secret" << " Secret" << false << false;
    QTest::newRow("empty") << "" << "" << true << true;
    QTest::newRow("empty, blanks") << "" << "  " << true << true;
    QTest::newRow("empty, text") << "" << "x" << false << false;
    QTest::newRow("accents") << "#Éléphant" << "Éléphant" << true << false;
    QTest::newRow("malformed hash") << "$argon2id$v=19$garbage" << "$argon2id$v=19$garbage" << false << false;
}

void TestUsers::checkPassword() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, match);
    QFETCH(bool, rehash);
    std::string s = stored.toStdString();
    if (s.rfind("#", 0) == 0) s = HashPassword(s.substr(1));
    // Seeded with the opposite of the expected flag, so the last comparison proves that
    // CheckPassword set the flag in every row. Row "plain": "Secret" is stored unhashed, "Secret"
    // is typed, so it matches and the flag turns true.
    bool needsRehash = !rehash;
    QCOMPARE(CheckPassword(typed.toStdString(), s, needsRehash), match);
    QCOMPARE(needsRehash, rehash);
}

void TestUsers::hashes() {
    // Two hashes of the same text must differ, and both must fit the column limit
    // kMaxStoredPassword.
    const std::string a = HashPassword("Secret"), b = HashPassword("Secret");
    QVERIFY(IsPasswordHash(a));
    QVERIFY(a.rfind("$argon2id$", 0) == 0);
    QVERIFY(a != b);  // salted
    QVERIFY(a.size() <= kMaxStoredPassword);
    QVERIFY(!IsPasswordHash("Secret"));
    QVERIFY(!IsPasswordHash(""));
    // An empty value and the hash of the empty text both count as having no password.
    QVERIFY(HasNoPassword(""));
    QVERIFY(HasNoPassword(HashPassword("")));
    QVERIFY(!HasNoPassword(a));
    QVERIFY(!HasNoPassword("x"));
    // Drive users keep their serial; window users get the hash of the trimmed text.
    QCOMPARE(StoredPasswordFor(1, "-12345"), std::string("-12345"));
    const std::string h = StoredPasswordFor(0, " pw ");
    QVERIFY(IsPasswordHash(h));
    QVERIFY(CheckPassword("pw", h));
    // The column takes the hash as it is.
    auto c = folder_->connect();
    c->execute("UPDATE COMMERCIAUX SET MOTDEPASSE = ? WHERE CODE = 2", {Value(a)});
    QCOMPARE(stored(2), a);
}

// ---------------------------------------------------------------- login window

void TestUsers::listAndPreselection() {
    auto f = showLogin();
    QCOMPARE(f->Header->text(), QString("zelva, Navette"));
    // In the middle of the screen (no main window placed yet).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The centre of the window frame must lie within 4 pixels, in Manhattan distance, of the
    // centre of the screen's free area; on failure the actual centre is printed.
    QVERIFY2((f->frameGeometry().center() - screen.center()).manhattanLength() <= 4,
             qPrintable(QString("%1,%2").arg(f->frameGeometry().center().x()).arg(f->frameGeometry().center().y())));
    QCOMPARE(f->eTitle->text(), QString("Mot de passe utilisateur, trice"));
    QCOMPARE(f->message(), std::string("Vous disposez de trois (03) essais pour introduire le mot de passe"));
    QCOMPARE(f->Ok->text(), QString("&OK"));
    QCOMPARE(f->Annuler->text(), QString("&Annuler"));
    QCOMPARE(f->ePW->echoMode(), QLineEdit::Password);
    // Window users only: the drive user is never listed.
    QStringList names;
    for (int i = 0; i < f->eUser->count(); ++i) names << f->eUser->itemText(i);
    names.sort();
    QCOMPARE(names, QStringList({"Administrateur", "Bernard", "Chantal"}));
    // The administrator is chosen first.
    QCOMPARE(f->eUser->key().toInt(), int64_t(1));
    // Codes holds a single record, the key of the chosen user.
    QCOMPARE(f->Codes.recordCount(), 1);
    QCOMPARE(f->eUser->currentText(), QString("Administrateur"));
    // Choosing in the list writes the key.
    f->eUser->setCurrentIndex(f->eUser->findText("Chantal"));
    // Choosing "Chantal" by index writes 3, her code, into the CODE field of Codes.
    QCOMPARE(f->Codes["CODE"].toInt(), int64_t(3));
    // Enter in the chooser moves on, it does not log in.
    QTest::keyClick(f->eUser, Qt::Key_Return);
    QVERIFY(f->isVisible());
    QVERIFY(!session().sessionOpen);
    // Without the administrator, the first listed user.
    f.reset();
    // The tables are closed before the administrator becomes NATURE 1 and the window is shown
    // again.
    dm_->CloseTables();
    folder_->connect()->execute("UPDATE COMMERCIAUX SET NATURE = 1 WHERE CODE = 1");
    f = showLogin();
    // The order of the list is not pinned, so either window user may come first, but it must sit
    // at index 0.
    QVERIFY(f->eUser->key().toInt() == 2 || f->eUser->key().toInt() == 3);
    QCOMPARE(f->eUser->currentIndex(), 0);
}

void TestUsers::emptyPasswordLogsIn() {
    QVERIFY(stored(1).empty());
    QVERIFY(logIn(1, ""));
    QVERIFY(host_->firstPage > 0);
    // The empty password is now kept as the hash of the empty text, and still logs in.
    const std::string s = stored(1);
    QVERIFY(IsPasswordHash(s));
    QVERIFY(HasNoPassword(s));
    dm_->CloseTables();
    QVERIFY(logIn(1, ""));
    QCOMPARE(stored(1), s);
    dm_->CloseTables();
    QVERIFY(logIn(1, "   "));  // blanks are no password
    QVERIFY(host_->errors.empty());
}

void TestUsers::threeWrongPasswords() {
    auto f = showLogin();
    f->eUser->setKey(Value(3));
    // Each wrong try lowers the count shown: 2, then 1, then 0. After the third try the window
    // closes as rejected.
    for (int left : {2, 1, 0}) {
        QVERIFY(f->isVisible());
        // Case matters: the stored hash is of "Motus".
        type(*f, "motus");
        QCOMPARE(f->message(), kWrong3 + std::to_string(left) + " essai(s)");
        QCOMPARE(f->eMessage->text(), DisplayText(f->message()));
    }
    QVERIFY(!f->isVisible());
    QCOMPARE(f->result(), int(QDialog::Rejected));
    QCOMPARE(f->essais, 3);
    QVERIFY(!session().sessionOpen);
    QCOMPARE(session().currentUser, 0);
    // After three failures the folder's connection is closed and the user tables are inactive.
    QVERIFY(!dm_->CCE().isOpen());
    QVERIFY(!f->Commerciaux.active());
    // Reopening the folder starts again at three attempts, and the right password works.
    f.reset();
    QVERIFY(logIn(3, "Motus"));
}

void TestUsers::emptyTypedPasswordCountsNothing() {
    auto f = showLogin();
    f->eUser->setKey(Value(2));
    // An empty or blank entry is not counted as an attempt. The message shows 3 minus essais, so
    // it reads 3 here and 2 after one wrong password.
    type(*f, "");
    QCOMPARE(f->message(), std::string("Vous avez encore 3 essai(s)"));
    QCOMPARE(f->essais, 0);
    type(*f, "  ");
    QCOMPARE(f->message(), std::string("Vous avez encore 3 essai(s)"));
    // Blanks typed alone are cleared from the field.
    QCOMPARE(f->ePW->text(), QString());
    type(*f, "faux");
    QCOMPARE(f->message(), kWrong3 + "2 essai(s)");
    type(*f, "");
    QCOMPARE(f->message(), std::string("Vous avez encore 2 essai(s)"));
    QCOMPARE(f->essais, 1);
    QVERIFY(f->isVisible());
    QVERIFY(!session().sessionOpen);
    // "&Annuler": no session, the folder closed.
    QTest::mouseClick(f->Annuler, Qt::LeftButton);
    QVERIFY(!f->isVisible());
    QCOMPARE(f->result(), int(QDialog::Rejected));
    QVERIFY(!dm_->CCE().isOpen());
    QCOMPARE(session().currentUser, 0);
}

void TestUsers::legacyPasswordIsReplacedByItsHash() {
    QCOMPARE(stored(2), std::string("Secret"));
    auto f = showLogin();
    f->eUser->setKey(Value(2));
    type(*f, "  Secret ");
    // The field holds the trimmed text once the password is accepted.
    QCOMPARE(f->ePW->text(), QString("Secret"));  // the trimmed text is put back
    QCOMPARE(f->result(), int(QDialog::Accepted));
    QVERIFY(session().sessionOpen);
    QCOMPARE(session().currentUser, 2);
    QCOMPARE(dm_->Agents["COMMERCIAL"].text(), std::string("Bernard"));
    const std::string s = stored(2);
    QVERIFY(IsPasswordHash(s));
    QVERIFY(CheckPassword("Secret", s));
    // The next login checks the hash; case still matters.
    dm_->CloseTables();
    f = showLogin();
    f->eUser->setKey(Value(2));
    type(*f, "secret");
    QCOMPARE(f->message(), kWrong3 + "2 essai(s)");
    type(*f, "Secret");
    QVERIFY(session().sessionOpen);
    // A hash is kept as it is once it matches.
    QCOMPARE(stored(2), s);  // a current hash is left alone
    // The drive user's serial is never touched.
    QCOMPARE(stored(7), std::string("-12345"));
}

void TestUsers::noUserChosen() {
    auto f = showLogin();
    // CODE is forced to 0 so that no user is chosen. Called directly, OkClick throws; through
    // Return the window reports the error to the host as one Error message and counts no attempt.
    f->Codes.edit();
    f->Codes.fieldByName("CODE").setValue(Value(0));
    f->Codes.post();
    f->ePW->setText("x");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f->OkClick());
    QTest::keyClick(f->ePW, Qt::Key_Return);
    QCOMPARE(host_->errors.size(), size_t(1));
    QCOMPARE(host_->errors[0], std::string("Aucun utilisateur n'est sélectionné"));
    QVERIFY(f->isVisible());
    QCOMPARE(f->essais, 0);
    // A user taken away from the window users since the list was read is not let in either.
    f->eUser->setKey(Value(2));
    // The user is made a drive user behind the window's back. The login is refused with a second
    // error, and the stored legacy password is not rehashed.
    folder_->connect()->execute("UPDATE COMMERCIAUX SET NATURE = 1 WHERE CODE = 2");
    type(*f, "Secret");
    QCOMPARE(host_->errors.size(), size_t(2));
    QVERIFY(!session().sessionOpen);
    QCOMPARE(stored(2), std::string("Secret"));
}

void TestUsers::noUserAtAll() {
    // With every user a drive user the list is empty and OK is disabled. The folder's connection
    // is closed even though the window stays open.
    folder_->connect()->execute("UPDATE COMMERCIAUX SET NATURE = 1");
    auto f = showLogin();
    QCOMPARE(f->eUser->count(), 0);
    QVERIFY(f->isVisible());
    QVERIFY(!f->Ok->isEnabled());
    QVERIFY(!dm_->CCE().isOpen());
    QVERIFY(host_->firstPage > 0);
    // Esc cancels as "&Annuler".
    QTest::keyClick(f.get(), Qt::Key_Escape);
    QVERIFY(!f->isVisible());
    QCOMPARE(f->result(), int(QDialog::Rejected));
    QVERIFY(host_->errors.empty());
}

void TestUsers::quotesCannotChangeTheSql() {
    const QStringList attempts = {"' OR '1'='1", "x'; UPDATE COMMERCIAUX SET MOTDEPASSE=''; --"};
    auto f = showLogin();
    f->eUser->setKey(Value(2));
    // Each text counts as one wrong attempt, so essais reaches 2 while the stored value and every
    // other row stay as they were.
    for (const QString& a : attempts) type(*f, a);
    QCOMPARE(f->essais, 2);
    QVERIFY(!session().sessionOpen);
    QCOMPARE(stored(2), std::string("Secret"));
    QVERIFY(host_->errors.empty());
    f.reset();
    // A password full of quotes is set and then logs in.
    QVERIFY(logIn(2, "Secret"));
    TChangePassWordF page(*dm_);
    page.FormShow();
    const QString odd = "l'ami \"x\"; DELETE FROM COMMERCIAUX; --";
    page.eOld->setText("Secret");
    page.eNew->setText(odd);
    page.eConfirm->setText(odd);
    page.OkClick();
    QVERIFY(CheckPassword(odd.toStdString(), stored(2)));
    // Four rows remain: codes 1, 2, 3 and 7.
    QCOMPARE(folder_->connect()->queryValue("SELECT COUNT(*) FROM COMMERCIAUX").toInt(), int64_t(4));
    dm_->CloseTables();
    QVERIFY(logIn(2, odd));
}

// ---------------------------------------------------------------- password page

void TestUsers::changePassword() {
    QVERIFY(logIn(1, ""));
    TChangePassWordF page(*dm_);
    // Counts every time the page leaves, on success or on "&Annuler".
    QSignalSpy done(&page, &TChangePassWordF::showFirstBackstagePage);
    QCOMPARE(page._Old->text(), QString("Mot de passe en cours :"));
    QCOMPARE(page._New->text(), QString("Nouveau mot de passe :"));
    QCOMPARE(page._Confirm->text(), QString("Confirmer Mot de passe :"));
    QCOMPARE(page.eConfirm->echoMode(), QLineEdit::Password);
    // No password (the hash of the empty text since the login): the old one is not asked.
    page.FormShow();
    QVERIFY(IsPasswordHash(stored(1)));
    QVERIFY(!page.eOld->isEnabled());
    QVERIFY(!page._Old->isEnabled());
    page.eNew->setText("Nouveau");
    QTest::keyClick(page.eNew, Qt::Key_Return);
    page.eConfirm->setText("Nouveau");
    QTest::keyClick(page.eConfirm, Qt::Key_Return);
    QVERIFY(host_->errors.empty());
    QCOMPARE(host_->messages.back(), std::string("Opération de modification de mot de passe réussie"));
    QCOMPARE(done.count(), 1);
    QVERIFY(!page.Users.active());
    QVERIFY(CheckPassword("Nouveau", stored(1)));
    // Now the old password is asked.
    page.eOld->setText("leftover");
    // FormShow clears eOld, so the leftover text typed before it is gone.
    page.FormShow();
    QVERIFY(page.eOld->isEnabled());
    QCOMPARE(page.eOld->text(), QString());
    page.eOld->setText("Nouveau");
    page.eNew->setText("Encore");
    page.eConfirm->setText("Encore");
    page.OkClick();
    QVERIFY(CheckPassword("Encore", stored(1)));
    QCOMPARE(done.count(), 2);
    // Blanks around a new password are not kept: the login ignores them too.
    page.FormShow();
    page.eOld->setText("Encore");
    page.eNew->setText(" Espace ");
    page.eConfirm->setText(" Espace ");
    page.OkClick();
    dm_->CloseTables();
    // " Espace " was stored as the hash of "Espace", and the login trims what is typed, so the
    // padded text logs in.
    QVERIFY(logIn(1, " Espace "));
    // Back to no password.
    page.FormShow();
    page.eOld->setText("Espace");
    // The result is no password, as HasNoPassword shows, so eNew and eConfirm come out of FormShow
    // empty.
    page.OkClick();
    QVERIFY(HasNoPassword(stored(1)));
    page.FormShow();
    QVERIFY(!page.eOld->isEnabled());
    // "&Annuler" closes the user's row and leaves.
    QTest::mouseClick(page.Annuler, Qt::LeftButton);
    QVERIFY(!page.Users.active());
    // Four successful changes plus the cancel make 5 signals.
    QCOMPARE(done.count(), 5);
    QVERIFY(HasNoPassword(stored(1)));
}

void TestUsers::changePasswordRefusals() {
    QVERIFY(logIn(3, "Motus"));
    TChangePassWordF page(*dm_);
    QSignalSpy done(&page, &TChangePassWordF::showFirstBackstagePage);
    page.FormShow();
    QVERIFY(page.eOld->isEnabled());
    const std::string before = stored(3);
    struct Case {
        const char *old, *nw, *confirm, *message;
    };
    // The old password is refused when empty or in the wrong case. The confirmation is compared as
    // typed, so "a" against "a " fails even though blanks are trimmed before storing.
    const Case cases[] = {
        {"", "a", "a",
         "Il n'est pas possible de modifier le mot de passe sans avoir saisi l'ancien mot de passe "
         "correctement.\rVeuillez réessayer."},
        {"motus", "a", "a",
         "Il n'est pas possible de modifier le mot de passe sans avoir saisi l'ancien mot de passe "
         "correctement.\rVeuillez réessayer."},
        {"Motus", "a", "b",
         "Le nouveau mot de passe est invalide\rLe nouveau mot de passe et sa confirmation doivent être identiques"},
        {"Motus", "a", "A",
         "Le nouveau mot de passe est invalide\rLe nouveau mot de passe et sa confirmation doivent être identiques"},
        {"Motus", "a", "a ",
         "Le nouveau mot de passe est invalide\rLe nouveau mot de passe et sa confirmation doivent être identiques"},
    };
    for (const Case& c : cases) {
        host_->errors.clear();
        page.eOld->setText(c.old);
        page.eNew->setText(c.nw);
        page.eConfirm->setText(c.confirm);
        // The Ok button goes through the window's command, so each refusal reaches the host as
        // exactly one error.
        QTest::mouseClick(page.Ok, Qt::LeftButton);
        QCOMPARE(host_->errors.size(), size_t(1));
        QCOMPARE(host_->errors[0], std::string(c.message));
        // The page keeps its values and the stored password is unchanged.
        QCOMPARE(page.eNew->text(), QString(c.nw));
        QCOMPARE(stored(3), before);
    }
    QCOMPARE(done.count(), 0);
}

void TestUsers::driveUserKeepsHisSerial() {
    // The session's user is set to 7 by hand, and the tables are reopened afterwards for that
    // user.
    dm_->TestMe();
    session().currentUser = 7;
    dm_->CloseTables();
    dm_->OpenTables();
    TChangePassWordF page(*dm_);
    page.FormShow();
    QVERIFY(page.eOld->isEnabled());
    page.eOld->setText("-12345");
    page.eNew->setText("x");
    page.eConfirm->setText("x");
    // For the drive user the change throws even with the right serial as the old value, and the
    // stored serial is unchanged.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, page.OkClick());
    QCOMPARE(stored(7), std::string("-12345"));
}

QTEST_MAIN(TestUsers)
#include "test_users.moc"
