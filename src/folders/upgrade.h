// Repair and upgrade of a folder: its rows are copied, table by table, into a fresh copy of
// the template folder, which then takes the folder's place.  The same procedure brings an
// older folder to the current version and cures a folder whose triggers or constraints are
// broken.
//
// Three files beside the program drive it: "Màj.fr" (statements run on the old database
// before the copy, to bring its tables to the new layout), "Files.fr" (the tables to copy, in
// order: one line "source;target" a table) and "Procédures.fr" (procedures and triggers of the
// new database, run after the copy).  Their errors go to three logs in the user's data folder:
// "Conversions.txt", "Transfert.txt" and "Finish.txt".
//
// The folder itself is never written to.  The work runs on copies in the folder's directory,
// under the working-file names of the archives (".navette-*", removed after a killed run):
//   1. the folder is locked against every other program and copied; the copy is checked to be
//      a folder of ours (a damaged file or another application's database stops here);
//   2. the template is unpacked beside it;
//   3. the copy of the old folder is stripped of its triggers, procedures, views, constraints
//      and computed columns, in passes that stop after a pass that drops nothing new;
//   4. "Màj.fr" runs on it;
//   5. the rows of every table of "Files.fr" are copied into the new database, with its
//      triggers inactive so that every stored total and balance arrives as it was, in large
//      transactions through one prepared statement a table;
//   6. "Procédures.fr" runs on the new database and its version becomes the current one;
//   7. the new database is checked: it opens, it is of the current version, and its rows are
//      counted per table against the source;
//   8. the folder keeps its old content under a dated name beside it (a hard link, or a copy
//      where the file system has none), then the new database takes its name by one rename.
// Killed at any moment, the folder's name holds either the old folder or the new one,
// complete.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nav {

// The procedure could not be completed; what() is the French message for the user.  The folder
// is then as it was.
class UpgradeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class UpgradeStep { Preparation, Extraction, Stripping, Conversion, Copy, Procedures, Check, Backup, Replacement };

struct UpgradeHooks {
    // A step begins; `text` is its caption.
    std::function<void(UpgradeStep, const std::string& text)> step;
    // What is being done (a statement, "Traitement de \r" + a table).
    std::function<void(const std::string& text)> status;
    // Rows copied of the current table.
    std::function<void(int64_t done, int64_t total)> progress;
};

// One line of "Files.fr" and what became of it.
struct UpgradeTable {
    std::string source, target;  // as the line gives them
    std::string table;           // the target table (the target text up to its first space)
    int64_t sourceRows = -1;     // -1: the source could not be read
    int64_t copied = 0, rejected = 0;
    int64_t targetRows = -1;     // rows of the table in the new folder
    std::string error;           // the table could not be copied at all
};

struct UpgradeReport {
    std::string folder;        // the folder file, which now holds the new database
    std::string backup;        // the old folder, kept beside it under a dated name
    std::string logDir;        // where the three logs are
    int fromVersion = 0;
    int stripPasses = 0;
    std::vector<std::string> notDropped;  // strip statements that still failed on the last pass
    int conversionErrors = 0, procedureErrors = 0;
    std::vector<UpgradeTable> tables;
    int64_t rejectedRows() const;
    // Tables that could not be read, or whose rows did not all arrive.
    std::vector<std::string> incompleteTables() const;
};

// The directory of the three logs: the user's data folder + "zelva/Errors/".
std::string UpgradeLogDir();

// One line of "Files.fr": the source before the first ";", the target text after it (at most
// 1000 characters; the source itself when the line has no ";").  Blank lines are skipped.
struct FilesLine {
    std::string source, target;
};
std::vector<FilesLine> ReadFilesList(const std::string& file);

// Runs the whole procedure on the local folder file `folderFile`, with the files of
// `programDir` (ending with "/").  Throws UpgradeError, the folder left as it was.
UpgradeReport UpgradeFolder(const std::string& folderFile, const std::string& programDir,
                            const UpgradeHooks& hooks = {}, const std::string& logDir = UpgradeLogDir());

// The report in French, for the end of the procedure: where the old folder was kept, and what
// could not be copied.
std::string UpgradeSummary(const UpgradeReport& r);

}  // namespace nav
