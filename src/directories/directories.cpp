/*
 * Builds the "Répertoires" tab window. A stacked widget holds the list page (the grid and a
 * floating filter panel) and the entry page, whose tabs are "Répertoire" and "Débours". The
 * navigator is bound to Data.Parent. Its commands go through execute, which switches pages and
 * inserts, deletes or posts with the typed number. Its scroll notices go through scrolled, which
 * refreshes the number box, enables editors by dataset state and shows the client's balance.
 * FieldLinks ties the entry editors to Parent's fields, while the number box is handled by hand
 * through an event filter on Enter. Moving to "Débours" first posts the directory and then opens
 * its voucher lines.
 */
#include "directories/directories.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format.h"
#include "core/helpers.h"
#include "data/datasetmodel.h"
#include "data/dm.h"
#include "directories/directories_edit.h"
#include "directories/directoryfilter.h"
#include "reports/reportwindows.h"
#include "shell/guard.h"
#include "widgets/gridparts.h"
#include "widgets/fieldlinks.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "widgets/marks.h"

namespace nav {

namespace {

// The mark of a voucher of the client that no directory holds yet.
QIcon NotAttachedIcon() { return RoundMark(QColor(230, 130, 0)); }

// Thin wrapper over NewLookupEdit: it creates a lookup over list that displays one field and uses
// the named index.
TzeDBLookupEdit* newLookup(QWidget* parent, const char* name, DataSet& list, const char* display, const char* index) {
    return NewLookupEdit(parent, name, list, display, index);
}

}  // namespace

TDirectoryList::TDirectoryList(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    // Ready stays false while the pages are built and the data opens, and is set only at the end.
    // Until then RefreshLists skips the lines and the search lists.
    Data.Ready = false;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    v->addWidget(pages_);
    links_ = new FieldLinks(this);
    buildListPage();
    buildEntryPage();
    // serve is called after both pages are built, so every bind made in buildEntryPage is already
    // in place.
    links_->serve(Data);

    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh, dxSearch, dxFilter, dxPrint});
    Navigator.SetDataSource(&Data.Parent);
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) { execute(cmd, cont); };
    Navigator.OnScroll = [this](TzeDataLink&) { scrolled(); };
    // When the fiscal year changes, the filter panel's date bounds follow it.
    Data.onExerciceChanged = [this] { filter_->boundDates(); };

    // Opening runs guarded, so an error is reported through the host rather than escaping the
    // constructor. The date bounds and the first scrolled call still run after a failure.
    runGuarded([this] { Data.open(); }, Data.host());
    filter_->boundDates();
    Data.Ready = true;
    scrolled();
}

void TDirectoryList::buildListPage() {
    listPage_ = new QWidget(pages_);
    auto* l = new QVBoxLayout(listPage_);
    l->setContentsMargins(0, 0, 0, 0);
    grid_ = new QTableView(listPage_);
    grid_->setObjectName("Grid");
    l->addWidget(grid_);
    model_ = SetUpDirectoryGrid(grid_, Data);
    pages_->addWidget(listPage_);

    filter_ = new DirectoryFilterPanel(Data, listPage_);
    // The two client filters pick from the same CX list and both write the CLIENT criterion: one
    // shows the code, the other the name.
    auto* clientCode = filter_->lookup("FilterClientCode", "CLIENT", Data.CX, "CODE", "PRINCIPAL", "PRINCIPAL");
    auto* clientName = filter_->lookup("FilterClientName", "CLIENT", Data.CX, "CODE", "RSOUNOM", "RSOUNOM");
    filter_->addRow("Client :", clientCode, clientName);
    filter_->addRow("Déclaration de douane :",
                    filter_->lookup("FilterCustoms", "CUSTOMS", Data.Customs, "D10", "D10", ""));
    filter_->addRow("BL :", filter_->lookup("FilterBill", "BILL", Data.BL, "BL", "BL", ""));
    // The panel floats over the grid at a fixed offset and stays hidden until toggleFilter shows
    // it.
    filter_->move(30, 20);
    filter_->hide();
    connect(filter_->closeButton(), &QToolButton::clicked, filter_, &QWidget::hide);

    // The titles of the number and date columns order the list.
    grid_->horizontalHeader()->setSectionsClickable(true);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The section is mapped to a dataset field index. A column with no field behind it
        // (negative index) is ignored.
        const int fi = model_->fieldIndex(section);
        if (fi < 0) return;
        const std::string name = Data.Parent.field(fi).name;
        // Number is the calculated display column, so clicking it orders by the NUMERO index just
        // like the stored number columns. Clicks on other columns leave the order unchanged.
        if (name == "NUMBER" || name == "NUMERO" || name == "Number") Data.OrderBy("NUMERO");
        else if (name == "OPDATE") Data.OrderBy("OPDATE");
    });
    // A double-click opens the entry page on the "Répertoire" tab.
    connect(grid_, &QTableView::doubleClicked, this, [this] { showEntry(0); });
}

// Puts widgets side by side on one form row. Tool buttons and check boxes keep their natural width
// (stretch 0); every other widget shares the extra space (stretch 1).
QWidget* TDirectoryList::entryRow(std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget(this);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        w->setParent(box);
        h->addWidget(w, qobject_cast<QToolButton*>(w) || qobject_cast<QCheckBox*>(w) ? 0 : 1);
    }
    return box;
}

void TDirectoryList::buildEntryPage() {
    tabs_ = new QTabWidget(pages_);
    tabs_->setObjectName("Entry");
    pages_->addWidget(tabs_);

    // ---- "Répertoire"
    auto* page = new QWidget(tabs_);
    auto* form = new QFormLayout(page);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    // The number box is never bound through FieldLinks: scrolled fills it, PostParent reads it,
    // and the event filter installed below handles Enter. A zero shows as empty.
    number_ = new TIntEditor(this);
    number_->setObjectName("Numero");
    number_->setDisplayZero(false);
    number_->setProperty("ownKeys", true);
    number_->setToolTip("Insérer ci-après le numéro de répertoire\nPour confirmer, appuyez sur la touche entrée");
    number_->installEventFilter(this);
    rename_ = new QToolButton(this);
    rename_->setObjectName("RenameBtn");
    rename_->setText("...");
    rename_->setToolTip("Modifier le n° de répertoire");
    exercice_ = edit("Exercice");
    opdate_ = NewDateEdit(this, "OPDATE");
    export_ = new QCheckBox("Export", this);
    export_->setObjectName("Export");
    form->addRow("N° :", entryRow({number_, rename_}));
    form->addRow("Exercice :", entryRow({exercice_, new QLabel("Date :", this), opdate_, export_}));
    // The port code and port name both pick from Data.Ports and are both bound to PORT below.
    portRef_ = newLookup(this, "PortRef", Data.Ports, "REF", "REF");
    portName_ = newLookup(this, "PortName", Data.Ports, "PORT", "PORT");
    form->addRow("Port :", entryRow({portRef_, portName_}));
    clientCode_ = newLookup(this, "ClientCode", Data.CX, "PRINCIPAL", "PRINCIPAL");
    clientName_ = newLookup(this, "ClientName", Data.CX, "RSOUNOM", "RSOUNOM");
    const auto column = [](const char* field, int width) {
        LookupColumn c;
        c.FieldName = field;
        c.Width = width;
        return c;
    };
    // The name lookup's drop-down shows the name, the code and the balance, with widths 64, 90 and
    // 110, under a header row.
    clientName_->setLookupColumns({column("RSOUNOM", 64), column("PRINCIPAL", 90), column("MOUVEMENT", 110)});
    clientName_->setShowGridHeader(true);
    balance_ = new QLabel(this);
    balance_->setObjectName("Solde");
    form->addRow("Client :", entryRow({clientCode_, clientName_, balance_}));
    fournisseur_ = edit("Fournisseur");
    form->addRow("Fournisseur :", fournisseur_);
    d10_ = edit("D10");
    dateD10_ = NewDateEdit(this, "DATE_D10");
    form->addRow("Déclaration de douane", entryRow({d10_, new QLabel("Date du D3 / D10", this), dateD10_}));
    designation_ = edit("Designation");
    form->addRow("Désignation des marchandises", designation_);
    pv_ = edit("PV");
    um_ = edit("UM");
    form->addRow("Poids / Volume :", entryRow({pv_, um_}));
    montant_ = edit("Montant");
    devise_ = newLookup(this, "Devise", Data.Currencies, "EXTENSION", "EXTENSION");
    form->addRow("Montant :", entryRow({montant_, devise_}));
    ship_ = edit("Navire");
    form->addRow("Navire", ship_);
    landing_ = NewDateEdit(this, "LANDINGDATE");
    form->addRow("Date d'accostage : ", landing_);
    bl_ = edit("BL");
    form->addRow("BL :", bl_);
    tabs_->addTab(page, "Répertoire");

    // The number box and the balance label are left out of these bindings on purpose, because
    // scrolled keeps them up to date.
    links_->bind(exercice_, Data.Parent, "EXERCICE");
    links_->bind(opdate_, Data.Parent, "OPDATE");
    links_->bind(export_, Data.Parent, "EXPORT");
    links_->bind(portRef_, Data.Parent, "PORT");
    links_->bind(portName_, Data.Parent, "PORT");
    links_->bind(clientCode_, Data.Parent, "CLIENT");
    links_->bind(clientName_, Data.Parent, "CLIENT");
    links_->bind(fournisseur_, Data.Parent, "FOURNISSEUR");
    links_->bind(d10_, Data.Parent, "D10");
    links_->bind(dateD10_, Data.Parent, "DATE_D10");
    links_->bind(designation_, Data.Parent, "DESIGNATION");
    links_->bind(pv_, Data.Parent, "PV");
    links_->bind(um_, Data.Parent, "UM");
    links_->bind(montant_, Data.Parent, "MONTANT");
    links_->bind(devise_, Data.Parent, "DEVISE");
    links_->bind(ship_, Data.Parent, "SHIP");
    links_->bind(landing_, Data.Parent, "LANDINGDATE");
    links_->bind(bl_, Data.Parent, "BL");
    // Renaming runs guarded, so an error from the dialog or from the post is reported instead of
    // leaving the slot.
    connect(rename_, &QToolButton::clicked, this, [this] { runGuarded([this] { renumber(); }, Data.host()); });

    // ---- "Débours"
    auto* lines = new QWidget(tabs_);
    auto* lv = new QVBoxLayout(lines);
    auto* bar = new QHBoxLayout;
    add_ = new QPushButton("Ajouter", lines);
    add_->setObjectName("btnAddBED");
    remove_ = new QToolButton(lines);
    remove_->setObjectName("MinusDebours");
    remove_->setText("-");
    remove_->setToolTip("Retirer le débours sélectionnéù");
    bar->addWidget(add_);
    bar->addWidget(remove_);
    bar->addStretch(1);
    lv->addLayout(bar);
    linesGrid_ = new QTableView(lines);
    linesGrid_->setObjectName("Lines");
    linesHeader_ = new GroupedHeader(linesGrid_);
    linesGrid_->setHorizontalHeader(linesHeader_);
    linesModel_ = new DataSetModel(&Data.Lines, this);
    auto* shown = new IconColumns(linesModel_, this);
    // Lines whose REPERTOIRE is null are the client's vouchers not yet held by any directory, and
    // they get the orange mark.
    shown->setIcon("REPERTOIRE", [](const Value& v) { return v.isNull(); }, NotAttachedIcon());
    FollowCurrentRow(linesGrid_, linesModel_, shown);
    auto group = [this](const char* first, int count, const char* caption) {
        // A group is added only when its first column exists in the model; the count is how many
        // columns the caption spans from there.
        const int c = linesModel_->columnOf(first);
        if (c >= 0) linesHeader_->addGroup(c, count, caption);
    };
    group("OPDATE", 5, "Facture d'achat");
    group("NBC", 2, "Bon de commande");
    group("ClientInvoiceNumber", 2, "Facture de vente");
    group("CREDITENOTENUMBER", 2, "Facture d'avoir");
    linesGrid_->setColumnWidth(linesModel_->columnOf("REPERTOIRE"), 24);
    lv->addWidget(linesGrid_, 1);
    tabs_->addTab(lines, "Débours");

    connect(add_, &QPushButton::clicked, this, [this] {
        runGuarded([this] { Data.AttachVoucher(); }, Data.host());
        updateLineButtons();
    });
    connect(remove_, &QToolButton::clicked, this, [this] {
        runGuarded([this] { Data.DetachVoucher(); }, Data.host());
        updateLineButtons();
    });
    connect(linesGrid_, &QTableView::doubleClicked, this, [this] {
        // A double-click only attaches. On an already attached line it does nothing, so a stray
        // double-click never detaches.
        if (!Data.canAttach()) return;
        runGuarded([this] { Data.AttachVoucher(); }, Data.host());
        updateLineButtons();
    });
    // The add and remove buttons are re-evaluated whenever the current line, the whole list or a
    // line's data changes.
    connect(linesModel_, &DataSetModel::currentRowChanged, this, [this] { updateLineButtons(); });
    connect(linesModel_, &QAbstractItemModel::modelReset, this, [this] { updateLineButtons(); });
    connect(linesModel_, &QAbstractItemModel::dataChanged, this, [this] { updateLineButtons(); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { tabChanged(i); });
    updateLineButtons();
}

bool TDirectoryList::onListPage() const { return pages_->currentWidget() == listPage_; }

// Index 1 is the "Débours" tab.
bool TDirectoryList::onLinesTab() const { return pages_->currentWidget() == tabs_ && tabs_->currentIndex() == 1; }

void TDirectoryList::showEntry(int tab) {
    pages_->setCurrentWidget(tabs_);
    // The switch to tab 0 is made under switchingTab_ so that tabChanged ignores it. The switch to
    // tab 1 is left unflagged, so tabChanged posts the directory and loads its lines.
    if (tab == 0) {
        ScopedFlag quiet(switchingTab_);
        tabs_->setCurrentIndex(0);
    } else {
        tabs_->setCurrentIndex(1);
    }
}

void TDirectoryList::toggleFilter() { ToggleFilterPanel(filter_, onListPage()); }

void TDirectoryList::execute(int cmd, bool& cont) {
    switch (cmd) {
        // The cases that do the whole job here set cont to false. dxEdit only switches page and
        // leaves cont as it was.
        case dxInsert:
            showEntry(0);
            Data.NewDirectory();
            // The number box is cleared and focused so the user can type a number; if it is left
            // empty, PostParent picks the next free one.
            number_->clear();
            number_->setFocus();
            cont = false;
            break;
        case dxDelete:
            Data.DeleteDirectory();
            cont = false;
            break;
        case dxEdit: showEntry(0); break;
        case dxPost:
            // The typed number goes to PostParent, which uses it only for an insert and only when
            // it is at least 1; otherwise it computes the next number.
            Data.PostParent(number_->AsInteger());
            cont = false;
            break;
        default:
            // A directory being entered is saved before the list shows again.
            if (cmd == dxSearch && Data.Parent.editing()) Data.PostParent(number_->AsInteger());
            // The templates of "Reports\Répertoires" read the list as shown (filters applied)
            // under the name "REPERTOIRE".
            if (ListPageCommand(cmd, pages_, listPage_, grid_, filter_, [this] {
                    PrintDocument(dm(), Data.Parent, "REPERTOIRE", "Reports\\Répertoires", this);
                }))
                cont = false;
            break;
    }
}

void TDirectoryList::scrolled() {
    const DataSet& p = Data.Parent;
    // current means a browsed row or an insert in progress. Editors stay disabled on an empty or
    // closed list.
    const bool inserting = p.state() == DataSetState::Insert;
    const bool current = p.active() && (p.recNo() >= 0 || inserting);
    // The box is rewritten only when the row or the state changes, so unrelated scroll notices
    // never overwrite what is being typed.
    if (p.recNo() != shownRow_ || p.state() != shownState_) {
        shownRow_ = p.recNo();
        shownState_ = p.state();
        // During an insert whose NUMERO is still null, the box is cleared only when it has no
        // focus, which keeps the user's typing.
        const bool show = current && !(inserting && p["NUMERO"].isNull());
        if (show)
            number_->setValue(double(p["NUMERO"].toInt()));
        else if (!inserting || !number_->hasFocus())
            number_->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{opdate_, clientCode_, clientName_, fournisseur_, d10_, dateD10_,
                                                      designation_, pv_, um_, montant_, devise_, ship_, landing_, bl_,
                                                      number_})
        w->setEnabled(current);
    // Port, exercice and export can be changed only while inserting, because a directory's number
    // is computed from them. Saved directories change them through the rename dialog.
    for (QWidget* w : std::initializer_list<QWidget*>{portRef_, portName_, exercice_, export_}) w->setEnabled(inserting);
    // Renaming needs a saved current directory.
    rename_->setEnabled(p.active() && p.recNo() >= 0 && !inserting);
    const Value client = current ? p["CLIENT"] : Value();
    // The balance is CX's MOUVEMENT for the row's client, shown with 2 decimals. It stays empty
    // without a client or while CX is closed.
    balance_->setText(client.isNull() || !Data.CX.active()
                          ? QString()
                          : "Solde : " + QString::fromStdString(FormatValue(Data.CX.lookup("CODE", client, "MOUVEMENT"), 2)));
}

// On Enter: during an insert, or when the typed number is already the current directory's, focus
// just moves on. Otherwise any pending edit is cancelled and the list jumps to a directory with
// that NUMERO.
void TDirectoryList::numberEnter() {
    const int64_t typed = number_->AsInteger();
    const DataSet& p = Data.Parent;
    if (p.state() == DataSetState::Insert || (p.recNo() >= 0 && typed == p["NUMERO"].toInt())) {
        focusNextChild();
        return;
    }
    if (Data.Parent.editing()) Data.Parent.cancel();
    Data.LocateNumero(typed);
    // Setting -2, a value no row number matches, forces scrolled to rewrite the box. The box then
    // shows the current directory's number even when locate found nothing and the row did not
    // move.
    shownRow_ = -2;
    scrolled();
}

void TDirectoryList::tabChanged(int index) {
    // Only arriving on "Débours" does any work, and never when the switch was made under the flag.
    if (switchingTab_) return;
    if (index != 1) return;
    const bool posted = runGuarded(
        [this] {
            // Editor contents are flushed into Parent first, so the post saves what was typed.
            links_->flush();
            if (Data.Parent.editing()) Data.PostParent(number_->AsInteger());
        },
        Data.host());
    // If the post failed, the tab goes back to "Répertoire" under the flag so this handler is not
    // entered again. The lines are opened only for a saved directory.
    if (!posted) {
        ScopedFlag quiet(switchingTab_);
        tabs_->setCurrentIndex(0);
        return;
    }
    runGuarded([this] { Data.OpenLines(); }, Data.host());
    updateLineButtons();
}

void TDirectoryList::renumber() {
    const DataSet& p = Data.Parent;
    // Only a saved current directory can be renumbered.
    if (!p.active() || p.recNo() < 0 || p.state() == DataSetState::Insert) return;
    Data.StartRenumbering();
    TDirectoryEdit dialog(Data, this);
    // The test hook answers in place of the dialog when it is set. The new values are applied only
    // on confirmation.
    const bool confirmed = execRenumbering ? execRenumbering(dialog) : dialog.exec() == QDialog::Accepted;
    if (confirmed) Data.Renumber();
    // The number box is refreshed whether or not anything changed.
    shownRow_ = -2;
    scrolled();
}

void TDirectoryList::updateLineButtons() {
    add_->setEnabled(Data.canAttach());
    remove_->setEnabled(Data.canDetach());
}

void TDirectoryList::DoBars(QObject*) {
    // The shared lists are always reloaded; the vouchers are reloaded only while "Débours" shows.
    runGuarded([this] { Data.RefreshLists(onLinesTab()); }, Data.host());
    updateLineButtons();
}

// Closing brings the window back to the list page, so it reopens there.
void TDirectoryList::FormClose() { pages_->setCurrentWidget(listPage_); }

bool TDirectoryList::eventFilter(QObject* o, QEvent* e) {
    // Enter in the number box is handled here and consumed; any other event goes to the base
    // filter.
    if (o == number_ && IsEnterPress(e)) {
        runGuarded([this] { numberEnter(); }, Data.host());
        return true;
    }
    return TabWindow::eventFilter(o, e);
}

}  // namespace nav
