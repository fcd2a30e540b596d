// The raw side of the benchmarks: the Firebird client interface used directly (one attachment,
// read-committed transactions, statements prepared and fetched as they come, rows kept as the
// messages it gives), nothing of the project in between.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Owns one attachment and one status object, so copying is disabled. The members are initialized
// in declaration order, so `status` wraps `st` before the constructor attaches.
struct Raw {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* st = master->getStatus();
    Firebird::ThrowStatusWrapper status{st};
    Firebird::IAttachment* att = nullptr;

    explicit Raw(const std::string& path) {
        Firebird::IUtil* util = master->getUtilInterface();
        Firebird::IXpbBuilder* dpb = util->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_lc_ctype, "UNICODE_FSS");
        Firebird::IProvider* prov = master->getDispatcher();
        // The connection character set is UNICODE_FSS, which decides how text parameters and
        // columns come out in the raw messages.
        att = prov->attachDatabase(&status, path.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        dpb->dispose();
        prov->release();
    }
    // A failed detach is printed rather than thrown, because a destructor must not throw; the
    // status is disposed either way.
    ~Raw() {
        try {
            att->detach(&status);
        } catch (const Firebird::FbException& e) {
            char text[1024];
            master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
            std::printf("detach: %s\n", text);
        }
        st->dispose();
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    // Both kinds are read committed with record versions. Read transactions fail at once on a lock
    // conflict (nowait), while write transactions wait.
    Firebird::ITransaction* start(bool write) {
        const unsigned char ro[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                    isc_tpb_nowait};
        const unsigned char rw[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                    isc_tpb_wait};
        return write ? att->startTransaction(&status, sizeof rw, rw) : att->startTransaction(&status, sizeof ro, ro);
    }

    using Rows = std::vector<std::vector<unsigned char>>;
    // Every row's message, copied as it comes, in a read transaction of its own.
    Rows fetchAll(const std::string& sql) {
        Firebird::ITransaction* tra = start(false);
        // Prepared in SQL dialect 3. The buffer is sized from the output message length, and each
        // fetched row is copied whole into the result.
        Firebird::IStatement* stmt = att->prepare(&status, tra, 0, sql.c_str(), 3, 0);
        Firebird::IMessageMetadata* meta = stmt->getOutputMetadata(&status);
        const unsigned len = meta->getMessageLength(&status);
        Firebird::IResultSet* rs = stmt->openCursor(&status, tra, nullptr, nullptr, meta, 0);
        std::vector<unsigned char> buf(len);
        Rows rows;
        while (rs->fetchNext(&status, buf.data()) == Firebird::IStatus::RESULT_OK) rows.push_back(buf);
        rs->close(&status);
        meta->release();
        stmt->free(&status);
        tra->commit(&status);
        return rows;
    }

    // A statement with one parameter (an integer or a text), prepared once and run again for its
    // first row (its message kept in `outBuf`), in a read transaction held while it lives.
    struct Statement {
        Raw& raw;
        // The read transaction stays open from construction until the destructor commits it, so
        // every run shares it.
        Firebird::ITransaction* tra;
        Firebird::IStatement* stmt;
        Firebird::IMessageMetadata *in, *out;
        std::vector<unsigned char> inBuf, outBuf;

        Statement(Raw& r, const std::string& sql) : raw(r), tra(r.start(false)) {
            stmt = raw.att->prepare(&raw.status, tra, 0, sql.c_str(), 3, 0);
            in = stmt->getInputMetadata(&raw.status);
            out = stmt->getOutputMetadata(&raw.status);
            inBuf.assign(in->getMessageLength(&raw.status), 0);
            outBuf.assign(out->getMessageLength(&raw.status), 0);
        }
        ~Statement() {
            in->release();
            out->release();
            stmt->free(&raw.status);
            tra->commit(&raw.status);
        }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        bool first(int32_t key) {
            // Writes 4 bytes at the first parameter's offset, so the parameter must be a 32-bit
            // integer. The null indicator stays zero from the initial fill.
            std::memcpy(&inBuf[in->getOffset(&raw.status, 0)], &key, 4);
            return run();
        }
        bool first(const std::string& text) {
            const uint16_t len = uint16_t(text.size());
            const unsigned off = in->getOffset(&raw.status, 0);
            // The text is laid out as a 2-byte length followed by the bytes, and it must fit in
            // the message.
            if (off + 2 + len > inBuf.size()) throw std::length_error("parameter longer than its column");
            std::memcpy(&inBuf[off], &len, 2);
            std::memcpy(&inBuf[off + 2], text.data(), len);
            return run();
        }

    private:
        // Opens a cursor with the current input message, keeps only the first row in outBuf, then
        // closes the cursor. Returns whether any row came back.
        bool run() {
            Firebird::IResultSet* rs = stmt->openCursor(&raw.status, tra, in, inBuf.data(), out, 0);
            const bool found = rs->fetchNext(&raw.status, outBuf.data()) == Firebird::IStatus::RESULT_OK;
            rs->close(&raw.status);
            return found;
        }
    };
};

}  // namespace bench
