/*
 * Login dialog: it lists the window users (NATURE 0) in a LookupChooser bound to Codes, a one-row
 * in-memory dataset. It then checks the typed password against the value read again from
 * COMMERCIAUX. FormShow runs on each non-spontaneous show and resets the attempts, the message and
 * the lists. A correct password sets the current user, upgrades a plain stored value to a hash,
 * reopens the tables and accepts. Three wrong passwords, Annuler, Escape or the close box close
 * the tables and reject instead.
 */
#include "users/userpassword.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <stdexcept>

#include "data/dm.h"
#include "data/session.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "shell/look.h"
#include "users/lookupchooser.h"
#include "users/passwords.h"

namespace nav {

namespace {

// The number of wrong non-empty passwords allowed before the dialog cancels itself; blank
// submissions are not counted.
constexpr int kAttempts = 3;

QPushButton* button(const char* text, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    // Enter belongs to the edits (next field, OK): no button takes it.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

}  // namespace

TUserPassWordF::TUserPassWordF(TDM& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName("TUserPassWordF");
    setWindowTitle(QStringLiteral("zelva, Navette"));
    setModal(true);

    Header = new QLabel(this);
    Header->setObjectName("Header");
    QFont big = Header->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    Header->setFont(big);
    eTitle = new QLabel(QStringLiteral("Mot de passe utilisateur, trice"), this);
    eTitle->setObjectName("eTitle");
    QFont bold = eTitle->font();
    bold.setBold(true);
    eTitle->setFont(bold);
    eMessage = new QLabel(this);
    eMessage->setObjectName("eMessage");
    eMessage->setWordWrap(true);

    eUser = new LookupChooser(this);
    eUser->setObjectName("eUser");
    _User = new QLabel(QStringLiteral("Utilisateur, trice"), this);
    _User->setBuddy(eUser);
    ePW = new QLineEdit(this);
    ePW->setObjectName("ePW");
    ePW->setEchoMode(QLineEdit::Password);
    _PW = new QLabel(QStringLiteral("Mot de passe"), this);
    _PW->setBuddy(ePW);
    Ok = button("&OK", this);
    Ok->setObjectName("Ok");
    Annuler = button("&Annuler", this);
    Annuler->setObjectName("Annuler");

    auto* form = new QFormLayout;
    form->addRow(_User, eUser);
    form->addRow(_PW, ePW);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addWidget(Annuler);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Header);
    v->addWidget(eTitle);
    v->addWidget(eMessage);
    v->addLayout(form);
    v->addLayout(buttons);
    setMinimumWidth(380);

    // Codes only holds the chosen user's code; Commerciaux is the read-only list of window users
    // from which it takes its labels.
    Codes.name = "Codes";
    Codes.addField("CODE", FieldType::Integer);
    Commerciaux.name = "Commerciaux";
    Commerciaux.setConnection(&dm_.CCE());
    Commerciaux.setSql("SELECT CODE, COMMERCIAL, MOTDEPASSE\r\nFROM COMMERCIAUX\r\nWHERE (NATURE=0)");
    Commerciaux.readOnly = true;
    eUser->bind(Codes, "CODE", Commerciaux, "CODE", "COMMERCIAL");

    // Enter in the chooser moves to the password, and Enter in the password submits like OK.
    connect(eUser, &LookupChooser::enterPressed, this, [this] { ePW->setFocus(); });
    connect(ePW, &QLineEdit::returnPressed, this, [this] { runGuarded([this] { OkClick(); }, dm_.host()); });
    connect(Ok, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClick(); }, dm_.host()); });
    connect(Annuler, &QPushButton::clicked, this, [this] { reject(); });
}

TUserPassWordF::~TUserPassWordF() = default;

void TUserPassWordF::setMessage(const std::string& m) {
    message_ = m;
    eMessage->setText(DisplayText(m));
}

void TUserPassWordF::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // In the middle of the main window (of the screen while the main window is not placed
    // yet, at start).
    if (!e->spontaneous()) CentreWindow(this, parentWidget());
    // Spontaneous shows, such as a restore by the window system, do not reset the attempts or
    // reload the list.
    if (!e->spontaneous()) runGuarded([this] { FormShow(); }, dm_.host());
}

void TUserPassWordF::FormShow() {
    closing_ = false;
    Header->setText(QStringLiteral("zelva, Navette"));
    setMessage("Vous disposez de trois (03) essais pour introduire le mot de passe");
    Codes.close();
    Codes.open();
    // The one row with code 0 gives the chooser a record to write into; OkClick reads 0 as no
    // user.
    Codes.appendRow({Value(0)});
    essais = 0;
    Ok->setEnabled(true);
    Commerciaux.close();
    // A failed connection is reported by runGuarded and leaves Commerciaux closed, which leads to
    // the branch below where nobody can log in.
    runGuarded([this] {
        dm_.connect();
        Commerciaux.open();
    }, dm_.host());
    // The administrator when he is listed, otherwise the first user.
    Value first;
    if (Commerciaux.active() && !Commerciaux.isEmpty()) {
        // Code 1 is chosen when present; otherwise the code of the list's first row is used.
        if (Commerciaux.locate("CODE", Value(1))) first = Value(1);
        else first = Commerciaux.valueAt(0, Commerciaux.fieldByName("CODE").index());
    }
    eUser->reload();
    if (!first.isNull()) {
        eUser->setKey(first);
        ePW->clear();
        dm_.host().setFolderCaption(session().folderName);
        dm_.host().showUpdateCommand(true);
        eUser->setFocus();
    } else {
        // Nobody can log in: the folder is left closed and only "&Annuler" remains.
        Ok->setEnabled(false);
        dm_.CloseTables();
        dm_.host().showFirstBackstagePage();
        Annuler->setFocus();
    }
}

void TUserPassWordF::OkClick() {
    // toInt(0) turns a null key into 0, so an empty choice is refused with a message.
    const int64_t code = eUser->key().toInt(0);
    if (code == 0) throw std::runtime_error("Aucun utilisateur n'est sélectionné");
    const std::string typed = TrimPassword(ePW->text().toStdString());
    // The trimmed text is written back into the edit, so it shows what was checked.
    ePW->setText(QString::fromStdString(typed));
    // The stored value is read again: it may have changed since the list was read.
    dm_.connect();
    const auto rows = dm_.CCE().queryRows(
        "SELECT COALESCE(MOTDEPASSE, '') FROM COMMERCIAUX WHERE CODE = ? AND NATURE = 0", {Value(code)});
    if (rows.empty() || rows[0].empty()) throw std::runtime_error("Aucun utilisateur n'est sélectionné");
    const std::string stored = rows[0][0].text();

    bool rehash = false;
    if (CheckPassword(typed, stored, rehash)) {
        Ok->setEnabled(false);
        session().currentUser = int(code);
        if (rehash) storeHash(code, stored, typed);
        try {
            dm_.CloseTables();
            if (code != 0) dm_.OpenTables();
        } catch (...) {
            // The session stays closed; the user may try again or cancel.
            Ok->setEnabled(true);
            throw;
        }
        dm_.host().showFirstBackstagePage();
        // closing_ makes the reject that may follow skip AnnulerPassage.
        closing_ = true;
        QDialog::accept();
        return;
    }
    if (!typed.empty()) {
        ++essais;
        // After a first wrong password essais is 1 and two tries remain; the third makes essais 3,
        // and the dialog is cancelled.
        setMessage("Mot de passe incorrect\rIl vous reste " + std::to_string(kAttempts - essais) + " essai(s)");
        if (essais >= kAttempts) {
            AnnulerPassage();
            return;
        }
        ePW->setFocus();
        ePW->selectAll();
        return;
    }
    // A blank password costs no attempt; only the remaining count is repeated.
    setMessage("Vous avez encore " + std::to_string(kAttempts - essais) + " essai(s)");
    ePW->setFocus();
}

void TUserPassWordF::storeHash(int64_t code, const std::string& stored, const std::string& typed) {
    // The value kept from before is replaced by its hash, unless it changed meanwhile.  A
    // failure here (a read-only folder, a lock) does not refuse the login: the next one tries
    // again.
    try {
        // The condition on the old value makes the update do nothing when the password was changed
        // after it was read.
        dm_.CCE().execute(
            "UPDATE COMMERCIAUX SET MOTDEPASSE = ? WHERE CODE = ? AND NATURE = 0 AND COALESCE(MOTDEPASSE, '') = ?",
            {Value(HashPassword(typed)), Value(code), Value(stored)});
    } catch (const std::exception&) {
    }
}

void TUserPassWordF::AnnulerPassage() {
    // Set first so that any later reject, from Escape or the close box, goes straight to
    // QDialog::reject.
    closing_ = true;
    Commerciaux.close();
    try {
        dm_.CloseTables();
    } catch (...) {
        // Even when closing the tables fails, the dialog is rejected and the backstage page is
        // shown before the error is passed on.
        QDialog::reject();
        dm_.host().showFirstBackstagePage();
        throw;
    }
    QDialog::reject();
    dm_.host().showFirstBackstagePage();
}

void TUserPassWordF::reject() {
    // Escape and the close box arrive here; until the dialog is closing, they cancel the login as
    // Annuler does, closing the tables.
    if (closing_) {
        QDialog::reject();
        return;
    }
    runGuarded([this] { AnnulerPassage(); }, dm_.host());
}

bool ShowLogin(TDM& dm, QWidget* parent) {
    TUserPassWordF f(dm, parent);
    const int r = f.exec();
    // Accepted alone is not enough: the session must also be open.
    return r == QDialog::Accepted && session().sessionOpen;
}

}  // namespace nav
