/*
 * Builds the price-list tab: a grid of TPRIX rows showing the label and the nature's name, above a
 * form that edits the current row's LIBELLE and NATURE, all bound to Data.Lines. The navigator
 * works on the same dataset, and its insert and edit commands are handled here so that the cursor
 * lands in the label field.
 */
#include "parties/tarifs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "data/dm.h"
#include "widgets/dbgrid.h"
#include "widgets/fieldlinks.h"

namespace nav {

TTarifsF::TTarifsF(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    grid_ = new TzeDBGrid(this);
    grid_->setObjectName("Tarifs");
    grid_->setErrorUi(&dm.host());
    grid_->setDataSet(&Data.Lines);
    grid_->setColumns({"LIBELLE", "eNATURE"});
    v->addWidget(grid_, 1);
    auto* form = new QFormLayout;
    label_ = new QLineEdit(this);
    label_->setObjectName("LIBELLE");
    form->addRow("Libellé :", label_);
    nature_ = new QComboBox(this);
    nature_->setObjectName("NATURE");
    nature_->addItem("Prix TTC");
    nature_->addItem("Prix HT");
    form->addRow("Nature :", nature_);
    v->addLayout(form);
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    links_->bind(label_, Data.Lines, "LIBELLE");
    // The combo's items are in the order of these values, so item 0 stores 0 ("Prix TTC") and item
    // 1 stores 1 ("Prix HT").
    links_->bind(nature_, Data.Lines, "NATURE", {Value(0), Value(1)});
    links_->serve(Data);

    Navigator.Caption = "Tarifs";
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh});
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxInsert || cmd == dxEdit) {
            // Tells the navigator not to go on with the command, since the insert or edit is done
            // here, followed by focus on the label editor.
            cont = false;
            if (cmd == dxInsert) Data.Lines.insert();
            else Data.Lines.edit();
            label_->setFocus();
        }
    };
    Navigator.SetDataSource(&Data.Lines);
    // Opened last, once the grid, the editors and the navigator are attached to Lines.
    Data.open();
}

}  // namespace nav
