// Runs several multiuser_client workstations on one folder at once (test_multiuser and
// bench_multiuser): each prepares and says it is ready, then all start together.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test::multiuser {

struct ClientResult {
    int id = 0;
    int exitCode = -1;
    bool finished = false;  // exited normally within the time allowed
    std::string out, err;
    // From the client's summary line (-1 when missing).
    int documents = -1, parties = -1, directories = -1, invoiceLines = -1, billed = -1, numberClashes = -1, codeClashes = -1, otherErrors = -1, failures = -1;
    int voucherLines = -1;  // charge-voucher lines confirmed
    int longest = -1;  // the most clashes one post needed
    int64_t ms = -1;
    bool ok() const { return finished && exitCode == 0 && failures == 0; }
    std::string describe() const;
};

struct RunOptions {
    std::string program;   // the multiuser_client executable
    std::string database;  // "127.0.0.1/PORT:/path"
    std::string workDir;   // where the start file is made
    int clients = 4;
    int documents = 150;
    int parties = 50;
    // 0: every voucher takes the number NextNumber hands out; otherwise the workstations
    // propose numbers from this one on, two by two the same (see multiuser_client.cpp).
    int64_t startNumber = 0;
    // Case directories each workstation makes, all of client 101 at port 301 (which the
    // folder must hold): one numbering scope.  The first one of every workstation takes the
    // number computed before the start, as if typed: they clash.
    int directories = 0;
    // Lines each workstation adds to its own invoice (invoice 5000 + K of client 101 in
    // directory 801, which the folder must hold), billing every billable voucher of the
    // directory (AddAllDebt) once halfway, all workstations at the same moment.
    int invoiceLines = 0;
    // Vouchers through their frames: each workstation makes this many disbursement vouchers
    // (numbered MAX + 1 of the year when posted, so they clash) and confirms as many lines on
    // the one charge voucher 7000 (supplier 7001, charge 7002), which the folder must hold.
    int voucherLines = 0;
    int timeoutMs = 300000;
};

struct RunResult {
    std::vector<ClientResult> clients;
    double seconds = 0;  // from the start signal to the last exit
    bool allReady = false;
    int numberClashes() const;
    int codeClashes() const;
    int longest() const;
    bool allOk() const;
};

RunResult run(const RunOptions& o);

}  // namespace test::multiuser
