// Folder archives: the format other installations read (one entry, bare name, deflate at the
// highest level, traditional PKWARE encryption with the archive password, no Unicode flag),
// the round trip of a real folder, and every kind of bad archive: a wrong password, damaged
// or foreign files, entries that would escape the destination, failures that must leave the
// files as they were.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/fb.h"
#include "folders/archive.h"
#include "testdb.h"

using namespace nav;
namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

struct Entry {
    std::string name;
    std::string data;
};

// A folder file made from the template under `name` in `dir`; answers its bytes.
std::string copyTemplate(const QString& dir, const QString& name) {
    const std::string bytes = readAll(test::programDir() + "N3Z.N3E");
    writeAll((dir + "/" + name).toStdString(), bytes);
    return bytes;
}

// The bytes of the single entry of an archive, read with the archive password.
std::string entryBytes(const std::string& archive) {
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!za) return {};
    zip_set_default_password(za, kDefaultArchivePassword);
    std::string out;
    if (zip_file_t* f = zip_fopen_index(za, 0, 0)) {
        char buf[65536];
        for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        zip_fclose(f);
    }
    zip_discard(za);
    return out;
}

// Opens a folder file with the embedded engine and reads its version.
int64_t versionOf(const std::string& path) {
    fb::Connection c;
    fb::ConnectParams p;
    p.database = path;
    c.open(p);
    return c.queryValue("SELECT DBVERSION FROM ENTREPRISE").toInt();
}

// An archive written directly with the zip library: entries as given, encrypted with
// `password` unless it is empty.
void makeZip(const std::string& path, const std::vector<Entry>& entries, const std::string& password) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(za);
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        QVERIFY(src);
        const zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_GUESS);
        QVERIFY2(idx >= 0, zip_strerror(za));
        if (!password.empty())
            QVERIFY(zip_file_set_encryption(za, zip_uint64_t(idx), ZIP_EM_TRAD_PKWARE, password.c_str()) == 0);
    }
    QVERIFY2(zip_close(za) == 0, zip_strerror(za));
}

// True when the archive's first entry opens with the password (the one-byte check of the
// traditional encryption).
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

// An archive made with another password; made again in the one case in 256 where the
// encryption's one-byte check would let the archive password through.
void makeForeignZip(const std::string& path, const std::vector<Entry>& entries) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        makeZip(path, entries, "AutreMotDePasse");
        if (!opensWith(path, kDefaultArchivePassword)) return;
    }
    QFAIL("cannot make an archive that the archive password does not open");
}

uint16_t le16(const std::string& s, size_t at) {
    return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
uint32_t le32(const std::string& s, size_t at) { return uint32_t(le16(s, at)) | uint32_t(le16(s, at + 2)) << 16; }

// Raw fields of a one-entry archive (no archive comment): general purpose flags and name bytes
// in the local header and in the central directory.
struct RawEntry {
    uint16_t localFlags = 0, centralFlags = 0, method = 0;
    std::string localName, centralName, localExtra;
};

RawEntry rawEntry(const std::string& zip) {
    RawEntry r;
    if (zip.size() < 22 + 30 || le32(zip, 0) != 0x04034b50) return r;
    r.localFlags = le16(zip, 6);
    r.method = le16(zip, 8);
    const uint16_t nameLen = le16(zip, 26), extraLen = le16(zip, 28);
    r.localName = zip.substr(30, nameLen);
    r.localExtra = zip.substr(30 + nameLen, extraLen);
    const size_t eocd = zip.size() - 22;
    if (le32(zip, eocd) != 0x06054b50) return r;
    const size_t cd = le32(zip, eocd + 16);
    if (le32(zip, cd) != 0x02014b50) return r;
    r.centralFlags = le16(zip, cd + 8);
    r.centralName = zip.substr(cd + 46, le16(zip, cd + 28));
    return r;
}

// Files of a directory, sorted.
QStringList listing(const std::string& dir) {
    QStringList names;
    for (const auto& e : fs::directory_iterator(dir)) names << QString::fromStdString(e.path().filename().string());
    names.sort();
    return names;
}

struct ProgressLog {
    std::vector<int> values;
    ProgressFn fn() {
        return [this](int p) { values.push_back(p); };
    }
    bool monotonicToHundred() const {
        if (values.empty() || values.back() != 100) return false;
        for (size_t i = 1; i < values.size(); ++i)
            if (values[i] <= values[i - 1]) return false;
        return values.front() >= 0;
    }
};

}  // namespace

class TestArchive : public QObject {
    Q_OBJECT
private slots:
    void proposedName_data();
    void proposedName();
    void folderEntry_data();
    void folderEntry();
    void safeEntryName_data();
    void safeEntryName();

    void folderRoundTrip();
    void formatOtherInstallationsRead();
    void unzipReadsIt();
    void accentedNames();
    void passwordIsASetting();

    void saveReplacesExisting();
    void saveFailureKeepsDestination_data();
    void saveFailureKeepsDestination();
    void saveCancelledKeepsDestination();

    void badArchive_data();
    void badArchive();
    void emptyArchive();
    void severalEntries();
    void lowerCaseEntry();
    void escapingEntry_data();
    void escapingEntry();
    void damagedDataKeepsExistingFile_data();
    void damagedDataKeepsExistingFile();
    void restoreReplacesExisting();
    void restoreIntoMissingDirectory();
};

void TestArchive::proposedName_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("mo");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("mi");
    QTest::addColumn<int>("s");
    QTest::addColumn<QString>("expected");
    QTest::newRow("example") << "ABC" << 2024 << 3 << 5 << 9 << 7 << 3 << "ABC 2024-03-05- 09.07.03";
    QTest::newRow("midnight") << "ABC" << 2025 << 1 << 1 << 0 << 0 << 0 << "ABC 2025-01-01- 00.00.00";
    QTest::newRow("last second") << "Transit Sud" << 2023 << 12 << 31 << 23 << 59 << 59
                                 << "Transit Sud 2023-12-31- 23.59.59";
    QTest::newRow("accents") << "Société" << 2024 << 2 << 29 << 12 << 30 << 45 << "Société 2024-02-29- 12.30.45";
}

void TestArchive::proposedName() {
    QFETCH(QString, folder);
    QFETCH(int, y);
    QFETCH(int, mo);
    QFETCH(int, d);
    QFETCH(int, h);
    QFETCH(int, mi);
    QFETCH(int, s);
    QFETCH(QString, expected);
    Timestamp t{Date::fromYmd(y, mo, d), Time::fromHms(h, mi, s, 9999)};
    QCOMPARE(QString::fromStdString(ProposedArchiveName(folder.toStdString(), t)), expected);
}

void TestArchive::folderEntry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::newRow("folder") << "ABC.N3E" << true;
    QTest::newRow("lower case") << "abc.n3e" << false;
    QTest::newRow("mixed case") << "ABC.n3E" << false;
    QTest::newRow("template") << "N3Z.N3E" << true;
    QTest::newRow("backup") << "ABC.N3Z" << false;
    QTest::newRow("longer extension") << "ABC.N3EX" << false;
    QTest::newRow("double extension") << "ABC.N3E.bak" << false;
    QTest::newRow("no dot") << "ABCN3E" << false;
    QTest::newRow("too short") << "N3E" << false;
    QTest::newRow("empty") << "" << false;
}

void TestArchive::folderEntry() {
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QCOMPARE(IsFolderEntry(name.toStdString()), folder);
}

void TestArchive::safeEntryName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("bare") << "ABC.N3E" << true;
    QTest::newRow("accents and blanks") << "Société 2.N3E" << true;
    QTest::newRow("leading dots") << "..ABC.N3E" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("parent") << "../ABC.N3E" << false;
    QTest::newRow("absolute") << "/tmp/ABC.N3E" << false;
    QTest::newRow("sub-directory") << "sub/ABC.N3E" << false;
    QTest::newRow("backslash") << "sub\\ABC.N3E" << false;
    QTest::newRow("directory entry") << "sub/" << false;
    QTest::newRow("control character") << "A\nB.N3E" << false;
    QTest::newRow("drive letter") << "C:x.N3E" << false;
    QTest::newRow("server name") << "SRV:ABC.N3E" << false;
}

void TestArchive::safeEntryName() {
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(IsSafeEntryName(name.toStdString()), safe);
}

void TestArchive::folderRoundTrip() {
    test::TempFolder folder;
    QTemporaryDir backups, restored;
    const std::string archive = backups.filePath("TEST 2024-03-05- 09.07.03.N3Z").toStdString();
    std::string snapshot;
    {
        // The folder stays open while it is saved.
        auto c = folder.connect();
        QCOMPARE(c->queryValue("SELECT DBVERSION FROM ENTREPRISE").toInt(), 43);
        ProgressLog saving;
        QVERIFY(SaveFile(folder.path(), archive, saving.fn()));
        QVERIFY(saving.monotonicToHundred());
        QVERIFY2(saving.values.size() > 10, "progress within the file");
        snapshot = readAll(folder.path());  // the engine writes its header page when the folder closes
    }
    QCOMPARE(listing(backups.path().toStdString()), QStringList{"TEST 2024-03-05- 09.07.03.N3Z"});
    QCOMPARE(ArchiveName(archive), std::string("TEST.N3E"));

    QVERIFY(entryBytes(archive) == snapshot);

    ProgressLog restoring;
    RestoreFile(archive, restored.path().toStdString(), restoring.fn());
    QVERIFY(restoring.monotonicToHundred());
    QCOMPARE(listing(restored.path().toStdString()), QStringList{"TEST.N3E"});
    QCOMPARE(versionOf(restored.filePath("TEST.N3E").toStdString()), int64_t(43));
}

void TestArchive::formatOtherInstallationsRead() {
    QTemporaryDir dir;
    const std::string content = copyTemplate(dir.path(), "ABC.N3E");
    const std::string source = dir.filePath("ABC.N3E").toStdString();
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    QVERIFY(SaveFile(source, archive));

    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    QVERIFY(za);
    QCOMPARE(zip_get_num_entries(za, 0), zip_int64_t(1));
    zip_stat_t st;
    QCOMPARE(zip_stat_index(za, 0, 0, &st), 0);
    QCOMPARE(QString(st.name), QString("ABC.N3E"));
    QCOMPARE(int(st.encryption_method), int(ZIP_EM_TRAD_PKWARE));
    QCOMPARE(int(st.comp_method), int(ZIP_CM_DEFLATE));
    QCOMPARE(st.size, zip_uint64_t(content.size()));
    QVERIFY(st.comp_size < content.size() / 10);
    // Without the password the entry cannot be read.
    QVERIFY(zip_fopen_index(za, 0, 0) == nullptr);
    QCOMPARE(zip_error_code_zip(zip_get_error(za)), int(ZIP_ER_NOPASSWD));
    zip_discard(za);

    // Raw header fields: encrypted (bit 0), maximum compression (bits 1-2 = 01), no UTF-8 flag
    // (bit 11), no ZIP64 extra field for a small file, bare name in both directories.
    const RawEntry raw = rawEntry(readAll(archive));
    QCOMPARE(raw.method, uint16_t(8));
    for (uint16_t flags : {raw.localFlags, raw.centralFlags}) {
        QVERIFY(flags & 0x0001);
        QCOMPARE((flags >> 1) & 3, 1);
        QVERIFY(!(flags & 0x0800));
    }
    QCOMPARE(raw.localName, std::string("ABC.N3E"));
    QCOMPARE(raw.centralName, std::string("ABC.N3E"));
    for (size_t at = 0; at + 4 <= raw.localExtra.size(); at += 4 + le16(raw.localExtra, at + 2))
        QVERIFY(le16(raw.localExtra, at) != 0x0001);  // ZIP64 only past 4 GiB
}

void TestArchive::unzipReadsIt() {
    const QString unzip = QStandardPaths::findExecutable("unzip");
    QVERIFY2(!unzip.isEmpty(), "unzip (build.sh installs it)");
    QTemporaryDir dir;
    const std::string content = copyTemplate(dir.path(), "ABC.N3E");
    const std::string source = dir.filePath("ABC.N3E").toStdString();
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    QVERIFY(SaveFile(source, archive));

    QProcess p;
    p.start(unzip, {"-p", "-P", QString(kDefaultArchivePassword), QString::fromStdString(archive), "ABC.N3E"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().toStdString() == content);

    p.start(unzip, {"-t", "-P", "BlueHorse864208643", QString::fromStdString(archive)});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
}

void TestArchive::accentedNames() {
    QTemporaryDir dir, out;
    struct Case {
        std::string name;
        std::string rawName;  // bytes stored in the archive
        bool utf8Flag;
    };
    const Case cases[] = {
        {"Société Générale.N3E", "Soci\x82t\x82 G\x82n\x82rale.N3E", false},
        {"Çà et là.N3E", "\x80\x85 et l\x85.N3E", false},
        {"Œuvres.N3E", "Œuvres.N3E", true},  // CP437 has no Œ: UTF-8 with its flag
    };
    for (const auto& c : cases) {
        const std::string source = dir.filePath(QString::fromStdString(c.name)).toStdString();
        copyTemplate(dir.path(), QString::fromStdString(c.name));
        const std::string archive = dir.filePath("x.N3Z").toStdString();
        QVERIFY(SaveFile(source, archive));
        const RawEntry raw = rawEntry(readAll(archive));
        QCOMPARE(raw.localName, c.rawName);
        QCOMPARE(raw.centralName, c.rawName);
        QCOMPARE(bool(raw.localFlags & 0x0800), c.utf8Flag);
        QCOMPARE(bool(raw.centralFlags & 0x0800), c.utf8Flag);
        QCOMPARE(ArchiveName(archive), c.name);
        RestoreFile(archive, out.path().toStdString());
        QCOMPARE(versionOf(out.filePath(QString::fromStdString(c.name)).toStdString()), int64_t(43));
    }
}

void TestArchive::passwordIsASetting() {
    QCOMPARE(archivePassword(), std::string("BlueHorse864208642"));
    QTemporaryDir dir;
    copyTemplate(dir.path(), "ABC.N3E");
    const std::string source = dir.filePath("ABC.N3E").toStdString();
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();

    setArchivePassword("Autre mot de passe");
    const bool saved = SaveFile(source, archive);
    const bool readable = opensWith(archive, "Autre mot de passe");
    std::string name;
    try {
        name = ArchiveName(archive);
    } catch (...) {
    }
    setArchivePassword(kDefaultArchivePassword);
    QVERIFY(saved);
    QVERIFY(readable);
    QCOMPARE(name, std::string("ABC.N3E"));
}

void TestArchive::saveReplacesExisting() {
    QTemporaryDir dir;
    copyTemplate(dir.path(), "ABC.N3E");
    const std::string source = dir.filePath("ABC.N3E").toStdString();
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    writeAll(archive, "ancienne archive");
    fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    QVERIFY(SaveFile(source, archive));
    QCOMPARE(ArchiveName(archive), std::string("ABC.N3E"));
    QCOMPARE(fs::status(archive).permissions() & fs::perms::all,
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A second save over a real archive: still exactly one entry.
    QVERIFY(SaveFile(source, archive));
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    QVERIFY(za);
    QCOMPARE(zip_get_num_entries(za, 0), zip_int64_t(1));
    zip_discard(za);
    QCOMPARE(listing(dir.path().toStdString()), (QStringList{"ABC.N3E", "ABC.N3Z"}));
}

void TestArchive::saveFailureKeepsDestination_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::newRow("missing source") << "absent.N3E" << "ABC.N3Z";
    QTest::newRow("source is a directory") << "rep" << "ABC.N3Z";
    QTest::newRow("destination is a directory") << "ABC.N3E" << "rep";
    QTest::newRow("destination in a missing directory") << "ABC.N3E" << "absent/ABC.N3Z";
    QTest::newRow("destination is the source") << "ABC.N3E" << "ABC.N3E";
}

void TestArchive::saveFailureKeepsDestination() {
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QTemporaryDir dir;
    const std::string folder = copyTemplate(dir.path(), "ABC.N3E");
    writeAll(dir.filePath("ABC.N3Z").toStdString(), "ancienne archive");
    fs::create_directory(dir.filePath("rep").toStdString());
    const QStringList before = listing(dir.path().toStdString());

    QVERIFY(!SaveFile(dir.filePath(source).toStdString(), dir.filePath(destination).toStdString()));
    QCOMPARE(listing(dir.path().toStdString()), before);
    QCOMPARE(readAll(dir.filePath("ABC.N3Z").toStdString()), std::string("ancienne archive"));
    QVERIFY(readAll(dir.filePath("ABC.N3E").toStdString()) == folder);
    QVERIFY(fs::is_empty(dir.filePath("rep").toStdString()));
}

void TestArchive::saveCancelledKeepsDestination() {
    // The progress window may stop the save half-way: the old archive stays, no temporary
    // file remains, the exception reaches the caller.
    QTemporaryDir dir;
    const std::string source = dir.filePath("ABC.N3E").toStdString();
    writeAll(source, randomBytes(4 << 20, 6));
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    writeAll(archive, "ancienne archive");
    bool thrown = false;
    try {
        SaveFile(source, archive, [](int p) {
            if (p >= 10) throw std::runtime_error("Opération abandonnée");
        });
    } catch (const std::runtime_error& e) {
        thrown = std::string(e.what()) == "Opération abandonnée";
    }
    QVERIFY(thrown);
    QCOMPARE(readAll(archive), std::string("ancienne archive"));
    QCOMPARE(listing(dir.path().toStdString()), (QStringList{"ABC.N3E", "ABC.N3Z"}));
}

void TestArchive::badArchive_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("french");   // part of the message
    QTest::addColumn<QString>("library");  // the zip library's own text
    QTest::newRow("wrong password") << "password" << "Le mot de passe de l'archive" << "Wrong password";
    QTest::newRow("truncated") << "truncated" << "" << "";
    QTest::newRow("text file") << "text" << "n'est pas une archive" << "Not a zip archive";
    QTest::newRow("empty file") << "zero" << "n'est pas une archive" << "Not a zip archive";
    QTest::newRow("missing file") << "missing" << "est introuvable" << "No such file";
    QTest::newRow("directory") << "directory" << "Impossible de lire l'archive" << "Is a directory";
}

void TestArchive::badArchive() {
    QFETCH(QString, kind);
    QFETCH(QString, french);
    QFETCH(QString, library);
    QTemporaryDir dir, out;
    const std::string archive = dir.filePath("X.N3Z").toStdString();
    const std::vector<Entry> entries{{"ABC.N3E", randomBytes(50000, 8)}};
    if (kind == "password") {
        makeForeignZip(archive, entries);
    } else if (kind == "truncated") {
        makeZip(archive, entries, kDefaultArchivePassword);
        const std::string whole = readAll(archive);
        writeAll(archive, whole.substr(0, whole.size() / 2));
    } else if (kind == "text") {
        writeAll(archive, "Ceci n'est pas une archive.\n");
    } else if (kind == "zero") {
        writeAll(archive, "");
    } else if (kind == "directory") {
        fs::create_directory(archive);
    }
    const bool exists = fs::is_regular_file(archive);
    const std::string before = exists ? readAll(archive) : std::string();

    for (int op = 0; op < 2; ++op) {
        QString message;
        try {
            if (op == 0)
                ArchiveName(archive);
            else
                RestoreFile(archive, out.path().toStdString());
        } catch (const ArchiveError& e) {
            message = QString::fromUtf8(e.what());
        }
        QVERIFY2(!message.isEmpty(), op == 0 ? "ArchiveName" : "RestoreFile");
        QVERIFY2(message.contains("\"" + QString::fromStdString(archive) + "\""), qPrintable(message));
        QVERIFY2(message.contains("Détail : "), qPrintable(message));
        if (!french.isEmpty()) QVERIFY2(message.contains(french), qPrintable(message));
        if (!library.isEmpty()) QVERIFY2(message.contains(library), qPrintable(message));
    }
    QVERIFY(fs::is_empty(out.path().toStdString()));
    if (exists) QVERIFY(readAll(archive) == before);
}

void TestArchive::emptyArchive() {
    QTemporaryDir dir, out;
    const std::string archive = dir.filePath("vide.N3Z").toStdString();
    writeAll(archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    QCOMPARE(ArchiveName(archive), std::string());
    QVERIFY_THROWS_EXCEPTION(ArchiveError, RestoreFile(archive, out.path().toStdString()));
    QVERIFY(fs::is_empty(out.path().toStdString()));
}

void TestArchive::severalEntries() {
    QTemporaryDir dir, out;
    const std::string archive = dir.filePath("X.N3Z").toStdString();
    // Another company's folder beside the target, and a stray file: a folder archive holds
    // one entry, and one with more is refused before anything is written.
    const std::string folder = readAll(test::programDir() + "N3Z.N3E");
    const std::vector<Entry> entries{{"A.N3E", folder}, {"notes.txt", "bonjour"}, {"C.N3E", folder}};
    makeZip(archive, entries, kDefaultArchivePassword);
    writeAll(out.filePath("A.N3E").toStdString(), "dossier de l'autre société");
    for (int op = 0; op < 2; ++op) {
        QString message;
        try {
            if (op == 0)
                ArchiveName(archive);
            else
                RestoreFile(archive, out.path().toStdString());
        } catch (const ArchiveError& e) {
            message = QString::fromUtf8(e.what());
        }
        QVERIFY2(message.contains("contient 3 éléments : une archive de dossier n'en contient qu'un"), qPrintable(message));
    }
    QCOMPARE(listing(out.path().toStdString()), QStringList{"A.N3E"});
    QCOMPARE(readAll(out.filePath("A.N3E").toStdString()), std::string("dossier de l'autre société"));
}

void TestArchive::lowerCaseEntry() {
    QTemporaryDir dir;
    const std::string archive = dir.filePath("X.N3Z").toStdString();
    makeZip(archive, {{"abc.n3e", "x"}}, kDefaultArchivePassword);
    const std::string name = ArchiveName(archive);
    QCOMPARE(name, std::string("abc.n3e"));
    QVERIFY(!IsFolderEntry(name));
}

void TestArchive::escapingEntry_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../ABC.N3E";
    QTest::newRow("deep parent") << "a/../../ABC.N3E";
    QTest::newRow("absolute") << "/tmp/ABC.N3E";
    QTest::newRow("sub-directory") << "sub/ABC.N3E";
    QTest::newRow("backslash") << "..\\ABC.N3E";
    QTest::newRow("directory entry") << "sub/";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("drive letter") << "C:x.N3E";
    QTest::newRow("server name") << "SRV:ABC.N3E";
}

void TestArchive::escapingEntry() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const std::string outDir = dir.filePath("out/inner").toStdString();
    fs::create_directories(outDir);
    const std::string archive = dir.filePath("X.N3Z").toStdString();
    // A sound entry first: nothing at all is written when one entry is refused.
    makeZip(archive, {{name.toStdString(), "mauvais"}}, kDefaultArchivePassword);
    for (int op = 0; op < 2; ++op) {
        QString message;
        try {
            if (op == 0)
                ArchiveName(archive);
            else
                RestoreFile(archive, outDir);
        } catch (const ArchiveError& e) {
            message = QString::fromUtf8(e.what());
        }
        QVERIFY2(message.contains("contient un élément au nom non admis"), qPrintable(message));
    }
    QVERIFY(fs::is_empty(outDir));
    QCOMPARE(listing(dir.filePath("out").toStdString()), QStringList{"inner"});
    QCOMPARE(listing(dir.path().toStdString()), (QStringList{"X.N3Z", "out"}));
    QVERIFY(!fs::exists("/tmp/ABC.N3E") || readAll("/tmp/ABC.N3E") != "mauvais");
    QVERIFY(!fs::exists(dir.filePath("out/x.N3E").toStdString()));
}

void TestArchive::damagedDataKeepsExistingFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("library");
    QTest::newRow("damaged data") << "damaged" << "";
    QTest::newRow("wrong password") << "password" << "Wrong password";
    QTest::newRow("cancelled") << "cancelled" << "Opération abandonnée";
}

void TestArchive::damagedDataKeepsExistingFile() {
    QFETCH(QString, kind);
    QFETCH(QString, library);
    QTemporaryDir dir, out;
    const std::string archive = dir.filePath("X.N3Z").toStdString();
    const std::string data = readAll(test::programDir() + "N3Z.N3E");
    if (kind == "password") {
        makeForeignZip(archive, {{"ABC.N3E", data}});
    } else if (kind == "cancelled") {
        makeZip(archive, {{"ABC.N3E", data}}, kDefaultArchivePassword);
    } else {
        std::vector<Entry> entries;
        entries.push_back({"ABC.N3E", data});
        makeZip(archive, entries, kDefaultArchivePassword);
        // Flip a byte in the middle of the last entry's data: the last local header is the
        // last "PK\3\4" of the file.
        std::string bytes = readAll(archive);
        const size_t local = bytes.rfind(std::string("PK\x03\x04", 4));
        QVERIFY(local != std::string::npos);
        const size_t start = local + 30 + le16(bytes, local + 26) + le16(bytes, local + 28);
        bytes[start + 50000] = char(bytes[start + 50000] ^ 0x5A);
        writeAll(archive, bytes);
    }
    writeAll(out.filePath("ABC.N3E").toStdString(), "dossier existant");
    QString message;
    try {
        // The progress window may stop a restore half-way.
        RestoreFile(archive, out.path().toStdString(), [&](int p) {
            if (kind == "cancelled" && p >= 60) throw std::runtime_error("Opération abandonnée");
        });
    } catch (const ArchiveError& e) {
        message = QString::fromUtf8(e.what());
        QVERIFY2(message.contains("Détail : "), qPrintable(message));
    } catch (const std::runtime_error& e) {
        QCOMPARE(kind, QString("cancelled"));
        message = QString::fromUtf8(e.what());
    }
    QVERIFY2(!message.isEmpty(), "restored a damaged archive");
    if (!library.isEmpty()) QVERIFY2(message.contains(library), qPrintable(message));
    QCOMPARE(readAll(out.filePath("ABC.N3E").toStdString()), std::string("dossier existant"));
    QCOMPARE(listing(out.path().toStdString()), QStringList{"ABC.N3E"});
}

void TestArchive::restoreReplacesExisting() {
    QTemporaryDir dir, out;
    copyTemplate(dir.path(), "ABC.N3E");
    const std::string source = dir.filePath("ABC.N3E").toStdString();
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    QVERIFY(SaveFile(source, archive));
    writeAll(out.filePath("ABC.N3E").toStdString(), "ancien dossier");
    RestoreFile(archive, out.path().toStdString());
    QCOMPARE(versionOf(out.filePath("ABC.N3E").toStdString()), int64_t(43));
    QCOMPARE(listing(out.path().toStdString()), QStringList{"ABC.N3E"});
}

void TestArchive::restoreIntoMissingDirectory() {
    QTemporaryDir dir;
    copyTemplate(dir.path(), "ABC.N3E");
    const std::string source = dir.filePath("ABC.N3E").toStdString();
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    QVERIFY(SaveFile(source, archive));
    QVERIFY_THROWS_EXCEPTION(ArchiveError, RestoreFile(archive, dir.filePath("absent").toStdString()));
    QVERIFY(!fs::exists(dir.filePath("absent").toStdString()));
}

QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
