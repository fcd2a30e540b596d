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
#include <unordered_map>
#include <vector>

#include "fb.h"
#include "rows.h"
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
    // Decimal fields: a value typed (text) with more decimals than `scale` is refused rather
    // than rounded; values the program computes are rounded to the column as always.
    bool exactDecimals = false;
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
// RowsAboutToBeFetched and RowsFetched frame rows read on demand and added at the end of the
// visible rows (`row` is the first of them, fetchingRows() how many).
enum class DataChange {
    Reset,
    RowChanged,
    RowAboutToBeInserted,
    RowInserted,
    RowAboutToBeRemoved,
    RowRemoved,
    StateChanged,
    Scrolled,
    RowsAboutToBeFetched,
    RowsFetched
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

// When a data set reads the rows of its source.
enum class FetchMode {
    All,         // every row at opening
    OnFirstUse,  // every row, the first time a row is needed; lookups by key before that
                 // read the rows asked for only
    OnDemand     // a packet of rows at opening, then more as the cursor or a grid reaches
                 // the end of those read; orderings on plain columns are asked of the source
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

    // Reading the source (before opening; All by default).  `packetRows`: rows read at a time
    // on demand.
    void setFetchMode(FetchMode mode, int packetRows = 100);
    FetchMode fetchMode() const { return fetchMode_; }
    // Every row of the source has been read (always true when closed).
    bool allRowsFetched() const { return fetch_ == Fetch::Complete; }
    // On demand: reads the next packet of rows; false when there was none.
    bool fetchMoreRows();
    // Rows announced by RowsAboutToBeFetched.
    int fetchingRows() const { return fetching_; }

    // Navigation over the visible rows (after filter and ordering).  On demand, the rows
    // read so far.
    int recordCount() const;
    int recNo() const;  // 0-based, -1 when empty
    bool isEmpty() const;
    bool bof() const;
    bool eof() const;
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
    Value valueAt(int row, int fieldIndex);
    // The first visible row whose `keyField` equals `key`, without moving; -1 when none (a
    // null key finds nothing).  Integer and text fields are found through an index on the
    // field, built at the first search and kept up to date.
    int findRow(const std::string& keyField, const Value& key);
    // `resultField` of that row, without moving; null when there is none.  Before the rows
    // of a list read on first use are read, the row is read alone from the source.
    // `found`, when given, says whether there was such a row.
    Value lookup(const std::string& keyField, const Value& key, const std::string& resultField, bool* found = nullptr);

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

    // Rows of the source, for code that works on all of them (no filter).
    int sourceCount() const;

    struct FilterExpr;  // a parsed filter expression

protected:
    // Source hooks.  `doOpen` declares or finds the fields; `doExecute` starts reading the
    // rows from the first; `doFetch` gives the next row, its values in field order (calculated
    // fields left null), and answers false after the last.
    virtual void doOpen() = 0;
    virtual void doExecute() {}
    virtual bool doFetch(std::vector<Value>& values) { (void)values; return false; }
    virtual void doClose() {}
    // Writes a record to the source; `values` may be updated with what the source returns.
    virtual void doInsert(std::vector<Value>& values) = 0;
    virtual void doUpdate(const std::vector<Value>& old, std::vector<Value>& values,
                          const std::vector<bool>& changed) = 0;
    virtual void doDelete(const std::vector<Value>& values) = 0;
    virtual bool doRefreshRecord(std::vector<Value>& values) { (void)values; return false; }
    // The rows of the source whose `field` equals `key`, read alone; false when the source
    // cannot read them so.
    virtual bool doFetchByKey(int field, const Value& key, std::vector<std::vector<Value>>& rows) {
        (void)field, (void)key, (void)rows;
        return false;
    }
    // Asks the source to give its rows in this order (empty: its own), from the first row
    // again; false when it cannot.
    virtual bool doOrderBySource(const std::vector<int>& fields, const std::vector<bool>& desc) {
        (void)fields, (void)desc;
        return false;
    }
    // Rows still to read at the first use are read by other means (a shared read); true
    // when they were.
    virtual bool doFetchPending() { return false; }
    // For such means: a row of the source, its values in field order.
    void addFetchedRow(const std::vector<Value>& values);
    // Whether the rows of the source are still to be read, and nothing has been looked at.
    bool waitingForRows() const { return fetch_ == Fetch::Pending && state_ == DataSetState::Browse; }
    // For such means: every row has been given; or the reading failed.
    void endPendingRead() { finishInitialRead(); }
    void discardFetchedRows() { releaseAllRows(); }

    // For sources: adds a field discovered at opening (not persistent: removed at closing).
    Field& addDynamicField(const std::string& name, FieldType type, int size, int scale);
    void notify(DataChange c, int row);

private:
    friend class Field;
    // A row's bytes: a header (the link to its calculated values when the data set has
    // calculated fields, its number in records_, its place in the view, its state), then its
    // values laid out by rowLayout_.
    using Row = unsigned char;
    enum Status : uint8_t { Unchanged, Inserted, Modified, Deleted };
    struct Buffer {
        std::vector<Value> values;  // data fields, then calculated fields
        bool calcValid = false;
    };
    enum class Fetch : uint8_t { Complete, Pending, Partial };
    static constexpr uint32_t kNoRow = 0xFFFFFFFFu;

    // Row headers.
    unsigned char*& calcOf(Row* r) const { return *reinterpret_cast<unsigned char**>(r); }
    uint32_t& idOf(Row* r) const { return *reinterpret_cast<uint32_t*>(r + linkBytes_); }
    uint32_t& viewPosOf(Row* r) const { return *reinterpret_cast<uint32_t*>(r + linkBytes_ + 4); }
    uint8_t& statusOf(Row* r) const { return r[linkBytes_ + 8]; }
    uint8_t& flagsOf(Row* r) const { return r[linkBytes_ + 9]; }
    Row* makeRow(const std::vector<Value>& values, bool bulk);
    Row* makeNullRow();
    void releaseRow(Row* r);
    void releaseAllRows();
    void buildLayouts();
    Value readField(Row* r, int fieldIndex);
    void decodeRow(Row* r, std::vector<Value>& values, bool withCalc);

    const Value& activeValue(int fieldIndex) const;
    void setActiveValue(int fieldIndex, const Value& v);
    Row* currentRow() const;
    void calcBuffer(Buffer& b);
    void ensureCalc(Row* r);
    void rebuildView(const Row* keep = nullptr, bool notifyObservers = true);
    void renumberView(size_t from = 0);
    bool passesFilter(Row* r);
    void setState(DataSetState s);
    void scrolled(int newRow);
    void startEdit(bool insertMode, bool appendMode);
    void postOnce();
    void replaceRow(uint32_t id, Row* fresh);
    void removeRecord(uint32_t id);
    void compactRecords();
    int viewRowOf(const Row* r) const;
    void applyDefaults();
    bool lessThan(Row* a, Row* b);

    // Reading the source.
    void readAllRows() const;  // every row not read yet
    void readRowsUntil(size_t viewRows) const;
    bool readPacket();
    void appendToView(size_t fromRecord);
    void finishInitialRead();
    void loadFromSource(size_t atLeast);
    void reloadRows();
    void dropKeyedRows();
    bool askSourceOrder();

    // Indexes by key: the rows in open addressing (null: a free place).
    struct KeyIndex {
        int field = -1;
        std::vector<Row*> entries;
        size_t count = 0;
    };
    struct ProbeKey {
        bool valid = false;  // false: the key cannot equal any value of the field
        bool text = false;
        int64_t integer = 0;
        std::string bytes;
        size_t hash = 0;
    };
    KeyIndex* keyIndexFor(int field);
    void buildKeyIndex(KeyIndex& ix);
    void indexInsert(KeyIndex& ix, Row* r);
    void indexAdd(uint32_t id);
    void indexRemove(uint32_t id);
    bool probeKey(int field, const Value& key, ProbeKey& out) const;
    bool keyMatches(Row* r, int field, const ProbeKey& k) const;
    template <class F>
    void forEachMatch(KeyIndex& ix, const ProbeKey& k, F f);
    // The first visible row (other than skipRow) whose field equals key through the field's
    // index; -1 when none, -2 when no index serves this field and key.
    int indexedRow(int field, const Value& key, int skipRow);
    int findRowOf(int field, const Value& key);  // findRow by field number
    Row* keyedRow(int field, const Value& key);

    std::vector<std::unique_ptr<Field>> fields_;
    size_t persistentFields_ = 0;
    std::map<std::string, std::string> labels_;

    RowLayout rowLayout_, calcLayout_;
    uint32_t linkBytes_ = 0;  // 8 when rows link to their calculated values
    bool hasCalc_ = false;
    RowArena arena_;
    std::vector<Row*> records_;  // in source order; null where a record was removed
    size_t holes_ = 0;
    std::vector<Row*> view_;
    std::vector<KeyIndex> keyIndexes_;
    // Originals of rows changed or deleted under cached updates, by record number.
    std::map<uint32_t, Row*> originals_;
    // Rows read alone by key before the first use (see lookup), and how many reads that took.
    std::vector<Row*> keyedRows_;
    std::unordered_multimap<size_t, Row*> keyedByHash_;
    int keyedReads_ = 0;

    int cur_ = -1;
    bool bof_ = true, eof_ = true;
    DataSetState state_ = DataSetState::Inactive;
    // Edit buffer of the current record.
    Buffer edit_;
    std::vector<bool> editChanged_;
    Row* inserted_ = nullptr;  // the record being inserted, already in the view
    Buffer* calcRecord_ = nullptr;
    std::vector<std::unique_ptr<Buffer>> calcBuffers_;
    int calcDepth_ = 0;
    // Values of the current row as read; valid while the row and version_ stay the same.
    mutable std::vector<Value> active_, old_;
    mutable std::vector<uint8_t> activeValid_;
    mutable const Row* activeRow_ = nullptr;
    mutable uint64_t activeVersion_ = 0;
    uint64_t version_ = 1;
    std::vector<Value> scratch_;
    std::vector<DataSetObserver*> observers_;
    int disableCount_ = 0;
    bool pendingReset_ = false;
    int failedAttempts_ = 0;

    FetchMode fetchMode_ = FetchMode::All;
    int packetRows_ = 100;
    mutable Fetch fetch_ = Fetch::Complete;
    int fetching_ = 0;
    bool orderedBySource_ = false;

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
    void resolveIndex();

    std::string filterText_;
    std::function<bool(DataSet&)> filterPred_;
    std::shared_ptr<FilterExpr> filterExpr_;
    std::vector<uint8_t> filterFields_;  // fields the expression reads
    bool filtered_ = false;
    bool filterCaseInsensitive_ = false;
    bool cachedUpdates_ = false;
};

class SharedRead;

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
    void doOpen() override;
    void doExecute() override;
    bool doFetch(std::vector<Value>& values) override;
    void doClose() override;
    void doInsert(std::vector<Value>& values) override;
    void doUpdate(const std::vector<Value>& old, std::vector<Value>& values, const std::vector<bool>& changed) override;
    void doDelete(const std::vector<Value>& values) override;
    bool doRefreshRecord(std::vector<Value>& values) override;
    bool doFetchByKey(int field, const Value& key, std::vector<std::vector<Value>>& rows) override;
    bool doOrderBySource(const std::vector<int>& fields, const std::vector<bool>& desc) override;
    bool doFetchPending() override;

private:
    friend class SharedRead;
    fb::Statement& cached(const std::string& sql);
    void prepareSelect();
    std::vector<Value> boundParams() const;
    std::vector<int> keyIndexes() const;
    std::string whereKey(const std::vector<int>& keys) const;
    std::string returningList(std::vector<int>& idx) const;
    void assignReturned(fb::Statement& s, const std::vector<int>& idx, std::vector<Value>& values);
    uint64_t generation_ = 0;
    std::vector<int> colMap_;  // field index of every column of the statement
    std::vector<std::string> colNames_;
    std::vector<Value> fetched_;
    bool identityMap_ = true;

    fb::Connection* conn_ = nullptr;
    std::string sql_, fbSql_;
    std::string orderBy_;  // an ordering asked of the database, appended to the statement
    std::vector<std::string> paramOrder_;
    std::map<std::string, Value> params_;
    std::string updateTable_;
    std::vector<std::string> keyFields_;
    bool keyFieldsSet_ = false;
    std::unique_ptr<fb::Statement> select_;
    std::map<std::string, std::unique_ptr<fb::Statement>> writes_;
    SharedRead* shared_ = nullptr;
};

// Lists whose rows are subsets of one SELECT, read on first use: the first of them that
// needs its rows runs that SELECT once, and every member still waiting for its rows takes its
// own from it (its columns by name, the rows its condition keeps).  A member read again
// (refresh) reads its own statement.
class SharedRead {
public:
    // A row of the shared SELECT, for the conditions.
    class Row {
    public:
        const Value& operator[](const std::string& column) const;

    private:
        friend class SharedRead;
        const SharedRead* read_ = nullptr;
        const std::vector<Value>* values_ = nullptr;
    };
    using Condition = std::function<bool(const Row&)>;

    explicit SharedRead(std::string sql) : sql_(std::move(sql)) {}
    ~SharedRead();
    SharedRead(const SharedRead&) = delete;
    SharedRead& operator=(const SharedRead&) = delete;
    // `keep`: whether a row of the shared SELECT is one of the member's (every row when empty).
    void add(Query& member, Condition keep = {});
    const std::string& sql() const { return sql_; }

private:
    friend class Query;
    bool serve(Query& asking);
    void forget(Query& member);
    struct Member {
        Query* query;
        Condition keep;
    };
    std::string sql_;
    std::vector<Member> members_;
    std::vector<std::string> columns_;
};

// A data set kept in memory, with declared fields.
// It starts empty at every opening and loses its rows when closed.
class MemTable : public DataSet {
public:
    MemTable() = default;
    // Appends and posts a row, the values in field order (missing ones stay null).
    void appendRow(const std::vector<Value>& values);

protected:
    void doOpen() override {}
    void doInsert(std::vector<Value>&) override {}
    void doUpdate(const std::vector<Value>&, std::vector<Value>&, const std::vector<bool>&) override {}
    void doDelete(const std::vector<Value>&) override {}
};

// Field type for a column of a statement.
FieldType fieldTypeFor(const fb::Column& c);

}  // namespace nav
