#include "folderfile.h"

#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nav {

namespace {

// ---- On-disk structure 12 (Firebird 3), the fields read here ------------------------------
//
// Every page starts with: type (1 byte), flags (1), reserved (2), generation (4), SCN (4)
// and the page's own number (4), written by the engine with every page.
constexpr size_t kPageHeader = 16;
constexpr size_t kPageNumberAt = 12;
// Header page (page 0): page size, structure version (major, with the Firebird flag) and,
// further, its minor version.
constexpr size_t kPageSizeAt = 16;
constexpr size_t kOdsAt = 18;
constexpr size_t kOdsMinorAt = 64;
constexpr uint16_t kFirebirdFlag = 0x8000;
constexpr uint16_t kOdsMajor = 12;
// Page inventory pages: one bit a page, set when the page is free, after 3 counters.
constexpr size_t kInventoryBitsAt = kPageHeader + 12;
// Page types.
constexpr unsigned char kHeaderPage = 1, kInventoryPage = 2, kLastPageType = 10;

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }

std::string text(const char* format, unsigned long long a, unsigned long long b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return fd_; }
    // Reads exactly `n` bytes at `offset`; false on a short read or an error.
    bool read(void* into, size_t n, uint64_t offset) const {
        auto* p = static_cast<unsigned char*>(into);
        while (n > 0) {
            const ssize_t got = ::pread(fd_, p, n, off_t(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got, n -= size_t(got), offset += uint64_t(got);
        }
        return true;
    }

private:
    int fd_;
};

constexpr const char* kUnreadable = "le fichier ne peut pas être lu (%s)";

}  // namespace

std::string DatabaseFileProblem(const std::string& path, bool everyPage) {
    File f(path);
    if (f.fd() < 0) {
        char buf[256];
        std::snprintf(buf, sizeof buf, kUnreadable, std::strerror(errno));
        return buf;
    }
    struct stat st;
    if (::fstat(f.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return "ce n'est pas un fichier";
    const uint64_t size = uint64_t(st.st_size);
    if (size == 0) return "le fichier est vide";
    unsigned char header[1024];
    if (size < sizeof header) return text("le fichier est trop court pour être une base de données (%llu octets)", size);
    if (!f.read(header, sizeof header, 0)) return "le fichier ne peut pas être lu";
    const uint32_t pageSize = le16(header + kPageSizeAt);
    const uint16_t ods = le16(header + kOdsAt);
    const bool sizeOk = pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0;
    if (header[0] != kHeaderPage || !sizeOk || !(ods & kFirebirdFlag) || le32(header + kPageNumberAt) != 0)
        return "le fichier n'est pas une base de données Firebird";
    if ((ods & ~kFirebirdFlag) != kOdsMajor)
        return text("c'est une base de données Firebird d'une autre structure (ODS %llu.%llu) que ce logiciel n'ouvre pas",
                    ods & ~kFirebirdFlag, le16(header + kOdsMinorAt));
    // A last page cut short is missing; it matters only when it is in use.
    const uint64_t pages = size / pageSize;

    // Pages in use, from the inventory pages: the first is page 1; inventory page k (k >= 1)
    // is page k * perInventory - 1, the last page of the range before it, and exists when
    // that page is in use.
    const uint64_t perInventory = uint64_t(pageSize - kInventoryBitsAt) * 8;
    std::vector<bool> used(pages, false);
    used[0] = true;
    std::vector<unsigned char> page(pageSize);
    for (uint64_t k = 0;; ++k) {
        const uint64_t at = k == 0 ? 1 : k * perInventory - 1;
        if (at >= pages)
            return text("le fichier est tronqué : il s'arrête à la page %llu, avant sa page d'inventaire %llu", pages, at);
        if (!f.read(page.data(), pageSize, at * pageSize)) return "le fichier ne peut pas être lu";
        if (page[0] != kInventoryPage || le32(page.data() + kPageNumberAt) != at)
            return text("la page %llu (inventaire des pages) est endommagée", at);
        const uint64_t first = k * perInventory;
        uint64_t end = 0;  // one past the last page in use
        for (uint64_t bit = 0; bit < perInventory; ++bit) {
            if (page[kInventoryBitsAt + bit / 8] >> (bit % 8) & 1) continue;  // free
            const uint64_t n = first + bit;
            end = n + 1;
            if (n < pages) used[n] = true;
        }
        if (end > pages)
            return text("le fichier est tronqué : il lui manque au moins %llu pages sur %llu", end - pages, end);
        const uint64_t next = (k + 1) * perInventory - 1;
        if (next >= pages || !used[next]) break;
    }
    if (!everyPage) return {};

    // Every page in use carries its type and its own number; a page never written yet is all
    // zeros.  Read by runs of pages.
    const uint64_t run = std::max<uint64_t>(1, (1u << 20) / pageSize);
    std::vector<unsigned char> buf(size_t(run * pageSize));
    for (uint64_t start = 0; start < pages; start += run) {
        const uint64_t count = std::min(run, pages - start);
        if (!f.read(buf.data(), size_t(count * pageSize), start * pageSize)) return "le fichier ne peut pas être lu";
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t n = start + i;
            if (!used[n]) continue;
            const unsigned char* p = buf.data() + i * pageSize;
            bool blank = true;
            for (size_t b = 0; b < kPageHeader && blank; ++b) blank = p[b] == 0;
            if (blank && n != 0) continue;
            if (p[0] == 0 || p[0] > kLastPageType || le32(p + kPageNumberAt) != n)
                return text("la page %llu est endommagée", n);
        }
    }
    return {};
}

bool IsDamageError(const fb::Error& e) {
    switch (e.gdscode()) {
        case isc_bad_db_format:
        case isc_bug_check:
        case isc_db_corrupt:
        case isc_io_error:
        case isc_io_read_err:
        case isc_wrong_ods:
        case isc_badodsver:
        case isc_bad_checksum:
        case isc_page_type_err:
            return true;
        default:
            return false;
    }
}

FolderIdentity IdentifyFolder(fb::Connection& c) {
    FolderIdentity id;
    auto damaged = [&id](const fb::Error& e) {
        id.kind = FolderKind::Damaged;
        id.problem = std::string("le moteur Firebird ne peut pas le lire.\rDétail : ") + e.what();
        return id;
    };
    bool hasVersion = false;
    try {
        const auto tables = c.queryRows(
            "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('ENTREPRISE', 'COMMERCIAUX')");
        if (tables.size() < 2) {
            id.kind = FolderKind::Foreign;
            id.problem = "la base de données ne contient pas les tables d'un dossier (ENTREPRISE, COMMERCIAUX)";
            return id;
        }
        hasVersion = !c.queryRows("SELECT 1 FROM RDB$RELATION_FIELDS "
                                  "WHERE RDB$RELATION_NAME = 'ENTREPRISE' AND RDB$FIELD_NAME = 'DBVERSION'")
                          .empty();
    } catch (const fb::Error& e) {
        return damaged(e);
    }
    if (!hasVersion) {  // a layout older than the version column
        id.kind = FolderKind::Older;
        return id;
    }
    std::vector<std::vector<Value>> rows;
    try {
        rows = c.queryRows("SELECT DBVERSION FROM ENTREPRISE");
    } catch (const fb::Error& e) {
        if (IsDamageError(e)) return damaged(e);
        id.kind = FolderKind::Older;  // a company table that cannot be read reads as version 0
        return id;
    }
    if (rows.empty()) {
        id.kind = FolderKind::Damaged;
        id.problem = "la fiche de l'entreprise (table ENTREPRISE) est vide";
        return id;
    }
    id.version = int(rows[0][0].toInt(0));
    id.kind = id.version < kFolderVersion ? FolderKind::Older
              : id.version > kFolderVersion ? FolderKind::Newer
                                            : FolderKind::Current;
    return id;
}

FolderIdentity CheckFolderFile(const std::string& path, bool everyPage) {
    FolderIdentity id;
    id.problem = DatabaseFileProblem(path, everyPage);
    if (!id.problem.empty()) return id;
    if (std::string why = ColonPathProblem(path); !why.empty()) {
        id.problem = why;
        return id;
    }
    fb::Connection c;
    try {
        fb::ConnectParams p;
        p.database = path;
        c.open(p);
    } catch (const fb::Error& e) {
        id.problem = std::string("le moteur Firebird ne peut pas l'ouvrir.\rDétail : ") + e.what();
        return id;
    }
    id = IdentifyFolder(c);
    c.close();
    return id;
}

bool IsLocalDatabasePath(const std::string& clientPath) { return !clientPath.empty() && clientPath[0] == '/'; }

std::string ColonPathProblem(const std::string& localPath) {
    if (localPath.find(':') == std::string::npos) return {};
    return "son chemin contient le caractère \":\", que la bibliothèque de Firebird lit comme la fin d'un nom de "
           "serveur (serveur:chemin) ; renommez le répertoire ou le fichier en cause, ou placez le dossier dans un "
           "répertoire dont le chemin ne contient pas \":\"";
}

// Firebird engines lock the database files they open with flock(): exclusively in the
// "Super" server mode (the embedded engine's), shared in the others.  Either way an
// exclusive lock of our own cannot be had while any engine has the file open.
bool DatabaseFileLock::tryLock(const std::string& path) {
    release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void DatabaseFileLock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

bool DatabaseFileInUse(const std::string& path) {
    DatabaseFileLock lock;
    return !lock.tryLock(path);
}

}  // namespace nav
