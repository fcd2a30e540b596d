#include "folders/archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nav {

namespace fs = std::filesystem;

namespace {

std::mutex passwordMutex;
std::string& passwordSetting() {
    static std::string value = kDefaultArchivePassword;
    return value;
}

// ---- Entry names in the zip's code page ---------------------------------------------------

// Unicode code points of CP437 bytes 0x80..0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The CP437 spelling of a UTF-8 name; false when the name is not valid UTF-8 or holds a
// character that CP437 lacks.
bool toCp437(const std::string& utf8, std::string& out) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            return false;
        }
        if (i + len > utf8.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        int found = -1;
        for (int k = 0; k < 128; ++k)
            if (kCp437High[k] == cp) {
                found = k;
                break;
            }
        if (found < 0) return false;
        out += static_cast<char>(0x80 + found);
    }
    return true;
}

// ---- Messages -------------------------------------------------------------------------------

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

std::string zipText(int zipErr, int sysErr = 0) {
    zip_error_t e;
    zip_error_init_with_code(&e, zipErr);
    if (sysErr) e.sys_err = sysErr;
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// French message for an error of the zip library met while reading `archive`.
ArchiveError readError(const std::string& archive, int zipErr, const std::string& libText) {
    std::string what;
    switch (zipErr) {
    case ZIP_ER_NOENT:
        what = "L'archive " + inQuotes(archive) + " est introuvable";
        break;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        what = "Impossible de lire l'archive " + inQuotes(archive);
        break;
    case ZIP_ER_NOZIP:
        what = "Le fichier " + inQuotes(archive) + " n'est pas une archive de dossier valide ou il est endommagé";
        break;
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        what = "Le mot de passe de l'archive " + inQuotes(archive) + " est incorrect";
        break;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_MULTIDISK:
        what = "L'archive " + inQuotes(archive) + " utilise un format non pris en charge";
        break;
    case ZIP_ER_MEMORY:
        what = "Mémoire insuffisante pour lire l'archive " + inQuotes(archive);
        break;
    default:  // ZIP_ER_INCONS, ZIP_ER_CRC, ZIP_ER_ZLIB, ZIP_ER_COMPRESSED_DATA, ZIP_ER_EOF...
        what = "L'archive " + inQuotes(archive) + " est endommagée";
        break;
    }
    return ArchiveError(what + ".\rDétail : " + libText);
}

ArchiveError readError(const std::string& archive, zip_error_t* e) {
    return readError(archive, zip_error_code_zip(e), zip_error_strerror(e));
}

// Reports a percentage only when it grows; a callback that throws cancels.
class Progress {
public:
    explicit Progress(ProgressFn fn) : fn_(std::move(fn)) {}
    void set(double fraction) {
        if (!fn_) return;
        if (fraction < 0) fraction = 0;
        if (fraction > 1) fraction = 1;
        const int pct = static_cast<int>(std::floor(fraction * 100.0 + 1e-9));
        if (pct <= last_) return;
        last_ = pct;
        fn_(pct);
    }
    // `fraction` of the part of the work from `from` to `to`.
    void set(double from, double to, double fraction) { set(from + (to - from) * fraction); }

private:
    ProgressFn fn_;
    int last_ = -1;
};

// ---- Archive opened for reading -------------------------------------------------------------

class Reader {
public:
    explicit Reader(const std::string& archive) : path_(archive) {
        std::error_code ec;
        if (fs::is_directory(archive, ec)) throw readError(archive, ZIP_ER_OPEN, zipText(ZIP_ER_OPEN, EISDIR));
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = zip_source_file_create(archive.c_str(), 0, -1, &error);
        if (src) {
            za_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
            if (!za_) zip_source_free(src);
        }
        if (!za_) {
            ArchiveError e = readError(archive, &error);
            zip_error_fini(&error);
            throw e;
        }
        zip_error_fini(&error);
        try {
            const std::string pwd = archivePassword();
            if (zip_set_default_password(za_, pwd.c_str()) != 0) fail();
            const zip_int64_t n = zip_get_num_entries(za_, 0);
            if (n < 0) fail();
            for (zip_uint64_t i = 0; i < zip_uint64_t(n); ++i) {
                const char* name = zip_get_name(za_, i, ZIP_FL_ENC_GUESS);
                if (!name) fail();
                names_.emplace_back(name);
            }
        } catch (...) {
            zip_discard(za_);
            throw;
        }
    }
    ~Reader() { zip_discard(za_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const std::vector<std::string>& names() const { return names_; }
    const std::string& path() const { return path_; }

    [[noreturn]] void fail() const { throw readError(path_, zip_get_error(za_)); }

    // A folder archive holds one entry, the folder file under a bare name; anything else is
    // refused before anything is written.
    void checkEntries() const {
        for (const auto& name : names_)
            if (!IsSafeEntryName(name))
                throw ArchiveError("L'archive " + inQuotes(path_) + " contient un élément au nom non admis : " +
                                   inQuotes(name) + ".\rSeuls des fichiers sans chemin peuvent être restaurés.");
        if (names_.size() > 1)
            throw ArchiveError("L'archive " + inQuotes(path_) + " contient " + std::to_string(names_.size()) +
                               " éléments : une archive de dossier n'en contient qu'un, le dossier lui-même.\rRien "
                               "n'a été restauré.");
    }

    // The size entry i declares once inflated.
    uint64_t declaredSize(zip_uint64_t i) const {
        zip_stat_t st;
        if (zip_stat_index(za_, i, 0, &st) != 0) fail();
        if (!(st.valid & ZIP_STAT_SIZE))
            throw ArchiveError("L'archive " + inQuotes(path_) + " est endommagée : elle ne dit pas la taille de son dossier.");
        return st.size;
    }

    // Opens entry i; a wrong password is detected here.
    zip_file_t* open(zip_uint64_t i) const {
        zip_file_t* f = zip_fopen_index(za_, i, 0);
        if (!f) fail();
        return f;
    }

    // Inflates entry i into the open file `fd` (shown as `shown` in messages), checking its
    // checksum, and never writing more than the size it declares: an entry that inflates to
    // more, or to less, is damaged.  Progress goes from `from` to `to`.
    void extract(zip_uint64_t i, int fd, const std::string& shown, Progress& progress, double from,
                 double to) const;

private:
    std::string path_;
    zip_t* za_ = nullptr;
    std::vector<std::string> names_;
};

ArchiveError writeError(const std::string& shown, int e) {
    return ArchiveError("Impossible d'écrire le fichier " + inQuotes(shown) + ".\rDétail : " + std::strerror(e));
}

void Reader::extract(zip_uint64_t i, int fd, const std::string& shown, Progress& progress, double from,
                     double to) const {
    const uint64_t declared = declaredSize(i);
    zip_file_t* zf = open(i);
    struct Closer {
        zip_file_t* f;
        ~Closer() {
            if (f) zip_fclose(f);
        }
    } closer{zf};
    std::vector<char> buffer(1 << 20);
    uint64_t done = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(zf, buffer.data(), buffer.size());
        if (got < 0) throw readError(path_, zip_file_get_error(zf));
        if (got == 0) break;
        if (done + uint64_t(got) > declared)
            throw ArchiveError("L'archive " + inQuotes(path_) + " est endommagée : son dossier dépasse la taille qu'elle "
                               "annonce (" + std::to_string(declared) + " octets).\rL'extraction a été arrêtée.");
        for (const char* p = buffer.data(); p < buffer.data() + got;) {
            const ssize_t w = ::write(fd, p, size_t(buffer.data() + got - p));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw writeError(shown, w < 0 ? errno : ENOSPC);
            p += w;
        }
        done += uint64_t(got);
        if (declared) progress.set(from, to, double(done) / double(declared));
    }
    if (done != declared)
        throw ArchiveError("L'archive " + inQuotes(path_) + " est endommagée : son dossier est plus court que la taille "
                           "qu'elle annonce (" + std::to_string(declared) + " octets).");
    closer.f = nullptr;
    if (const int zerr = zip_fclose(zf); zerr != 0) throw readError(path_, zerr, zipText(zerr));
    progress.set(to);
}

// ---- Temporary files ----------------------------------------------------------------------
//
// Every save or restore names its temporary files ".navette-<id>.<what>.tmp" in the directory
// it writes to (the zip library adds a suffix to its own), and holds a lock on
// ".navette-<id>.lock" there while it runs.  A process killed on the way leaves them behind:
// the next save or restore in that directory removes those of operations whose lock nobody
// holds any more.  (Older releases named them ".navette-archive.<id>.tmp" and
// ".navette-restore.<id>.tmp", without a lock.)

constexpr const char* kTempPrefix = ".navette-";

bool isHex(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string randomId() {
    static std::mt19937_64 rng{std::random_device{}()};
    static std::mutex rngMutex;
    std::lock_guard lock(rngMutex);
    char id[16];
    std::snprintf(id, sizeof id, "%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
    return id;
}

}  // namespace

TempArea::TempArea(const fs::path& dir) : dir_(dir) {
    RemoveLeftovers(dir.string(), fs::file_time_type::clock::now());
    for (int attempt = 0; attempt < 100 && lockFd_ < 0; ++attempt) {
        id_ = randomId();
        lockPath_ = (dir_ / (kTempPrefix + id_ + ".lock")).string();
        lockFd_ = ::open(lockPath_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (lockFd_ < 0 && errno != EEXIST) break;
    }
    if (lockFd_ < 0)
        throw ArchiveError("Impossible de créer un fichier de travail dans le répertoire " + inQuotes(dir.string()) +
                           ".\rDétail : " + std::strerror(errno));
    ::flock(lockFd_, LOCK_EX);
}

TempArea::~TempArea() {
    std::error_code ec;
    for (const auto& f : files_) fs::remove(f, ec);
    fs::remove(lockPath_, ec);
    ::close(lockFd_);
}

std::string TempArea::name(const std::string& what) {
    files_.push_back((dir_ / (kTempPrefix + id_ + "." + what + ".tmp")).string());
    return files_.back();
}

int TempArea::create(const std::string& name) {
    const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) throw writeError(name, errno);
    return fd;
}

void TempArea::handOver(const std::string& name) {
    files_.erase(std::remove(files_.begin(), files_.end(), name), files_.end());
}

namespace {

// Syncs a file or a directory to the disk; false when it fails.
bool syncPath(const std::string& path, int flags = O_RDONLY) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Closes a file descriptor on the way out.
struct FdGuard {
    int fd = -1;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// A folder that the check of a restore or of a save refused, said in French.
ArchiveError notAFolder(const std::string& archive, const FolderIdentity& id) {
    if (id.kind == FolderKind::Newer)
        return ArchiveError("L'archive " + inQuotes(archive) + " contient un dossier de version " +
                            std::to_string(id.version) + ", plus récente que celle de ce logiciel (" +
                            std::to_string(kFolderVersion) + ") : il ne peut pas être restauré ici.");
    return ArchiveError("L'archive " + inQuotes(archive) + " ne contient pas un dossier utilisable : " + id.problem + ".");
}

// Room needed beside a file of `size` bytes: the file and a margin for the engine's own writes.
uint64_t roomFor(uint64_t size) { return size + (size / 64) + (8u << 20); }

uint64_t freeSpace(const fs::path& dir) {
    std::error_code ec;
    const fs::space_info s = fs::space(dir, ec);
    return ec ? UINT64_MAX : uint64_t(s.available);
}

// Reads an archive whole into a temporary file of `area`: one folder entry, inflated within
// its declared size, its checksum verified; then checks it as a folder database.  Answers the
// temporary file (removed with the area) and the folder's identity.
std::string checkedCopy(const Reader& r, TempArea& area, Progress& progress, double from, double to,
                        FolderIdentity& identity) {
    const std::string temp = area.name("dossier");
    FdGuard out{area.create(temp)};
    r.extract(0, out.fd, temp, progress, from, from + (to - from) * 0.9);
    if (::fsync(out.fd) != 0) throw writeError(temp, errno);
    if (::close(out.release()) != 0) throw writeError(temp, errno);
    identity = CheckFolderFile(temp, true);
    if (!identity.known()) throw notAFolder(r.path(), identity);
    progress.set(to);
    return temp;
}

// ---- Saving -------------------------------------------------------------------------------

// The engine's backup lock on the database behind `c`, from construction to destruction:
// while it is held the engine writes nothing to the database file (changes go to a file of
// their own beside it, merged back when the lock ends).
class BackupLock {
public:
    explicit BackupLock(fb::Connection& c) : c_(c) {
        try {
            const int state = int(c.executeRow("SELECT MON$BACKUP_STATE FROM MON$DATABASE").at(0).toInt());
            if (state == 1 && IsLocalDatabasePath(c.params().database)) {
                // Locked and never released: a save stopped before its end (the embedded engine
                // holds the file alone, so no other save can be running).
                c.execute("ALTER DATABASE END BACKUP");
            } else if (state != 0) {
                throw ArchiveError("Le dossier est déjà en cours de sauvegarde sur un autre poste : recommencez quand "
                                   "elle sera terminée.");
            }
            c.execute("ALTER DATABASE BEGIN BACKUP");
        } catch (const fb::Error& e) {
            throw ArchiveError(std::string("Le dossier ne peut pas être figé le temps de sa copie.\rDétail : ") + e.what());
        }
    }
    ~BackupLock() {
        try {
            c_.execute("ALTER DATABASE END BACKUP");
        } catch (...) {
            // Released at the next save (see above).
        }
    }
    BackupLock(const BackupLock&) = delete;
    BackupLock& operator=(const BackupLock&) = delete;

private:
    fb::Connection& c_;
};

// The folder file read for the archive writer, reporting progress as the writer consumes it
// (the writer compresses and encrypts as it reads).  A progress callback that throws stops the
// writer; the exception is kept to be thrown again once the archive is discarded.
//
// Read under the backup lock, the file's header says so (state "stalled"): the copy gets the
// normal state, as the engine's tools mark a copy made that way, or it would look for the set
// aside changes that stay with the original.
struct FileSource {
    // Flags of the header page: the byte holding the backup state (bits 0x0C: 0x04 stalled,
    // 0x08 merging).
    static constexpr uint64_t kBackupStateByte = 43;
    static constexpr unsigned char kBackupStateMask = 0x0C, kStalled = 0x04;

    std::string path;
    Progress* progress = nullptr;
    bool underBackupLock = false;
    bool stalledSeen = false;
    std::FILE* file = nullptr;
    uint64_t size = 0;
    uint64_t done = 0;
    time_t mtime = 0;
    zip_error_t error;
    std::exception_ptr thrown;

    FileSource() { zip_error_init(&error); }
    ~FileSource() {
        if (file) std::fclose(file);
        zip_error_fini(&error);
    }

    zip_int64_t fail(int zipErr, int sysErr) {
        zip_error_set(&error, zipErr, sysErr);
        return -1;
    }

    static zip_int64_t callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<FileSource*>(ud);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            self->file = std::fopen(self->path.c_str(), "rb");
            if (!self->file) return self->fail(ZIP_ER_OPEN, errno);
            self->done = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const size_t got = std::fread(data, 1, size_t(len), self->file);
            if (got < len && std::ferror(self->file)) return self->fail(ZIP_ER_READ, errno);
            if (self->underBackupLock && self->done <= kBackupStateByte && kBackupStateByte < self->done + got) {
                auto& b = static_cast<unsigned char*>(data)[kBackupStateByte - self->done];
                self->stalledSeen = (b & kBackupStateMask) == kStalled;
                b = static_cast<unsigned char>(b & ~kBackupStateMask);
            }
            self->done += got;
            try {
                if (self->size) self->progress->set(0.0, kPackedAt, double(self->done) / double(self->size));
            } catch (...) {
                self->thrown = std::current_exception();
                return self->fail(ZIP_ER_CANCELLED, 0);
            }
            return zip_int64_t(got);
        }
        case ZIP_SOURCE_CLOSE:
            if (self->file) std::fclose(self->file);
            self->file = nullptr;
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            if (len < sizeof(zip_stat_t)) return self->fail(ZIP_ER_INVAL, 0);
            zip_stat_init(st);
            st->size = self->size;
            st->mtime = self->mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        case ZIP_SOURCE_FREE:
            return 0;  // owned by SaveFile
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        default:
            return self->fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    // Packing is the first part of a save; reading the archive back is the rest.
    static constexpr double kPackedAt = 0.6;
};

// Where a save reads its archive back: the first of these directories with room for the
// folder (the folder's own, the archive's, the system's temporary directory).
std::unique_ptr<TempArea> checkArea(const std::string& source, const fs::path& destinationDir, uint64_t size) {
    std::error_code ec;
    const fs::path sourceDir = fs::path(source).has_parent_path() ? fs::path(source).parent_path() : fs::path(".");
    std::string lastError;
    for (const fs::path& dir : {sourceDir, destinationDir, fs::temp_directory_path(ec)}) {
        if (dir.empty() || ColonPathProblem(fs::absolute(dir, ec).string()).size()) continue;
        if (freeSpace(dir) < roomFor(size)) continue;
        try {
            return std::make_unique<TempArea>(dir);
        } catch (const ArchiveError& e) {
            lastError = e.what();
        }
    }
    throw ArchiveError("Aucun répertoire n'a la place de relire la sauvegarde (" + std::to_string(size) +
                       " octets) pour la vérifier." + (lastError.empty() ? std::string() : "\r" + lastError));
}

}  // namespace

std::string archivePassword() {
    std::lock_guard lock(passwordMutex);
    return passwordSetting();
}

void setArchivePassword(const std::string& password) {
    std::lock_guard lock(passwordMutex);
    passwordSetting() = password;
}

bool IsFolderEntry(const std::string& name) { return name.size() >= 4 && name.compare(name.size() - 4, 4, ".N3E") == 0; }

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

std::string ProposedArchiveName(const std::string& folderName, const Timestamp& when) {
    int y, m, d;
    when.date.toYmd(y, m, d);
    const uint32_t s = when.time.ticks / 10000;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d- %02u.%02u.%02u", y, m, d, s / 3600, (s / 60) % 60, s % 60);
    return folderName + " " + buf;
}

void RemoveLeftovers(const std::string& dirName, fs::file_time_type before) {
    std::error_code ec;
    const fs::path dir(dirName);
    std::map<std::string, std::vector<fs::path>> byOperation;  // id -> its files
    std::vector<fs::path> unlocked;                              // names of older releases
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kTempPrefix, 0) != 0 || !it->is_regular_file(ec)) continue;
        const std::string rest = name.substr(std::strlen(kTempPrefix));
        const size_t dot = rest.find('.');
        const std::string first = rest.substr(0, dot);
        if (first.size() == 12 && isHex(first) && dot != std::string::npos) {
            byOperation[first].push_back(it->path());
        } else if ((first == "archive" || first == "restore") && dot != std::string::npos) {
            const std::string id = rest.substr(dot + 1, 12);
            if (id.size() == 12 && isHex(id) && rest.compare(dot + 13, 4, ".tmp") == 0) unlocked.push_back(it->path());
        }
    }
    auto removeIfOlder = [&](const fs::path& p) {
        std::error_code e;
        const auto t = fs::last_write_time(p, e);
        if (!e && t < before) fs::remove(p, e);
    };
    for (const auto& [id, files] : byOperation) {
        // The operation still runs when its lock is held.
        const fs::path lock = dir / (kTempPrefix + id + ".lock");
        FdGuard held{::open(lock.c_str(), O_RDONLY | O_CLOEXEC)};
        if (held.fd < 0 && errno != ENOENT) continue;
        if (held.fd >= 0 && ::flock(held.fd, LOCK_EX | LOCK_NB) != 0) continue;
        for (const fs::path& f : files)
            if (f != lock) removeIfOlder(f);
        if (fs::exists(lock, ec)) removeIfOlder(lock);
    }
    for (const fs::path& f : unlocked) removeIfOlder(f);
}

bool SaveFile(const std::string& source, const std::string& destination, ProgressFn progressFn, fb::Connection* live) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return false;
    if (fs::exists(destination, ec) && fs::equivalent(source, destination, ec)) return false;
    if (fs::is_directory(destination, ec)) return false;
    if (!zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1)) return false;

    const fs::path dest(destination);
    const fs::path dir = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    if (!fs::is_directory(dir, ec)) return false;
    std::unique_ptr<TempArea> area;
    try {
        area = std::make_unique<TempArea>(dir);
    } catch (const ArchiveError&) {
        return false;
    }
    const std::string temp = area->name("archive");

    Progress progress(std::move(progressFn));
    FileSource reader;
    reader.path = source;
    reader.progress = &progress;
    reader.underBackupLock = live != nullptr;
    {
        struct stat st;
        if (::stat(source.c_str(), &st) != 0) return false;
        reader.size = uint64_t(st.st_size);
        reader.mtime = st.st_mtime;
    }
    progress.set(0.0);

    bool added = false;
    {
        std::unique_ptr<BackupLock> backup;
        if (live) backup = std::make_unique<BackupLock>(*live);
        int err = 0;
        zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
        if (!za) return false;
        const std::string name = fs::path(source).filename().string();
        std::string cp437;
        const bool plain = toCp437(name, cp437);
        zip_source_t* src = zip_source_function(za, &FileSource::callback, &reader);
        if (src) {
            const zip_int64_t idx = plain ? zip_file_add(za, cp437.c_str(), src, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE)
                                          : zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (idx < 0) {
                zip_source_free(src);
            } else {
                const std::string pwd = archivePassword();
                added = zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 9) == 0 &&
                        zip_file_set_encryption(za, zip_uint64_t(idx), ZIP_EM_TRAD_PKWARE, pwd.c_str()) == 0;
            }
        }
        if (added) added = zip_close(za) == 0;
        if (!added) {
            zip_discard(za);
            if (reader.thrown) std::rethrow_exception(reader.thrown);
            return false;
        }
    }  // the backup lock ends here, before the archive is read back
    if (live && !reader.stalledSeen)
        throw ArchiveError("Le fichier " + inQuotes(source) + " n'est pas celui du dossier ouvert : il n'a pas été figé "
                           "pendant sa copie, qui n'a pas été gardée.");
    // On the disk before it replaces the previous archive: a save reported done must survive a
    // power cut.
    if (!syncPath(temp)) return false;

    // Read back whole into a file apart, which must be the folder.
    {
        Reader r(temp);
        if (r.names().size() != 1 || r.names()[0] != fs::path(source).filename().string())
            throw ArchiveError("La sauvegarde relue ne contient pas le dossier " + inQuotes(source) + ".");
        const uint64_t size = r.declaredSize(0);
        std::unique_ptr<TempArea> check = checkArea(source, dir, size);
        FolderIdentity identity;
        try {
            checkedCopy(r, *check, progress, FileSource::kPackedAt, 1.0, identity);
        } catch (const ArchiveError& e) {
            throw ArchiveError(std::string("La sauvegarde n'a pas été gardée : sa relecture a échoué.\r") + e.what());
        }
    }

    // The new archive takes the place (and the permissions) of the one it replaces.
    const auto oldStatus = fs::status(destination, ec);
    if (!ec && fs::is_regular_file(oldStatus)) fs::permissions(temp, oldStatus.permissions(), ec);
    fs::rename(temp, destination, ec);
    if (ec) return false;
    area->handOver(temp);
    syncPath(dir.string(), O_RDONLY | O_DIRECTORY);
    return true;
}

std::string ArchiveName(const std::string& archive) {
    Reader r(archive);
    r.checkEntries();
    if (r.names().empty()) return {};
    // The password check of the traditional encryption is one byte (a wrong password passes
    // it once in 256 times): reading the start of the entry catches nearly all of those.
    std::vector<char> buffer(64 * 1024);
    zip_file_t* f = r.open(0);
    if (zip_fread(f, buffer.data(), buffer.size()) < 0) {
        ArchiveError e = readError(archive, zip_file_get_error(f));
        zip_fclose(f);
        throw e;
    }
    zip_fclose(f);
    return r.names()[0];
}

// ---- Restoring ----------------------------------------------------------------------------

class FolderRestore::Impl {
public:
    std::unique_ptr<TempArea> area;
    std::string temp;
    bool installed = false;
};

namespace {
ArchiveError inUse(const std::string& target) {
    return ArchiveError("Le dossier " + inQuotes(target) + " est ouvert par un autre programme (un autre poste, une "
                        "autre instance de ce logiciel) : il ne peut pas être remplacé, le travail en cours y serait "
                        "perdu.\rFermez-le partout, puis recommencez la restauration.");
}
}  // namespace

FolderRestore::FolderRestore(const std::string& archive, const std::string& directory, ProgressFn progressFn,
                             const std::string& heldBySession, const std::string& targetName)
    : impl_(std::make_unique<Impl>()) {
    Reader r(archive);
    r.checkEntries();
    if (r.names().empty())
        throw ArchiveError("L'archive " + inQuotes(archive) + " ne contient aucun dossier.\rRien n'a été restauré.");
    entry_ = r.names()[0];
    if (!IsFolderEntry(entry_))
        throw ArchiveError("L'élément " + inQuotes(entry_) + " de l'archive " + inQuotes(archive) +
                           " n'est pas un dossier (fichier .N3E).\rRien n'a été restauré.");
    std::error_code ec;
    if (!fs::is_directory(directory, ec))
        throw ArchiveError("Le répertoire " + inQuotes(directory) + " où extraire l'archive n'existe pas.");
    const fs::path dir = fs::absolute(directory, ec);
    target_ = (dir / (targetName.empty() ? entry_ : targetName)).string();
    if (const std::string why = ColonPathProblem(target_); !why.empty())
        throw ArchiveError("Le dossier ne peut pas être restauré en " + inQuotes(target_) + " : " + why + ".");
    if (!sameFile(target_, heldBySession) && DatabaseFileInUse(target_)) throw inUse(target_);
    const uint64_t size = r.declaredSize(0);
    if (freeSpace(dir) < roomFor(size))
        throw ArchiveError("Espace disque insuffisant dans le répertoire " + inQuotes(dir.string()) +
                           " : le dossier de l'archive occupe " + std::to_string(size) + " octets, il en reste " +
                           std::to_string(freeSpace(dir)) + ".\rRien n'a été restauré.");
    Progress progress(std::move(progressFn));
    progress.set(0.0);
    impl_->area = std::make_unique<TempArea>(dir);
    impl_->temp = checkedCopy(r, *impl_->area, progress, 0.0, 1.0, identity_);
}

FolderRestore::~FolderRestore() = default;

void FolderRestore::install() {
    if (impl_->installed) return;
    DatabaseFileLock lock;
    if (!lock.tryLock(target_)) throw inUse(target_);
    std::error_code ec;
    fs::rename(impl_->temp, target_, ec);
    if (ec)
        throw ArchiveError("Impossible de remplacer le fichier " + inQuotes(target_) + ".\rDétail : " + ec.message());
    impl_->area->handOver(impl_->temp);
    impl_->installed = true;
    lock.release();
    syncPath(impl_->area->dir().string(), O_RDONLY | O_DIRECTORY);
}

void RestoreFile(const std::string& source, const std::string& destinationDir, ProgressFn progress) {
    FolderRestore restore(source, destinationDir, std::move(progress));
    restore.install();
}

}  // namespace nav
