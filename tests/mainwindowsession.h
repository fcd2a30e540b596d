// The main window over a fresh folder, for the tests about the ribbon: the folder is the
// remembered one, the administrator is logged in (no login window), every question is answered
// "&Oui", the window is shown.  The user's settings must point at a temporary place first.
#pragma once

#include <QString>
#include <memory>

#include "data/session.h"
#include "folders/folders.h"
#include "shell/mainwindow.h"
#include "testdb.h"

namespace test {

struct MainWindowSession {
    MainWindowSession() {
        const QString p = QString::fromStdString(folder.path());
        nav::folders::setCurrentLocation(nav::FolderLocation{p.left(p.lastIndexOf('/') + 1), "TEST", ""});
        mf = std::make_unique<nav::TMF>(QString::fromStdString(programDir()));
        mf->loginOverride = [](nav::TDM&) {};
        mf->askOverride = [](const QString&, unsigned) { return int(nav::mrYes); };
        nav::session().currentUser = 1;
        mf->dm().OpenTables();
        mf->show();
    }
    ~MainWindowSession() {
        mf->dm().CloseTables();
        mf.reset();
        nav::session() = nav::SessionState{};
    }
    TempFolder folder;
    std::unique_ptr<nav::TMF> mf;
};

}  // namespace test
