// Building folder archives for the tests, good and bad: files, zip archives made directly with
// the zip library or byte by byte (to declare any size), and their raw fields.
#pragma once

#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "testdb.h"

namespace test::archive {

using test::readAll;
using test::writeAll;
std::string randomBytes(size_t n, unsigned seed);
// Files of a directory, sorted.
QStringList listing(const std::string& dir);

// A folder file made from the template under `name` in `dir`; answers its bytes.
std::string copyTemplate(const QString& dir, const QString& name);
// Opens a folder file with the embedded engine and reads its version.
int64_t versionOf(const std::string& path);

struct Entry {
    std::string name;
    std::string data;
};
// An archive written directly with the zip library: entries as given, encrypted with
// `password` unless it is empty.  False when the library refused.
bool makeZip(const std::string& path, const std::vector<Entry>& entries, const std::string& password);
// True when the archive's first entry opens with the password (the one-byte check of the
// traditional encryption).
bool opensWith(const std::string& path, const std::string& password);
// An archive made with another password; made again in the one case in 256 where the
// encryption's one-byte check would let the archive password through.
bool makeForeignZip(const std::string& path, const std::vector<Entry>& entries);
// The bytes of the single entry of an archive, read with the archive password.
std::string entryBytes(const std::string& archive);

uint16_t le16(const std::string& s, size_t at);
uint32_t le32(const std::string& s, size_t at);

// Raw fields of a one-entry archive (no archive comment): general purpose flags and name bytes
// in the local header and in the central directory, and where the entry's data lies.
struct RawEntry {
    uint16_t localFlags = 0, centralFlags = 0, method = 0;
    uint32_t crc = 0;
    std::string localName, centralName, localExtra;
    size_t dataAt = 0, dataSize = 0;
};
RawEntry rawEntry(const std::string& zip);

// `data` deflated as a zip entry (no encryption), with the checksum of `data`.
struct Deflated {
    std::string data;
    uint32_t crc = 0;
};
Deflated deflated(const std::string& data);
// A one-entry archive written byte by byte, without encryption: `stored` is the entry's data
// as it lies in the archive (deflated when `method` is 8), `declared` the size it says it
// inflates to; past 4 GiB the sizes go in a ZIP64 extra field.
std::string handMadeZip(const std::string& name, uint16_t method, const std::string& stored, uint32_t crc,
                        uint64_t declared);

}  // namespace test::archive
