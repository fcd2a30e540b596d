// Folder archives: a folder database packed into a password-protected zip file (".N3Z"
// backups, and the template "N3Z.PZip" beside the program), and unpacked again.
//
// The format is the one every installation reads and writes: a plain zip archive holding one
// entry, the database file under its bare name, deflated at the highest level and protected
// with the traditional PKWARE password encryption (not AES) using the archive password.
// Entry names are stored in the zip's own code page (CP437) without the Unicode flag; a name
// that CP437 cannot spell is stored as UTF-8 with the flag.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/fb.h"
#include "core/folderfile.h"
#include "core/value.h"

namespace nav {

// The password of every folder archive and of the template archive.  It is a setting so that
// an installation can change it, but archives are only exchanged between installations that
// share it: keep the default.
inline constexpr const char* kDefaultArchivePassword = "BlueHorse864208642";
std::string archivePassword();
void setArchivePassword(const std::string& password);

// An archive that cannot be read or unpacked; what() is a French message for the user that
// ends with the zip library's own text when it has one.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Overall progress in percent (0..100, rounded down), called whenever it changes.  The
// callback may throw to cancel: the operation stops, leaves the files as they were and the
// exception goes on to the caller.
using ProgressFn = std::function<void(int percent)>;

// Packs the folder file `source` into a new archive `destination`.  The archive is written
// under a temporary name beside the destination and checked before it replaces anything: it
// is read back whole (decrypted, inflated, its checksum verified) into a temporary file that
// must be a folder database of a version this program knows.  A file that is not one is not
// saved.
//
// With `live`, an attachment to the database `source` (the open folder, which other
// workstations may be writing): the file is read under the engine's backup lock (ALTER
// DATABASE BEGIN BACKUP ... END BACKUP), during which the engine writes nothing to it but
// sets every change aside, so that the archive holds the database as it was at one moment;
// the copy is marked as out of that lock, as the engine's own tools do.
//
// True when the archive was made.  False when the file could not be added, the destination
// being then left as it was; a copy that fails its check, or a folder that cannot be locked
// for the copy, throws ArchiveError (the destination left as it was too).
bool SaveFile(const std::string& source, const std::string& destination, ProgressFn progress = {},
              fb::Connection* live = nullptr);

// Name of the entry of a folder archive ("ABC.N3E"), empty when the archive holds none.  The
// archive is only read; the password is checked.  Throws ArchiveError for an unreadable file,
// a damaged archive, a wrong password, an entry name that is not a bare file name and an
// archive of more than one entry (a folder archive holds the folder file and nothing else).
std::string ArchiveName(const std::string& archive);

// A restore checked to the end before anything is replaced.  The constructor reads the
// archive whole into a temporary file of the destination directory, created readable by its
// owner only: one entry, a folder file (".N3E") under a bare name, decrypted and inflated
// with its checksum verified, never more than the size the archive declares (which must fit
// in the free space) and, once written, a folder database of a version this program knows.
// Any failure throws ArchiveError and leaves everything as it was.  install() then puts the
// file in place of the target.
//
// The target must not be open in another program: a Firebird engine of another process (a
// server serving other workstations, another instance of this program) would go on writing
// to the file it has open, and its work would vanish with it.  Such a target is refused, by
// the constructor first and again by install(), which holds the engines' lock on the target
// while it is replaced.  `heldBySession` names the file this program's own session has
// open (its lock is not another program's); the session must be closed before install().
class FolderRestore {
public:
    FolderRestore(const std::string& archive, const std::string& directory, ProgressFn progress = {},
                  const std::string& heldBySession = {}, const std::string& targetName = {});
    ~FolderRestore();
    FolderRestore(const FolderRestore&) = delete;
    FolderRestore& operator=(const FolderRestore&) = delete;

    const std::string& entryName() const { return entry_; }  // "ABC.N3E"
    const std::string& target() const { return target_; }    // directory + target name (the entry's by default)
    const FolderIdentity& identity() const { return identity_; }
    // Renames the checked file over the target.  Throws ArchiveError when the target is open
    // in another program or cannot be replaced; the target is then as it was.
    void install();

private:
    class Impl;
    std::string entry_, target_;
    FolderIdentity identity_;
    std::unique_ptr<Impl> impl_;
};

// Restores a folder archive into the directory `destinationDir`: FolderRestore, then
// install().  Throws ArchiveError.
void RestoreFile(const std::string& source, const std::string& destinationDir, ProgressFn progress = {});

// The working files of one operation in a directory: ".navette-<id>.<what>.tmp", beside a
// lock ".navette-<id>.lock" held while the operation runs.  They go with the area; those of a
// killed process go at the next operation in that directory (RemoveLeftovers).
class TempArea {
public:
    explicit TempArea(const std::filesystem::path& dir);
    ~TempArea();
    TempArea(const TempArea&) = delete;
    TempArea& operator=(const TempArea&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // A name for a temporary file, removed with the area unless handed over.
    std::string name(const std::string& what);
    // Creates the file `name` for writing, readable by its owner only.
    int create(const std::string& name);
    // The file now lives under another name: it is no longer the area's to remove.
    void handOver(const std::string& name);

private:
    std::filesystem::path dir_;
    std::string id_, lockPath_;
    int lockFd_ = -1;
    std::vector<std::string> files_;
};

// Removes from `dir` the temporary files that saves and restores of this program left behind
// when they were stopped (a killed process, a power cut): those last written before `before`
// and whose operation no longer runs.  Saves and restores call it on the directories they
// write to.  Other files are never touched.
void RemoveLeftovers(const std::string& dir, std::filesystem::file_time_type before);

// The name proposed for a backup: folder + " " + "YYYY-MM-DD- HH.MM.SS"
// ("ABC 2024-03-05- 09.07.03"); the dialog adds the extension.
std::string ProposedArchiveName(const std::string& folderName, const Timestamp& when);

// True when an archive entry name is a folder database: its extension is exactly ".N3E"
// (case-sensitive: "abc.n3e" is not one).
bool IsFolderEntry(const std::string& name);

// True when an entry name can be unpacked as a file of the destination directory itself:
// not empty, not "." or "..", no "/", "\\" or ":" (which the client library would read as a
// server name) and no control character.
bool IsSafeEntryName(const std::string& name);

}  // namespace nav
