/*
 * Builds the widgets the directory windows share. The filter panel's date edits and lookups are
 * bound through FieldLinks to the criteria row Codes of a TDirectoryCriteria frame, so they write
 * their criteria through the links. The number box is not bound: the event filter catches its
 * Enter and locates a directory. boundDates has to run whenever the fiscal year shown changes, so
 * that the pickers accept only that year's days. Free helpers set up the directory grid with its
 * export icon and run the list-page commands.
 */
#include "directories/directoryfilter.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/helpers.h"
#include "data/datasetmodel.h"
#include "data/dm.h"
#include "directories/directories_data.h"
#include "shell/guard.h"
#include "shell/navigator.h"
#include "widgets/gridparts.h"
#include "widgets/fieldlinks.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"

namespace nav {

void ToggleFilterPanel(QFrame* panel, bool onListPage) {
    // Away from the list page the panel keeps whatever state it already had.
    if (!onListPage) return;
    panel->setVisible(!panel->isVisible());
    if (panel->isVisible()) {
        // It is sized and raised only when shown, so it is drawn above its sibling widgets.
        panel->adjustSize();
        panel->raise();
    }
}

bool ListPageCommand(int cmd, QStackedWidget* pages, QWidget* listPage, QWidget* grid, QFrame* filter,
                     const std::function<void()>& print) {
    switch (cmd) {
        // Search switches pages before it moves the focus, so the grid is already the visible page
        // when it takes the focus.
        case dxSearch:
            pages->setCurrentWidget(listPage);
            grid->setFocus();
            return true;
        case dxFilter: ToggleFilterPanel(filter, pages->currentWidget() == listPage); return true;
        case dxPrint: print(); return true;
        default: return false;
    }
}

QIcon ExportIcon() {
    // The icon is drawn at run time: a transparent 16×16 pixmap holding a blue rounded square with
    // a bold white E.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0, 110, 190));
    g.setPen(Qt::NoPen);
    g.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    g.setPen(Qt::white);
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(11);
    g.setFont(f);
    g.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, "E");
    return QIcon(p);
}

DataSetModel* SetUpDirectoryGrid(QTableView* grid, TDirectoryCriteria& data) {
    auto* model = new DataSetModel(&data.Parent, grid);
    // IconColumns sits between the model and the view and shows the export icon where EXPORT holds
    // 1.
    auto* shown = new IconColumns(model, grid);
    shown->setIcon("EXPORT", [](const Value& v) { return v.toInt() == 1; }, ExportIcon());
    FollowCurrentRow(grid, model, shown);
    // A frame without an EXPORT column gets -1 here and keeps the default width.
    const int exportColumn = model->columnOf("EXPORT");
    if (exportColumn >= 0) grid->setColumnWidth(exportColumn, 24);
    return model;
}

QDateEdit* NewDateEdit(QWidget* parent, const char* objectName, bool nullable) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(objectName);
    d->setCalendarPopup(true);
    d->setDisplayFormat("dd/MM/yyyy");
    // A nullable edit uses its minimum date, 1 January 1900, as the null value, and the special
    // value text shows that date as a blank.
    if (nullable) {
        d->setMinimumDate(QDate(1900, 1, 1));
        d->setSpecialValueText(" ");
    }
    return d;
}

DirectoryFilterPanel::DirectoryFilterPanel(TDirectoryCriteria& data, QWidget* parent) : QFrame(parent), data_(data) {
    setObjectName("Filtres");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 4, 6, 6);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel("<b>Filtres</b>", this);
    head->addWidget(title, 1);
    close_ = new QToolButton(this);
    close_->setObjectName("CloseFilter");
    close_->setText("x");
    close_->setToolTip("Fermer");
    head->addWidget(close_);
    v->addLayout(head);
    form_ = new QFormLayout;
    v->addLayout(form_);
    links_ = new FieldLinks(this);

    number_ = new TIntEditor(this);
    number_->setObjectName("FindNumber");
    number_->setDisplayZero(false);
    // Enter in this box is taken by this panel's eventFilter, which locates the typed number.
    number_->setProperty("ownKeys", true);
    number_->installEventFilter(this);
    addRow("N° :", number_);
    bof_ = NewDateEdit(this, "BOF", false);
    eof_ = NewDateEdit(this, "EOF", false);
    links_->bind(bof_, data_.Codes, "BOF");
    links_->bind(eof_, data_.Codes, "EOF");
    addRow("Date :", bof_, eof_);
    // The port appears twice, by reference and by name, and both lookups bind the same PORT
    // criterion.
    portCode_ = lookup("FilterPortRef", "PORT", data_.Ports, "CODE", "REF", "REF");
    portName_ = lookup("FilterPortName", "PORT", data_.Ports, "CODE", "PORT", "PORT");
    addRow("Port :", portCode_, portName_);
    // Unlike the port lookups, the nature lookup passes an empty index name.
    nature_ = lookup("FilterNature", "EXPORT", data_.ExportKinds, "CODE", "LABEL", "");
    addRow("Nature :", nature_);
}

void DirectoryFilterPanel::addRow(const QString& caption, QWidget* first, QWidget* second) {
    if (!second) {
        form_->addRow(caption, first);
        return;
    }
    auto* box = new QWidget(this);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    // Reparenting both widgets into one box keeps the pair on a single form row, with the first
    // getting one share of the width and the second two.
    first->setParent(box);
    second->setParent(box);
    h->addWidget(first, 1);
    h->addWidget(second, 2);
    form_->addRow(caption, box);
}

TzeDBLookupEdit* DirectoryFilterPanel::lookup(const char* objectName, const std::string& criterion, DataSet& list,
                                              const char* key, const char* display, const char* index) {
    auto* e = new TzeDBLookupEdit(this);
    e->setObjectName(objectName);
    e->setLookupSource(&list);
    e->setLookupField(key);
    e->setLookupDisplay(display);
    e->setIndexName(index);
    links_->bind(e, data_.Codes, criterion);
    return e;
}

void DirectoryFilterPanel::boundDates() {
    // Both bounds come from the frame's Exercice, and the start also takes the folder's start
    // date.
    const Date first = FiscalYearStart(data_.Exercice, data_.dm().folderStart());
    const Date last = FiscalYearEnd(data_.Exercice);
    // The new bounds must not write a clamped date into the criteria: the criteria already
    // hold the year's first and last days, shown again afterwards.
    for (QDateEdit* d : {bof_, eof_}) {
        const QSignalBlocker quiet(d);
        d->setDateRange(QDate(first.year(), first.month(), first.dayOfMonth()),
                        QDate(last.year(), last.month(), last.dayOfMonth()));
    }
    // After the silent range change, refresh redraws every bound control from the criteria row.
    links_->refresh();
}

bool DirectoryFilterPanel::eventFilter(QObject* o, QEvent* e) {
    // Enter in the number box locates that number. runGuarded reports any failure to the host, and
    // the key is consumed either way.
    if (o == number_ && IsEnterPress(e)) {
        runGuarded([this] { data_.LocateNumero(number_->AsInteger()); }, data_.host());
        return true;
    }
    return QFrame::eventFilter(o, e);
}

}  // namespace nav
