// navette-admin: folder administration without the window, for whoever keeps the office's
// server.
//
//   navette-admin save DOSSIER ARCHIVE         packs a folder into a folder archive (.N3Z)
//   navette-admin restore ARCHIVE REPERTOIRE   unpacks a folder archive into a directory
//   navette-admin upgrade DOSSIER              repairs a folder and brings it to the current version
//   navette-admin check DOSSIER                opens a folder, checks its version and its ledger
//   navette-admin new REPERTOIRE NOM [DEBUT]   creates a folder (DEBUT: AAAA-MM-JJ, 1 January by default)
//
// Exit status: 0 done; 1 failed (nothing changed); 2 wrong use; 3 upgraded, but some rows could
// not be copied (the old folder is kept).  Messages are in French, progress goes to the
// standard output.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "core/fb.h"
#include "core/folderfile.h"
#include "core/ledger.h"
#include "folders/archive.h"
#include "folders/newfolder.h"
#include "folders/upgrade.h"

using namespace nav;
namespace fs = std::filesystem;

namespace {

// The messages of the program use "\r" between lines.
std::string lines(std::string s) {
    for (char& c : s)
        if (c == '\r') c = '\n';
    return s;
}

void out(const std::string& s) {
    std::printf("%s\n", lines(s).c_str());
    std::fflush(stdout);
}

int fail(const std::string& s) {
    std::fprintf(stderr, "Erreur : %s\n", lines(s).c_str());
    return 1;
}

int usage() {
    std::fprintf(stderr,
                 "Utilisation :\n"
                 "  navette-admin save DOSSIER ARCHIVE        enregistre un dossier (.N3E) dans une archive (.N3Z)\n"
                 "  navette-admin restore ARCHIVE REPERTOIRE  restaure une archive dans un répertoire\n"
                 "  navette-admin upgrade DOSSIER             met à jour (répare) un dossier\n"
                 "  navette-admin check DOSSIER               vérifie un dossier : version, totaux et soldes\n"
                 "  navette-admin new REPERTOIRE NOM [DEBUT]  crée un dossier (DEBUT : AAAA-MM-JJ)\n");
    return 2;
}

std::string programDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : exe.parent_path().string() + "/";
}

// Percentages on lines of their own, every tenth.
ProgressFn tenths(const std::string& what) {
    return [what, last = -1](int percent) mutable {
        if (percent / 10 == last) return;
        last = percent / 10;
        out(what + " : " + std::to_string(last * 10) + " %");
    };
}

int save(const std::string& folder, const std::string& archive) {
    // The file is read while no engine has it open, and none can open it meanwhile.
    DatabaseFileLock lock;
    if (!lock.tryLock(folder))
        return fail("le dossier \"" + folder + "\" est ouvert par un autre programme : fermez-le avant de l'enregistrer.");
    if (!fs::is_regular_file(folder)) return fail("le dossier \"" + folder + "\" est introuvable.");
    if (!SaveFile(folder, archive, tenths("Enregistrement")))
        return fail("l'archive \"" + archive + "\" n'a pas pu être écrite.");
    out("Dossier enregistré dans \"" + archive + "\".");
    return 0;
}

int restore(const std::string& archive, const std::string& dir) {
    FolderRestore r(archive, dir, tenths("Restauration"));
    r.install();
    out("Dossier restauré : \"" + r.target() + "\" (version " + std::to_string(r.identity().version) + ").");
    return 0;
}

int upgrade(const std::string& folder) {
    UpgradeHooks hooks;
    hooks.step = [](UpgradeStep, const std::string& text) { out(text); };
    std::string table;
    int last = -1;
    hooks.status = [&](const std::string& text) {
        if (text.rfind("Traitement de \r", 0) == 0) {
            table = text.substr(std::strlen("Traitement de \r"));
            last = -1;
        }
    };
    hooks.progress = [&](int64_t done, int64_t total) {
        const int quarter = total > 0 ? int(done * 4 / total) : 4;
        if (total < 10000 || quarter == last) return;
        last = quarter;
        out("  " + table + " : " + std::to_string(done) + "/" + std::to_string(total));
    };
    const UpgradeReport r = UpgradeFolder(folder, programDir(), hooks);
    for (const UpgradeTable& t : r.tables)
        out("  " + t.table + " : " + (t.sourceRows < 0 ? std::string("illisible") : std::to_string(t.sourceRows)) +
            " ligne(s) lue(s), " + std::to_string(t.targetRows) + " dans le nouveau dossier" +
            (t.rejected ? ", " + std::to_string(t.rejected) + " refusée(s)" : std::string()));
    out(UpgradeSummary(r));
    out("Journaux : \"" + r.logDir + "\".");
    return r.incompleteTables().empty() ? 0 : 3;
}

int check(const std::string& folder) {
    const FolderIdentity id = CheckFolderFile(folder, true);
    switch (id.kind) {
    case FolderKind::Current: break;
    case FolderKind::Older:
        return fail("le dossier \"" + folder + "\" est de version " + std::to_string(id.version) + " ; la version actuelle est " +
                    std::to_string(kFolderVersion) + ". Mettez-le à jour : navette-admin upgrade \"" + folder + "\"");
    case FolderKind::Newer:
        return fail("le dossier \"" + folder + "\" est de version " + std::to_string(id.version) +
                    ", plus récente que celle de ce logiciel (" + std::to_string(kFolderVersion) + ").");
    default: return fail("le dossier \"" + folder + "\" n'est pas utilisable : " + id.problem + ".");
    }
    out("Version du dossier : " + std::to_string(id.version) + " (conforme).");
    fb::Connection c;
    fb::ConnectParams p;
    p.database = fs::absolute(folder).string();
    c.open(p);
    const auto findings = RunLedgerChecks(c);
    c.close();
    for (const LedgerFinding& f : findings) {
        std::fprintf(stderr, "Contrôle \"%s\" : ", f.check.c_str());
        if (!f.error.empty()) std::fprintf(stderr, "la requête a échoué : %s\n", lines(f.error).c_str());
        else std::fprintf(stderr, "%zu ligne(s) ne correspondent pas à leurs documents :\n", f.rows.size());
        for (const std::string& row : f.rows) std::fprintf(stderr, "  %s\n", row.c_str());
    }
    if (!findings.empty()) return fail(std::to_string(findings.size()) + " contrôle(s) du dossier ont échoué.");
    out(std::to_string(LedgerChecks().size()) + " contrôle(s) des totaux et des soldes : conformes.");
    return 0;
}

int create(const std::string& dir, const std::string& name, const std::string& start) {
    Date d = Date::fromYmd(Date::today().year(), 1, 1);
    if (!start.empty()) {
        int y = 0, m = 0, j = 0;
        char extra = 0;
        if (std::sscanf(start.c_str(), "%d-%d-%d%c", &y, &m, &j, &extra) != 3 || !Date::valid(y, m, j))
            return fail("la date de début \"" + start + "\" n'est pas une date AAAA-MM-JJ.");
        d = Date::fromYmd(y, m, j);
    }
    const std::string file = CreateFolderFile(dir, name, d, programDir());
    out("Dossier créé : \"" + file + "\" (premier exercice " + std::to_string(d.year()) + ").");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string cmd = argv[1];
    try {
        if (cmd == "save" && argc == 4) return save(argv[2], argv[3]);
        if (cmd == "restore" && argc == 4) return restore(argv[2], argv[3]);
        if (cmd == "upgrade" && argc == 3) return upgrade(argv[2]);
        if (cmd == "check" && argc == 3) return check(argv[2]);
        if (cmd == "new" && (argc == 4 || argc == 5)) return create(argv[2], argv[3], argc == 5 ? argv[4] : "");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return usage();
}
