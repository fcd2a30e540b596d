// Pieces of the data grids: a read-only grid over a data set that follows its current row,
// columns that show an icon instead of their value, column titles under group captions, and
// the search box laid over the focused cell.
#pragma once

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/dataset.h"

class QKeyEvent;
class QTableView;

namespace nav {

class DataSetModel;
class TRecherche;
class Ui;

// Makes `grid` a read-only, one-row-selection grid over `model` (or a proxy of it, `shown`):
// the selected row follows the data set's current row, and picking a row moves the data set
// there (not while it is being edited).
void FollowCurrentRow(QTableView* grid, DataSetModel* model, QAbstractItemModel* shown = nullptr);

// Columns that show an icon, or nothing, instead of their value.
class IconColumns : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit IconColumns(DataSetModel* source, QObject* parent = nullptr);
    // The column of `field` shows `icon` on the rows where `when` holds for its value.
    void setIcon(const std::string& field, std::function<bool(const Value&)> when, QIcon icon);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Rule {
        std::function<bool(const Value&)> when;
        QIcon icon;
    };
    DataSetModel* source_;
    std::map<int, Rule> rules_;  // by column
};

// Columns whose cells take a background colour chosen by their value (the payment lists
// show an amount received in light green, anything else in light red).
class ColouredColumns : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit ColouredColumns(DataSetModel* source, QObject* parent = nullptr);
    // The column of `field` is painted with the colour `colour` gives for its value (an
    // invalid colour: the grid's own).
    void setColour(const std::string& field, std::function<QColor(const Value&)> colour);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    DataSetModel* source_;
    std::map<int, std::function<QColor(const Value&)>> rules_;  // by column
};

// A header of two rows: group captions over some runs of columns, the column titles below.
class GroupedHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GroupedHeader(QWidget* parent = nullptr);
    // `count` columns from `first` (logical indexes) under `caption`.
    void addGroup(int first, int count, const QString& caption);
    QSize sizeHint() const override;
    QString groupOf(int logical) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

private:
    struct Group {
        int first, count;
        QString caption;
    };
    std::vector<Group> groups_;
};

// An entry grid over `model`: cells are typed in; Enter (or the Enter that ends a cell's edit)
// moves to the next column, and on the last column posts the row and moves to the next one,
// appending a new row at the end.  Insert, or Down on the last row, appends a row too.
class EntryGridKeys : public QObject {
    Q_OBJECT
public:
    // Errors (a refused post) are shown through `ui`.
    EntryGridKeys(QTableView* grid, DataSetModel* model, Ui& ui);
    // Runs the Enter step on the current cell.
    void advance();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void appendRow();
    QTableView* grid_;
    DataSetModel* model_;
    Ui& ui_;
};

// The incremental search of a list grid: a printable key typed in the grid opens a search box
// over the focused cell, searching the cell's field in the order `indexOf(field)` names; Esc
// or Enter go back to the grid, and the box hides when it loses the focus.
class GridCellSearch : public QObject {
    Q_OBJECT
public:
    GridCellSearch(QTableView* grid, DataSetModel* model, std::function<std::string(const std::string& field)> indexOf);
    TRecherche* edit() const { return edit_; }
    // Opens the box on the focused cell with the key `e` typed in it; false (nothing done) when
    // the key types nothing or the cell shows no field.
    bool start(QKeyEvent* e);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QTableView* grid_;
    DataSetModel* model_;
    std::function<std::string(const std::string&)> indexOf_;
    TRecherche* edit_;
};

}  // namespace nav
