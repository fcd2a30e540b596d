/*
 * Builds item trees from a flat data set. FillTree makes one item per record, labelled by the
 * label field and tagged with its row, then hangs each item under the item whose key equals its
 * parent value. TzeDBTreeView shows a whole data set this way as its observer: it rebuilds on most
 * changes and keeps the current item and the current record in step, with syncing_ stopping its
 * own selection changes from moving the data set. TzeTreePicker is a read-only edit with clear and
 * drop buttons; its popup tree is filled from the list each time it opens. Choosing an item writes
 * the item's key into the bound field, or into own_ when nothing is bound, and the edit shows the
 * list's label for the current value.
 */
#include "widgets/dbtree.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "shell/guard.h"

namespace nav {

namespace {

// Each item keeps its record's row under this role, so a chosen item leads back to its record.
constexpr int kRowRole = Qt::UserRole + 1;

// isAncestor walks up from `of`, itself included, and is true when candidate is on that path;
// hanging candidate under `of` would then make a cycle.
bool isAncestor(const QTreeWidgetItem* candidate, const QTreeWidgetItem* of) {
    for (const QTreeWidgetItem* p = of; p; p = p->parent())
        if (p == candidate) return true;
    return false;
}

}  // namespace

std::vector<QTreeWidgetItem*> FillTree(QTreeWidget* tree, DataSet& ds, const TreeShape& shape) {
    tree->clear();
    std::vector<QTreeWidgetItem*> items;
    if (!ds.active()) return items;
    const int key = ds.fieldByName(shape.keyField).index();
    const int parent = ds.fieldByName(shape.parentField).index();
    const int label = ds.fieldByName(shape.labelField).index();
    const int n = ds.recordCount();
    const int inserting = ds.state() == DataSetState::Insert ? ds.recNo() : -1;
    std::map<std::string, QTreeWidgetItem*> byKey;
    // Items are stored in row order, so items[row] is that record's item; callers index the result
    // by row.
    items.reserve(size_t(n));
    for (int row = 0; row < n; ++row) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromStdString(ds.valueAt(row, label).toText()));
        item->setData(0, kRowRole, row);
        items.push_back(item);
        // The record being inserted carries a provisional key: it names no parent.
        const Value& k = ds.valueAt(row, key);
        // With duplicate keys emplace keeps the first record, which then takes every child naming
        // that key; a record with a null key is never a parent.
        if (row != inserting && !k.isNull()) byKey.emplace(k.toText(), item);
    }
    for (int row = 0; row < n; ++row) {
        QTreeWidgetItem* item = items[size_t(row)];
        const Value& p = ds.valueAt(row, parent);
        QTreeWidgetItem* above = nullptr;
        // A null parent, a parent equal to rootValue, or a parent matching no key leaves the item
        // at the top. Keys and parents are matched by their text.
        if (!p.isNull() && compareValues(p, shape.rootValue) != 0) {
            auto it = byKey.find(p.toText());
            // Example: A names B as parent and B names A. A is handled first and goes under B; B
            // would then go under A, its own child, so it stays at the top with A below it.
            if (it != byKey.end() && !isAncestor(item, it->second)) above = it->second;
        }
        // Parents are attached before their children only by chance: a node waits at the top
        // until it is moved under its parent.
        if (above) above->addChild(item);
        else tree->addTopLevelItem(item);
    }
    tree->expandAll();
    return items;
}

// ---------------------------------------------------------------- TzeDBTreeView

TzeDBTreeView::TzeDBTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Selection changes made by the tree itself (syncing_), or made with no active data set,
        // do not move the records.
        if (syncing_ || !item || !ds_ || !ds_->active()) return;
        const int row = item->data(0, kRowRole).toInt();
        if (row == ds_->recNo()) return;
        // When the move is refused, or the data set ends on another record, the selection goes
        // back to the current record.
        if (!runGuarded([&] { ds_->moveTo(row); }, ui_, this) || ds_->recNo() != row) selectCurrent();
    });
}

TzeDBTreeView::~TzeDBTreeView() {
    // The view stops observing, so the data set no longer calls it once it is gone.
    if (ds_) ds_->removeObserver(this);
}

void TzeDBTreeView::setDataSet(DataSet* ds, const TreeShape& shape) {
    if (ds_) ds_->removeObserver(this);
    ds_ = ds;
    shape_ = shape;
    if (ds_) ds_->addObserver(this);
    rebuild();
}

QTreeWidgetItem* TzeDBTreeView::itemOfRow(int row) const {
    // Rows outside the items give null, for example recNo -1 with no current record.
    return row >= 0 && row < int(items_.size()) ? items_[size_t(row)] : nullptr;
}

void TzeDBTreeView::rebuild() {
    // Clearing and refilling changes the current item, which would otherwise move the data set.
    syncing_ = true;
    items_.clear();
    if (ds_) items_ = FillTree(this, *ds_, shape_);
    else clear();
    syncing_ = false;
    selectCurrent();
}

void TzeDBTreeView::selectCurrent() {
    if (!ds_) return;
    syncing_ = true;
    // Without a current record, the selection is left as the rebuild set it.
    if (QTreeWidgetItem* item = itemOfRow(ds_->recNo())) {
        setCurrentItem(item);
        scrollToItem(item);
    }
    syncing_ = false;
}

void TzeDBTreeView::dataSetChanged(DataSet&, DataChange change, int) {
    switch (change) {
        case DataChange::Scrolled: selectCurrent(); break;
        case DataChange::RowAboutToBeInserted:
        // These notices need no work; the inserted or removed notice that follows reaches the
        // default branch and rebuilds.
        case DataChange::RowAboutToBeRemoved: break;
        case DataChange::RowChanged:
            // Typing in a label shows at once; the tree is rebuilt when the record is posted.
            if (QTreeWidgetItem* item = itemOfRow(ds_->recNo()); item && ds_->editing()) {
                syncing_ = true;
                item->setText(0, QString::fromStdString(ds_->fieldByName(shape_.labelField).asString()));
                syncing_ = false;
                break;
            }
            rebuild();
            break;
        // Any other change, such as a reset, rebuilds.
        default: rebuild(); break;
    }
}

void TzeDBTreeView::dataSetDestroyed(DataSet& ds) {
    // Only the shown data set matters. items_ is emptied because clear() deletes the items it
    // points to.
    if (&ds != ds_) return;
    ds_ = nullptr;
    items_.clear();
    clear();
}

// ---------------------------------------------------------------- TzeTreePicker

TzeTreePicker::TzeTreePicker(QWidget* parent) : QWidget(parent) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    edit_ = new QLineEdit(this);
    // The text is never typed: a value is only chosen in the tree or cleared.
    edit_->setReadOnly(true);
    edit_->installEventFilter(this);
    lay->addWidget(edit_, 1);
    clear_ = new QToolButton(this);
    clear_->setText(QStringLiteral("×"));
    clear_->setToolTip(QStringLiteral("Annuler (Esc. /Echap)"));
    // The buttons take no focus, so the keys stay in the edit and go through its filter.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setAutoRaise(true);
    lay->addWidget(clear_);
    drop_ = new QToolButton(this);
    drop_->setArrowType(Qt::DownArrow);
    drop_->setFocusPolicy(Qt::NoFocus);
    drop_->setAutoRaise(true);
    lay->addWidget(drop_);
    setFocusProxy(edit_);
    // As a Qt::Popup the tree closes when the user clicks outside it.
    popup_ = new QWidget(this, Qt::Popup);
    auto* pl = new QVBoxLayout(popup_);
    pl->setContentsMargins(1, 1, 1, 1);
    tree_ = new QTreeWidget(popup_);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->installEventFilter(this);
    pl->addWidget(tree_);
    connect(drop_, &QToolButton::clicked, this, [this] { isTreeOpen() ? closeTree() : openTree(); });
    connect(clear_, &QToolButton::clicked, this, [this] {
        runGuarded([this] { clear(); }, ui_, this);
    });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // The key is read from the list at the activated row; a list that is missing or inactive
        // gives a null key.
        const int row = item->data(0, kRowRole).toInt();
        const Value key = list_ && list_->active() ? list_->valueAt(row, list_->fieldByName(shape_.keyField).index())
                                                   : Value();
        closeTree();
        runGuarded([&] { choose(key); }, ui_, this);
    });
    // A single click chooses, just as activation does.
    connect(tree_, &QTreeWidget::itemClicked, tree_, &QTreeWidget::itemActivated);
}

TzeTreePicker::~TzeTreePicker() {
    if (data_) data_->removeObserver(this);
    // The list is skipped when it is also the data source, whose observer was removed just above.
    if (list_ && list_ != data_) list_->removeObserver(this);
}

void TzeTreePicker::setDataSource(DataSet* ds) {
    if (data_ == ds) return;
    // A data source that is also the list stays observed for the list's sake; setList does the
    // same the other way round.
    if (data_ && data_ != list_) data_->removeObserver(this);
    data_ = ds;
    if (data_) data_->addObserver(this);
    showValue();
}

void TzeTreePicker::setDataField(const std::string& f) {
    field_ = f;
    showValue();
}

void TzeTreePicker::setList(DataSet* list, const TreeShape& shape) {
    if (list_ && list_ != data_) list_->removeObserver(this);
    list_ = list;
    shape_ = shape;
    if (list_) list_->addObserver(this);
    showValue();
}

void TzeTreePicker::setDisplayEmpty(const QString& t) {
    displayEmpty_ = t;
    showValue();
}

void TzeTreePicker::setReadOnly(bool on) {
    readOnly_ = on;
    // Besides the buttons, choose and openTree check readOnly_ themselves.
    drop_->setEnabled(!on);
    clear_->setEnabled(!on);
}

Value TzeTreePicker::value() const {
    // When nothing is bound, the picker holds its own value in own_.
    if (!data_) return own_;
    // An inactive source, or no current record outside an edit, gives null, which shows
    // displayEmpty_.
    if (!data_->active() || (data_->recNo() < 0 && !data_->editing())) return Value();
    const Field* f = data_->findField(field_);
    return f ? f->value() : Value();
}

QString TzeTreePicker::text() const { return edit_->text(); }

void TzeTreePicker::choose(const Value& key) {
    // When nothing is bound, choosing stores the key and emits changed, without checking
    // readOnly_.
    if (!data_) {
        own_ = key;
        showValue();
        emit changed();
        return;
    }
    // When bound, nothing happens for a read-only picker, an inactive or unmodifiable data set, or
    // a read-only field; otherwise the record is put in edit first.
    if (readOnly_ || !data_->active() || !data_->canModify()) return;
    Field& f = data_->fieldByName(field_);
    if (f.readOnly) return;
    if (!data_->editing()) data_->edit();
    f.setValue(key);
    showValue();
    emit changed();
}

void TzeTreePicker::showValue() {
    const Value v = value();
    QString t = displayEmpty_;
    // displayEmpty_ is kept for a null value, for a value equal to a set emptyValue_, or when
    // there is no active list; otherwise the list's label for the key is shown. Example: a value
    // whose list record is labelled "Bureau" shows "Bureau", and a key whose lookup gives null
    // shows displayEmpty_.
    if (!v.isNull() && !(!emptyValue_.isNull() && compareValues(v, emptyValue_) == 0) && list_ && list_->active()) {
        const Value label = list_->lookup(shape_.keyField, v, shape_.labelField);
        if (!label.isNull()) t = QString::fromStdString(label.toText());
    }
    if (edit_->text() != t) edit_->setText(t);
}

void TzeTreePicker::openTree() {
    if (readOnly_ || !list_ || !list_->active()) return;
    const std::vector<QTreeWidgetItem*> items = FillTree(tree_, *list_, shape_);
    const Value v = value();
    const int keyIndex = list_->fieldByName(shape_.keyField).index();
    for (size_t row = 0; row < items.size(); ++row)
        if (!v.isNull() && compareValues(list_->valueAt(int(row), keyIndex), v) == 0) tree_->setCurrentItem(items[row]);
    const QPoint below = mapToGlobal(QPoint(0, height()));
    popup_->resize(std::max(width(), 220), 250);
    QRect r(below, popup_->size());
    // The popup opens below the widget, at least 220 wide and 250 tall. When it would pass the
    // screen's bottom, its bottom is moved to the widget's top. Example: a widget at y=700 that is
    // 24 high, on a screen ending at 900, gives r.bottom of about 973, so the popup ends at 700
    // instead.
    if (QScreen* s = screen(); s && r.bottom() > s->availableGeometry().bottom())
        r.moveBottom(mapToGlobal(QPoint(0, 0)).y());
    popup_->move(r.topLeft());
    popup_->show();
    // With the focus in the tree, its keys go through the filter.
    tree_->setFocus();
}

void TzeTreePicker::closeTree() { popup_->hide(); }

bool TzeTreePicker::isTreeOpen() const { return popup_->isVisible(); }

bool TzeTreePicker::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (o == edit_) {
            if (k->key() == Qt::Key_Down || k->key() == Qt::Key_F4) {
                openTree();
                return true;
            }
            // Esc and Delete in the edit both clear the value.
            if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Delete) {
                runGuarded([this] { clear(); }, ui_, this);
                return true;
            }
        } else if (o == tree_) {
            if (k->key() == Qt::Key_Escape) {
                closeTree();
                return true;
            }
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && tree_->currentItem()) {
                // Enter takes the same path as a click, through itemActivated.
                emit tree_->itemActivated(tree_->currentItem(), 0);
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void TzeTreePicker::dataSetChanged(DataSet& ds, DataChange change, int row) {
    // The data source refreshes the text on a reset, a scroll, a state change, or a change of its
    // current row.
    if (&ds == data_ && (change == DataChange::Reset || change == DataChange::Scrolled ||
                         change == DataChange::StateChanged || (change == DataChange::RowChanged && row == ds.recNo())))
        showValue();
    // The list refreshes the text when labels or keys may have changed, unless the list is also
    // the data source, which the test above already covers.
    if (&ds == list_ && &ds != data_ && (change == DataChange::Reset || change == DataChange::RowChanged ||
                                         change == DataChange::RowRemoved || change == DataChange::RowInserted))
        showValue();
}

// The pointers are dropped without removeObserver, since the data set is being destroyed; the text
// shown stays as it was.
void TzeTreePicker::dataSetDestroyed(DataSet& ds) {
    if (&ds == data_) data_ = nullptr;
    if (&ds == list_) list_ = nullptr;
}

}  // namespace nav
