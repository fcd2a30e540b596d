// Where folders live: the remembered location and the favourites in the user's settings
// (organisation "KV", application "N3Z": keys "Pth", "Dossier", "Server" and
// "ShortCuts/<alias>"), and the choice of a folder, which closes the session, remembers the
// new location and opens it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace nav {

class TDM;

struct FolderLocation {
    QString pth;      // directory, ending with the directory separator
    QString dossier;  // folder name: the file is pth + dossier + ".N3E"
    QString server;   // server typed in direct access; empty for a folder chosen in the tree
    QString file() const { return pth + dossier + ".N3E"; }
};

namespace folders {

// Adds the directory separator when missing.
QString withSeparator(const QString& dir);

FolderLocation readLocation();  // a trailing separator on Dossier is removed
void writeLocation(const FolderLocation& loc, bool withServer = true);

QStringList favourites();  // aliases, in the settings' order
FolderLocation favourite(const QString& alias);
void addFavourite(const QString& alias, const FolderLocation& loc);  // an existing alias is replaced
int removeFavouritesOf(const FolderLocation& loc);  // every alias of that folder (case-insensitive)

// Folder file path in direct access: path + "\" (when missing) + folder + ".N3E"; with a
// server, "\\" + server + "\" + that path without its ":" characters.
QString directAccessPath(const QString& server, const QString& path, const QString& folder);
// The path part of a stored server location for the direct-access edit (\\SRV\C\Data\ gives
// C:\Data).
QString directAccessEditPath(const QString& server, const QString& pth);

// The "&Ouvrir" rule: when the chosen file is not the current folder, close the session,
// remember the new location and open it; the current folder is reopened only when no session
// is open.  Answers true when the chooser should close.
// `closeChooser`, when given, runs before the folder is opened (the chooser goes first).
bool openChosenFolder(TDM& dm, const QString& chosenFile, const QString& server,
                      const std::function<void()>& closeChooser = {});

// The session state's location (Pth, Dossier, Server).
FolderLocation currentLocation();
void setCurrentLocation(const FolderLocation& loc);

}  // namespace folders
}  // namespace nav
