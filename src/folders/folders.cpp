/*
 * Reads and writes the remembered folder location and the favourites through QSettings. It also
 * builds and splits direct-access paths and mirrors the location in the session state.
 * openChosenFolder ties these together: it closes the data module's tables, stores the new
 * location in the session and in the settings, then opens the folder through dm.TestMe.
 */
#include "folders/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "data/dm.h"

namespace nav::folders {

namespace {
// Each call returns a fresh QSettings on the same organisation and application, so every function
// here shares one store.
QSettings settings() { return QSettings("KV", "N3Z"); }
}  // namespace

QString withSeparator(const QString& dir) {
    // An empty directory stays empty rather than becoming a bare separator.
    if (dir.isEmpty() || dir.endsWith('/') || dir.endsWith('\\')) return dir;
    return dir + QDir::separator();
}

FolderLocation readLocation() {
    QSettings s = settings();
    FolderLocation l;
    l.pth = s.value("Pth").toString();
    l.dossier = s.value("Dossier").toString();
    // Value names are case-insensitive where these settings were born.
    l.server = s.contains("Server") ? s.value("Server").toString() : s.value("server").toString();
    if (l.dossier.endsWith('\\') || l.dossier.endsWith('/')) l.dossier.chop(1);
    return l;
}

void writeLocation(const FolderLocation& loc, bool withServer) {
    QSettings s = settings();
    s.setValue("Pth", loc.pth);
    s.setValue("Dossier", loc.dossier);
    // With withServer false, any server already stored is left as it was.
    if (withServer) s.setValue("Server", loc.server);
}

QStringList favourites() {
    QSettings s = settings();
    s.beginGroup("ShortCuts");
    return s.childGroups();
}

FolderLocation favourite(const QString& alias) {
    QSettings s = settings();
    s.beginGroup("ShortCuts");
    s.beginGroup(alias);
    FolderLocation l;
    l.pth = s.value("Pth").toString();
    l.dossier = s.value("Dossier").toString();
    l.server = s.value("Server").toString();
    return l;
}

void addFavourite(const QString& alias, const FolderLocation& loc) {
    QSettings s = settings();
    s.beginGroup("ShortCuts");
    // Removing the whole alias group first drops any old Server key, since only Pth and Dossier
    // are written back.
    s.remove(alias);
    s.beginGroup(alias);
    s.setValue("Pth", loc.pth);
    s.setValue("Dossier", loc.dossier);
}

int removeFavouritesOf(const FolderLocation& loc) {
    int removed = 0;
    // The alias list is read once before the loop. Each match is removed in its own settings
    // object, and the number removed is returned.
    for (const QString& alias : favourites()) {
        const FolderLocation f = favourite(alias);
        if (f.pth.compare(loc.pth, Qt::CaseInsensitive) == 0 && f.dossier.compare(loc.dossier, Qt::CaseInsensitive) == 0) {
            QSettings s = settings();
            s.beginGroup("ShortCuts");
            s.remove(alias);
            ++removed;
        }
    }
    return removed;
}

QString directAccessPath(const QString& server, const QString& path, const QString& folder) {
    QString p = path.trimmed();
    // The added separator follows the path's style: "/" only when the path has "/" and no "\". For
    // example, server SRV, path C:\Data and folder Dos give C:\Data\Dos.N3E, then
    // \\SRV\C\Data\Dos.N3E.
    if (!p.endsWith('\\') && !p.endsWith('/')) p += (p.contains('/') && !p.contains('\\')) ? "/" : "\\";
    p += folder.trimmed() + ".N3E";
    if (server.trimmed().isEmpty()) return p;
    p.remove(':');
    return "\\\\" + server.trimmed() + "\\" + p;
}

QString directAccessEditPath(const QString& server, const QString& pth) {
    const QString prefix = "\\\\" + server + "\\";
    QString rest = pth.startsWith(prefix, Qt::CaseInsensitive) ? pth.mid(prefix.size()) : pth;
    if (rest.endsWith('\\') || rest.endsWith('/')) rest.chop(1);
    const int slash = rest.indexOf('\\');
    if (slash > 0) rest.insert(slash, ':');
    return rest;
}

FolderLocation currentLocation() {
    const SessionState& s = session();
    return {QString::fromStdString(s.folderPath), QString::fromStdString(s.folderName), QString::fromStdString(s.server)};
}

void setCurrentLocation(const FolderLocation& l) {
    SessionState& s = session();
    s.folderPath = l.pth.toStdString();
    s.folderName = l.dossier.toStdString();
    s.server = l.server.toStdString();
}

bool openChosenFolder(TDM& dm, const QString& chosen, const QString& server, const std::function<void()>& closeChooser) {
    const QString current = currentLocation().file();
    // The comparison ignores case, so the current folder typed in another case counts as the same.
    if (chosen.compare(current, Qt::CaseInsensitive) != 0) {
        dm.CloseTables();
        FolderLocation l;
        // The directory part keeps its separator; "\\" paths of servers split on "\".
        const int cut = std::max(chosen.lastIndexOf('/'), chosen.lastIndexOf('\\'));
        l.pth = chosen.left(cut + 1);
        l.dossier = chosen.mid(cut + 1);
        l.dossier.chop(4);
        l.server = server;
        setCurrentLocation(l);
        writeLocation(l);
        // The chooser closes after the location is stored but before TestMe opens the folder.
        if (closeChooser) closeChooser();
        dm.TestMe();
        return true;
    }
    // The same folder is not reopened while a session is open, and false tells the caller to keep
    // the chooser open.
    if (!session().sessionOpen) dm.TestMe();
    return false;
}

}  // namespace nav::folders
