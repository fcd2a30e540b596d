// The ".fr" SQL script files that build and upgrade a folder database.
//
// A line whose first two characters are ">>" ends the statement collected so far and starts
// a new one with the rest of the line; any other line is appended to the statement being
// collected, preceded by a carriage return.  Text after the last ">>" line is not run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nav {

namespace fb {
class Connection;
}

// The statements of a script text, in order (whitespace-only statements are dropped).
std::vector<std::string> splitScript(const std::string& text);

struct ScriptResult {
    int errors = 0;   // statements that failed and were logged
    std::string log;  // three lines per error: number, statement, message
    std::string firstError;  // the message of the first statement that failed
};

struct ScriptHooks {
    std::function<void(const std::string&)> showText;  // the label: statement being run
    std::function<void()> pump;                         // let the interface repaint
};

// Runs a script file on `conn`, opening it with `params` whenever it is closed.  Errors
// whose message contains "already exists" or "attempt to store duplicate value" are
// ignored; any other error is logged and closes the connection (the next statement opens
// it again).  With a log file name (not blank) the log is saved there, even when empty.
// The connection is closed at the end.  A file that cannot be read throws std::runtime_error
// with a French message.
ScriptResult RunScriptFile(const ScriptHooks& hooks, fb::Connection& conn, const std::string& file,
                           const std::string& logFile, const std::function<void()>& reopen);

}  // namespace nav
