// The raw side of the benchmarks: the Firebird client interface used directly, rows kept as
// the messages it gives (copied as they come), nothing of the project in between.
#pragma once

#include <firebird/Interface.h>

#include <string>
#include <vector>

namespace bench {

struct RawClient {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* st = master->getStatus();
    Firebird::ThrowStatusWrapper status{st};
    Firebird::IAttachment* att = nullptr;

    explicit RawClient(const std::string& path) {
        Firebird::IUtil* util = master->getUtilInterface();
        Firebird::IXpbBuilder* dpb = util->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_lc_ctype, "UNICODE_FSS");
        Firebird::IProvider* prov = master->getDispatcher();
        att = prov->attachDatabase(&status, path.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        dpb->dispose();
        prov->release();
    }
    ~RawClient() {
        att->detach(&status);
        st->dispose();
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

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
};

}  // namespace bench
