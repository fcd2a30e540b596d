// The folder chooser TFilesWindow ("Sélection d'un dossier"): simple access through a
// directory tree and the folder files it holds, or direct access by server, path and name.
#pragma once

#include <QDialog>

class QFileSystemModel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace nav {

class TDM;

class TFilesWindow : public QDialog {
    Q_OBJECT
public:
    explicit TFilesWindow(TDM& dm, QWidget* parent = nullptr);

    QRadioButton* simple() const { return simple_; }
    QRadioButton* direct() const { return direct_; }
    QLineEdit* eServer() const { return eServer_; }
    QLineEdit* ePath() const { return ePath_; }
    QLineEdit* eDossier() const { return eDossier_; }
    QTreeView* shellTree() const { return tree_; }
    QListWidget* fileList() const { return files_; }
    QPushButton* openButton() const { return open_; }

    // The directory shown by the tree (simple access).
    void selectDirectory(const QString& dir);
    QString selectedDirectory() const;
    // The folder file the dialog would open, empty when none is chosen.
    QString chosenPath() const;
    void Ouvrir();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void modeChanged();
    void updateOpen();
    void fillFiles();
    TDM& dm_;
    QRadioButton *simple_, *direct_;
    QLineEdit *eServer_, *ePath_, *eDossier_;
    QTreeView* tree_;
    QFileSystemModel* model_;
    QListWidget* files_;
    QPushButton *open_, *cancel_;
};

}  // namespace nav
