// What the folder windows (the backstage and the new-folder wizard) ask of the main window:
// the session host's dialogs and captions, the data module, running a command with its error
// shown, and the two pages the main window owns.  The main window implements it; the folder
// windows know nothing more of it.
#pragma once

#include <functional>
#include <string>

#include "data/ui.h"

namespace nav {

class TDM;

class FolderHost : public SessionHost {
public:
    virtual TDM& dm() = 0;
    // Runs a user command; an error is shown in the application's message box.
    virtual void run(const std::function<void()>& f) = 0;
    // The password page of the backstage.
    virtual void showPasswordPage() = 0;
    // The company identity window, after a folder was created (when available).
    virtual void openCompanyWindow() = 0;
    // A message in the main window's status bar.
    virtual void showStatusMessage(const std::string& text) { (void)text; }
};

}  // namespace nav
