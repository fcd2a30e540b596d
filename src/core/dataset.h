// Data sets: the rows a window works on, with typed fields, a current row, edit states,
// events, local orderings, filters and cached updates.  `Query` reads its rows from the
// folder database and posts changes back by key; `MemTable` keeps them in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fb.h"
#include "value.h"

namespace nav {

class DataSet;

enum class FieldType { Integer, SmallInt, BigInt, Decimal, Float, Boolean, Date, Time, Timestamp, String, Memo, Blob };

// A field's value conversions raise this with a French message (text typed where a number goes, ...).
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised to stop an operation silently (the user has already been told, or chose to stop).
class Abort : public std::runtime_error {
public:
    Abort() : std::runtime_error("Opération abandonnée") {}
};

class Field {
public:
    // Declaration, before the data set opens.
    std::string name;          // upper-case
    std::string displayLabel;  // the grid title; the name when empty
    FieldType type = FieldType::String;
    int size = 0;   // characters for text fields (0: unlimited)
    int scale = 0;  // decimals for Decimal fields
    bool required = false;
    bool readOnly = false;
    bool visible = true;
    bool calculated = false;
    bool currency = false;           // display only
    std::string displayFormat;       // display only, for the grids
    Value defaultValue;              // applied to a new record
    std::function<Value()> defaultExpression;  // applied to a new record, after defaultValue
    // Where the value is posted: the column of the data set's update table (empty: not posted).
    std::string origin;
    bool inKey = false;

    // Access through the data set's active record.
    const Value& value() const;
    void setValue(const Value& v);
    void clear() { setValue(Value()); }
    bool isNull() const { return value().isNull(); }
    int64_t asInt() const { return value().toInt(); }
    double asFloat() const { return value().toDouble(); }
    Decimal asDecimal() const;
    std::string asString() const { return value().toText(); }
    // Parses user text by the field type; refuses text that is not of that type.
    void setAsText(const std::string& text);
    const Value& oldValue() const;  // value before the current edit
    bool modified() const;          // assigned in the current edit or insert

    // Called after a new value is stored (not for calculated fields).
    std::function<void(Field&)> onChange;
    // Called with the converted value before it is stored; throw to refuse it.
    std::function<void(Field&, const Value&)> onValidate;

    DataSet* dataSet() const { return ds_; }
    int index() const { return index_; }
    const std::string& label() const { return displayLabel.empty() ? name : displayLabel; }
    bool isText() const { return type == FieldType::String || type == FieldType::Memo; }
    bool isNumeric() const;
    // Converts a value to this field's type, checking size and range (throws FieldError).
    Value coerce(const Value& v) const;

private:
    friend class DataSet;
    DataSet* ds_ = nullptr;
    int index_ = -1;
};

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

enum class ErrorAction { Fail, Abort, Retry };

// What happened to a data set, for the grids and the navigator.
// RowAboutToBeInserted/Removed come before the change, RowInserted/Removed after it.
enum class DataChange {
    Reset,
    RowChanged,
    RowAboutToBeInserted,
    RowInserted,
    RowAboutToBeRemoved,
    RowRemoved,
    StateChanged,
    Scrolled
};

class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    // `row` is the view row concerned (-1 when none).
    virtual void dataSetChanged(DataSet& ds, DataChange change, int row) = 0;
    // The data set is going away: forget it.
    virtual void dataSetDestroyed(DataSet& ds) { (void)ds; }
    // A post of `ds` is about to run: a control holding text the user typed writes it to the
    // record now (a text that does not convert raises, and the post does not happen).
    virtual void updateRecord(DataSet& ds) { (void)ds; }
};

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;  // text fields: the field begins with the value
};

class DataSet {
public:
    using Handler = std::function<void(DataSet&)>;
    using ErrorHandler = std::function<void(DataSet&, const std::exception&, ErrorAction&)>;

    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    std::string name;
    int tag = 0;
    bool readOnly = false;  // refuses edits, inserts and deletes
    // Whether records may be changed at all (the navigator offers the editing commands).
    virtual bool canModify() const { return !readOnly; }

    // Fields.  Fields added before opening are persistent: a `Query` keeps their labels and
    // flags and adds the columns of its statement that are not declared.
    Field& addField(const std::string& name, FieldType type, int size = 0, int scale = 0);
    Field& addCalcField(const std::string& name, FieldType type, int size = 0, int scale = 0);
    // Display label of a field, also for fields a query discovers at opening.
    void setLabel(const std::string& fieldName, const std::string& label);
    Field* findField(const std::string& name) const;  // case-insensitive; null when none
    Field& fieldByName(const std::string& name) const;  // throws a French message when none
    int fieldCount() const { return int(fields_.size()); }
    Field& field(int i) const { return *fields_.at(size_t(i)); }
    const Value& operator[](const std::string& fieldName) const { return fieldByName(fieldName).value(); }

    // State.
    DataSetState state() const { return state_; }
    bool active() const { return state_ != DataSetState::Inactive; }
    bool editing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }
    void open();
    void close();

    // Navigation over the visible rows (after filter and ordering).
    int recordCount() const { return int(view_.size()); }
    int recNo() const { return cur_; }  // 0-based, -1 when empty
    bool isEmpty() const { return view_.empty(); }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void prior();
    void next();
    void last();
    void moveTo(int row);
    bool locate(const std::vector<std::string>& fields, const std::vector<Value>& values,
                LocateOptions opts = {});
    bool locate(const std::string& field, const Value& value, LocateOptions opts = {}) {
        return locate(std::vector<std::string>{field}, std::vector<Value>{value}, opts);
    }
    // Moves to the first visible row whose text field begins with `text`, case ignored; false
    // (not moving) when none does.  On a list ordered on that field ignoring case the row is
    // found by halving, not by reading every row.
    bool locatePrefix(const std::string& field, const std::string& text);
    // Value of a field at any visible row without moving (computes calculated fields).
    const Value& valueAt(int row, int fieldIndex);
    // The first visible row whose `keyField` equals `key`, without moving; -1 when none (a
    // null key finds nothing).
    int findRow(const std::string& keyField, const Value& key);
    // `resultField` of that row, without moving; null when there is none.
    Value lookup(const std::string& keyField, const Value& key, const std::string& resultField);

    // Editing.
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void remove();  // deletes the current record
    // Reads every row again; keeps the current row by key when possible.
    void refresh();
    // Reads the current row again from its source.
    void refreshRecord();
    void checkBrowseMode();  // posts a pending edit

    // Events.
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforePost, afterPost, beforeDelete, afterDelete;
    Handler beforeInsert, afterInsert, beforeEdit, afterEdit, beforeCancel, afterCancel;
    Handler onNewRecord, beforeScroll, afterScroll, onCalcFields, afterRefresh;
    ErrorHandler onPostError, onDeleteError;
    // A refused post or delete is tried again at most this many times when its handler asks.
    static constexpr int kMaxRetries = 100;
    // Failed attempts of the post or delete running now, the one being handled included.
    int failedAttempts() const { return failedAttempts_; }
    // True in the handler of the last failure that may be retried no more.
    bool retriesExhausted() const { return failedAttempts_ > kMaxRetries; }

    // Where the user's attention goes after a refused post of a short list whose label edit
    // keeps the entry (mode 2003): the field named here, through the owner's focus hook.
    std::string errorFocusField;
    std::function<void(DataSet&, const std::string& field)> onFocusRequest;
    void requestFocus(const std::string& field) {
        if (onFocusRequest) onFocusRequest(*this, field);
    }

    void addObserver(DataSetObserver* o);
    void removeObserver(DataSetObserver* o);
    // Suspends observer notifications (one Reset is sent when enabled again).
    void disableControls();
    void enableControls();

    // Local orderings: "A;B" (":D" after a name sorts that field descending).
    void addIndex(const std::string& indexName, const std::string& fields, bool caseInsensitive = false);
    void setIndexName(const std::string& indexName);  // empty: the source's order
    void setIndexFieldNames(const std::string& fields);
    const std::string& indexName() const { return indexName_; }
    // The field the current ordering sorts on first, ascending, and whether it ignores case
    // (empty: the rows are in no known order of any field).
    std::string orderField(bool* caseInsensitive = nullptr) const;

    // Filters: an expression ("NATURE<3 AND ETAT=1") and/or a predicate on the active record.
    void setFilterText(const std::string& expr);
    const std::string& filterText() const { return filterText_; }
    void setFilterPredicate(std::function<bool(DataSet&)> p);
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    // Text comparisons and LIKE of the filter expression ignore case (accented capitals too).
    void setFilterCaseInsensitive(bool on);
    bool filterCaseInsensitive() const { return filterCaseInsensitive_; }

    // Cached updates: posts and deletes are kept until applied or cancelled.
    void setCachedUpdates(bool on);
    bool cachedUpdates() const { return cachedUpdates_; }
    bool updatesPending() const;
    void applyUpdates();
    void cancelUpdates();

    // Rows of the source in load order, for code that works on all of them (no filter).
    int sourceCount() const { return int(records_.size()); }

    struct FilterExpr;  // a parsed filter expression

protected:
    struct Record {
        std::vector<Value> values;  // data fields, then calculated fields
        std::vector<Value> old;     // before the first cached change (cached updates)
        bool calcValid = false;
        enum Status : uint8_t { Unchanged, Inserted, Modified, Deleted } status = Unchanged;
    };
    using RecordPtr = std::shared_ptr<Record>;

    // Source hooks.
    virtual void doOpen(std::vector<RecordPtr>& rows) = 0;  // fields declared: fill rows
    virtual void doClose() {}
    // Writes a record to the source; `values` may be updated with what the source returns.
    virtual void doInsert(std::vector<Value>& values) = 0;
    virtual void doUpdate(const std::vector<Value>& old, std::vector<Value>& values,
                          const std::vector<bool>& changed) = 0;
    virtual void doDelete(const std::vector<Value>& values) = 0;
    virtual bool doRefreshRecord(std::vector<Value>& values) { (void)values; return false; }

    // For sources: adds a field discovered at opening (not persistent: removed at closing).
    Field& addDynamicField(const std::string& name, FieldType type, int size, int scale);
    void notify(DataChange c, int row);

private:
    friend class Field;
    const Value& activeValue(int fieldIndex) const;
    void setActiveValue(int fieldIndex, const Value& v);
    Record* currentRecord() const;
    void calc(Record& r);
    void rebuildView(const Record* keep = nullptr);
    bool passesFilter(Record& r);
    void setState(DataSetState s);
    void scrolled(int newRow);
    void startEdit(bool insertMode, bool appendMode);
    void postOnce();
    int viewRowOf(const Record* r) const;
    void applyDefaults();
    void sortView();  // orders the view by the current index

    std::vector<std::unique_ptr<Field>> fields_;
    size_t persistentFields_ = 0;
    std::map<std::string, std::string> labels_;
    std::vector<RecordPtr> records_;
    std::vector<Record*> view_;
    int cur_ = -1;
    bool bof_ = true, eof_ = true;
    DataSetState state_ = DataSetState::Inactive;
    // Edit buffer of the current record.
    Record editRec_;
    std::vector<bool> editChanged_;
    RecordPtr inserted_;  // the record being inserted, already in the view
    Record* calcRecord_ = nullptr;
    std::vector<DataSetObserver*> observers_;
    int disableCount_ = 0;
    bool pendingReset_ = false;
    int failedAttempts_ = 0;

    struct Index {
        std::vector<int> fields;
        std::vector<bool> desc;
        bool caseInsensitive = false;
        std::string spec;
    };
    std::map<std::string, Index> indexes_;
    std::string indexName_;
    Index activeIndex_;
    bool hasIndex_ = false;

    std::string filterText_;
    std::function<bool(DataSet&)> filterPred_;
    std::shared_ptr<FilterExpr> filterExpr_;
    bool filtered_ = false;
    bool filterCaseInsensitive_ = false;
    bool cachedUpdates_ = false;
};

// A data set over an SQL text with ":NAME" parameters.  It knows its update table (the
// table of its first column, unless set) and that table's primary key, and posts with
// parameterised INSERT/UPDATE/DELETE statements by key, each in a short write transaction
// committed at once; the posted row is read back (RETURNING) so that values set by the
// database show.
class Query : public DataSet {
public:
    explicit Query(fb::Connection* conn = nullptr, const std::string& sql = {});
    ~Query() override;

    void setConnection(fb::Connection* c) { conn_ = c; }
    fb::Connection* connection() const { return conn_; }
    void setSql(const std::string& sql);
    const std::string& sql() const { return sql_; }

    // Parameters by name (case-insensitive); unknown names throw.
    void setParam(const std::string& name, const Value& v);
    const Value& param(const std::string& name) const;
    std::vector<std::string> paramNames() const;

    void setUpdateTable(const std::string& t) { updateTable_ = t; }
    const std::string& updateTable() const { return updateTable_; }
    void setKeyFields(const std::string& fieldsSemicolon);  // overrides the primary key
    const std::vector<std::string>& keyFields() const { return keyFields_; }
    bool canModify() const override { return !readOnly && (!active() || !updateTable_.empty()); }

    // Runs the SQL text (a statement without a result) in its own write transaction.
    void execSql();

protected:
    void doOpen(std::vector<RecordPtr>& rows) override;
    void doClose() override;
    void doInsert(std::vector<Value>& values) override;
    void doUpdate(const std::vector<Value>& old, std::vector<Value>& values, const std::vector<bool>& changed) override;
    void doDelete(const std::vector<Value>& values) override;
    bool doRefreshRecord(std::vector<Value>& values) override;

private:
    fb::Statement& cached(const std::string& sql);
    void prepareSelect();
    std::vector<Value> boundParams() const;
    std::vector<int> keyIndexes() const;
    std::string whereKey(const std::vector<int>& keys) const;
    std::string returningList(std::vector<int>& idx) const;
    void assignReturned(fb::Statement& s, const std::vector<int>& idx, std::vector<Value>& values);
    uint64_t generation_ = 0;
    std::vector<int> colMap_;  // field index of every column of the statement

    fb::Connection* conn_ = nullptr;
    std::string sql_, fbSql_;
    std::vector<std::string> paramOrder_;
    std::map<std::string, Value> params_;
    std::string updateTable_;
    std::vector<std::string> keyFields_;
    bool keyFieldsSet_ = false;
    std::unique_ptr<fb::Statement> select_;
    std::map<std::string, std::unique_ptr<fb::Statement>> writes_;
};

// A data set kept in memory, with declared fields.
// It starts empty at every opening and loses its rows when closed.
class MemTable : public DataSet {
public:
    MemTable() = default;
    // Appends and posts a row, the values in field order (missing ones stay null).
    void appendRow(const std::vector<Value>& values);

protected:
    void doOpen(std::vector<RecordPtr>&) override {}
    void doInsert(std::vector<Value>&) override {}
    void doUpdate(const std::vector<Value>&, std::vector<Value>&, const std::vector<bool>&) override {}
    void doDelete(const std::vector<Value>&) override {}
};

// Field type for a column of a statement.
FieldType fieldTypeFor(const fb::Column& c);

}  // namespace nav
