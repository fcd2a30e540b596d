/*
 * Wraps a DataSetModel over a data set and keeps the view's current cell and the data set's
 * current record in step both ways. Model signals call followDataSet to move the cell, and
 * currentChanged moves the data set when the user moves the cell. Every programmatic
 * setCurrentIndex is wrapped in following_ so currentChanged does not send it back to the data
 * set. Enter goes through stopColumns, enterKey and append, and closeEditor calls enterKey when an
 * editor commits. The delegate edits cells with a combo box for fields given choices and a
 * frameless line edit otherwise; data set errors go through guarded, whose false result marks a
 * refused call.
 */
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

#include "data/datasetmodel.h"
#include "data/ui.h"
#include "widgets/fieldlinks.h"
#include "shell/guard.h"

namespace nav {

QWidget* TzeGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    (void)option;
    // Values are typed as the edits of the windows show them ("1 500,50", "31/12/2023") and read
    // back by the field; a field chosen among values is edited with its list.
    QWidget* e;
    // choicesOf is non-null only for fields given setChoices, and the box lists their texts in the
    // order given.
    if (const auto* choices = grid_->choicesOf(index.column())) {
        auto* box = new QComboBox(parent);
        for (const TzeDBGrid::Choice& c : *choices) box->addItem(c.text);
        e = box;
    } else {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        e = line;
    }
    e->setProperty("ownKeys", true);
    return e;
}

void TzeGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    DataSet* ds = grid_->dataSet();
    // fieldIndex maps a view column to the data set's field; a negative index means the column
    // shows no field, and the editor is left as created.
    const int fi = grid_->dataModel()->fieldIndex(index.column());
    if (!ds || fi < 0) return;
    const Value v = ds->valueAt(index.row(), fi);
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const auto* choices = grid_->choicesOf(index.column());
        // The last choice whose value equals the cell's is selected; a null value or no match
        // leaves the box on its first item.
        for (size_t i = 0; choices && i < choices->size(); ++i)
            if (!v.isNull() && compareValues((*choices)[i].value, v) == 0) box->setCurrentIndex(int(i));
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Only the first time: a key that opened the editor has typed in it already.
        if (!line->property("filled").toBool()) {
            line->setText(FieldLinks::editText(ds->field(fi), v));
            line->setProperty("filled", true);
        }
    }
}

void TzeGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const auto* choices = grid_->choicesOf(index.column());
        // The index is checked because currentIndex is -1 for an empty box; the choice's stored
        // value, not its label, goes to the model as text.
        const int i = box->currentIndex();
        if (choices && i >= 0 && size_t(i) < choices->size())
            model->setData(index, QString::fromStdString((*choices)[size_t(i)].value.toText()), Qt::EditRole);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, line->text(), Qt::EditRole);
    }
}

TzeDBGrid::TzeDBGrid(QWidget* parent) : QTableView(parent) {
    model_ = new DataSetModel(nullptr);
    setModel(model_);
    setItemDelegate(new TzeGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid starts as a read-only list; setEditable switches the triggers and the selection
    // behaviour.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves the focus out of the grid instead of from cell to cell.
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(verticalHeader()->minimumSectionSize() + 4);
    horizontalHeader()->setStretchLastSection(true);
    setProperty("ownKeys", true);  // Enter is the grid's own
    // After rows are inserted or removed, or the model is reset, the view's current index may
    // point at another record, so the cursor is put back on the data set's current one.
    auto follow = [this] {
        if (DataSet* ds = dataSet()) followDataSet(ds->recNo());
    };
    connect(model_, &DataSetModel::currentRowChanged, this, [this](int row) { followDataSet(row); });
    connect(model_, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(model_, &QAbstractItemModel::modelReset, this, follow);
    // A message from the model is thrown as a FieldError inside guarded, so it is shown like any
    // other refusal, through ui_ when one is set.
    connect(model_, &DataSetModel::editError, this, [this](const QString& m) {
        guarded([&] { throw FieldError(m.toStdString()); });
    });
}

bool TzeDBGrid::guarded(const std::function<void()>& f) {
    return runGuarded(f, ui_, this);
}

void TzeDBGrid::setDataSet(DataSet* ds) { model_->setDataSet(ds); }

DataSet* TzeDBGrid::dataSet() const { return model_->dataSet(); }

void TzeDBGrid::setColumns(const std::vector<std::string>& fields) { model_->setColumns(fields); }

int TzeDBGrid::columnOf(const std::string& field) const { return model_->columnOf(field); }

void TzeDBGrid::setColumnWidthFor(const std::string& field, int width) {
    const int c = columnOf(field);
    // A field that is not shown is ignored.
    if (c >= 0) setColumnWidth(c, width);
}

void TzeDBGrid::removeColumn(const std::string& field) {
    const int c = columnOf(field);
    if (c < 0) return;
    // The width is read before setColumns rebuilds the columns. Example: a grid limited to 400
    // pixels that loses a column 80 wide is limited to 320; a grid with no maximum width keeps
    // none.
    const int w = columnWidth(c);
    std::vector<std::string> kept;
    for (int i = 0; i < model_->columnCount(); ++i) {
        const int fi = model_->fieldIndex(i);
        // The kept list skips the removed column and any column mapped to no field.
        if (i != c && fi >= 0) kept.push_back(dataSet()->field(fi).name);
    }
    setColumns(kept);
    if (maximumWidth() < QWIDGETSIZE_MAX) setMaximumWidth(std::max(0, maximumWidth() - w));
}

void TzeDBGrid::setDecimals(const std::string& field, int decimals) { model_->setDecimals(field, decimals); }

void TzeDBGrid::setChoices(const std::string& field, const std::vector<Choice>& choices) {
    // choices_ is keyed by the upper-cased name, while choicesOf looks up the data set field's
    // name unchanged, so they meet only when that name is written in capitals.
    const std::string key = QString::fromStdString(field).toUpper().toStdString();
    choices_[key] = choices;
    std::vector<std::pair<Value, QString>> labels;
    for (const Choice& c : choices) labels.emplace_back(c.value, c.text);
    // The model gets the same pairs as value labels, so the cells show the texts.
    model_->setValueLabels(key, std::move(labels));
}

const std::vector<TzeDBGrid::Choice>* TzeDBGrid::choicesOf(int column) const {
    const int fi = model_->fieldIndex(column);
    if (fi < 0 || !dataSet()) return nullptr;
    auto it = choices_.find(dataSet()->field(fi).name);
    return it == choices_.end() ? nullptr : &it->second;
}

void TzeDBGrid::setEditable(bool on) {
    editable_ = on;
    // A grid typed in shows its current cell; a list its current row.
    setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    // With editing on, a double click, the platform's edit key or any typed key opens the cell's
    // editor.
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

std::string TzeDBGrid::currentField() const {
    // An invalid current index gives column -1.
    const int fi = model_->fieldIndex(currentIndex().column());
    return fi >= 0 && dataSet() ? dataSet()->field(fi).name : std::string();
}

void TzeDBGrid::focusColumn(const std::string& field) {
    DataSet* ds = dataSet();
    const int c = columnOf(field);
    // Nothing happens without a current record (recNo negative) or when the field is not shown.
    if (!ds || c < 0 || ds->recNo() < 0) return;
    following_ = true;
    setCurrentIndex(model_->index(ds->recNo(), c));
    following_ = false;
    setFocus();
}

void TzeDBGrid::followDataSet(int row) {
    // followDataSet keeps the cursor's column and changes its row. Example: the cursor at (3, 2)
    // and the data set moving to record 5 put it at (5, 2). A row outside the model, such as -1,
    // leaves the cursor alone.
    if (row < 0 || row >= model_->rowCount()) return;
    int col = currentIndex().isValid() ? currentIndex().column() : 0;
    if (col < 0 || col >= model_->columnCount()) col = 0;
    // Returning when already there avoids a needless currentChanged.
    if (currentIndex().row() == row && currentIndex().column() == col) return;
    following_ = true;
    setCurrentIndex(model_->index(row, col));
    following_ = false;
}

void TzeDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    DataSet* ds = dataSet();
    // While the data set changes its rows, the view's own moves are not the user's: they never
    // move the data set (which would post the row being cancelled or removed).
    if (!following_ && !model_->changingRows() && ds && ds->active() && current.isValid() &&
        current.row() != ds->recNo()) {
        // Moving to another row posts the pending edit; a refusal brings the cursor back.
        const bool moved = guarded([&] { ds->moveTo(current.row()); });
        // The cursor also snaps back when the data set ends on another row than the one clicked.
        if (!moved || ds->recNo() != current.row()) followDataSet(ds->recNo());
    }
    // This also fires for moves made by the grid itself, with an empty name when the new column
    // shows no field.
    if (current.column() != previous.column()) emit columnChanged(currentField());
}

std::vector<int> TzeDBGrid::stopColumns() const {
    std::vector<int> cols;
    // Without enter columns, Enter stops at every column.
    if (enterColumns_.empty()) {
        for (int c = 0; c < model_->columnCount(); ++c) cols.push_back(c);
    } else {
        for (const std::string& f : enterColumns_)
            if (const int c = columnOf(f); c >= 0) cols.push_back(c);
        // Sorting puts the stops in view order, so Enter goes left to right whatever the order of
        // the list. Example: enter columns {"INFOS", "OPDATE"} over columns OPDATE=0, MONTANT=1,
        // INFOS=2 give {0, 2}; fields not shown are dropped.
        std::sort(cols.begin(), cols.end());
    }
    return cols;
}

void TzeDBGrid::append() {
    DataSet* ds = dataSet();
    // Appending needs an active data set and a grid that is both editable and AppendOnEnter.
    if (!ds || !ds->active() || !editable_ || !appendOnEnter_) return;
    guarded(
        [&] {
            ds->append();
            const std::vector<int> cols = stopColumns();
            if (!cols.empty() && ds->recNo() >= 0) {
                following_ = true;
                // The new record's cursor starts at the first stop column.
                setCurrentIndex(model_->index(ds->recNo(), cols.front()));
                following_ = false;
            }
        });
}

void TzeDBGrid::enterKey() {
    DataSet* ds = dataSet();
    if (!ds || !ds->active()) return;
    const std::vector<int> cols = stopColumns();
    if (cols.empty()) return;
    // With no valid current cell, c is -1 and Enter goes to the first stop column.
    const int c = currentIndex().isValid() ? currentIndex().column() : -1;
    // The next stop is strictly right of the cursor, so a field listed twice is stopped at once.
    // Example: stops {0, 2} with the cursor in column 0 go to column 2; from column 2 the row is
    // posted.
    for (int next : cols)
        if (next > c && ds->recNo() >= 0) {
            following_ = true;
            setCurrentIndex(model_->index(ds->recNo(), next));
            following_ = false;
            return;
        }
    // Past the last column: the row is posted and the cursor goes down.
    guarded(
        [&] {
            // The state is read before post, which leaves the insert state.
            const bool wasInserting = ds->state() == DataSetState::Insert;
            if (ds->editing()) ds->post();
            const int row = ds->recNo();
            // An empty data set (recNo -1, count 0) also counts as at its end. Example: recNo 4 of
            // 5 records gives 5 >= 5.
            const bool atEnd = row + 1 >= ds->recordCount();
            // A record just inserted is followed by another even when it is not the last, so a run
            // of typed records goes on; at the end without AppendOnEnter, the cursor stays on the
            // row.
            if ((wasInserting || atEnd) && appendOnEnter_ && editable_) {
                ds->append();
            } else if (!atEnd) {
                ds->moveTo(row + 1);
            }
            if (ds->recNo() >= 0) {
                following_ = true;
                // In every case the cursor returns to the first stop column.
                setCurrentIndex(model_->index(ds->recNo(), cols.front()));
                following_ = false;
            }
        });
}

void TzeDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The base call closes the editor first, so its value reaches the model before enterKey moves
    // or posts.
    QTableView::closeEditor(editor, hint);
    // The Enter that closes a cell's editor also moves on.
    if (hint == QAbstractItemDelegate::SubmitModelCache) enterKey();
}

void TzeDBGrid::keyPressEvent(QKeyEvent* e) {
    DataSet* ds = dataSet();
    // Only Ctrl, Alt and Shift count, so the keypad's Enter is taken as a plain Enter.
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // Without an active data set, the view handles every key.
    if (!ds || !ds->active()) {
        QTableView::keyPressEvent(e);
        return;
    }
    // Shift+Enter also counts as Enter; Ctrl+Enter and Alt+Enter go to the view.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        // The Enter of a cell's editor comes here too: the editor's commit moves on (closeEditor).
        if (state() != QAbstractItemView::EditingState) enterKey();
        e->accept();
        return;
    }
    // Without a pending edit, Esc goes to the view.
    if (e->key() == Qt::Key_Escape && ds->editing()) {
        guarded([&] { ds->cancel(); });
        e->accept();
        return;
    }
    const bool canAppend = editable_ && appendOnEnter_;
    // The append keys work only without modifiers and on an editable AppendOnEnter grid.
    if (canAppend && mods == Qt::NoModifier) {
        if (e->key() == Qt::Key_Insert) {
            append();
            e->accept();
            return;
        }
        // Down on the last record appends instead of staying put.
        if (e->key() == Qt::Key_Down && ds->recNo() >= 0 && ds->recNo() + 1 >= ds->recordCount()) {
            append();
            e->accept();
            return;
        }
        if (ds->recordCount() == 0 && !e->text().isEmpty() && e->text().at(0).isPrint()) {
            // Typing in an empty grid starts its first record, the key going to the first cell.
            append();
            // The view opens the cell's editor and hands it the key.
            if (ds->recNo() >= 0) edit(currentIndex(), QAbstractItemView::AnyKeyPressed, e);
            e->accept();
            return;
        }
    }
    // Every other key, including the edit triggers, is handled by the view.
    QTableView::keyPressEvent(e);
}

}  // namespace nav
