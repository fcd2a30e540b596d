/*
 * Builds the operation dialog over TMvtData's one-row Mvt table: four kind buttons, then the date,
 * value date, label, amount and pickers for the register, destination, other party and charge, all
 * bound to Mvt fields through FieldLinks. Choosing a kind writes NATURE into Mvt and posts it at
 * once. showKind then swaps the second row between destination and party, and shows the charge row
 * only for a charge. OK writes pending edits, runs the frame's checks and the caller's onAccept
 * under runGuarded, and closes only if all of them succeed. An event filter on every child turns
 * Enter into a move to the next control after writing that control's value.
 */
#include "treasury/mvt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "data/dm.h"
#include "directories/directoryfilter.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "treasury/mvt_data.h"
#include "widgets/fieldlinks.h"
#include "widgets/lookupedit.h"
#include "widgets/marks.h"

namespace nav {

namespace {

// Converts the library's Date to a QDate one field at a time, so that it can bound the date
// editor.
QDate qdate(Date d) { return QDate(d.year(), d.month(), d.dayOfMonth()); }

// Wraps NewLookupEdit with the value the picker treats as empty: "" for the registers, "0" for the
// party and "2147483647" for the charge, matching the defaults TMvtData gives TIERS and CHARGE.
TzeDBLookupEdit* picker(QWidget* parent, const char* name, DataSet& list, const char* display, const char* index,
                        const char* empty) {
    TzeDBLookupEdit* e = NewLookupEdit(parent, name, list, display, index);
    e->setEmptyValue(empty);
    return e;
}

}  // namespace

TMvtF::TMvtF(TMvtData& data, QWidget* parent) : QDialog(parent), data_(data) {
    setWindowTitle("Informations sur l'opération");
    setFont(DialogFont());
    setMinimumWidth(460);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->addWidget(new THeaderStrip("Saisie de dépenses, apports, retraits et transferts", QIcon(), 40, true, this));

    auto* kinds = new QGroupBox(" Type d'opération ", this);
    auto* kh = new QHBoxLayout(kinds);
    auto* group = new QButtonGroup(this);
    const char* names[] = {"Charge", "Transfert", "Retrait", "Apport"};
    for (int k = 0; k < 4; ++k) {
        kinds_[k] = new QRadioButton(TMvtData::kindLabel(k), kinds);
        kinds_[k]->setObjectName(names[k]);
        group->addButton(kinds_[k], k);
        kh->addWidget(kinds_[k]);
    }
    auto* kindsRow = new QHBoxLayout;
    kindsRow->setContentsMargins(12, 4, 12, 0);
    kindsRow->addWidget(kinds);
    v->addLayout(kindsRow);

    auto* box = new QGroupBox(" Informations sur l'opération", this);
    form_ = new QFormLayout(box);
    date_ = NewDateEdit(box, "OpDate", false);
    // The date can only be picked inside the working fiscal year, the same bounds that
    // CheckOperation enforces.
    date_->setDateRange(qdate(data_.firstDay()), qdate(data_.lastDay()));
    valueDate_ = NewDateEdit(box, "DateValeur", true);
    clearValueDate_ = new QPushButton("Effacer", box);
    clearValueDate_->setObjectName("ClearDateValeur");
    clearValueDate_->setToolTip("Pas de date de valeur (touche Suppr)");
    clearValueDate_->setFocusPolicy(Qt::NoFocus);
    auto* valueRow = new QWidget(box);
    auto* vh = new QHBoxLayout(valueRow);
    vh->setContentsMargins(0, 0, 0, 0);
    vh->addWidget(valueDate_, 1);
    vh->addWidget(clearValueDate_);
    label_ = new QLineEdit(box);
    label_->setObjectName("Libelle");
    amount_ = new QLineEdit(box);
    amount_->setObjectName("Montant");
    amount_->setAlignment(Qt::AlignRight);
    origin_ = picker(box, "Origine", data_.Origins, "LIBELLE", "LIBELLE", "");
    destination_ = picker(box, "Destination", data_.Destinations, "LIBELLE", "LIBELLE", "");
    party_ = picker(box, "Tiers", data_.Tiers, "LABEL", "LABEL", "0");
    charge_ = picker(box, "ChargeCode", data_.Charges, "D", "D", "2147483647");
    registerCaption_ = new QLabel("Caisse, banque :", box);
    secondCaption_ = new QLabel("Tiers :", box);
    secondRow_ = new QWidget(box);
    auto* sh = new QHBoxLayout(secondRow_);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->addWidget(destination_);
    sh->addWidget(party_);
    form_->addRow("Date :", date_);
    form_->addRow("Date de valeur :", valueRow);
    form_->addRow("Libellé :", label_);
    form_->addRow("Montant :", amount_);
    form_->addRow(registerCaption_, origin_);
    form_->addRow(secondCaption_, secondRow_);
    form_->addRow("Charge :", charge_);
    auto* boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(12, 4, 12, 4);
    boxRow->addWidget(box);
    v->addLayout(boxRow);

    v->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch(1);
    ok_ = new QPushButton("&OK", this);
    ok_->setObjectName("OK");
    cancel_ = new QPushButton("&Annuler", this);
    cancel_->setObjectName("Annuler");
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    v->addLayout(buttons);

    links_ = new FieldLinks(this);
    links_->setErrorUi(&data_.host());
    DataSet& m = data_.Mvt;
    links_->bind(date_, m, "OPDATE");
    links_->bind(valueDate_, m, "DATEVALEUR");
    links_->bind(label_, m, "LIBELLE");
    links_->bind(amount_, m, "MONTANT");
    links_->bind(origin_, m, "ORIGINE");
    links_->bind(destination_, m, "DESTINATION");
    links_->bind(party_, m, "TIERS");
    links_->bind(charge_, m, "CHARGE");
    links_->serve(data_);

    // The kind buttons come before the date in the tab order, so Tab from the last kind button
    // lands on the date.
    setTabOrder(kinds_[3], date_);
    connect(group, &QButtonGroup::idClicked, this, [this](int k) { setKind(k); });
    // Clearing sets the editor to its minimum date rather than to a null, just as the Delete key
    // does in eventFilter.
    connect(clearValueDate_, &QPushButton::clicked, this, [this] { valueDate_->setDate(valueDate_->minimumDate()); });
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Enter moves from control to control.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

    // A kind outside 0..3 (for example NATURE 7 in a stored row) falls back to the Charge button
    // instead of indexing past the array.
    const int kind = int(m.isEmpty() ? 0 : m["NATURE"].toInt());
    kinds_[kind >= 0 && kind < 4 ? kind : 0]->setChecked(true);
    showKind();
    date_->setFocus();
}

TMvtF::~TMvtF() {
    // The frame outlives the dialog: its focus requests go nowhere now.
    data_.onFocusField = nullptr;
}

void TMvtF::setKind(int kind) {
    // A refused write is reported through the host, and showKind still runs afterwards, reading
    // whatever NATURE holds then.
    runGuarded(
        [&] {
            DataSet& m = data_.Mvt;
            if (!m.editing()) m.edit();
            m.fieldByName("NATURE").setValue(Value(int64_t(kind)));
            // Posting at once leaves Mvt out of edit state, so showKind and CheckOperation read
            // the committed kind.
            m.post();
        },
        data_.host());
    showKind();
}

void TMvtF::showKind() {
    // An empty Mvt is shown as a charge, matching the constructor's choice.
    const int kind = int(data_.Mvt.isEmpty() ? 0 : data_.Mvt["NATURE"].toInt());
    const bool transfer = kind == TMvtData::Transfert;
    registerCaption_->setText(transfer ? "Origine :" : "Caisse, banque :");
    secondCaption_->setText(transfer ? "Destination :" : "Tiers :");
    destination_->setVisible(transfer);
    party_->setVisible(!transfer);
    // Hiding the row through the form hides the "Charge :" caption too, while destination and
    // party are toggled one by one inside the shared second row.
    form_->setRowVisible(charge_, kind == TMvtData::Charge);
}

void TMvtF::Ok() {
    // The order matters: flush writes pending text into Mvt before CheckOperation reads it,
    // onAccept runs only if the checks did not throw, and accept runs only if the whole lambda
    // completed.
    bool checked = runGuarded(
        [this] {
            links_->flush();
            data_.CheckOperation();
            if (onAccept) onAccept();
        },
        data_.host());
    if (checked) accept();
}

bool TMvtF::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        auto* w = qobject_cast<QWidget*>(o);
        // Delete in the value date clears it the same way as the button, and the event is consumed
        // so the editor never sees it.
        if (w == valueDate_ && k->key() == Qt::Key_Delete) {
            valueDate_->setDate(valueDate_->minimumDate());
            return true;
        }
        // Only the focused widget acts, so an Enter passing through another filtered widget is not
        // handled twice.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && w && w == QApplication::focusWidget()) {
            // The buttons take their Enter; a list open or a control with keys of its own too.
            if (qobject_cast<QPushButton*>(w) || w->property("ownKeys").toBool() || w->property("dropDownOpen").toBool())
                return QDialog::eventFilter(o, e);
            // What was typed is written first: a refused value keeps the focus where it is.
            if (runGuarded([this, w] { links_->flush(w); }, data_.host())) focusNextChild();
            // Enter is consumed even when the flush is refused, so it does not reach the dialog's
            // own default-button handling.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace nav
