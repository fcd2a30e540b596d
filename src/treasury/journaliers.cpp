/*
 * Shows the "Opérations diverses" tab: a row-selecting grid over the frame's Lines. The
 * navigator's insert, edit and search are replaced by this window's own actions, and setting cont
 * to false stops the standard command. New and Edit prepare the operation frame, then open TMvtF
 * over it; its OK saves the entry into Lines. dataSets exposes the dialog frame's sets alongside
 * the lines, and reactivation reloads only when the fiscal year changed.
 */
#include "treasury/journaliers.h"

#include <QEvent>
#include <QVBoxLayout>

#include "data/dm.h"
#include "shell/guard.h"
#include "treasury/mvt.h"
#include "widgets/dbgrid.h"

namespace nav {

TChJournaliers::TChJournaliers(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    grid_ = new TzeDBGrid(this);
    grid_->setObjectName("Grid");
    grid_->setErrorUi(&dm.host());
    grid_->setDataSet(&Data.Lines);
    grid_->setColumns({"OPDATE", "DATEVALEUR", "LIBELLE", "MONTANT", "eNature", "Operation", "eCharge"});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (auto [field, width] : {std::pair{"OPDATE", 90}, std::pair{"DATEVALEUR", 110}, std::pair{"LIBELLE", 260},
                                std::pair{"MONTANT", 120}, std::pair{"eNature", 90}, std::pair{"Operation", 300}})
        grid_->setColumnWidthFor(field, width);
    // Mouse events arrive at the viewport, not the grid, so the filter goes there.
    grid_->viewport()->installEventFilter(this);
    v->addWidget(grid_, 1);

    Navigator.Caption = "Opérations diverses de trésorerie";
    Navigator.SetVisibleBtns(
        TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxRefresh, dxSearch});
    Navigator.SetDataSource(&Data.Lines);
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxInsert) {
            NewOperation();
            cont = false;
        } else if (cmd == dxEdit) {
            EditOperation();
            cont = false;
        } else if (cmd == dxSearch) {
            grid_->setFocus();
            cont = false;
        }
    };

    Data.open();
}

std::vector<DataSet*> TChJournaliers::dataSets() {
    std::vector<DataSet*> sets = Data.dataSets();
    // The frame's own sets come first, then the operation dialog's.
    for (DataSet* ds : Data.MvtData.dataSets()) sets.push_back(ds);
    return sets;
}

void TChJournaliers::activationRefresh() {
    runGuarded([this] { Data.LoadExercice(); }, dm().host());
}

void TChJournaliers::NewOperation() {
    Data.NewOperation();
    runDialog(true);
}

void TChJournaliers::EditOperation() {
    if (!Data.EditOperation()) return;
    runDialog(false);
}

void TChJournaliers::runDialog(bool isNew) {
    TMvtF dialog(Data.MvtData, this);
    dialog.onAccept = [this, isNew] { Data.SaveOperation(isNew); };
    // execMvt replaces exec when set; the result is not used, since saving happens in onAccept.
    const bool ok = execMvt ? execMvt(dialog) : dialog.exec() == QDialog::Accepted;
    (void)ok;
    grid_->setFocus();
}

bool TChJournaliers::eventFilter(QObject* o, QEvent* e) {
    // A double-click edits the row, with errors shown through the host; the event is consumed so
    // the grid does nothing else with it.
    if (o == grid_->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { EditOperation(); }, dm().host());
        return true;
    }
    return TabWindow::eventFilter(o, e);
}

}  // namespace nav
