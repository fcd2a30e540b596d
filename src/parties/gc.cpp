/*
 * Builds a general-code window: a search box and a label grid over the frame's Lines, with a label
 * editor bound to the same rows. The navigator's insert and edit commands start the change in the
 * dataset here and move the focus to the editor, and its search command focuses the search box.
 * The frame is opened last, once every widget is wired.
 */
#include "parties/gc.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "data/dm.h"
#include "widgets/dbgrid.h"
#include "widgets/fieldlinks.h"
#include "widgets/recherche.h"

namespace nav {

TGCF::TGCF(TDM& dm, int nature, const QString& caption, QWidget* parent)
    : TabWindow(dm, parent), Data(dm, nature), caption_(caption) {
    auto* v = new QVBoxLayout(this);
    // The search box over the labels: the list moves to the first label that begins with what
    // is typed, a character that matches nothing is refused, "/" filters by words.
    search_ = new TRecherche(this);
    search_->setObjectName("Recherche");
    search_->setDataSet(&Data.Lines);
    search_->setField("LABEL");
    search_->setIndexName("LABEL");
    auto* searchRow = new QFormLayout;
    auto* searchLabel = new QLabel("&Rechercher :", this);
    searchLabel->setBuddy(search_);
    searchRow->addRow(searchLabel, search_);
    v->addLayout(searchRow);
    auto* grid = new TzeDBGrid(this);
    grid->setErrorUi(&dm.host());
    grid->setDataSet(&Data.Lines);
    grid_ = grid;
    v->addWidget(grid_, 1);
    auto* form = new QFormLayout;
    label_ = new QLineEdit(this);
    label_->setObjectName("Libelle");
    form->addRow("Libellé :", label_);
    v->addLayout(form);

    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    // The editor and the grid share Lines, so the editor always shows the grid's current row.
    links_->bind(label_, Data.Lines, "LABEL");
    links_->serve(Data);

    Navigator.Caption = caption;
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh, dxSearch});
    Navigator.SetDataSource(&Data.Lines);
    // Setting cont to false for these three commands keeps the navigator from going on with its
    // own handling; every other command is left as given.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxInsert) {
            Data.Lines.insert();
            label_->setFocus();
            cont = false;
        } else if (cmd == dxEdit) {
            Data.Lines.edit();
            label_->setFocus();
            cont = false;
        } else if (cmd == dxSearch) {
            search_->setFocus();
            cont = false;
        }
    };

    // Opened only after the grid, the editor links and the navigator are attached to Lines.
    Data.open();
}

}  // namespace nav
