// What the window tests do as a user: give a control the focus, choose a row of a lookup by
// typing, read a grid's cell by the field it shows.
#pragma once

#include <QAbstractProxyModel>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include "data/datasetmodel.h"
#include "widgets/lookupedit.h"

namespace test {

// Gives `x` the focus (the offscreen platform may have made a drop-down list active).
inline bool focusOn(QWidget* x) {
    x->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    if (!x->window()->isActiveWindow()) {
        QApplication::setActiveWindow(x->window());
        if (!QTest::qWaitForWindowActive(x->window())) return false;
    }
    return QTest::qWaitFor([x] { return x->hasFocus(); }, 2000);
}

// Types `text` in a lookup and chooses the row it completes to with Enter.
inline bool choose(nav::TzeDBLookupEdit* e, const char* text) {
    if (!focusOn(e->edit())) return false;
    e->edit()->selectAll();
    QTest::keyClicks(e->edit(), text);
    if (!e->isListOpen()) e->openList();
    QTest::keyClick(e->edit(), Qt::Key_Return);
    return !e->isListOpen();
}

// Types `text` over what a line edit holds, as the user does after selecting it.
inline void typeInto(QLineEdit* e, const QString& text) {
    QVERIFY(focusOn(e));
    e->selectAll();
    QTest::keyClicks(e, text);
}

// Clears a lookup with Esc, as the user does.
inline bool clearLookup(nav::TzeDBLookupEdit* e) {
    if (!focusOn(e->edit())) return false;
    if (e->isListOpen()) e->closeList();
    QTest::keyClick(e->edit(), Qt::Key_Escape);
    return true;
}

// The data-set model under a grid's model (itself, or the source of a proxy).
inline nav::DataSetModel* gridModel(QTableView* grid) {
    auto* proxy = qobject_cast<QAbstractProxyModel*>(grid->model());
    return qobject_cast<nav::DataSetModel*>(proxy ? proxy->sourceModel() : grid->model());
}

// The text of a cell of a grid, by the field it shows.
inline QString cell(QTableView* grid, int row, const std::string& field) {
    return grid->model()->index(row, gridModel(grid)->columnOf(field)).data().toString();
}

}  // namespace test
