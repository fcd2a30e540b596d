// The main window TMF: ribbon of commands on the page "Gestion", the "Dossiers" backstage,
// the navigator bar and the tab host in which every list or document window lives.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <typeindex>
#include <vector>

#include "data/dm.h"
#include "data/ui.h"
#include "folders/folderhost.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace nav {

class TMenuFrame;
class TOperations;

// The tab of one window.
struct TzeTabsheet {
    QWidget* page = nullptr;
    TabWindow* Fenetre = nullptr;
    std::type_index Classe = typeid(void);
    int WTag = 0;
    TzeDataLink* Navigator = nullptr;
    int ParentW = 0;
    std::function<void(QObject*)> FDoBars;
};

// A ribbon command or menu item: its right number is its Tag.
struct RibbonCommand {
    QString name, caption, hint;
    int tag = 0;
    QString group;
    bool doBars = false;
    std::function<void(int index)> open;  // empty: the window is not available in this version
    QToolButton* button = nullptr;  // ribbon button, or
    QAction* action = nullptr;      // menu item
};

class TMF : public QMainWindow, public FolderHost {
    Q_OBJECT
public:
    explicit TMF(const QString& programDir, QWidget* parent = nullptr);
    ~TMF() override;

    TMenuFrame* menuFrame() { return menu_; }

    // ---- FolderHost
    TDM& dm() override { return *dm_; }
    void run(const std::function<void()>& f) override;
    void openCompanyWindow() override;
    void showPasswordPage() override;
    void showStatusMessage(const std::string& text) override;

    // Program start, after the window exists: the show steps.
    void FormShow();
    // The end asked by the system (SIGTERM): the session closes without the questions, then
    // the program.
    void terminate();
    // "&Oui" to the local copy at quit: the open folder archived in localCopyDirectory(),
    // named with the date; answers the archive's path.  Throws a French message on failure.
    QString LocalCopy();
    static QString localCopyDirectory();
    // The tooltip of a command whose window this version does not have yet.
    static constexpr const char* kNotYetAvailable = "Cette fenêtre n'est pas encore disponible dans cette version.";

    // ---- tab host
    template <class W>
    W* InsertW(int index = 0) {
        return static_cast<W*>(insertWindow(typeid(W), [this] { return new W(*dm_, nullptr); }, index));
    }
    TabWindow* insertWindow(std::type_index cls, const std::function<TabWindow*()>& make, int index);
    bool FindW(std::type_index cls);
    void FreeW();
    void CloseAllWindows();
    // Every window agrees to close (asked from the last tab to the first); the first that
    // refuses becomes the active tab.
    bool queryCloseAll();
    void ActiverFenetre(bool forward);
    void SetNavigator(TzeDataLink* link);
    void PrepareWindow(QWidget* w);
    int tabCount() const { return int(tabs_.size()); }
    TzeTabsheet* activeTab() const { return active_; }
    TzeTabsheet* tab(int i) const { return tabs_.at(size_t(i)).get(); }
    TzeDataLink navData;

    // ---- ribbon and commands
    RibbonCommand* command(const QString& name);
    const std::vector<RibbonCommand>& commands() const { return commands_; }
    void ApplyUserRights();
    void ButtonSetChanged();
    QPushButton* barButton(int command) const;  // the navigator bar's button of a command
    bool managementPageVisible() const;
    bool backstageShown() const;
    QToolButton* quickButton(const QString& name) const;
    QScrollArea* ribbonArea() const { return ribbonScroll_; }
    bool ribbonCompact() const { return ribbonCompact_; }
    TOperations* progressWindow() const { return progress_; }

    // ---- keys (the main window sees every key first)
    bool FormKeyDown(QWidget* focus, int key, Qt::KeyboardModifiers mods);

    // ---- SessionHost
    int messageBox(const std::string& message, MsgType type, unsigned buttons) override;
    bool inputBox(const std::string& prompt, std::string& text) override;
    void processEvents() override;
    void repaint() override;
    void queryRefused(const std::string& sql, const std::string& error) override;
    void showProgress() override;
    void progressText(const std::string& bold, const std::string& plain) override;
    void closeProgress() override;
    void showLogin(TDM& dm) override;
    void applyUserRights() override { ApplyUserRights(); }
    void prepareText(const std::string* text) override;
    void setFolderCaption(const std::string& text) override;
    void setFiscalYearCaption(const std::string& text) override;
    void setUserCaption(const std::string& text) override;
    void showUpdateCommand(bool on) override;
    void enableFavourites(bool on) override;
    void enableOpenFiscalYear(bool on) override;
    void closeAllWindows() override { CloseAllWindows(); }
    bool settlePendingEdits() override;
    void offerGivingUp(bool on) override;
    bool gaveUp() override;
    void hideManagementPage() override;
    void showFirstBackstagePage() override;
    void buildReportMenu(const std::string& dir, const std::string& permissions) override;
    void clearReportMenu() override;

    // The application-wide exception display.
    void AppException(const std::exception& e);
    // Shows the backstage ("Dossiers").
    void IconeClick();
    // Answers of the quit questions, for tests (empty: ask the user).
    std::function<int(const QString&, unsigned)> askOverride;
    // The login window, replaced by tests (empty: the real one).
    std::function<void(TDM&)> loginOverride;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void registerFileType();
    // Gives each ribbon command the window it opens (commands without one stay disabled).
    void registerWindows();
    void setManagementVisible(bool on);
    void buildRibbon();
    void buildShortCuts();
    void activate(TzeTabsheet* t, bool refresh);
    void colourTabs();
    void freeTab(TzeTabsheet* t);
    int ask(const QString& text, MsgType type, unsigned buttons);
    void buildStatusBar();
    void showSessionInStatusBar();
    void connectCommands();
    // Large ribbon buttons when the groups fit, small ones otherwise, then a scroll bar.
    void fitRibbon();
    // The ribbon shows its tabs only (while the backstage shows), or its commands too.
    void collapseRibbon(bool collapsed);
    void updateRibbonHeight();
    // Navigator buttons with their captions when there is room, their icons alone otherwise.
    void fitShortCuts();
    // "&Editions" is enabled when the report menu holds something.
    void updateEditions();
    // The active tab shows a mark while its record is being edited.
    void markPendingEdit();
    // The record being edited in the active tab is posted or dropped as the user answers;
    // false when he stays on it.
    bool leaveActiveTab();
    // The same for every tab (asked one after the other, each brought to front); `ask`
    // false drops the edits.
    bool settleAllTabs(bool ask);

    std::unique_ptr<TDM> dm_;
    QTabWidget* ribbon_ = nullptr;  // MainTab
    QWidget* gestion_ = nullptr;    // page tbVentes
    QStackedWidget* mainPanel_ = nullptr;
    QWidget* frames_ = nullptr;
    QTabWidget* igePanel_ = nullptr;
    QWidget* shortCuts_ = nullptr;
    QLabel* shortCutsCaption_ = nullptr;
    std::map<int, QPushButton*> navButtons_;
    QToolBar* quickBar_ = nullptr;
    std::map<QString, QToolButton*> quick_;
    TMenuFrame* menu_ = nullptr;
    TOperations* progress_ = nullptr;
    QWidget* passwordPage_ = nullptr;
    // Backstage commands whose windows exist in this version.
    std::set<std::string> backstageAvailable_;
    QMenu* menuProducts_ = nullptr;
    QMenu* menuTiers_ = nullptr;
    std::vector<RibbonCommand> commands_;
    std::vector<std::unique_ptr<TzeTabsheet>> tabs_;
    TzeTabsheet* active_ = nullptr;
    bool inActivation_ = false;
    QShortcut* iconeKey_ = nullptr;
    QScrollArea* ribbonScroll_ = nullptr;
    QWidget* ribbonGroups_ = nullptr;
    bool ribbonCompact_ = false;
    bool ribbonCollapsed_ = true;
    int ribbonTabsHeight_ = 28;
    bool fitting_ = false;
    bool quiet_ = false;  // ending on the system's request: no questions
    QLabel* statusFolder_ = nullptr;
    QLabel* statusUser_ = nullptr;
    QLabel* statusYear_ = nullptr;
};

}  // namespace nav
