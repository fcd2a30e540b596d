/*
 * Runs a script file on a folder's connection one statement at a time. splitScript cuts the text
 * at lines beginning with ">>". RunScriptFile executes each piece, reopens the connection through
 * `reopen` whenever an earlier failure closed it, and collects the failures into a numbered log.
 */
#include "script.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fb.h"

namespace nav {

namespace {
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
}  // namespace

// A statement begins after ">>" and takes the lines that follow, joined by '\r'. It is added only
// when the next ">>" line is met, and blank ones are dropped. Example: "A\r\n>>B\r\nC\r\n>>" gives
// "A" and "B\rC".
std::vector<std::string> splitScript(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    size_t pos = 0;
    // A byte-order mark is not part of the first statement.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    bool first = true;
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        const bool last = eol == std::string::npos;
        if (last) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A text ending in a newline adds no empty last line.
        if (last && line.empty()) break;
        if (line.size() >= 2 && line[0] == '>' && line[1] == '>') {
            if (!blank(current)) out.push_back(current);
            current = line.substr(2);
        } else if (first) {
            current = line;
        } else {
            current += '\r';
            current += line;
        }
        first = false;
        pos = eol + 1;
    }
    return out;
}

ScriptResult RunScriptFile(const ScriptHooks& hooks, fb::Connection& conn, const std::string& file,
                           const std::string& logFile, const std::function<void()>& reopen) {
    if (hooks.showText) hooks.showText("Traitement en cours ...");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Impossible de lire le fichier de script \"" + file + "\".");
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Impossible de lire le fichier de script \"" + file + "\".");
    ScriptResult result;
    for (const std::string& stmt : splitScript(ss.str())) {
        try {
            if (!conn.isOpen()) reopen();
            if (hooks.showText) hooks.showText(stmt);
            if (hooks.pump) hooks.pump();
            conn.execute(stmt);
        } catch (const std::exception& e) {
            const std::string msg = e.what();
            // Objects that already exist and duplicate values are neither counted nor logged, and
            // the connection stays open.
            if (msg.find("already exists") != std::string::npos ||
                msg.find("attempt to store duplicate value") != std::string::npos)
                continue;
            if (++result.errors == 1) result.firstError = msg;
            result.log += std::to_string(result.errors) + "\n" + stmt + "\n" + msg + "\n";
            // Closing after a failure makes the next statement reopen the connection first.
            conn.close();
        }
    }
    // The log is written only when its name holds something other than spaces and tabs.
    if (logFile.find_first_not_of(" \t") != std::string::npos) {
        std::ofstream out(logFile, std::ios::binary | std::ios::trunc);
        out << result.log;
    }
    conn.close();
    return result;
}

}  // namespace nav
