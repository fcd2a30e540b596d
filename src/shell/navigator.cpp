/*
 * Keeps one data set's navigator in step with that set. It observes the set, works out on each
 * call which commands the set's state allows, and runs a command through the window's OnExecute
 * handler and then the standard data-set call. LaTouche maps keys to commands. Most keys run a
 * command only when it is both visible and allowed; F9 to F12 need only visibility. Each change of
 * source, visible set or data state is announced through OnButtonSetChanged so the bar can redraw.
 */
#include "shell/navigator.h"

#include "data/ui.h"

namespace nav {

TzeDataLink::TzeDataLink(QObject* parent) : QObject(parent) {}

TzeDataLink::~TzeDataLink() {
    if (ds_) ds_->removeObserver(this);
}

void TzeDataLink::SetDataSource(DataSet* ds) {
    if (ds_ == ds) {
        buttonSetChanged();
        return;
    }
    if (ds_) ds_->removeObserver(this);
    ds_ = ds;
    if (ds_) ds_->addObserver(this);
    buttonSetChanged();
}

void TzeDataLink::SetVisibleBtns(TzeDBButtonSet s) {
    visible_ = s;
    buttonSetChanged();
}

void TzeDataLink::buttonSetChanged() {
    if (OnButtonSetChanged) OnButtonSetChanged(*this);
}

// An absent or inactive set allows nothing. R means the cursor is on a real row, B means at or
// before the first row, and F means at or past the last. Example: with 3 records, recNo 2 and no
// edit, R is true, B false and F true, so First and Prior are offered but Next and Last are not.
// With 0 records no recNo passes both bounds of R.
TzeDBButtonSet TzeDataLink::ActiveButtons() const {
    TzeDBButtonSet r;
    if (!ds_ || !ds_->active()) return r;
    const bool M = ds_->canModify();
    const bool E = ds_->editing();
    const bool inserting = ds_->state() == DataSetState::Insert;
    const bool R = ds_->recordCount() > ds_->recNo() && ds_->recNo() >= 0;
    const bool B = ds_->recNo() <= 0;
    const bool F = ds_->recNo() >= ds_->recordCount() - 1;
    if (M && !inserting) r.add(dxInsert);
    if (M && !E && R) r.add(dxEdit);
    if (M && E) {
        r.add(dxPost);
        r.add(dxCancel);
    }
    if (!B && !E && R) {
        r.add(dxFirst);
        r.add(dxPrior);
    }
    if (!F && !E && R) {
        r.add(dxNext);
        r.add(dxLast);
    }
    if (M && (E || R)) r.add(dxDelete);
    if (!E) {
        r.add(dxSearch);
        r.add(dxRefresh);
    }
    if (M || R) r.add(dxExport);
    return r;
}

// OnExecute runs only when a source is bound, and may clear cont to skip the standard action.
// Print, filter, accept, options, menu, search and export have no case below, so they act only
// through OnExecute.
void TzeDataLink::ChData(int index) {
    (void)ActiveButtons();
    bool cont = true;
    if (OnExecute && ds_) OnExecute(*this, index, cont);
    if (!ds_ || !ds_->active() || !cont) return;
    switch (index) {
        case dxFirst: ds_->first(); break;
        case dxPrior: ds_->prior(); break;
        case dxNext: ds_->next(); break;
        case dxLast: ds_->last(); break;
        case dxInsert: ds_->insert(); break;
        case dxDelete: {
            // With no AskDelete hook the answer counts as yes. Only mrNo stops the delete, so any
            // other button deletes.
            if (ConfirmDelete) {
                const QString q = Caption + "\rSupprimer l'enregistrement ?";
                const int answer = AskDelete ? AskDelete(q) : mrYes;
                if (answer == mrNo) return;
            }
            // A row being inserted was never stored, so it is cancelled rather than removed, and
            // PostDelete is not called.
            if (ds_->state() == DataSetState::Insert) {
                ds_->cancel();
            } else {
                ds_->remove();
                if (PostDelete) PostDelete(nullptr);
            }
            break;
        }
        case dxEdit: ds_->edit(); break;
        case dxPost: ds_->post(); break;
        case dxCancel: ds_->cancel(); break;
        case dxRefresh:
            if (ds_->editing()) ds_->cancel();
            if (ds_->cachedUpdates() && ds_->updatesPending()) ds_->cancelUpdates();
            ds_->refresh();
            break;
        default: break;
    }
}

bool TzeDataLink::LaTouche(int key, Qt::KeyboardModifiers mods) {
    const TzeDBButtonSet act = ActiveButtons();
    auto run = [&](int cmd) {
        if (visible_.has(cmd) && act.has(cmd)) {
            ChData(cmd);
            return true;
        }
        return false;
    };
    // F5 is swallowed whenever Refresh is visible, even when the state forbids it. With Refresh
    // hidden the key is passed on.
    if (key == Qt::Key_F5) {
        if (!visible_.has(dxRefresh)) return false;
        if (act.has(dxRefresh)) ChData(dxRefresh);
        return true;  // swallowed either way
    }
    struct Direct {
        int key, cmd;
    };
    // These keys check only visibility, not ActiveButtons, and ChData gives them no standard
    // action, so they reach the window through OnExecute alone.
    for (auto d : {Direct{Qt::Key_F11, dxPrint}, Direct{Qt::Key_F12, dxFilter}, Direct{Qt::Key_F10, dxAccept},
                   Direct{Qt::Key_F9, dxMenu}})
        if (key == d.key && visible_.has(d.cmd)) {
            ChData(d.cmd);
            return true;
        }
    const Qt::KeyboardModifiers relevant = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (relevant == Qt::ControlModifier) {
        const bool keypad = mods & Qt::KeypadModifier;
        int cmd = -1;
        switch (key) {
            case Qt::Key_D: cmd = dxFirst; break;
            case Qt::Key_P: cmd = dxPrior; break;
            case Qt::Key_N: cmd = dxNext; break;
            case Qt::Key_L: cmd = dxLast; break;
            case Qt::Key_E: cmd = dxPost; break;
            case Qt::Key_F: cmd = dxSearch; break;
            case Qt::Key_O: cmd = dxOptions; break;
            case Qt::Key_Plus: cmd = keypad ? dxInsert : -1; break;
            case Qt::Key_Minus: cmd = keypad ? dxDelete : -1; break;
            default: break;
        }
        if (cmd >= 0) return run(cmd);
    } else if (relevant == (Qt::ControlModifier | Qt::AltModifier)) {
        if (key == Qt::Key_X) return run(dxExport);
        if (key == Qt::Key_Z) return run(dxCancel);
    }
    return false;
}

// OnScroll, OnButtonSetChanged, OnCancel, AskDelete and the search panel stay those of this link.
// The source is set last, so its announcement already sees the copied visible set.
void TzeDataLink::bindFrom(const TzeDataLink& o) {
    ConfirmDelete = o.ConfirmDelete;
    Caption = o.Caption;
    OnExecute = o.OnExecute;
    PostDelete = o.PostDelete;
    visible_ = o.visible_;
    SetDataSource(o.ds_);
}

void TzeDataLink::clear() {
    OnExecute = nullptr;
    PostDelete = nullptr;
    visible_ = TzeDBButtonSet{};
    SetDataSource(nullptr);
}

void TzeDataLink::dataSetDestroyed(DataSet& ds) {
    if (ds_ == &ds) ds_ = nullptr;
    buttonSetChanged();
}

// Every change announces the button set. Only row, position or state changes of an active set also
// run OnScroll and enable the search panel's direct children.
void TzeDataLink::dataSetChanged(DataSet& ds, DataChange change, int) {
    if (!ds.active()) {
        buttonSetChanged();
        return;
    }
    buttonSetChanged();
    if (change == DataChange::Reset || change == DataChange::Scrolled || change == DataChange::RowChanged ||
        change == DataChange::StateChanged || change == DataChange::RowInserted || change == DataChange::RowRemoved) {
        if (OnScroll) OnScroll(*this);
        if (searchPanel_)
            for (QWidget* w : searchPanel_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(true);
    }
}

}  // namespace nav
