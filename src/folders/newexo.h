// The new-folder wizard TNewEXO ("Nouveau dossier"): unpacks the template folder under the
// chosen name, completes it with the folder scripts and stamps the company row.
#pragma once

#include <QDialog>
#include <QDate>

class QDateEdit;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace nav {

class FolderHost;

class TNewEXO : public QDialog {
    Q_OBJECT
public:
    explicit TNewEXO(FolderHost& mf, QWidget* parent = nullptr);

    QLineEdit* abrevDos() const { return name_; }
    QDateEdit* debut() const { return debut_; }
    QTreeView* tree() const { return tree_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* newDirButton() const { return newDir_; }
    // Selects a directory of the tree, its parents expanded, scrolled into view.
    void selectDirectory(const QString& dir);
    // Where the tree starts when no folder directory is remembered: the user's documents
    // (the home directory when there is none).
    static QString startDirectory();
    QString selectedDirectory() const;

    // "&Créer": throws a French message when the folder cannot be created.
    void Creer();
    // "Créer un nouveau dossier Windows": a sub-directory of the selected one.
    void CreerRepertoire();

    // Characters a folder name may not hold.
    static bool isForbidden(QChar c);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void updateButtons();
    FolderHost& mf_;
    QLineEdit* name_;
    QDateEdit* debut_;
    QTreeView* tree_;
    QFileSystemModel* model_;
    QPushButton *create_, *cancel_, *newDir_;
};

// Creates a folder named `name` in `dir` from the template archive of the program folder,
// for a first fiscal year starting on `start`, and opens it for the administrator.  Throws a
// French message when refused; nothing is changed when the name is taken.
void CreateFolder(FolderHost& mf, const QString& dir, const QString& name, const QDate& start);

}  // namespace nav
