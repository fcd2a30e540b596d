/*
 * Builds and drives the users window. A grid on `Data.Lines` sits on the left, and three tabs sit
 * on the right: the rights tree, the report-permission tree, and the other options (default
 * lookups, lock choices, login mode, password reset). The trees hold no data of their own:
 * ScrollData copies the current row's V1..V7 bits and IMPRESSIONS flags into check states, and
 * treeChanged writes a click back through Data.setRight or Data.setReportPermission. `loading_` is
 * the shared guard that keeps these programmatic check and combo changes from being written back
 * as edits. The option controls are bound to columns through FieldLinks, which is flushed before
 * settlePendingEdit posts and before ResetPassword reads NATURE.
 */
#include "users/commerciaux.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "core/helpers.h"
#include "data/datasetmodel.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/session.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "widgets/fieldlinks.h"
#include "widgets/lookupedit.h"

namespace nav {

namespace {

// Each tree item keeps its right or permission number under kIndexRole and, for report nodes, the
// catalogue key under kKeyRole.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;

// Every lookup stores the list's CODE, shows the `display` column, and orders the list by `index`
// when one is given.
TzeDBLookupEdit* lookup(QWidget* parent, const char* name, DataSet& list, const char* display, const char* index) {
    auto* e = new TzeDBLookupEdit(parent);
    e->setObjectName(name);
    e->setLookupSource(&list);
    e->setLookupField("CODE");
    e->setLookupDisplay(display);
    if (index) e->setIndexName(index);
    return e;
}

// The administrator types the new password twice (a drive user's volume serial number once,
// in clear).
std::optional<std::string> passwordDialog(QWidget* parent, bool driveUser) {
    QDialog d(parent);
    d.setWindowTitle(AppTitle());
    auto* form = new QFormLayout(&d);
    auto* first = new QLineEdit(&d);
    auto* second = new QLineEdit(&d);
    // Both fields take at most 64 characters.
    first->setMaxLength(64);
    second->setMaxLength(64);
    // For a drive user the second field is created but never added to the form, and only the first
    // field is read.
    if (driveUser) {
        form->addRow("N° de série du volume de la clé :", first);
    } else {
        first->setEchoMode(QLineEdit::Password);
        second->setEchoMode(QLineEdit::Password);
        form->addRow("Nouveau mot de passe :", first);
        form->addRow("Confirmer Mot de passe :", second);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Ok)->setText("&OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("&Annuler");
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // OK with two different entries shows the error and reopens the dialog. The loop ends only on
    // a matching pair, on any entry from a drive user, or on Annuler, which gives nullopt.
    while (d.exec() == QDialog::Accepted) {
        if (driveUser || first->text() == second->text()) return first->text().toStdString();
        MessageBox(DisplayText(std::string("Le nouveau mot de passe est invalide\rLe nouveau mot de passe et sa "
                                           "confirmation doivent être identiques")),
                   MsgType::Error, mbOK, parent);
    }
    return std::nullopt;
}

}  // namespace

TMesCommerciauxF::TMesCommerciauxF(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    setObjectName("TMesCommerciauxF");
    // Set while the widgets are built, so that signals raised during construction write nothing
    // into Data.
    loading_ = true;
    // The rights tree first: without its file the window does not open.
    const std::vector<RightsNode> rights = ReadRightsTree(session().programDir);
    // Report tree from the catalogue folder; menus with no report beneath them are already left
    // out.
    const std::vector<RightsNode> reports = ReadReportsTree(dm.catalogueDir());

    auto* v = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    v->addWidget(split, 1);
    grid_ = new QTableView(split);
    grid_->setObjectName("GCommerciaux");
    // The grid shows Data.Lines directly, and cell edits go straight into the data set.
    model_ = new DataSetModel(&Data.Lines, this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 186);
    split->addWidget(grid_);

    pages_ = new QTabWidget(split);
    pages_->setObjectName("Privileges");
    split->addWidget(pages_);
    split->setStretchFactor(0, 1);
    // The stretch factors 1:2 give the tabs twice the grid's share when the splitter resizes.
    split->setStretchFactor(1, 2);
    t1_ = new QTreeWidget(pages_);
    t1_->setObjectName("T1");
    t1_->setHeaderHidden(true);
    pages_->addTab(t1_, "Accès principaux");
    t2_ = new QTreeWidget(pages_);
    t2_->setObjectName("T2");
    t2_->setHeaderHidden(true);
    pages_->addTab(t2_, "Impressions");
    // buildTree leaves every node unchecked; the ScrollData call at the end of the constructor
    // sets the real states.
    buildTree(t1_, rights);
    buildTree(t2_, reports);
    t1_->expandAll();
    t2_->expandAll();
    // itemChanged also fires for check states set in code, including those from ScrollData;
    // treeChanged ignores those through loading_.
    connect(t1_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i) { treeChanged(i); });
    connect(t2_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i) { treeChanged(i); });

    auto* other = new QWidget(pages_);
    pages_->addTab(other, "Autres options");
    auto* ov = new QVBoxLayout(other);
    auto* defaults = new QFormLayout;
    auto* caisse = lookup(other, "Edit1", dm.Caisses, "LIBELLE", "LIBELLE");
    auto* etat = lookup(other, "eEtatPaiement", dm.EtatsPaiement, "LIBELLE", nullptr);
    auto* mp = lookup(other, "Edit2", dm.MP, "MPAIEMENT", "MPAIEMENT");
    auto* mpSupplier = lookup(other, "beDBLookupEdit1", dm.MP, "MPAIEMENT", "MPAIEMENT");
    defaults->addRow("Caisse :", caisse);
    defaults->addRow("Etat du paiement :", etat);
    auto* modes = new QGroupBox(" Modes de paiement", other);
    auto* mf = new QFormLayout(modes);
    mf->addRow("Client :", mp);
    mf->addRow("Fournisseur :", mpSupplier);
    ov->addLayout(defaults);
    ov->addWidget(modes);

    auto* locks = new QGroupBox(" Verrouillage", other);
    auto* lf = new QFormLayout(locks);
    auto lockRow = [&](const char* caption, QComboBox*& combo, QLineEdit*& days, const char* comboName,
                       const char* daysName, bool afterPrinting) {
        combo = new QComboBox(locks);
        combo->setObjectName(comboName);
        // The item order is the choice number: the activated index goes straight to setLockChoice,
        // and showLocks sets the index back from lockChoice.
        combo->addItems({"Pas de verrouillage", "Verrouillage immédiat", "Verrouillage après"});
        // Only sales invoices get the fourth choice; for the other documents showLocks caps the
        // index at 2.
        if (afterPrinting) combo->addItem("Verrouillage après impression");
        days = new QLineEdit(locks);
        days->setObjectName(daysName);
        days->setMaximumWidth(70);
        auto* row = new QHBoxLayout;
        row->addWidget(combo);
        row->addWidget(days);
        auto* unit = new QLabel("jours", locks);
        // showLocks finds this label by this name to show it with the day field.
        unit->setObjectName(QString(daysName) + "Unit");
        row->addWidget(unit);
        row->addStretch(1);
        lf->addRow(caption, row);
    };
    lockRow("  Factures de vente", verrousBl_, eJoursBl_, "Verrous_BL", "eJoursBL", true);
    lockRow("  Autres documents", cbVerrou_, eJours_, "cbVerrou", "eJours", false);
    ov->addWidget(locks);
    // After the write, showLocks reads the choice back, so the combo and the day field show what
    // the row holds, even when the write failed.
    connect(cbVerrou_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (loading_) return;
        runGuarded([&] { Data.setLockChoice("BLOCAGE", i); }, this->dm().host());
        showLocks();
    });
    connect(verrousBl_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (loading_) return;
        runGuarded([&] { Data.setLockChoice("BLOCAGE_BL", i); }, this->dm().host());
        showLocks();
    });

    auto* login = new QGroupBox(" Connexion", other);
    auto* gl = new QFormLayout(login);
    nature_ = new QCheckBox("Connexion par clé USB uniquement (n° de série du volume)", login);
    nature_->setObjectName("NATURE");
    p2_ = new QLineEdit(login);
    p2_->setObjectName("P2");
    resetPassword_ = new QPushButton("Réinitialiser le mot de passe ...", login);
    resetPassword_->setObjectName("ResetPassword");
    gl->addRow(nature_);
    gl->addRow("Deuxième clé (n° de série) :", p2_);
    gl->addRow(resetPassword_);
    ov->addWidget(login);
    ov->addStretch(1);
    // The default asks through the dialog above; tests replace it.
    askPassword = [this](bool driveUser) { return passwordDialog(this, driveUser); };
    connect(resetPassword_, &QPushButton::clicked, this, [this] { runGuarded([this] { ResetPassword(); }, this->dm().host()); });

    links_ = new FieldLinks(this);
    links_->bind(caisse, Data.Lines, "CAISSE");
    links_->bind(etat, Data.Lines, "ETATPAIEMENT");
    links_->bind(mp, Data.Lines, "MP");
    links_->bind(mpSupplier, Data.Lines, "MP_SUPPLIER");
    links_->bind(eJours_, Data.Lines, "BLOCAGE");
    links_->bind(eJoursBl_, Data.Lines, "BLOCAGE_BL");
    links_->bind(nature_, Data.Lines, "NATURE");
    links_->bind(p2_, Data.Lines, "P2");
    links_->serve(Data);
    // A rule naming COMMERCIAL sends the focus to that cell of the current grid row, with a
    // negative recNo taken as row 0. Any other field lives on the "Autres options" tab, which is
    // shown before FieldLinks focuses the field's control.
    Data.onFocusField = [this](DataSet& ds, const std::string& field) {
        if (field == "COMMERCIAL") {
            grid_->setFocus();
            grid_->setCurrentIndex(model_->index(std::max(0, ds.recNo()), model_->columnOf("COMMERCIAL")));
            return;
        }
        pages_->setCurrentIndex(2);
        links_->focus(ds, field);
    };
    connect(model_, &DataSetModel::editError, this,
            [this](const QString& m) { this->dm().host().messageBox(m.toStdString(), MsgType::Error, mbOK); });

    Navigator.Caption = "Utilisateurs (Opérateurs de saisie)";
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxPost, dxCancel});
    Navigator.SetDataSource(&Data.Lines);
    // Insert is handled here: a row is appended, the focus goes to the first column, and cont is
    // set to false.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxInsert) {
            // A new user goes at the end, his name typed in the grid's first column.
            Data.Lines.append();
            grid_->setFocus();
            grid_->setCurrentIndex(model_->index(std::max(0, Data.Lines.recNo()), 0));
            cont = false;
        }
    };
    // The model's current row and the grid selection follow each other.
    connect(model_, &DataSetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < model_->rowCount()) grid_->selectRow(row);
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        // The data set is not moved while the row is being edited, so a click on another grid row
        // leaves the pending edit on its own row.
        if (i.isValid() && i.row() != Data.Lines.recNo() && !Data.Lines.editing()) Data.Lines.moveTo(i.row());
    });
    // Opened before OnScroll is attached and while loading_ is set; the single explicit ScrollData
    // below then fills the trees.
    Data.open();
    Navigator.OnScroll = [this](TzeDataLink&) { ScrollData(); };
    loading_ = false;
    ScrollData();
}

// OnScroll is cleared so that no scroll during teardown calls ScrollData on trees that are being
// destroyed.
TMesCommerciauxF::~TMesCommerciauxF() { Navigator.OnScroll = nullptr; }

// The recursive lambda needs std::function to call itself. Nodes with children get auto-tristate,
// so their box follows their children and ticking it ticks all of them.
void TMesCommerciauxF::buildTree(QTreeWidget* tree, const std::vector<RightsNode>& nodes) {
    std::function<void(QTreeWidgetItem*, const RightsNode&)> add = [&](QTreeWidgetItem* item, const RightsNode& n) {
        item->setText(0, QString::fromStdString(n.label));
        item->setData(0, kIndexRole, n.index);
        item->setData(0, kKeyRole, QString::fromStdString(n.key));
        Qt::ItemFlags flags = item->flags() | Qt::ItemIsUserCheckable;
        if (!n.children.empty()) flags |= Qt::ItemIsAutoTristate;
        item->setFlags(flags);
        item->setCheckState(0, Qt::Unchecked);
        for (const RightsNode& c : n.children) add(new QTreeWidgetItem(item), c);
    };
    for (const RightsNode& n : nodes) add(new QTreeWidgetItem(tree), n);
}

// Linear search of the rights tree; the first item with that number, or nullptr.
QTreeWidgetItem* TMesCommerciauxF::rightItem(int right) const {
    for (QTreeWidgetItemIterator it(t1_); *it; ++it)
        if ((*it)->data(0, kIndexRole).toInt() == right) return *it;
    return nullptr;
}

// Looks only at permission leaves (numbers from 10000) under that report key. The position is
// mapped to a leaf number through kReportPermissions: for example, position 2 finds the Edition
// leaf, 10010.
QTreeWidgetItem* TMesCommerciauxF::permissionItem(const std::string& key, int position) const {
    for (QTreeWidgetItemIterator it(t2_); *it; ++it) {
        const int index = (*it)->data(0, kIndexRole).toInt();
        if (index < 10000 || (*it)->data(0, kKeyRole).toString().toStdString() != key) continue;
        for (const ReportPermissionKind& k : kReportPermissions)
            if (k.index == index && k.position == position) return *it;
    }
    return nullptr;
}

// In the rights tree only leaves are set, and their parents follow through tristate. In the report
// tree each permission leaf reads the IMPRESSIONS flag at its kind's position, and menu nodes
// below 10000 are skipped.
void TMesCommerciauxF::ScrollData() {
    if (loading_) return;
    loading_ = true;
    // There is a row to show: a stored user, or a new one being entered.
    const bool any = !Data.Lines.isEmpty() || Data.Lines.editing();
    for (QTreeWidgetItemIterator it(t1_); *it; ++it) {
        const int n = (*it)->data(0, kIndexRole).toInt();
        if ((*it)->childCount() == 0) (*it)->setCheckState(0, Data.right(n) ? Qt::Checked : Qt::Unchecked);
    }
    for (QTreeWidgetItemIterator it(t2_); *it; ++it) {
        const int n = (*it)->data(0, kIndexRole).toInt();
        if (n < 10000) continue;
        const std::string key = (*it)->data(0, kKeyRole).toString().toStdString();
        for (const ReportPermissionKind& k : kReportPermissions)
            if (k.index == n) (*it)->setCheckState(0, Data.reportPermission(key, k.position) ? Qt::Checked : Qt::Unchecked);
    }
    // The administrator holds every right whatever his record says: nothing to tick for him.
    const bool administrator = any && Data.Lines["CODE"].toInt() == 1;
    t1_->setEnabled(any && !administrator);
    t2_->setEnabled(any && !administrator);
    showLocks();
    loading_ = false;
}

// Restores the caller's loading_ instead of clearing it, so that calls from ScrollData stay
// guarded until ScrollData ends.
void TMesCommerciauxF::showLocks() {
    const bool wasLoading = loading_;
    loading_ = true;
    const int docs = Data.lockChoice("BLOCAGE");
    const int sales = Data.lockChoice("BLOCAGE_BL");
    // A negative BLOCAGE reads as AfterPrinting (3), which this combo lacks, so it shows as
    // "Verrouillage après".
    cbVerrou_->setCurrentIndex(std::min(docs, 2));
    verrousBl_->setCurrentIndex(sales);
    eJours_->setVisible(docs == TCommerciauxDM::AfterDays);
    eJoursBl_->setVisible(sales == TCommerciauxDM::AfterDays);
    for (QLabel* l : findChildren<QLabel*>()) {
        if (l->objectName() == "eJoursUnit") l->setVisible(docs == TCommerciauxDM::AfterDays);
        if (l->objectName() == "eJoursBLUnit") l->setVisible(sales == TCommerciauxDM::AfterDays);
    }
    loading_ = wasLoading;
}

// A permission leaf (10000 and up) sets the flag at the position of its kind. A number from 1 to
// 999 is a right, for example 305 for bit 4 of V3. Menu nodes and other numbers write nothing.
// loading_ stays set during the write so that a ScrollData triggered by it returns at once.
void TMesCommerciauxF::treeChanged(QTreeWidgetItem* item) {
    if (loading_) return;
    const int n = item->data(0, kIndexRole).toInt();
    const bool on = item->checkState(0) == Qt::Checked;
    loading_ = true;
    runGuarded(
        [&] {
            if (n >= 10000) {
                const std::string key = item->data(0, kKeyRole).toString().toStdString();
                for (const ReportPermissionKind& k : kReportPermissions)
                    if (k.index == n) Data.setReportPermission(key, k.position, on);
            } else if (n > 0 && n < 1000) {
                Data.setRight(n, on);
            }
        },
        dm().host());
    loading_ = false;
}

// Does nothing without a row. The flush puts a just-changed NATURE box into the row before NATURE
// is read, and Data.ResetPassword then posts the row.
void TMesCommerciauxF::ResetPassword() {
    if (Data.Lines.isEmpty() && !Data.Lines.editing()) return;
    links_->flush();
    const bool driveUser = Data.Lines["NATURE"].toInt(0) == 1;
    const std::optional<std::string> typed = askPassword(driveUser);
    if (!typed) return;
    Data.ResetPassword(*typed);
    dm().host().messageBox("Opération de modification de mot de passe réussie", MsgType::Information, mbOK);
}

bool TMesCommerciauxF::settlePendingEdit(bool ask) {
    if (!Data.Lines.editing()) return true;
    // When not asked, or when the row has no name yet, the pending row is dropped.
    if (!ask || Trim(Data.Lines["COMMERCIAL"].toText()).empty()) {
        Data.Lines.cancel();
        return true;
    }
    links_->flush();
    Data.Lines.post();
    // True only when the post has taken the row out of edit state.
    return !Data.Lines.editing();
}

}  // namespace nav
