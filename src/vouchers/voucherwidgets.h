// Small pieces the two voucher windows build their forms with.
#pragma once

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <initializer_list>

#include "core/dataset.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"

namespace nav {

// A lookup on `list`: the value of `key`, shown by `display`, searched in the order `index`.
inline TzeDBLookupEdit* NewVoucherLookup(QWidget* parent, const char* name, DataSet& list, const char* key,
                                         const char* display, const char* index) {
    auto* e = new TzeDBLookupEdit(parent);
    e->setObjectName(name);
    e->setLookupSource(&list);
    e->setLookupField(key);
    e->setLookupDisplay(display);
    e->setIndexName(index);
    return e;
}

// A column of a lookup's drop-down list.
inline LookupColumn NewLookupColumn(const char* field, int width) {
    LookupColumn c;
    c.FieldName = field;
    c.Width = width;
    return c;
}

inline QLineEdit* NewVoucherEdit(QWidget* parent, const char* name, bool readOnly = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

// The widgets side by side in one row of a form; edits and lookups share the width.
inline QWidget* VoucherRow(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget(parent);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        w->setParent(box);
        h->addWidget(w, qobject_cast<QToolButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w) ? 0 : 1);
    }
    return box;
}

// The number box of a voucher: Enter is its own (the window filters its keys through `keys`).
inline TIntEditor* NewNumberBox(QWidget* parent, QObject* keys, const QString& hint) {
    auto* n = new TIntEditor(parent);
    n->setObjectName("Numero");
    n->setDisplayZero(false);
    n->setProperty("ownKeys", true);
    n->setToolTip(hint);
    n->installEventFilter(keys);
    return n;
}

// The panel "Filtres" over a list, hidden, with its close button; the window adds its rows to
// `form`.
inline QFrame* NewFilterPanel(QWidget* list, QFormLayout*& form) {
    auto* panel = new QFrame(list);
    panel->setObjectName("Filtres");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    form = new QFormLayout(panel);
    auto* close = new QToolButton(panel);
    close->setText("x");
    QObject::connect(close, &QToolButton::clicked, panel, &QWidget::hide);
    form->addRow(new QLabel("Filtres", panel), close);
    panel->move(30, 30);
    panel->hide();
    return panel;
}

// The Filter command: the panel shows or hides (on the list page only).
inline void ToggleFilterPanel(QFrame* panel, bool onListPage) {
    if (!onListPage) return;
    panel->setVisible(!panel->isVisible());
    if (panel->isVisible()) {
        panel->adjustSize();
        panel->raise();
    }
}

}  // namespace nav
