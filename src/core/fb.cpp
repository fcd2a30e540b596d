/*
 * Wraps the Firebird client's object interfaces to prepare SQL, run it inside transactions and
 * convert between wire messages and the program's Value variant. A Connection holds the
 * attachment, a shared read-only transaction that it creates on demand, and a cache of primary-key
 * columns. A Statement is prepared on that attachment and keeps metadata, a parameter list, an
 * output buffer reused for every row, and an optional open cursor. Each call to the library
 * reports through a Status, which raises nav::fb::Error with the formatted text, SQL code and
 * first error code. Blobs go through the same attachment and transaction as the row that carries
 * them, so decoding a row can read blob contents.
 */
#include "fb.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace Firebird;

namespace nav::fb {

namespace {

// Fetched once and kept for the life of the process; every other helper reaches the library
// through it.
IMaster* master() {
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util() {
    static IUtil* u = master()->getUtilInterface();
    return u;
}

// A status wrapper that turns a failed call into nav::fb::Error with the library's text.
class Status {
public:
    Status() : status_(master()->getStatus()), wrap_(status_) {}
    ~Status() { status_->dispose(); }
    // Overloaded so that `&st` passes the checking wrapper, not the Status object, straight into
    // interface calls.
    CheckStatusWrapper* operator&() { return &wrap_; }
    CheckStatusWrapper* get() { return &wrap_; }
    // The wrapper records a failed call in its state instead of throwing, so callers must test or
    // check() after the calls they care about.
    bool failed() const { return (wrap_.getState() & IStatus::STATE_ERRORS) != 0; }
    void check() {
        if (failed()) raise();
    }
    // Formats the status vector into a fixed 8192-byte buffer. The error code is the second entry
    // only when the vector starts with a gds argument; otherwise it is 0.
    [[noreturn]] void raise() {
        char buf[8192];
        util()->formatStatus(buf, sizeof buf, &wrap_);
        const intptr_t* v = wrap_.getErrors();
        const int sqlcode = isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(v));
        const intptr_t gds = v && v[0] == isc_arg_gds ? v[1] : 0;
        throw Error(buf, sqlcode, gds);
    }
    // Resets the wrapper so the same Status can take a fresh call.
    void clear() { wrap_.init(); }

private:
    IStatus* status_;
    CheckStatusWrapper wrap_;
};

// Maps a character-set name, in any letter case, to its numeric id. Any name not listed here gets
// 3, the same id as UNICODE_FSS.
unsigned charsetId(const std::string& name) {
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), ::toupper);
    if (n == "NONE") return 0;
    if (n == "OCTETS") return 1;
    if (n == "ASCII") return 2;
    if (n == "UNICODE_FSS") return 3;
    if (n == "UTF8") return 4;
    return 3;
}

// Bytes each character may take in ids 3 and 4; every other id, including unknown ones, counts as
// one byte per character.
unsigned bytesPerCharOf(unsigned cs) {
    switch (cs) {
        case 3: return 3;
        case 4: return 4;
        default: return 1;
    }
}

// The low nullable bit must already be masked off, since only the bare CHAR and VARCHAR codes
// match.
bool isTextType(unsigned t) { return t == SQL_TEXT || t == SQL_VARYING; }

// A text without its trailing blanks, into a value: a value that holds a text already keeps
// its memory (rows read one after the other into the same values allocate nothing).
void assignTrimmed(Value& v, const char* p, size_t n) {
    while (n > 0 && p[n - 1] == ' ') --n;
    if (auto* s = std::get_if<std::string>(&v)) s->assign(p, n);
    else v = std::string(p, n);
}

// Reads the whole blob into memory through a 32 KiB buffer. RESULT_SEGMENT means only part of a
// segment fitted, so the loop keeps appending until RESULT_NO_DATA. Any other result releases the
// handle and throws the library's error.
std::string readBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id) {
    Status st;
    IBlob* blob = att->openBlob(&st, tra, &id, 0, nullptr);
    st.check();
    std::string out;
    char buf[32768];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(&st, sizeof buf, buf, &got);
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT) {
            out.append(buf, got);
            continue;
        }
        if (rc == IStatus::RESULT_NO_DATA) break;
        blob->release();
        st.raise();
    }
    blob->close(&st);
    if (st.failed()) blob->release();
    return out;
}

// Creates a blob in the given transaction and writes it in segments of at most 32768 bytes. For
// example, 70000 bytes go as 32768, 32768 and 4464. Empty data writes no segment but still yields
// the id of an empty blob. The returned id is what the input message carries for the parameter.
ISC_QUAD writeBlob(IAttachment* att, ITransaction* tra, const std::string& data) {
    Status st;
    ISC_QUAD id{};
    IBlob* blob = att->createBlob(&st, tra, &id, 0, nullptr);
    st.check();
    for (size_t pos = 0; pos < data.size(); pos += 32768) {
        const unsigned n = unsigned(std::min<size_t>(32768, data.size() - pos));
        blob->putSegment(&st, n, data.data() + pos);
        if (st.failed()) {
            blob->release();
            st.raise();
        }
    }
    blob->close(&st);
    if (st.failed()) {
        blob->release();
        st.raise();
    }
    return id;
}

// Releases a library object and nulls the pointer, so a second call on the same member does
// nothing.
template <class T>
void releaseIf(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}

}  // namespace

// The client version packs the major number in the high byte and the minor number in the low byte;
// for example, 0x0305 gives "3.5".
std::string clientVersion() {
    return std::to_string(util()->getClientVersion() >> 8) + "." + std::to_string(util()->getClientVersion() & 0xff);
}

// For text columns the declared length is in bytes, so it is divided by the charset's width. For
// example, 40 bytes in charset 4 give 10 characters. Every other type returns the length
// unchanged.
unsigned Column::charLength() const { return isTextType(type) ? length / bytesPerCharOf(charSet) : length; }

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Connection& c, Kind kind) : conn_(&c) {
    // Both kinds use read committed with record versions, so reads see the latest committed data
    // without waiting on writers' uncommitted versions.
    if (!c.att_) throw Error("La connexion à la base de données n'est pas ouverte.");
    Status st;
    IXpbBuilder* tpb = util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    st.check();
    tpb->insertTag(&st, isc_tpb_read_committed);
    tpb->insertTag(&st, isc_tpb_rec_version);
    // Read-only transactions never wait on locks. Write transactions wait on a conflicting lock
    // for up to 30 seconds and then fail.
    if (kind == Kind::ReadOnly) {
        tpb->insertTag(&st, isc_tpb_read);
        tpb->insertTag(&st, isc_tpb_nowait);
    } else {
        tpb->insertTag(&st, isc_tpb_write);
        tpb->insertTag(&st, isc_tpb_wait);
        tpb->insertInt(&st, isc_tpb_lock_timeout, 30);
    }
    tra_ = c.att_->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    // Disposed before the check, so the parameter builder is freed whether or not the start
    // failed.
    tpb->dispose();
    st.check();
}

// A transaction still active at destruction is rolled back; if the rollback fails, the handle is
// only released.
Transaction::~Transaction() {
    if (tra_) {
        Status st;
        tra_->rollback(&st);
        if (st.failed()) tra_->release();
        tra_ = nullptr;
    }
}

Transaction::Transaction(Transaction&& o) noexcept : conn_(o.conn_), tra_(o.tra_) { o.tra_ = nullptr; }

// Ends this object's own transaction, rolling it back if active, before taking over the other one.
// This leaves the source holding nothing.
Transaction& Transaction::operator=(Transaction&& o) noexcept {
    if (this != &o) {
        this->~Transaction();
        conn_ = o.conn_;
        tra_ = o.tra_;
        o.tra_ = nullptr;
    }
    return *this;
}

void Transaction::commit() {
    if (!tra_) return;
    Status st;
    tra_->commit(&st);
    if (st.failed()) st.raise();  // still active: the destructor rolls it back
    tra_ = nullptr;
}

// Unlike commit, a failed rollback does not throw: the handle is released and the object becomes
// inactive either way.
void Transaction::rollback() {
    if (!tra_) return;
    Status st;
    tra_->rollback(&st);
    if (st.failed()) tra_->release();
    tra_ = nullptr;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Connection& c, const std::string& sql) : conn_(&c), sql_(sql) {
    if (!c.att_) throw Error("La connexion à la base de données n'est pas ouverte.");
    Status st;
    // Preparing uses the connection's shared read-only transaction, creating it if needed. The
    // statement may later run in any transaction.
    ITransaction* tra = c.readTransaction().handle();
    stmt_ = c.att_->prepare(&st, tra, 0, sql.c_str(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    // A statement with a cursor must be run through open() and fetched; a statement without one
    // runs through execute().
    isSelect_ = (stmt_->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) != 0;
    inMeta_ = stmt_->getInputMetadata(&st);
    st.check();
    inCount_ = inMeta_->getCount(&st);
    params_.assign(inCount_, Value());
    outMeta_ = stmt_->getOutputMetadata(&st);
    st.check();
    const unsigned n = outMeta_->getCount(&st);
    columns_.resize(n);
    outOffsets_.resize(n);
    outNullOffsets_.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        Column& col = columns_[i];
        col.name = outMeta_->getAlias(&st, i);
        col.field = outMeta_->getField(&st, i);
        col.relation = outMeta_->getRelation(&st, i);
        // The low bit of a type code only marks nullability, so it is cleared to compare against
        // the bare SQL_* codes.
        col.type = outMeta_->getType(&st, i) & ~1u;
        col.subType = outMeta_->getSubType(&st, i);
        col.length = outMeta_->getLength(&st, i);
        col.scale = outMeta_->getScale(&st, i);
        col.charSet = outMeta_->getCharSet(&st, i);
        col.nullable = outMeta_->isNullable(&st, i);
        // Offsets into the output message are recorded once here. decodeRow then reads each column
        // straight out of outBuf_ without asking the metadata again.
        outOffsets_[i] = outMeta_->getOffset(&st, i);
        outNullOffsets_[i] = outMeta_->getNullOffset(&st, i);
        // Unnamed expressions take the field name when there is no alias.
        if (col.name.empty()) col.name = col.field;
    }
    st.check();
    // The output buffer is sized once and reused by every fetch and execute.
    outBuf_.assign(outMeta_->getMessageLength(&st), 0);
    st.check();
}

// An open cursor is closed first, because it depends on the statement. free() needs a live
// attachment; without one, the handle is only released.
Statement::~Statement() {
    close();
    Status st;
    if (stmt_) {
        if (conn_ && conn_->att_) {
            stmt_->free(&st);
            if (st.failed()) stmt_->release();
        } else {
            stmt_->release();
        }
        stmt_ = nullptr;
    }
    releaseIf(inMeta_);
    releaseIf(outMeta_);
    releaseIf(inBuilt_);
}

Statement::Statement(Statement&& o) noexcept { *this = std::move(o); }

// Each handle is taken with exchange, so the moved-from object's destructor has nothing left to
// free.
Statement& Statement::operator=(Statement&& o) noexcept {
    if (this == &o) return *this;
    this->~Statement();
    conn_ = o.conn_;
    stmt_ = std::exchange(o.stmt_, nullptr);
    cursor_ = std::exchange(o.cursor_, nullptr);
    inMeta_ = std::exchange(o.inMeta_, nullptr);
    outMeta_ = std::exchange(o.outMeta_, nullptr);
    inBuilt_ = std::exchange(o.inBuilt_, nullptr);
    cursorTra_ = std::exchange(o.cursorTra_, nullptr);
    sql_ = std::move(o.sql_);
    inCount_ = o.inCount_;
    isSelect_ = o.isSelect_;
    params_ = std::move(o.params_);
    columns_ = std::move(o.columns_);
    outOffsets_ = std::move(o.outOffsets_);
    outNullOffsets_ = std::move(o.outNullOffsets_);
    outBuf_ = std::move(o.outBuf_);
    inBuf_ = std::move(o.inBuf_);
    row_ = std::move(o.row_);
    return *this;
}

// The index is zero-based, while the error message counts from 1.
void Statement::setParam(size_t i, const Value& v) {
    if (i >= params_.size()) throw Error("Paramètre inconnu de la requête (n° " + std::to_string(i + 1) + ").");
    params_[i] = v;
}

// The count must match the statement's placeholders exactly; for example, 2 values for 3
// placeholders throw.
void Statement::setParams(const std::vector<Value>& values) {
    if (values.size() != params_.size())
        throw Error("La requête attend " + std::to_string(params_.size()) + " paramètre(s), " +
                    std::to_string(values.size()) + " fourni(s).");
    params_ = values;
}

// Resets every parameter to null but keeps the count.
void Statement::clearParams() { std::fill(params_.begin(), params_.end(), Value()); }

// Builds a message whose layout follows the values actually sent: the engine then converts
// them to the column types itself and refuses what does not fit (an over-long text, a
// number out of range) instead of the client cutting it.
void Statement::buildInput(ITransaction* tra) {
    // Each call rebuilds both the metadata and the buffer from the current parameter values, so
    // values may change type between executions.
    if (inCount_ == 0) return;
    Status st;
    IMetadataBuilder* b = inMeta_->getBuilder(&st);
    st.check();
    const unsigned connCs = charsetId(conn_->params_.charset);
    for (unsigned i = 0; i < inCount_; ++i) {
        const Value& v = params_[i];
        const unsigned origType = inMeta_->getType(&st, i) & ~1u;
        const unsigned origLen = inMeta_->getLength(&st, i);
        unsigned type = origType, len = origLen;
        int scale = inMeta_->getScale(&st, i), sub = inMeta_->getSubType(&st, i);
        unsigned cs = inMeta_->getCharSet(&st, i);
        // A null keeps the prepared type; only the null indicator will be set for it.
        if (v.isNull()) {
            // keep the prepared type
        } else if (v.isInt()) {
            type = SQL_INT64, len = 8, scale = 0, sub = 0;
        } else if (std::holds_alternative<bool>(v)) {
            type = SQL_BOOLEAN, len = 1, scale = 0, sub = 0;
        } else if (v.isDouble()) {
            type = SQL_DOUBLE, len = 8, scale = 0, sub = 0;
        } else if (v.isDecimal()) {
            // A decimal is sent as its integer units with a negative scale. For example, 12.34
            // stored as units 1234 and scale 2 goes as INT64 1234 at scale -2.
            type = SQL_INT64, len = 8, scale = -std::get<Decimal>(v).scale, sub = 0;
        } else if (v.isDate()) {
            type = SQL_TYPE_DATE, len = 4, scale = 0, sub = 0;
        } else if (std::holds_alternative<Time>(v)) {
            type = SQL_TYPE_TIME, len = 4, scale = 0, sub = 0;
        } else if (v.isTimestamp()) {
            type = SQL_TIMESTAMP, len = 8, scale = 0, sub = 0;
        } else if (v.isText()) {
            // Text bound to a blob parameter is written as a blob created in the same transaction.
            if (origType == SQL_BLOB) {
                type = SQL_BLOB, len = 8, scale = 0;
            } else {
                const unsigned bytes = unsigned(std::get<std::string>(v).size());
                type = SQL_VARYING, scale = 0, sub = 0;
                // The declared VARCHAR length is the larger of the column's byte length and the
                // text's bytes, with at least 1. For example, 25 bytes into a 10-byte column give
                // length 25, so the engine rejects the value instead of the client cutting it.
                // Text bound to a non-text parameter, or to one in charset 1, takes the
                // connection's charset.
                len = std::max(isTextType(origType) ? origLen : 0u, std::max(bytes, 1u));
                if (!isTextType(origType) || cs == 1) cs = connCs;
            }
        } else if (std::holds_alternative<Bytes>(v)) {
            if (origType == SQL_BLOB) {
                type = SQL_BLOB, len = 8, scale = 0;
            } else {
                // Raw bytes go as VARCHAR in charset 1, the id this file gives to OCTETS.
                type = SQL_VARYING, scale = 0, sub = 0, cs = 1;
                len = std::max(isTextType(origType) ? origLen : 0u,
                               std::max(unsigned(std::get<Bytes>(v).data.size()), 1u));
            }
        }
        // Setting the nullable bit on every parameter makes the engine read the null indicator
        // written below.
        b->setType(&st, i, type | 1u);
        b->setSubType(&st, i, sub);
        b->setLength(&st, i, len);
        b->setScale(&st, i, scale);
        b->setCharSet(&st, i, cs);
    }
    if (st.failed()) {
        b->release();
        st.raise();
    }
    IMessageMetadata* meta = b->getMetadata(&st);
    b->release();
    st.check();
    // The previous built metadata is released only after the new one exists, so a failure above
    // keeps the old one.
    releaseIf(inBuilt_);
    inBuilt_ = meta;
    inBuf_.assign(meta->getMessageLength(&st), 0);
    for (unsigned i = 0; i < inCount_; ++i) {
        const Value& v = params_[i];
        unsigned char* p = inBuf_.data() + meta->getOffset(&st, i);
        auto* nul = reinterpret_cast<short*>(inBuf_.data() + meta->getNullOffset(&st, i));
        *nul = v.isNull() ? -1 : 0;
        if (v.isNull()) continue;
        const unsigned type = meta->getType(&st, i) & ~1u;
        if (type == SQL_BLOB) {
            const std::string& data = v.isText() ? std::get<std::string>(v) : std::get<Bytes>(v).data;
            // The blob is created in the transaction the statement will run in, before the
            // statement runs.
            ISC_QUAD id = writeBlob(conn_->att_, tra, data);
            std::memcpy(p, &id, sizeof id);
        } else if (v.isInt()) {
            const int64_t x = std::get<int64_t>(v);
            std::memcpy(p, &x, 8);
        } else if (std::holds_alternative<bool>(v)) {
            *p = std::get<bool>(v) ? 1 : 0;
        } else if (v.isDouble()) {
            const double x = std::get<double>(v);
            std::memcpy(p, &x, 8);
        } else if (v.isDecimal()) {
            const int64_t x = std::get<Decimal>(v).units;
            std::memcpy(p, &x, 8);
        } else if (v.isDate()) {
            const ISC_DATE d = std::get<Date>(v).day;
            std::memcpy(p, &d, 4);
        } else if (std::holds_alternative<Time>(v)) {
            const ISC_TIME t = std::get<Time>(v).ticks;
            std::memcpy(p, &t, 4);
        } else if (v.isTimestamp()) {
            ISC_TIMESTAMP ts;
            ts.timestamp_date = std::get<Timestamp>(v).date.day;
            ts.timestamp_time = std::get<Timestamp>(v).time.ticks;
            std::memcpy(p, &ts, 8);
        } else {
            // The remaining case is a VARCHAR: a 2-byte length followed by the bytes, which fit
            // because the length was sized from this value.
            const std::string& s = v.isText() ? std::get<std::string>(v) : std::get<Bytes>(v).data;
            const uint16_t n = uint16_t(s.size());
            std::memcpy(p, &n, 2);
            std::memcpy(p + 2, s.data(), s.size());
        }
    }
    st.check();
}

// Converts the current contents of outBuf_ into values, resizing out to the column count. Blob
// columns are read through the given transaction, which must be the one that produced the row.
void Statement::decodeRow(std::vector<Value>& out, ITransaction* tra) {
    const size_t n = columns_.size();
    out.resize(n);
    const unsigned char* buf = outBuf_.data();
    for (size_t i = 0; i < n; ++i) {
        // A non-zero null indicator gives a null value whatever the column type.
        if (*reinterpret_cast<const short*>(buf + outNullOffsets_[i])) {
            out[i] = Value();
            continue;
        }
        const Column& c = columns_[i];
        const unsigned char* p = buf + outOffsets_[i];
        switch (c.type) {
            case SQL_TEXT:
                // Charset 1 text comes back as Bytes with its full length, pad included. Other
                // CHAR text loses its trailing blanks.
                if (c.charSet == 1)
                    out[i] = Bytes{std::string(reinterpret_cast<const char*>(p), c.length)};
                else
                    assignTrimmed(out[i], reinterpret_cast<const char*>(p), c.length);
                break;
            case SQL_VARYING: {
                uint16_t len;
                std::memcpy(&len, p, 2);
                if (c.charSet == 1)
                    out[i] = Bytes{std::string(reinterpret_cast<const char*>(p + 2), len)};
                else
                    assignTrimmed(out[i], reinterpret_cast<const char*>(p + 2), len);
                break;
            }
            // Integer types with a negative scale become Decimal. For example, SMALLINT 1234 at
            // scale -2 gives Decimal(1234, 2), and at scale 0 gives int64 1234.
            case SQL_SHORT: {
                int16_t x;
                std::memcpy(&x, p, 2);
                out[i] = c.scale < 0 ? Value(Decimal(x, -c.scale)) : Value(int64_t(x));
                break;
            }
            case SQL_LONG: {
                int32_t x;
                std::memcpy(&x, p, 4);
                out[i] = c.scale < 0 ? Value(Decimal(x, -c.scale)) : Value(int64_t(x));
                break;
            }
            case SQL_INT64: {
                int64_t x;
                std::memcpy(&x, p, 8);
                out[i] = c.scale < 0 ? Value(Decimal(x, -c.scale)) : Value(x);
                break;
            }
            case SQL_FLOAT: {
                float x;
                std::memcpy(&x, p, 4);
                out[i] = double(x);
                break;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x;
                std::memcpy(&x, p, 8);
                out[i] = x;
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE d;
                std::memcpy(&d, p, 4);
                out[i] = Date{d};
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_TIME t;
                std::memcpy(&t, p, 4);
                out[i] = Time{t};
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, p, 8);
                out[i] = Timestamp{Date{ts.timestamp_date}, Time{ts.timestamp_time}};
                break;
            }
            case SQL_BOOLEAN: out[i] = bool(*p != 0); break;
            case SQL_BLOB: {
                ISC_QUAD id;
                std::memcpy(&id, p, sizeof id);
                std::string data = readBlob(conn_->att_, tra, id);
                // Sub-type 1 blobs become text; every other sub-type becomes Bytes.
                if (c.subType == 1)
                    out[i] = std::move(data);
                else
                    out[i] = Bytes{std::move(data)};
                break;
            }
            // Types not handled here decode as null.
            default: out[i] = Value(); break;
        }
    }
}

// Closes any open cursor first. Without a caller's transaction, it runs in its own write
// transaction, committed only on success; on an exception, that transaction's destructor rolls it
// back. A caller's transaction is left open.
void Statement::execute(Transaction* tra) {
    if (!stmt_) throw Error("Requête non préparée.");
    close();
    Transaction own;
    if (!tra) {
        own = Transaction(*conn_, Transaction::Kind::Write);
        tra = &own;
    }
    Status st;
    // Blob parameters are written in the transaction the statement runs in.
    buildInput(tra->handle());
    if (isSelect_) {
        // A selectable procedure or a SELECT run for its effect: take the first row.
        IResultSet* rs = stmt_->openCursor(&st, tra->handle(), inBuilt_, inCount_ ? inBuf_.data() : nullptr,
                                           outMeta_, 0);
        st.check();
        // Only the first row is fetched; a statement that gives none leaves row_ empty.
        const int rc = rs->fetchNext(&st, outBuf_.data());
        if (st.failed()) {
            rs->release();
            st.raise();
        }
        if (rc == IStatus::RESULT_OK)
            decodeRow(row_, tra->handle());
        else
            row_.clear();
        rs->close(&st);
        if (st.failed()) rs->release();
    } else {
        // Output metadata and buffer are passed only when the statement has output columns, as an
        // executable procedure does.
        stmt_->execute(&st, tra->handle(), inBuilt_, inCount_ ? inBuf_.data() : nullptr,
                       columns_.empty() ? nullptr : outMeta_, columns_.empty() ? nullptr : outBuf_.data());
        st.check();
        if (!columns_.empty())
            decodeRow(row_, tra->handle());
        else
            row_.clear();
    }
    if (own.active()) own.commit();
}

// Without a transaction, the cursor runs in the connection's shared read-only transaction. The
// handle is kept in cursorTra_ so that blob columns fetched later are read in the same
// transaction.
void Statement::open(Transaction* tra) {
    if (!stmt_) throw Error("Requête non préparée.");
    close();
    ITransaction* t = tra ? tra->handle() : conn_->readTransaction().handle();
    Status st;
    buildInput(t);
    cursor_ = stmt_->openCursor(&st, t, inBuilt_, inCount_ ? inBuf_.data() : nullptr, outMeta_, 0);
    st.check();
    cursorTra_ = t;
}

bool Statement::fetch() { return fetchInto(row_); }

// The cursor is closed at the end of the rows and on error. Later calls return false until open()
// is called again.
bool Statement::fetchInto(std::vector<Value>& out) {
    if (!cursor_) return false;
    Status st;
    const int rc = cursor_->fetchNext(&st, outBuf_.data());
    if (st.failed()) {
        close();
        st.raise();
    }
    if (rc != IStatus::RESULT_OK) {
        close();
        return false;
    }
    decodeRow(out, cursorTra_);
    return true;
}

void Statement::close() {
    if (cursor_) {
        Status st;
        cursor_->close(&st);
        if (st.failed()) cursor_->release();
        cursor_ = nullptr;
    }
}

// Gives 0 when nothing is prepared or the count cannot be read.
int64_t Statement::affectedRows() const {
    Status st;
    const ISC_UINT64 n = stmt_ ? stmt_->getAffectedRecords(&st) : 0;
    return st.failed() ? 0 : int64_t(n);
}

// ---------------------------------------------------------------- Connection

Connection::Connection() = default;

Connection::~Connection() { close(); }

namespace {
// The password is added only when it is non-empty. lc_ctype sets the connection's character set.
// The caller must dispose the builder.
IXpbBuilder* makeDpb(Status& st, const ConnectParams& p) {
    IXpbBuilder* dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    st.check();
    dpb->insertString(&st, isc_dpb_user_name, p.user.c_str());
    if (!p.password.empty()) dpb->insertString(&st, isc_dpb_password, p.password.c_str());
    dpb->insertString(&st, isc_dpb_lc_ctype, p.charset.c_str());
    return dpb;
}
}  // namespace

// The new attachment is made before adopt() closes the current one, so a failed attach leaves the
// existing connection untouched.
void Connection::open(const ConnectParams& p) { adopt(p, attachDatabase(p)); }

namespace {
// Answers 1 when a shutdown's reason is a signal and 0 for any other reason.
int refuseSignalShutdown(const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; }
}  // namespace

void declineShutdownOnSignals() {
    ISC_STATUS_ARRAY status;
    // Registered for the confirmation phase of a client shutdown; the status vector is not
    // checked.
    fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr);
}

Firebird::IAttachment* attachDatabase(const ConnectParams& p) {
    Status st;
    IXpbBuilder* dpb = makeDpb(st, p);
    IProvider* prov = master()->getDispatcher();
    IAttachment* att = prov->attachDatabase(&st, p.database.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    prov->release();
    st.check();
    return att;
}

// If detach fails, the handle is released so the interface object is still freed.
void detachDatabase(Firebird::IAttachment* att) {
    if (!att) return;
    Status st;
    att->detach(&st);
    if (st.failed()) att->release();
}

// Takes ownership of an attachment already made, after closing the current one. Each new
// attachment increments generation_.
void Connection::adopt(const ConnectParams& p, Firebird::IAttachment* att) {
    close();
    att_ = att;
    params_ = p;
    ++generation_;
    bytesPerChar_ = bytesPerCharOf(charsetId(p.charset));
}

void Connection::create(const ConnectParams& p, unsigned pageSize) { attach(p, true, pageSize); }

// Unlike open(), this closes the current connection first, so on failure the object is left
// unconnected.
void Connection::attach(const ConnectParams& p, bool create, unsigned pageSize) {
    close();
    Status st;
    IXpbBuilder* dpb = makeDpb(st, p);
    // A new database gets the given page size, dialect 3 and UTF8 as its default character set.
    if (create) {
        dpb->insertInt(&st, isc_dpb_page_size, int(pageSize));
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
    }
    IProvider* prov = master()->getDispatcher();
    IAttachment* att =
        create ? prov->createDatabase(&st, p.database.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st))
               : prov->attachDatabase(&st, p.database.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    prov->release();
    st.check();
    att_ = att;
    params_ = p;
    ++generation_;
    bytesPerChar_ = bytesPerCharOf(charsetId(p.charset));
}

// The shared read transaction is ended before detaching, because it depends on the attachment. The
// primary-key cache belongs to the database and is emptied with it.
void Connection::close() {
    read_.reset();
    pkCache_.clear();
    if (att_) {
        Status st;
        att_->detach(&st);
        if (st.failed()) att_->release();
        att_ = nullptr;
    }
}

// Created lazily and created again whenever the previous one is no longer active, for example
// after a commit or rollback.
Transaction& Connection::readTransaction() {
    if (!read_ || !read_->active()) read_ = std::make_unique<Transaction>(*this, Transaction::Kind::ReadOnly);
    return *read_;
}

// Runs in its own committed write transaction and gives the affected row count.
int64_t Connection::execute(const std::string& sql, const std::vector<Value>& params) {
    Statement s(*this, sql);
    s.setParams(params);
    s.execute();
    return s.affectedRows();
}

// Gives the first column of the first row, or null when there is no row or no column.
Value Connection::queryValue(const std::string& sql, const std::vector<Value>& params) {
    auto rows = queryRows(sql, params);
    return rows.empty() || rows[0].empty() ? Value() : rows[0][0];
}

// Gives the single row produced by execute(), or an empty vector when there is none.
std::vector<Value> Connection::executeRow(const std::string& sql, const std::vector<Value>& params) {
    Statement s(*this, sql);
    s.setParams(params);
    s.execute();
    return s.row();
}

std::vector<std::vector<Value>> Connection::queryRows(const std::string& sql, const std::vector<Value>& params) {
    Statement s(*this, sql);
    s.setParams(params);
    std::vector<std::vector<Value>> rows;
    // A statement without a cursor is run once through execute().
    if (!s.isSelect()) {
        // An executable procedure answers with one row of output parameters.
        s.execute();
        if (!s.row().empty()) rows.push_back(s.row());
        return rows;
    }
    s.open();
    while (s.fetch()) rows.push_back(s.row());
    return rows;
}

// Table names are uppercased before lookup, so "orders" and "ORDERS" share one cache entry. Key
// columns come back in key order; a table without a primary key caches an empty list. The cache is
// emptied by close().
const std::vector<std::string>& Connection::primaryKey(const std::string& table) {
    std::string t = table;
    std::transform(t.begin(), t.end(), t.begin(), ::toupper);
    auto it = pkCache_.find(t);
    if (it != pkCache_.end()) return it->second;
    std::vector<std::string> cols;
    for (auto& r : queryRows("SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C "
                             "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                             "WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND C.RDB$RELATION_NAME = ? "
                             "ORDER BY S.RDB$FIELD_POSITION",
                             {Value(t)}))
        cols.push_back(r[0].text());
    return pkCache_[t] = cols;
}

// ---------------------------------------------------------------- named parameters

std::string convertNamedParams(const std::string& sql, std::vector<std::string>& names) {
    // Turns :name placeholders into ? and collects the names, uppercased and in order. A name used
    // twice is collected twice. For example, "A = :id AND B = ':x'" gives "A = ? AND B = ':x'" and
    // the names {"ID"}.
    names.clear();
    std::string out;
    out.reserve(sql.size());
    const size_t n = sql.size();
    auto isIdent = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    for (size_t i = 0; i < n;) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {  // quoted text or quoted identifier
            size_t j = i + 1;
            // A doubled quote inside quotes stands for one quote and does not end the quoted part.
            // An unterminated quote runs to the end of the text.
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, n);
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // A line comment runs to the next line break, which is copied with the rest of the
            // text.
            size_t j = sql.find_first_of("\r\n", i);
            if (j == std::string::npos) j = n;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            out.append(sql, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && isIdent(sql[i + 1]) && !(i > 0 && sql[i - 1] == ':')) {
            size_t j = i + 1;
            while (j < n && isIdent(sql[j])) ++j;
            std::string name = sql.substr(i + 1, j - i - 1);
            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            names.push_back(name);
            out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace nav::fb
