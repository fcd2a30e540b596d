/*
 * Implements a field edit whose stored key is chosen from a second data set: data_ holds the
 * field, and list_ supplies the key and display fields. In lookup mode the edit shows the display
 * text of the list row whose key matches the field, typing locates and completes that text, and a
 * frameless drop-down table over list_ follows the list's current row. Enter or a click writes the
 * chosen key into the field under selfWrite_, so the widget's own observer callbacks ignore it.
 * Outside lookup mode the edit is plain text written on leaving. Focus events on the edit drive
 * entering and leaving, and both data sets are observed to refresh the text.
 */
#include "widgets/lookupedit.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "data/datasetmodel.h"
#include "widgets/controls.h"
#include "sqltools/criteria.h"

namespace nav {

// The drop-down's columns as configured: cell colour and alignment, title caption and colour.
class LookupColumnsModel : public QIdentityProxyModel {
public:
    // The appearance of one column. It is used only when configured is set; otherwise, or when a
    // colour is invalid, the source model's data and header pass through.
    struct Look {
        QColor color;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        QString title;
        QColor titleColor;
        Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        bool configured = false;
    };
    using QIdentityProxyModel::QIdentityProxyModel;
    std::vector<Look> looks;  // per column of the source model

    QVariant data(const QModelIndex& index, int role) const override {
        const Look* l = look(index.column());
        if (l && l->configured) {
            if (role == Qt::BackgroundRole && l->color.isValid()) return l->color;
            if (role == Qt::TextAlignmentRole) return QVariant(l->alignment);
        }
        return QIdentityProxyModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        const Look* l = o == Qt::Horizontal ? look(section) : nullptr;
        if (l && l->configured) {
            if (role == Qt::DisplayRole && !l->title.isEmpty()) return l->title;
            if (role == Qt::ForegroundRole && l->titleColor.isValid()) return l->titleColor;
            if (role == Qt::TextAlignmentRole) return QVariant(l->titleAlignment);
        }
        return QIdentityProxyModel::headerData(section, o, role);
    }

private:
    // A column outside looks gives null, so columns not yet laid out show the source model's
    // values.
    const Look* look(int c) const { return c >= 0 && c < int(looks.size()) ? &looks[size_t(c)] : nullptr; }
};

namespace {

QToolButton* smallButton(QWidget* parent, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
}

// Pressing only a modifier must not open the list.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

}  // namespace

TzeDBLookupEdit::TzeDBLookupEdit(QWidget* parent) : QWidget(parent) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    titleBtn_ = new QToolButton(this);
    titleBtn_->setFocusPolicy(Qt::NoFocus);
    titleBtn_->setFixedWidth(titleWidth_);
    titleBtn_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    titleBtn_->setAutoFillBackground(true);
    titleBtn_->hide();
    lay->addWidget(titleBtn_);

    edit_ = new QLineEdit(this);
    // The property goes to both the edit and the widget through setDropDownProperty, so style
    // sheets can react to an open list.
    edit_->setProperty("dropDownOpen", false);
    lay->addWidget(edit_, 1);
    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);

    dropBtn_ = smallButton(this, QString(), QString());
    dropBtn_->setArrowType(Qt::DownArrow);
    newBtn_ = smallButton(this, QStringLiteral("+"), QStringLiteral("Nouveau (F2)"));
    searchBtn_ = smallButton(this, QStringLiteral("…"), QStringLiteral("Rechercher (F3)"));
    clearBtn_ = smallButton(this, QStringLiteral("×"), QStringLiteral("Annuler (Esc. /Echap)"));
    for (QToolButton* b : {dropBtn_, newBtn_, searchBtn_, clearBtn_}) lay->addWidget(b);

    // The button takes no focus, so focus is moved to the edit first. That runs entering through
    // the event filter before the list opens.
    connect(dropBtn_, &QToolButton::clicked, this, [this] {
        edit_->setFocus(Qt::MouseFocusReason);
        if (isListOpen()) closeList();
        else guarded([this] { openList(); });
    });
    connect(newBtn_, &QToolButton::clicked, this, [this] {
        if (showNew_) emit newRequested();
    });
    connect(searchBtn_, &QToolButton::clicked, this, [this] {
        if (showSearch_) emit searchRequested();
    });
    connect(clearBtn_, &QToolButton::clicked, this, [this] { clearValue(); });
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& t) { textEdited(t); });
    edit_->installEventFilter(this);

    // The drop-down list: a window of its own that never takes the focus from the edit.
    auto* frame = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint);
    // A tool-tip window shown without activating leaves the focus in the edit, so keys keep
    // passing through the edit's filter while the list is open.
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->setFocusPolicy(Qt::NoFocus);
    frame->hide();
    popup_ = frame;
    auto* pl = new QVBoxLayout(frame);
    pl->setContentsMargins(0, 0, 0, 0);
    view_ = new QTableView(frame);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setVisible(false);
    view_->horizontalHeader()->setSectionsMovable(true);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    pl->addWidget(view_);
    // model_ shows list_ (set in setLookupSource); columnsModel_ adds the configured look on top
    // of it.
    model_ = new DataSetModel(nullptr, this);
    columnsModel_ = new LookupColumnsModel(this);
    columnsModel_->setSourceModel(model_);
    view_->setModel(columnsModel_);
    view_->viewport()->installEventFilter(this);
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& i) { listClicked(i); });
    // Moving the list's current row, by typing, arrows, the wheel or elsewhere, keeps the view's
    // selection on it.
    connect(model_, &DataSetModel::currentRowChanged, this, [this](int) { syncViewRow(); });
    // A reset can change the columns, so an open list is laid out again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (isListOpen()) layoutColumns();
        syncViewRow();
    });

    updateButtons();
}

TzeDBLookupEdit::~TzeDBLookupEdit() {
    // openList installs this application-wide filter; it is removed here in case the list is still
    // open.
    qApp->removeEventFilter(this);
    if (data_) data_->removeObserver(this);
    // A data set used as both source and list is registered once, so it is removed once.
    if (list_ && list_ != data_) list_->removeObserver(this);
}

// ---------------------------------------------------------------- properties

void TzeDBLookupEdit::setDataSource(DataSet* ds) {
    if (data_ == ds) return;
    // When the old source is also the list, it stays registered for the list's sake.
    if (data_ && data_ != list_) data_->removeObserver(this);
    data_ = ds;
    if (data_ && data_ != list_) data_->addObserver(this);
    showFieldLabel();
}

void TzeDBLookupEdit::setDataField(const std::string& f) {
    dataField_ = f;
    showFieldLabel();
}

void TzeDBLookupEdit::setLookupSource(DataSet* ds) {
    if (list_ == ds) return;
    if (list_ && list_ != data_) list_->removeObserver(this);
    list_ = ds;
    if (list_ && list_ != data_) list_->addObserver(this);
    model_->setDataSet(list_);
    showFieldLabel();
}

void TzeDBLookupEdit::setLookupDisplay(const std::string& f) {
    lookupDisplay_ = f;
    showFieldLabel();
}

void TzeDBLookupEdit::setLookupColumns(const std::vector<LookupColumn>& c) {
    columns_ = c;
    if (isListOpen()) {
        layoutColumns();
        placeList();
    }
}

void TzeDBLookupEdit::setShowGridHeader(bool on) {
    showGridHeader_ = on;
    view_->horizontalHeader()->setVisible(on);
}

void TzeDBLookupEdit::setEmptyValue(const std::string& v) {
    emptyValue_ = v;
    showFieldLabel();
}

void TzeDBLookupEdit::setDisplayEmpty(const QString& t) {
    displayEmpty_ = t;
    showFieldLabel();
}

void TzeDBLookupEdit::setShowNew(bool on) {
    showNew_ = on;
    updateButtons();
}

void TzeDBLookupEdit::setShowSearch(bool on) {
    showSearch_ = on;
    updateButtons();
}

void TzeDBLookupEdit::setShowTitle(bool on) {
    showTitle_ = on;
    updateButtons();
}

QString TzeDBLookupEdit::TitleCaption() const { return titleBtn_->text(); }
void TzeDBLookupEdit::setTitleCaption(const QString& c) { titleBtn_->setText(c); }

void TzeDBLookupEdit::setTitleWidth(int w) {
    titleWidth_ = w;
    titleBtn_->setFixedWidth(w);
}

void TzeDBLookupEdit::setTitleColor(const QColor& c) {
    titleColor_ = c;
    QPalette p = titleBtn_->palette();
    // An invalid colour falls back to the widget's window colour.
    p.setColor(QPalette::Button, c.isValid() ? c : palette().color(QPalette::Window));
    titleBtn_->setPalette(p);
}

void TzeDBLookupEdit::setLookupModeActive(bool on) {
    lookupMode_ = on;
    // Leaving lookup mode closes the list and shows the field's raw text.
    if (!on) closeList();
    updateButtons();
    showFieldLabel();
}

void TzeDBLookupEdit::setReadOnly(bool on) {
    readOnly_ = on;
    edit_->setReadOnly(on);
    if (on) closeList();
    updateButtons();
}

void TzeDBLookupEdit::updateButtons() {
    titleBtn_->setVisible(showTitle_);
    dropBtn_->setVisible(lookupMode_);
    clearBtn_->setVisible(lookupMode_);
    newBtn_->setVisible(showNew_);
    searchBtn_->setVisible(showSearch_);
    // Drop and clear are shown only in lookup mode, and are disabled while read-only.
    for (QToolButton* b : {dropBtn_, clearBtn_}) b->setEnabled(!readOnly_);
}

// ---------------------------------------------------------------- state

Field* TzeDBLookupEdit::dataFieldPtr() const {
    // Null when there is no data set, no field name, or no such field.
    return data_ && !dataField_.empty() ? data_->findField(dataField_) : nullptr;
}

bool TzeDBLookupEdit::fieldIsEmpty() const {
    Field* f = dataFieldPtr();
    // No field, an inactive set or no current record counts as empty, as does a null value or one
    // equal to emptyValue_. With emptyValue_ "0", a field holding "0" is empty.
    if (!f || !data_->active() || data_->recNo() < 0) return true;
    return f->isNull() || f->asString() == emptyValue_;
}

bool TzeDBLookupEdit::isLive() const {
    // Typing drives the list only when all of these hold: lookup mode, writable, focused, the
    // three field names set, both sets active and all three fields found.
    return lookupMode_ && !readOnly_ && edit_->hasFocus() && !lookupDisplay_.empty() && !lookupField_.empty() &&
           !dataField_.empty() && data_ && data_->active() && list_ && list_->active() &&
           list_->findField(lookupDisplay_) && list_->findField(lookupField_) && dataFieldPtr();
}

bool TzeDBLookupEdit::isListOpen() const { return popup_->isVisible(); }

QString TzeDBLookupEdit::currentLabel() const {
    if (!list_ || !list_->active() || list_->recNo() < 0) return {};
    Field* d = list_->findField(lookupDisplay_);
    return d ? QString::fromStdString(d->asString()) : QString();
}

QString TzeDBLookupEdit::labelForKey(const Value& key) const {
    // Gives displayEmpty_ for a null key, an unusable list, or a key with no row; findRow checks
    // that the row exists before lookup fetches the text.
    if (key.isNull() || !list_ || !list_->active()) return displayEmpty_;
    if (!list_->findField(lookupField_) || !list_->findField(lookupDisplay_)) return displayEmpty_;
    const int row = list_->findRow(lookupField_, key);
    return row < 0 ? displayEmpty_ : QString::fromStdString(list_->lookup(lookupField_, key, lookupDisplay_).toText());
}

void TzeDBLookupEdit::showFieldLabel() {
    Field* f = dataFieldPtr();
    if (!lookupMode_) {
        edit_->setText(f && data_->active() && data_->recNo() >= 0 ? QString::fromStdString(f->asString()) : QString());
        return;
    }
    // In lookup mode an empty field shows displayEmpty_ only without the focus.
    if (fieldIsEmpty()) {
        // With the focus the edit stays empty, ready for typing.
        edit_->setText(edit_->hasFocus() ? QString() : displayEmpty_);
        return;
    }
    edit_->setText(labelForKey(f->value()));
}

void TzeDBLookupEdit::setTextSelected(const QString& text, int selStart) { ShowSelectedFrom(edit_, text, selStart); }

void TzeDBLookupEdit::setDropDownProperty(bool open) {
    edit_->setProperty("dropDownOpen", open);
    setProperty("dropDownOpen", open);
}

void TzeDBLookupEdit::guarded(const std::function<void()>& f) { runGuarded(f, this); }

void TzeDBLookupEdit::makeIndexCurrent() { MakeIndexCurrent(list_, indexName_); }

void TzeDBLookupEdit::removeListFilter() {
    // wordFiltered_ is cleared even when the list is inactive, so a later call does nothing.
    if (!wordFiltered_ || !list_) return;
    wordFiltered_ = false;
    if (!list_->active()) return;
    // The filter the list had before the words comes back.
    list_->setFilterPredicate(nullptr);
    list_->setFilterText(ownerFilter_);
    list_->setFiltered(ownerFiltered_);
}

void TzeDBLookupEdit::writeField(const Value& v) {
    Field* f = dataFieldPtr();
    if (!f) return;
    // While selfWrite_ is set, dataSetChanged ignores the notices this write raises. The record
    // goes into edit mode first when needed.
    ScopedFlag self(selfWrite_);
    if (!data_->editing()) data_->edit();
    f->setValue(v);
}

// ---------------------------------------------------------------- the drop-down list

void TzeDBLookupEdit::layoutColumns() {
    // Lays out the open list. Every column is hidden, the chosen ones are shown in order with
    // their widths, and the popup is sized to their total plus the scroll bar and frame.
    if (!list_ || !list_->active()) return;
    QHeaderView* h = view_->horizontalHeader();
    const int n = model_->columnCount();
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
    columnsModel_->looks.assign(size_t(n), {});
    for (int c = 0; c < n; ++c) view_->setColumnHidden(c, true);

    struct Col {
        int column;
        int width;
    };
    std::vector<Col> shown;
    int offset = 0;  // widths of the columns before the label column
    bool labelSeen = false;
    const QColor editColor = edit_->palette().color(QPalette::Base);
    auto isLabel = [&](const std::string& name) {
        return QString::fromStdString(name).compare(QString::fromStdString(lookupDisplay_), Qt::CaseInsensitive) == 0;
    };
    if (columns_.empty()) {
        const int c = model_->columnOf(lookupDisplay_);
        if (c >= 0) {
            // Without configured columns, only the display column shows, as wide as the edit less
            // the scroll bar (at least 20).
            shown.push_back({c, std::max(20, edit_->width() - sbw)});
            auto& l = columnsModel_->looks[size_t(c)];
            l.configured = true;
            l.color = editColor;
        }
    } else {
        for (const LookupColumn& lc : columns_) {
            if (!lc.Visible) continue;
            const int c = model_->columnOf(lc.FieldName);
            if (c < 0) continue;
            auto& l = columnsModel_->looks[size_t(c)];
            l.configured = true;
            l.alignment = lc.Alignment;
            l.title = lc.Title;
            l.titleColor = lc.TitleColor;
            l.titleAlignment = lc.TitleAlignment;
            int w = lc.Width;
            if (isLabel(lc.FieldName)) {
                // The label column takes the edit's width, so it sits exactly under the edit.
                w = edit_->width();
                l.color = editColor;
                labelSeen = true;
            } else {
                l.color = lc.Color;
                // offset sums the visible columns before the label column. With A (60), the label,
                // then B (40), offset is 60, and placeList shifts the popup 60 pixels left.
                if (!labelSeen) offset += w;
            }
            shown.push_back({c, w});
        }
        // With no label column, the popup lines up with the edit's left edge.
        if (!labelSeen) offset = 0;
    }
    int total = 0;
    for (size_t k = 0; k < shown.size(); ++k) {
        const int c = shown[k].column;
        view_->setColumnHidden(c, false);
        // Moving each shown column to visual position k shows them in the configured order.
        h->moveSection(h->visualIndex(c), int(k));
        view_->setColumnWidth(c, shown[k].width);
        total += shown[k].width;
    }
    popup_->setProperty("labelOffset", offset);
    const int fw = view_->frameWidth();
    popup_->resize(total + sbw + 2 * fw, DropDownHeight);
}

void TzeDBLookupEdit::placeList() {
    const int offset = popup_->property("labelOffset").toInt();
    const int fw = view_->frameWidth();
    const QPoint below = edit_->mapToGlobal(QPoint(0, edit_->height()));
    const QPoint top = edit_->mapToGlobal(QPoint(0, 0));
    // labelOffset comes from layoutColumns, so the label column starts under the edit's left edge.
    int x = below.x() - offset - fw;
    int y = below.y();
    QScreen* screen = edit_->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // If the list would pass the bottom of the screen's available area, it opens above the edit.
    if (area.isValid() && y + DropDownHeight > area.bottom() + 1) y = top.y() - DropDownHeight;
    popup_->move(x, y);
}

void TzeDBLookupEdit::openList() {
    // Does nothing when already open, outside lookup mode, read-only, or with no active list.
    if (isListOpen() || !lookupMode_ || readOnly_ || !list_ || !list_->active()) return;
    layoutColumns();
    placeList();
    popup_->show();
    popup_->raise();
    syncViewRow();
    setDropDownProperty(true);
    // An application-wide filter lets a click anywhere else close the list.
    qApp->installEventFilter(this);
}

void TzeDBLookupEdit::closeList() {
    if (!popup_->isVisible()) return;
    popup_->hide();
    setDropDownProperty(false);
    qApp->removeEventFilter(this);
}

void TzeDBLookupEdit::syncViewRow() {
    if (!list_ || !list_->active() || !view_->model()) return;
    const int row = list_->recNo();
    if (row < 0 || row >= columnsModel_->rowCount()) {
        view_->clearSelection();
        return;
    }
    // The selection is made on the display column, or on column 0 when that field is not in the
    // model.
    int col = model_->columnOf(lookupDisplay_);
    if (col < 0) col = 0;
    const QModelIndex i = columnsModel_->index(row, col);
    view_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(i);
}

void TzeDBLookupEdit::moveList(int delta) {
    if (!list_ || !list_->active()) return;
    // makeIndexCurrent runs first, so the moves below follow indexName_'s order.
    makeIndexCurrent();
    const int n = list_->recordCount();
    if (n == 0) return;
    const int row = list_->recNo();
    // The target is clamped. With 5 records, row 4 and +1 the list stays on 4; with no row (-1)
    // and +1 it goes to 0.
    const int target = std::clamp(row + delta, 0, n - 1);
    if (target != row) list_->moveTo(target);
    // The edit shows the new row's label, all selected.
    setTextSelected(currentLabel(), 0);
}

void TzeDBLookupEdit::listClicked(const QModelIndex& index) {
    if (!index.isValid() || !list_) return;
    guarded([&] {
        if (list_->recNo() != index.row()) list_->moveTo(index.row());
        chooseCurrent();
    });
}

// ---------------------------------------------------------------- the algorithm

void TzeDBLookupEdit::entering() {
    // entered_ lets the filter ignore a focus-in that only returns to the window.
    entered_ = true;
    if (!lookupMode_) return;
    if (fieldIsEmpty()) {
        edit_->clear();
    } else if (list_ && list_->active() && list_->findField(lookupField_)) {
        // The list starts from the field's row, for Backspace and the arrows.
        guarded([this] {
            makeIndexCurrent();
            // The list starts on the field's key, so Backspace and the arrows work from the stored
            // choice.
            list_->locate(lookupField_, dataFieldPtr()->value());
        });
    }
    emit scrolled();
}

void TzeDBLookupEdit::leaving() {
    entered_ = false;
    closeList();
    if (!lookupMode_) {
        // A plain edit of the field: what was typed goes into it.
        Field* f = dataFieldPtr();
        // Only a modified text that differs from the field's is written, so passing through the
        // box leaves the record untouched.
        if (f && !readOnly_ && data_->active() && edit_->isModified() &&
            edit_->text() != QString::fromStdString(f->asString())) {
            guarded([&] {
                ScopedFlag self(selfWrite_);
                if (!data_->editing()) data_->edit();
                f->setAsText(edit_->text().toStdString());
            });
        }
        edit_->setModified(false);
        showFieldLabel();
        return;
    }
    guarded([this] { removeListFilter(); });
    showFieldLabel();
    emit scrolled();
}

void TzeDBLookupEdit::textEdited(const QString& text) {
    if (!isLive()) return;
    guarded([&] {
        // A leading "/" (when acceptSlash_) filters the list by words instead of locating a row.
        if (acceptSlash_ && text.startsWith(QLatin1Char('/'))) {
            if (!wordFiltered_) {
                // The owner's filter is saved only at the first "/", so later keystrokes do not
                // save the word filter as the owner's.
                ownerFilter_ = list_->filterText();
                ownerFiltered_ = list_->filtered();
            }
            wordFiltered_ = true;
            // The owner's filter text is combined only when that filter was on.
            ApplyWordsFilter(true, *list_, text.toStdString(), ownerFiltered_ ? ownerFilter_ : std::string(), lookupDisplay_);
            openList();
            syncViewRow();
            return;
        }
        removeListFilter();
        const int caret = edit_->cursorPosition();
        // Only the text before the caret is the prefix; the rest is the completion and is
        // selected.
        const QString typed = text.left(caret);
        const std::string p = typed.toStdString();
        makeIndexCurrent();
        const int before = list_->recNo();
        if (!list_->locate(lookupDisplay_, Value(p)) && !currentLabel().startsWith(typed, Qt::CaseInsensitive))
            list_->locate(lookupDisplay_, Value(p), LocateOptions{true, true});
        // Accepted: the full label shows with the part after the caret selected. Typing "Du" on
        // "Dupont" shows "Dupont" with "pont" selected.
        if (list_->recNo() >= 0 && currentLabel().startsWith(typed, Qt::CaseInsensitive)) {
            setTextSelected(currentLabel(), caret);
        } else {
            // The character just typed is refused: the list stays where it was.
            if (before >= 0 && list_->recNo() != before && before < list_->recordCount()) list_->moveTo(before);
            setTextSelected(currentLabel(), std::max(0, caret - 1));
        }
        syncViewRow();
    });
}

// True means the key is consumed and the edit does not get it.
bool TzeDBLookupEdit::keyPress(QKeyEvent* e) {
    const int key = e->key();
    const bool shortcutMods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Left && !shortcutMods) {
        // Left at the start moves to previous_; Right at the end, with nothing selected, moves to
        // next_.
        if (previous_ && CaretStart(edit_) == 0) {
            previous_->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Right && !shortcutMods) {
        if (next_ && !edit_->hasSelectedText() && edit_->cursorPosition() == edit_->text().size()) {
            next_->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    }
    const bool live = isLive();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter is consumed only to choose from an open list; otherwise it passes on to the
        // window.
        if (live && isListOpen()) {
            chooseCurrent();
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Escape) {
        // While live, Escape goes to clearValue, which closes an open list first and clears only
        // on a second press.
        if (live) {
            clearValue();
            return true;
        }
        if (isListOpen()) {
            closeList();
            return true;
        }
        return false;
    }
    if (!live) return false;
    switch (key) {
        case Qt::Key_F2:
            // F2 and F3 are consumed whether or not they emit; they emit only when something is
            // connected.
            if (showNew_ && isSignalConnected(QMetaMethod::fromSignal(&TzeDBLookupEdit::newRequested)))
                emit newRequested();
            return true;
        case Qt::Key_F3:
            if (showSearch_ && isSignalConnected(QMetaMethod::fromSignal(&TzeDBLookupEdit::searchRequested)))
                emit searchRequested();
            return true;
        case Qt::Key_Backspace: {
            if (acceptSlash_ && edit_->text().startsWith(QLatin1Char('/'))) return false;
            // Backspace changes no characters: the label stays and its selection starts one
            // character earlier. A selection from 3 in "Dupont" becomes one from 2.
            const int from = std::max(0, CaretStart(edit_) - 1);
            setTextSelected(currentLabel(), from);
            guarded([this] { openList(); });
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
            guarded([&] {
                openList();
                moveList(key == Qt::Key_Up ? -1 : 1);
            });
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return false;
        default:
            if (isModifierKey(key) || shortcutMods) return false;
            // Other keys open the list but return false, so the edit still types the character and
            // textEdited runs.
            guarded([this] { openList(); });
            return false;
    }
}

void TzeDBLookupEdit::chooseCurrent() {
    // Writes the list's current key into the field. With no row or a null key, emptyValue_ is
    // written as text instead.
    if (readOnly_ || !data_ || !list_ || !dataFieldPtr()) return;
    bool fire = false;
    QString label;
    bool ok = true;
    runGuarded(
        [&] {
            // ok is cleared before the work, so a thrown error leaves it false and the field's own
            // label is restored below.
            ok = false;
            Field* f = dataFieldPtr();
            Field* k = list_->active() ? list_->findField(lookupField_) : nullptr;
            if (!k || list_->recNo() < 0 || k->isNull()) {
                ScopedFlag self(selfWrite_);
                if (!data_->editing()) data_->edit();
                f->setAsText(emptyValue_);
                fire = true;
                label = list_->active() && list_->recNo() >= 0 ? currentLabel() : displayEmpty_;
            } else {
                const Value key = k->value();
                // The field is written only when it is null or holds another key, so choosing the
                // same row raises no change signals.
                if (f->isNull() || compareValues(f->value(), key) != 0) {
                    writeField(key);
                    fire = true;
                }
                label = currentLabel();
            }
            ok = true;
        },
        this);
    if (ok) edit_->setText(label);
    else showFieldLabel();
    closeList();
    // The signals come after the list closes and the text is set.
    if (fire) {
        emit changed();
        emit lookupValueChanged();
    }
}

void TzeDBLookupEdit::clearValue() {
    // With the list open, Escape or the clear button only closes it; the next press clears.
    if (isListOpen()) {
        closeList();
        return;
    }
    guarded([this] {
        removeListFilter();
        Field* f = dataFieldPtr();
        if (escapeClear_) {
            if (f && !readOnly_ && data_->active()) {
                const bool already = !f->isNull() && f->asString() == emptyValue_;
                // Null already counts as cleared when emptyValue_ is empty, so no write happens
                // then.
                const bool nullEmpty = emptyValue_.empty() && f->isNull();
                if (!already && !nullEmpty) {
                    ScopedFlag self(selfWrite_);
                    if (!data_->editing()) data_->edit();
                    f->setAsText(emptyValue_);
                }
            }
            edit_->setText(displayEmpty_);
        } else {
            QString t;
            if (f && !fieldIsEmpty()) {
                t = labelForKey(f->value());
                // The label of the stored key is restored, blank instead of displayEmpty_.
                if (t == displayEmpty_) t.clear();
            }
            edit_->setText(t);
        }
    });
    emit scrolled();
}

// ---------------------------------------------------------------- events

bool TzeDBLookupEdit::eventFilter(QObject* o, QEvent* e) {
    if (o == edit_) {
        switch (e->type()) {
            case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent*>(e));
            case QEvent::FocusIn: {
                const auto r = static_cast<QFocusEvent*>(e)->reason();
                // Coming back to the window is not entering again.
                if (r != Qt::PopupFocusReason && !(r == Qt::ActiveWindowFocusReason && entered_)) entering();
                break;
            }
            case QEvent::FocusOut: {
                const auto r = static_cast<QFocusEvent*>(e)->reason();
                if (r == Qt::PopupFocusReason) break;
                // Losing the window closes the list without leaving, so nothing is written.
                if (r == Qt::ActiveWindowFocusReason) closeList();
                else if (entered_) leaving();  // once, however many focus-out events come
                break;
            }
            default: break;
        }
        return QWidget::eventFilter(o, e);
    }
    // The wheel over the list steps the current row instead of scrolling; the event is always
    // consumed.
    if (o == view_->viewport() && e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        const int dy = w->angleDelta().y();
        if (dy != 0 && list_ && list_->active()) {
            guarded([&] { moveList(dy > 0 ? -1 : 1); });
            emit scrolled();
        }
        return true;
    }
    // Mouse presses reach this only through the application filter installed while the list is
    // open.
    if (e->type() == QEvent::MouseButtonPress && isListOpen() && o->isWidgetType()) {
        // A click outside the edit and its list closes the list and restores the field's label.
        auto* w = static_cast<QWidget*>(o);
        const bool inside = w == this || isAncestorOf(w) || w == popup_ || popup_->isAncestorOf(w);
        if (!inside) {
            closeList();
            if (lookupMode_) showFieldLabel();
        }
    }
    return QWidget::eventFilter(o, e);
}

void TzeDBLookupEdit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (isListOpen()) {
        layoutColumns();
        placeList();
    }
}

void TzeDBLookupEdit::hideEvent(QHideEvent* e) {
    // The popup is a separate window, so it must be hidden with the widget.
    closeList();
    QWidget::hideEvent(e);
}

// ---------------------------------------------------------------- data sets

void TzeDBLookupEdit::dataSetChanged(DataSet& ds, DataChange change, int row) {
    // Notices raised by the widget's own writes are ignored through selfWrite_.
    if (&ds == data_ && !selfWrite_) {
        // The record moved or changed from elsewhere.
        const bool current = change == DataChange::Reset || change == DataChange::Scrolled ||
                             change == DataChange::StateChanged ||
                             (change == DataChange::RowChanged && row == data_->recNo());
        if (current) showFieldLabel();
    }
    // A reset of the list refreshes the label only without the focus, so typing in progress is not
    // overwritten.
    if (&ds == list_ && change == DataChange::Reset && !edit_->hasFocus()) showFieldLabel();
}

void TzeDBLookupEdit::dataSetDestroyed(DataSet& ds) {
    // The pointers are dropped without removeObserver, since the set itself is going away.
    if (&ds == list_) {
        closeList();
        list_ = nullptr;
        wordFiltered_ = false;
    }
    if (&ds == data_) data_ = nullptr;
}

}  // namespace nav
