// Small pieces the two voucher windows build their forms with.
#pragma once

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <initializer_list>

#include "core/dataset.h"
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

}  // namespace nav
