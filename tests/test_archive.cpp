// Folder archives: the format other installations read (one entry, bare name, deflate at the
// highest level, traditional PKWARE encryption with the archive password, no Unicode flag),
// the round trip of a real folder, and every kind of bad archive: a wrong password, damaged
// or foreign files, entries that would escape the destination, failures that must leave the
// files as they were.
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <filesystem>
#include <functional>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "core/fb.h"
#include "folders/archive.h"
#include "archivetools.h"
#include "testdb.h"

using namespace nav;
namespace fs = std::filesystem;

using namespace test::archive;

namespace {

// The message of the ArchiveError that `op` raises; empty when it raises none.
QString refusalOf(const std::function<void()>& op) {
    // Only ArchiveError is caught. Any other exception escapes and fails the test, so every
    // refusal must come as that type.
    try {
        op();
    } catch (const ArchiveError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// What reading the name of an archive, then restoring it into `dir`, are refused with.
QStringList refusalsOf(const std::string& archive, const std::string& dir) {
    // The same archive goes through both the reader and the restore, so each refusal test holds
    // for both entry points.
    return {refusalOf([&] { ArchiveName(archive); }), refusalOf([&] { RestoreFile(archive, dir); })};
}

// Records every percentage a save or restore reports, in order.
struct ProgressLog {
    std::vector<int> values;
    ProgressFn fn() {
        // The lambda captures `this`, so the log must outlive the operation that calls it.
        return [this](int p) { values.push_back(p); };
    }
    // True when the values strictly rise, start at 0 or above and end at 100. For example, 0, 40,
    // 100 passes, while 0, 40, 40, 100 fails, and so does an empty log.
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

    void restoreChecksTheFolder_data();
    void restoreChecksTheFolder();
    void declaredSizeIsABound();
    void restoredFolderIsOwnerOnly();
    void saveRefusesWhatIsNotAFolder();
    void saveOfAnOpenFolder();
    void leftoversOfKilledOperations_data();
    void leftoversOfKilledOperations();
};

// Expected names are the folder name, a blank, the date as YYYY-MM-DD followed by "-", a blank,
// then HH.MM.SS, each field on two digits; accented folder names are kept as they are.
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
    // The fourth Time argument never shows in the expected names.
    Timestamp t{Date::fromYmd(y, mo, d), Time::fromHms(h, mi, s, 9999)};
    QCOMPARE(QString::fromStdString(ProposedArchiveName(folder.toStdString(), t)), expected);
}

// Only an upper-case name with a non-empty stem and exactly the .N3E extension counts. "N3E" alone
// has no stem, while the template name "N3Z.N3E" is accepted.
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

// A safe name stays a single bare file name. It must not be empty, "." or "..", and must hold no
// slash, backslash, colon or control character; leading dots on their own are allowed.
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
        // The template folder is at version 43, the version every restore below expects back.
        QCOMPARE(c->queryValue("SELECT DBVERSION FROM ENTREPRISE").toInt(), 43);
        ProgressLog saving;
        // The connection stays open during the save, so the save has to read a file the engine
        // holds.
        QVERIFY(SaveFile(folder.path(), archive, saving.fn()));
        QVERIFY(saving.monotonicToHundred());
        // More than ten values means progress is reported while the file is packed, not only at
        // its start and end.
        QVERIFY2(saving.values.size() > 10, "progress within the file");
        snapshot = readAll(folder.path());  // the engine writes its header page when the folder closes
    }
    // The archive is the only file in the backup directory: no temporary file remains after a
    // successful save.
    QCOMPARE(listing(backups.path().toStdString()), QStringList{"TEST 2024-03-05- 09.07.03.N3Z"});
    // The stored name is the folder's own file name, not the archive's dated name.
    QCOMPARE(ArchiveName(archive), std::string("TEST.N3E"));

    // The entry holds exactly the bytes read while the folder was still open.
    QVERIFY(entryBytes(archive) == snapshot);

    ProgressLog restoring;
    RestoreFile(archive, restored.path().toStdString(), restoring.fn());
    QVERIFY(restoring.monotonicToHundred());
    // The restore writes just the folder, under its stored name.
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
    // ZIP_CHECKCONS makes libzip check the archive's structure on open, so a malformed directory
    // fails here.
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    QVERIFY(za);
    QCOMPARE(zip_get_num_entries(za, 0), zip_int64_t(1));
    zip_stat_t st;
    QCOMPARE(zip_stat_index(za, 0, 0, &st), 0);
    QCOMPARE(QString(st.name), QString("ABC.N3E"));
    QCOMPARE(int(st.encryption_method), int(ZIP_EM_TRAD_PKWARE));
    QCOMPARE(int(st.comp_method), int(ZIP_CM_DEFLATE));
    QCOMPARE(st.size, zip_uint64_t(content.size()));
    // A compressed size under a tenth of the original shows the entry is deflated rather than
    // stored.
    QVERIFY(st.comp_size < content.size() / 10);
    // Without the password the entry cannot be read.
    QVERIFY(zip_fopen_index(za, 0, 0) == nullptr);
    QCOMPARE(zip_error_code_zip(zip_get_error(za)), int(ZIP_ER_NOPASSWD));
    zip_discard(za);

    // Raw header fields: encrypted (bit 0), maximum compression (bits 1-2 = 01), no UTF-8 flag
    // (bit 11), no ZIP64 extra field for a small file, bare name in both directories.
    const RawEntry raw = rawEntry(readAll(archive));
    // Method 8 is deflate in the ZIP format.
    QCOMPARE(raw.method, uint16_t(8));
    for (uint16_t flags : {raw.localFlags, raw.centralFlags}) {
        QVERIFY(flags & 0x0001);
        QCOMPARE((flags >> 1) & 3, 1);
        QVERIFY(!(flags & 0x0800));
    }
    QCOMPARE(raw.localName, std::string("ABC.N3E"));
    QCOMPARE(raw.centralName, std::string("ABC.N3E"));
    // The extra field is a run of records, each a 2-byte id, a 2-byte length, then the data, so
    // each step skips 4 plus that length. For example, a record at 0 with length 24 puts the next
    // one at 28.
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
    // "-p" writes the entry to standard output and "-P" gives the password; the output must match
    // the original bytes exactly.
    p.start(unzip, {"-p", "-P", QString(kDefaultArchivePassword), QString::fromStdString(archive), "ABC.N3E"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().toStdString() == content);

    // "-t" tests the archive with a password other than the one used, and unzip must exit
    // non-zero.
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
    // A name that CP437 can spell is stored in that code page with flag bit 11 clear. Any other
    // name is stored as UTF-8 with the flag set, and ArchiveName reads both back to the original
    // text.
    const Case cases[] = {
        {"Société Générale.N3E", "Soci\x82t\x82 G\x82n\x82rale.N3E", false},
        {"Çà et là.N3E", "\x80\x85 et l\x85.N3E", false},
        {"Œuvres.N3E", "Œuvres.N3E", true},  // CP437 has no Œ: UTF-8 with its flag
    };
    for (const auto& c : cases) {
        const std::string source = dir.filePath(QString::fromStdString(c.name)).toStdString();
        copyTemplate(dir.path(), QString::fromStdString(c.name));
        // Every case saves to the same archive path, so each save replaces the previous archive.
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

    // The archive password is process-wide state used by SaveFile and ArchiveName.
    setArchivePassword("Autre mot de passe");
    const bool saved = SaveFile(source, archive);
    const bool readable = opensWith(archive, "Autre mot de passe");
    std::string name;
    // A refusal here is swallowed so that the password is reset before any check runs; an empty
    // name then fails the comparison below.
    try {
        name = ArchiveName(archive);
    } catch (...) {
    }
    // The default is restored before the QVERIFYs, because a failing QVERIFY returns at once and
    // would leave the changed password to the later tests.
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
    // Mode 0640 is set on the old archive, and the replacement must keep exactly that mode.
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

// Each row is a save that must fail. If "destination is the source" succeeded, the archive would
// overwrite the folder itself.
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

    // For these cases SaveFile returns false instead of throwing, and the directory listing, the
    // old archive, the folder and "rep" must all stay as they were.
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
    // The source is 4 << 20 = 4194304 random bytes rather than a real folder.
    writeAll(source, randomBytes(4 << 20, 6));
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    writeAll(archive, "ancienne archive");
    bool thrown = false;
    try {
        // The callback throws at the first value of 10 or more, and SaveFile must pass that
        // exception on unchanged.
        SaveFile(source, archive, [](int p) {
            if (p >= 10) throw std::runtime_error("Opération abandonnée");
        });
    } catch (const std::runtime_error& e) {
        thrown = std::string(e.what()) == "Opération abandonnée";
    }
    QVERIFY(thrown);
    QCOMPARE(readAll(archive), std::string("ancienne archive"));
    // Besides the old archive being intact, no temporary file is left next to it.
    QCOMPARE(listing(dir.path().toStdString()), (QStringList{"ABC.N3E", "ABC.N3Z"}));
}

// An empty fragment means that part of the message is not checked; a truncated archive has no
// fixed wording.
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
    // "password" builds an archive that does not use the archive password. "truncated" keeps the
    // first half of a sound archive, cutting off the directory at the end of the file. "missing"
    // creates nothing.
    if (kind == "password") {
        QVERIFY(makeForeignZip(archive, entries));
    } else if (kind == "truncated") {
        QVERIFY(makeZip(archive, entries, kDefaultArchivePassword));
        const std::string whole = readAll(archive);
        writeAll(archive, whole.substr(0, whole.size() / 2));
    } else if (kind == "text") {
        writeAll(archive, "Ceci n'est pas une archive.\n");
    } else if (kind == "zero") {
        writeAll(archive, "");
    } else if (kind == "directory") {
        fs::create_directory(archive);
    }
    // There is no file to compare afterwards for the missing and directory cases.
    const bool exists = fs::is_regular_file(archive);
    const std::string before = exists ? readAll(archive) : std::string();

    for (const QString& message : refusalsOf(archive, out.path().toStdString())) {
        QVERIFY2(!message.isEmpty(), "read or restored");
        // Each refusal quotes the archive path in double quotes and adds the underlying error
        // after "Détail : ".
        QVERIFY2(message.contains("\"" + QString::fromStdString(archive) + "\""), qPrintable(message));
        QVERIFY2(message.contains("Détail : "), qPrintable(message));
        if (!french.isEmpty()) QVERIFY2(message.contains(french), qPrintable(message));
        if (!library.isEmpty()) QVERIFY2(message.contains(library), qPrintable(message));
    }
    // A failed read or restore writes nothing into the destination.
    QVERIFY(fs::is_empty(out.path().toStdString()));
    if (exists) QVERIFY(readAll(archive) == before);
}

void TestArchive::emptyArchive() {
    QTemporaryDir dir, out;
    const std::string archive = dir.filePath("vide.N3Z").toStdString();
    // An archive of 22 bytes holding no entries: ArchiveName gives an empty name, and a restore is
    // refused.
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
    // Two folder entries and a text file; the refusal counts all three.
    const std::vector<Entry> entries{{"A.N3E", folder}, {"notes.txt", "bonjour"}, {"C.N3E", folder}};
    QVERIFY(makeZip(archive, entries, kDefaultArchivePassword));
    // A folder already in the destination under the first entry's name must survive, which shows
    // the count is checked before anything is written.
    writeAll(out.filePath("A.N3E").toStdString(), "dossier de l'autre société");
    for (const QString& message : refusalsOf(archive, out.path().toStdString())) {
        QVERIFY2(message.contains("contient 3 éléments : une archive de dossier n'en contient qu'un"), qPrintable(message));
    }
    QCOMPARE(listing(out.path().toStdString()), QStringList{"A.N3E"});
    QCOMPARE(readAll(out.filePath("A.N3E").toStdString()), std::string("dossier de l'autre société"));
}

void TestArchive::lowerCaseEntry() {
    QTemporaryDir dir;
    const std::string archive = dir.filePath("X.N3Z").toStdString();
    // ArchiveName reports a lower-case name as stored. Whether it is a folder entry is decided
    // separately, by IsFolderEntry.
    QVERIFY(makeZip(archive, {{"abc.n3e", "x"}}, kDefaultArchivePassword));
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
    // The destination is two levels deep, so an entry climbing one or two parents would land in
    // "out" or in the temporary directory, and both are listed afterwards.
    const std::string outDir = dir.filePath("out/inner").toStdString();
    fs::create_directories(outDir);
    const std::string archive = dir.filePath("X.N3Z").toStdString();
    // A sound entry first: nothing at all is written when one entry is refused.
    QVERIFY(makeZip(archive, {{name.toStdString(), "mauvais"}}, kDefaultArchivePassword));
    for (const QString& message : refusalsOf(archive, outDir)) {
        QVERIFY2(message.contains("contient un élément au nom non admis"), qPrintable(message));
    }
    QVERIFY(fs::is_empty(outDir));
    QCOMPARE(listing(dir.filePath("out").toStdString()), QStringList{"inner"});
    QCOMPARE(listing(dir.path().toStdString()), (QStringList{"X.N3Z", "out"}));
    // A file at the absolute path may already exist, but it must not hold this entry's content.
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
        QVERIFY(makeForeignZip(archive, {{"ABC.N3E", data}}));
    } else if (kind == "cancelled") {
        QVERIFY(makeZip(archive, {{"ABC.N3E", data}}, kDefaultArchivePassword));
    } else {
        std::vector<Entry> entries;
        entries.push_back({"ABC.N3E", data});
        QVERIFY(makeZip(archive, entries, kDefaultArchivePassword));
        // Flip a byte in the middle of the last entry's data: the last local header is the
        // last "PK\3\4" of the file.
        std::string bytes = readAll(archive);
        // The last local header is located with rfind. The entry's data starts after its 30-byte
        // fixed header, the name length (a 16-bit value at offset 26) and the extra length (at
        // offset 28); for "ABC.N3E" with no extra field, that is the header offset plus 37.
        const size_t local = bytes.rfind(std::string("PK\x03\x04", 4));
        QVERIFY(local != std::string::npos);
        const size_t start = local + 30 + le16(bytes, local + 26) + le16(bytes, local + 28);
        // One byte of the compressed data, 50000 bytes in, is flipped with 0x5A.
        bytes[start + 50000] = char(bytes[start + 50000] ^ 0x5A);
        writeAll(archive, bytes);
    }
    // A folder already in the destination must survive all three failures.
    writeAll(out.filePath("ABC.N3E").toStdString(), "dossier existant");
    QString message;
    try {
        // The progress window may stop a restore half-way.
        RestoreFile(archive, out.path().toStdString(), [&](int p) {
            // Throwing at 60 % stops the restore part-way through writing.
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
    // Nothing besides the existing folder remains, so the partial output was removed.
    QCOMPARE(listing(out.path().toStdString()), QStringList{"ABC.N3E"});
}

void TestArchive::restoreReplacesExisting() {
    QTemporaryDir dir, out;
    copyTemplate(dir.path(), "ABC.N3E");
    const std::string source = dir.filePath("ABC.N3E").toStdString();
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    QVERIFY(SaveFile(source, archive));
    writeAll(out.filePath("ABC.N3E").toStdString(), "ancien dossier");
    // The placeholder file under the same name is replaced by the real folder, at version 43.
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
    // A destination directory that does not exist is refused, and it is not created.
    QVERIFY_THROWS_EXCEPTION(ArchiveError, RestoreFile(archive, dir.filePath("absent").toStdString()));
    QVERIFY(!fs::exists(dir.filePath("absent").toStdString()));
}

// The entry, unpacked apart, must be a folder database of a version this program knows; the
// folder already in the directory is left as it was otherwise.
void TestArchive::restoreChecksTheFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");  // part of the message; empty: restored
    QTest::newRow("another application's database") << "foreign" << "ne contient pas les tables d'un dossier";
    QTest::newRow("no company row") << "no company" << "la fiche de l'entreprise (table ENTREPRISE) est vide";
    QTest::newRow("newer version") << "newer" << "contient un dossier de version 44, plus récente";
    QTest::newRow("overwritten pages") << "overwritten" << "est endommagée";
    QTest::newRow("older version") << "older" << "";
}

void TestArchive::restoreChecksTheFolder() {
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    test::TempFolder folder;
    if (kind == "foreign") {
        // The folder is replaced by a fresh database with only a two-column ENTREPRISE table.
        fs::remove(folder.path());
        fb::Connection c;
        c.create(folder.params());
        c.execute("CREATE TABLE ENTREPRISE (CODE INTEGER, DBVERSION INTEGER)");
    } else if (kind == "no company") {
        folder.connect()->execute("DELETE FROM ENTREPRISE");
    } else if (kind == "newer" || kind == "older") {
        // Version 44 is newer than the program's 43 and is refused; 42 is older and is restored as
        // is, with no upgrade.
        folder.connect()->execute("UPDATE ENTREPRISE SET DBVERSION = ?", {Value(kind == "newer" ? 44 : 42)});
    }
    std::string bytes = readAll(folder.path());
    if (kind == "overwritten")
        for (size_t i = 20 * 8192; i < 22 * 8192; ++i) bytes[i] = char(0x5A);
    QTemporaryDir dir, out;
    const std::string archive = dir.filePath("X.N3Z").toStdString();
    // makeZip is used because SaveFile reads its archive back and refuses a file that is not a
    // folder, as saveRefusesWhatIsNotAFolder shows.
    QVERIFY(makeZip(archive, {{"ABC.N3E", bytes}}, kDefaultArchivePassword));
    writeAll(out.filePath("ABC.N3E").toStdString(), "dossier existant");
    const QString message = refusalOf([&] { RestoreFile(archive, out.path().toStdString()); });
    // Whatever the outcome, only ABC.N3E is left, so no unpacked temporary file remains.
    QCOMPARE(listing(out.path().toStdString()), QStringList{"ABC.N3E"});
    if (refusal.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(versionOf(out.filePath("ABC.N3E").toStdString()), int64_t(42));
        return;
    }
    QVERIFY2(message.contains(refusal), qPrintable(message));
    // On a refusal, the folder already there keeps its content.
    QCOMPARE(readAll(out.filePath("ABC.N3E").toStdString()), std::string("dossier existant"));
}

// What an entry declares bounds what a restore writes: an entry that inflates to more than it
// declares is stopped at that size, and one that declares more than the free space is refused
// before anything is written.
void TestArchive::declaredSizeIsABound() {
    const std::string folder = readAll(test::programDir() + "N3Z.N3E");
    const Deflated d = deflated(folder);
    QVERIFY(!d.data.empty());
    struct Case {
        const char* name;
        uint64_t declared;
        const char* refusal;
    };
    // 1u << 20 is 1048576 bytes, below the template's inflated size, so inflating overruns the
    // declared size. 1 << 50 is 1125899906842624 bytes, more than any free space, so it is refused
    // before writing.
    const Case cases[] = {
        {"declares 1 MiB", 1u << 20, "dépasse la taille qu'elle annonce (1048576 octets)"},
        {"declares 1 PiB", uint64_t(1) << 50, "Espace disque insuffisant"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir, out;
        const std::string archive = dir.filePath("X.N3Z").toStdString();
        // A hand-built archive with method 8 (deflate), the real CRC and a declared size that
        // varies per case.
        writeAll(archive, handMadeZip("ABC.N3E", 8, d.data, d.crc, c.declared));
        const QString message = refusalOf([&] { RestoreFile(archive, out.path().toStdString()); });
        QVERIFY2(message.contains(c.refusal), qPrintable(QString(c.name) + ": " + message));
        QVERIFY2(fs::is_empty(out.path().toStdString()), c.name);
    }
    // The same entry declaring its true size is restored.
    QTemporaryDir dir, out;
    const std::string archive = dir.filePath("X.N3Z").toStdString();
    writeAll(archive, handMadeZip("ABC.N3E", 8, d.data, d.crc, folder.size()));
    RestoreFile(archive, out.path().toStdString());
    QCOMPARE(versionOf(out.filePath("ABC.N3E").toStdString()), int64_t(43));
}

// A folder file holds the users' password hashes and the company's books: a restored one is
// readable by its owner only, whatever the process's file creation mask.
void TestArchive::restoredFolderIsOwnerOnly() {
    QTemporaryDir dir, out;
    copyTemplate(dir.path(), "ABC.N3E");
    fs::permissions(dir.filePath("ABC.N3E").toStdString(), fs::perms::owner_read | fs::perms::owner_write);
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    QVERIFY(SaveFile(dir.filePath("ABC.N3E").toStdString(), archive));
    // Under mask 022 a plain file creation would leave group and others able to read the file; the
    // restore must still produce mode 0600.
    const mode_t old = ::umask(022);
    try {
        RestoreFile(archive, out.path().toStdString());
    } catch (...) {
        ::umask(old);
        // The old mask is put back on both paths, so a failure cannot leave 022 in force for later
        // tests.
        throw;
    }
    ::umask(old);
    QCOMPARE(fs::status(out.filePath("ABC.N3E").toStdString()).permissions() & fs::perms::all,
             fs::perms::owner_read | fs::perms::owner_write);
}

// A save reads its archive back before it replaces the previous one: a file that is not a
// folder is not saved.
void TestArchive::saveRefusesWhatIsNotAFolder() {
    QTemporaryDir dir;
    // 100000 random bytes under a folder name: the save packs them, reading back finds no folder,
    // and it throws rather than returning false.
    writeAll(dir.filePath("ABC.N3E").toStdString(), randomBytes(100000, 14));
    const std::string archive = dir.filePath("ABC.N3Z").toStdString();
    writeAll(archive, "ancienne archive");
    const QString message = refusalOf([&] { SaveFile(dir.filePath("ABC.N3E").toStdString(), archive); });
    QVERIFY2(message.contains("La sauvegarde n'a pas été gardée"), qPrintable(message));
    QCOMPARE(readAll(archive), std::string("ancienne archive"));
    QCOMPARE(listing(dir.path().toStdString()), (QStringList{"ABC.N3E", "ABC.N3Z"}));
}

// The open folder is saved under the engine's backup lock, through the session's attachment;
// a lock that a killed save left behind is released first.
void TestArchive::saveOfAnOpenFolder() {
    test::TempFolder folder;
    auto c = folder.connect();
    QTemporaryDir dir, out;
    const std::string archive = dir.filePath("TEST.N3Z").toStdString();
    // The first pass saves a plainly open folder. The second begins with the engine's backup lock
    // already set, as a killed save would leave it.
    for (bool leftLocked : {false, true}) {
        if (leftLocked) c->execute("ALTER DATABASE BEGIN BACKUP");
        // There is no progress callback; `c.get()` hands over the open attachment that the save
        // locks through.
        QVERIFY(SaveFile(folder.path(), archive, {}, c.get()));
        // MON$BACKUP_STATE 0 is Firebird's normal state, so the lock was released after the save.
        QCOMPARE(c->executeRow("SELECT MON$BACKUP_STATE FROM MON$DATABASE").at(0).toInt(), int64_t(0));
        // While the lock is held, Firebird writes changes to a ".delta" file, and none must
        // remain.
        QVERIFY(!fs::exists(folder.path() + ".delta"));
        RestoreFile(archive, out.path().toStdString());
        QCOMPARE(versionOf(out.filePath("TEST.N3E").toStdString()), int64_t(43));
    }
    // A file that is not the one the attachment locks is not taken for it.
    test::TempFolder another;
    // Another folder's path with this attachment is refused, and the attachment's lock state is
    // left at 0.
    QVERIFY_THROWS_EXCEPTION(ArchiveError, SaveFile(another.path(), archive, {}, c.get()));
    QCOMPARE(c->executeRow("SELECT MON$BACKUP_STATE FROM MON$DATABASE").at(0).toInt(), int64_t(0));
}

// A save or a restore killed half-way leaves its temporary files; the next save or restore in
// that directory removes them, and nothing else: not the user's files, not the files of an
// operation still running.
void TestArchive::leftoversOfKilledOperations_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("killAt");  // percent
    QTest::newRow("save while packing") << "save" << 30;
    QTest::newRow("save while reading back") << "save" << 75;
    QTest::newRow("restore") << "restore" << 40;
}

void TestArchive::leftoversOfKilledOperations() {
    QFETCH(QString, operation);
    QFETCH(int, killAt);
    QTemporaryDir dir;
    const QString folder = dir.filePath("ABC.N3E");
    copyTemplate(dir.path(), "ABC.N3E");
    const QString archive = dir.filePath("ABC.N3Z");
    QVERIFY(SaveFile(folder.toStdString(), archive.toStdString()));
    // A hidden user file that cleanup must leave alone.
    writeAll(dir.filePath(".navette-config").toStdString(), "un fichier caché de l'utilisateur");
    const QStringList before = listing(dir.path().toStdString());

    QProcess worker;
    // The worker prints one percentage per line, and the loop reads them until it reaches killAt.
    worker.start(NAVETTE_ARCHIVE_WORKER, operation == "save" ? QStringList{"save", folder, archive}
                                                             : QStringList{"restore", archive, dir.path()});
    QVERIFY(worker.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    int reached = -1;
    while (reached < killAt && timer.elapsed() < 60000) {
        worker.waitForReadyRead(100);
        while (worker.canReadLine()) reached = worker.readLine().trimmed().toInt();
        // If the worker ends before reaching killAt, there would be nothing left behind to clean
        // up.
        QVERIFY2(worker.state() == QProcess::Running, "the worker ended before it could be killed");
    }
    ::kill(pid_t(worker.processId()), SIGKILL);
    worker.waitForFinished();
    QVERIFY2(listing(dir.path().toStdString()) != before, "the killed operation left nothing behind");

    // An operation that still runs keeps its files.
    const std::string live = dir.filePath(".navette-0123456789ab.lock").toStdString();
    writeAll(live, "");
    writeAll(dir.filePath(".navette-0123456789ab.dossier.tmp").toStdString(), "en cours");
    FILE* liveLock = std::fopen(live.c_str(), "r");
    QVERIFY(liveLock && ::flock(fileno(liveLock), LOCK_EX | LOCK_NB) == 0);
    // Files written before it starts are leftovers to the next operation.
    const auto past = fs::file_time_type::clock::now() - std::chrono::seconds(5);
    // Every file, the live ones included, is dated 5 seconds back. Age alone therefore cannot
    // spare the live files; only their held lock can.
    for (const auto& e : fs::directory_iterator(dir.path().toStdString())) fs::last_write_time(e.path(), past);

    if (operation == "save")
        QVERIFY(SaveFile(folder.toStdString(), archive.toStdString()));
    else
        RestoreFile(archive.toStdString(), dir.path().toStdString());
    // What must remain is the files that were there before plus the live operation's two files;
    // the killed worker's leftovers must be gone.
    QStringList expected = before;
    expected << ".navette-0123456789ab.dossier.tmp" << ".navette-0123456789ab.lock";
    expected.sort();
    QCOMPARE(listing(dir.path().toStdString()), expected);
    // The lock is released only after the check, so it is held for the whole second operation.
    std::fclose(liveLock);
}

QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
