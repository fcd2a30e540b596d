// TzeDBGrid: the data grid of the windows.  It shows chosen fields of a data set, keeps the
// data set's current row and the selected row in step both ways, and, when editable, lets the
// user type in its cells:
//
//   TzeDBGrid* g = new TzeDBGrid(page);
//   g->setDataSet(&Data.OldBalance);
//   g->setColumns({"OPDATE", "MONTANT", "INFOS"});
//   g->setEditable(true);
//   g->setAppendOnEnter(true);
//
// Enter in the grid (also the Enter that closes a cell's editor) moves to the next column;
// from the last column it posts a pending edit, moves to the next record and, with
// AppendOnEnter, appends a new record when the grid was inserting or is at its end, then goes
// back to the first column.  Down on the last row and Insert append a record too (with
// AppendOnEnter); typing in an empty grid starts its first record.  Esc cancels a pending
// edit.  Cell editors keep their Enter key from the main window (property "ownKeys").
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/dataset.h"

namespace nav {

class DataSetModel;
class Ui;

class TzeDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TzeDBGrid(QWidget* parent = nullptr);

    void setDataSet(DataSet* ds);
    DataSet* dataSet() const;
    DataSetModel* dataModel() const { return model_; }
    // The fields shown, in this order (none: every visible field).
    void setColumns(const std::vector<std::string>& fields);
    int columnOf(const std::string& field) const;
    void setColumnWidthFor(const std::string& field, int width);
    // Removes the column of a field and narrows the grid by its width (RemoveGridColumn).
    void removeColumn(const std::string& field);
    // Decimals shown for a field.
    void setDecimals(const std::string& field, int decimals);
    // A field chosen among values: its cells show their texts and are edited with a list.
    struct Choice {
        Value value;
        QString text;
    };
    void setChoices(const std::string& field, const std::vector<Choice>& choices);
    // The choices of a column (null when it has none).
    const std::vector<Choice>* choicesOf(int column) const;

    // The cells can be typed in (default: a list, read-only).
    bool editable() const { return editable_; }
    void setEditable(bool on);
    // Enter past the last column, Down on the last row and Insert append a record.
    bool appendOnEnter() const { return appendOnEnter_; }
    void setAppendOnEnter(bool on) { appendOnEnter_ = on; }
    // Columns Enter stops at (none: every column).
    void setEnterColumns(const std::vector<std::string>& fields) { enterColumns_ = fields; }

    // Where refusals are shown (none: the application's message box over the grid).
    void setErrorUi(Ui* ui) { ui_ = ui; }

    // What Enter does (GridEnterKey).
    void enterKey();
    // Puts the cell cursor on a field's column of the current row.
    void focusColumn(const std::string& field);
    // The field of the cell cursor's column (empty when none).
    std::string currentField() const;

signals:
    // After the selected cell moved to another column.
    void columnChanged(const std::string& field);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    bool guarded(const std::function<void()>& f);
    void followDataSet(int row);
    void append();
    std::vector<int> stopColumns() const;
    DataSetModel* model_;
    bool editable_ = false;
    bool appendOnEnter_ = false;
    bool following_ = false;
    std::vector<std::string> enterColumns_;
    std::map<std::string, std::vector<Choice>> choices_;
    Ui* ui_ = nullptr;
};

// The cell editors of a grid: they keep their Enter key from the main window, which moves the
// focus on Enter elsewhere.
class TzeGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TzeGridDelegate(TzeDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TzeDBGrid* grid_;
};

}  // namespace nav
