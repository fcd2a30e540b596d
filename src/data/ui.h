// What the data module asks of the windows: message dialogs, the input box, the progress
// window, and the main window's parts that follow the session.  The shell implements it;
// tests drive the whole session through their own implementation.  Every method has a
// quiet default so that an implementation overrides only what it shows.
#pragma once

#include <string>

namespace nav {

class TDM;

enum class MsgType { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

// Buttons of a message dialog, and the results they return.
enum MsgButton : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
    mbClose = 1u << 11,
};
enum MsgResult : int {
    mrHelp = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

class Ui {
public:
    virtual ~Ui() = default;
    // The application's message box; returns the result of the button pressed.
    virtual int messageBox(const std::string& message, MsgType type, unsigned buttons) {
        (void)message, (void)type;
        return buttons & mbOK ? mrOk : (buttons & mbYes ? mrYes : mrCancel);
    }
    void infoBox(const std::string& message) { messageBox(message, MsgType::Custom, mbOK); }
    // True with the edited text when "&OK" is pressed; `text` is left alone otherwise.
    virtual bool inputBox(const std::string& prompt, std::string& text) {
        (void)prompt, (void)text;
        return false;
    }
    virtual void processEvents() {}
    // Lets the interface repaint without taking the user's input (between closing and opening
    // a list, say).
    virtual void repaint() {}
    // A list's statement was refused by the database: shows the statement (`error` is the
    // database's message).
    virtual void queryRefused(const std::string& sql, const std::string& error) {
        (void)error;
        messageBox(sql, MsgType::Information, mbOK);
    }
    // Progress window TOperations.
    virtual void showProgress() {}
    virtual void progressText(const std::string& bold, const std::string& plain) { (void)bold, (void)plain; }
    virtual void closeProgress() {}
    // A wait that may last: the progress window offers "Abandonner" while `on`; gaveUp()
    // answers whether the user pressed it since.
    virtual void offerGivingUp(bool on) { (void)on; }
    virtual bool gaveUp() { return false; }
};

// The main window as the session sees it.
class SessionHost : public Ui {
public:
    // Shows the login window modally; on success it has opened the session itself.
    virtual void showLogin(TDM& dm) { (void)dm; }
    virtual void applyUserRights() {}
    // The backstage header: a text, or (null) the company's name.
    virtual void prepareText(const std::string* text) { (void)text; }
    virtual void setFolderCaption(const std::string& text) { (void)text; }        // FolderOpen
    virtual void setFiscalYearCaption(const std::string& text) { (void)text; }    // ChangeExe
    virtual void setUserCaption(const std::string& text) { (void)text; }          // ChangeUserID
    virtual void showUpdateCommand(bool enabledAndVisible) { (void)enabledAndVisible; }  // "&Mettre à jour ..."
    virtual void enableFavourites(bool on) { (void)on; }
    virtual void enableOpenFiscalYear(bool on) { (void)on; }  // both "Ouvrir un exercice" buttons
    virtual void closeAllWindows() {}
    // Before the session closes: the records being edited in the windows are posted or
    // dropped as the user answers; false when the user chose to stay (nothing is closed).
    virtual bool settlePendingEdits() { return true; }
    virtual void hideManagementPage() {}  // the "Gestion" ribbon page
    virtual void showFirstBackstagePage() {}
    // Builds the report menu from the catalogue folder for the user's permissions text.
    virtual void buildReportMenu(const std::string& catalogueDir, const std::string& permissions) {
        (void)catalogueDir, (void)permissions;
    }
    virtual void clearReportMenu() {}
};

}  // namespace nav
