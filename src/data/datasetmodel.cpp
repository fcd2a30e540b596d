/*
 * Adapts a DataSet to Qt's table model so that views can show and edit its records. The model
 * registers as an observer of its data set and turns each DataChange notification into the
 * matching reset, insert or remove calls, keeping Qt's row bookkeeping in step. Columns map to
 * field indexes through columns_, chosen by name or taken from the visible fields, and are rebuilt
 * at every reset; per-field decimals and value labels shape the display text. A cell that cannot
 * be read shows empty, while edit and fetch failures are reported through editError.
 */
#include "datasetmodel.h"

#include <QDate>
#include <QDateTime>

#include "core/format.h"

namespace nav {

// Display text as Value::toText gives it, with "." as decimal separator whatever the locale.
QString toQString(const Value& v) { return QString::fromStdString(v.toText()); }

// Maps each alternative to a QVariant that editors understand; Decimals become doubles, and Time
// and text fall back to their display text.
QVariant toVariant(const Value& v) {
    if (v.isNull()) return {};
    if (v.isInt()) return QVariant::fromValue<qlonglong>(std::get<int64_t>(v));
    if (std::holds_alternative<bool>(v)) return std::get<bool>(v);
    if (v.isDouble()) return std::get<double>(v);
    if (v.isDecimal()) return std::get<Decimal>(v).toDouble();
    if (v.isDate()) {
        int y, m, d;
        std::get<Date>(v).toYmd(y, m, d);
        return QDate(y, m, d);
    }
    if (v.isTimestamp()) {
        const Timestamp& t = std::get<Timestamp>(v);
        int y, m, d;
        t.date.toYmd(y, m, d);
        // Ticks are ten-thousandths, so dividing by 10 gives milliseconds since midnight and the
        // fourth fraction digit is lost.
        const uint32_t ms = t.time.ticks / 10;
        return QDateTime(QDate(y, m, d), QTime::fromMSecsSinceStartOfDay(int(ms)));
    }
    if (std::holds_alternative<Bytes>(v)) return QByteArray::fromStdString(std::get<Bytes>(v).data);
    return QString::fromStdString(v.toText());
}

DataSetModel::DataSetModel(DataSet* ds, QObject* parent) : QAbstractTableModel(parent) { setDataSet(ds); }

DataSetModel::~DataSetModel() {
    // Unregisters so that the data set no longer notifies a destroyed model.
    if (ds_) ds_->removeObserver(this);
}

void DataSetModel::setDataSet(DataSet* ds) {
    // The whole switch sits inside one reset, so views never see columns of one data set with rows
    // of another; the old data set is unregistered first.
    beginResetModel();
    if (ds_) ds_->removeObserver(this);
    ds_ = ds;
    if (ds_) ds_->addObserver(this);
    rebuildColumns();
    endResetModel();
}

void DataSetModel::setColumns(const std::vector<std::string>& fieldNames) {
    beginResetModel();
    chosen_ = fieldNames;
    rebuildColumns();
    endResetModel();
}

void DataSetModel::rebuildColumns() {
    columns_.clear();
    if (!ds_) return;
    // Names that match no field are skipped, so there may be fewer columns than chosen names.
    if (!chosen_.empty()) {
        // The fields a query discovers when it opens are found again at every reset.
        for (const std::string& n : chosen_)
            if (Field* f = ds_->findField(n)) columns_.push_back(f->index());
    } else {
        // Without a choice, every visible field is a column, in field order.
        for (int i = 0; i < ds_->fieldCount(); ++i)
            if (ds_->field(i).visible) columns_.push_back(i);
    }
    // Sized to the field count, keeping earlier settings for existing indexes and -1 for new ones.
    decimals_.resize(size_t(ds_->fieldCount()), -1);
}

int DataSetModel::fieldIndex(int column) const {
    // -1 for a column outside the map, which data, flags and headerData treat as no field.
    return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)] : -1;
}

int DataSetModel::columnOf(const std::string& name) const {
    // -1 with no data set, with an unknown name or for a field that is not shown as a column.
    if (!ds_) return -1;
    Field* f = ds_->findField(name);
    if (!f) return -1;
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c] == f->index()) return int(c);
    return -1;
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !ds_) return 0;
    try {
        return ds_->recordCount();
    } catch (const std::exception&) {
        return 0;  // rows that cannot be read show as none; the next command says why
    }
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
    // Qt fetches more only for the top level, while the data set is open, has rows left and is not
    // editing.
    return !parent.isValid() && ds_ && ds_->active() && !ds_->allRowsFetched() && !ds_->editing();
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // A failure goes to editError instead of escaping from Qt's call.
    try {
        ds_->fetchMoreRows();
    } catch (const std::exception& e) {
        emit editError(QString::fromUtf8(e.what()));
    }
}

int DataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

void DataSetModel::setDecimals(const std::string& name, int decimals) {
    // Unknown names are ignored; decimals_ grows if the field index lies beyond it, and the
    // setting takes precedence over the field's display format in data().
    if (!ds_) return;
    if (Field* f = ds_->findField(name)) {
        if (size_t(f->index()) >= decimals_.size()) decimals_.resize(size_t(f->index()) + 1, -1);
        decimals_[size_t(f->index())] = decimals;
    }
}

void DataSetModel::setValueLabels(const std::string& name, std::vector<std::pair<Value, QString>> labels) {
    // Stored under the upper-cased name, while data() looks them up by the field's name unchanged.
    valueLabels_[QString::fromStdString(name).toUpper().toStdString()] = std::move(labels);
}

// A cell's value; false when its row cannot be read (the next command says why).
bool DataSetModel::cellValue(int row, int fieldIndex, Value& out) const {
    try {
        out = ds_->valueAt(row, fieldIndex);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!ds_ || !index.isValid()) return {};
    const int fi = fieldIndex(index.column());
    // The record count is asked again, so a row beyond the rows read gives an empty variant.
    if (fi < 0 || index.row() >= ds_->recordCount()) return {};
    const Field& f = ds_->field(fi);
    switch (role) {
        case Qt::DisplayRole: {
            Value v;
            if (!cellValue(index.row(), fi, v)) return {};
            // The first label whose value compares equal wins, and a null cell never takes a
            // label.
            if (auto l = valueLabels_.find(f.name); l != valueLabels_.end())
                for (const auto& [value, text] : l->second)
                    if (!v.isNull() && compareValues(v, value) == 0) return text;
            // Precedence: a setting from setDecimals, then the field's display format, then a
            // Decimal field's own scale.
            int dec = size_t(fi) < decimals_.size() ? decimals_[size_t(fi)] : -1;
            if (dec < 0 && !f.displayFormat.empty()) return QString::fromStdString(FormatValue(v, f.displayFormat));
            if (dec < 0 && f.type == FieldType::Decimal) dec = f.scale;
            return QString::fromStdString(FormatValue(v, dec));
        }
        case Qt::EditRole: {
            Value v;
            return cellValue(index.row(), fi, v) ? toVariant(v) : QVariant();
        }
        // A text too long for its column shows whole in the cell's hint.
        case Qt::ToolTipRole: {
            if (!f.isText()) return {};
            Value v;
            if (!cellValue(index.row(), fi, v)) return {};
            const QString t = QString::fromStdString(v.toText());
            // Only texts over 40 characters get a hint; shorter ones return an empty variant, so
            // no tooltip appears.
            return t.size() > 40 ? QVariant(t) : QVariant();
        }
        case Qt::TextAlignmentRole:
            return f.isNumeric() ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Row headers are record numbers counted from 1.
    if (o == Qt::Vertical) return section + 1;
    const int fi = fieldIndex(section);
    if (fi < 0) return {};
    return QString::fromStdString(ds_->field(fi).label());
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int fi = fieldIndex(index.column());
    // Read-only and calculated fields stay non-editable, and columns outside the map keep the base
    // flags.
    if (fi >= 0 && !ds_->field(fi).readOnly && !ds_->field(fi).calculated) f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!ds_ || role != Qt::EditRole || !index.isValid()) return false;
    const int fi = fieldIndex(index.column());
    if (fi < 0) return false;
    try {
        // Moves to the edited row and puts the data set in edit before setting the field from
        // text, so the field's own text parsing applies; any failure is reported and the edit is
        // refused.
        if (ds_->recNo() != index.row()) ds_->moveTo(index.row());
        ds_->edit();
        ds_->field(fi).setAsText(value.toString().toStdString());
        return true;
    } catch (const std::exception& e) {
        emit editError(QString::fromUtf8(e.what()));
        return false;
    }
}

void DataSetModel::dataSetDestroyed(DataSet& ds) {
    // The pointer is dropped without unregistering, since the data set is going away.
    if (ds_ != &ds) return;
    beginResetModel();
    ds_ = nullptr;
    columns_.clear();
    endResetModel();
}

// changing_ counts begin/end pairs still open: each about-to notification raises it and the
// matching finishing one lowers it, never below zero.
void DataSetModel::dataSetChanged(DataSet&, DataChange change, int row) {
    switch (change) {
        case DataChange::Reset:
            ++changing_;
            beginResetModel();
            rebuildColumns();
            endResetModel();
            --changing_;
            // After a reset the current record is sent again so that a selection can follow it.
            emit currentRowChanged(ds_->recNo());
            break;
        case DataChange::RowChanged:
            if (row >= 0 && !columns_.empty())
                emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
            break;
        case DataChange::RowAboutToBeInserted:
            ++changing_;
            beginInsertRows({}, row, row);
            break;
        // The new row takes the place of the current one: the grid's selection, which moved
        // down with the old row, comes back to it.
        case DataChange::RowInserted:
            endInsertRows();
            if (changing_ > 0) --changing_;
            emit currentRowChanged(ds_->recNo());
            break;
        case DataChange::RowAboutToBeRemoved:
            ++changing_;
            beginRemoveRows({}, row, row);
            break;
        case DataChange::RowRemoved:
            endRemoveRows();
            if (changing_ > 0) --changing_;
            emit currentRowChanged(ds_->recNo());
            break;
        // A cancelled or posted edit shows the record's values again at once.
        case DataChange::StateChanged:
            if (row >= 0 && row < rowCount() && !columns_.empty())
                emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
            break;
        // For Scrolled, row carries the new current record.
        case DataChange::Scrolled: emit currentRowChanged(row); break;
        case DataChange::RowsAboutToBeFetched:
            ++changing_;
            // The fetched block spans row to row + fetchingRows() - 1, so the data set reports the
            // count before this notification.
            beginInsertRows({}, row, row + ds_->fetchingRows() - 1);
            break;
        case DataChange::RowsFetched:
            endInsertRows();
            if (changing_ > 0) --changing_;
            break;
    }
}

}  // namespace nav
