/*
 * Gives tab windows their default pending-edit rules through the navigator's data set: pendingEdit
 * reads the set's state, and settlePendingEdit asks, posts or drops the edit before the tab is
 * left or closed.
 */
#include "shell/tabwindow.h"

#include "data/dm.h"

namespace nav {

const char* const TabWindow::kPendingEditQuestion =
    "L'enregistrement en cours de modification n'a pas été enregistré.\rVoulez-vous l'enregistrer ?";

bool TabWindow::pendingEdit() {
    TzeDataLink* link = navigator();
    DataSet* ds = link ? link->dataSet() : nullptr;
    return ds && ds->active() && ds->editing();
}

bool TabWindow::settlePendingEdit(bool ask) {
    if (!pendingEdit()) return true;
    TzeDataLink* link = navigator();
    DataSet* ds = link->dataSet();
    if (!ask) {
        ds->cancel();
        return true;
    }
    const std::string question = caption().toStdString() + "\r" + kPendingEditQuestion;
    switch (dm().host().messageBox(question, MsgType::Confirmation, mbYes | mbNo | mbCancel)) {
        case mrYes:
            link->ChData(dxPost);
            // A refused post leaves the set editing, so this answers false and the user stays on
            // the record.
            return !pendingEdit();
        case mrNo:
            link->ChData(dxCancel);
            if (ds->editing()) ds->cancel();
            return true;
        default: return false;
    }
}

}  // namespace nav
