/*
 * Builds the reference windows for ports, currencies and other taxes on the list-editing base.
 * Each constructor builds its form from (field, label, name) triples and then opens its frame. The
 * port window also puts an edit button beside the code field. It keeps the code read-only except
 * while inserting or after that button is pressed, and checks this again on each record move.
 */
#include "directories/ports.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "data/dm.h"
#include "shell/guard.h"

namespace nav {

TPortsF::TPortsF(TDM& dm, QWidget* parent) : TListEditF(dm, "Ports", parent), Data(dm) {
    build(Data.Lines, Data, {{"LABEL", "Code  :", "Code"}, {"EXTENSION", "Libellé :", "Libelle"}});
    // The edit button beside the code.
    QLineEdit* c = code();
    // The code field's form row is read before the field is removed, so the box holding the field
    // and button goes back into the same row.
    const int row = [&] {
        int r = -1;
        QFormLayout::ItemRole role;
        form()->getWidgetPosition(c, &r, &role);
        return r;
    }();
    form()->removeWidget(c);
    auto* box = new QWidget(this);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(c, 1);
    editCode_ = new QToolButton(box);
    editCode_->setObjectName("EditCode");
    editCode_->setText("...");
    editCode_->setToolTip("Modifier le code du port");
    h->addWidget(editCode_);
    form()->setWidget(row, QFormLayout::FieldRole, box);
    connect(editCode_, &QToolButton::clicked, this, [this] {
        runGuarded(
            [this] {
                // With no open data set or no current record there is nothing to unlock.
                if (!Data.Lines.active() || Data.Lines.recNo() < 0) return;
                // Set before edit() and updateCode(), because updateCode() clears the flag
                // whenever the data set is not editing.
                codeUnlocked_ = true;
                Data.Lines.edit();
                updateCode();
                code()->setFocus();
            },
            this->dm().host());
    });

    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxInsert) {
            Data.Lines.insert();
            code()->setFocus();
            cont = false;
        }
    };
    // Shown after the field links: every move sets the code read-only again.
    Navigator.OnScroll = [this](TzeDataLink&) { updateCode(); };
    Data.open();
    updateCode();
}

void TPortsF::updateCode() {
    const DataSet& ds = Data.Lines;
    // Leaving edit mode, by post or cancel, locks the code again, so one press of the button
    // unlocks it for a single edit only.
    if (!ds.editing()) codeUnlocked_ = false;
    const bool writable = ds.state() == DataSetState::Insert || (codeUnlocked_ && ds.editing());
    code()->setReadOnly(!writable);
}

TDevisesF::TDevisesF(TDM& dm, QWidget* parent) : TListEditF(dm, "Devises", parent), Data(dm) {
    build(Data.Lines, Data, {{"LABEL", "Libellé :", "Libelle"}, {"EXTENSION", "Abréviation :", "Abreviation"}});
    Data.open();
}

TTaxesF::TTaxesF(TDM& dm, QWidget* parent) : TListEditF(dm, "Autres taxes", parent), Data(dm) {
    build(Data.Taxes, Data, {{"LIBELLE", "Libellé :", "Libelle"}, {"UM", "Unité de quantification :", "Unite"}});
    Data.open();
}

}  // namespace nav
