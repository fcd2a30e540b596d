/*
 * Creates a folder file without any window, along the same steps as the wizard. The name is
 * trimmed of spaces and checked, then the directory, the free name, the path and the scripts are
 * checked, all before the template is touched. The template archive is then unpacked, or the plain
 * template copied, to name.N3E in that directory. The folder rules are installed on it, and the
 * company table and the code 1 row of COMMERCIAUX are updated through a direct connection.
 */
#include "folders/newfolder.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/fb.h"
#include "core/folderfile.h"
#include "core/folderrules.h"
#include "folders/archive.h"

namespace nav {

namespace fs = std::filesystem;

bool IsForbiddenFolderNameChar(char32_t c) {
    switch (c) {
    case '"': case '*': case '/': case '<': case '>': case '?': case '\\': case '|': case ':': return true;
    // Everything below 0x20 counts as a control character: a tab (0x09) is forbidden, a space
    // (0x20) is allowed.
    default: return c < 0x20;
    }
}

std::string CreateFolderFile(const std::string& dir, const std::string& nameIn, Date start, const std::string& programDir) {
    std::string name = nameIn;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (name.empty()) throw std::runtime_error("Le nom du dossier est obligatoire.");
    for (char c : name)
        if (IsForbiddenFolderNameChar(static_cast<unsigned char>(c)))
            throw std::runtime_error(std::string("Le nom du dossier contient un caractère interdit : ") + c);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw std::runtime_error("Le répertoire \"" + dir + "\" n'existe pas.");
    const fs::path base = fs::absolute(dir, ec);
    const std::string file = (base / (name + ".N3E")).string();
    // Either an archive or a folder of that name refuses the creation, as in CreateFolder.
    if (fs::exists(base / (name + ".N3Z"), ec) || fs::exists(file, ec))
        throw std::runtime_error("Le dossier que vous tentez de créer existe déjà");
    if (const std::string why = ColonPathProblem(file); !why.empty())
        throw std::runtime_error("Le dossier ne peut pas être créé en \"" + file + "\" : " + why + ".");
    for (const char* script : {"Création.fr", "Procédures.fr"})
        if (!fs::exists(programDir + script, ec))
            throw std::runtime_error(std::string("Le script \"") + script + "\" est introuvable à côté du programme (" +
                                     programDir + ").");
    const std::string pzip = programDir + "N3Z.PZip", plain = programDir + "N3Z.N3E";
    if (fs::exists(pzip, ec)) {
        // The archive template takes precedence; its folder is installed directly under the
        // folder's name.
        FolderRestore unpack(pzip, base.string(), {}, {}, name + ".N3E");
        unpack.install();
    } else if (fs::exists(plain, ec)) {
        TempArea area(base);
        const std::string temp = area.name("nouveau");
        // The plain template is copied under a temporary name in the target directory and renamed
        // only once the copy has succeeded, so the folder's name never points at a half-copied
        // file.
        fs::copy_file(plain, temp, ec);
        if (ec || ::rename(temp.c_str(), file.c_str()) != 0)
            throw std::runtime_error("Impossible de créer le fichier \"" + file + "\".");
        area.handOver(temp);
    } else {
        throw std::runtime_error("Le modèle de dossier \"N3Z.PZip\" est introuvable à côté du programme (" + programDir + ").");
    }
    fb::Connection c;
    fb::ConnectParams p;
    p.database = file;
    InstallFolderRules(c, FolderRulesScripts(programDir), "", [&] { c.open(p); });
    c.open(p);
    const int year = start.year();
    // With no WHERE clause, every company row gets the label, the version, the start at time zero
    // and the start year as FIN.
    c.execute("UPDATE ENTREPRISE SET DEFAULTS = 0, LABEL = ?, DBVERSION = ?, DEBUT = ?, FIN = ?, TARIF = 1",
              {Value(name), Value(kFolderVersion), Value(Timestamp{start, Time{}}), Value(year)});
    // The start year goes into COURANT of the row with code 1.
    c.execute("UPDATE COMMERCIAUX SET COURANT = ? WHERE CODE = 1", {Value(year)});
    c.close();
    return file;
}

}  // namespace nav
