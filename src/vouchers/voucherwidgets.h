// Small pieces the two voucher windows build their forms with.
#pragma once

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <functional>
#include <initializer_list>

#include "core/dataset.h"
#include "data/ui.h"
#include "directories/directoryfilter.h"
#include "shell/guard.h"
#include "widgets/fieldlinks.h"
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

// The rows of a voucher list's panel "Filtres" bound to the frame's criteria: "N° :" (Enter
// moves to that voucher), "Date :" (BOF, EOF), the lookups on the frame's lists, and the
// incremental search on the supplier's invoice number.
struct VoucherFilter {
    QFrame* panel = nullptr;
    QFormLayout* form = nullptr;
    FieldLinks* links;
    DataSet& criteria;

    VoucherFilter(QWidget* listPage, FieldLinks* l, DataSet& c, Ui& ui, std::function<void(int64_t)> locate)
        : links(l), criteria(c) {
        panel = NewFilterPanel(listPage, form);
        auto* number = new TIntEditor(panel);
        number->setObjectName("FilterNumber");
        number->setDisplayZero(false);
        QObject::connect(number, &QLineEdit::returnPressed, panel, [number, locate, &ui] {
            if (number->text().trimmed().isEmpty()) return;
            runGuarded([&] { locate(number->AsInteger()); }, ui);
        });
        form->addRow("N° :", number);
        auto* bof = NewDateEdit(panel, "FilterBOF", false);
        auto* eof = NewDateEdit(panel, "FilterEOF", false);
        links->bind(bof, criteria, "BOF");
        links->bind(eof, criteria, "EOF");
        form->addRow("Date :", VoucherRow(panel, {bof, eof}));
    }
    // A lookup of `list` bound to a criterion (no value: no restriction).
    TzeDBLookupEdit* lookup(const char* name, const char* criterion, DataSet& list, const char* display, const char* index) {
        auto* e = NewVoucherLookup(panel, name, list, "CODE", display, index);
        e->setEmptyValue("");
        links->bind(e, criteria, criterion);
        return e;
    }
    // A row of a code lookup and a name lookup on one criterion.
    void addPair(const char* caption, const char* criterion, DataSet& list, const char* codeName, const char* nameName,
                 const char* code, const char* name) {
        form->addRow(caption, VoucherRow(panel, {lookup(codeName, criterion, list, code, code),
                                                 lookup(nameName, criterion, list, name, name)}));
    }
    // "Facture :": the list ordered by `searchIndex` while it is searched, by `listIndex` after.
    void addInvoiceSearch(DataSet& vouchers, const char* searchIndex, const char* listIndex) {
        auto* invoice = new QLineEdit(panel);
        invoice->setObjectName("FilterInvoice");
        QObject::connect(invoice, &QLineEdit::textEdited, panel, [&vouchers, searchIndex](const QString& t) {
            vouchers.setIndexName(searchIndex);
            if (!t.isEmpty()) vouchers.locatePrefix("FACTURE", t.toStdString());
        });
        QObject::connect(invoice, &QLineEdit::editingFinished, panel,
                         [&vouchers, listIndex] { vouchers.setIndexName(listIndex); });
        form->addRow("Facture :", invoice);
    }
};

}  // namespace nav
