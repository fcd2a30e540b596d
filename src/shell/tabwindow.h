// A list or document window opened in a tab of the main window.  Each window class gives
// its caption, its navigator and its data frame; the tab host does the rest (one window per
// class).  The window holds widgets, bindings, keys and the navigator's handling; its data
// sets, SQL and rules live in its frame (data/frame.h).
#pragma once

#include <QWidget>
#include <vector>

#include "core/dataset.h"
#include "data/frame.h"
#include "shell/navigator.h"

class QKeyEvent;

namespace nav {

class TDM;

class TabWindow : public QWidget {
    Q_OBJECT
public:
    explicit TabWindow(TDM& dm, QWidget* parent = nullptr) : QWidget(parent), dm_(dm) {}

    virtual QString caption() const = 0;
    // The window's own navigator, bound to the main navigator bar while its tab is active.
    virtual TzeDataLink* navigator() { return nullptr; }
    // Windows that rebuild their bars when their navigator is bound.
    virtual bool hasDoBars() const { return false; }
    virtual void DoBars(QObject* sender) { (void)sender; }
    // Keys released while the window is active.
    virtual void keyUp(QKeyEvent* e) { (void)e; }
    // The window's data frame (none for a window without data).
    virtual DataFrame* frame() { return nullptr; }
    // The data sets the window owns: error handlers attached when it is prepared, closed
    // when it closes.  By default those of its frame.
    virtual std::vector<DataSet*> dataSets() {
        DataFrame* f = frame();
        return f ? f->dataSets() : std::vector<DataSet*>{};
    }
    // Run each time the window's tab becomes active again.
    virtual void activationRefresh() {}
    // Run when the window's tab closes, before its data sets close (a pending entry may be
    // posted here); failures are ignored.
    virtual void FormClose() {}
    // Asked before the user closes the window: false keeps it open (changes the user wants to
    // save are pending).
    virtual bool queryClose() { return true; }

    // True while the window's record is being edited (its tab shows a mark).  By default:
    // the data set of its navigator is editing or inserting.
    virtual bool pendingEdit();
    // Asked before the window's tab closes, or before another tab takes over, while a record
    // is being edited.  True when the window may go (the record was posted or the edit
    // dropped), false to stay on it.  By default the navigator's rules: the question
    // kPendingEditQuestion, "&Oui" posts through the navigator (a refused post stays),
    // "&Non" drops the edit, "&Annuler" stays.  `ask` false drops the edit without a word
    // (the program is being ended).  Errors of the post go to the caller.
    virtual bool settlePendingEdit(bool ask);
    static const char* const kPendingEditQuestion;

    TDM& dm() { return dm_; }

private:
    TDM& dm_;
};

}  // namespace nav
