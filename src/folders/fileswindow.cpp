/*
 * Lets the user pick a folder file in one of two modes and open it. Simple access browses
 * directories in a QFileSystemModel tree and lists the *.N3E files of the current one. Direct
 * access builds the path from the server, path and name edits. Every change of tree selection,
 * list row or edit text calls updateOpen, which enables "&Ouvrir" only while chosenPath yields a
 * path. Ouvrir hands that path to folders::openChosenFolder with accept as the close callback.
 */
#include "folders/fileswindow.h"

#include <QDir>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "data/dm.h"
#include "folders/folders.h"
#include "shell/guard.h"

namespace nav {

TFilesWindow::TFilesWindow(TDM& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setWindowTitle("Sélection d'un dossier");
    auto* v = new QVBoxLayout(this);
    auto* header = new QLabel("   Ouverture d'un dossier", this);
    header->setStyleSheet("font-weight: bold; font-size: 12pt;");
    v->addWidget(header);
    auto* modes = new QHBoxLayout;
    simple_ = new QRadioButton("Accès simple", this);
    direct_ = new QRadioButton("Accès direct", this);
    modes->addWidget(simple_);
    modes->addWidget(direct_);
    modes->addStretch(1);
    v->addLayout(modes);
    auto* trees = new QHBoxLayout;
    model_ = new QFileSystemModel(this);
    // The tree shows only directories and drives; the folder files appear in the list beside it.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());
    tree_ = new QTreeView(this);
    tree_->setObjectName("ShellTree");
    tree_->setModel(model_);
    // Columns after the first (size, type and date in QFileSystemModel) are hidden, leaving only
    // names.
    for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
    tree_->setHeaderHidden(true);
    files_ = new QListWidget(this);
    files_->setObjectName("FileList");
    trees->addWidget(tree_, 1);
    trees->addWidget(files_, 1);
    v->addLayout(trees, 1);
    auto* form = new QFormLayout;
    eServer_ = new QLineEdit(this);
    ePath_ = new QLineEdit(this);
    eDossier_ = new QLineEdit(this);
    form->addRow("Nom du serveur, Adresse IP :", eServer_);
    form->addRow("Chemin :", ePath_);
    form->addRow("Nom du dossier :", eDossier_);
    v->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    open_ = new QPushButton("&Ouvrir", this);
    cancel_ = new QPushButton("Annuler", this);
    buttons->addWidget(open_);
    buttons->addWidget(cancel_);
    v->addLayout(buttons);
    resize(760, 520);

    // Watching one radio button is enough, since checking the other unchecks it and modeChanged
    // reads the state.
    connect(simple_, &QRadioButton::toggled, this, &TFilesWindow::modeChanged);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        fillFiles();
        updateOpen();
    });
    connect(files_, &QListWidget::currentRowChanged, this, &TFilesWindow::updateOpen);
    connect(files_, &QListWidget::itemDoubleClicked, this, [this] {
        if (open_->isEnabled()) Ouvrir();
    });
    // The three edits, the tree and the list all go through eventFilter, so Return moves from
    // field to field.
    for (QLineEdit* e : {eServer_, ePath_, eDossier_}) {
        connect(e, &QLineEdit::textChanged, this, &TFilesWindow::updateOpen);
        e->installEventFilter(this);
    }
    tree_->installEventFilter(this);
    files_->installEventFilter(this);
    connect(open_, &QPushButton::clicked, this, &TFilesWindow::Ouvrir);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    const FolderLocation cur = folders::currentLocation();
    if (!cur.server.isEmpty()) {
        direct_->setChecked(true);
        eServer_->setText(cur.server);
        eDossier_->setText(cur.dossier);
        ePath_->setText(folders::directAccessEditPath(cur.server, cur.pth));
    } else {
        simple_->setChecked(true);
        if (!cur.pth.isEmpty() && QDir(cur.pth).exists()) selectDirectory(cur.pth);
    }
    // When direct_ is checked, simple_ stays unchecked and emits no toggled signal, so this call
    // sets the enabled states in both cases.
    modeChanged();
}

void TFilesWindow::selectDirectory(const QString& dir) {
    // A directory the model does not know gives an invalid index and leaves the selection
    // unchanged.
    const QModelIndex i = model_->index(QDir(dir).absolutePath());
    if (!i.isValid()) return;
    tree_->setCurrentIndex(i);
    tree_->scrollTo(i);
    fillFiles();
    updateOpen();
}

QString TFilesWindow::selectedDirectory() const {
    const QModelIndex i = tree_->currentIndex();
    return i.isValid() ? model_->filePath(i) : QString();
}

void TFilesWindow::fillFiles() {
    files_->clear();
    const QString dir = selectedDirectory();
    // With no directory selected the list stays empty.
    if (dir.isEmpty()) return;
    // Errors of a directory that cannot be listed are ignored: the list stays empty.
    for (const QFileInfo& f : QDir(dir).entryInfoList({"*.N3E"}, QDir::Files, QDir::Name)) files_->addItem(f.fileName());
}

void TFilesWindow::modeChanged() {
    const bool s = simple_->isChecked();
    tree_->setEnabled(s);
    files_->setEnabled(s);
    eServer_->setEnabled(!s);
    ePath_->setEnabled(!s);
    eDossier_->setEnabled(!s);
    updateOpen();
}

QString TFilesWindow::chosenPath() const {
    // Simple access needs both a directory and a list row, for example C:/Data plus "Dos.N3E"
    // gives C:/Data/Dos.N3E. Direct access needs a path and a name but not a server.
    if (simple_->isChecked()) {
        if (selectedDirectory().isEmpty() || !files_->currentItem()) return {};
        return folders::withSeparator(selectedDirectory()) + files_->currentItem()->text();
    }
    if (ePath_->text().trimmed().isEmpty() || eDossier_->text().trimmed().isEmpty()) return {};
    return folders::directAccessPath(eServer_->text(), ePath_->text(), eDossier_->text());
}

void TFilesWindow::updateOpen() { open_->setEnabled(!chosenPath().isEmpty()); }

void TFilesWindow::Ouvrir() {
    const QString path = chosenPath();
    if (path.isEmpty()) return;
    // The server is passed only in direct access, so a folder picked in the tree is stored without
    // a server.
    const QString server = direct_->isChecked() ? eServer_->text().trimmed() : QString();
    // accept is passed as closeChooser, so the dialog closes before the folder opens. An exception
    // from openChosenFolder goes to runGuarded with the parent widget.
    runGuarded([&] { folders::openChosenFolder(dm_, path, server, [this] { accept(); }); }, parentWidget());
}

// Return or Enter on the server or path edit moves to the next edit, and on the tree moves to the
// list. On the name edit or the list it opens when "&Ouvrir" is enabled. The key is consumed in
// every case, even when nothing opens, so neither the watched widget nor the dialog gets it.
bool TFilesWindow::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (o == eServer_) ePath_->setFocus();
            else if (o == ePath_) eDossier_->setFocus();
            else if (o == tree_) files_->setFocus();
            else if ((o == eDossier_ || o == files_) && open_->isEnabled()) Ouvrir();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace nav
