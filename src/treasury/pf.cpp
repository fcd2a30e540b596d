/*
 * Builds the supplier payment window: a stacked widget holding a list page (a grid of payments
 * with a filter panel) and an entry page (header fields bound to Data.Payment through FieldLinks,
 * a "Pièces" tab of the payment's lines and an "Instances" tab whose rows are allocated by
 * double-click). Navigator commands go through execute, which handles insert, delete, edit and
 * post itself and hands the rest to ListPageCommand. scrolled() is the one refresh point: it
 * compares the current row, state and CODE with shownRow_, shownState_ and shownCode_, so callers
 * set shownRow_ to -2 to force a full refresh. The CheckReferences box is kept in the RGF settings
 * group, read at construction and written in FormClose.
 */
#include "treasury/pf.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/format.h"
#include "core/helpers.h"
#include "data/datasetmodel.h"
#include "data/dm.h"
#include "data/errors.h"
#include "directories/directoryfilter.h"
#include "reports/reportwindows.h"
#include "shell/guard.h"
#include "vouchers/bed_data.h"
#include "vouchers/voucherwidgets.h"
#include "widgets/fieldlinks.h"
#include "widgets/gridparts.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"

namespace nav {

namespace {

// A grid over a frame's data set, its current row following the data set's.
QTableView* NewGrid(QWidget* parent, const char* name, DataSetModel*& model, DataSet& ds, QObject* owner,
                    const std::vector<std::string>& columns, QAbstractItemModel** shown = nullptr) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setHorizontalHeader(new GroupedHeader(grid));
    grid->horizontalHeader()->setSectionsClickable(true);
    // The model is parented to `owner` and handed back through `model`, so the caller can later
    // map column names to indexes with columnOf.
    model = new DataSetModel(&ds, owner);
    model->setColumns(columns);
    QAbstractItemModel* view = model;
    // With `shown` given, a colouring proxy is put between the model and the grid and returned
    // through `shown`; without it the grid shows the model directly.
    if (shown) {
        // The list's amounts on light green when above 0, light red otherwise.
        auto* colours = new ColouredColumns(model, owner);
        colours->setColour("MONTANT", [](const Value& v) {
            // The test is strict: a MONTANT of exactly 0 is painted light red, while 12.50 is
            // painted light green.
            return Decimal(0, 4) < v.toDecimal() ? QColor(204, 255, 204) : QColor(255, 214, 214);
        });
        *shown = colours;
        view = colours;
    }
    // The proxy is passed only when one exists, so the current-row link maps rows through it;
    // nullptr means the model's rows are used as they are.
    FollowCurrentRow(grid, model, view == model ? nullptr : view);
    // The grids are read-only; values are changed through the entry page's bound fields.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setStyleSheet("QTableView::item:selected { background: navy; color: white; }");
    return grid;
}

// The purchase and sale invoice column groups of the detail and open-document grids.
void AddInvoiceGroups(QTableView* grid, DataSetModel* model) {
    // The cast holds only for grids made by NewGrid, which installs a GroupedHeader.
    auto* header = static_cast<GroupedHeader*>(grid->horizontalHeader());
    // Both column lists place eDocument, OPDATE and INFOS side by side, so three columns fall
    // under the purchase group; the sale group spans Facture and INVOICEDATE.
    header->addGroup(model->columnOf("eDocument"), 3, "Facture d'achat");
    header->addGroup(model->columnOf("Facture"), 2, "Facture de vente");
}

}  // namespace

const char* const TPF::kSettingsGroup = "RGF";

// The pages are built before links_->serve(Data), so every bind made in buildEntryPage is in place
// when the links start serving the frame.
TPF::TPF(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    v->addWidget(pages_);
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    buildListPage();
    buildEntryPage();
    links_->serve(Data);

    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh, dxSearch, dxFilter, dxPrint});
    Navigator.SetDataSource(&Data.Payment);
    // Each navigator command is offered to execute first; setting `cont` to false there keeps the
    // navigator from running its own default.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) { execute(cmd, cont); };
    Navigator.OnScroll = [this](TzeDataLink&) { scrolled(); };

    QSettings s("KV", "N3Z");
    s.beginGroup(kSettingsGroup);
    // check_ is created in buildEntryPage, which must run before this line; the box starts
    // unchecked when nothing was saved.
    check_->setChecked(s.value("CheckReferences", false).toBool());
    s.endGroup();

    // A failure of Data.open is reported to the host rather than thrown; scrolled runs in any case
    // so the fields' enabled state matches the data set.
    runGuarded([this] { Data.open(); }, Data.host());
    scrolled();
}

void TPF::buildListPage() {
    listPage_ = new QWidget(pages_);
    auto* l = new QVBoxLayout(listPage_);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel("Règlements fournisseur", listPage_));
    QAbstractItemModel* shown = nullptr;
    grid_ = NewGrid(listPage_, "Grid", model_, Data.Payment, this,
                    {"OPDATE", "NUMERO", "MONTANT", "notaffected", "OBSERVATION", "eCaisse", "eEtat", "RS", "Fournisseur"},
                    &shown);
    l->addWidget(grid_, 1);
    pages_->addWidget(listPage_);
    connect(grid_, &QTableView::doubleClicked, this, [this] { showEntry(); });
    // Only the NUMERO and OPDATE headers reorder the list; clicks on any other column do nothing.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (c == model_->columnOf("NUMERO")) Data.Payment.setIndexName("NUMERO");
        if (c == model_->columnOf("OPDATE")) Data.Payment.setIndexName("OPDATE");
    });

    // "Filtres"
    VoucherFilter f(listPage_, links_, Data.Criteria, Data.host(), [this](int64_t n) { Data.LocateNumero(n); });
    filter_ = f.panel;
    QFormLayout* form = f.form;
    f.addPair("Fournisseur :", "FX", Data.FX, "FilterSupplierCode", "FilterSupplierName", "PRINCIPAL", "RSOUNOM");
    form->addRow("Caisse/ Banque :", f.lookup("FilterRegister", "CAISSE", Data.CB, "LABEL", "LABEL"));
    f.addPair("Débours :", "CHARGE", Data.Charges, "FilterChargeCode", "FilterChargeName", "REF", "D");
    auto* search = new QLineEdit(filter_);
    search->setObjectName("FilterObservation");
    // Each keystroke switches the list to the OBSERVATION order and jumps to the first row
    // starting with the text; clearing the text only changes the order.
    connect(search, &QLineEdit::textEdited, this, [this](const QString& t) {
        Data.Payment.setIndexName("OBSERVATION");
        if (!t.isEmpty()) Data.Payment.locatePrefix("OBSERVATION", t.toStdString());
    });
    form->addRow("Observation :", search);
}

void TPF::buildEntryPage() {
    entryPage_ = new QWidget(pages_);
    auto* v = new QVBoxLayout(entryPage_);
    pages_->addWidget(entryPage_);
    v->addWidget(new QLabel("Informations sur l'opération", entryPage_));

    auto* header = new QWidget(entryPage_);
    auto* columns = new QHBoxLayout(header);
    columns->setContentsMargins(0, 0, 0, 0);
    auto* left = new QWidget(header);
    auto* lf = new QFormLayout(left);
    number_ = NewNumberBox(left, this, "Insérer ci-après le numéro de votre BE\r\nPour confirmer, appuyez sur la touche entrée");
    lf->addRow("N° :", number_);
    opdate_ = NewDateEdit(left, "OPDATE");
    lf->addRow("Date :", opdate_);
    montant_ = NewVoucherEdit(left, "Montant");
    notAffected_ = new QLabel(left);
    notAffected_->setObjectName("NotAffected");
    notAffected_->setToolTip("Montant non affecté");
    lf->addRow("Montant :", VoucherRow(left, {montant_, notAffected_}));
    datevaleur_ = NewDateEdit(left, "DATEVALEUR");
    lf->addRow("Date de valeur :", datevaleur_);
    columns->addWidget(left, 1);

    auto* right = new QWidget(header);
    auto* rf = new QFormLayout(right);
    supplierCode_ = NewVoucherLookup(right, "SupplierCode", Data.FX, "CODE", "PRINCIPAL", "PRINCIPAL");
    supplierName_ = NewVoucherLookup(right, "SupplierName", Data.FX, "CODE", "RSOUNOM", "RSOUNOM");
    supplierName_->setLookupColumns(
        {NewLookupColumn("RSOUNOM", 64), NewLookupColumn("PRINCIPAL", 90), NewLookupColumn("Solde", 110)});
    supplierName_->setShowGridHeader(true);
    rf->addRow("Fournisseur :", VoucherRow(right, {supplierCode_, supplierName_}));
    charge_ = NewVoucherLookup(right, "Charge", Data.Charges, "CODE", "D", "D");
    // An empty CHARGE is shown as "(Mixte)" rather than a blank.
    charge_->setDisplayEmpty("(Mixte)");
    rf->addRow("Débours :", charge_);
    observation_ = NewVoucherEdit(right, "Observation");
    rf->addRow("Observations :", observation_);
    etat_ = NewVoucherLookup(right, "Etat", Data.Etats, "CODE", "LIBELLE", "");
    rf->addRow("Etat du règlement :", etat_);
    caisse_ = NewVoucherLookup(right, "Caisse", Data.CB, "CODE", "LABEL", "LABEL");
    rf->addRow("Mouvementé en :", caisse_);
    mp_ = NewVoucherLookup(right, "MP", Data.MP, "CODE", "MPAIEMENT", "");
    rf->addRow("Mode de paiement :", mp_);
    debt_ = new QLabel("Dette : 0,00", right);
    debt_->setObjectName("Debt");
    rf->addRow(debt_);
    check_ = new QCheckBox(kCheckReferencesCaption, right);
    check_->setObjectName("CheckReferences");
    rf->addRow(check_);
    columns->addWidget(right, 1);
    v->addWidget(header);

    tabs_ = new QTabWidget(entryPage_);
    tabs_->setObjectName("Tabs");
    v->addWidget(tabs_, 1);

    // "Pièces"
    auto* pieces = new QWidget(tabs_);
    auto* pv = new QVBoxLayout(pieces);
    lines_ = NewGrid(pieces, "Lines", linesModel_, Data.Lines, this,
                     {"_Repertoire", "CHRONO", "eDocument", "OPDATE", "INFOS", "MONTANT", "Facture", "INVOICEDATE", "CLIENT"});
    AddInvoiceGroups(lines_, linesModel_);
    pv->addWidget(lines_, 1);
    removeLine_ = new QPushButton("Supprime cette ligne", pieces);
    removeLine_->setObjectName("RemoveLine");
    pv->addWidget(removeLine_, 0, Qt::AlignLeft);
    tabs_->addTab(pieces, "Pièces");

    // "Instances"
    instances_ = NewGrid(tabs_, "Instances", instancesModel_, Data.Instances, this,
                         {"_Repertoire", "CHRONO", "eDocument", "OPDATE", "INFOS", "TTC", "REGLEMENT", "Solde", "Facture",
                          "INVOICEDATE", "CLIENT"});
    AddInvoiceGroups(instances_, instancesModel_);
    tabs_->addTab(instances_, "Instances");
    // The clicked row becomes the current open document before it is allocated.
    connect(instances_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { allocateRow(i.row()); });
    connect(instances_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (c == instancesModel_->columnOf("CHRONO")) Data.Instances.setIndexName("CHRONO");
        if (c == instancesModel_->columnOf("OPDATE")) Data.Instances.setIndexName("OPDATE");
    });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { tabChanged(i); });
    // The typed number goes with the removal, and shownRow_ is reset so scrolled reloads the lines
    // even though the payment row did not move.
    connect(removeLine_, &QPushButton::clicked, this, [this] {
        runGuarded([this] { Data.RemoveLine(typedNumber()); }, Data.host());
        shownRow_ = -2;
        scrolled();
    });

    DataSet& p = Data.Payment;
    links_->bind(opdate_, p, "OPDATE");
    links_->bind(montant_, p, "MONTANT");
    links_->bind(notAffected_, p, "notaffected", 2);
    links_->bind(datevaleur_, p, "DATEVALEUR");
    // The code and name lookups are two views of the same TX field; a change in either updates the
    // debt label.
    links_->bind(supplierCode_, p, "TX");
    links_->bind(supplierName_, p, "TX");
    links_->bind(charge_, p, "CHARGE");
    links_->bind(observation_, p, "OBSERVATION");
    links_->bind(etat_, p, "ETAT");
    links_->bind(caisse_, p, "CAISSE");
    links_->bind(mp_, p, "MP");
    for (TzeDBLookupEdit* e : {supplierCode_, supplierName_})
        connect(e, &TzeDBLookupEdit::lookupValueChanged, this, [this] { updateDebt(); });
}

bool TPF::onListPage() const { return pages_->currentWidget() == listPage_; }

int64_t TPF::typedNumber() const { return TypedDocumentNumber(number_->text().toStdString()); }

// The entry page always opens on the "Pièces" tab, so the open documents are reached only through
// tabChanged.
void TPF::showEntry() {
    pages_->setCurrentWidget(entryPage_);
    tabs_->setCurrentIndex(0);
}

void TPF::execute(int cmd, bool& cont) {
    switch (cmd) {
        case dxInsert:
            showEntry();
            // charge_ gets the focus because scrolled enables it only while inserting; clearing
            // number_ leaves no number typed for the new payment.
            Data.NewPayment();
            number_->clear();
            shownRow_ = -2;
            scrolled();
            charge_->setFocus();
            cont = false;
            break;
        case dxDelete:
            Data.DeletePayment();
            shownRow_ = -2;
            scrolled();
            cont = false;
            break;
        case dxEdit:
            showEntry();
            cont = false;
            break;
        case dxPost: {
            // Pending widget edits are pushed into Payment before the number is read and the
            // payment saved; otherwise the last typed value would be lost.
            links_->flush();
            const int64_t n = typedNumber();
            // Save's result is ignored: the window refreshes whether or not the user stopped at
            // the references question.
            Data.Save(n, check_->isChecked());
            shownRow_ = -2;
            scrolled();
            cont = false;
            break;
        }
        default:
            // List-page commands (navigation, search, filter, print) are handled there; only a
            // command it handles is marked done.
            if (ListPageCommand(cmd, pages_, listPage_, grid_, filter_,
                                [this] { PrintDocument(dm(), Data.Payment, "Règlements", "Reports\\Fournisseurs\\Règlements", this); }))
                cont = false;
            break;
    }
}

void TPF::updateDebt() {
    debt_->setText("Dette : " + QString::fromStdString(FormatValue(Value(Data.SupplierDebt()), ",0.00")));
}

void TPF::scrolled() {
    const DataSet& p = Data.Payment;
    const bool inserting = p.state() == DataSetState::Insert;
    // A payment counts as current when the set is open and either has a row or is being edited or
    // inserted.
    const bool current = p.active() && (p.recNo() >= 0 || p.editing());
    const Value code = current ? p["CODE"] : Value();
    if (p.recNo() != shownRow_ || p.state() != shownState_ || !(code == shownCode_)) {
        // A change of state alone, such as entering edit mode, refreshes the number box but does
        // not reload the lines.
        const bool moved = p.recNo() != shownRow_ || !(code == shownCode_);
        shownRow_ = p.recNo();
        shownState_ = p.state();
        shownCode_ = code;
        // While inserting, a number typed by the user is left in the box rather than cleared.
        if (current && !p["NUMERO"].isNull())
            number_->setValue(double(p["NUMERO"].toInt()));
        else if (!inserting)
            number_->clear();
        if (moved && !inserting) {
            runGuarded(
                [this] {
                    Data.LoadLines();
                    // The open documents are reloaded only when their tab is showing; tabChanged
                    // loads them when the tab is chosen.
                    if (tabs_->currentIndex() == 1) Data.LoadInstances();
                },
                Data.host());
        }
    }
    for (QWidget* w : std::initializer_list<QWidget*>{opdate_, montant_, datevaleur_, supplierCode_, supplierName_,
                                                      observation_, etat_, caisse_, mp_})
        w->setEnabled(current);
    // CHARGE can be set only on a new payment; once saved it stays as it was.
    charge_->setEnabled(inserting);
    removeLine_->setVisible(Data.Lines.active() && Data.Lines.recNo() >= 0);
    updateDebt();
}

// During insert, Enter only moves on to the supplier, keeping the typed number for the post;
// otherwise it looks the payment up.
void TPF::numberEnter() {
    if (Data.Payment.state() == DataSetState::Insert) {
        supplierCode_->setFocus();
        return;
    }
    Data.LocateNumero(typedNumber());
    shownRow_ = -2;
    scrolled();
}

void TPF::tabChanged(int index) {
    // Only a switch to "Instances" is handled; changingTab_ stops the switch back to tab 0 from
    // running this again.
    if (index != 1 || changingTab_) return;
    const bool ok = runGuarded(
        [this] {
            links_->flush();
            DataSet& p = Data.Payment;
            // The open documents need a current payment with a supplier; kNoSupplier is raised
            // otherwise.
            if (!p.active() || (p.recNo() < 0 && !p.editing()) || p["TX"].isNull()) throw DbMessage(TDataPF::kNoSupplier);
            // A payment still being edited is posted first, with the typed number if new, so
            // allocations refer to a saved row.
            if (p.editing()) Data.PostParent(typedNumber());
            Data.LoadInstances();
        },
        Data.host());
    // When the load failed or the post left the payment in edit, the window goes back to "Pièces";
    // the flag blocks the re-entry caused by setCurrentIndex.
    if (!ok || Data.Payment.editing()) {
        ScopedFlag busy(changingTab_);
        tabs_->setCurrentIndex(0);
    }
    shownRow_ = -2;
    scrolled();
}

void TPF::allocateRow(int row) {
    // Rows outside the open documents, or a closed set, are ignored.
    if (row < 0 || !Data.Instances.active() || row >= Data.Instances.recordCount()) return;
    Data.Instances.moveTo(row);
    bool allocated = false;
    // An exception leaves `allocated` false, so a refused allocation also returns to "Pièces".
    runGuarded([&] { allocated = Data.Allocate(typedNumber()); }, Data.host());
    if (!allocated) {
        ScopedFlag busy(changingTab_);
        tabs_->setCurrentIndex(0);
    }
    shownRow_ = -2;
    scrolled();
}

void TPF::DoBars(QObject*) {
    runGuarded(
        [this] {
            TDM& d = dm();
            // The shared supplier, register and directory lists are refreshed before the frame's
            // own lists, which are read from them.
            for (Query* q : {&d.TX, &d.Caisses, &d.Caisse, &d.CB, &d.Repertoire, &d.Directories}) d.RefreshQuery(*q);
            Data.RefreshLists();
        },
        Data.host());
    scrolled();
}

void TPF::activationRefresh() {
    // On activation the working fiscal year is reloaded, and shownRow_ is reset so the lines are
    // read again.
    runGuarded([this] { Data.LoadExercice(); }, Data.host());
    shownRow_ = -2;
    scrolled();
}

void TPF::FormClose() {
    QSettings s("KV", "N3Z");
    s.beginGroup(kSettingsGroup);
    s.setValue("CheckReferences", check_->isChecked());
    s.endGroup();
    // A pending edit is cancelled, not posted, when the window closes, and the list page is shown
    // on the next opening.
    if (Data.Payment.editing()) Data.Payment.cancel();
    pages_->setCurrentWidget(listPage_);
}

bool TPF::eventFilter(QObject* o, QEvent* e) {
    // Enter in the number box is consumed here, so it does not reach the widget's own handling.
    if (o == number_ && IsEnterPress(e)) {
        runGuarded([this] { numberEnter(); }, Data.host());
        return true;
    }
    return TabWindow::eventFilter(o, e);
}

}  // namespace nav
