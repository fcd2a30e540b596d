/*
 * A client-payments window built on a stacked widget: a list page and an entry page, both showing
 * the data sets of `Data`. Navigator commands arrive in `execute`, which hands them to `Data` and
 * then sets `shownRow_` to -2, so that `scrolled` redraws the number box, the enabled state of the
 * header fields, the client's balance and the in-place amount editor. The constructor's order
 * matters: the pages are built and bound before `Data.open` runs, and the date bounds are applied
 * only after open has loaded the fiscal year. Column widths and the check box are kept in
 * QSettings, restored at construction and saved by `FormClose`.
 */
#include "treasury/pc.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "core/format.h"
#include "core/helpers.h"
#include "data/datasetmodel.h"
#include "data/dm.h"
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

// The list's amounts: received in light green, anything else in light red.
QColor amountColour(const Value& v) {
    // A null or zero amount counts as not received, so it is red. For example 0 gives red and
    // 12.50 gives green.
    return !v.isNull() && Decimal(0, 0) < v.toDecimal() ? QColor(204, 255, 204) : QColor(255, 204, 204);
}

// The first widths of a grid's columns, by field; the widths the columns have are kept when
// the grid's rows are read again (the columns are known once its data set is open).
void widen(QTableView* grid, DataSetModel* model, std::initializer_list<std::pair<const char*, int>> widths) {
    // The widths are keyed by field name rather than by column, so they still apply when a reset
    // puts the columns in another order. The map is shared so that the width saved before a reset
    // is the one applied after it.
    auto kept = std::make_shared<std::map<std::string, int>>();
    for (auto [field, width] : widths) (*kept)[field] = width;
    auto apply = [grid, model, kept] {
        for (const auto& [field, width] : *kept) {
            // A field that the model does not show has no column (-1) and is skipped, and so is a
            // width of 0.
            const int c = model->columnOf(field);
            if (c >= 0 && width > 0) grid->setColumnWidth(c, width);
        }
    };
    apply();
    // Just before the rows are read again, each column's present width is saved under its field's
    // name, so a column the user resized keeps that width.
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, grid, [grid, model, kept] {
        DataSet* ds = model->dataSet();
        for (int c = 0; ds && c < model->columnCount(); ++c) {
            const int f = model->fieldIndex(c);
            if (f >= 0 && f < ds->fieldCount()) (*kept)[ds->field(f).name] = grid->columnWidth(c);
        }
    });
    // After the reset the saved widths are applied again.
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, apply);
}

}  // namespace

TPC::TPC(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    v->addWidget(pages_);
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    buildListPage();
    buildEntryPage();
    links_->serve(Data);
    // The data frame asks for focus by field name. NUMERO has no field link, because the number
    // box is filled by `scrolled`, and TX has two lookups, so both are sent to a chosen widget.
    // Every other field goes to the handler this one replaced, which is captured before the
    // assignment.
    Data.onFocusField = [this, base = Data.onFocusField](DataSet& ds, const std::string& field) {
        if (&ds == &Data.Payment && field == "NUMERO") {
            number_->setFocus();
            return;
        }
        if (&ds == &Data.Payment && field == "TX") {
            clientCode_->setFocus();
            return;
        }
        if (base) base(ds, field);
    };

    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh, dxSearch, dxFilter, dxPrint});
    Navigator.SetDataSource(&Data.Payment);
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) { execute(cmd, cont); };
    Navigator.OnScroll = [this](TzeDataLink&) { scrolled(); };

    // A failure to open is reported through the host instead of leaving the constructor. Opening
    // also loads the fiscal year, which `boundDates` needs next.
    runGuarded([this] { Data.open(); }, Data.host());
    restoreSettings();
    boundDates();
    pages_->setCurrentWidget(listPage_);
    // `shownRow_` still holds -2 here, so this first call fills the number box and sets the
    // fields' enabled state.
    scrolled();
}

void TPC::buildListPage() {
    listPage_ = new QWidget(pages_);
    auto* l = new QVBoxLayout(listPage_);
    l->setContentsMargins(0, 0, 0, 0);
    grid_ = new QTableView(listPage_);
    grid_->setObjectName("Grid");
    model_ = new DataSetModel(&Data.Payment, this);
    model_->setColumns({"OPDATE", "NUMERO", "MONTANT", "notaffected", "eClient", "OBSERVATION", "eCaisse", "eEtat"});
    auto* coloured = new ColouredColumns(model_, this);
    coloured->setColour("MONTANT", amountColour);
    FollowCurrentRow(grid_, model_, coloured);
    grid_->setStyleSheet("QTableView::item:selected { background: navy; color: white; }");
    widen(grid_, model_, {{"OPDATE", 90}, {"NUMERO", 60}, {"MONTANT", 110}, {"notaffected", 140}, {"eClient", 220},
                          {"OBSERVATION", 260}, {"eCaisse", 170}, {"eEtat", 110}});
    l->addWidget(grid_, 1);
    pages_->addWidget(listPage_);
    // The double-click goes through the navigator, so `execute(dxEdit)` applies the same lock
    // check as the Edit button.
    connect(grid_, &QTableView::doubleClicked, this, [this] { Navigator.ChData(dxEdit); });
    // Only the NUMERO and OPDATE headers change the ordering; a click on any other column does
    // nothing.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const int field = model_->fieldIndex(section);
        if (field < 0) return;
        const std::string name = Data.Payment.field(field).name;
        if (name == "NUMERO" || name == "OPDATE") Data.OrderByNumber(name == "NUMERO");
    });
    // The current payment's row follows the list's ordering.
    connect(grid_, &QTableView::activated, this, [this] { scrolled(); });

    // "Filtres"
    VoucherFilter f(listPage_, links_, Data.Criteria, Data.host(), [this](int64_t n) {
        // The filter panel's number search puts the list on that payment and then redraws the
        // entry fields.
        Data.LocateNumero(n);
        scrolled();
    });
    filter_ = f.panel;
    // Either date box may be missing; `boundDates` skips a null one.
    filterFrom_ = filter_->findChild<QDateEdit*>("FilterBOF");
    filterTo_ = filter_->findChild<QDateEdit*>("FilterEOF");
    f.addPair("Client :", "TX", Data.CX, "FilterClientCode", "FilterClientName", "PRINCIPAL", "RSOUNOM");
    f.form->addRow("Caisse/ Banque :", f.lookup("FilterCaisse", "CAISSE", Data.CB, "LABEL", "LABEL"));
    auto* observation = new QLineEdit(filter_);
    observation->setObjectName("FilterObservation");
    connect(observation, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Typing switches the list to the OBSERVATION order and moves to the first prefix match.
        // Empty text keeps the current row, and leaving the box goes back to the date order.
        Data.Payment.setIndexName("OBSERVATION");
        if (!t.isEmpty()) Data.Payment.locatePrefix("OBSERVATION", t.toStdString());
    });
    connect(observation, &QLineEdit::editingFinished, this, [this] { Data.OrderByNumber(false); });
    f.form->addRow("Observation :", observation);
}

void TPC::buildEntryPage() {
    entryPage_ = new QWidget(pages_);
    auto* v = new QVBoxLayout(entryPage_);
    pages_->addWidget(entryPage_);
    auto* title = new QLabel("Informations sur l'opération", entryPage_);
    title->setStyleSheet("font-weight: bold;");
    v->addWidget(title);

    auto* header = new QWidget(entryPage_);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    auto* left = new QWidget(header);
    auto* lf = new QFormLayout(left);
    // The number box is not bound to NUMERO. `scrolled` writes it and `typedNumber` reads it back
    // when posting.
    number_ = NewNumberBox(left, this, "Insérer ci-après le numéro du règlement\nPour confirmer, appuyez sur la touche entrée");
    lf->addRow("N° :", number_);
    opdate_ = NewDateEdit(left, "OPDATE", false);
    lf->addRow("Date :", opdate_);
    montant_ = NewVoucherEdit(left, "Montant");
    notAffected_ = new QLabel(left);
    notAffected_->setObjectName("NotAffected");
    lf->addRow("Montant :", VoucherRow(left, {montant_, notAffected_}));
    valeur_ = NewDateEdit(left, "DATEVALEUR");
    lf->addRow("Date de valeur :", valeur_);
    observation_ = NewVoucherEdit(left, "Observation");
    observation_->setMaxLength(50);
    lf->addRow("Informations :", observation_);
    h->addWidget(left, 1);

    auto* right = new QWidget(header);
    auto* rf = new QFormLayout(right);
    etat_ = NewVoucherLookup(right, "Etat", Data.Etats, "CODE", "LIBELLE", "");
    rf->addRow("Etat du règlement :", etat_);
    caisse_ = NewVoucherLookup(right, "Caisse", Data.CB, "CODE", "LABEL", "LABEL");
    rf->addRow("Mouvementé en :", caisse_);
    clientCode_ = NewVoucherLookup(right, "ClientCode", Data.CX, "CODE", "PRINCIPAL", "PRINCIPAL");
    // Both lookups edit TX, one showing the client's code and the other the name. The name
    // lookup's drop-down lists the name first.
    clientName_ = NewVoucherLookup(right, "ClientName", Data.CX, "CODE", "RSOUNOM", "RSOUNOM");
    clientName_->setLookupColumns({NewLookupColumn("RSOUNOM", 160), NewLookupColumn("PRINCIPAL", 90)});
    rf->addRow("Client :", VoucherRow(right, {clientCode_, clientName_}));
    mp_ = NewVoucherLookup(right, "MP", Data.MP, "CODE", "MPAIEMENT", "MPAIEMENT");
    rf->addRow("Mode de règlement :", mp_);
    // This is only the first text; `updateBalance` writes the real balance once a client is
    // chosen.
    balance_ = new QLabel("0,00", right);
    balance_->setObjectName("Creance");
    rf->addRow("Créance :", balance_);
    h->addWidget(right, 1);
    v->addWidget(header);
    check_ = new QCheckBox(kCheckReferencesCaption, entryPage_);
    check_->setObjectName("CheckReferences");
    v->addWidget(check_);

    tabs_ = new QTabWidget(entryPage_);
    tabs_->setObjectName("Tabs");
    v->addWidget(tabs_, 1);

    // "Pièces"
    auto* pieces = new QWidget(tabs_);
    auto* pv = new QVBoxLayout(pieces);
    lines_ = new QTableView(pieces);
    lines_->setObjectName("Lines");
    linesModel_ = new DataSetModel(&Data.Lines, this);
    linesModel_->setColumns({"eNature", "eNumero", "eECHEANCE", "MONTANT"});
    FollowCurrentRow(lines_, linesModel_);
    lines_->horizontalHeader()->setStretchLastSection(true);
    widen(lines_, linesModel_, {{"eNature", 180}, {"eNumero", 280}, {"eECHEANCE", 80}});
    pv->addWidget(lines_, 1);
    deleteLine_ = new QToolButton(pieces);
    deleteLine_->setObjectName("DeleteLine");
    deleteLine_->setText("Supprime cette ligne");
    pv->addWidget(deleteLine_, 0, Qt::AlignLeft);
    // As a child of the viewport, the editor can take the cell's `visualRect` as its geometry
    // unchanged. The event filter catches Enter, and `placeLineEditor` decides when the editor is
    // shown.
    lineAmount_ = new QLineEdit(lines_->viewport());
    lineAmount_->setObjectName("LineAmount");
    lineAmount_->setProperty("ownKeys", true);
    lineAmount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lineAmount_->installEventFilter(this);
    lineAmount_->hide();
    tabs_->addTab(pieces, "Pièces");

    // "Instances"
    documents_ = new QTableView(tabs_);
    documents_->setObjectName("Documents");
    documentsModel_ = new DataSetModel(&Data.Documents, this);
    documentsModel_->setColumns({"eDocument", "ENUMERO", "EECHEANCE", "MEMO", "DOF", "TTC", "PAYMENT", "Solde"});
    FollowCurrentRow(documents_, documentsModel_);
    widen(documents_, documentsModel_, {{"eDocument", 200}, {"ENUMERO", 110}, {"EECHEANCE", 80}, {"MEMO", 160},
                                        {"DOF", 90}, {"TTC", 110}, {"PAYMENT", 110}, {"Solde", 110}});
    tabs_->addTab(documents_, "Instances");
    // A double-click on an open document allocates the payment to it.
    connect(documents_, &QTableView::doubleClicked, this, [this] { allocate(); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { tabChanged(i); });
    connect(deleteLine_, &QToolButton::clicked, this, [this] { deleteLine(); });

    DataSet& p = Data.Payment;
    links_->bind(opdate_, p, "OPDATE");
    links_->bind(montant_, p, "MONTANT");
    links_->bind(notAffected_, p, "notaffected", 2);
    links_->bind(valeur_, p, "DATEVALEUR");
    links_->bind(observation_, p, "OBSERVATION");
    links_->bind(etat_, p, "ETAT");
    links_->bind(caisse_, p, "CAISSE");
    links_->bind(clientCode_, p, "TX");
    links_->bind(clientName_, p, "TX");
    links_->bind(mp_, p, "MP");
    // Changing the client through either lookup recomputes the balance shown.
    for (TzeDBLookupEdit* e : {clientCode_, clientName_})
        connect(e, &TzeDBLookupEdit::lookupValueChanged, this, [this] { updateBalance(); });

    // The in-place editor follows the current detail.
    connect(linesModel_, &DataSetModel::currentRowChanged, this, [this] { placeLineEditor(); });
    connect(linesModel_, &QAbstractItemModel::modelReset, this, [this] { placeLineEditor(); });
    connect(lines_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeLineEditor(); });
}

bool TPC::onListPage() const { return pages_->currentWidget() == listPage_; }

// The number as typed, parsed by `TypedDocumentNumber`, for posting and locating.
int64_t TPC::typedNumber() const { return TypedDocumentNumber(number_->text().toStdString()); }

void TPC::showEntry() {
    pages_->setCurrentWidget(entryPage_);
    {
        // The flag makes `tabChanged` ignore this switch, so going back to "Pièces" never prepares
        // documents.
        ScopedFlag busy(switching_);
        tabs_->setCurrentIndex(0);
    }
    placeLineEditor();
}

void TPC::execute(int cmd, bool& cont) {
    switch (cmd) {
        // Each handled command sets `cont` to false so the navigator skips its own default action.
        case dxInsert:
            showEntry();
            Data.NewPayment();
            number_->setValue(double(Data.Numero));
            // -2 is never a row, so `scrolled` redraws the number and state in any case.
            shownRow_ = -2;
            scrolled();
            montant_->setFocus();
            montant_->selectAll();
            cont = false;
            break;
        case dxDelete:
            Data.DeletePayment();
            shownRow_ = -2;
            scrolled();
            cont = false;
            break;
        case dxEdit:
            // With no current payment, Edit falls back to inserting a new one.
            if (!Data.CheckEdit()) {
                execute(dxInsert, cont);
                break;
            }
            showEntry();
            cont = false;
            break;
        case dxPost:
            // Edits still pending in the widgets are written into the data set before it is
            // posted.
            links_->flush();
            Data.Save(typedNumber(), check_->isChecked());
            shownRow_ = -2;
            scrolled();
            cont = false;
            break;
        default:
            // The list commands and printing are handled by `ListPageCommand`; a command it does
            // not handle keeps `cont` as it was.
            if (ListPageCommand(cmd, pages_, listPage_, grid_, filter_,
                                [this] { PrintDocument(dm(), Data.Payment, "Règlements", "Reports\\Clients\\Règlements", this); }))
                cont = false;
            break;
    }
}

void TPC::updateBalance() {
    // If reading the balance fails, the error is reported and 0,00 is shown.
    Decimal b(0, 4);
    runGuarded([&] { b = Data.ClientBalance(); }, Data.host());
    balance_->setText(QString::fromStdString(FormatDecimal(b, 2)));
}

void TPC::scrolled() {
    const DataSet& p = Data.Payment;
    const bool inserting = p.state() == DataSetState::Insert;
    const bool current = Data.hasPayment();
    // The number box is redrawn only when the row or the state changed, so a number being typed is
    // not overwritten on every call.
    if (p.recNo() != shownRow_ || p.state() != shownState_) {
        const bool moved = p.recNo() != shownRow_;
        shownRow_ = p.recNo();
        shownState_ = p.state();
        if (inserting) {
            // While inserting, the proposed number fills the box only when the box is blank and a
            // number was proposed.
            if (Data.Numero > 0 && number_->text().trimmed().isEmpty()) number_->setValue(double(Data.Numero));
        } else if (current) {
            number_->setValue(double(p["NUMERO"].toInt()));
        } else {
            number_->clear();
        }
        // Moving to another payment while the "Instances" tab is open on the entry page reads that
        // payment's client documents again.
        if (moved && !inserting && tabs_->currentIndex() == 1 && pages_->currentWidget() == entryPage_)
            runGuarded([this] { Data.OpenDocuments(); }, Data.host());
    }
    // The header fields can be edited only while there is a payment, stored or being inserted.
    for (QWidget* w : std::initializer_list<QWidget*>{number_, opdate_, montant_, valeur_, observation_, etat_, caisse_,
                                                      clientCode_, clientName_, mp_})
        w->setEnabled(current);
    updateBalance();
    placeLineEditor();
}

void TPC::tabChanged(int index) {
    if (index == 0) placeLineEditor();
    // Only a switch to "Instances" prepares documents. That posts the payment first, so a failure
    // goes back to "Pièces" under the flag and this handler does not run again.
    if (switching_ || index != 1) return;
    const bool ok = runGuarded([this] { Data.PrepareDocuments(typedNumber()); }, Data.host());
    if (!ok) {
        ScopedFlag busy(switching_);
        tabs_->setCurrentIndex(0);
    }
    shownRow_ = -2;
    scrolled();
}

void TPC::allocate() {
    TDataPC::Allocation result = TDataPC::Allocation::Nothing;
    runGuarded([&] { result = Data.Allocate(typedNumber()); }, Data.host());
    // The result stays Nothing both when nothing was allocated and when `Allocate` threw, so
    // either way the window goes back to "Pièces".
    if (result == TDataPC::Allocation::Nothing) {
        ScopedFlag busy(switching_);
        tabs_->setCurrentIndex(0);
    }
    shownRow_ = -2;
    scrolled();
}

void TPC::placeLineEditor() {
    const DataSet& l = Data.Lines;
    // The editor shows only on the entry page, over an open detail list with a current row that is
    // not being edited.
    const bool shown = pages_->currentWidget() == entryPage_ && l.active() && l.recNo() >= 0 && !l.editing();
    if (!shown) {
        lineAmount_->hide();
        return;
    }
    const int column = linesModel_->columnOf("MONTANT");
    const QRect r = lines_->visualRect(linesModel_->index(l.recNo(), column));
    // An invalid rectangle means the row is scrolled out of view.
    if (!r.isValid()) {
        lineAmount_->hide();
        return;
    }
    lineAmount_->setGeometry(r);
    // While the editor has focus its text is left as it is, so the user's typing is not lost when
    // the editor is moved.
    if (!lineAmount_->hasFocus()) lineAmount_->setText(QString::fromStdString(FormatDecimal(l["MONTANT"].toDecimal(), 2)));
    lineAmount_->show();
}

void TPC::lineAmountEntered() {
    runGuarded([this] { Data.SetDetailAmount(lineAmount_->text().toStdString()); }, Data.host());
    // Whether or not the amount was accepted, the editor shows the stored amount afterwards. A
    // refused amount is cancelled, so the previous one comes back.
    lineAmount_->setText(QString::fromStdString(FormatDecimal(Data.Lines.active() && Data.Lines.recNo() >= 0
                                                                  ? Data.Lines["MONTANT"].toDecimal()
                                                                  : Decimal(0, 4),
                                                              2)));
    shownRow_ = -2;
    scrolled();
}

void TPC::deleteLine() {
    runGuarded([this] { Data.DeleteDetail(typedNumber()); }, Data.host());
    shownRow_ = -2;
    scrolled();
}

void TPC::numberEnter() {
    // While inserting, Enter in the number box just moves on to the amount. Otherwise it cancels
    // any edit and goes to the payment with the typed number.
    if (Data.Payment.state() == DataSetState::Insert) {
        montant_->setFocus();
        return;
    }
    Data.LocateNumero(typedNumber());
    shownRow_ = -2;
    scrolled();
}

void TPC::boundDates() {
    const int year = Data.Exercice;
    // 2147483647 is the frame's "no year" value. Without a year, the date boxes keep their range.
    if (year <= 0 || year == 2147483647) return;
    const Date first = FiscalYearStart(year, dm().folderStart());
    // The range runs from the fiscal year's first day, taken from the folder's start, to 31
    // December of `year`.
    const QDate from(first.year(), first.month(), first.dayOfMonth()), to(year, 12, 31);
    // The bounds are no change of the user's: the fields keep their values.
    for (QDateEdit* d : {opdate_, filterFrom_, filterTo_}) {
        if (!d) continue;
        // Blocking signals keeps the change of range from being written back into the fields.
        const QSignalBlocker quiet(d);
        d->setDateRange(from, to);
    }
    // The bound widgets are redrawn from the data once the ranges are set.
    links_->refresh();
}

void TPC::DoBars(QObject*) {
    // Refreshes the lookup lists on request, then redraws the entry fields from the current row.
    runGuarded([this] { Data.RefreshLists(); }, Data.host());
    shownRow_ = -2;
    scrolled();
}

void TPC::activationRefresh() {
    // On activation the fiscal year is read again, and the data is searched again only if the year
    // changed.
    runGuarded([this] { Data.LoadExercice(); }, Data.host());
    boundDates();
    shownRow_ = -2;
    scrolled();
}

void TPC::FormClose() {
    saveSettings();
    // An unposted change is dropped when the window closes, and the list page is shown again.
    if (Data.Payment.editing()) Data.Payment.cancel();
    pages_->setCurrentWidget(listPage_);
}

void TPC::saveSettings() {
    QSettings s("KV", "N3Z");
    s.beginGroup("RGC");
    s.setValue("Verifier", check_->isChecked());
    QStringList widths;
    // The widths are stored by column position as a comma-separated list.
    for (int c = 0; c < model_->columnCount(); ++c) widths << QString::number(grid_->columnWidth(c));
    s.setValue("ListColumns", widths.join(','));
    s.endGroup();
}

void TPC::restoreSettings() {
    QSettings s("KV", "N3Z");
    s.beginGroup("RGC");
    check_->setChecked(s.value("Verifier", false).toBool());
    const QStringList widths = s.value("ListColumns").toString().split(',', Qt::SkipEmptyParts);
    for (int c = 0; c < widths.size() && c < model_->columnCount(); ++c) {
        const int w = widths[c].toInt();
        // Widths of 10 or less are ignored, and so are entries beyond the model's columns.
        if (w > 10) grid_->setColumnWidth(c, w);
    }
    s.endGroup();
}

bool TPC::eventFilter(QObject* o, QEvent* e) {
    if (o == number_ && IsEnterPress(e)) {
        // Enter in the number box is handled here and never reaches the box. `lineAmountEntered`
        // guards its own call.
        runGuarded([this] { numberEnter(); }, Data.host());
        return true;
    }
    if (o == lineAmount_ && IsEnterPress(e)) {
        lineAmountEntered();
        return true;
    }
    return TabWindow::eventFilter(o, e);
}

}  // namespace nav
