// The rules a folder database carries (its tables, exceptions, procedures and triggers, from
// the folder scripts "Création.fr" and "Procédures.fr" beside the program), and which edition
// of them a folder has.
//
// Both scripts can run again on a folder that has them: what exists is kept, what is missing
// is added, procedures and triggers are replaced.  A folder remembers the edition of the
// scripts it was last brought up to date with, as a fingerprint of their texts answered by
// the procedure FOLDER_RULES; a folder whose fingerprint differs from that of the scripts
// beside the program (or that has none) is brought up to date when it is opened, so that a
// folder made by an earlier edition of the program keeps its documents and balances right.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "script.h"

namespace nav {

namespace fb {
class Connection;
}

// The two folder scripts beside the program, in the order they run.
std::vector<std::string> FolderRulesScripts(const std::string& programDir);

// A fingerprint of the scripts' texts (hexadecimal).  A script that cannot be read throws
// std::runtime_error with a French message.
std::string FolderRulesFingerprint(const std::vector<std::string>& scriptFiles);

// The fingerprint a folder was stamped with; empty when it has none.
std::string InstalledFolderRules(fb::Connection& conn);

// Stamps the folder behind an open connection with a fingerprint.
void StampFolderRules(fb::Connection& conn, const std::string& fingerprint);

// Runs the scripts on the folder (as RunScriptFile, opening the connection with `reopen`)
// and, when every statement succeeded, stamps it with their fingerprint.  The connection is
// closed at the end.
ScriptResult InstallFolderRules(fb::Connection& conn, const std::vector<std::string>& scriptFiles,
                                const std::string& logFile, const std::function<void()>& reopen,
                                const ScriptHooks& hooks = {});

}  // namespace nav
