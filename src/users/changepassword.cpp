/*
 * Builds the backstage page on which the logged-in user changes his own password, and carries out
 * the change. The constructor lays out three masked fields and two buttons centred in the host,
 * and prepares `Users` to read the user's CODE and MOTDEPASSE. FormShow must run before OK: it
 * clears the fields, opens `Users` on session().currentUser and disables the current-password
 * field when the stored value counts as no password. OkClick checks the old password, the
 * confirmation and the user's NATURE, then writes the new stored form through `Users`. OK and
 * Annuler both close `Users` and emit showFirstBackstagePage, and errors are raised as exceptions
 * that runGuarded shows.
 */
#include "users/changepassword.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "data/dm.h"
#include "data/session.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "users/passwords.h"

namespace nav {

namespace {

// Password echo mode, so the typed text never appears on screen.
QLineEdit* passwordEdit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

// autoDefault is off, so Enter does not press a focused button; the line edits handle Enter
// themselves through returnPressed.
QPushButton* button(const char* text, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TChangePassWordF::TChangePassWordF(TDM& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
    setObjectName("TChangePassWordF");
    eOld = passwordEdit("eOld", this);
    eNew = passwordEdit("eNew", this);
    eConfirm = passwordEdit("eConfirm", this);
    _Old = new QLabel(QStringLiteral("Mot de passe en cours :"), this);
    _Old->setObjectName("_Old");
    _Old->setBuddy(eOld);
    _New = new QLabel(QStringLiteral("Nouveau mot de passe :"), this);
    _New->setBuddy(eNew);
    _Confirm = new QLabel(QStringLiteral("Confirmer Mot de passe :"), this);
    _Confirm->setBuddy(eConfirm);
    Ok = button("&OK", this);
    Ok->setObjectName("Ok");
    Annuler = button("&Annuler", this);
    Annuler->setObjectName("Annuler");

    // The controls stay together in the middle of whatever sheet hosts the page.
    auto* box = new QWidget(this);
    box->setFixedWidth(315);
    auto* grid = new QGridLayout(box);
    grid->addWidget(_Old, 0, 0);
    grid->addWidget(eOld, 0, 1);
    grid->addWidget(_New, 1, 0);
    grid->addWidget(eNew, 1, 1);
    grid->addWidget(_Confirm, 2, 0);
    grid->addWidget(eConfirm, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Ok);
    buttons->addWidget(Annuler);
    grid->addLayout(buttons, 3, 0, 1, 2);
    // The stretches on both sides and above and below keep the fixed-width box centred in both
    // directions.
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(box);
    h->addStretch();
    auto* v = new QVBoxLayout(this);
    v->addStretch();
    v->addLayout(h);
    v->addStretch();

    Users.name = "Users";
    Users.setConnection(&dm_.CCE());
    // FormShow binds :COMMERCIAL to the logged-in user before each opening.
    Users.setSql("SELECT CODE, MOTDEPASSE\r\nFROM COMMERCIAUX\r\nWHERE CODE=:COMMERCIAL");

    // Enter is theirs (next field, then OK): the main window leaves it to them.
    for (QLineEdit* e : {eOld, eNew, eConfirm}) e->setProperty("ownKeys", true);
    // Enter moves from the old field to the new one and then to the confirmation; Enter in the
    // confirmation runs OK just as the button does.
    connect(eOld, &QLineEdit::returnPressed, this, [this] { eNew->setFocus(); });
    connect(eNew, &QLineEdit::returnPressed, this, [this] { eConfirm->setFocus(); });
    connect(eConfirm, &QLineEdit::returnPressed, this, [this] { runGuarded([this] { OkClick(); }, dm_.host()); });
    connect(Ok, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClick(); }, dm_.host()); });
    connect(Annuler, &QPushButton::clicked, this, [this] { runGuarded([this] { AnnulerClick(); }, dm_.host()); });
}

TChangePassWordF::~TChangePassWordF() = default;

void TChangePassWordF::FormShow() {
    eOld->setEnabled(true);
    _Old->setEnabled(true);
    eOld->clear();
    eNew->clear();
    eConfirm->clear();
    eOld->setFocus();
    Users.close();
    Users.setParam("COMMERCIAL", Value(session().currentUser));
    Users.open();
    // A missing row is handled as an empty stored value, and HasNoPassword decides whether the old
    // password is asked for.
    const std::string stored = Users.isEmpty() ? std::string() : Users["MOTDEPASSE"].text();
    if (HasNoPassword(stored)) {
        eOld->setEnabled(false);
        _Old->setEnabled(false);
        eNew->setFocus();
    }
}

void TChangePassWordF::OkClick() {
    // Refuses when FormShow has not opened `Users`, or when the user's row was not found.
    if (!Users.active() || Users.isEmpty()) throw std::runtime_error("Aucun utilisateur n'est sélectionné");
    const std::string stored = Users["MOTDEPASSE"].text();
    // When the old-password field is disabled because nothing is stored, this check is skipped.
    if (eOld->isEnabled() && !CheckPassword(eOld->text().toStdString(), stored)) {
        eOld->setFocus();
        throw std::runtime_error(
            "Il n'est pas possible de modifier le mot de passe sans avoir saisi l'ancien mot de passe "
            "correctement.\rVeuillez réessayer.");
    }
    if (eConfirm->text() != eNew->text())
        throw std::runtime_error(
            "Le nouveau mot de passe est invalide\rLe nouveau mot de passe et sa confirmation doivent être identiques");
    // A user who logs in by a removable drive keeps his drive's serial number.
    const Value nature = dm_.CCE().queryValue("SELECT NATURE FROM COMMERCIAUX WHERE CODE = ?", {Users["CODE"]});
    // NATURE is read from the folder because `Users` selects only CODE and MOTDEPASSE; toInt(0)
    // makes a null NATURE count as 0.
    if (nature.toInt(0) == 1)
        throw std::runtime_error(
            "Cet utilisateur se connecte par une clé amovible : son mot de passe ne se modifie pas ici.");
    // The stored form is always built for nature 0, since nature 1 was refused above.
    const std::string hash = StoredPasswordFor(0, eConfirm->text().toStdString());
    Users.edit();
    try {
        Users.fieldByName("MOTDEPASSE").setValue(Value(hash));
        Users.post();
    } catch (...) {
        if (Users.editing()) Users.cancel();
        throw;
    }
    // Closing drops the row, so a second OK without a new FormShow fails the first check.
    Users.close();
    dm_.host().infoBox("Opération de modification de mot de passe réussie");
    emit showFirstBackstagePage();
}

// Nothing is written; the typed text stays in the fields until the next FormShow clears them.
void TChangePassWordF::AnnulerClick() {
    Users.close();
    emit showFirstBackstagePage();
}

}  // namespace nav
