/*
 * Builds and runs the application's main window: a top row with the application button and the
 * quick-access bar, a collapsible ribbon of command buttons and menus, a stacked panel that
 * switches between the backstage (menu_) and a tab host of data windows under a navigator button
 * bar, and a status bar. Ribbon commands are kept in commands_ and found by name; their open
 * callbacks, when set, run through run(), which shows errors in the message box. Opening,
 * switching and closing tabs first pass through leaveActiveTab or settleAllTabs, so a record being
 * edited is posted or dropped before another tab takes over. Tab changes made by code raise
 * inActivation_ so the tab bar's handler ignores them. An application-wide event filter refits the
 * ribbon and navigator bar on resize and sends key presses to FormKeyDown, and the class also
 * answers the session host's calls: message and input boxes, progress window, captions, backstage
 * commands, closing and quiet termination.
 */
#include "shell/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStandardPaths>
#include <QAbstractItemView>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format.h"
#include "core/helpers.h"
#include "core/value.h"
#include "data/errors.h"
#include "folders/archive.h"
#include "folders/folders.h"
#include "folders/menuframe.h"
#include "folders/openexe.h"
#include "reports/allreports.h"
#include "reports/catalogue.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "shell/look.h"
#include "sqltools/sqleditor.h"
#include "users/changepassword.h"
#include "users/userpassword.h"

namespace nav {

namespace {

// Captions of the ribbon hold "\r" line breaks.
QString fromCaption(const char* c) { return DisplayText(QString::fromUtf8(c)); }

}  // namespace

// The session's program folder, extension and stem are set before dm_ is made; the build steps at
// the end need mainPanel_, menu_ and frames_ to exist, and buildStatusBar needs the quick buttons
// that buildRibbon makes.
TMF::TMF(const QString& programDir, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle("zelva, Navette");
    setObjectName("TMF");
    InstallIcons(programDir);
    SessionState& s = session();
    // The trailing separator lets FormShow append file names such as "N3Z.N3E" straight to
    // programDir.
    s.programDir = folders::withSeparator(programDir).toStdString();
    s.folderExtension = ".N3E";
    s.defaultStem = "N3Z";
    dm_ = std::make_unique<TDM>(*this);

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Ribbon row: the application button, the quick-access bar, then the ribbon pages.
    auto* top = new QHBoxLayout;
    auto* icone = new QToolButton(central);
    icone->setObjectName("Icone");
    icone->setText("Dossiers");
    icone->setToolTip("Dossiers (Raccourci clavier : Alt puis F)");
    icone->setIcon(ThemeIcon("folder"));
    icone->setIconSize(QSize(22, 22));
    icone->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    icone->setAutoRaise(true);
    connect(icone, &QToolButton::clicked, this, &TMF::IconeClick);
    top->addWidget(icone);
    // Alt+F shows the backstage; while it shows, the key belongs to its "&Fermer".
    iconeKey_ = new QShortcut(QKeySequence("Alt+F"), this);
    connect(iconeKey_, &QShortcut::activated, this, &TMF::IconeClick);
    quickBar_ = new QToolBar(central);
    quickBar_->setObjectName("QuickBar");
    top->addWidget(quickBar_, 1);
    v->addLayout(top);
    ribbon_ = new QTabWidget(central);
    ribbon_->setObjectName("MainTab");
    ribbon_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    {
        // A throwaway tab bar holding the one tab gives the height of the tab row, plus 2 pixels;
        // updateRibbonHeight uses it as the whole ribbon's height while collapsed.
        QTabBar measure;
        measure.addTab("Gestion");
        ribbonTabsHeight_ = measure.sizeHint().height() + 2;
    }
    // "Gestion" leaves the backstage for the windows, as the ribbon's commands do.
    connect(ribbon_, &QTabWidget::tabBarClicked, this, [this](int i) {
        // Only index 0 ("Gestion") expands the ribbon; the hidden page at index 1 is ignored here.
        if (i != 0) return;
        collapseRibbon(false);
        // The window host is brought forward only while a session is open; otherwise the panel
        // stays on whatever it shows.
        if (session().sessionOpen) mainPanel_->setCurrentWidget(frames_);
    });
    v->addWidget(ribbon_);
    mainPanel_ = new QStackedWidget(central);
    mainPanel_->setObjectName("MainPanel");
    v->addWidget(mainPanel_, 1);
    setCentralWidget(central);

    menu_ = new TMenuFrame(*this, mainPanel_);
    mainPanel_->addWidget(menu_);  // MenuPanel
    frames_ = new QWidget(mainPanel_);
    frames_->setObjectName("Frames");
    auto* fv = new QVBoxLayout(frames_);
    fv->setContentsMargins(0, 0, 0, 0);
    shortCuts_ = new QWidget(frames_);
    shortCuts_->setObjectName("ShortCuts");
    fv->addWidget(shortCuts_);
    igePanel_ = new QTabWidget(frames_);
    igePanel_->setObjectName("igePanel");
    igePanel_->setDocumentMode(true);
    fv->addWidget(igePanel_, 1);
    mainPanel_->addWidget(frames_);
    connect(igePanel_, &QTabWidget::currentChanged, this, [this](int i) {
        // Changes made by code raise inActivation_ and are ignored; Qt reports -1 when no tab is
        // current, for example after the last one is removed.
        if (inActivation_ || i < 0) return;
        TzeTabsheet* target = nullptr;
        // The tabsheet is found through its page, because tab positions move (FindW moves a tab to
        // the end).
        for (auto& t : tabs_)
            if (igePanel_->indexOf(t->page) == i) target = t.get();
        // A click on the tab already active, or on a page no tabsheet owns, changes nothing.
        if (!target || target == active_) return;
        // The record being edited in the tab left behind is posted, dropped, or the user stays.
        if (!leaveActiveTab()) {
            // The bar is put back on the active page; inActivation_ keeps this change from
            // re-entering the handler.
            inActivation_ = true;
            igePanel_->setCurrentWidget(active_->page);
            inActivation_ = false;
            return;
        }
        // Guarded because this runs inside a Qt signal, where an exception must not reach the
        // event loop.
        runGuarded([&] { activate(target, true); }, this);
    });
    // Alt+F shows the backstage; while it shows, the key belongs to its "&Fermer".
    connect(mainPanel_, &QStackedWidget::currentChanged, this, [this] {
        iconeKey_->setEnabled(mainPanel_->currentWidget() != menu_);
        // Whatever path makes the window host current, the ribbon expands again.
        if (mainPanel_->currentWidget() == frames_) collapseRibbon(false);
    });

    buildRibbon();
    registerWindows();
    buildShortCuts();
    buildStatusBar();
    connectCommands();
    // navData reports each change of its button set here, and its delete question goes through
    // ask, so askOverride can answer it.
    navData.OnButtonSetChanged = [this](TzeDataLink&) { ButtonSetChanged(); };
    navData.AskDelete = [this](const QString& q) { return ask(q, MsgType::Confirmation, mbYes | mbNo); };
    // The filter sees the events of every object in the application: eventFilter picks out resizes
    // of the ribbon and the navigator bar, and key presses and releases.
    qApp->installEventFilter(this);
    // A screen of 1280 x 720 shows the whole window.
    resize(1200, 680);
}

// Three permanent labels; the folder label is then given position 0 and stretch 1, so it comes
// first and takes the spare width while the user and year labels keep their natural size.
void TMF::buildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
    for (QLabel** l : {&statusFolder_, &statusUser_, &statusYear_}) {
        *l = new QLabel(bar);
        (*l)->setContentsMargins(8, 0, 8, 0);
        bar->addPermanentWidget(*l);
    }
    statusFolder_->setObjectName("StatusFolder");
    statusUser_->setObjectName("StatusUser");
    statusYear_->setObjectName("StatusYear");
    bar->insertPermanentWidget(0, statusFolder_, 1);
    // Reads the quick buttons' captions, so buildRibbon must have run before this.
    showSessionInStatusBar();
}

// The status bar and window title are rebuilt from the captions of the quick buttons FolderOpen,
// ChangeUserID and ChangeExe, so each caption setter below changes its button first and then calls
// this; an empty caption means nothing is open, e.g. an empty folder gives "Aucun dossier ouvert"
// and the bare title, while "ABC" gives "Dossier : ABC" and "ABC - " before the title.
void TMF::showSessionInStatusBar() {
    const SessionState& s = session();
    const QString folder = quickButton("FolderOpen")->text();
    statusFolder_->setText(folder.isEmpty() ? QString("Aucun dossier ouvert") : "Dossier : " + folder);
    statusFolder_->setToolTip(folder.isEmpty() ? QString()
                                               : QString::fromStdString(s.folderPath + s.folderName + s.folderExtension));
    const QString user = quickButton("ChangeUserID")->text();
    statusUser_->setText(user.isEmpty() ? QString() : "Utilisateur : " + user);
    statusUser_->setVisible(!user.isEmpty());
    const QString year = quickButton("ChangeExe")->text();
    statusYear_->setText(year.isEmpty() ? QString() : "Exercice : " + year);
    statusYear_->setVisible(!year.isEmpty());
    setWindowTitle(folder.isEmpty() ? AppTitle() : folder + " - " + AppTitle());
}

// New and Open call menu_ directly under run(); QuickSave and CloseSessionMenu forward their click
// to the backstage buttons' click slot, so they do exactly what those buttons are connected to.
void TMF::connectCommands() {
    // Quick-access bar: the backstage's commands.
    connect(quickButton("AdvToolBarButton1"), &QToolButton::clicked, this,
            [this] { run([this] { menu_->NewFolderWizard(); }); });
    connect(quickButton("FolderOpen"), &QToolButton::clicked, this,
            [this] { run([this] { menu_->OpenFolderDialog(); }); });
    // "Enregistrer le dossier" runs the backstage's "Enregistrer".
    connect(quickButton("QuickSave"), &QToolButton::clicked, menu_->button("SaveExe"), &QPushButton::click);
    connect(quickButton("CloseSessionMenu"), &QToolButton::clicked, menu_->button("FermerSession"),
            &QPushButton::click);
    // One lambda serves the quick bar's ChangeExe and the backstage's ChangeExe, so both open the
    // fiscal-year window the same way.
    auto openYears = [this] { run([this] { OpenFiscalYearWindow(*dm_, this); }); };
    connect(quickButton("ChangeExe"), &QToolButton::clicked, this, openYears);
    connect(menu_->button("ChangeExe"), &QPushButton::clicked, this, openYears);
}

TMF::~TMF() {
    // The filter is removed first, so events raised while the tabs and central widget are torn
    // down below no longer reach eventFilter, which reads members such as ribbon_ and active_.
    qApp->removeEventFilter(this);
    // Windows and pages own queries on the connection: they go while the data module lives.
    CloseAllWindows();
    // The central widget is deleted here, while dm_ still exists: members such as dm_ are
    // destroyed after this body but before QMainWindow would delete its children.
    delete takeCentralWidget();
}

// Errors go to the application's message box through messageBox (which tests answer).
void TMF::run(const std::function<void()>& f) { runGuarded(f, static_cast<Ui&>(*this)); }

// ---------------------------------------------------------------- ribbon

void TMF::buildRibbon() {
    // The "Gestion" page holds a scroll area whose widget, ribbonGroups_, carries one group box
    // per group in a row.
    gestion_ = new QWidget(ribbon_);
    gestion_->setObjectName("tbVentes");
    // The groups scroll sideways when the window is too narrow for them even with the small
    // buttons: nothing is cut off.
    auto* pageLayout = new QVBoxLayout(gestion_);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    ribbonScroll_ = new QScrollArea(gestion_);
    ribbonScroll_->setObjectName("RibbonScroll");
    ribbonScroll_->setFrameShape(QFrame::NoFrame);
    // The groups widget is resized with the area and vertical scrolling is off: fitRibbon sets the
    // area's height to what the groups need, so only sideways scrolling remains.
    ribbonScroll_->setWidgetResizable(true);
    ribbonScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ribbonScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pageLayout->addWidget(ribbonScroll_);
    ribbonGroups_ = new QWidget(ribbonScroll_);
    ribbonGroups_->setObjectName("RibbonGroups");
    auto* row = new QHBoxLayout(ribbonGroups_);
    row->setContentsMargins(4, 2, 4, 2);
    ribbonScroll_->setWidget(ribbonGroups_);
    // Through this filter fitRibbon runs again on each resize of the ribbon.
    ribbon_->installEventFilter(this);
    ribbon_->addTab(gestion_, "Gestion");
    // A second page "..." is added hidden; ApplyUserRights shows it during its update and hides it
    // again at the end.
    auto* testPage = new QWidget(ribbon_);
    testPage->setObjectName("TestPage");
    ribbon_->addTab(testPage, "...");
    ribbon_->setTabVisible(1, false);

    menuProducts_ = new QMenu(this);
    menuTiers_ = new QMenu(this);
    // Items whose window is not there yet say so.
    menuProducts_->setToolTipsVisible(true);
    menuTiers_->setToolTipsVisible(true);
    // Each entry gives the group box, object name, caption with "\r" breaks, tag, doBars flag and
    // theme icon; the tag drives the rights in ApplyUserRights and is stored as the button's "Tag"
    // property, and two entries may share a tag (405, 411).
    struct Def {
        const char *group, *name, *caption;
        int tag;
        bool doBars;
        const char* icon;
    };
    const Def defs[] = {
        {"Documents de vente", "Factures", "Factures", 514, true, "x-office-document"},
        {"Documents de vente", "AvoirsProduits", "Avoirs\rclients", 518, true, "edit-undo"},
        {"Fichiers", "Produits", "Prestations", 309, false, "package-x-generic"},
        {"Fichiers", "advglowmenubutton3", "Clients", 301, true, "x-office-address-book"},
        {"Fichiers", "AdvGlowButton2", "Fournisseurs", 302, true, "system-users"},
        {"Fichiers", "AutresCharges", "Charges et \rprestations", 314, false, "x-office-spreadsheet"},
        {"Fichiers", "Associes", "Autres\r\ntiers", 402, false, "contact-new"},
        {"Fichiers", "BtnPorts", "Ports", 318, false, "applications-internet"},
        {"Fichiers", "AdvGlowButton4", "Répertoires", 319, true, "folder"},
        {"Fichiers", "btnCurrencies", "Devises", 412, false, "preferences-desktop-locale"},
        {"Fichiers", "btnTaxes", "Autres\r\ntaxes", 411, false, "accessories-calculator"},
        {"Bons de charges", "btnBED", "Bons de\rdébours", 405, true, "text-x-generic"},
        {"Bons de charges", "btnBEC", "Bons de\rcharges", 405, true, "text-x-generic-template"},
        {"Trésorerie", "regClt", "Règlements\rclient", 403, true, "mail-reply-sender"},
        {"Trésorerie", "regFr", "Règlements\rfournisseur", 404, false, "mail-forward"},
        {"Trésorerie", "Charges", "Opérations\rdiverses", 406, true, "applications-accessories"},
        {"Trésorerie", "AdvGlowButton1", "Modes de\r\npaiement", 411, false, "document-properties"},
        {"Trésorerie", "Caisses", "Caisses\ret\rbanques", 401, false, "drive-harddisk"},
    };
    // Keyed by group caption; the boxes are added to the row in the order of this list, not in the
    // map's order.
    std::map<QString, QHBoxLayout*> groups;
    for (const char* g : {"Documents de vente", "Fichiers", "Bons de charges", "Trésorerie"}) {
        auto* box = new QGroupBox(QString::fromUtf8(g), ribbonGroups_);
        box->setAlignment(Qt::AlignHCenter);
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(2, 2, 2, 2);
        l->setSpacing(1);
        groups[QString::fromUtf8(g)] = l;
        row->addWidget(box);
    }
    // The stretch after the last group keeps the boxes packed to the left.
    row->addStretch(1);
    // Each group name must be one of the four boxes made above: groups[] with any other name would
    // give a null layout to addWidget.
    for (const Def& d : defs) {
        RibbonCommand c;
        c.name = d.name;
        c.caption = fromCaption(d.caption);
        c.tag = d.tag;
        c.group = QString::fromUtf8(d.group);
        c.doBars = d.doBars;
        auto* b = new QToolButton(ribbonGroups_);
        b->setObjectName(c.name);
        b->setText(c.caption);
        b->setIcon(ThemeIcon(d.icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setProperty("Tag", c.tag);
        groups[c.group]->addWidget(b);
        c.button = b;
        commands_.push_back(c);
    }
    // Menus of "Prestations", "Clients" and "Fournisseurs".
    struct MenuDef {
        QMenu* menu;
        const char *name, *caption;
        int tag;
        bool separatorBefore;
    };
    const MenuDef items[] = {
        {menuProducts_, "Familles1", "Familles", 310, false}, {menuTiers_, "Familles2", "Familles", 305, false},
        {menuTiers_, "Activits1", "Activités", 306, false},   {menuTiers_, "Rgions1", "Régions", 307, false},
        {menuTiers_, "Dcoupage1", "Découpage", 308, false},   {menuTiers_, "T1", "Tarifs", 305, true},
    };
    for (const MenuDef& m : items) {
        if (m.separatorBefore) m.menu->addSeparator();
        RibbonCommand c;
        c.name = m.name;
        c.caption = QString::fromUtf8(m.caption);
        c.tag = m.tag;
        c.action = m.menu->addAction(c.caption);
        c.action->setObjectName(c.name);
        c.action->setProperty("Tag", c.tag);
        commands_.push_back(c);
    }
    // "Produits" gets the products menu; "advglowmenubutton3" (Clients) and "AdvGlowButton2"
    // (Fournisseurs) share the tiers menu.
    for (RibbonCommand& c : commands_) {
        if (c.name == "Produits") c.button->setMenu(menuProducts_);
        if (c.name == "advglowmenubutton3" || c.name == "AdvGlowButton2") c.button->setMenu(menuTiers_);
        if (c.button) {
            // A button with a menu splits into a click part and an arrow; ApplyUserRights later
            // turns a menu button with no open callback into an instant popup.
            c.button->setPopupMode(c.button->menu() ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
            const QString name = c.name;
            // The handler captures the name, not a pointer, and looks the command up at click
            // time, so it finds it even after commands_ has grown.
            connect(c.button, &QToolButton::clicked, this, [this, name] {
                RibbonCommand* cmd = command(name);
                // A command without an open callback does nothing on click.
                if (cmd && cmd->open) run([cmd] { cmd->open(0); });
            });
        } else {
            const QString name = c.name;
            connect(c.action, &QAction::triggered, this, [this, name] {
                RibbonCommand* cmd = command(name);
                if (cmd && cmd->open) run([cmd] { cmd->open(0); });
            });
        }
    }
    // Quick-access bar.
    quickBar_->setIconSize(QSize(16, 16));
    quickBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // quick_ maps each object name to its button; quickButton reads it and returns null for a name
    // not registered here.
    auto addQuick = [this](const char* name, const char* text, const char* hint, const char* icon) {
        auto* b = new QToolButton(quickBar_);
        b->setObjectName(name);
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        b->setIcon(ThemeIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        quickBar_->addWidget(b);
        quick_[name] = b;
        return b;
    };
    addQuick("AdvToolBarButton1", "Nouveau", "Nouveau dossier", "folder-new");
    // FolderOpen, ChangeExe and ChangeUserID start with no text: the caption setters fill them,
    // and showSessionInStatusBar treats an empty text as nothing open.
    addQuick("FolderOpen", "", "Ouvrir un dossier", "document-open");
    addQuick("QuickSave", "Enregistrer", "Enregistrer le dossier", "document-save");
    addQuick("ChangeExe", "", "Ouvrir un exercice", "x-office-calendar");
    addQuick("Options", "Options", "Options", "preferences-system");
    auto* user = addQuick("ChangeUserID", "", "", "system-users");
    // The user button is disabled here and nothing in this file enables it.
    user->setEnabled(false);
    auto* editions = addQuick("AdvToolBarButton2", "&Editions", "Editions", "document-print");
    // Editions opens the backstage's report menu at once; updateEditions disables it while that
    // menu is empty.
    editions->setMenu(menu_->reportMenu());
    editions->setPopupMode(QToolButton::InstantPopup);
    addQuick("CloseSessionMenu", "Fermer", "Fermer la session", "system-log-out");
    // Sizes are chosen with the current font; FormShow refits after applying the session font.
    fitRibbon();
}

void TMF::fitRibbon() {
    // Large buttons when the groups fit, small ones otherwise; the scroll bar then takes
    // what still does not fit.
    // The ribbon is always there (the scroll area may be hidden while collapsed).
    const int available = ribbon_->width() - 8;
    auto apply = [this](bool compact) {
        for (RibbonCommand& c : commands_) {
            if (!c.button) continue;
            c.button->setIconSize(compact ? QSize(22, 22) : QSize(32, 32));
            QFont f = font();
            // The compact font is one point smaller but never below 6: 8 pt becomes 7 pt, 6.5 pt
            // becomes 6 pt.
            if (compact) f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
            c.button->setFont(f);
            c.button->setMinimumWidth(compact ? 0 : 64);
        }
        ribbonCompact_ = compact;
        ribbonGroups_->adjustSize();
    };
    auto needed = [this] { return ribbonGroups_->minimumSizeHint().expandedTo(ribbonGroups_->sizeHint()); };
    // Large buttons first, compact only when large ones overflow, and the scroll bar's height is
    // added only when even compact ones overflow: with 800 pixels available, large needing 900 and
    // compact 700, the buttons go compact and no bar is counted.
    apply(false);
    if (available > 0 && needed().width() > available) apply(true);
    const bool scrolls = available > 0 && needed().width() > available;
    // A few pixels more than the layout asks: the styles draw the group frames a little
    // below what they report.
    const int h = needed().height() + 8 + (scrolls ? ribbonScroll_->horizontalScrollBar()->sizeHint().height() : 0);
    ribbonScroll_->setFixedHeight(h);
    // The ribbon's own height follows the scroll area's new fixed height.
    updateRibbonHeight();
}

void TMF::updateRibbonHeight() {
    // Collapsed, the ribbon is exactly its tab row.
    if (ribbonCollapsed_) {
        ribbon_->setFixedHeight(ribbonTabsHeight_);
        return;
    }
    // The tabs, the frame of the page and the commands, as the style draws them.
    ribbon_->setMinimumHeight(0);
    ribbon_->setMaximumHeight(QWIDGETSIZE_MAX);
    ribbon_->setFixedHeight(std::max(ribbon_->sizeHint().height(), ribbonTabsHeight_ + ribbonScroll_->height() + 8));
}

// Linear search by object name; null when no command has that name.
RibbonCommand* TMF::command(const QString& name) {
    for (RibbonCommand& c : commands_)
        if (c.name == name) return &c;
    return nullptr;
}

QToolButton* TMF::quickButton(const QString& name) const {
    auto it = quick_.find(name);
    return it == quick_.end() ? nullptr : it->second;
}

// isHidden rather than isVisible: this is true before the window is first shown, as long as the
// ribbon was not hidden explicitly.
bool TMF::managementPageVisible() const { return ribbon_->isTabVisible(0) && !ribbon_->isHidden(); }

bool TMF::backstageShown() const { return mainPanel_->currentWidget() == menu_; }

// Recomputes every command's state from scratch in steps: reset, disable all, grant by user, then
// cap by what this build offers; the last pass can only disable, so its order after the grants
// matters.
void TMF::ApplyUserRights() {
    const SessionState& s = session();
    // 1.
    ribbon_->setTabVisible(1, true);
    // "Regulariser" is hidden and disabled until step 3 decides for a logged-in user.
    if (auto* upd = menu_->button("Regulariser")) {
        upd->setVisible(false);
        upd->setEnabled(false);
    }
    // 2. Everything that needs a user is disabled.
    for (RibbonCommand& c : commands_) {
        // Every ribbon button has a positive tag, so each starts disabled, as does each menu
        // action.
        if (c.button && c.tag > 0) c.button->setEnabled(false);
        if (c.action) c.action->setEnabled(false);
    }
    // Hiding "Gestion" also collapses the ribbon.
    setManagementVisible(false);
    quickButton("Options")->setEnabled(false);
    quickButton("ChangeExe")->setEnabled(false);
    for (const char* b : {"ChangeExe", "Users", "ChangePassWord", "FermerSession", "SaveExe", "MonEntreprise"})
        if (auto* w = menu_->button(b)) w->setEnabled(false);
    // 3. A user is logged in.
    if (dm_->Agents.active()) {
        menu_->button("ChangePassWord")->setEnabled(true);
        menu_->button("SaveExe")->setEnabled(true);
        if (auto* upd = menu_->button("Regulariser")) {
            // "Regulariser" is shown only to user 1 and enabled only when backstageAvailable_ also
            // lists it.
            upd->setEnabled(s.currentUser == 1 && backstageAvailable_.count("Regulariser"));
            upd->setVisible(s.currentUser == 1);
        }
        // User 1 gets every command; other users get them from the flags in V.
        if (s.currentUser == 1) {
            quickButton("Options")->setEnabled(true);
            for (const char* b : {"MonEntreprise", "FermerSession", "ChangeExe", "Users"}) menu_->button(b)->setEnabled(true);
            quickButton("ChangeExe")->setEnabled(true);
            for (RibbonCommand& c : commands_) {
                if (c.button) c.button->setEnabled(true);
                if (c.action) c.action->setEnabled(true);
            }
        } else {
            // For other users "MonEntreprise" follows V[2][1].
            menu_->button("MonEntreprise")->setEnabled(s.V[2][1]);
            menu_->button("FermerSession")->setEnabled(true);
            // Other users may change year only when Agents is empty or its EXERCICE field is null.
            const bool freeYear = dm_->Agents.isEmpty() || dm_->Agents["EXERCICE"].isNull();
            menu_->button("ChangeExe")->setEnabled(freeYear);
            quickButton("ChangeExe")->setEnabled(freeYear);
            for (RibbonCommand& c : commands_) {
                if (c.action) {
                    // Menu actions read row 3 whatever their tag: Familles2 and T1 (305) read
                    // V[3][4], Familles1 (310) reads V[3][9].
                    c.action->setEnabled(s.V[3][c.tag - 301]);
                    continue;
                }
                bool on = false;
                // A button's tag picks the row by its hundreds and the column by the rest minus
                // one: Factures (514) reads V[5][13], Produits (309) reads V[3][8], Caisses (401)
                // reads V[4][0].
                if (c.tag > 300 && c.tag < 400) on = s.V[3][c.tag - 301];
                else if (c.tag > 400 && c.tag < 500) on = s.V[4][c.tag - 401];
                else if (c.tag > 500 && c.tag < 600) on = s.V[5][c.tag - 501];
                else if (c.tag > 600 && c.tag < 700) on = s.V[6][c.tag - 601];
                c.button->setEnabled(on);
            }
        }
        // "Gestion" shows only when a user is logged in.
        setManagementVisible(true);
    }
    // Windows not available in this version stay disabled whatever the rights, and say so.
    // A button that only carries a menu for now opens its menu.
    for (RibbonCommand& c : commands_) {
        if (c.open) {
            if (c.button) c.button->setToolTip(QString());
            if (c.action) c.action->setToolTip(c.caption);
            continue;
        }
        if (c.button && c.button->menu()) {
            c.button->setPopupMode(QToolButton::InstantPopup);
            c.button->setToolTip(QString(kNotYetAvailable) + "\nLe menu ouvre les listes qui s'y rattachent.");
            continue;
        }
        if (c.button) {
            c.button->setEnabled(false);
            c.button->setToolTip(kNotYetAvailable);
        }
        if (c.action) {
            c.action->setEnabled(false);
            c.action->setToolTip(kNotYetAvailable);
        }
    }
    // These backstage buttons are disabled when backstageAvailable_ lacks their name, whatever the
    // rights gave; the tooltip says why.
    for (const char* b : {"MonEntreprise", "Users", "ChangeExe", "Regulariser"}) {
        QPushButton* w = menu_->button(b);
        const bool available = backstageAvailable_.count(b);
        if (!available) w->setEnabled(false);
        w->setToolTip(available ? QString() : QString(kNotYetAvailable));
    }
    for (const char* b : {"ChangeExe", "Options"}) {
        const bool available = backstageAvailable_.count(b);
        if (!available) quickButton(b)->setEnabled(false);
        // b is compared as text through std::string, not as a pointer.
        quickButton(b)->setToolTip(available ? QString(b == std::string("ChangeExe") ? "Ouvrir un exercice" : "Options")
                                             : QString(kNotYetAvailable));
    }
    // The quick-access bar and the save menu follow the backstage's "Enregistrer".
    quickButton("QuickSave")->setEnabled(menu_->button("SaveExe")->isEnabled());
    menu_->button("SaveMenuButton")->setEnabled(menu_->button("SaveExe")->isEnabled());
    quickButton("CloseSessionMenu")->setEnabled(menu_->button("FermerSession")->isEnabled());
    updateEditions();
    // 4.
    IconeClick();
    ribbon_->setCurrentIndex(0);
    ribbon_->setTabVisible(1, false);
}

// buildReportMenu and clearReportMenu call this after changing the report menu, so the button
// follows whether it has any action.
void TMF::updateEditions() {
    QToolButton* editions = quickButton("AdvToolBarButton2");
    const bool any = !menu_->reportMenu()->actions().isEmpty();
    editions->setEnabled(any);
    editions->setToolTip(any ? QString("Editions") : QString("Editions\nAucun état n'est disponible pour ce dossier."));
}

void TMF::IconeClick() {
    // The backstage takes the room of the ribbon's commands: the ribbon collapses to its tabs
    // (a click on "Gestion" expands it again).
    collapseRibbon(true);
    mainPanel_->setCurrentWidget(menu_);
    menu_->show();
}

// ---------------------------------------------------------------- navigator bar

void TMF::buildShortCuts() {
    // The caption label takes stretch 1 and ignores its size hint, so it shrinks down to its
    // 60-pixel minimum before any button shrinks.
    auto* h = new QHBoxLayout(shortCuts_);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(0);
    shortCutsCaption_ = new QLabel(shortCuts_);
    QFont f("Segoe UI");
    f.setBold(true);
    shortCutsCaption_->setFont(f);
    // The caption gives way to the buttons on a narrow screen.
    shortCutsCaption_->setMinimumWidth(60);
    shortCutsCaption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(shortCutsCaption_, 1);
    // cmd is both the command handed to navData.ChData and the key of navButtons_; gapBefore adds
    // one pixel before "Rechercher" and "Filtrer".
    struct B {
        int cmd;
        const char *name, *caption, *hint, *icon;
        int gapBefore;
    };
    // The key of "Annuler" is Ctrl+Alt+Z: its hint says so.
    const B buttons[] = {
        {dxFirst, "First", "", "Premier\rRaccourci clavier Ctrl, D", "go-first", 0},
        {dxPrior, "Prior", "", "Précédent\rRaccourci clavier Ctrl, P", "go-previous", 0},
        {dxNext, "Next", "", "Suivant\rRaccourci clavier Ctrl, N", "go-next", 0},
        {dxLast, "Last", "", "Dernier\rRaccourci clavier Ctrl, L", "go-last", 0},
        {dxInsert, "InsertData", "Nouveau", "Raccourci clavier Ctrl, +", "list-add", 0},
        {dxDelete, "DeleteData", "Supprimer", "Raccourci clavier Ctrl, -", "list-remove", 0},
        {dxEdit, "EditData", "Modifier", "", "accessories-text-editor", 0},
        {dxPost, "PostData", "Enregistrer", "Raccourci clavier Ctrl, E", "document-save", 0},
        {dxCancel, "CancelData", "Annuler", "Raccourci clavier Ctrl, Alt, Z", "edit-undo", 0},
        {dxSearch, "zeFind", "Rechercher", "Rechercher\rRaccourci clavier  Ctrl, F", "edit-find", 1},
        {dxFilter, "FilterData", "Filtrer", "Filtrer (F12)", "system-search", 1},
        {dxPrint, "Imprimer", "Imprimer", "F11", "document-print", 0},
    };
    for (const B& b : buttons) {
        if (b.gapBefore) h->addSpacing(b.gapBefore);
        auto* p = new QPushButton(QString::fromUtf8(b.caption), shortCuts_);
        p->setObjectName(b.name);
        p->setToolTip(fromCaption(b.hint));
        p->setIcon(ThemeIcon(b.icon));
        // Caption and hint are kept as properties so fitShortCuts can hide the text and restore it
        // later.
        p->setProperty("caption", QString::fromUtf8(b.caption));
        p->setProperty("hint", fromCaption(b.hint));
        p->setProperty("Tag", b.cmd);
        p->setFocusPolicy(Qt::NoFocus);
        // Each navigator button starts hidden; ButtonSetChanged shows those in the visible set.
        p->setVisible(false);
        p->setEnabled(b.cmd == dxFilter);  // the filter button keeps the state it starts with
        const int cmd = b.cmd;
        // The click passes the button's command to navData, under run so an error shows in the
        // message box.
        connect(p, &QPushButton::clicked, this, [this, cmd] { run([this, cmd] { navData.ChData(cmd); }); });
        navButtons_[cmd] = p;
        h->addWidget(p);
    }
    h->addSpacing(12);
    struct T {
        const char *name, *caption, *hint, *icon;
    };
    // These four are not stored in navButtons_, so ButtonSetChanged leaves them alone; the arrows
    // have no icon and are capped at their text's width plus 24 pixels.
    for (const T& t : {T{"LeftArrow", "◀", "Précédent", ""}, T{"RightArrow", "▶", "Suivant", ""},
                       T{"CloseBtn", "", "Ferme cette fenêtre\rRaccourci clavier - Ctrl, F6", "process-stop"},
                       T{"ToutFermer", "Tout fermer", "Tout fermer", "edit-clear"}}) {
        auto* p = new QPushButton(QString::fromUtf8(t.caption), shortCuts_);
        p->setObjectName(t.name);
        p->setToolTip(fromCaption(t.hint));
        if (*t.icon) p->setIcon(ThemeIcon(t.icon));
        else p->setMaximumWidth(p->fontMetrics().horizontalAdvance(p->text()) + 24);
        p->setProperty("caption", QString::fromUtf8(t.caption));
        p->setProperty("hint", fromCaption(t.hint));
        p->setFocusPolicy(Qt::NoFocus);
        h->addWidget(p);
        const QString n = t.name;
        connect(p, &QPushButton::clicked, this, [this, n] {
            run([this, n] {
                if (n == "LeftArrow") ActiverFenetre(false);
                else if (n == "RightArrow") ActiverFenetre(true);
                else if (n == "CloseBtn") FreeW();
                else if (queryCloseAll() && settleAllTabs(true)) CloseAllWindows();
            });
        });
    }
    // Through this filter fitShortCuts runs on each resize of the bar.
    shortCuts_->installEventFilter(this);
}

// Texts are restored first so the size hints measure the captions; needed starts at the caption
// label's 60-pixel minimum and adds each shown button, and when needed + 40 exceeds the bar's
// width the captions go: a bar of 900 with needed 880 gives 920, so icons only.
void TMF::fitShortCuts() {
    // Captions beside the icons when there is room, the icons alone otherwise (the caption
    // then heads the button's hint).
    auto texts = [this](bool on) {
        for (QPushButton* p : shortCuts_->findChildren<QPushButton*>()) {
            const QString caption = p->property("caption").toString();
            // Buttons with no caption (First to Last, CloseBtn) or no icon (the two arrows) keep
            // their text.
            if (caption.isEmpty() || p->icon().isNull()) continue;
            p->setText(on ? caption : QString());
            const QString hint = p->property("hint").toString();
            // Without texts the caption heads the hint unless the hint already starts with it:
            // "Filtrer (F12)" stays, Nouveau becomes "Nouveau\nRaccourci clavier Ctrl, +", and
            // Modifier, with no hint, shows just "Modifier".
            p->setToolTip(on || hint.startsWith(caption) ? hint : hint.isEmpty() ? caption : caption + "\n" + hint);
        }
    };
    texts(true);
    int needed = 60;
    for (QPushButton* p : shortCuts_->findChildren<QPushButton*>())
        if (!p->isHidden()) needed += p->sizeHint().width();
    if (needed + 40 > shortCuts_->width()) texts(false);
}

QPushButton* TMF::barButton(int cmd) const {
    auto it = navButtons_.find(cmd);
    return it == navButtons_.end() ? nullptr : it->second;
}

void TMF::ButtonSetChanged() {
    // The currency of the company, else the system's; thousands are separated by a blank in
    // every display text.
    std::string currency;
    // Blanks around the company's CURRENCY are trimmed; an empty result falls back to the system
    // locale's symbol.
    if (dm_->Entreprise.active() && !dm_->Entreprise.isEmpty()) currency = Trim(dm_->Entreprise["CURRENCY"].toText());
    if (currency.empty()) currency = QLocale::system().currencySymbol().toStdString();
    session().currencySymbol = currency;
    // vis decides which navigator buttons show, act which are enabled.
    const TzeDBButtonSet vis = navData.VisibleBtns();
    const TzeDBButtonSet act = navData.ActiveButtons();
    for (auto& [cmd, b] : navButtons_) {
        const bool visible = vis.has(cmd);
        b->setVisible(visible);
        if (cmd == dxFilter) continue;  // keeps its enabled state
        // Imprimer is enabled whenever it shows, Supprimer needs to be both visible and active,
        // and the others follow the active set even while hidden.
        if (cmd == dxPrint) b->setEnabled(visible);
        else if (cmd == dxDelete) b->setEnabled(visible && act.has(cmd));
        else b->setEnabled(act.has(cmd));
    }
    // In this file markPendingEdit is called only here, so the tab's " *" mark is refreshed on
    // each change of the button set.
    markPendingEdit();
    fitShortCuts();
}

// ---------------------------------------------------------------- tab host

namespace {

// A window's caption as its tab shows it: an "&" is a character there, not a mnemonic
// ("Caisses & banques").
QString TabText(const QString& caption) {
    // "Caisses & banques" becomes "Caisses && banques", which the tab shows with one "&".
    QString t = caption;
    return t.replace("&", "&&");
}

}  // namespace

// Only the active tab is marked: " *" and an editor icon while its window has a pending edit;
// text, icon and tooltip are set only when the text differs, so repeated calls change nothing.
void TMF::markPendingEdit() {
    if (!active_ || !active_->Fenetre) return;
    const int i = igePanel_->indexOf(active_->page);
    if (i < 0) return;
    const bool editing = active_->Fenetre->pendingEdit();
    const QString text = TabText(active_->Fenetre->caption()) + (editing ? " *" : "");
    if (igePanel_->tabText(i) != text) {
        igePanel_->setTabText(i, text);
        igePanel_->setTabIcon(i, editing ? ThemeIcon("accessories-text-editor") : QIcon());
        igePanel_->setTabToolTip(i, editing ? QString("Enregistrement en cours de modification") : QString());
    }
}

// True when there is nothing to leave or the window settled its edit; the user is asked unless
// quiet_ is set, and an exception from the window is shown by run and counts as not settled, so
// the caller stays.
bool TMF::leaveActiveTab() {
    if (!active_ || !active_->Fenetre) return true;
    bool settled = false;
    TabWindow* w = active_->Fenetre;
    run([&] { settled = w->settlePendingEdit(!quiet_); });
    return settled;
}

// Stops at the first tab whose edit stays unsettled, leaving the earlier ones settled; with
// askUser each such tab is first made current and activated without refresh.
bool TMF::settleAllTabs(bool askUser) {
    std::vector<TzeTabsheet*> all;
    for (auto& t : tabs_) all.push_back(t.get());
    for (TzeTabsheet* t : all) {
        if (!t->Fenetre || !t->Fenetre->pendingEdit()) continue;
        // The user sees the record he is asked about.
        if (askUser && t != active_) {
            inActivation_ = true;
            igePanel_->setCurrentWidget(t->page);
            inActivation_ = false;
            run([&] { activate(t, false); });
        }
        bool settled = false;
        run([&] { settled = t->Fenetre->settlePendingEdit(askUser); });
        if (!settled) return false;
    }
    return true;
}

bool TMF::settlePendingEdits() { return settleAllTabs(!quiet_); }

// Every child and the window take the session font family, but only sizes 8 and 9 are replaced by
// the session size: with session size 10 a 9 pt label becomes 10 pt and a 14 pt title stays 14 pt.
void TMF::PrepareWindow(QWidget* w) {
    // Only a TabWindow's data sets get error handlers; FormShow passes the main window itself,
    // which only gets the fonts.
    if (auto* tw = dynamic_cast<TabWindow*>(w)) AttachErrorHandlers(*dm_, tw->dataSets());
    const SessionState& s = session();
    auto adjust = [&s](QWidget* c) {
        QFont f = c->font();
        f.setFamily(QString::fromStdString(s.fontName));
        const int size = f.pointSize();
        if (size == 8 || size == 9) f.setPointSize(s.fontSize);
        c->setFont(f);
    };
    for (QWidget* c : w->findChildren<QWidget*>()) adjust(c);
    adjust(w);
}

// An open window of the class is brought forward instead of a second one; otherwise make() builds
// it and it is wrapped in a scroll area on a new page, tagged from the session's window counter
// and made active.
TabWindow* TMF::insertWindow(std::type_index cls, const std::function<TabWindow*()>& make, int index) {
    // The record being edited in the active tab is settled before another tab takes over, or
    // nothing opens.
    bool sameTab = false;
    // sameTab is true when the class's tab is the active one; then there is nothing to leave.
    for (auto& t : tabs_)
        if (t->Classe == cls) sameTab = t.get() == active_;
    // Abort is a silent stop: runGuarded shows nothing for it.
    if (!sameTab && !leaveActiveTab()) throw Abort();
    // The window stays disabled for the whole insertion; the Reenable guard enables it again on
    // every return and on an exception.
    setEnabled(false);
    struct Reenable {
        QWidget* w;
        ~Reenable() { w->setEnabled(true); }
    } reenable{this};
    mainPanel_->setCurrentWidget(frames_);
    collapseRibbon(false);
    for (auto& t : tabs_)
        if (t->Classe == cls) {
            inActivation_ = true;
            igePanel_->setCurrentWidget(t->page);
            inActivation_ = false;
            t->ParentW = index;
            activate(t.get(), true);
            return t->Fenetre;
        }
    inActivation_ = true;
    // Reattach clears inActivation_ on any exit, including an exception from make() or the
    // window's setup.
    struct Reattach {
        bool& flag;
        ~Reattach() { flag = false; }
    } reattach{inActivation_};
    auto tab = std::make_unique<TzeTabsheet>();
    tab->Classe = cls;
    // The counter is raised before make(), so the tag and object name use the new value: counter 2
    // becomes 3 and the window is named "P_3".
    ++session().windowCounter;
    // If make() throws, the tabsheet is freed by its unique_ptr and nothing has been added to the
    // panel.
    TabWindow* w = make();
    PrepareWindow(w);
    tab->page = new QWidget;
    auto* l = new QVBoxLayout(tab->page);
    l->setContentsMargins(0, 0, 0, 0);
    // A window taller or wider than the space left scrolls there: it never makes the main
    // window larger than a laptop's screen.
    auto* area = new QScrollArea(tab->page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(w);
    l->addWidget(area);
    tab->WTag = session().windowCounter;
    tab->ParentW = index;
    tab->Fenetre = w;
    w->setObjectName("P_" + QString::number(tab->WTag));
    igePanel_->addTab(tab->page, TabText(w->caption()));
    igePanel_->setCurrentWidget(tab->page);
    TzeTabsheet* t = tab.get();
    tabs_.push_back(std::move(tab));
    active_ = t;
    shortCutsCaption_->setText(QString(9, ' ') + w->caption());
    processEvents();
    SetNavigator(t->Navigator);
    w->show();
    w->setFocus();
    // When the focus lands in a line edit its text is selected, so typing replaces it.
    if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget())) e->selectAll();
    processEvents();
    igePanel_->tabBar()->setVisible(true);
    colourTabs();
    // The opener binds the window's navigator and, for the windows that want it, DoBars.
    SetNavigator(w->navigator());
    if (w->hasDoBars()) {
        // FDoBars is kept in the tabsheet so SetNavigator can run it again on later rebinds; it
        // runs once now with no sender.
        t->FDoBars = [w](QObject* sender) { w->DoBars(sender); };
        if (t->FDoBars) t->FDoBars(nullptr);
    }
    return w;
}

// A null link changes nothing; otherwise the link is stored in the active tabsheet for later
// activations, navData copies its binding, DoBars runs and the button set is refreshed.
void TMF::SetNavigator(TzeDataLink* link) {
    if (!link) return;
    if (active_) active_->Navigator = link;
    navData.bindFrom(*link);
    if (active_ && active_->FDoBars) active_->FDoBars(nullptr);
    ButtonSetChanged();
}

void TMF::colourTabs() {
    QTabBar* bar = igePanel_->tabBar();
    for (int i = 0; i < bar->count(); ++i)
        // The colour of an active window's text: tabs are coloured while the window is
        // disabled (during an activation), and must not look disabled afterwards.
        bar->setTabTextColor(i, i == igePanel_->currentIndex() ? QColor(Qt::darkBlue)
                                                               : palette().color(QPalette::Active, QPalette::WindowText));
    // The selected tab's yellow background is set again on each call.
    igePanel_->setStyleSheet("QTabBar::tab:selected { background: yellow; }");
}

// Callers make the page current first, under inActivation_; this disables the window until the
// end, refreshes the window's data when asked, shows it, and rebinds the navigator stored in the
// tabsheet.
void TMF::activate(TzeTabsheet* t, bool refresh) {
    setEnabled(false);
    struct Reenable {
        QWidget* w;
        ~Reenable() { w->setEnabled(true); }
    } reenable{this};
    colourTabs();
    active_ = t;
    if (refresh) {
        try {
            // A failed refresh is swallowed so the window is still shown and bound.
            t->Fenetre->activationRefresh();
        } catch (const std::exception&) {
        }
    }
    processEvents();
    t->Fenetre->show();
    shortCutsCaption_->setText(QString(9, ' ') + t->Fenetre->caption());
    processEvents();
    SetNavigator(t->Navigator);
    t->Fenetre->setFocus();
}

// Leaves the active tab (Abort when the user stays), moves the class's tab to the end, resets its
// text, which drops a " *" mark until markPendingEdit sets it again, and activates it with
// refresh; false when none is open.
bool TMF::FindW(std::type_index cls) {
    for (auto& t : tabs_)
        if (t->Classe == cls) {
            if (t.get() != active_ && !leaveActiveTab()) throw Abort();
            inActivation_ = true;
            igePanel_->setCurrentWidget(t->page);
            inActivation_ = false;
            igePanel_->setTabText(igePanel_->indexOf(t->page), TabText(t->Fenetre->caption()));
            igePanel_->tabBar()->moveTab(igePanel_->indexOf(t->page), igePanel_->count() - 1);
            activate(t.get(), true);
            return true;
        }
    return false;
}

// Steps through the tabs by position and wraps: with three tabs, forward from index 2 goes to 0
// and back from 0 goes to 2; nothing happens with one tab or when the user stays in the current
// edit.
void TMF::ActiverFenetre(bool forward) {
    const int n = igePanel_->count();
    if (n <= 1) return;
    if (!leaveActiveTab()) return;
    int i = igePanel_->currentIndex() + (forward ? 1 : -1);
    if (i < 0) i = n - 1;
    if (i >= n) i = 0;
    QWidget* page = igePanel_->widget(i);
    for (auto& t : tabs_)
        if (t->page == page) {
            inActivation_ = true;
            igePanel_->setCurrentIndex(i);
            inActivation_ = false;
            activate(t.get(), true);
            return;
        }
}

// Each step's errors are swallowed so a failure does not keep the tab: FormClose, then the
// navigator link loses its data source and callbacks, every data set is closed and the window
// closed.
void TMF::freeTab(TzeTabsheet* t) {
    if (TabWindow* w = t->Fenetre) {
        try {
            w->FormClose();
        } catch (...) {
        }
        if (TzeDataLink* link = w->navigator()) {
            link->SetDataSource(nullptr);
            link->OnScroll = nullptr;
            link->PostDelete = nullptr;
        }
        for (DataSet* d : w->dataSets()) {
            try {
                d->close();
            } catch (...) {
            }
        }
        w->close();
    }
    inActivation_ = true;
    const int i = igePanel_->indexOf(t->page);
    if (i >= 0) igePanel_->removeTab(i);
    inActivation_ = false;
    // Deleting the page also deletes the window, which the scroll area owns; erasing the
    // unique_ptr then frees the tabsheet, so t must not be used afterwards.
    delete t->page;
    tabs_.erase(std::remove_if(tabs_.begin(), tabs_.end(), [t](auto& p) { return p.get() == t; }), tabs_.end());
}

// The windows are asked from the newest tab to the oldest; the first that refuses is brought
// forward, without refresh, and the answer is false.
bool TMF::queryCloseAll() {
    for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) {
        TzeTabsheet* t = it->get();
        if (!t->Fenetre || t->Fenetre->queryClose()) continue;
        if (t != active_) {
            inActivation_ = true;
            igePanel_->setCurrentWidget(t->page);
            inActivation_ = false;
            activate(t, false);
        }
        return false;
    }
    return true;
}

void TMF::FreeW() {
    if (!active_) return;
    // The window's own question about its pending changes, then a record being edited is
    // posted or dropped first, or the window stays.
    if (active_->Fenetre && !active_->Fenetre->queryClose()) return;
    if (!leaveActiveTab()) return;
    // The navigator is unbound and its bar refreshed before the tab is freed; active_ is cleared
    // so nothing during the freeing touches the closing tabsheet.
    navData.clear();
    ButtonSetChanged();
    TzeTabsheet* closing = active_;
    active_ = nullptr;
    // The previous page takes over.
    const int n = igePanel_->count(), i = igePanel_->indexOf(closing->page);
    // The page to the left takes over, or the last page when the first closes: with pages A, B, C,
    // closing A gives C and closing B gives A.
    QWidget* prev = n > 1 ? igePanel_->widget(i > 0 ? i - 1 : n - 1) : nullptr;
    freeTab(closing);
    if (tabs_.empty()) {
        // With no tab left the backstage is shown.
        mainPanel_->setCurrentWidget(menu_);
        shortCutsCaption_->clear();
        return;
    }
    inActivation_ = true;
    if (prev) igePanel_->setCurrentWidget(prev);
    else if (igePanel_->currentIndex() < 0) igePanel_->setCurrentIndex(0);
    inActivation_ = false;
    QWidget* page = igePanel_->currentWidget();
    for (auto& t : tabs_)
        if (t->page == page) activate(t.get(), true);
}

// No questions are asked here: the tabs are freed newest first; "Tout fermer" asks before calling
// it, the destructor does not.
void TMF::CloseAllWindows() {
    navData.clear();
    ButtonSetChanged();
    while (!tabs_.empty()) freeTab(tabs_.back().get());
    active_ = nullptr;
    shortCutsCaption_->clear();
    mainPanel_->setCurrentWidget(menu_);
}

// ---------------------------------------------------------------- keys

bool TMF::eventFilter(QObject* o, QEvent* e) {
    // fitting_ stops re-entry: the fitting resizes widgets, which can send new Resize events here
    // while it runs.
    if (e->type() == QEvent::Resize && !fitting_) {
        fitting_ = true;
        // A collapsed ribbon is not fitted; collapseRibbon(false) fits it when it expands.
        if (o == ribbon_ && !ribbonCollapsed_) fitRibbon();
        else if (o == shortCuts_) fitShortCuts();
        fitting_ = false;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(o);
        // A key is looked at once, where it arrives: at the control that has the focus (not
        // again as it goes up to its parents, unhandled).
        QWidget* focus = w ? w->window()->focusWidget() : nullptr;
        // Keys count only in this window while it is enabled; activate and insertWindow disable
        // it, so keys pressed during a switch are ignored.
        if (w && w->window() == this && isEnabled() && (!focus || focus == w)) {
            auto* k = static_cast<QKeyEvent*>(e);
            bool swallowed = false;
            // A command that failed was handled too: passed on, the key would reach this filter
            // again for every parent of the control and run the command again each time.
            const bool ran = runGuarded([&] { swallowed = FormKeyDown(w, k->key(), k->modifiers()); }, this);
            if (swallowed || !ran) return true;
        }
    }
    if (e->type() == QEvent::KeyRelease && active_ && active_->Fenetre) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && active_->Fenetre->isAncestorOf(w)) {
            TabWindow* win = active_->Fenetre;
            auto* k = static_cast<QKeyEvent*>(e);
            // The key release goes to the active window's keyUp when it happens inside that
            // window.
            run([win, k] { win->keyUp(k); });
        }
    }
    return QMainWindow::eventFilter(o, e);
}

// navData's own keys come first, and only while it has a data set; then Ctrl+F6, Ctrl+R and Enter.
// True means the key was used.
bool TMF::FormKeyDown(QWidget* focus, int key, Qt::KeyboardModifiers mods) {
    if (navData.dataSet() && navData.LaTouche(key, mods)) return true;
    // Only Ctrl, Alt and Shift are compared, so a key from the keypad still matches.
    const Qt::KeyboardModifiers m = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    if (key == Qt::Key_F6 && m == Qt::ControlModifier && active_) {
        // The mouse pointer is moved onto the close button before the window closes.
        if (QPushButton* close = findChild<QPushButton*>("CloseBtn"))
            QCursor::setPos(close->mapToGlobal(close->rect().center()));
        FreeW();
        return true;
    }
    // Ctrl+R opens both regClt and regFr when each is enabled, visible and has a callback; their
    // errors are dropped, not shown, and the key counts as used even when neither opens.
    if (key == Qt::Key_R && m == Qt::ControlModifier) {
        for (const char* n : {"regClt", "regFr"}) {
            RibbonCommand* c = command(n);
            if (c && c->button && c->button->isEnabled() && c->button->isVisibleTo(this) && c->open) {
                try {
                    c->open(0);
                } catch (...) {
                }
            }
        }
        return true;
    }
    // Enter moves to the next control like Tab, except in the controls below that need the key
    // themselves.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (!focus) return false;
        const bool altOrCtrl = mods & (Qt::AltModifier | Qt::ControlModifier);
        if (qobject_cast<QTextEdit*>(focus) && !altOrCtrl) return false;
        // A "Tag" of 1000 or an "ownKeys" property lets a control keep Enter.
        if (focus->property("Tag").toInt() == 1000) return false;
        if (focus->property("ownKeys").toBool()) return false;
        if (qobject_cast<QPushButton*>(focus) || qobject_cast<QAbstractButton*>(focus)) return false;
        if (auto* cb = qobject_cast<QComboBox*>(focus); cb && cb->view()->isVisible()) return false;
        if (focus->property("dropDownOpen").toBool()) return false;
        if (qobject_cast<QAbstractItemView*>(focus)) return false;
        // The editor of a grid cell: Enter writes the cell.
        if (QWidget* viewport = focus->parentWidget();
            viewport && qobject_cast<QAbstractItemView*>(viewport->parentWidget()))
            return false;
        try {
            focusNextChild();
        } catch (...) {
        }
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- start and quit

void TMF::FormShow() {
    // Called once after the window exists; the session font defaults to Tahoma 8 and takes the
    // system's general font when it has a family, then is applied to every existing child before
    // the ribbon is refitted for it.
    AttachErrorHandlers(*dm_, dm_->components());
    mainPanel_->setCurrentWidget(menu_);
    SessionState& s = session();
    s.fontName = "Tahoma";
    s.fontSize = 8;
    const QFont sys = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!sys.family().isEmpty()) {
        s.fontName = sys.family().toStdString();
        if (sys.pointSize() > 0) s.fontSize = sys.pointSize();
    }
    PrepareWindow(this);
    fitRibbon();  // with the fonts the window now has
    prepareText(nullptr);
    const std::string blank = " ";
    // The second call sets the header again, so after start it holds the blank line.
    prepareText(&blank);
    // The uncompressed template beside the program is packed for the new-folder wizard.
    const QString templ = QString::fromStdString(s.programDir) + "N3Z.N3E";
    // The packing shows the progress window, and each callback processes events so the window
    // keeps painting.
    if (QFile::exists(templ)) {
        showProgress();
        run([&] { SaveFile(templ.toStdString(), s.programDir + "N3Z.PZip", [this](int) { processEvents(); }); });
        closeProgress();
    }
    active_ = nullptr;
    ButtonSetChanged();
    ApplyUserRights();
    registerFileType();
    // The last folder location is read and made current; when it names a folder, dm_->TestMe runs
    // after the window is maximised.
    const FolderLocation loc = folders::readLocation();
    folders::setCurrentLocation(loc);
    showMaximized();
    if (!loc.dossier.isEmpty()) run([this] { dm_->TestMe(); });
}

void TMF::registerFileType() {
    // The desktop's way: a shared-mime-info type and a desktop entry in the user's data
    // folder.  Failures are ignored.
    try {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty()) return;
        QDir().mkpath(data + "/mime/packages");
        QFile mime(data + "/mime/packages/zelva-navette.xml");
        // Both files are truncated and rewritten on each start; a file that cannot be opened is
        // skipped.
        if (mime.open(QIODevice::WriteOnly | QIODevice::Truncate))
            mime.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"application/x-n3z-file\">\n"
                       "    <comment>Dossier compressé zelva, Navette</comment>\n"
                       "    <glob pattern=\"*.N3Z\"/>\n"
                       "  </mime-type>\n"
                       "</mime-info>\n");
        QDir().mkpath(data + "/applications");
        QFile desktop(data + "/applications/zelva-navette.desktop");
        if (desktop.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QString entry = "[Desktop Entry]\nType=Application\nName=zelva, Navette\nExec=\"" +
                            QCoreApplication::applicationFilePath() +
                            "\"\nMimeType=application/x-n3z-file;\nTerminal=false\nCategories=Office;\n";
            desktop.write(entry.toUtf8());
        }
    } catch (...) {
    }
}

// Each question of this window goes through here; askOverride, when set, answers instead of the
// message box and is not given the type.
int TMF::ask(const QString& text, MsgType type, unsigned buttons) {
    if (askOverride) return askOverride(text, buttons);
    return MessageBox(text, type, buttons, this);
}

// Unless quiet_, each window may refuse first; with a session open, a user other than 1 whose
// V[1][27] is set is asked whether to quit, and anyone else is offered a local copy with Yes, No
// and Cancel.
void TMF::closeEvent(QCloseEvent* e) {
    const SessionState& s = session();
    if (!quiet_ && !queryCloseAll()) {
        e->ignore();
        return;
    }
    if (s.sessionOpen && !quiet_) {
        if (s.currentUser != 1 && s.V[1][27]) {
            if (ask("Désirez vous quitter zelva, Navette ?", MsgType::Confirmation, mbYes | mbNo) != mrYes) {
                e->ignore();
                return;
            }
        } else {
            const int r = ask("Désirez vous faire une copie locale de votre travail?", MsgType::Confirmation,
                              mbYes | mbNo | mbCancel);
            if (r == mrCancel) {
                e->ignore();
                return;
            }
            // A copy that could not be made keeps the program open: the user asked for it.
            if (r == mrYes && !runGuarded([this] { LocalCopy(); }, static_cast<Ui&>(*this))) {
                e->ignore();
                return;
            }
        }
    }
    // A record being edited is settled while closing the session; staying keeps it all open.
    if (!runGuarded([this] { dm_->CloseTables(); }, static_cast<Ui&>(*this)) && session().sessionOpen) {
        e->ignore();
        return;
    }
    e->accept();
}

// The Documents folder when it exists, else home, with "zelva/Navette" below it.
QString TMF::localCopyDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty() || !QDir(base).exists()) base = QDir::homePath();
    return QDir(base).filePath("zelva/Navette");
}

// The copy is named from the folder name and the current time, with ".N3Z"; each failure becomes a
// DbMessage carrying the reason for the caller's guard to show, and on success the path is
// reported through ask and returned.
QString TMF::LocalCopy() {
    const SessionState& s = session();
    const QString dir = localCopyDirectory();
    if (!QDir().mkpath(dir))
        throw DbMessage("La copie locale n'a pas pu être faite : impossible de créer le répertoire \"" +
                        dir.toStdString() + "\".");
    const QString file =
        QDir(dir).filePath(QString::fromStdString(ProposedArchiveName(s.folderName, Timestamp::now())) + ".N3Z");
    bool saved = false;
    try {
        saved = menu_->Enregistre(file);
    } catch (const std::exception& ex) {
        throw DbMessage(std::string("La copie locale n'a pas pu être faite.\r") + ex.what());
    }
    if (!saved) throw DbMessage("La copie locale n'a pas pu être faite dans \"" + file.toStdString() + "\".");
    ask("Copie locale de votre travail enregistrée dans :\r" + file, MsgType::Information, mbOK);
    return file;
}

void TMF::terminate() {
    // The end asked by the system: the session closes as "&Quitter" closes it, without the
    // questions (a record being edited is dropped).
    quiet_ = true;
    run([this] { dm_->CloseTables(); });
    close();
    qApp->quit();
}

void TMF::AppException(const std::exception& e) { ShowException(e, this); }

// ---------------------------------------------------------------- SessionHost

int TMF::messageBox(const std::string& message, MsgType type, unsigned buttons) {
    return ask(QString::fromStdString(message), type, buttons);
}

bool TMF::inputBox(const std::string& prompt, std::string& text) {
    QString t = QString::fromStdString(text);
    // On Cancel text keeps its value.
    if (!InputBox(QString::fromStdString(prompt), t, this)) return false;
    text = t.toStdString();
    return true;
}

void TMF::processEvents() { QCoreApplication::processEvents(); }

// User input is excluded, so a click cannot start another command while the data layer repaints.
void TMF::repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void TMF::queryRefused(const std::string& sql, const std::string&) { ShowRefusedQuery(*this, sql); }

// Made on first use as this window's child; its hook disables the navigator bar while it shows,
// and progressText and closeProgress do nothing before that first use.
void TMF::showProgress() {
    if (!progress_) {
        progress_ = new TOperations(this);
        progress_->setNavigatorHook([this](bool enabled) { shortCuts_->setEnabled(enabled); });
    }
    progress_->show();
}

void TMF::progressText(const std::string& bold, const std::string& plain) {
    if (progress_) progress_->Ecrire(QString::fromStdString(bold), QString::fromStdString(plain));
}

void TMF::closeProgress() {
    if (progress_) progress_->hide();
}

void TMF::showLogin(TDM& dm) {
    // loginOverride, when set, replaces the call to ShowLogin.
    if (loginOverride) loginOverride(dm);
    else ShowLogin(dm, this);
}

// With a text, a blank paragraph and the text in black; without, the company's label, extension
// and place when Entreprise is open with a row, else an empty header; each value is HTML-escaped
// so "<" shows as a character.
void TMF::prepareText(const std::string* text) {
    QString html;
    if (text) {
        html = "<p>&nbsp;</p><p style='color:black'>" + QString::fromStdString(*text).toHtmlEscaped() + "</p>";
    } else if (dm_->Entreprise.active() && !dm_->Entreprise.isEmpty()) {
        html = "<p style='color:navy; font-size:14pt'>" + QString::fromStdString(dm_->Entreprise["LABEL"].toText()).toHtmlEscaped() + "</p>";
        const QString ext = QString::fromStdString(dm_->Entreprise["EXTENSION"].toText());
        const QString place = QString::fromStdString(dm_->Entreprise["PLACE"].toText());
        if (!ext.isEmpty()) html += "<p style='color:grey'><b>" + ext.toHtmlEscaped() + "</b></p>";
        if (!place.isEmpty()) html += "<p style='color:black'><b>" + place.toHtmlEscaped() + "</b></p>";
    }
    menu_->header()->setText(html);
}

void TMF::setFolderCaption(const std::string& t) {
    // The caption lives on the quick button; the status bar and title are rebuilt from it.
    quickButton("FolderOpen")->setText(QString::fromStdString(t));
    showSessionInStatusBar();
}

void TMF::setFiscalYearCaption(const std::string& t) {
    quickButton("ChangeExe")->setText(QString::fromStdString(t));
    showSessionInStatusBar();
}

void TMF::setUserCaption(const std::string& t) {
    quickButton("ChangeUserID")->setText(QString::fromStdString(t));
    showSessionInStatusBar();
}

void TMF::offerGivingUp(bool on) {
    if (progress_) progress_->offerGivingUp(on);
}

// False while no progress window exists.
bool TMF::gaveUp() { return progress_ && progress_->gaveUp(); }

void TMF::showUpdateCommand(bool on) {
    if (auto* b = menu_->button("Regulariser")) {
        // Visibility follows on, but enabling also needs backstageAvailable_ to list
        // "Regulariser".
        b->setEnabled(on && backstageAvailable_.count("Regulariser"));
        b->setVisible(on);
    }
}

void TMF::enableFavourites(bool on) {
    menu_->addFavourite()->setEnabled(on);
    menu_->removeFavourite()->setEnabled(on);
}

void TMF::enableOpenFiscalYear(bool on) {
    // Capped by backstageAvailable_, as in ApplyUserRights.
    on = on && backstageAvailable_.count("ChangeExe");
    menu_->button("ChangeExe")->setEnabled(on);
    quickButton("ChangeExe")->setEnabled(on);
}

void TMF::hideManagementPage() { setManagementVisible(false); }

void TMF::setManagementVisible(bool on) {
    ribbon_->setTabVisible(0, on);
    // The ribbon keeps its row (its tabs) with or without a folder, so that nothing below it
    // moves when a folder opens or closes; without "Gestion" it has nothing to expand.
    if (!on) collapseRibbon(true);
}

void TMF::collapseRibbon(bool collapsed) {
    // Without "Gestion" there is nothing to expand, so the ribbon stays collapsed.
    if (!ribbon_->isTabVisible(0)) collapsed = true;
    ribbonCollapsed_ = collapsed;
    ribbonScroll_->setVisible(!collapsed);
    // Fitted only when expanding, since the scroll area is hidden while collapsed.
    if (!collapsed) fitRibbon();
    updateRibbonHeight();
}

void TMF::showFirstBackstagePage() {
    IconeClick();
    menu_->showFirstPage();
}

// The catalogue is built from dir with the permissions, user 1 passing true; each entry's callback
// empties Imprimante, writes one row with the file and its rights, refreshes Entreprise, then
// opens TAllReports.
void TMF::buildReportMenu(const std::string& dir, const std::string& permissions) {
    CatalogueNode tree;
    BuildCatalogueMenu("", dir, tree, permissions, session().currentUser == 1);
    FillReportMenu(menu_->reportMenu(), tree, [this](const std::string& file, const std::string& rights) {
        run([this, file, rights] {
            // The entry chosen and its rights, then the catalogue window.
            TDM& d = *dm_;
            if (!d.Imprimante.active()) d.Imprimante.open();
            // Rows are removed one by one from the first until the table is empty.
            while (!d.Imprimante.isEmpty()) {
                d.Imprimante.first();
                d.Imprimante.remove();
            }
            d.Imprimante.appendRow({Value(file), Value(rights)});
            d.RefreshQuery(d.Entreprise);
            InsertW<TAllReports>(0);
        });
    });
    updateEditions();
}

void TMF::clearReportMenu() {
    for (QAction* a : menu_->reportMenu()->actions())
        if (a->property("Tag").toInt() != -1) {
            menu_->reportMenu()->removeAction(a);
            a->deleteLater();
        }
    updateEditions();
}

void TMF::showStatusMessage(const std::string& text) { statusBar()->showMessage(QString::fromStdString(text)); }

// The page is made once as a child of menu_ and kept in passwordPage_; its showFirstBackstagePage
// signal brings back the backstage's first page.
void TMF::showPasswordPage() {
    auto* page = static_cast<TChangePassWordF*>(passwordPage_);
    if (!page) {
        page = new TChangePassWordF(*dm_, menu_);
        passwordPage_ = page;
        connect(page, &TChangePassWordF::showFirstBackstagePage, this, [this] { menu_->showFirstPage(); });
    }
    // Asked again while it is current, the page only takes the focus, without FormShow.
    if (menu_->currentPage() == page) {
        page->setFocus();
        return;
    }
    menu_->showPage(page);
    page->FormShow();
}

}  // namespace nav
