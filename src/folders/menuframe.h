// The "Dossiers" backstage TMenuFrame: folder commands, the company header, the publisher
// page and the page that hosts the password change.
#pragma once

#include <QMap>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QAction;

namespace nav {

class TMF;

class TMenuFrame : public QWidget {
    Q_OBJECT
public:
    explicit TMenuFrame(TMF& mf, QWidget* parent = nullptr);

    QPushButton* button(const QString& name) const { return buttons_.value(name); }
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

private:
    QPushButton* addButton(const QString& name, const QString& caption);
    TMF& mf_;
    QMap<QString, QPushButton*> buttons_;
    QLabel* header_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* firstPage_ = nullptr;
    QMenu* favoris_ = nullptr;
    QAction* addFav_ = nullptr;
    QAction* removeFav_ = nullptr;
    QMenu* saveMenu_ = nullptr;
    QMenu* reportMenu_ = nullptr;
};

}  // namespace nav
