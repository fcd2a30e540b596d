/*
 * Starts the workstation program once per client with QProcess and waits until each prints
 * "ready". It then creates the start file they all wait for, so they begin together. Afterwards it
 * collects each exit code and output, plus the figures parsed from each summary line. The start
 * file is removed before launch and again at the end, so a leftover file cannot start workstations
 * early.
 */
#include "multiuser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <memory>
#include <sstream>

namespace test::multiuser {

namespace {

// voucher_lines is optional: a summary without it still matches, with voucherLines 0. With no
// match, every field stays at -1. The first capture, the client id, is not used.
void readSummary(ClientResult& r) {
    static const QRegularExpression re(
        "summary client=(\\d+) documents=(\\d+) parties=(\\d+) number_clashes=(\\d+) code_clashes=(\\d+) "
        "other_errors=(\\d+) failures=(\\d+) longest=(\\d+) ms=(\\d+) directories=(\\d+) invoice_lines=(\\d+) "
        "billed=(\\d+)(?: voucher_lines=(\\d+))?");
    const auto m = re.match(QString::fromStdString(r.out));
    if (!m.hasMatch()) return;
    r.documents = m.captured(2).toInt();
    r.parties = m.captured(3).toInt();
    r.numberClashes = m.captured(4).toInt();
    r.codeClashes = m.captured(5).toInt();
    r.otherErrors = m.captured(6).toInt();
    r.failures = m.captured(7).toInt();
    r.longest = m.captured(8).toInt();
    r.ms = m.captured(9).toLongLong();
    r.directories = m.captured(10).toInt();
    r.invoiceLines = m.captured(11).toInt();
    r.billed = m.captured(12).toInt();
    r.voucherLines = m.captured(13).isEmpty() ? 0 : m.captured(13).toInt();
}

}  // namespace

std::string ClientResult::describe() const {
    std::ostringstream s;
    s << "workstation " << id << ": " << (finished ? "exit code " + std::to_string(exitCode) : "did not finish")
      << "; out: " << out << "; err: " << err;
    return s.str();
}

// Clamping at 0 keeps a missing summary (-1) from lowering the total: clients with 3, -1 and 2
// give 5.
int RunResult::numberClashes() const {
    int n = 0;
    for (const auto& c : clients) n += std::max(0, c.numberClashes);
    return n;
}

int RunResult::longest() const {
    int n = 0;
    for (const auto& c : clients) n = std::max(n, c.longest);
    return n;
}

int RunResult::codeClashes() const {
    int n = 0;
    for (const auto& c : clients) n += std::max(0, c.codeClashes);
    return n;
}

// A run with no clients never counts as passing.
bool RunResult::allOk() const {
    if (!allReady || clients.empty()) return false;
    for (const auto& c : clients)
        if (!c.ok()) return false;
    return true;
}

RunResult run(const RunOptions& o) {
    RunResult result;
    const QString startFile = QDir(QString::fromStdString(o.workDir)).filePath("start");
    QFile::remove(startFile);

    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 1; i <= o.clients; ++i) {
        auto p = std::make_unique<QProcess>();
        // The argument order is the command line the client program reads. Workstation i lands in
        // result slot i-1, next to its process.
        const QStringList args{QString::fromStdString(o.database), QString::number(i),         QString::number(o.clients),
                               QString::number(o.documents),         QString::number(o.parties), startFile,
                               QString::number(o.startNumber), QString::number(o.directories),
                               QString::number(o.invoiceLines), QString::number(o.voucherLines)};
        p->start(QString::fromStdString(o.program), args);
        procs.push_back(std::move(p));
        ClientResult r;
        r.id = i;
        result.clients.push_back(r);
    }

    // Every workstation is attached and prepared before any starts.
    QElapsedTimer wait;
    wait.start();
    std::vector<QByteArray> out(procs.size());
    result.allReady = true;
    for (size_t i = 0; i < procs.size(); ++i) {
        // Output is gathered across reads because "ready\n" may arrive in pieces. The 60 s budget
        // covers all workstations together. A workstation that exited or ran out of time marks the
        // run not ready and stops the wait for the rest.
        while (!out[i].contains("ready\n")) {
            if (procs[i]->state() == QProcess::NotRunning || wait.elapsed() > 60000) {
                result.allReady = false;
                break;
            }
            procs[i]->waitForReadyRead(100);
            out[i] += procs[i]->readAllStandardOutput();
        }
        if (!result.allReady) break;
    }

    QElapsedTimer timer;
    timer.start();
    // Creating the empty file is the start signal. When the run is not ready, every workstation is
    // killed instead and no start file is made.
    if (result.allReady) {
        QFile f(startFile);
        f.open(QIODevice::WriteOnly);
        f.close();
    } else {
        for (auto& p : procs) p->kill();
    }

    for (size_t i = 0; i < procs.size(); ++i) {
        QProcess& p = *procs[i];
        ClientResult& r = result.clients[i];
        // Each workstation gets what is left of timeoutMs since the start signal, but at least 1
        // s: with 300000 and 299500 elapsed, it waits 1000 ms.
        const qint64 left = std::max<qint64>(1000, o.timeoutMs - timer.elapsed());
        // A crash counts as not finished even when waitForFinished returned true.
        r.finished = p.waitForFinished(int(left)) && p.exitStatus() == QProcess::NormalExit;
        if (!r.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        r.exitCode = p.exitCode();
        // Output read after the exit is appended to what was read while waiting for "ready".
        out[i] += p.readAllStandardOutput();
        r.out = out[i].toStdString();
        r.err = p.readAllStandardError().toStdString();
        readSummary(r);
    }
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(startFile);
    return result;
}

}  // namespace test::multiuser
