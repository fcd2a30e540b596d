// What makes a file a folder database, told apart from a damaged file, another application's
// database or an older folder of ours; and the lock every Firebird engine takes on the
// database files it has open.
//
// A folder database is a Firebird 3 database file (on-disk structure 12) holding the tables
// ENTREPRISE (with its version column DBVERSION and the company row) and COMMERCIAUX.  The
// structure of the file is checked without the engine, so that nothing is ever written to a
// file that fails it; the tables and the company row are then read through a connection.
#pragma once

#include <string>

#include "fb.h"

namespace nav {

// The folder version this program works on.
inline constexpr int kFolderVersion = 43;

// Checks the structure of a database file without the engine: the header page (a Firebird
// database of on-disk structure 12), a size made of whole pages, the page inventory (every
// page it marks in use lies inside the file) and, when `everyPage`, the header of every page
// in use (its type, and the page number the engine writes on it).  Reads only.  Answers an
// empty text when the file is sound, otherwise what is wrong, in French, starting with a
// small letter ("le fichier est tronqué ...") so that it can follow a colon.
std::string DatabaseFileProblem(const std::string& path, bool everyPage = true);

// What a database is for this program.
enum class FolderKind {
    Current,  // a folder of the version this program works on
    Older,    // an older folder of ours: the update brings it to the current version
    Newer,    // a folder of a later version
    Damaged,  // a folder (or a file) the engine cannot read, or with no company row
    Foreign,  // a database without the tables of a folder
};

struct FolderIdentity {
    FolderKind kind = FolderKind::Damaged;
    int version = 0;      // ENTREPRISE.DBVERSION (0 when it cannot be read)
    std::string problem;  // for Damaged and Foreign: what is wrong, as DatabaseFileProblem words it
    // A folder this program opens, directly or through the update.
    bool known() const { return kind == FolderKind::Current || kind == FolderKind::Older; }
};

// Identifies the database behind an open connection by its tables and its company row.  An
// older layout of ours without the version column reads as version 0.
FolderIdentity IdentifyFolder(fb::Connection& c);

// The whole check of a local folder file: its structure (a file that fails it is not handed
// to the engine), then, attached with the embedded engine, its identity.  Detaches before
// answering.
FolderIdentity CheckFolderFile(const std::string& path, bool everyPage = true);

// True when an error of the engine says that the database file itself is damaged or
// unreadable (consistency checks, I/O errors, a bad structure).
bool IsDamageError(const fb::Error& e);

// True for a path of this machine (an absolute path), as opposed to "server:path".
bool IsLocalDatabasePath(const std::string& clientPath);
// A local path holding ":" cannot be opened: the client library reads what precedes the
// first ":" as the name of a server, and has no form that keeps such a path local.  Answers
// why in French (starting with a small letter), or an empty text for a path without ":".
std::string ColonPathProblem(const std::string& localPath);

// The lock Firebird engines take on the database files they have open (every engine, of
// any process, in any server mode).  Taken exclusively, it proves that no engine has the
// file open, and keeps every engine from opening it while it is held.
class DatabaseFileLock {
public:
    DatabaseFileLock() = default;
    ~DatabaseFileLock() { release(); }
    DatabaseFileLock(const DatabaseFileLock&) = delete;
    DatabaseFileLock& operator=(const DatabaseFileLock&) = delete;
    // Takes the lock without waiting.  True when it is held, or when there is no such file;
    // false when an engine (of another process, or of this one) has the file open.
    bool tryLock(const std::string& path);
    void release();

private:
    int fd_ = -1;
};

// True when a Firebird engine (of another process, or of this one) has the file open.
bool DatabaseFileInUse(const std::string& path);

}  // namespace nav
