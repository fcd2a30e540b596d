/*
 * Builds a two-page voucher window over one dataset, Data.Lines: a list page (grid and filter
 * panel) and an entry page (header editors, payments, directories). Both pages, the navigator and
 * every bound editor follow the same current row of Lines, so moving in the grid moves the entry
 * page too. Navigator commands go through execute(), which handles insert, delete, edit and post
 * itself and sends the rest to the list-page handler. scrolled() re-syncs the widgets after any
 * move or command; it keeps the last row and state it saw in shownRow_ and shownState_, and
 * callers set shownRow_ to -2 to force a full refresh. A 300 ms timer calls blink() to flash the
 * reminder line.
 */
#include "vouchers/bed.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format.h"
#include "data/datasetmodel.h"
#include "data/dm.h"
#include "directories/directoryclient.h"
#include "directories/directoryfilter.h"
#include "reports/reportwindows.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "vouchers/voucherwidgets.h"
#include "widgets/fieldlinks.h"
#include "widgets/gridparts.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"

namespace nav {

TBED::TBED(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    v->addWidget(pages_);
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    buildListPage();
    buildEntryPage();
    // serve() comes after both pages are built, so every binding already exists when the links
    // start serving Data.
    links_->serve(Data);
    // The previous handler is captured by value in base and still gets every other request; NUMERO
    // on Lines has no bound editor, so its focus request goes to the unbound number box instead.
    Data.onFocusField = [this, base = Data.onFocusField](DataSet& ds, const std::string& field) {
        if (&ds == &Data.Lines && field == "NUMERO") {
            number_->setFocus();
            return;
        }
        if (base) base(ds, field);
    };

    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh, dxSearch, dxFilter, dxPrint});
    // The navigator moves Lines, the same dataset the grid and the entry editors show.
    Navigator.SetDataSource(&Data.Lines);
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) { execute(cmd, cont); };
    Navigator.OnScroll = [this](TzeDataLink&) { scrolled(); };

    // Each tick flips the reminder colour, so a full green/black cycle takes 600 ms.
    timer_ = new QTimer(this);
    timer_->setInterval(300);
    connect(timer_, &QTimer::timeout, this, [this] { blink(); });
    timer_->start();

    renumber_->setVisible(session().currentUser == 1);
    // scrolled() runs after open() so the number box, enabled states and debt match whatever row
    // open() left current.
    runGuarded([this] { Data.open(); }, Data.host());
    scrolled();
}

void TBED::buildListPage() {
    listPage_ = new QWidget(pages_);
    auto* l = new QVBoxLayout(listPage_);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel("Liste des BE", listPage_));
    grid_ = new QTableView(listPage_);
    grid_->setObjectName("Grid");
    auto* header = new GroupedHeader(grid_);
    grid_->setHorizontalHeader(header);
    model_ = new DataSetModel(&Data.Lines, this);
    auto* shown = new IconColumns(model_, this);
    shown->setIcon("Export", [](const Value& v) { return v.toInt() == 1; }, ExportIcon());
    FollowCurrentRow(grid_, model_, shown);
    grid_->setStyleSheet("QTableView::item:selected { background: navy; color: white; }");
    // The group is skipped when its first column is absent; group("FACTURE", 5, ...) spans FACTURE
    // and the four columns after it under one caption.
    auto group = [this, header](const char* first, int count, const char* caption) {
        const int c = model_->columnOf(first);
        if (c >= 0) header->addGroup(c, count, caption);
    };
    group("FACTURE", 5, "Facture d'achat");
    group("eRepertoire", 3, "Répertoire");
    group("NBC", 2, "Bon de commande");
    l->addWidget(grid_, 1);
    pages_->addWidget(listPage_);
    // Double-clicking a row opens the entry page on that row, since both pages share Lines'
    // current row.
    connect(grid_, &QTableView::doubleClicked, this, [this] { showEntry(); });

    // "Filtres"
    VoucherFilter f(listPage_, links_, Data.Criteria, Data.host(), [this](int64_t n) { Data.LocateNumero(n); });
    filter_ = f.panel;
    QFormLayout* form = f.form;
    f.addInvoiceSearch(Data.Lines, "FACTURE", "OPDATE");
    f.addPair("Client :", "CLIENT", Data.CX, "FilterClientCode", "FilterClientName", "PRINCIPAL", "RSOUNOM");
    f.addPair("Fournisseur :", "FOURNISSEUR", Data.FX, "FilterSupplierCode", "FilterSupplierName", "PRINCIPAL", "RSOUNOM");
    f.addPair("Charge :", "CHARGE", Data.Charges, "FilterChargeCode", "FilterChargeName", "REF", "D");
    form->addRow("Motif :", f.lookup("FilterKind", "DETTE", Data.TDette, "LIBELLE", ""));
    auto* billed = new QCheckBox("Facturé", filter_);
    billed->setObjectName("FilterBilled");
    auto* pending = new QCheckBox("En instance de facturation", filter_);
    pending->setObjectName("FilterPending");
    // The two boxes write into the Criteria dataset, not into Lines.
    links_->bind(billed, Data.Criteria, "HASINVOICE");
    links_->bind(pending, Data.Criteria, "HASNOTINVOICE");
    form->addRow(billed);
    form->addRow(pending);
}

void TBED::buildEntryPage() {
    entryPage_ = new QWidget(pages_);
    auto* h = new QHBoxLayout(entryPage_);
    pages_->addWidget(entryPage_);

    // The left panel.
    auto* left = new QWidget(entryPage_);
    auto* lf = new QFormLayout(left);
    // The number box is bound to no field: scrolled() fills it from NUMERO, and execute() and
    // numberEnter() read its text through TypedDocumentNumber.
    number_ = NewNumberBox(left, this, "Insérer ci-après le numéro de votre bon de débours\nPour confirmer, appuyez sur la touche entrée");
    renumber_ = new QToolButton(left);
    renumber_->setObjectName("RenumberBtn");
    renumber_->setText("...");
    renumber_->setToolTip("Modifier le n° du bon");
    lf->addRow("N° :", VoucherRow(this, {number_, renumber_}));
    opdate_ = NewDateEdit(left, "OPDATE", false);
    lf->addRow("Date :", opdate_);
    facture_ = NewVoucherEdit(left, "Facture");
    lf->addRow("Facture", facture_);
    linked_ = NewVoucherEdit(left, "AssociatedTo", true);
    lf->addRow("Associé à :", linked_);
    author_ = NewVoucherEdit(left, "EtabliPar", true);
    lf->addRow("Etabli par :", author_);
    reminder_ = new QLabel(left);
    reminder_->setObjectName("Reminder");
    reminder_->setWordWrap(true);
    lf->addRow(reminder_);
    debt_ = new QLabel("Dette : 0.00", left);
    debt_->setObjectName("Debt");
    lf->addRow(debt_);
    h->addWidget(left);

    tabs_ = new QTabWidget(entryPage_);
    tabs_->setObjectName("Tabs");
    h->addWidget(tabs_, 1);

    // "Général"
    auto* general = new QWidget(tabs_);
    auto* gf = new QFormLayout(general);
    kind_ = NewVoucherLookup(general, "Motif", Data.TDette, "CODE", "LIBELLE", "");
    gf->addRow("Motif :", kind_);
    supplierCode_ = NewVoucherLookup(general, "SupplierCode", Data.FX, "CODE", "PRINCIPAL", "PRINCIPAL");
    supplierName_ = NewVoucherLookup(general, "SupplierName", Data.FX, "CODE", "RSOUNOM", "RSOUNOM");
    supplierName_->setLookupColumns({NewLookupColumn("RSOUNOM", 64), NewLookupColumn("PRINCIPAL", 90), NewLookupColumn("Solde", 110)});
    supplierName_->setShowGridHeader(true);
    gf->addRow("Fournisseur :", VoucherRow(this, {supplierCode_, supplierName_}));
    clientCode_ = NewVoucherLookup(general, "ClientCode", Data.CX, "CODE", "PRINCIPAL", "PRINCIPAL");
    clientName_ = NewVoucherLookup(general, "ClientName", Data.CX, "CODE", "RSOUNOM", "RSOUNOM");
    clientCode_->setEmptyValue("2147483647");
    clientName_->setEmptyValue("2147483647");
    gf->addRow("Client :", VoucherRow(this, {clientCode_, clientName_}));
    chargeCode_ = NewVoucherLookup(general, "ChargeCode", Data.Charges, "CODE", "REF", "REF");
    chargeName_ = NewVoucherLookup(general, "ChargeName", Data.Charges, "CODE", "D", "D");
    gf->addRow("Ch&arge :", VoucherRow(this, {chargeCode_, chargeName_}));
    montant_ = NewVoucherEdit(general, "Montant");
    remise_ = NewVoucherEdit(general, "Remise");
    txRemise_ = NewVoucherEdit(general, "TxRemise");
    gf->addRow("Montant :", montant_);
    gf->addRow("Remise :", VoucherRow(this, {remise_, new QLabel("Remise % :", general), txRemise_}));
    mp_ = NewVoucherLookup(general, "MP", Data.MP, "CODE", "MPAIEMENT", "");
    gf->addRow("Mode de paiement :", mp_);
    directory_ = NewVoucherLookup(general, "Repertoire", dm().Repertoire, "CODE", "NUMBER", "NUMERO");
    exercice_ = NewVoucherEdit(general, "DirectoryYear", true);
    port_ = NewVoucherEdit(general, "DirectoryPort", true);
    export_ = new QCheckBox("Export", general);
    export_->setObjectName("DirectoryExport");
    // The box is bound to Export but never enabled, because scrolled() leaves it out of the
    // widgets it toggles.
    export_->setEnabled(false);
    gf->addRow("Répertoire n° :", VoucherRow(this, {directory_, new QLabel("Exercice", general), exercice_, new QLabel("Port", general),
                                       port_, export_}));
    nbc_ = NewVoucherEdit(general, "NBC");
    datebc_ = NewDateEdit(general, "DATEBC");
    gf->addRow("N° :", VoucherRow(this, {nbc_, new QLabel("Date :", general), datebc_}));
    chauffeur_ = NewVoucherEdit(general, "Chauffeur");
    matricule_ = NewVoucherEdit(general, "Matricule");
    gf->addRow("Chauffeur :", VoucherRow(this, {chauffeur_, new QLabel("Matricule", general), matricule_}));
    infos_ = new QPlainTextEdit(general);
    infos_->setObjectName("Infos");
    gf->addRow("Notes :", infos_);
    tabs_->addTab(general, "Général");

    // "Règlements"
    auto* paid = new QWidget(tabs_);
    auto* pv = new QVBoxLayout(paid);
    pv->addWidget(new QLabel("Paiements associés", paid));
    payments_ = new QTableView(paid);
    payments_->setObjectName("Payments");
    paymentsModel_ = new DataSetModel(&Data.Payment, this);
    FollowCurrentRow(payments_, paymentsModel_);
    pv->addWidget(payments_, 1);
    tabs_->addTab(paid, "Règlements");
    // Tab order matters: 0 Général, 1 Règlements, 2 Instances (an empty page), 3 Répertoires;
    // tabChanged() and scrolled() test these indexes.
    tabs_->addTab(new QWidget(tabs_), "Instances");

    // "Répertoires"
    chooser_ = new TDirectoryClient(dm(), tabs_);
    tabs_->addTab(chooser_, "Répertoires");
    // A chosen directory is applied through assign(); closing the chooser returns to Général.
    connect(chooser_, &TDirectoryClient::affecter, this, [this] { runGuarded([this] { assign(); }, Data.host()); });
    connect(chooser_, &TDirectoryClient::closeRequested, this, [this] { tabs_->setCurrentIndex(0); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { tabChanged(i); });

    DataSet& l = Data.Lines;
    links_->bind(opdate_, l, "OPDATE");
    links_->bind(facture_, l, "FACTURE");
    links_->bind(kind_, l, "DETTE");
    // Code and name pickers are bound to the same field, so picking in either updates both.
    links_->bind(supplierCode_, l, "FOURNISSEUR");
    links_->bind(supplierName_, l, "FOURNISSEUR");
    links_->bind(clientCode_, l, "CLIENT");
    links_->bind(clientName_, l, "CLIENT");
    links_->bind(chargeCode_, l, "CHARGE");
    links_->bind(chargeName_, l, "CHARGE");
    links_->bind(montant_, l, "MONTANT");
    links_->bind(remise_, l, "REMISE");
    links_->bind(txRemise_, l, "TX_REMISE");
    links_->bind(mp_, l, "MP");
    links_->bind(directory_, l, "REPERTOIRE");
    links_->bind(nbc_, l, "NBC");
    links_->bind(datebc_, l, "DATEBC");
    links_->bind(chauffeur_, l, "CHAUFFEUR");
    links_->bind(matricule_, l, "MATRICULE");
    links_->bind(infos_, l, "INFOS");
    links_->bind(author_, l, "EtabliPar");
    links_->bind(exercice_, l, "eExercice");
    links_->bind(port_, l, "ePort");
    links_->bind(export_, l, "Export");

    // The debt follows the supplier as soon as another one is picked.
    for (TzeDBLookupEdit* e : {supplierCode_, supplierName_})
        connect(e, &TzeDBLookupEdit::lookupValueChanged, this, [this] { updateDebt(); });
    // Renumbering keeps the row where it is, so shownRow_ = -2 (a value no row number takes, -1
    // included) makes scrolled() re-read NUMERO into the box.
    connect(renumber_, &QToolButton::clicked, this, [this] {
        runGuarded([this] { Data.Renumber(); }, Data.host());
        shownRow_ = -2;
        scrolled();
    });
}

bool TBED::onListPage() const { return pages_->currentWidget() == listPage_; }

// Opening the entry page always starts on Général and reloads the payments of the current row.
void TBED::showEntry() {
    pages_->setCurrentWidget(entryPage_);
    tabs_->setCurrentIndex(0);
    runGuarded([this] { Data.OpenPayments(); }, Data.host());
}

void TBED::execute(int cmd, bool& cont) {
    switch (cmd) {
        case dxInsert:
            // The number box shows NextDocument() and is selected, so typing replaces the
            // proposal; cont = false stops the navigator's own insert.
            showEntry();
            Data.NewVoucher();
            number_->setValue(double(Data.NextDocument()));
            number_->setFocus();
            number_->selectAll();
            cont = false;
            break;
        case dxDelete:
            // After the delete the row under the cursor has changed, so the forced refresh
            // rewrites the number box and payments.
            Data.DeleteVoucher();
            shownRow_ = -2;
            scrolled();
            cont = false;
            break;
        case dxEdit:
            // The entry page; the voucher goes into edit when a field is changed.
            showEntry();
            cont = false;
            break;
        case dxPost:
            // flush() pushes editor text still pending into Lines before the post, and the number
            // typed in the box goes to PostParent.
            links_->flush();
            Data.PostParent(TypedDocumentNumber(number_->text().toStdString()));
            shownRow_ = -2;
            scrolled();
            cont = false;
            break;
        default:
            // Other commands go to the list-page handler, which gets a print hook for the "BE"
            // report; cont is cleared only when it handled the command.
            if (ListPageCommand(cmd, pages_, listPage_, grid_, filter_,
                                [this] { PrintDocument(dm(), Data.Lines, "BE", "Reports\\BED", this); }))
                cont = false;
            break;
    }
}

void TBED::updateDebt() {
    // With Lines closed no supplier is known, so the label falls back to zero.
    if (!Data.Lines.active()) {
        debt_->setText("Dette : 0.00");
        return;
    }
    debt_->setText("Dette : " + QString::fromStdString(FormatValue(Value(Data.SupplierDebt()), ",0.00##")));
}

// A row counts as current when Lines is open and either sits on a row or is being edited.
void TBED::scrolled() {
    const DataSet& l = Data.Lines;
    const bool inserting = l.state() == DataSetState::Insert;
    const bool current = l.active() && (l.recNo() >= 0 || l.editing());
    // The number box, payments and directory client change only when the row or the state differs
    // from the last call; enabled states, link text, debt and reminder are refreshed every time.
    if (l.recNo() != shownRow_ || l.state() != shownState_) {
        const bool moved = l.recNo() != shownRow_;
        shownRow_ = l.recNo();
        shownState_ = l.state();
        // During an insert the box is left alone so the number typed for the new voucher survives
        // scrolling and state changes.
        if (current && !inserting)
            number_->setValue(double(l["NUMERO"].toInt()));
        else if (!inserting)
            number_->clear();
        // Payments reload only on a real move and only when the entry page is visible, not on a
        // mere state change.
        if (moved && !inserting && pages_->currentWidget() == entryPage_)
            runGuarded([this] { Data.OpenPayments(); }, Data.host());
        if (tabs_->currentIndex() == 3 && current && !inserting) chooser_->SetClient(l["CLIENT"]);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{opdate_, facture_, kind_, supplierCode_, supplierName_, clientCode_,
                                                      clientName_, chargeCode_, chargeName_, montant_, remise_, txRemise_,
                                                      mp_, directory_, nbc_, datebc_, chauffeur_, matricule_, infos_})
        w->setEnabled(current);
    renumber_->setEnabled(current && !inserting);
    // The Répertoires tab is off while Lines has no current row or is being edited.
    tabs_->setTabEnabled(3, current && !l.editing());
    QString link;
    if (current) {
        // The separator appears only when both parts are present: "A" and "" give "A", "A" and "B"
        // give "A ; B".
        const std::string a = l["eDocument"].toText(), b = l["eRL"].toText();
        link = QString::fromStdString(a + (a.empty() || b.empty() ? "" : " ; ") + b);
    }
    linked_->setText(link);
    updateDebt();
    blink();
}

// Called both by the timer and by scrolled(), so a scroll also flips the colour; an empty reminder
// clears the label and leaves green_ as it was.
void TBED::blink() {
    const QString text = QString::fromStdString(Data.Reminder());
    if (text.isEmpty()) {
        reminder_->clear();
        return;
    }
    green_ = !green_;
    reminder_->setText(text);
    reminder_->setStyleSheet(green_ ? "color: green;" : "color: black;");
}

// Enter in the number box: during an insert it just moves on to the invoice field, keeping the
// number for the post; otherwise it jumps to the voucher with the typed number.
void TBED::numberEnter() {
    const DataSet& l = Data.Lines;
    if (l.state() == DataSetState::Insert) {
        facture_->setFocus();
        return;
    }
    Data.LocateNumero(TypedDocumentNumber(number_->text().toStdString()));
    shownRow_ = -2;
    scrolled();
}

// Entering Répertoires hands the chooser the client of the current saved row; entering Règlements
// reloads the payments.
void TBED::tabChanged(int index) {
    if (index == 3) {
        const DataSet& l = Data.Lines;
        if (l.active() && l.recNo() >= 0 && !l.editing()) chooser_->SetClient(l["CLIENT"]);
    }
    if (index == 1) runGuarded([this] { Data.OpenPayments(); }, Data.host());
}

void TBED::assign() {
    const Value chosen = chooser_->current();
    // askSure, when set, replaces the confirmation dialog that needs the "Je suis sûr(e)" check.
    auto sure = askSure ? askSure : [this](const std::string& q) {
        return ConfirmWithCheck(QString::fromStdString(q), MsgType::Confirmation, "Procéder", "Je suis sûr(e)", this);
    };
    Data.AssignDirectory(chosen, sure);
    // After the assignment the window goes back to Général and re-syncs, because the directory
    // fields of the row may have changed.
    tabs_->setCurrentIndex(0);
    scrolled();
}

void TBED::DoBars(QObject*) {
    runGuarded(
        [this] {
            TDM& d = dm();
            // The shared queries are refreshed before Data's own lists, then the widgets are
            // re-synced.
            for (Query* q : {&d.TX, &d.GC, &d.Repertoire, &d.Directories}) d.RefreshQuery(*q);
            Data.RefreshLists();
        },
        Data.host());
    scrolled();
}

void TBED::activationRefresh() {
    // Reloading the exercice can change what the row shows, so scrolled() follows.
    runGuarded([this] { Data.LoadExercice(); }, Data.host());
    scrolled();
}

void TBED::FormClose() {
    timer_->stop();
    // Unsaved changes to Lines are dropped on close rather than posted, and the window reopens on
    // the list page.
    if (Data.Lines.editing()) Data.Lines.cancel();
    pages_->setCurrentWidget(listPage_);
}

bool TBED::eventFilter(QObject* o, QEvent* e) {
    // Enter in the number box is consumed here so it goes no further; every other event takes the
    // base class path.
    if (o == number_ && IsEnterPress(e)) {
        runGuarded([this] { numberEnter(); }, Data.host());
        return true;
    }
    return TabWindow::eventFilter(o, e);
}

}  // namespace nav
