/*
 * Fingerprints the folder scripts, stamps a folder with that fingerprint as the body of the
 * procedure FOLDER_RULES, and reads it back. InstallFolderRules fingerprints the files before
 * running anything, so an unreadable script throws before any statement reaches the folder. It
 * then runs the scripts in order, writes their joined log, and stamps the folder only after a run
 * without error.
 */
#include "folderrules.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "fb.h"

namespace nav {

std::vector<std::string> FolderRulesScripts(const std::string& programDir) {
    return {programDir + "Création.fr", programDir + "Procédures.fr"};
}

std::string FolderRulesFingerprint(const std::vector<std::string>& scriptFiles) {
    // FNV-1a over the texts, each followed by a separator byte: it tells editions apart,
    // nothing more is asked of it.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](unsigned char b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (const std::string& file : scriptFiles) {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("Impossible de lire le fichier de script \"" + file + "\".");
        for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) mix(static_cast<unsigned char>(*it));
        if (in.bad()) throw std::runtime_error("Impossible de lire le fichier de script \"" + file + "\".");
        mix(0);
    }
    char text[17];
    // Sixteen lowercase hex digits and the terminating NUL fill the 17 bytes, and lowercase is
    // what StampFolderRules accepts.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string InstalledFolderRules(fb::Connection& conn) {
    try {
        const Value v = conn.queryValue("SELECT FINGERPRINT FROM FOLDER_RULES");
        return v.isNull() ? std::string() : v.text();
    } catch (const fb::Error&) {
        return {};  // a folder stamped by no edition
    }
}

void StampFolderRules(fb::Connection& conn, const std::string& fingerprint) {
    // The fingerprint is pasted into a quoted SQL literal, so any character other than a lowercase
    // hex digit is refused before the statement is built.
    for (char c : fingerprint)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            throw std::invalid_argument("folder rules fingerprint: not hexadecimal");
    conn.execute("CREATE OR ALTER PROCEDURE FOLDER_RULES RETURNS (FINGERPRINT VARCHAR(64)) AS BEGIN FINGERPRINT = '" +
                 fingerprint + "'; SUSPEND; END");
}

ScriptResult InstallFolderRules(fb::Connection& conn, const std::vector<std::string>& scriptFiles,
                                const std::string& logFile, const std::function<void()>& reopen,
                                const ScriptHooks& hooks) {
    const std::string fingerprint = FolderRulesFingerprint(scriptFiles);
    ScriptResult all;
    for (size_t i = 0; i < scriptFiles.size(); ++i) {
        // One log for both scripts: the second run's log is added to the first one's.
        ScriptResult r = RunScriptFile(hooks, conn, scriptFiles[i], "", reopen);
        // Keeps the firstError of the first script that reports errors, because it is copied only
        // while the running total is still zero.
        if (all.errors == 0) all.firstError = r.firstError;
        all.errors += r.errors;
        all.log += r.log;
    }
    if (logFile.find_first_not_of(' ') != std::string::npos) {
        std::ofstream out(logFile, std::ios::binary | std::ios::trunc);
        out << all.log;
    }
    if (all.errors == 0) {
        // The stamp runs on a connection opened by reopen, which is closed on success and, through
        // the catch, before the error goes on.
        reopen();
        try {
            StampFolderRules(conn, fingerprint);
        } catch (...) {
            conn.close();
            throw;
        }
        conn.close();
    }
    return all;
}

}  // namespace nav
