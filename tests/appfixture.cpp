/*
 * Opens the main window on a temporary folder for tests. Stored settings are cleared, prompts and
 * login are replaced, user 1 is set and the tables are opened.
 */
#include "appfixture.h"

#include <QSettings>

#include "folders/folders.h"

namespace test {

std::unique_ptr<nav::TMF> openMainWindow(const TempFolder& f) {
    QSettings("KV", "N3Z").clear();
    const QString p = QString::fromStdString(f.path());
    nav::FolderLocation l;
    l.pth = p.left(p.lastIndexOf('/') + 1);
    // The folder name is the file name without its last four characters, beside the path up to the
    // last "/".
    l.dossier = p.mid(p.lastIndexOf('/') + 1).chopped(4);
    nav::folders::setCurrentLocation(l);
    nav::folders::writeLocation(l);
    auto mf = std::make_unique<nav::TMF>(QString::fromStdString(programDir()));
    mf->askOverride = [](const QString&, unsigned) { return int(nav::mrYes); };
    mf->loginOverride = [](nav::TDM&) {};
    nav::session().currentUser = 1;
    mf->dm().OpenTables();
    return mf;
}

}  // namespace test
