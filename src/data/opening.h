// Opening the connection to a folder as the user sees it: the embedded engine may wait, for
// as long as another program holds its machine-wide lock, so the attachment is made on a
// thread of its own while the progress window tells what is happening and offers to give up;
// the engine's failures are told in French.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/fb.h"

namespace nav {

class Ui;

// Opens `c` on `p`.  When the attachment takes longer than `patience`, the host's progress
// window shows "Ouverture du dossier" with `what` and offers "Abandonner"; giving up throws
// Abort and leaves `c` closed (an attachment that comes later is let go).  The engine's
// failures are thrown as they are (fb::Error).
void OpenWithPatience(fb::Connection& c, const fb::ConnectParams& p, Ui& host, const std::string& what,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(700));

// The message shown when a folder cannot be opened: "Impossible d'ouvrir le dossier "X"."
// followed by what happened, in French for the failures a user can act on (the folder open
// in another program of this machine, a missing file, no right to read it or to use the
// engine's lock directory), else the engine's own text.
std::string FolderOpeningError(const std::string& folderName, const std::string& engineText);

// The directory the embedded engine keeps its lock files in: `standard` (the engine's own,
// shared by every program of the machine) when this user may write there, else `own` (a
// directory of the user's).
std::string EngineLockDirectory(const std::string& standard, const std::string& own);
// Points the embedded engine at that directory (FIREBIRD_LOCK) unless the environment already
// chose one; called once at start, before the first folder opens.  Answers the directory.
// `userDirectory` gives the user's directory for it (asked only when needed).
std::string ChooseEngineLockDirectory(const std::function<std::string()>& userDirectory);

}  // namespace nav
