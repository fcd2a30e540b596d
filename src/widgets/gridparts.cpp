/*
 * Helpers that put a DataSetModel into QTableView grids. FollowCurrentRow and EntryGridKeys keep
 * the grid's current row and the data set's record in step both ways, using model row numbers as
 * record numbers. IconColumns and ColouredColumns are pass-through proxies that swap a column's
 * text for an icon, or add a background, computed from the raw field value. GroupedHeader draws
 * captions spanning column groups above the titles, and GridCellSearch opens a TRecherche editor
 * over the current cell when a printable key is typed. EntryGridKeys makes Enter walk across cells
 * and rows, posting a row when leaving it and appending past the end.
 */
#include "widgets/gridparts.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <stdexcept>
#include <QTableView>

#include "data/datasetmodel.h"
#include "shell/guard.h"
#include "widgets/recherche.h"

namespace nav {

// The shown proxy must keep the model's rows, as row numbers are passed straight to moveTo and
// selectRow.
void FollowCurrentRow(QTableView* grid, DataSetModel* model, QAbstractItemModel* shown) {
    grid->setModel(shown ? shown : model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(model, &DataSetModel::currentRowChanged, grid, [grid](int row) {
        // Guards against a notice for a row the view does not have.
        if (row >= 0 && row < grid->model()->rowCount()) grid->selectRow(row);
    });
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [model](const QModelIndex& i) {
                         DataSet* ds = model->dataSet();
                         // A record in edit is not left by clicking another row: the data set
                         // stays and only the selection moves.
                         if (ds && i.isValid() && i.row() != ds->recNo() && !ds->editing()) ds->moveTo(i.row());
                     });
}

IconColumns::IconColumns(DataSetModel* source, QObject* parent) : QIdentityProxyModel(parent), source_(source) {
    setSourceModel(source);
}

void IconColumns::setIcon(const std::string& field, std::function<bool(const Value&)> when, QIcon icon) {
    const int column = source_->columnOf(field);
    // An unknown field is ignored; a later rule for the same column replaces the earlier one.
    if (column >= 0) rules_[column] = Rule{std::move(when), std::move(icon)};
}

QVariant IconColumns::data(const QModelIndex& index, int role) const {
    auto it = rules_.find(index.column());
    if (it == rules_.end() || !index.isValid()) return QIdentityProxyModel::data(index, role);
    // A rule's column shows no text at all; the icon appears only when the rule holds for the raw
    // value.
    if (role == Qt::DisplayRole) return {};
    if (role == Qt::DecorationRole) {
        DataSet* ds = source_->dataSet();
        const int fi = source_->fieldIndex(index.column());
        // Rows past the record count get no icon, whatever the view asks for.
        if (!ds || fi < 0 || index.row() >= ds->recordCount()) return {};
        if (it->second.when(ds->valueAt(index.row(), fi))) return it->second.icon;
        return {};
    }
    return QIdentityProxyModel::data(index, role);
}

ColouredColumns::ColouredColumns(DataSetModel* source, QObject* parent) : QIdentityProxyModel(parent), source_(source) {
    setSourceModel(source);
}

void ColouredColumns::setColour(const std::string& field, std::function<QColor(const Value&)> colour) {
    const int column = source_->columnOf(field);
    if (column >= 0) rules_[column] = std::move(colour);
}

QVariant ColouredColumns::data(const QModelIndex& index, int role) const {
    if (role == Qt::BackgroundRole && index.isValid()) {
        auto it = rules_.find(index.column());
        DataSet* ds = source_->dataSet();
        const int fi = source_->fieldIndex(index.column());
        if (it != rules_.end() && ds && fi >= 0 && index.row() < ds->recordCount()) {
            const QColor c = it->second(ds->valueAt(index.row(), fi));
            // A colour function returning an invalid QColor leaves the source's own background.
            if (c.isValid()) return c;
        }
    }
    return QIdentityProxyModel::data(index, role);
}

GroupedHeader::GroupedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

void GroupedHeader::addGroup(int first, int count, const QString& caption) {
    groups_.push_back({first, count, caption});
    viewport()->update();
}

QString GroupedHeader::groupOf(int logical) const {
    for (const Group& g : groups_)
        if (logical >= g.first && logical < g.first + g.count) return g.caption;
    return {};
}

QSize GroupedHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // Any group doubles the height: captions above, titles below.
    if (!groups_.empty()) s.setHeight(s.height() * 2);
    return s;
}

void GroupedHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    if (groups_.empty()) {
        QHeaderView::paintSection(painter, rect, logical);
        return;
    }
    const int half = rect.height() / 2;
    const Group* group = nullptr;
    for (const Group& g : groups_)
        if (logical >= g.first && logical < g.first + g.count) group = &g;
    // The title in the lower half (the whole height for a column outside the groups).
    const QRect lower = group ? QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half) : rect;
    painter->save();
    QHeaderView::paintSection(painter, lower, logical);
    painter->restore();
    if (!group) return;
    // The group's caption over all its visible columns, drawn with each of them.
    int left = sectionViewportPosition(group->first), right = left;
    for (int i = group->first; i < group->first + group->count; ++i)
        if (!isSectionHidden(i)) right = std::max(right, sectionViewportPosition(i) + sectionSize(i));
    const QRect top(left, rect.top(), right - left, half);
    painter->save();
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), half));
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = top;
    opt.text = group->caption;
    opt.textAlignment = Qt::AlignCenter;
    opt.section = logical;
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

GridCellSearch::GridCellSearch(QTableView* grid, DataSetModel* model,
                               std::function<std::string(const std::string& field)> indexOf)
    : QObject(grid), grid_(grid), model_(model), indexOf_(std::move(indexOf)) {
    // A child of the viewport so cell rectangles place it directly; hidden until a key starts a
    // search.
    edit_ = new TRecherche(grid->viewport());
    edit_->setObjectName("CellSearch");
    edit_->setDataSet(model->dataSet());
    edit_->hide();
    edit_->installEventFilter(this);
}

bool GridCellSearch::start(QKeyEvent* e) {
    const bool typing = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !e->text().isEmpty() &&
                        e->text().at(0).isPrint();
    const QModelIndex i = grid_->currentIndex();
    const int fi = i.isValid() ? model_->fieldIndex(i.column()) : -1;
    // Only printable keys without Ctrl or Alt, on a cell mapped to a field, start a search;
    // otherwise the caller keeps the key.
    if (!typing || fi < 0) return false;
    const std::string field = model_->dataSet()->field(fi).name;
    edit_->setField(field);
    edit_->setIndexName(indexOf_(field));
    edit_->setGeometry(grid_->visualRect(i));
    edit_->show();
    edit_->setFocus();
    // Cleared before the key is resent, so the typed character becomes the first of the search
    // text.
    edit_->clear();
    QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
    QApplication::sendEvent(edit_, &copy);
    return true;
}

bool GridCellSearch::eventFilter(QObject* o, QEvent* e) {
    // Losing the focus hides the editor; the keys below give the focus back to the grid, which
    // hides it too.
    if (o == edit_ && e->type() == QEvent::FocusOut) edit_->hide();
    if (o == edit_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            grid_->setFocus();
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}

namespace {

// Enter in a cell's editor ends the edit there and then (the value written to the row) and
// moves on at once, instead of leaving the editor to close later.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    std::function<void()> onEnter;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The cell's Enter is the grid's, not the window's "next field".
        if (editor) editor->setProperty("ownKeys", true);
        return editor;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* editor = qobject_cast<QWidget*>(o);
        if (editor && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Committed and closed before onEnter, so the move works on the written value and
                // not on an open editor.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (onEnter) onEnter();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }
};

}  // namespace

EntryGridKeys::EntryGridKeys(QTableView* grid, DataSetModel* model, Ui& ui)
    : QObject(grid), grid_(grid), model_(model), ui_(ui) {
    grid->setModel(model);
    // Single cells are current, not whole rows, so Enter can walk across columns.
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->installEventFilter(this);
    connect(model, &DataSetModel::currentRowChanged, grid, [grid](int row) {
        const QModelIndex at = grid->currentIndex();
        // Moves only when the row differs, keeping the column; this stops the two connections from
        // feeding each other.
        if (row >= 0 && row < grid->model()->rowCount() && (!at.isValid() || at.row() != row))
            grid->setCurrentIndex(grid->model()->index(row, at.isValid() ? at.column() : 0));
    });
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid, [this](const QModelIndex& i) {
        DataSet* ds = model_->dataSet();
        // If posting throws, runGuarded shows the message and moveTo is not reached, so the set
        // stays on the row in error.
        if (!ds || !i.isValid() || i.row() == ds->recNo()) return;
        runGuarded(
            [ds, i] {
                ds->checkBrowseMode();  // leaving a row posts it
                ds->moveTo(i.row());
            },
            ui_);
    });
    auto* delegate = new EntryDelegate(grid);
    delegate->onEnter = [this] { runGuarded([this] { advance(); }, ui_); };
    grid->setItemDelegate(delegate);
    connect(model, &DataSetModel::editError, this, [this](const QString& message) {
        // The model's edit error is thrown inside runGuarded to be shown as any other refusal.
        runGuarded([message] { throw std::runtime_error(message.toStdString()); }, ui_);
    });
}

void EntryGridKeys::appendRow() {
    DataSet* ds = model_->dataSet();
    // Nothing on an inactive or read-only set.
    if (!ds || !ds->active() || ds->readOnly) return;
    ds->checkBrowseMode();
    ds->append();
    // The appended record's number becomes the grid row, first column.
    grid_->setCurrentIndex(grid_->model()->index(ds->recNo(), 0));
}

void EntryGridKeys::advance() {
    DataSet* ds = model_->dataSet();
    const QModelIndex at = grid_->currentIndex();
    if (!ds || !at.isValid()) return;
    // Within a row Enter only moves right; at the last column the row is posted and the next row's
    // first cell is taken, or a row appended. With 3 columns, cell (4, 2) moves to (5, 0), or
    // appends when row 4 is the last.
    if (at.column() + 1 < model_->columnCount()) {
        grid_->setCurrentIndex(at.sibling(at.row(), at.column() + 1));
        return;
    }
    ds->checkBrowseMode();
    if (at.row() + 1 < grid_->model()->rowCount())
        grid_->setCurrentIndex(grid_->model()->index(at.row() + 1, 0));
    else
        appendRow();
}

bool EntryGridKeys::eventFilter(QObject* o, QEvent* e) {
    if (o != grid_ || e->type() != QEvent::KeyPress)  // (an open cell editor has the keys itself)
        return QObject::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    // Keys with Ctrl, Alt or Shift are left to the grid.
    if (!plain) return false;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        runGuarded([this] { advance(); }, ui_);
        return true;
    }
    const int rows = grid_->model()->rowCount();
    // Insert, Down on the last row, or Down in an empty grid append a row.
    if (k->key() == Qt::Key_Insert || (k->key() == Qt::Key_Down && grid_->currentIndex().row() == rows - 1) ||
        (k->key() == Qt::Key_Down && rows == 0)) {
        runGuarded([this] { appendRow(); }, ui_);
        return true;
    }
    return false;
}

}  // namespace nav
