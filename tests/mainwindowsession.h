// The main window over a fresh folder for the tests about the ribbon, shown, and closed with its
// session at the end of the scope.  The user's settings must point at a temporary place first.
#pragma once

#include <memory>

#include "appfixture.h"
#include "data/session.h"
#include "shell/mainwindow.h"
#include "testdb.h"

namespace test {

struct MainWindowSession {
    MainWindowSession() : mf(openMainWindow(folder)) { mf->show(); }
    ~MainWindowSession() {
        mf->dm().CloseTables();
        mf.reset();
        nav::session() = nav::SessionState{};
    }
    TempFolder folder;
    std::unique_ptr<nav::TMF> mf;
};

}  // namespace test
