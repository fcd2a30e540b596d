/*
 * Builds the renumbering dialog. Two line edits, an Export box and two port pickers are bound
 * through FieldLinks to the frame's Renumbering row. "Modifier" first writes the widgets into that
 * row, then asks the frame whether the values are complete. The dialog accepts only on a true
 * answer; if the guarded call does not finish, `complete` stays false and the dialog stays open.
 */
#include "directories/directories_edit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/dm.h"
#include "directories/directories_data.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "widgets/fieldlinks.h"
#include "widgets/lookupedit.h"

namespace nav {

TDirectoryEdit::TDirectoryEdit(TDirectoriesData& data, QWidget* parent) : QDialog(parent), data_(data) {
    setWindowTitle(AppTitle());
    setFont(DialogFont());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->addWidget(new THeaderStrip("Modification du n° de répertoire", QIcon(), 40, true, this));
    auto* form = new QFormLayout;
    form->setContentsMargins(12, 8, 12, 8);
    number_ = new QLineEdit(this);
    number_->setObjectName("Numero");
    year_ = new QLineEdit(this);
    year_->setObjectName("Exercice");
    export_ = new QCheckBox("Export", this);
    export_->setObjectName("Export");
    auto* port = new QWidget(this);
    auto* ph = new QHBoxLayout(port);
    ph->setContentsMargins(0, 0, 0, 0);
    // Both pickers take their rows from the frame's Ports and store its CODE. They differ only in
    // the column they show and the index they order by.
    auto lookup = [&](const char* name, const char* display, const char* index) {
        auto* e = new TzeDBLookupEdit(port);
        e->setObjectName(name);
        e->setLookupSource(&data_.Ports);
        e->setLookupField("CODE");
        e->setLookupDisplay(display);
        e->setIndexName(index);
        return e;
    };
    portCode_ = lookup("PortRef", "REF", "REF");
    portName_ = lookup("PortName", "PORT", "PORT");
    ph->addWidget(portCode_, 1);
    ph->addWidget(portName_, 2);
    form->addRow("Numéro :", number_);
    form->addRow("Exercice :", year_);
    form->addRow("", export_);
    form->addRow("Port :", port);
    v->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    modify_ = new QPushButton("Modifier", this);
    cancel_ = new QPushButton("Annuler", this);
    buttons->addWidget(modify_);
    buttons->addWidget(cancel_);
    buttons->setContentsMargins(12, 0, 12, 0);
    v->addLayout(buttons);

    links_ = new FieldLinks(this);
    links_->bind(number_, data_.Renumbering, "NUMERO");
    links_->bind(year_, data_.Renumbering, "EXERCICE");
    links_->bind(export_, data_.Renumbering, "EXPORT");
    // Both pickers write the same PORT column, so the code and the name always edit one value.
    links_->bind(portCode_, data_.Renumbering, "PORT");
    links_->bind(portName_, data_.Renumbering, "PORT");

    connect(modify_, &QPushButton::clicked, this, [this] {
        bool complete = false;
        runGuarded(
            [&] {
                // Flushes first so that text typed but not yet written reaches the row before it
                // is checked.
                links_->flush();
                complete = data_.RenumberingComplete();
            },
            data_.host());
        if (complete) accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace nav
