// Pieces of the data grids: a read-only grid over a data set that follows its current row,
// columns that show an icon instead of their value, and column titles under group captions.
#pragma once

#include <QHeaderView>
#include <QIcon>
#include <QIdentityProxyModel>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/dataset.h"

class QTableView;

namespace nav {

class DataSetModel;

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

}  // namespace nav
