/*
 * Builds the payment-mode tab: a grid over the frame's MP query, with a form below it whose line
 * edit, term edit and three check boxes are bound to the current row. The grid, the form and the
 * navigator all work on the same dataset, so moving in the grid changes what the form shows, and a
 * post from any of them goes through the frame's beforePost check. The frame is opened last, once
 * every widget is bound.
 */
#include "treasury/mp.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "data/dm.h"
#include "widgets/dbgrid.h"
#include "widgets/fieldlinks.h"

namespace nav {

TMP_F::TMP_F(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    grid_ = new TzeDBGrid(this);
    grid_->setObjectName("Grid");
    grid_->setErrorUi(&dm.host());
    grid_->setDataSet(&Data.MP);
    grid_->setColumns({"MPAIEMENT", "eTimbre", "DUREE", "eMode", "eSouche"});
    grid_->setEditable(true);
    // Only four columns get a width here; eSouche keeps the grid's default.
    for (auto [field, width] : {std::pair{"MPAIEMENT", 260}, std::pair{"eTimbre", 110}, std::pair{"DUREE", 100},
                                std::pair{"eMode", 110}})
        grid_->setColumnWidthFor(field, width);
    v->addWidget(grid_, 1);

    auto* form = new QFormLayout;
    label_ = new QLineEdit(this);
    label_->setObjectName("Libelle");
    stamp_ = new QCheckBox("Assujeti au timbre", this);
    stamp_->setObjectName("Timbre");
    term_ = new QLineEdit(this);
    term_->setObjectName("Duree");
    term_->setAlignment(Qt::AlignRight);
    credit_ = new QCheckBox("A terme", this);
    credit_->setObjectName("Mode");
    stubs_ = new QCheckBox("Suivi de souches et remises", this);
    stubs_->setObjectName("Souche");
    form->addRow("Libellé :", label_);
    form->addRow("", stamp_);
    form->addRow("Echéance :", term_);
    form->addRow("", credit_);
    form->addRow("", stubs_);
    v->addLayout(form);

    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    links_->bind(label_, Data.MP, "MPAIEMENT");
    links_->bind(stamp_, Data.MP, "TIMBRE");
    links_->bind(term_, Data.MP, "DUREE");
    links_->bind(credit_, Data.MP, "MODE");
    links_->bind(stubs_, Data.MP, "SOUCHE");
    links_->serve(Data);

    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(
        TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxPost, dxCancel, dxRefresh});
    Navigator.SetDataSource(&Data.MP);
    // The handler is called for every navigator command but acts only on insertion, and it does
    // not touch its bool argument.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool&) {
        // The cursor goes to the label, then the standard insertion runs.
        if (cmd == dxInsert) label_->setFocus();
    };

    // Opening comes after all bindings and the navigator exist, so the first rows load into
    // controls that are already attached.
    Data.open();
}

}  // namespace nav
