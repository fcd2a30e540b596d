#include "folders/archive.h"

#include <zip.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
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

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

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
        what = "L'archive " + quoted(archive) + " est introuvable";
        break;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        what = "Impossible de lire l'archive " + quoted(archive);
        break;
    case ZIP_ER_NOZIP:
        what = "Le fichier " + quoted(archive) + " n'est pas une archive de dossier valide ou il est endommagé";
        break;
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        what = "Le mot de passe de l'archive " + quoted(archive) + " est incorrect";
        break;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_MULTIDISK:
        what = "L'archive " + quoted(archive) + " utilise un format non pris en charge";
        break;
    case ZIP_ER_MEMORY:
        what = "Mémoire insuffisante pour lire l'archive " + quoted(archive);
        break;
    default:  // ZIP_ER_INCONS, ZIP_ER_CRC, ZIP_ER_ZLIB, ZIP_ER_COMPRESSED_DATA, ZIP_ER_EOF...
        what = "L'archive " + quoted(archive) + " est endommagée";
        break;
    }
    return ArchiveError(what + ".\rDétail : " + libText);
}

ArchiveError readError(const std::string& archive, zip_error_t* e) {
    return readError(archive, zip_error_code_zip(e), zip_error_strerror(e));
}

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
    zip_t* handle() const { return za_; }
    const std::string& path() const { return path_; }

    [[noreturn]] void fail() const { throw readError(path_, zip_get_error(za_)); }

    // Every name must be a bare file name of the destination directory.
    void checkNames() const {
        for (const auto& name : names_)
            if (!IsSafeEntryName(name))
                throw ArchiveError("L'archive " + quoted(path_) + " contient un élément au nom non admis : " +
                                   quoted(name) + ".\rSeuls des fichiers sans chemin peuvent être restaurés.");
    }

    // Opens entry i; a wrong password is detected here.
    zip_file_t* open(zip_uint64_t i) const {
        zip_file_t* f = zip_fopen_index(za_, i, 0);
        if (!f) fail();
        return f;
    }

private:
    std::string path_;
    zip_t* za_ = nullptr;
    std::vector<std::string> names_;
};

// A hidden name that does not exist yet in `dir` (the directory of the file it will replace,
// so that the rename is atomic).
std::string temporarySibling(const fs::path& dir, const std::string& stem) {
    static std::mt19937_64 rng{std::random_device{}()};
    static std::mutex rngMutex;
    for (;;) {
        uint64_t r;
        {
            std::lock_guard lock(rngMutex);
            r = rng();
        }
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", static_cast<unsigned long long>(r & 0xFFFFFFFFFFFFull));
        fs::path p = dir / ("." + stem + suffix);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(p, ec))) return p.string();
    }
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

private:
    ProgressFn fn_;
    int last_ = -1;
};

// ---- Saving -------------------------------------------------------------------------------

// The folder file read for the archive writer, reporting progress as the writer consumes it
// (the writer compresses and encrypts as it reads).  A progress callback that throws stops the
// writer; the exception is kept to be thrown again once the archive is discarded.
struct FileSource {
    std::string path;
    Progress* progress = nullptr;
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
            self->done += got;
            try {
                if (self->size) self->progress->set(double(self->done) / double(self->size));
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
};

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
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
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

bool SaveFile(const std::string& source, const std::string& destination, ProgressFn progressFn) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return false;
    if (fs::exists(destination, ec) && fs::equivalent(source, destination, ec)) return false;
    if (!zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1)) return false;

    const fs::path dest(destination);
    const fs::path dir = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    const std::string temp = temporarySibling(dir, "navette-archive");

    Progress progress(std::move(progressFn));
    FileSource reader;
    reader.path = source;
    reader.progress = &progress;
    {
        struct stat st;
        if (::stat(source.c_str(), &st) != 0) return false;
        reader.size = uint64_t(st.st_size);
        reader.mtime = st.st_mtime;
    }
    progress.set(0.0);

    int err = 0;
    zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!za) return false;
    bool added = false;
    {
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
    }
    if (added) added = zip_close(za) == 0;
    if (!added) {
        zip_discard(za);
        fs::remove(temp, ec);
        if (reader.thrown) std::rethrow_exception(reader.thrown);
        return false;
    }
    try {
        progress.set(1.0);
    } catch (...) {
        fs::remove(temp, ec);
        throw;
    }
    // On the disk before it replaces the previous archive: a save reported done must survive a
    // power cut.
    {
        const int fd = ::open(temp.c_str(), O_RDONLY);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!synced) {
            fs::remove(temp, ec);
            return false;
        }
    }
    // The new archive takes the place (and the permissions) of the one it replaces.
    const auto oldStatus = fs::status(destination, ec);
    if (!ec && fs::is_regular_file(oldStatus)) fs::permissions(temp, oldStatus.permissions(), ec);
    fs::rename(temp, destination, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::string ArchiveName(const std::string& archive) {
    Reader r(archive);
    r.checkNames();
    // The password check of the traditional encryption is one byte (a wrong password passes
    // it once in 256 times): reading the start of each entry catches nearly all of those.
    std::vector<char> buffer(64 * 1024);
    for (zip_uint64_t i = 0; i < r.names().size(); ++i) {
        zip_file_t* f = r.open(i);
        if (zip_fread(f, buffer.data(), buffer.size()) < 0) {
            ArchiveError e = readError(archive, zip_file_get_error(f));
            zip_fclose(f);
            throw e;
        }
        zip_fclose(f);
    }
    return r.names().empty() ? std::string() : r.names().back();
}

void RestoreFile(const std::string& source, const std::string& destinationDir, ProgressFn progressFn) {
    Reader r(source);
    r.checkNames();
    std::error_code ec;
    if (!fs::is_directory(destinationDir, ec))
        throw ArchiveError("Le répertoire " + quoted(destinationDir) + " où extraire l'archive n'existe pas.");
    Progress progress(std::move(progressFn));
    const size_t n = r.names().size();
    uint64_t total = 0;
    for (zip_uint64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(r.handle(), i, 0, &st) != 0) r.fail();
        if (st.valid & ZIP_STAT_SIZE) total += st.size;
    }

    // Temporary files written so far; removed unless every entry made it.
    struct Temps {
        std::vector<std::string> files;
        ~Temps() {
            std::error_code e;
            for (const auto& f : files) fs::remove(f, e);
        }
    } temps;

    progress.set(0.0);
    const fs::path dir(destinationDir);
    std::vector<char> buffer(1 << 20);
    uint64_t done = 0;
    for (zip_uint64_t i = 0; i < n; ++i) {
        const std::string& name = r.names()[i];
        zip_file_t* zf = r.open(i);
        const std::string temp = temporarySibling(dir, "navette-restore");
        std::FILE* out = std::fopen(temp.c_str(), "wbx");
        if (!out) {
            const int e = errno;
            zip_fclose(zf);
            throw ArchiveError("Impossible de créer le fichier " + quoted((dir / name).string()) +
                               ".\rDétail : " + std::strerror(e));
        }
        temps.files.push_back(temp);
        auto writeFailure = [&](int e) {
            std::fclose(out);
            zip_fclose(zf);
            return ArchiveError("Impossible d'écrire le fichier " + quoted((dir / name).string()) +
                                ".\rDétail : " + std::strerror(e));
        };
        for (;;) {
            const zip_int64_t got = zip_fread(zf, buffer.data(), buffer.size());
            if (got < 0) {
                ArchiveError e = readError(source, zip_file_get_error(zf));
                std::fclose(out);
                zip_fclose(zf);
                throw e;
            }
            if (got == 0) break;
            if (std::fwrite(buffer.data(), 1, size_t(got), out) != size_t(got)) throw writeFailure(errno);
            done += uint64_t(got);
            if (total) {
                try {
                    progress.set(double(done) / double(total));
                } catch (...) {
                    std::fclose(out);
                    zip_fclose(zf);
                    throw;
                }
            }
        }
        if (std::fflush(out) != 0 || ::fsync(fileno(out)) != 0) throw writeFailure(errno);
        if (std::fclose(out) != 0) {
            const int e = errno;
            zip_fclose(zf);
            throw ArchiveError("Impossible d'écrire le fichier " + quoted((dir / name).string()) +
                               ".\rDétail : " + std::strerror(e));
        }
        if (const int zerr = zip_fclose(zf); zerr != 0) throw readError(source, zerr, zipText(zerr));
    }

    progress.set(1.0);
    // Every entry is complete: the files take their names (a later entry of the same name wins).
    for (size_t i = 0; i < n; ++i) {
        const fs::path target = dir / r.names()[i];
        fs::rename(temps.files[i], target, ec);
        if (ec)
            throw ArchiveError("Impossible de remplacer le fichier " + quoted(target.string()) +
                               ".\rDétail : " + ec.message());
        temps.files[i].clear();
    }
    temps.files.clear();
}

}  // namespace nav
