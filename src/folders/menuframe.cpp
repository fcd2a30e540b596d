/*
 * Builds the backstage: a fixed header, a scrolling column of command buttons and a stack of pages
 * on the right. Most button handlers run their command through FolderHost::run, so the DbMessage
 * and runtime_error thrown by the commands below reach the host rather than the slot. Saves go
 * through SaveFile on the data module's connection. Restores go through FolderRestore, which reads
 * the whole archive before CloseTables and install change anything. The file and directory
 * choosers are std::function members set here.
 */
#include "folders/menuframe.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

#include "data/errors.h"
#include "folders/archive.h"
#include "folders/correctfrm.h"
#include "folders/fileswindow.h"
#include "folders/folders.h"
#include "folders/newexo.h"
#include "data/dm.h"
#include "folders/folderhost.h"

namespace nav {

TMenuFrame::TMenuFrame(FolderHost& mf, QWidget* parent) : QWidget(parent), mf_(mf) {
    setObjectName("TMenuFrame");
    auto* outer = new QVBoxLayout(this);
    header_ = new QLabel(this);
    header_->setObjectName("ClientHeader");
    header_->setTextFormat(Qt::RichText);
    // The header keeps its height whatever it shows, so the buttons below never move.
    header_->setFixedHeight(72);
    header_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header_->setContentsMargins(12, 0, 12, 0);
    outer->addWidget(header_);
    auto* row = new QHBoxLayout;
    outer->addLayout(row, 1);
    // The commands in one column, which scrolls on a low screen.
    auto* commandsArea = new QScrollArea(this);
    commandsArea->setObjectName("CommandsArea");
    commandsArea->setFrameShape(QFrame::NoFrame);
    commandsArea->setWidgetResizable(true);
    commandsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    commandsHolder_ = new QWidget(commandsArea);
    commandsHolder_->setObjectName("Commands");
    auto* column = new QVBoxLayout(commandsHolder_);
    column->setSpacing(3);
    commandsArea->setWidget(commandsHolder_);
    // 204 is the buttons' fixed width, plus 9 on each side and the width of a vertical scroll bar,
    // so the bar never covers the buttons.
    commandsArea->setFixedWidth(204 + 2 * 9 + commandsArea->verticalScrollBar()->sizeHint().width());
    commandsArea->setMinimumHeight(120);
    row->addWidget(commandsArea);

    // "&Ouvrir" keeps the key O; the fiscal years take X.
    auto* newFolder = addButton("NewFolder", "&Nouveau dossier", "folder-new");
    auto* open = addButton("OpenFolder", "&Ouvrir", "document-open");
    auto* save = addButton("SaveExe", "Enregistrer", "document-save");
    auto* restore = addButton("RestoreExe", "Restaurer un dossier", "folder-open");
    auto* changeExe = addButton("ChangeExe", "Ouvrir un e&xercice", "x-office-calendar");
    auto* fermer = addButton("FermerSession", "&Fermer", "system-log-out");
    auto* entreprise = addButton("MonEntreprise", "Identifiez votre\nentreprise", "go-home");
    auto* users = addButton("Users", "Utilisateurs", "system-users");
    auto* pw = addButton("ChangePassWord", "Mot de passe", "system-lock-screen");
    auto* upd = addButton("Regulariser", "&Mettre à jour ...", "system-software-update");
    auto* quitter = addButton("Quitter", "&Quitter", "system-shutdown");
    // "Enregistrer sur ..." and "Favoris" are not in this list; they are inserted into the column
    // later at their own positions.
    for (QPushButton* b : {newFolder, open, save, restore, changeExe, fermer, entreprise, users, pw, upd, quitter})
        column->addWidget(b);
    // Shown for the administrator only: its place is kept, so nothing below it moves.
    QSizePolicy keep = upd->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    upd->setSizePolicy(keep);
    column->addStretch(1);
    (void)changeExe, (void)entreprise, (void)users;

    favoris_ = new QMenu("Favoris", this);
    addFav_ = new QAction("Ajouter aux favoris", this);
    removeFav_ = new QAction("Supprimer de la liste des favoris", this);
    addFav_->setEnabled(false);
    removeFav_->setEnabled(false);
    // The menu is built once now and again each time it is about to show, so aliases added or
    // removed since then appear.
    rebuildFavourites();
    connect(favoris_, &QMenu::aboutToShow, this, &TMenuFrame::rebuildFavourites);
    connect(addFav_, &QAction::triggered, this, [this] { mf_.run([this] { AddToFavourites(); }); });
    connect(removeFav_, &QAction::triggered, this, [this] { mf_.run([this] { RemoveFromFavourites(); }); });
    saveMenu_ = new QMenu(this);
    QAction* specific = saveMenu_->addAction("Enregistrer dans un emplacement spécifique");
    // Tag 100 marks this fixed entry, the only one RebuildSaveMenu and SaveToDrive keep when they
    // drop the drive entries.
    specific->setProperty("Tag", 100);
    connect(specific, &QAction::triggered, this, [this] { mf_.run([this] { SaveWithDialog(); }); });
    // Rebuilding also runs under run, because RebuildSaveMenu throws when no session is open.
    connect(saveMenu_, &QMenu::aboutToShow, this, [this] { mf_.run([this] { RebuildSaveMenu(); }); });
    // A click on "Enregistrer" saves with the dialog; its menu hangs on the button beside it.
    connect(save, &QPushButton::clicked, this, [this] { mf_.run([this] { SaveWithDialog(); }); });
    auto* saveTo = addButton("SaveMenuButton", "Enregistrer sur ...", "drive-removable-media");
    saveTo->setMenu(saveMenu_);
    // Inserted right after "Enregistrer" because the column is already filled.
    column->insertWidget(column->indexOf(save) + 1, saveTo);
    connect(restore, &QPushButton::clicked, this, [this] { mf_.run([this] { RestoreFolder(); }); });
    // The dialog asks before overwriting, adds N3Z to a name with no suffix, and returns an empty
    // string on cancel.
    chooseSaveFile = [this](const QString& proposed) {
        QFileDialog d(this, "Enregistrer le dossier sous", proposed, "zelva, Navette (*.N3Z)");
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix("N3Z");
        d.setOption(QFileDialog::DontConfirmOverwrite, false);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    chooseArchive = [this] {
        return QFileDialog::getOpenFileName(this, "Restaurer un dossier", QString(), "zelva, Navette (*.N3Z)");
    };
    // start is the directory the picker opens in; RestoreFolder passes the current location's
    // directory.
    chooseDirectory = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, "Sélectionnez le répertoire où sera extrait votre dossier compréssé",
                                                 start);
    };
    reportMenu_ = new QMenu("Editions", this);

    connect(newFolder, &QPushButton::clicked, this, [this] { mf_.run([this] { NewFolderWizard(); }); });
    // "&Fermer" closes the data module's tables through run. "&Quitter" closes the top-level
    // window without going through run.
    connect(fermer, &QPushButton::clicked, this, [this] { mf_.run([this] { mf_.dm().CloseTables(); }); });
    connect(quitter, &QPushButton::clicked, this, [this] { window()->close(); });
    connect(pw, &QPushButton::clicked, this, [this] { mf_.run([this] { mf_.showPasswordPage(); }); });
    connect(upd, &QPushButton::clicked, this, [this] { mf_.run([this] { RepairFolder(mf_, this); }); });
    // A click on "&Ouvrir" opens the chooser; the favourites menu hangs on the button beside it.
    connect(open, &QPushButton::clicked, this, [this] { mf_.run([this] { OpenFolderDialog(); }); });
    auto* favButton = addButton("Favoris", "Favoris", "emblem-favorite");
    favButton->setMenu(favoris_);
    // Index 2 gives the order: Nouveau dossier, Ouvrir, Favoris, Enregistrer, Enregistrer sur ...,
    // Restaurer.
    column->insertWidget(2, favButton);

    pages_ = new QStackedWidget(this);
    row->addWidget(pages_, 1);
    firstPage_ = new QWidget(pages_);
    auto* fl = new QVBoxLayout(firstPage_);
    auto* about = new QLabel(
        "<h2>zelva, Navette</h2><p>Gestion commerciale du transit et de la douane : répertoires, bons de débours et "
        "de charges, factures et avoirs, règlements, caisses et banques.</p>",
        firstPage_);
    about->setWordWrap(true);
    fl->addWidget(about);
    fl->addStretch(1);
    pages_->addWidget(firstPage_);
}

QPushButton* TMenuFrame::addButton(const QString& name, const QString& caption, const char* icon) {
    // One look for every command of the column: a button with its picture and its caption,
    // all of the same size.
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(204, 34);
    b->setStyleSheet("text-align: left; padding-left: 8px;");
    // Kept in buttons_ under its object name.
    buttons_.insert(name, b);
    return b;
}

void TMenuFrame::showFirstPage() { pages_->setCurrentWidget(firstPage_); }

void TMenuFrame::showPage(QWidget* page) {
    // A page joins the stack the first time it is shown; later calls only switch to it.
    if (pages_->indexOf(page) < 0) pages_->addWidget(page);
    pages_->setCurrentWidget(page);
}

QWidget* TMenuFrame::currentPage() const { return pages_->currentWidget(); }

void TMenuFrame::rebuildFavourites() {
    // clear deletes the alias actions the menu owns. addFav_ and removeFav_ belong to the frame,
    // so they survive and are added back first.
    favoris_->clear();
    favoris_->addAction(addFav_);
    favoris_->addAction(removeFav_);
    favoris_->addSeparator();
    for (const QString& alias : folders::favourites()) {
        QAction* a = favoris_->addAction(alias);
        // alias is captured by value, so each action keeps its own name after the loop ends.
        connect(a, &QAction::triggered, this, [this, alias] { mf_.run([this, alias] { OpenFavourite(alias); }); });
    }
}

void TMenuFrame::OpenFolderDialog() {
    // exec is modal and returns once the chooser has opened a folder or was cancelled; the opening
    // happens inside it.
    TFilesWindow w(mf_.dm(), this);
    w.exec();
}

void TMenuFrame::NewFolderWizard() {
    TNewEXO w(mf_, this);
    w.exec();
}

void TMenuFrame::AddToFavourites() {
    std::string alias;
    // A cancelled box returns with no change. An answer of only spaces trims to empty and is
    // refused with a runtime_error.
    if (!mf_.inputBox("Vous avez choisi d'ajouter ce dossier aux favoris\rDésigner un nom pour ce dossier", alias)) return;
    const QString a = QString::fromStdString(alias).trimmed();
    if (a.isEmpty()) throw std::runtime_error("L'opération d'attribution d'alias a été annulée par le logiciel");
    // Stored under the trimmed alias with the current Pth and Dossier; an existing alias of that
    // name is replaced.
    folders::addFavourite(a, folders::currentLocation());
}

// Removes every alias pointing at the current folder, compared without case; the count is not
// used.
void TMenuFrame::RemoveFromFavourites() { folders::removeFavouritesOf(folders::currentLocation()); }

void TMenuFrame::OpenFavourite(const QString& alias) {
    const FolderLocation f = folders::favourite(alias);
    // Opens the folder like a pick in the chooser, with the stored server and no chooser to close.
    folders::openChosenFolder(mf_.dm(), f.file(), f.server);
}

namespace {
QString stamp() {
    return QString::fromStdString(ProposedArchiveName(session().folderName, Timestamp::now()));
}
}  // namespace

bool TMenuFrame::Enregistre(const QString& toWhere) {
    // The progress window is closed on both paths: the catch closes it and rethrows, the normal
    // path closes it after SaveFile. The callback only pumps events so the window keeps
    // repainting. The result is SaveFile's.
    mf_.showProgress();
    mf_.progressText("Phase d'enregistrement", toWhere.toStdString());
    const SessionState& s = session();
    bool ok = false;
    try {
        // Read under the engine's backup lock, taken through the session's connection.
        TDM& dm = mf_.dm();
        // connect comes before dm.CCE() is passed to SaveFile.
        dm.connect();
        ok = SaveFile(s.folderPath + s.folderName + s.folderExtension, toWhere.toStdString(),
                      [this](int) { mf_.processEvents(); }, &dm.CCE());
    } catch (...) {
        mf_.closeProgress();
        throw;
    }
    mf_.closeProgress();
    return ok;
}

void TMenuFrame::SaveWithDialog() {
    const SessionState& s = session();
    // User 1 may always save; any other user is refused while V[1][27] is set.
    if (s.currentUser != 1 && s.V[1][27]) throw DbMessage("Vous n'êtes pas autorisé à faire cette sauvegarde");
    if (!s.sessionOpen) throw DbMessage("Le dossier que vous essayez d'enregistrer est corrompu");
    // The proposed name is the folder's directory plus stamp() plus ".N3Z". A cancelled dialog
    // returns with nothing done.
    QString file = chooseSaveFile(QString::fromStdString(s.folderPath) + stamp() + ".N3Z");
    if (file.isEmpty()) return;
    // A name typed without an extension gets one, so "copie" becomes "copie.N3Z".
    if (QFileInfo(file).suffix().isEmpty()) file += ".N3Z";
    // Nothing is said of a save that worked; one that failed must not pass for done.
    if (!Enregistre(file)) throw DbMessage("Echec de sauvegarde");
}

void TMenuFrame::RebuildSaveMenu() {
    if (!session().sessionOpen) throw DbMessage("Opération non supportée, ....");
    // Every entry but the Tag 100 one is removed, and deleteLater defers its deletion to the event
    // loop.
    for (QAction* a : saveMenu_->actions())
        if (a->property("Tag").toInt() != 100) {
            saveMenu_->removeAction(a);
            a->deleteLater();
        }
    // One entry per removable volume, shown as label:root; root is captured by value for the save.
    for (const DriveProvider::Volume& v : mf_.dm().drives().removableVolumes()) {
        const QString root = QString::fromStdString(v.root);
        QAction* a = saveMenu_->addAction(QString::fromStdString(v.label) + ":" + root);
        connect(a, &QAction::triggered, this, [this, root] { mf_.run([this, root] { SaveToDrive(root); }); });
    }
}

void TMenuFrame::SaveToDrive(const QString& root) {
    if (!session().sessionOpen) throw DbMessage("Opération non supportée, ....");
    // Saves straight to the volume root under the stamped name, with no dialog. The result is
    // shown whether or not the save worked. The drive entries are then dropped, so the next
    // opening lists the volumes afresh.
    const bool ok = Enregistre(root + stamp() + ".N3Z");
    mf_.infoBox(ok ? "Sauvegarde réussie" : "Echec de sauvegarde");
    for (QAction* a : saveMenu_->actions())
        if (a->property("Tag").toInt() != 100) {
            saveMenu_->removeAction(a);
            a->deleteLater();
        }
}

void TMenuFrame::Charger(const QString& fromWhere, const FolderLocation& l) {
    TDM& dm = mf_.dm();
    // The whole archive is read and checked before anything changes; a refusal leaves the
    // session, the folders and the remembered location as they were.
    const bool wasOpen = session().sessionOpen;
    mf_.showProgress();
    std::unique_ptr<FolderRestore> restore;
    try {
        // FolderRestore gets the archive, the target directory, an event-pumping callback, and the
        // current folder file when the connection is open or an empty string otherwise. If it
        // throws, the progress window closes and the error goes up before any table is closed.
        restore = std::make_unique<FolderRestore>(fromWhere.toStdString(), l.pth.toStdString(),
                                                  [this](int) { mf_.processEvents(); },
                                                  dm.CCE().isOpen() ? dm.folderFile() : std::string());
    } catch (...) {
        mf_.closeProgress();
        throw;
    }
    mf_.closeProgress();
    // The tables close only after the archive was read and checked, just before install writes the
    // folder.
    dm.CloseTables();
    try {
        restore->install();
    } catch (...) {
        // Taken by another program meanwhile: the previous folder opens again.
        if (wasOpen) {
            // An error while reopening is swallowed, so the install error is the one rethrown.
            try {
                dm.TestMe();
            } catch (...) {
            }
        }
        throw;
    }
    // The FolderRestore is destroyed before TestMe.
    restore.reset();  // its working files go before the login window shows
    folders::setCurrentLocation(l);
    // Stored in the session and in the settings without the server key, so a server already stored
    // in the settings stays.
    folders::writeLocation(l, false);
    dm.TestMe();
}

void TMenuFrame::RestoreFolder() {
    const QString archive = chooseArchive();
    if (archive.isEmpty()) return;
    // Read before anything changes: a wrong password or a damaged archive stops here.
    const QString name = QString::fromStdString(ArchiveName(archive.toStdString()));
    if (name.isEmpty())
        throw DbMessage("L'archive que vous tentez de récuppérer ne contient pas d'éléments valides");
    if (!IsFolderEntry(name.toStdString()))
        throw DbMessage("Le type d'archive que vous tentez de récuppérer n'est pas valide.");
    // The folder picker opens in the current directory. A cancel here, after the archive was
    // checked, still changes nothing.
    const QString dir = chooseDirectory(folders::currentLocation().pth);
    if (dir.isEmpty()) return;
    FolderLocation l = folders::currentLocation();
    l.pth = folders::withSeparator(dir);
    // The entry name minus its last four characters is the folder name, so "Dos.N3E" gives "Dos".
    // A trailing separator is dropped too, and l keeps the current server.
    l.dossier = name.left(name.size() - 4);
    if (l.dossier.endsWith('\\') || l.dossier.endsWith('/')) l.dossier.chop(1);
    Charger(archive, l);
}

}  // namespace nav
