/*
 * Builds the new-folder dialog and the function that performs the creation. The dialog gathers a
 * name, whose forbidden characters are refused while typing, a start date and a working directory
 * picked in a file-system tree. Its "Créer" command, run under runGuarded, hands these to
 * CreateFolder. CreateFolder checks the name, the directory, the template and the scripts, and
 * unpacks the template into the directory under the folder's name. It then closes the open folder,
 * installs the unpacked file, opens it, runs the folder rules and writes the company row before
 * opening the company window.
 */
#include "folders/newexo.h"
#include "folders/newfolder.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QValidator>
#include <QVBoxLayout>

#include <memory>

#include "core/folderrules.h"
#include "data/errors.h"
#include "folders/archive.h"
#include "folders/folders.h"
#include "folders/openexe_data.h"
#include "shell/guard.h"
#include "data/dm.h"
#include "folders/folderhost.h"

namespace nav {

namespace {

// Refuses the characters a folder name may not hold as they are typed.
class NameValidator : public QValidator {
public:
    using QValidator::QValidator;
    // A forbidden character anywhere makes the whole input Invalid, so the line edit keeps its
    // previous text; every other text, the empty one included, is Acceptable, and blank names are
    // left to updateButtons and CreateFolder.
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (TNewEXO::isForbidden(c)) return Invalid;
        return Acceptable;
    }
};

}  // namespace

bool TNewEXO::isForbidden(QChar c) {
    return IsForbiddenFolderNameChar(c.unicode());
}

TNewEXO::TNewEXO(FolderHost& mf, QWidget* parent) : QDialog(parent), mf_(mf) {
    setWindowTitle("Nouveau dossier");
    auto* v = new QVBoxLayout(this);
    auto* header = new QLabel("Nouveau dossier", this);
    header->setStyleSheet("font-weight: bold; font-size: 12pt;");
    v->addWidget(header);
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName("AbrevDos");
    name_->setToolTip("Cet espace vous permet d'Introduire le nom de l'entreprise que vous désirez créer.");
    name_->setValidator(new NameValidator(name_));
    // A folder's first fiscal year usually starts on the first of January.
    debut_ = new QDateEdit(QDate(QDate::currentDate().year(), 1, 1), this);
    debut_->setObjectName("Debut");
    debut_->setCalendarPopup(true);
    debut_->setDisplayFormat("dd/MM/yyyy");
    form->addRow("Nom du dossier", name_);
    form->addRow("Date de début :", debut_);
    v->addLayout(form);
    v->addWidget(new QLabel("Répertoire de travail", this));
    model_ = new QFileSystemModel(this);
    // Only directories and drives are listed, without the . and .. entries, so any current index
    // of the tree names a directory.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());
    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    // Column 0 holds the names; the size, type and date columns are hidden.
    for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
    tree_->setHeaderHidden(true);
    v->addWidget(tree_, 1);
    auto* buttons = new QHBoxLayout;
    newDir_ = new QPushButton("Créer un nouveau dossier Windows", this);
    buttons->addWidget(newDir_);
    buttons->addStretch(1);
    create_ = new QPushButton("&Créer", this);
    cancel_ = new QPushButton("Annuler", this);
    buttons->addWidget(create_);
    buttons->addWidget(cancel_);
    v->addLayout(buttons);
    resize(620, 560);

    connect(name_, &QLineEdit::textChanged, this, &TNewEXO::updateButtons);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TNewEXO::updateButtons);
    // Both commands report refusals by throwing DbMessage, so they run under runGuarded with the
    // dialog given as parent.
    connect(create_, &QPushButton::clicked, this, [this] { runGuarded([this] { Creer(); }, this); });
    connect(newDir_, &QPushButton::clicked, this, [this] { runGuarded([this] { CreerRepertoire(); }, this); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The three fields get the dialog as event filter so that Return moves from the name to the
    // tree to the date, and creates from the date.
    for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(tree_), static_cast<QWidget*>(debut_)})
        w->installEventFilter(this);
    // The tree opens on the folder directory in use, else on the user's documents.
    QString start = folders::currentLocation().pth;
    // A remembered location that is empty, or whose directory no longer exists, falls back to the
    // documents directory.
    if (start.isEmpty() || !QDir(start).exists()) start = startDirectory();
    // The directories load in the background: the chosen one is brought into view again as
    // each of its parents is read.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        // The current item is re-centered only when its path starts with the directory just
        // loaded; loading C:/Users, for instance, re-centers C:/Users/me/Documents.
        const QModelIndex i = tree_->currentIndex();
        if (i.isValid() && model_->filePath(i).startsWith(loaded)) tree_->scrollTo(i, QAbstractItemView::PositionAtCenter);
    });
    selectDirectory(start);
    updateButtons();
}

QString TNewEXO::startDirectory() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QDir(docs).exists() ? docs : QDir::homePath();
}

void TNewEXO::selectDirectory(const QString& dir) {
    // When the model gives no valid index for the path, the selection stays as it was, but the
    // buttons are still updated.
    const QModelIndex i = model_->index(QDir(dir).absolutePath());
    if (i.isValid()) {
        // Every ancestor is expanded, from the nearest upward, so that the item is visible in the
        // tree.
        for (QModelIndex p = i.parent(); p.isValid(); p = p.parent()) tree_->expand(p);
        tree_->setCurrentIndex(i);
        tree_->scrollTo(i, QAbstractItemView::PositionAtCenter);
    }
    updateButtons();
}

QString TNewEXO::selectedDirectory() const {
    const QModelIndex i = tree_->currentIndex();
    return i.isValid() ? model_->filePath(i) : QString();
}

void TNewEXO::updateButtons() {
    // Create needs a selected directory, a name that is not blank once trimmed, and a valid date;
    // the new-directory button needs only the directory.
    const bool dir = !selectedDirectory().isEmpty();
    create_->setEnabled(dir && !name_->text().trimmed().isEmpty() && debut_->date().isValid());
    newDir_->setEnabled(dir);
}

bool TNewEXO::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Return and Enter are consumed on all three fields. On the date they create only when the
        // button is enabled; otherwise focus returns to the name so that it can be completed.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (o == name_) tree_->setFocus();
            else if (o == tree_) debut_->setFocus();
            else if (o == debut_) {
                if (create_->isEnabled()) runGuarded([this] { Creer(); }, this);
                else name_->setFocus();
            }
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TNewEXO::CreerRepertoire() {
    std::string name;
    if (!mf_.inputBox("Vous avez choisi de créer un nouveau répertoire\rVeuillez introduire le nom du répertoire à créer",
                      name))
        return;
    const QString n = QString::fromStdString(name).trimmed();
    for (QChar c : n)
        if (isForbidden(c)) throw DbMessage("Le nom de répertoire \"" + name + "\" contient un caractère interdit.");
    // The forbidden-character test runs first, so a name like "a:b" is refused with a message,
    // while an empty name, "." or ".." is dropped silently.
    if (n.isEmpty() || n == "." || n == "..") return;
    QDir parent(selectedDirectory());
    // An existing directory of that name is not an error: it is simply selected.
    if (!parent.mkdir(n) && !parent.exists(n))
        throw DbMessage("Impossible de créer le répertoire \"" + name + "\".");
    selectDirectory(parent.filePath(n));
}

void TNewEXO::Creer() {
    const QString W = folders::withSeparator(selectedDirectory());
    const QString N = name_->text().trimmed();
    // Focus goes back to the name when the folder already exists; CreateFolder then throws its own
    // refusal, so accept is reached only on success.
    if (QFile::exists(W + N + ".N3Z") || QFile::exists(W + N + ".N3E")) name_->setFocus();
    CreateFolder(mf_, selectedDirectory(), N, debut_->date());
    accept();
}

void CreateFolder(FolderHost& mf, const QString& dirIn, const QString& nameIn, const QDate& start) {
    const QString W = folders::withSeparator(dirIn);
    const QString N = nameIn.trimmed();
    for (QChar c : N)
        if (TNewEXO::isForbidden(c)) throw DbMessage("Le nom du dossier contient un caractère interdit : " + QString(c).toStdString());
    if (W.isEmpty() || N.isEmpty() || !start.isValid()) throw DbMessage("Le nom du dossier, son répertoire et sa date de début sont obligatoires.");
    // Refused before anything changes: an archive or a folder of that name is already there.
    if (QFile::exists(W + N + ".N3Z") || QFile::exists(W + N + ".N3E"))
        throw DbMessage("Le dossier que vous tentez de créer existe déjà");
    TDM& dm = mf.dm();
    SessionState& s = session();
    const std::string programDir = s.programDir;
    // programDir is used directly as a prefix, so it has to end with a separator.
    const QString templ = QString::fromStdString(programDir) + "N3Z.PZip";
    if (!QFile::exists(templ))
        throw DbMessage("Le modèle de dossier \"" + templ.toStdString() + "\" est introuvable à côté du programme.");
    for (const char* script : {"Création.fr", "Procédures.fr"})
        if (!QFile::exists(QString::fromStdString(programDir) + QString::fromUtf8(script)))
            throw DbMessage(std::string("Le script \"") + script + "\" est introuvable à côté du programme.");
    // The new location carries the server of the current session.
    FolderLocation l{W, N, QString::fromStdString(s.server)};
    const QString failed =
        "Impossible de compléter la création de l'entreprise.\rCauses possibles : \r1. Le dossier existe déjà\r2. "
        "S'il s'agit d'un chemin réseau, assurez vous que vous êtes autorisé(e) à ajouter, modifier les fichiers du "
        "réseau";
    // The template is unpacked under a temporary name and checked before the session closes;
    // it then takes the folder's name directly, so that a folder of the user's named like
    // the template is never touched.
    mf.showProgress();
    // Held by pointer so that it outlives the try block; install only runs later, once the open
    // tables are closed.
    std::unique_ptr<FolderRestore> unpacked;
    try {
        unpacked = std::make_unique<FolderRestore>(templ.toStdString(), W.toStdString(),
                                                   [&mf](int) { mf.processEvents(); }, std::string(),
                                                   (N + ".N3E").toStdString());
    } catch (...) {
        // The progress window is closed on any failure of the unpacking before the exception is
        // passed on.
        mf.closeProgress();
        throw;
    }
    mf.closeProgress();
    // The open folder is closed first (its pending edits settled, or the creation given up
    // with the location unchanged).
    dm.CloseTables();
    folders::setCurrentLocation(l);
    try {
        unpacked->install();
    } catch (const std::exception&) {
        throw DbMessage(failed.toStdString());
    }
    unpacked.reset();
    s.currentUser = 1;
    dm.creationYear = start.year();
    // creationYear holds the start year only while this function runs: the guard's destructor sets
    // it back to 0 on return and whenever a later step throws.
    struct ResetYear {
        TDM& dm;
        ~ResetYear() { dm.creationYear = 0; }
    } reset{dm};
    dm.OpenTables();
    InstallFolderRules(dm.CCE(), FolderRulesScripts(programDir), "", [&dm] { dm.connect(); });
    dm.connect();
    dm.RefreshQuery(dm.Entreprise);
    Query& e = dm.Entreprise;
    // The company row is appended when the template holds none; otherwise the existing row is
    // edited, so post writes a single row either way.
    if (e.isEmpty()) e.append();
    else e.edit();
    e.fieldByName("DEFAULTS").setValue(Value(int64_t(session().defaults.asInt())));
    e.fieldByName("LABEL").setValue(N.toStdString());
    e.fieldByName("DBVERSION").setValue(TDM::kVersion);
    // For a start on 1 March of year Y, DEBUT is that day at time zero and FIN, set below, is the
    // bare year Y.
    e.fieldByName("DEBUT").setValue(Value(Timestamp{Date::fromYmd(start.year(), start.month(), start.day()), Time{}}));
    e.fieldByName("FIN").setValue(start.year());
    e.fieldByName("TARIF").setValue(1);
    e.post();
    // These datasets are refreshed so that they show the rows of the new folder.
    for (DataSet* d : {static_cast<DataSet*>(&dm.Users), static_cast<DataSet*>(&dm.TPrix),
                       static_cast<DataSet*>(&dm.Caisses), static_cast<DataSet*>(&dm.MP)})
        dm.RefreshQuery(*d);
    // The administrator works in the first year, now and at his next login.
    OpenFiscalYear(dm, 1, start.year());
    // The location is written, then the backstage returns to its first page and the company window
    // opens.
    folders::writeLocation(l, false);
    mf.prepareText(nullptr);
    mf.showFirstBackstagePage();
    mf.openCompanyWindow();
}

}  // namespace nav
