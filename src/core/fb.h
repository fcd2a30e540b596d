// Access to a folder database through the Firebird client library's own interface.
//
// A local path opens with the embedded engine, "server:path" through a Firebird server.
// Reads run in one long-lived read-committed read-only transaction of the connection;
// every write runs in a short read-committed write transaction that is committed at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "value.h"

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace nav::fb {

// A database error with the status text exactly as the client library formats it
// (exception names, constraint names and messages are all in it).
class Error : public std::runtime_error {
public:
    Error(std::string text, int sqlcode = 0, intptr_t gdscode = 0)
        : std::runtime_error(text), sqlcode_(sqlcode), gdscode_(gdscode) {}
    int sqlcode() const { return sqlcode_; }
    intptr_t gdscode() const { return gdscode_; }

private:
    int sqlcode_;
    intptr_t gdscode_;
};

struct ConnectParams {
    std::string database;  // path or server:path, already converted for the client
    std::string user = "SYSDBA";
    std::string password;  // empty: the embedded engine needs none
    std::string charset = "UNICODE_FSS";
};

class Connection;

class Transaction {
public:
    enum class Kind { ReadOnly, Write };
    Transaction() = default;
    Transaction(Connection& c, Kind kind);
    ~Transaction();
    Transaction(Transaction&& o) noexcept;
    Transaction& operator=(Transaction&& o) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return tra_ != nullptr; }
    Firebird::ITransaction* handle() const { return tra_; }

private:
    Connection* conn_ = nullptr;
    Firebird::ITransaction* tra_ = nullptr;
};

// Column description of a statement's result.
struct Column {
    std::string name;      // alias as the statement names it
    std::string field;     // column of the base table, empty for an expression
    std::string relation;  // table (or view) the column comes from, empty for an expression
    unsigned type = 0;     // SQL_* type of the client library (without the null bit)
    int subType = 0;
    unsigned length = 0;  // bytes in the message
    int scale = 0;
    unsigned charSet = 0;
    bool nullable = true;
    // Length in characters for text columns (bytes / bytes per character of the connection set).
    unsigned charLength() const;
};

class Statement {
public:
    Statement() = default;
    // Prepares `sql` on the connection.  Parameters are "?" markers.
    Statement(Connection& c, const std::string& sql);
    ~Statement();
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return stmt_ != nullptr; }
    const std::string& sql() const { return sql_; }
    size_t paramCount() const { return inCount_; }
    const std::vector<Column>& columns() const { return columns_; }
    // True for a SELECT or a selectable procedure: results come through a cursor.
    bool isSelect() const { return isSelect_; }

    void setParam(size_t index, const Value& v);
    void setParams(const std::vector<Value>& values);
    void clearParams();

    // Executes a statement that returns at most one row (DML, EXECUTE PROCEDURE,
    // INSERT ... RETURNING); the row, if any, is then available through row().
    // Without a transaction, runs in a short write transaction committed at once.
    void execute(Transaction* tra = nullptr);
    // Opens a cursor; without a transaction, the connection's read transaction is used.
    void open(Transaction* tra = nullptr);
    bool fetch();  // next row into row(); false at the end (the cursor is then closed)
    bool fetchInto(std::vector<Value>& out);  // the same, decoding into `out`
    void close();  // closes an open cursor
    const std::vector<Value>& row() const { return row_; }
    const Value& value(size_t i) const { return row_.at(i); }
    int64_t affectedRows() const;


private:
    void buildInput(Firebird::ITransaction* tra);
    void decodeRow(std::vector<Value>& out, Firebird::ITransaction* tra);

    Connection* conn_ = nullptr;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    Firebird::IMessageMetadata* inMeta_ = nullptr;   // as prepared
    Firebird::IMessageMetadata* outMeta_ = nullptr;  // as prepared
    Firebird::ITransaction* cursorTra_ = nullptr;
    std::string sql_;
    size_t inCount_ = 0;
    bool isSelect_ = false;
    std::vector<Value> params_;
    std::vector<Column> columns_;
    std::vector<unsigned> outOffsets_, outNullOffsets_;
    std::vector<unsigned char> outBuf_;
    std::vector<unsigned char> inBuf_;
    Firebird::IMessageMetadata* inBuilt_ = nullptr;  // metadata of the last parameters sent
    std::vector<Value> row_;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void open(const ConnectParams& p);
    // Takes over an attachment made by attachDatabase (on another thread, say).
    void adopt(const ConnectParams& p, Firebird::IAttachment* attachment);
    // Creates a new database (dialect 3, default character set UTF8) and stays attached.
    void create(const ConnectParams& p, unsigned pageSize = 8192);
    void close();  // never throws
    bool isOpen() const { return att_ != nullptr; }
    const ConnectParams& params() const { return params_; }

    // The long-lived read-committed read-only transaction used for reads and prepares.
    Transaction& readTransaction();

    // Runs one statement in its own write transaction and commits it.
    int64_t execute(const std::string& sql, const std::vector<Value>& params = {});
    // First column of the first row, null when there is none.
    Value queryValue(const std::string& sql, const std::vector<Value>& params = {});
    // Changes at every opening: statements prepared before are stale.
    uint64_t generation() const { return generation_; }
    // First row of a statement run in its own write transaction, committed at once: for
    // selectable procedures that hand something out (NEXTNUMBER reserves the number).
    std::vector<Value> executeRow(const std::string& sql, const std::vector<Value>& params = {});
    // Every row of a query.
    std::vector<std::vector<Value>> queryRows(const std::string& sql, const std::vector<Value>& params = {});

    // Columns of a table's primary key, upper-case, in key order (cached).
    const std::vector<std::string>& primaryKey(const std::string& table);

    Firebird::IAttachment* handle() const { return att_; }
    // Bytes per character of the connection set (3 for UNICODE_FSS and 4 for UTF8).
    unsigned bytesPerChar() const { return bytesPerChar_; }

private:
    friend class Transaction;
    friend class Statement;
    void attach(const ConnectParams& p, bool create, unsigned pageSize);
    Firebird::IAttachment* att_ = nullptr;
    ConnectParams params_;
    std::unique_ptr<Transaction> read_;
    std::map<std::string, std::vector<std::string>> pkCache_;
    unsigned bytesPerChar_ = 3;
    uint64_t generation_ = 0;
};

// Attaches to a database without a Connection, from any thread: the attachment is handed to
// Connection::adopt, or given back with detachDatabase.  Throws Error.
Firebird::IAttachment* attachDatabase(const ConnectParams& p);
void detachDatabase(Firebird::IAttachment* attachment);  // never throws

// Turns ":NAME" parameters into "?" markers, skipping quoted text and comments.
// `names` receives the upper-cased name of every marker, in order.
std::string convertNamedParams(const std::string& sql, std::vector<std::string>& names);

// The client library ends every attachment of the process by itself on SIGINT or SIGTERM,
// while the program goes on using them.  A program that ends cleanly on those signals itself
// declines that (the library then leaves the signals to the program).
void declineShutdownOnSignals();

// Client library version text, for the log of a benchmark or a test.
std::string clientVersion();

}  // namespace nav::fb
