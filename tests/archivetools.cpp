/*
 * Builds and inspects zip archives for the folder-archive tests. Archives are written either
 * through libzip (makeZip) or byte by byte (handMadeZip), so the sizes and fields can be anything.
 * rawEntry reads the header fields of a one-entry archive back at fixed offsets, using le16/le32
 * as little-endian readers. deflated makes a throwaway unencrypted archive with makeZip and cuts
 * its compressed bytes out with rawEntry, so its output can feed handMadeZip with method 8.
 * makeForeignZip and opensWith together give an archive that the default archive password really
 * fails to open.
 */
#include "archivetools.h"

#include <zip.h>

#include <filesystem>
#include <random>

#include "core/fb.h"
#include "folders/archive.h"
#include "testdb.h"

namespace fs = std::filesystem;

namespace test::archive {

// A given seed always gives the same bytes, so a test can be reproduced; each byte is the low 8
// bits of one 32-bit draw.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Only the file names are kept, and they are sorted so that comparisons do not depend on the
// directory's iteration order.
QStringList listing(const std::string& dir) {
    QStringList names;
    for (const auto& e : fs::directory_iterator(dir)) names << QString::fromStdString(e.path().filename().string());
    names.sort();
    return names;
}

std::string copyTemplate(const QString& dir, const QString& name) {
    const std::string bytes = readAll(programDir() + "N3Z.N3E");
    writeAll((dir + "/" + name).toStdString(), bytes);
    return bytes;
}

int64_t versionOf(const std::string& path) {
    nav::fb::Connection c;
    nav::fb::ConnectParams p;
    p.database = path;
    c.open(p);
    return c.queryValue("SELECT DBVERSION FROM ENTREPRISE").toInt();
}

// ZIP_TRUNCATE replaces an existing file. zip_source_buffer with freep 0 borrows the entries'
// buffers, which libzip reads only at zip_close, so `entries` must outlive that call.
bool makeZip(const std::string& path, const std::vector<Entry>& entries, const std::string& password) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        const zip_int64_t idx = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_GUESS) : -1;
        // If any entry fails to be added or encrypted, the whole archive is discarded, so no
        // partial file is left.
        if (idx < 0 || (!password.empty() &&
                        zip_file_set_encryption(za, zip_uint64_t(idx), ZIP_EM_TRAD_PKWARE, password.c_str()) != 0)) {
            zip_discard(za);
            return false;
        }
    }
    // When zip_close fails the handle stays open, so it is discarded to release it.
    if (zip_close(za) != 0) {
        zip_discard(za);
        return false;
    }
    return true;
}

bool opensWith(const std::string& path, const std::string& password) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za) return false;
    zip_set_default_password(za, password.c_str());
    zip_file_t* f = zip_fopen_index(za, 0, 0);
    if (f) zip_fclose(f);
    zip_discard(za);
    return f != nullptr;
}

bool makeForeignZip(const std::string& path, const std::vector<Entry>& entries) {
    // Each attempt writes a fresh encryption header, so the one-byte check changes every time. The
    // answer is false when makeZip fails or when all 50 attempts still pass the check.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!makeZip(path, entries, "AutreMotDePasse")) return false;
        if (!opensWith(path, nav::kDefaultArchivePassword)) return true;
    }
    return false;
}

// An archive that cannot be opened, or an entry that cannot be read, gives an empty string.
// Reading goes in 64 KiB chunks until zip_fread returns 0 or -1.
std::string entryBytes(const std::string& archive) {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!za) return {};
    zip_set_default_password(za, nav::kDefaultArchivePassword);
    std::string out;
    if (zip_file_t* f = zip_fopen_index(za, 0, 0)) {
        char buf[65536];
        for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        zip_fclose(f);
    }
    zip_discard(za);
    return out;
}

// Low byte first: the bytes 0x34 0x12 give 0x1234. le32 joins two such halves.
uint16_t le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t le32(const std::string& s, size_t at) { return uint32_t(le16(s, at)) | uint32_t(le16(s, at + 2)) << 16; }

RawEntry rawEntry(const std::string& zip) {
    RawEntry r;
    // At least a 30-byte local header plus a 22-byte end record are needed. Whenever a signature
    // is missing, the fields read so far are returned as they are.
    if (zip.size() < 22 + 30 || le32(zip, 0) != 0x04034b50) return r;
    r.localFlags = le16(zip, 6);
    r.method = le16(zip, 8);
    r.crc = le32(zip, 14);
    r.dataSize = le32(zip, 18);
    const uint16_t nameLen = le16(zip, 26), extraLen = le16(zip, 28);
    r.localName = zip.substr(30, nameLen);
    r.localExtra = zip.substr(30 + nameLen, extraLen);
    r.dataAt = 30 + nameLen + extraLen;
    // The end record is taken as the last 22 bytes, which holds only when the archive has no
    // comment. Offset 16 of that record gives where the central directory starts.
    const size_t eocd = zip.size() - 22;
    if (le32(zip, eocd) != 0x06054b50) return r;
    const size_t cd = le32(zip, eocd + 16);
    if (le32(zip, cd) != 0x02014b50) return r;
    r.centralFlags = le16(zip, cd + 8);
    // The central directory's crc and size replace those of the local header.
    r.crc = le32(zip, cd + 16);
    r.dataSize = le32(zip, cd + 20);
    r.centralName = zip.substr(cd + 46, le16(zip, cd + 28));
    return r;
}

Deflated deflated(const std::string& data) {
    // The process id in the name keeps parallel test processes apart. If makeZip fails, the result
    // has empty data and crc 0.
    const fs::path tmp = fs::temp_directory_path() / ("navette-deflate-" + std::to_string(::getpid()) + ".zip");
    Deflated d;
    if (makeZip(tmp.string(), {{"x", data}}, "")) {
        const std::string zip = readAll(tmp.string());
        const RawEntry r = rawEntry(zip);
        d.data = zip.substr(r.dataAt, r.dataSize);
        d.crc = r.crc;
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    fs::remove(tmp, ec);
    return d;
}

namespace {
// Appends the low byte, then the high byte: 0x1234 becomes 0x34 0x12.
void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}
void put64(std::string& s, uint64_t v) {
    put32(s, uint32_t(v & 0xFFFFFFFF));
    put32(s, uint32_t(v >> 32));
}
}  // namespace

std::string handMadeZip(const std::string& name, uint16_t method, const std::string& stored, uint32_t crc,
                        uint64_t declared) {
    // A declared size of 0xFFFFFFFF or more puts 0xFFFFFFFF in both 32-bit size fields and writes
    // the real sizes in an extra field with tag 1 of 16 bytes, uncompressed first. For example,
    // declared 5368709120 gives size32 0xFFFFFFFF and that value in the extra field.
    const bool zip64 = declared >= 0xFFFFFFFFull;
    std::string extra;
    if (zip64) {
        put16(extra, 0x0001);
        put16(extra, 16);
        put64(extra, declared);
        put64(extra, stored.size());
    }
    const uint32_t size32 = zip64 ? 0xFFFFFFFF : uint32_t(declared);
    const uint32_t comp32 = zip64 ? 0xFFFFFFFF : uint32_t(stored.size());
    const uint16_t version = zip64 ? 45 : 20;
    std::string z;
    put32(z, 0x04034b50);
    put16(z, version);
    put16(z, 0);  // flags
    put16(z, method);
    put16(z, 0);       // time
    put16(z, 0x5821);  // date (2024-01-01)
    put32(z, crc);
    put32(z, comp32);
    put32(z, size32);
    put16(z, uint16_t(name.size()));
    put16(z, uint16_t(extra.size()));
    z += name + extra + stored;
    // The offset where the central directory starts is kept for the end record. The local header
    // offset written below is 0 because the single entry starts the file.
    const size_t cd = z.size();
    put32(z, 0x02014b50);
    put16(z, version);
    put16(z, version);
    put16(z, 0);
    put16(z, method);
    put16(z, 0);
    put16(z, 0x5821);
    put32(z, crc);
    put32(z, comp32);
    put32(z, size32);
    put16(z, uint16_t(name.size()));
    put16(z, uint16_t(extra.size()));
    put16(z, 0);  // comment
    put16(z, 0);  // disk
    put16(z, 0);  // internal attributes
    put32(z, 0);  // external attributes
    put32(z, 0);  // local header offset
    z += name + extra;
    const size_t cdSize = z.size() - cd;
    // End record: disk numbers 0, one entry on this disk and one in all, then the central
    // directory's size and offset, then no comment.
    put32(z, 0x06054b50);
    put16(z, 0);
    put16(z, 0);
    put16(z, 1);
    put16(z, 1);
    put32(z, uint32_t(cdSize));
    put32(z, uint32_t(cd));
    put16(z, 0);
    return z;
}

}  // namespace test::archive
