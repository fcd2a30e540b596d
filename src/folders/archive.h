// Folder archives: a folder database packed into a password-protected zip file (".N3Z"
// backups, and the template "N3Z.PZip" beside the program), and unpacked again.
//
// The format is the one every installation reads and writes: a plain zip archive holding one
// entry, the database file under its bare name, deflated at the highest level and protected
// with the traditional PKWARE password encryption (not AES) using the archive password.
// Entry names are stored in the zip's own code page (CP437) without the Unicode flag; a name
// that CP437 cannot spell is stored as UTF-8 with the flag.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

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

// Packs `source` into a new archive `destination` (an existing file of that name is replaced,
// but only once the new archive is complete: it is written under a temporary name beside it
// and renamed over).  True when the file was added; false when it could not be, the
// destination being then left as it was.
bool SaveFile(const std::string& source, const std::string& destination, ProgressFn progress = {});

// Name of the last entry of the archive (the folder file, "ABC.N3E"), empty when the archive
// holds no entry.  The archive is only read; the password is checked on every entry.
// Throws ArchiveError for an unreadable file, a damaged archive, a wrong password or an entry
// name that is not a bare file name.
std::string ArchiveName(const std::string& archive);

// Unpacks every entry of `source` into the directory `destinationDir`.  Each entry is written
// to a temporary file there and renamed to its name only when every entry has been unpacked
// and checked, so a failure leaves the directory as it was; an existing file of the same name
// is then replaced.  An archive with an entry name that is not a bare file name (a directory
// part, "..", an absolute path) is refused before anything is written.  Throws ArchiveError.
void RestoreFile(const std::string& source, const std::string& destinationDir, ProgressFn progress = {});

// The name proposed for a backup: folder + " " + "YYYY-MM-DD- HH.MM.SS"
// ("ABC 2024-03-05- 09.07.03"); the dialog adds the extension.
std::string ProposedArchiveName(const std::string& folderName, const Timestamp& when);

// True when an archive entry name is a folder database: its extension is exactly ".N3E"
// (case-sensitive: "abc.n3e" is not one).
bool IsFolderEntry(const std::string& name);

// True when an entry name can be unpacked as a file of the destination directory itself:
// not empty, not "." or "..", no "/" or "\" and no control character.
bool IsSafeEntryName(const std::string& name);

}  // namespace nav
