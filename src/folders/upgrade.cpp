/*
 * Upgrades a folder database file by rebuilding it from the program's template rather than
 * altering it in place. UpgradeFolder checks its inputs, locks the folder and copies it into a
 * temporary area. On that copy it strips triggers, procedures, views, constraints and computed
 * columns, then runs the Màj.fr conversion script. It copies every table listed in Files.fr into a
 * fresh template with its triggers switched off, runs Procédures.fr and stamps the version. Until
 * the new file checks as current, the original is only read; after that it is kept under a dated
 * name and the new file is renamed over it. UpgradeReport collects per-table counts and errors for
 * UpgradeSummary.
 */
#include "folders/upgrade.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fb.h"
#include "core/folderfile.h"
#include "core/rtf.h"
#include "core/script.h"
#include "folders/archive.h"

namespace nav {

namespace fs = std::filesystem;

namespace {

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// Only ASCII letters are changed; other bytes, accented letters included, are kept, so names match
// regardless of case only in their ASCII part.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Returns an empty string when s holds only blanks; names read from the catalogue are trimmed with
// this before they are used.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Quoting keeps the exact spelling and case of a catalogue name in the generated SQL.
std::string ident(const std::string& identifier) { return "\"" + identifier + "\""; }

// enter reports a new step to both hooks, while say only updates the status text; either hook may
// be empty.
void enter(const UpgradeHooks& h, UpgradeStep s, const std::string& text) {
    if (h.step) h.step(s, text);
    if (h.status) h.status(text);
}

void say(const UpgradeHooks& h, const std::string& text) {
    if (h.status) h.status(text);
}

// Returns false when the path cannot be opened or synced. Called with O_DIRECTORY on the folder's
// directory, it makes new links and renames there reach the disk.
bool syncPath(const std::string& path, int flags = O_RDONLY) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Copies `from` into the new file `to` of `area` (readable by its owner only), on the disk
// when it returns.
void copyInto(TempArea& area, const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw UpgradeError("Impossible de lire le fichier " + inQuotes(from) + ".\rDétail : " + std::strerror(errno));
    int out = -1;
    try {
        // create may throw; the source descriptor is closed first so it is not left open, and the
        // message is rethrown as an UpgradeError.
        out = area.create(to);
    } catch (const std::exception& e) {
        ::close(in);
        throw UpgradeError(e.what());
    }
    // Uses a 1 MiB buffer; each chunk is written in a loop because write may store fewer bytes
    // than asked.
    std::vector<char> buffer(1 << 20);
    int err = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        // On EINTR the same read is retried; any other read error ends the copy, and its errno is
        // kept.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            err = errno;
            break;
        }
        if (got == 0) break;
        for (const char* p = buffer.data(); p < buffer.data() + got;) {
            const ssize_t w = ::write(out, p, size_t(buffer.data() + got - p));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write that stores 0 bytes is treated as ENOSPC, so the inner loop cannot spin
                // without progress.
                err = w < 0 ? errno : ENOSPC;
                break;
            }
            p += w;
        }
        if (err) break;
    }
    // fsync only runs after a complete copy. The first error is the one reported, and an error
    // from closing the output only counts when nothing failed earlier.
    if (!err && ::fsync(out) != 0) err = errno;
    ::close(in);
    if (::close(out) != 0 && !err) err = errno;
    if (err)
        throw UpgradeError("Impossible de copier le dossier vers " + inQuotes(to) + ".\rDétail : " + std::strerror(err) +
                           "\rLe dossier n'a pas été modifié.");
}

void appendTo(const std::string& file, const std::string& text, bool truncate) {
    std::ofstream out(file, std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
    out << text;
}

// ---- Stripping the old database -------------------------------------------------------------

// The tables of the engine itself are never touched: their constraints are listed too.
#define USER_TABLE(column) "\rAND " column " IN (SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0)"
// The queries run in the order of the switch in stripStatement: triggers, procedures, views,
// foreign and unique constraints, primary keys, computed columns. Foreign keys come before the
// primary keys they may reference.
const char* const kStripQueries[6] = {
    "SELECT RDB$TRIGGER_NAME\rFROM RDB$TRIGGERS\rWHERE RDB$SYSTEM_FLAG=0",
    "SELECT RDB$PROCEDURE_NAME\rFROM RDB$PROCEDURES\rWHERE RDB$SYSTEM_FLAG=0",
    "SELECT DISTINCT RDB$VIEW_NAME\rFROM RDB$VIEW_RELATIONS",
    "SELECT RDB$RELATION_NAME, RDB$CONSTRAINT_NAME\rFROM RDB$RELATION_CONSTRAINTS\rWHERE RDB$CONSTRAINT_TYPE IN "
    "('FOREIGN KEY'\r,'UNIQUE')" USER_TABLE("RDB$RELATION_NAME"),
    "SELECT RDB$RELATION_NAME, RDB$CONSTRAINT_NAME\rFROM RDB$RELATION_CONSTRAINTS\rWHERE "
    "RDB$CONSTRAINT_TYPE='PRIMARY KEY'" USER_TABLE("RDB$RELATION_NAME"),
    "select 'ALTER TABLE '||a.rdb$relation_name||' DROP '||a.rdb$field_name\rfrom rdb$relation_fields a, rdb$fields "
    "b\rwhere (a.rdb$field_source=b.rdb$field_name)\rand   (b.rdb$computed_source is not null)" USER_TABLE("a.rdb$relation_name"),
};
#undef USER_TABLE

// Turns one catalogue row of the given step into its drop statement; steps 3 and 4 share the ALTER
// TABLE form because both rows carry a table name and a constraint name.
std::string stripStatement(int step, const std::vector<Value>& row) {
    switch (step) {
    case 0: return "DROP TRIGGER " + ident(trim(row.at(0).toText()));
    case 1: return "DROP PROCEDURE " + ident(trim(row.at(0).toText()));
    case 2: return "DROP VIEW " + ident(trim(row.at(0).toText()));
    case 3:
    case 4:
        return "ALTER TABLE " + ident(trim(row.at(0).toText())) + " DROP CONSTRAINT " + ident(trim(row.at(1).toText()));
    default: {
        // "ALTER TABLE T DROP C": the names as they stand in the catalogue.
        const std::string text = row.at(0).toText();
        // Step 5 rows are already SQL text. The table name starts at offset 12, the length of
        // "ALTER TABLE ", so "ALTER TABLE T DROP C" yields T and C, each trimmed and quoted. Text
        // without " DROP " is run as it stands.
        const size_t drop = text.find(" DROP ");
        if (drop == std::string::npos) return trim(text);
        return "ALTER TABLE " + ident(trim(text.substr(12, drop - 12))) + " DROP " + ident(trim(text.substr(drop + 6)));
    }
    }
}

constexpr int kMaxStripPasses = 12;

// Runs the six steps in passes: a pass that fails on some statement is followed by another
// one, until a pass fails on nothing, or drops nothing new (what still fails then never will).
void strip(fb::Connection& c, const UpgradeHooks& hooks, UpgradeReport& report, std::string& log) {
    std::vector<std::string> failed;
    for (int pass = 1; pass <= kMaxStripPasses; ++pass) {
        // After the loop, stripPasses holds the number of the last pass that ran.
        report.stripPasses = pass;
        failed.clear();
        int dropped = 0;
        for (int step = 0; step < 6; ++step) {
            std::vector<std::vector<Value>> rows;
            try {
                // A catalogue query that fails is recorded as a failure and only its step is
                // skipped for this pass.
                rows = c.queryRows(kStripQueries[step]);
            } catch (const std::exception& e) {
                failed.push_back(std::string(kStripQueries[step]) + "\n" + e.what());
                continue;
            }
            for (const auto& row : rows) {
                const std::string sql = stripStatement(step, row);
                say(hooks, sql);
                try {
                    c.execute(sql);
                    ++dropped;
                } catch (const std::exception& e) {
                    failed.push_back(sql + "\n" + e.what());
                }
            }
        }
        // For example, pass 1 drops 40 objects and fails on 3, pass 2 drops 2 of them and fails on
        // 1, and pass 3 drops nothing: the loop stops there. After 12 passes it stops anyway.
        if (failed.empty() || dropped == 0) break;
    }
    // Only the failures of the final pass are reported; objects that failed earlier but were
    // dropped by a later pass do not appear.
    report.notDropped = failed;
    if (!failed.empty()) {
        log += "Objets de l'ancienne base qui n'ont pas pu être supprimés (" + std::to_string(report.stripPasses) +
               " passes) :\n";
        for (const auto& f : failed) log += f + "\n";
    }
}

// ---- Copying ----------------------------------------------------------------------------------

bool isText(const fb::Column& c) { return (c.type == 448 || c.type == 452) && c.charSet != 1; }  // VARYING, TEXT
bool isScaled(const fb::Column& c) { return c.scale < 0 && (c.type == 500 || c.type == 496 || c.type == 580); }

// A source value as the destination column takes it.
Value convert(const Value& v, const fb::Column& dst) {
    // Nulls pass through unchanged. A double going into a scaled column is turned into a decimal
    // rescaled to that column's scale, for example a scale of -2 gives two decimals.
    if (v.isNull()) return v;
    if (isScaled(dst) && v.isDouble()) return Decimal::fromDouble(std::get<double>(v)).rescaled(-dst.scale);
    if (isText(dst)) {
        std::string text;
        if (std::holds_alternative<Bytes>(v)) text = std::get<Bytes>(v).data;
        else if (v.isText()) text = v.text();
        else return v;
        // Text is flattened to one line when it came as bytes, contains a newline, or reads as
        // rich text; plain single-line text keeps its spacing.
        const bool fromBlob = std::holds_alternative<Bytes>(v) || text.find('\n') != std::string::npos ||
                              IsRichText(text);
        if (fromBlob) {
            if (IsRichText(text)) {
                try {
                    text = RtfToPlainText(text);
                } catch (const std::exception&) {
                    // Not readable as rich text: kept as it is.
                }
            }
            // One line: each line break becomes a space.
            std::string one;
            // "\r\n" counts as a single break, so "a\r\nb\nc" becomes "a b c".
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r' || text[i] == '\n') {
                    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                    one += ' ';
                } else {
                    one += text[i];
                }
            }
            text = trim(one);
        }
        // Text that is empty or made only of blanks is stored as null.
        if (trim(text).empty()) return Value();
        return Value(std::move(text));
    }
    return v;
}

// Each transaction covers this many rows read, so a large table is not copied in one single
// transaction.
constexpr int64_t kRowsPerTransaction = 20000;

void copyTable(fb::Connection& from, fb::Connection& to, UpgradeTable& t, const UpgradeHooks& hooks, std::string& log) {
    log += ">> " + upper(t.source) + "\n";
    say(hooks, "Traitement de \r" + t.source);
    // Computed columns of the target table are never written.
    std::vector<std::string> computed;
    // Computed columns are looked up by t.table, the bare name before any space in the Files.fr
    // target, and are never written.
    for (const auto& row : to.queryRows(
             "select a.rdb$field_name\rfrom rdb$relation_fields a, rdb$fields b\rwhere "
             "(a.rdb$field_source=b.rdb$field_name)\rand   (b.rdb$computed_source is not null)\rAND   "
             "(a.rdb$relation_name=?)",
             {Value(t.table)}))
        computed.push_back(trim(row.at(0).toText()));
    std::vector<fb::Column> targetColumns;
    try {
        // Preparing a select on the target gives its column list; a target that cannot be prepared
        // marks the table as failed, and the caller moves on to the next table.
        fb::Statement probe(to, "SELECT * FROM " + t.target);
        targetColumns = probe.columns();
    } catch (const std::exception& e) {
        t.error = e.what();
        log += t.error + "\n";
        return;
    }
    fb::Statement source;
    try {
        // The count feeds the progress total and the final row check; -1 marks a source that could
        // not be read.
        t.sourceRows = from.queryValue("SELECT COUNT(*) FROM " + t.source).toInt();
        source = fb::Statement(from, "SELECT * FROM " + t.source);
    } catch (const std::exception& e) {
        t.sourceRows = -1;
        t.error = e.what();
        log += t.error + "\n";
        return;
    }
    // Destination columns fed by a source column of the same name (regardless of case), or NL
    // by NAUTO.
    struct Pair {
        size_t source;
        fb::Column target;
    };
    std::vector<Pair> pairs;
    const auto& srcCols = source.columns();
    // Target columns are taken in target order and matched to the first source column with the
    // same upper-cased name, so a source column "Nauto" feeds target NL. Target columns with no
    // match, and computed ones, are not written.
    for (const fb::Column& d : targetColumns) {
        const std::string dn = upper(d.name);
        if (std::find(computed.begin(), computed.end(), dn) != computed.end()) continue;
        for (size_t i = 0; i < srcCols.size(); ++i) {
            const std::string sn = upper(srcCols[i].name);
            if (sn == dn || (sn == "NAUTO" && dn == "NL")) {
                pairs.push_back({i, d});
                break;
            }
        }
    }
    if (pairs.empty()) {
        t.error = "Aucune colonne de " + t.source + " ne correspond à la table " + t.table + ".";
        log += t.error + "\n";
        return;
    }
    // Rows the template holds already (the company row, the administrator, the reserved rows)
    // take the folder's values: they are written by key.
    std::string columns, marks;
    for (const Pair& p : pairs) {
        columns += (columns.empty() ? "" : ", ") + ident(p.target.name);
        marks += marks.empty() ? "?" : ", ?";
    }
    std::string sql = "INSERT INTO " + ident(t.table) + " (" + columns + ") VALUES (" + marks + ")";
    // When the template table already holds rows and the source feeds every primary-key column,
    // rows are upserted by key. A template row with the same key then takes the folder's values
    // instead of producing a duplicate; without a full key, a plain INSERT is used.
    const bool hasRows = !to.queryValue("SELECT FIRST 1 1 FROM " + ident(t.table)).isNull();
    if (hasRows) {
        const std::vector<std::string>& key = to.primaryKey(t.table);
        bool keyed = !key.empty();
        for (const std::string& k : key)
            keyed = keyed && std::any_of(pairs.begin(), pairs.end(), [&](const Pair& p) { return upper(p.target.name) == k; });
        if (keyed) {
            std::string matching;
            for (const std::string& k : key) matching += (matching.empty() ? "" : ", ") + ident(k);
            sql = "UPDATE OR INSERT INTO " + ident(t.table) + " (" + columns + ") VALUES (" + marks + ") MATCHING (" +
                  matching + ")";
        }
    }
    fb::Statement insert(to, sql);
    fb::Transaction tra(to, fb::Transaction::Kind::Write);
    std::vector<Value> row, params(pairs.size());
    int64_t n = 0, inTransaction = 0;
    source.open();
    // Each fetched row is converted column by column; when a conversion throws, the raw value is
    // passed on instead.
    while (source.fetchInto(row)) {
        ++n;
        for (size_t i = 0; i < pairs.size(); ++i) {
            try {
                params[i] = convert(row[pairs[i].source], pairs[i].target);
            } catch (const std::exception&) {
                params[i] = row[pairs[i].source];  // the engine converts it, or refuses the row
            }
        }
        try {
            insert.setParams(params);
            insert.execute(&tra);
            ++t.copied;
        } catch (const std::exception& e) {
            ++t.rejected;
            std::string values;
            for (const Value& v : row) values += "," + v.toText();
            log += std::string(e.what()) + "\n" + values + "\n";
        }
        // Every fetched row counts here, refused ones included, so a commit follows each 20000
        // rows read.
        if (++inTransaction == kRowsPerTransaction) {
            tra.commit();
            tra = fb::Transaction(to, fb::Transaction::Kind::Write);
            inTransaction = 0;
        }
        // The total shown is never below the rows already read, so rows added after the COUNT
        // still give a valid fraction.
        if (hooks.progress) hooks.progress(n, std::max(n, t.sourceRows));
    }
    // Commits the last, partial batch.
    tra.commit();
}

// Triggers of the new database, switched off for the copy and on again after it.
std::vector<std::string> activeTriggers(fb::Connection& c) {
    std::vector<std::string> names;
    for (const auto& row : c.queryRows("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                       "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"))
        names.push_back(trim(row.at(0).toText()));
    return names;
}

void setTriggers(fb::Connection& c, const std::vector<std::string>& names, bool active) {
    for (const std::string& name : names) c.execute("ALTER TRIGGER " + ident(name) + (active ? " ACTIVE" : " INACTIVE"));
}

// Builds a name from an empty stem and the current time, then drops its first character for use
// inside the backup file name.
std::string stamp() {
    const std::string s = ProposedArchiveName("", Timestamp::now());
    return s.substr(1);
}

fb::ConnectParams local(const std::string& path) {
    fb::ConnectParams p;
    p.database = path;
    return p;
}

}  // namespace

// Adds up the refused rows of every table.
int64_t UpgradeReport::rejectedRows() const {
    int64_t n = 0;
    for (const auto& t : tables) n += t.rejected;
    return n;
}

// A table is incomplete when it has an error, refused rows, or fewer target rows than source rows
// where both counts are known; a count of -1 is never compared.
std::vector<std::string> UpgradeReport::incompleteTables() const {
    std::vector<std::string> out;
    for (const auto& t : tables)
        if (!t.error.empty() || t.rejected > 0 || (t.sourceRows >= 0 && t.targetRows >= 0 && t.targetRows < t.sourceRows))
            out.push_back(t.source);
    return out;
}

// XDG_DATA_HOME is used only when it is an absolute path; otherwise HOME/.local/share, otherwise
// the system temporary directory. The result ends with a slash because callers append file names
// directly.
std::string UpgradeLogDir() {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') base = x;
    else if (const char* h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.local/share";
    else base = fs::temp_directory_path().string();
    return base + "/zelva/Errors/";
}

// Each non-blank line reads "source;target". For example, "CLIENTS;TIERS T" gives source CLIENTS
// and target "TIERS T". A line without ';', or with an empty target, uses the source as its
// target. A three-byte prefix is removed from the first line only, and the target text is cut at
// 1000 characters.
std::vector<FilesLine> ReadFilesList(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw UpgradeError("Impossible de lire la liste des tables " + inQuotes(file) + ".");
    std::vector<FilesLine> out;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        first = false;
        line = trim(line);
        if (line.empty()) continue;
        const size_t semi = line.find(';');
        FilesLine l;
        l.source = trim(line.substr(0, semi));
        l.target = semi == std::string::npos ? l.source : trim(line.substr(semi + 1, 1000));
        if (l.target.empty()) l.target = l.source;
        out.push_back(l);
    }
    return out;
}

UpgradeReport UpgradeFolder(const std::string& folderFile, const std::string& programDir, const UpgradeHooks& hooks,
                            const std::string& logDir) {
    UpgradeReport report;
    report.logDir = logDir;
    std::error_code ec;
    enter(hooks, UpgradeStep::Preparation, "Préparation de la mise à jour");
    // The path is made absolute so that parent_path gives the real directory even for a bare file
    // name.
    const fs::path folder = fs::absolute(folderFile, ec);
    report.folder = folder.string();
    if (!fs::is_regular_file(folder, ec)) throw UpgradeError("Le dossier " + inQuotes(folderFile) + " est introuvable.");
    if (const std::string why = ColonPathProblem(folder.string()); !why.empty())
        throw UpgradeError("Le dossier " + inQuotes(folderFile) + " ne peut pas être mis à jour : " + why + ".");
    const fs::path dir = folder.parent_path();
    // programDir is concatenated directly, so it must end with a separator.
    const std::string pzip = programDir + "N3Z.PZip", plain = programDir + "N3Z.N3E";
    // The packed template is preferred; N3Z.N3E is used only when N3Z.PZip is absent.
    const bool packed = fs::exists(pzip, ec);
    if (!packed && !fs::exists(plain, ec))
        throw UpgradeError("Le modèle de dossier \"N3Z.PZip\" est introuvable à côté du programme (" + programDir + ").");
    for (const char* script : {"Màj.fr", "Files.fr", "Procédures.fr"})
        if (!fs::exists(programDir + script, ec))
            throw UpgradeError(std::string("Le fichier \"") + script + "\" est introuvable à côté du programme (" +
                               programDir + ").");
    std::vector<FilesLine> lines = ReadFilesList(programDir + "Files.fr");
    fs::create_directories(logDir, ec);
    if (!fs::is_directory(logDir, ec))
        throw UpgradeError("Impossible de créer le répertoire des journaux " + inQuotes(logDir) + ".");
    const std::string conversions = logDir + "Conversions.txt", transfert = logDir + "Transfert.txt",
                      finish = logDir + "Finish.txt";

    // Nobody else may have the folder open, now or until it is replaced: what another program
    // wrote to it meanwhile would be lost.
    DatabaseFileLock lock;
    // The lock object stays in scope until the function returns, across the copy and the final
    // rename.
    if (!lock.tryLock(folder.string()))
        throw UpgradeError("Le dossier " + inQuotes(folder.string()) + " est ouvert par un autre programme (un autre "
                           "poste, une autre instance de ce logiciel).\rFermez-le partout, puis recommencez la mise à "
                           "jour.");
    const uint64_t size = fs::file_size(folder, ec);
    const fs::space_info space = fs::space(dir, ec);
    // Leaves room for the working copy and the new file, plus an eighth and 64 MiB. For example, a
    // 400 MiB folder needs 800 + 50 + 64 = 914 MiB free. When fs::space fails, ec is set and the
    // check is skipped.
    const uint64_t needed = 2 * size + size / 8 + (64u << 20);
    if (!ec && space.available < needed)
        throw UpgradeError("Espace disque insuffisant dans le répertoire " + inQuotes(dir.string()) + " : la mise à jour "
                           "demande " + std::to_string(needed) + " octets, il en reste " +
                           std::to_string(space.available) + ".\rLe dossier n'a pas été modifié.");

    // The temporary area lives in the folder's own directory, so the final rename and the hard
    // link stay on one file system.
    std::unique_ptr<TempArea> area;
    try {
        area = std::make_unique<TempArea>(dir);
    } catch (const std::exception& e) {
        throw UpgradeError(std::string(e.what()) + "\rLe dossier n'a pas été modifié.");
    }
    // 1. The working copy of the old folder, which must be a folder of ours.
    enter(hooks, UpgradeStep::Extraction, "Extraction de la base originale");
    const std::string work = area->name("ancien");
    // All further work is done on this copy; the original is only read until the backup and the
    // replacement.
    copyInto(*area, folder.string(), work);
    const FolderIdentity identity = CheckFolderFile(work, true);
    // A newer folder is refused before the generic known() test, with its own message.
    if (identity.kind == FolderKind::Newer)
        throw UpgradeError("Le dossier " + inQuotes(folder.string()) + " est de version " +
                           std::to_string(identity.version) + ", plus récente que celle de ce logiciel (" +
                           std::to_string(kFolderVersion) + ") : il ne peut pas être mis à jour ici.");
    if (!identity.known())
        throw UpgradeError("Le dossier " + inQuotes(folder.string()) + " ne peut pas être mis à jour : " +
                           identity.problem + ".\rIl n'a pas été modifié.");
    report.fromVersion = identity.version;
    // 2. The new database: the template.
    const std::string fresh = area->name("nouveau");
    try {
        if (packed) {
            // The template is unpacked into the folder's directory under the file name of fresh.
            FolderRestore unpack(pzip, dir.string(), {}, {}, fs::path(fresh).filename().string());
            unpack.install();
        } else {
            copyInto(*area, plain, fresh);
        }
    } catch (const UpgradeError&) {
        throw;
    } catch (const std::exception& e) {
        throw UpgradeError(std::string("Le modèle de dossier ne peut pas être extrait.\r") + e.what() +
                           "\rLe dossier n'a pas été modifié.");
    }
    {
        // The template itself must check as a current-version folder before anything is copied
        // into it.
        const FolderIdentity t = CheckFolderFile(fresh, true);
        if (t.kind != FolderKind::Current)
            throw UpgradeError("Le modèle de dossier à côté du programme n'est pas un dossier de version " +
                               std::to_string(kFolderVersion) + ".\rLe dossier n'a pas été modifié.");
    }

    fb::Connection old, target;
    try {
        // 3. Stripping, 4. layout conversion, on the working copy.
        enter(hooks, UpgradeStep::Stripping, "Préparation de l'ancienne base");
        old.open(local(work));
        std::string stripLog;
        strip(old, hooks, report, stripLog);
        enter(hooks, UpgradeStep::Conversion, "Traitement en cours ...");
        ScriptHooks sh;
        sh.showText = [&hooks](const std::string& s) { say(hooks, s); };
        const ScriptResult conv =
            RunScriptFile(sh, old, programDir + "Màj.fr", conversions, [&] { old.open(local(work)); });
        report.conversionErrors = conv.errors;
        // Strip failures are appended to the conversion log after the script has written it, so
        // the script does not overwrite them.
        if (!stripLog.empty()) appendTo(conversions, stripLog, false);

        // 5. Copy.
        enter(hooks, UpgradeStep::Copy, "Traitement en cours ...");
        old.open(local(work));
        target.open(local(fresh));
        const std::vector<std::string> triggers = activeTriggers(target);
        // Triggers are switched off so copied rows are stored as read. The same list is switched
        // back on after the copy.
        setTriggers(target, triggers, false);
        std::string log;
        // The destructor rewrites Transfert.txt with the collected log when the try block ends,
        // whether it ends normally or through an exception, so the check section below is
        // included.
        struct LogWriter {
            const std::string& file;
            std::string& text;
            ~LogWriter() { appendTo(file, text, true); }
        } writer{transfert, log};
        for (const FilesLine& l : lines) {
            UpgradeTable t;
            t.source = l.source;
            t.target = l.target;
            // For example, a target of "tiers t" gives table TIERS, while t.target keeps the full
            // text for the probe select.
            t.table = upper(l.target.substr(0, l.target.find(' ')));
            try {
                // An exception from one table is recorded on that table, and the loop goes on to
                // the next.
                copyTable(old, target, t, hooks, log);
            } catch (const std::exception& e) {
                t.error = e.what();
                log += t.error + "\n";
            }
            report.tables.push_back(t);
        }
        old.close();
        setTriggers(target, triggers, true);
        target.close();

        // 6. Procedures and the version of the new database.
        enter(hooks, UpgradeStep::Procedures, "Recalcul des créances et dettes ...");
        const ScriptResult fin =
            RunScriptFile(sh, target, programDir + "Procédures.fr", finish, [&] { target.open(local(fresh)); });
        report.procedureErrors = fin.errors;
        target.open(local(fresh));
        // The version is written after the procedures script, on a fresh connection.
        target.execute("UPDATE ENTREPRISE SET DBVERSION = " + std::to_string(kFolderVersion));
        // A new file with no company row is refused before anything is replaced.
        if (target.queryValue("SELECT COUNT(*) FROM ENTREPRISE").toInt() == 0)
            throw UpgradeError("Le nouveau dossier n'a pas de fiche entreprise : la table ENTREPRISE n'a pas été "
                               "copiée.\rLe dossier n'a pas été modifié.");

        // 7. Check: every table counted against the source.
        enter(hooks, UpgradeStep::Check, "Vérification du nouveau dossier");
        log += "-- Lignes par table : source / nouveau dossier\n";
        // Each table's row count in the new file is logged next to its source count; a failed
        // count becomes -1, which incompleteTables leaves out of the comparison.
        for (UpgradeTable& t : report.tables) {
            try {
                t.targetRows = target.queryValue("SELECT COUNT(*) FROM " + ident(t.table)).toInt();
            } catch (const std::exception&) {
                t.targetRows = -1;
            }
            log += t.table + " : " + std::to_string(t.sourceRows) + " / " + std::to_string(t.targetRows) +
                   (t.rejected ? " (" + std::to_string(t.rejected) + " refusées)" : "") + "\n";
        }
        target.close();
    } catch (const UpgradeError&) {
        throw;
    } catch (const std::exception& e) {
        throw UpgradeError(std::string("La mise à jour a échoué : ") + e.what() + "\rLe dossier n'a pas été modifié.");
    }
    // The finished file is checked as a folder only after every connection has been closed.
    const FolderIdentity built = CheckFolderFile(fresh, true);
    if (built.kind != FolderKind::Current || built.version != kFolderVersion)
        throw UpgradeError("Le nouveau dossier ne s'ouvre pas comme un dossier de version " +
                           std::to_string(kFolderVersion) + " : " + built.problem + "\rLe dossier n'a pas été modifié.");

    // 8. The old folder kept under a dated name, then the new one in its place.
    enter(hooks, UpgradeStep::Backup, "Phase de transtion : Phase A");
    const std::string stem = folder.stem().string();
    fs::path backup;
    // Tries names until one is free; if the dated name exists, the next try adds " (1)", then "
    // (2)", and so on.
    for (int k = 0;; ++k) {
        backup = dir / (stem + " version " + std::to_string(report.fromVersion) + " " + stamp() +
                        (k ? " (" + std::to_string(k) + ")" : "") + ".N3E");
        if (!fs::exists(backup, ec)) break;
    }
    // A hard link keeps the old contents under the backup name without copying, and the rename
    // below then only replaces the folder's directory entry.
    if (::link(folder.c_str(), backup.c_str()) != 0) {
        // No hard links on this file system: a copy, on the disk before the folder is replaced.
        const std::string temp = area->name("copie");
        copyInto(*area, folder.string(), temp);
        // The copy is renamed into place, so the backup name never shows a half-written file.
        if (::rename(temp.c_str(), backup.c_str()) != 0)
            throw UpgradeError("Impossible de garder l'ancien dossier sous " + inQuotes(backup.string()) +
                               ".\rDétail : " + std::strerror(errno) + "\rLe dossier n'a pas été modifié.");
        area->handOver(temp);
    }
    // Syncs the directory so the backup's entry is on disk before the folder is replaced.
    syncPath(dir.string(), O_RDONLY | O_DIRECTORY);
    report.backup = backup.string();

    enter(hooks, UpgradeStep::Replacement, "Phase de transtion : Phase B");
    const auto oldStatus = fs::status(folder, ec);
    // The new file takes the old file's permissions; a failure at this point is ignored.
    if (!ec) fs::permissions(fresh, oldStatus.permissions(), ec);
    // fresh is synced before the rename, so the folder name then points at a complete file; the
    // rename replaces the old entry in one step, and the backup still holds the old contents.
    if (!syncPath(fresh) || ::rename(fresh.c_str(), folder.c_str()) != 0)
        throw UpgradeError("Impossible de remplacer le dossier " + inQuotes(folder.string()) + ".\rDétail : " +
                           std::strerror(errno) + "\rLe dossier n'a pas été modifié ; une copie en est gardée sous " +
                           inQuotes(backup.string()) + ".");
    area->handOver(fresh);
    syncPath(dir.string(), O_RDONLY | O_DIRECTORY);
    return report;
}

// The incomplete tables and the objects that could not be dropped are only listed when there are
// any; "\r" separates the lines as in the other messages.
std::string UpgradeSummary(const UpgradeReport& r) {
    std::string s = "Le dossier a été mis à jour (version " + std::to_string(r.fromVersion) + " vers " +
                    std::to_string(kFolderVersion) + ").\rL'ancien dossier est gardé sous \"" + r.backup + "\".";
    const auto incomplete = r.incompleteTables();
    if (!incomplete.empty()) {
        s += "\rCertaines données n'ont pas été reprises (" + std::to_string(r.rejectedRows()) + " ligne(s) refusée(s)) ; tables : ";
        for (size_t i = 0; i < incomplete.size(); ++i) s += (i ? ", " : "") + incomplete[i];
        s += ".\rVoir le journal \"" + r.logDir + "Transfert.txt\".";
    }
    if (!r.notDropped.empty())
        s += "\r" + std::to_string(r.notDropped.size()) + " objet(s) de l'ancienne base n'ont pas pu être supprimés : voir \"" +
             r.logDir + "Conversions.txt\".";
    return s;
}

}  // namespace nav
