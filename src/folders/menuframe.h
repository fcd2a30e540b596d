// The "Dossiers" backstage TMenuFrame: folder commands, the company header, the publisher
// page and the page that hosts the password change.
#pragma once

#include <QMap>
#include <QWidget>
#include <functional>

#include "folders/folders.h"

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QAction;

namespace nav {

class FolderHost;

class TMenuFrame : public QWidget {
    Q_OBJECT
public:
    explicit TMenuFrame(FolderHost& mf, QWidget* parent = nullptr);

    QPushButton* button(const QString& name) const { return buttons_.value(name); }
    // The column of commands (every button of the backstage's own commands is a child of it).
    QWidget* commands() const { return commandsHolder_; }
    QLabel* header() const { return header_; }  // ClientHeader
    QMenu* favourites() const { return favoris_; }
    QAction* addFavourite() const { return addFav_; }
    QAction* removeFavourite() const { return removeFav_; }
    QMenu* saveMenu() const { return saveMenu_; }
    QMenu* reportMenu() const { return reportMenu_; }

    void showFirstPage();
    // Shows a page of the backstage (the password page), created by its owner.
    void showPage(QWidget* page);
    QWidget* currentPage() const;
    // Fills the favourites menu from the settings: the fixed items, a separator, one item a
    // favourite.
    void rebuildFavourites();

    // Commands (also reached from the main window).
    void OpenFolderDialog();
    void NewFolderWizard();
    void AddToFavourites();
    void RemoveFromFavourites();
    void OpenFavourite(const QString& alias);

    // Folder archives.
    void SaveWithDialog();          // "Enregistrer", "Enregistrer dans un emplacement spécifique"
    void RebuildSaveMenu();         // the removable drives after the fixed item
    void SaveToDrive(const QString& root);  // an entry of the save menu: the volume's root
    void RestoreFolder();           // "Restaurer un dossier"
    // Writes the open folder into an archive with the progress window; answers whether the
    // folder was added.
    bool Enregistre(const QString& toWhere);
    // Extracts an archive into the directory of `l`, checked whole first, then closes the
    // session, remembers `l` and opens the restored folder.
    void Charger(const QString& fromWhere, const FolderLocation& l);

    // The file dialogs, replaced by tests (an empty answer is a cancel).
    std::function<QString(const QString& proposed)> chooseSaveFile;
    std::function<QString()> chooseArchive;
    std::function<QString(const QString& start)> chooseDirectory;

private:
    QPushButton* addButton(const QString& name, const QString& caption, const char* icon);
    FolderHost& mf_;
    QMap<QString, QPushButton*> buttons_;
    QLabel* header_ = nullptr;
    QWidget* commandsHolder_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* firstPage_ = nullptr;
    QMenu* favoris_ = nullptr;
    QAction* addFav_ = nullptr;
    QAction* removeFav_ = nullptr;
    QMenu* saveMenu_ = nullptr;
    QMenu* reportMenu_ = nullptr;
};

}  // namespace nav
