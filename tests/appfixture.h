// The program's main window over a folder of the tests, as the window tests start from it.
#pragma once

#include <memory>

#include "shell/mainwindow.h"
#include "testdb.h"

namespace test {

// Points the session and the user settings at `f`, makes the main window (message boxes
// answered "&Oui", no login window) and opens the session for the administrator.
std::unique_ptr<nav::TMF> openMainWindow(const TempFolder& f);

}  // namespace test
