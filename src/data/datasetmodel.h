// A Qt item model over a data set, for the grids: one column per visible field, titled by
// its display label; calculated fields shown; the current row kept in step both ways.
#pragma once

#include <QAbstractTableModel>
#include <map>
#include <string>
#include <vector>

#include "core/dataset.h"

namespace nav {

class DataSetModel : public QAbstractTableModel, public DataSetObserver {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* ds = nullptr, QObject* parent = nullptr);
    ~DataSetModel() override;

    void setDataSet(DataSet* ds);
    DataSet* dataSet() const { return ds_; }
    // The fields shown, in this order (a name the data set does not have is skipped); none:
    // every visible field in field order.
    void setColumns(const std::vector<std::string>& fieldNames);
    // Field shown in a column (-1 when none).
    int fieldIndex(int column) const;
    int columnOf(const std::string& fieldName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves to the row, puts the data set in edit and sets the field from the text typed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // A data set read on demand gives the view its next rows as it scrolls to them.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;
    void dataSetDestroyed(DataSet& ds) override;

    // Number of decimals shown for a field (default: the field's scale, 2 for floats).
    void setDecimals(const std::string& fieldName, int decimals);
    // True while the data set changes its rows (between the model's begin and end signals):
    // a view's own move of its current index then is not the user's.
    bool changingRows() const { return changing_ > 0; }
    // The text shown for each value of a field (a value without one shows as it is).
    void setValueLabels(const std::string& fieldName, std::vector<std::pair<Value, QString>> labels);

signals:
    void currentRowChanged(int row);
    // A value typed in a cell was refused (the message is French and ready to show).
    void editError(const QString& message);

private:
    void rebuildColumns();
    bool cellValue(int row, int fieldIndex, Value& out) const;
    DataSet* ds_ = nullptr;
    std::vector<std::string> chosen_;
    int changing_ = 0;
    std::vector<int> columns_;
    std::vector<int> decimals_;  // per field index, -1: default
    std::map<std::string, std::vector<std::pair<Value, QString>>> valueLabels_;  // by field name
};

// A value as Qt sees it (text, integer, double, date...); decimals become doubles only here,
// for display widgets that need a number.
QVariant toVariant(const Value& v);
QString toQString(const Value& v);

}  // namespace nav
