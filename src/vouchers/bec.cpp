/*
 * Builds the charge-voucher tab as two stacked pages: a list page with the grid of Data.BEC and
 * its filter panel, and an entry page with the header editors, the lines grid and its line
 * editors, a notes panel and a footer. FieldLinks binds most editors to fields of Data.BEC,
 * Data.Lines and Data.Codes. The quantity, price and discount boxes are plain text boxes:
 * lineMoved and showLine fill them, and eventFilter reads them back through confirmLine. Navigator
 * commands go to execute, and actions that may raise run through runGuarded with Data.host(). Each
 * of these paths ends in scrolled, which re-enables the editors and refreshes the number, debt and
 * totals.
 */
#include "vouchers/bec.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format.h"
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
#include "widgets/zerich.h"

namespace nav {

namespace {

// Makes a tool button with an object name, a text and a tooltip. Its parent owns it and deletes it
// along with the page.
QToolButton* newButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

// Shows an amount in its short form after normalized(), which drops trailing zeros: a stored
// 2.5000 reads 2.5.
QString amountText(const Decimal& d) { return QString::fromStdString(d.normalized().toShortString()); }

// Formats with grouping and two to four decimals, as the BEC money fields display them.
QString money(const Value& v) { return QString::fromStdString(FormatValue(v, ",0.00##")); }

}  // namespace

// links_ must exist before the pages are built, because both build methods bind their editors to
// it; serve(Data) then runs once every binding is in place.
TBEC::TBEC(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    v->addWidget(pages_);
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    buildListPage();
    buildEntryPage();
    links_->serve(Data);
    // Focus requests from the data layer (focusField) for the supplier, the quantity and the price
    // go to this window's own editors. Any other request falls back to the handler that was
    // installed before, captured as base.
    Data.onFocusField = [this, base = Data.onFocusField](DataSet& ds, const std::string& field) {
        if (&ds == &Data.BEC && field == "FOURNISSEUR") {
            supplierName_->setFocus();
            return;
        }
        if (&ds == &Data.Lines && field == "QTE") {
            qte_->setFocus();
            return;
        }
        if (&ds == &Data.Lines && field == "PUHT") {
            price_->setFocus();
            return;
        }
        if (base) base(ds, field);
    };
    // PostBEC is called from ConfirmLine and BeforeTimbre when a new header is still unposted;
    // this hook gives it the number currently typed in the box.
    Data.typedNumber = [this] { return TypedDocumentNumber(number_->text().toStdString()); };

    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh, dxSearch, dxFilter, dxPrint});
    Navigator.SetDataSource(&Data.BEC);
    // execute clears cont for the commands it handles itself, so the navigator skips its own
    // action for them.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) { execute(cmd, cont); };
    Navigator.OnScroll = [this](TzeDataLink&) { scrolled(); };

    // When opening fails, runGuarded reports the error through the host and the window still comes
    // up. scrolled then sets the editors for whatever position resulted.
    runGuarded([this] { Data.open(); }, Data.host());
    scrolled();
}

TBEC::~TBEC() {
    // The frame goes before the grid's model: the model's last signals must not reach it.
    linesModel_->disconnect(this);
}

void TBEC::buildListPage() {
    listPage_ = new QWidget(pages_);
    auto* l = new QVBoxLayout(listPage_);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel("Liste des BE", listPage_));
    grid_ = new QTableView(listPage_);
    grid_->setObjectName("Grid");
    model_ = new DataSetModel(&Data.BEC, this);
    FollowCurrentRow(grid_, model_);
    l->addWidget(grid_, 1);
    pages_->addWidget(listPage_);
    // A double-click opens the entry page on the grid's current row.
    connect(grid_, &QTableView::doubleClicked, this, [this] { pages_->setCurrentWidget(entryPage_); });

    // The filter's number search locates the voucher by NUMERO.
    VoucherFilter f(listPage_, links_, Data.Criteria, Data.host(), [this](int64_t n) { Data.LocateNumero(n); });
    filter_ = f.panel;
    f.addPair("Fournisseur :", "TX", Data.FX, "FilterSupplierCode", "FilterSupplierName", "PRINCIPAL", "RSOUNOM");
    f.addPair("Charge :", "PX", Data.Charges, "FilterChargeCode", "FilterChargeName", "REF", "D");
    f.addInvoiceSearch(Data.BEC, "FACTURE", "OPDATE");
}

void TBEC::buildEntryPage() {
    entryPage_ = new QWidget(pages_);
    auto* v = new QVBoxLayout(entryPage_);
    pages_->addWidget(entryPage_);

    // The header.
    auto* header = new QWidget(entryPage_);
    auto* hf = new QFormLayout(header);
    // Enter in this box is handled in eventFilter by numberEnter: it searches for a voucher, or
    // moves on to the date while inserting.
    number_ = NewNumberBox(header, this, "Insérer ci-après le numéro de votre BE\nPour confirmer, appuyez sur la touche entrée");
    renumber_ = newButton(header, "RenumberBtn", "...", "Modifier le n° du bon");
    opdate_ = NewDateEdit(header, "OPDATE", false);
    hf->addRow("N° :", VoucherRow(this, {number_, renumber_, new QLabel("Date :", header), opdate_}));
    supplierCode_ = NewVoucherLookup(header, "SupplierCode", Data.FX, "CODE", "PRINCIPAL", "PRINCIPAL");
    supplierName_ = NewVoucherLookup(header, "SupplierName", Data.FX, "CODE", "RSOUNOM", "RSOUNOM");
    // The name picker drops down with the name, the main code and the balance, and shows a header
    // row.
    supplierName_->setLookupColumns({NewLookupColumn("RSOUNOM", 64), NewLookupColumn("PRINCIPAL", 90), NewLookupColumn("Solde", 110)});
    supplierName_->setShowGridHeader(true);
    changeSupplier_ = newButton(header, "ChangeSupplier", "Modifier", "Modifier le fournisseur");
    debt_ = new QLabel("Dette : 0.00", header);
    debt_->setObjectName("Debt");
    hf->addRow("Fournisseur :", VoucherRow(this, {supplierCode_, supplierName_, changeSupplier_, debt_}));
    nbc_ = NewVoucherEdit(header, "NBC");
    datebc_ = NewDateEdit(header, "DATEBC");
    facture_ = NewVoucherEdit(header, "Facture");
    hf->addRow("BC N° :", VoucherRow(this, {nbc_, new QLabel("Date :", header), datebc_, new QLabel("Facture :", header), facture_}));
    memo_ = NewVoucherEdit(header, "Memo");
    hf->addRow("Notes :", memo_);
    v->addWidget(header);

    // The lines.
    auto* title = new QLabel("  Détails du bon", entryPage_);
    v->addWidget(title);
    auto* bar = new QHBoxLayout;
    up_ = newButton(entryPage_, "LineUp", "↑", "Monter la ligne");
    down_ = newButton(entryPage_, "LineDown", "↓", "Descendre la ligne");
    newLine_ = newButton(entryPage_, "NewLine", "Nouvelle ligne (F4)", "Nouvelle ligne (F4)");
    ttc_ = new QCheckBox("Saisie des prix en TTC", entryPage_);
    ttc_->setObjectName("TTC");
    ttc_->setToolTip("Cet onglet vous permet de modifier le type de saisie des prix (En TTC ou en HT)");
    for (QWidget* w : std::initializer_list<QWidget*>{up_, down_, newLine_, ttc_}) bar->addWidget(w);
    bar->addStretch(1);
    v->addLayout(bar);
    lines_ = new QTableView(entryPage_);
    lines_->setObjectName("Lines");
    linesModel_ = new DataSetModel(&Data.Lines, this);
    FollowCurrentRow(lines_, linesModel_);
    v->addWidget(lines_, 1);
    // The line editors, following the current row.
    auto* editors = new QWidget(entryPage_);
    auto* eh = new QHBoxLayout(editors);
    eh->setContentsMargins(0, 0, 0, 0);
    // The two charge pickers sit on the entry row only (lineMoved hides them elsewhere). Both
    // write Codes.PX, the one-row pick table.
    chargeCode_ = NewVoucherLookup(editors, "LineChargeCode", Data.Charges, "CODE", "REF", "REF");
    chargeName_ = NewVoucherLookup(editors, "LineChargeName", Data.Charges, "CODE", "D", "D");
    qte_ = NewVoucherEdit(editors, "LineQuantity");
    price_ = NewVoucherEdit(editors, "LinePrice");
    discount_ = NewVoucherEdit(editors, "LineDiscount");
    deleteLine_ = newButton(editors, "DeleteLine", "-", "Supprime cette ligne");
    notes_ = newButton(editors, "LineNotes", "i", "Informations complémentaires");
    for (QWidget* w : std::initializer_list<QWidget*>{chargeCode_, chargeName_}) eh->addWidget(w, 2);
    eh->addWidget(new QLabel("Quantité", editors));
    eh->addWidget(qte_, 1);
    eh->addWidget(new QLabel("Prix", editors));
    eh->addWidget(price_, 1);
    eh->addWidget(new QLabel("Remise", editors));
    eh->addWidget(discount_, 1);
    eh->addWidget(deleteLine_);
    eh->addWidget(notes_);
    v->addWidget(editors);
    // Key presses in the line editors reach eventFilter, which uses them for F4, Enter, Up, Down
    // and Escape.
    for (QWidget* w : std::initializer_list<QWidget*>{chargeCode_, chargeName_, qte_, price_, discount_})
        w->installEventFilter(this);
    // Their Enter, Up and Down confirm the line: the main window leaves those keys to them.
    for (QWidget* w : std::initializer_list<QWidget*>{qte_, price_, discount_}) w->setProperty("ownKeys", true);
    // Both pickers share Codes.PX. Its onChange (set at the end of this method) calls chargePicked
    // whichever picker was used.
    links_->bind(chargeCode_, Data.Codes, "PX");
    links_->bind(chargeName_, Data.Codes, "PX");

    // Line notes.
    notesPanel_ = new QWidget(entryPage_);
    auto* nv = new QVBoxLayout(notesPanel_);
    nv->addWidget(new QLabel("Informations complémentaires", notesPanel_));
    rich_ = new TzeRich(notesPanel_);
    rich_->setObjectName("InfosBE");
    rich_->setTitle("Informations complémentaires");
    // The rich editor edits INFOSBE of the current line. Saving or cancelling hides the panel
    // again.
    rich_->setDataSource(&Data.Lines);
    rich_->setDataField("INFOSBE");
    nv->addWidget(rich_);
    v->addWidget(notesPanel_);
    notesPanel_->hide();
    connect(rich_, &TzeRich::OnSave, this, [this] { showNotes(false); });
    connect(rich_, &TzeRich::OnCancel, this, [this] { showNotes(false); });

    // The footer.
    auto* footer = new QWidget(entryPage_);
    auto* ff = new QHBoxLayout(footer);
    auto* left = new QFormLayout;
    mp_ = NewVoucherLookup(footer, "MP", Data.MP, "CODE", "MPAIEMENT", "");
    left->addRow("Mode de règlement :", mp_);
    author_ = NewVoucherEdit(footer, "EtabliPar", true);
    left->addRow("Etabli par :", author_);
    ff->addLayout(left, 1);
    auto* box = new QFormLayout;
    totals_ = new QLabel(footer);
    totals_->setObjectName("Totals");
    box->addRow(totals_);
    timbre_ = NewVoucherEdit(footer, "Timbre", true);
    // Every key press on the stamp box opens the stamp-duty dialog and is swallowed, so TIMBRE is
    // only ever changed through SetTimbre.
    timbre_->installEventFilter(this);
    timbreBtn_ = newButton(footer, "TimbreBtn", "...", "Valeur du timbre");
    box->addRow("Timbre", VoucherRow(this, {timbre_, timbreBtn_}));
    notva_ = new QCheckBox("Exon. TVA", footer);
    notva_->setObjectName("NOTVA");
    notic_ = new QCheckBox("Exon. TIC/Timbre VN", footer);
    notic_->setObjectName("NOTIC");
    box->addRow(VoucherRow(this, {notva_, notic_}));
    ff->addLayout(box);
    v->addWidget(footer);

    DataSet& b = Data.BEC;
    links_->bind(opdate_, b, "OPDATE");
    links_->bind(supplierCode_, b, "FOURNISSEUR");
    links_->bind(supplierName_, b, "FOURNISSEUR");
    links_->bind(nbc_, b, "NBC");
    links_->bind(datebc_, b, "DATEBC");
    links_->bind(facture_, b, "FACTURE");
    links_->bind(memo_, b, "MEMO");
    links_->bind(mp_, b, "MP");
    links_->bind(author_, b, "EtabliPar");
    links_->bind(notva_, b, "NOTVA");
    links_->bind(notic_, b, "NOTIC");

    // Wraps an action so that it runs through runGuarded, after which the header (scrolled) and
    // the line editors (showLine) are refreshed.
    auto guarded = [this](std::function<void()> f) {
        return [this, f] {
            runGuarded(f, Data.host());
            scrolled();
            showLine();
        };
    };
    // The debt follows the supplier as soon as another one is picked.
    for (TzeDBLookupEdit* e : {supplierCode_, supplierName_})
        connect(e, &TzeDBLookupEdit::lookupValueChanged, this, [this] { updateDebt(); });
    connect(renumber_, &QToolButton::clicked, this, guarded([this] {
                Data.Renumber();
                // No row position equals -2. The next scrolled therefore reloads the number box,
                // even when the same row stays current.
                shownRow_ = -2;
            }));
    connect(changeSupplier_, &QToolButton::clicked, this, guarded([this] {
                // The unlock lasts until the header row changes, because scrolled clears
                // supplierUnlocked_ when recNo moves.
                if (Data.AllowSupplierChange()) {
                    supplierUnlocked_ = true;
                    supplierName_->setEnabled(true);
                    supplierCode_->setEnabled(true);
                }
            }));
    connect(timbreBtn_, &QToolButton::clicked, this, guarded([this] { stampDuty(); }));
    connect(deleteLine_, &QToolButton::clicked, this, guarded([this] { Data.DeleteLine(); }));
    connect(up_, &QToolButton::clicked, this, guarded([this] { Data.MoveLine(-1); }));
    connect(down_, &QToolButton::clicked, this, guarded([this] { Data.MoveLine(1); }));
    connect(newLine_, &QToolButton::clicked, this, [this] { goToEntryRow(); });
    connect(notes_, &QToolButton::clicked, this, [this] { showNotes(true); });
    // This switches how showLine shows stored prices and how ConfirmLine reads typed ones. The
    // editors of the entry row keep what was typed.
    connect(ttc_, &QCheckBox::toggled, this, [this](bool on) {
        Data.pricesWithTaxes = on;
        if (!Data.onEntryRow()) showLine();
    });
    // Both a row move and a reset of the model lead to lineMoved. lineMoved returns early when the
    // line is unchanged.
    connect(linesModel_, &DataSetModel::currentRowChanged, this, [this] { lineMoved(); });
    connect(linesModel_, &QAbstractItemModel::modelReset, this, [this] { lineMoved(); });
    // Picking or clearing a charge in either picker fills the line editors through chargePicked.
    Data.Codes.fieldByName("PX").onChange = [this](Field&) { chargePicked(); };
}

bool TBEC::onListPage() const { return pages_->currentWidget() == listPage_; }

// Commands for the entry page are handled here and clear cont; all other commands go to
// ListPageCommand.
void TBEC::execute(int cmd, bool& cont) {
    switch (cmd) {
        case dxInsert:
            pages_->setCurrentWidget(entryPage_);
            supplierUnlocked_ = false;
            // NewVoucher ignores the call while a header is already being inserted. The box then
            // shows the next number, selected, so typing replaces it.
            Data.NewVoucher();
            number_->setValue(double(Data.NextNumber()));
            number_->setFocus();
            number_->selectAll();
            cont = false;
            break;
        case dxDelete:
            // One question; the voucher and its lines go together.
            Data.DeleteVoucher();
            shownRow_ = -2;
            cont = false;
            break;
        case dxEdit:
            pages_->setCurrentWidget(entryPage_);
            // With nothing to edit (dataset closed, or empty and not editing), Edit behaves as
            // Insert; again only receives the inner call's flag.
            if (!Data.BEC.active() || (Data.BEC.isEmpty() && !Data.BEC.editing())) {
                bool again = true;
                execute(dxInsert, again);
            }
            cont = false;
            break;
        case dxPost:
            // flush pushes any pending editor text into the fields before the post. The typed
            // number becomes NUMERO only when inserting.
            links_->flush();
            Data.PostBEC(TypedDocumentNumber(number_->text().toStdString()));
            shownRow_ = -2;
            cont = false;
            break;
        default:
            // List-page commands such as navigation, search, filter and print are left to
            // ListPageCommand. Print uses the "BE" document and the Reports\BEC report.
            if (ListPageCommand(cmd, pages_, listPage_, grid_, filter_,
                                [this] { PrintDocument(dm(), Data.BEC, "BE", "Reports\\BEC", this); }))
                cont = false;
            break;
    }
    scrolled();
}

void TBEC::updateDebt() {
    // SupplierDebt is the supplier's balance with its sign flipped.
    debt_->setText(Data.BEC.active() ? "Dette : " + money(Value(Data.SupplierDebt())) : "Dette : 0.00");
}

void TBEC::updateTotals() {
    const DataSet& b = Data.BEC;
    const bool current = b.active() && (b.recNo() >= 0 || b.editing());
    // Without a current header every total shows as zero.
    auto v = [&](const char* f) { return current ? money(b[f]) : QString("0,00"); };
    totals_->setText(QString("Total HT : %1\nTVA : %2\nTIC : %3\nTimbre : %4\nRemise : %5\nTotal TTC : %6")
                         .arg(v("HT"), v("TVA"), v("TIC"), v("TIMBRE"), v("REMISE"), v("TTC")));
    // The stamp box mirrors TIMBRE, because it is never typed into directly.
    timbre_->setText(v("TIMBRE"));
}

void TBEC::scrolled() {
    const DataSet& b = Data.BEC;
    const bool inserting = b.state() == DataSetState::Insert;
    const bool current = b.active() && (b.recNo() >= 0 || b.editing());
    // The number box is rewritten only when the row or the state changed, so repeated calls keep
    // what the user is typing. While inserting, the box keeps the proposed or typed number.
    if (b.recNo() != shownRow_ || b.state() != shownState_) {
        if (b.recNo() != shownRow_) supplierUnlocked_ = false;
        shownRow_ = b.recNo();
        shownState_ = b.state();
        if (current && !inserting)
            number_->setValue(double(b["NUMERO"].toInt()));
        else if (!inserting)
            number_->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{opdate_, nbc_, datebc_, facture_, memo_, mp_, notva_, notic_,
                                                      timbre_, timbreBtn_})
        w->setEnabled(current);
    const bool lines = Data.hasRealLines();
    // The supplier stays editable while inserting, while the voucher has no real lines, or after
    // Modifier was confirmed. On a stored voucher with lines, the pickers lock and the Modifier
    // button shows instead.
    const bool supplierFree = current && (inserting || !lines || supplierUnlocked_);
    supplierCode_->setEnabled(supplierFree);
    supplierName_->setEnabled(supplierFree);
    changeSupplier_->setVisible(current && !inserting && lines && !supplierUnlocked_);
    renumber_->setEnabled(current && !inserting);
    updateDebt();
    updateTotals();
}

// NL identifies a line. The same non-null NL means the same line, so nothing is redone; callers
// set shownLine_ to -1 to force a refresh.
void TBEC::lineMoved() {
    const Value nl = Data.Lines.active() && Data.Lines.recNo() >= 0 ? Data.Lines["NL"] : Value();
    if (nl == shownLine_ && !nl.isNull()) return;
    shownLine_ = nl;
    const bool entry = Data.onEntryRow();
    chargeCode_->setVisible(entry);
    chargeName_->setVisible(entry);
    deleteLine_->setVisible(!entry && !nl.isNull());
    notes_->setVisible(!entry && !nl.isNull());
    // On the entry row the pick is cleared along with the editors. On a stored line the editors
    // show its values, and its delete and notes buttons appear.
    if (entry) {
        Data.setPickedCharge(Value());
        clearEntry();
    } else {
        showLine();
    }
}

void TBEC::showLine() {
    // The entry row keeps whatever is being typed; only stored lines are copied into the editors.
    if (Data.onEntryRow() || !Data.Lines.active() || Data.Lines.recNo() < 0) return;
    const TDataBEC::Entry e = Data.ShownLine();
    qte_->setText(amountText(e.quantity));
    price_->setText(amountText(e.price));
    discount_->setText(amountText(e.discount));
}

void TBEC::clearEntry() {
    qte_->setText("0");
    price_->setText("0");
    discount_->setText("0");
}

// On a stored voucher PickCharge prefills the quantity and price from a line of the same charge;
// otherwise the editors get zeros. Focus moves to the quantity only when a charge was picked, not
// when it was cleared.
void TBEC::chargePicked() {
    const Value charge = Data.pickedCharge();
    const TDataBEC::Entry e = Data.PickCharge(charge);
    qte_->setText(amountText(e.quantity));
    price_->setText(amountText(e.price));
    discount_->setText(amountText(e.discount));
    if (!charge.isNull()) {
        qte_->setFocus();
        qte_->selectAll();
    }
}

void TBEC::goToEntryRow() {
    // The entry row is taken to be the last record, as ConfirmLine also assumes when it returns
    // there. Setting shownLine_ to -1 makes lineMoved clear the editors even if that row was
    // already current.
    if (Data.Lines.active()) Data.Lines.last();
    shownLine_ = Value(int64_t(-1));
    lineMoved();
    chargeCode_->setFocus();
}

void TBEC::confirmLine(int move) {
    TDataBEC::Entry typed;
    // All three values are parsed before anything changes, so a bad value raises with nothing
    // written.
    typed.quantity = TDataBEC::ParseAmount(qte_->text().toStdString(), "Quantité");
    typed.price = TDataBEC::ParseAmount(price_->text().toStdString(), "Prix");
    typed.discount = TDataBEC::ParseAmount(discount_->text().toStdString(), "Remise");
    const bool entry = Data.onEntryRow();
    const TDataBEC::Confirm c = Data.ConfirmLine(typed, move);
    // The beep covers only the zero-quantity refusal, and only when the quantity box does not have
    // focus.
    if (c == TDataBEC::Confirm::Refused && !qte_->hasFocus() && typed.quantity == Decimal(0, 4)) QApplication::beep();
    if (c == TDataBEC::Confirm::Refused) return;
    shownLine_ = Value(int64_t(-1));
    lineMoved();
    // After a new line is stored, focus goes back to the charge code for the next line. After
    // moving to a stored line, it goes to that line's price.
    if (entry && c == TDataBEC::Confirm::Stored) chargeCode_->setFocus();
    else if (!Data.onEntryRow()) price_->setFocus();
}

void TBEC::stampDuty() {
    // BeforeTimbre checks the lock and the supplier and posts a new header first, so the current
    // TIMBRE below comes from a stored voucher.
    Data.BeforeTimbre();
    const QString current = QString::fromStdString(Data.BEC["TIMBRE"].toDecimal().normalized().toShortString());
    std::optional<QString> answer;
    if (askTimbre) {
        // askTimbre, when set, stands in for the input dialog. Cancel, or no answer, leaves the
        // stamp as it was.
        answer = askTimbre(current);
    } else {
        bool ok = false;
        const QString t = QInputDialog::getText(this, "Valeur du timbre", "Valeur du timbre", QLineEdit::Normal, current, &ok);
        if (ok) answer = t;
    }
    if (!answer) return;
    Data.SetTimbre(TDataBEC::ParseAmount(answer->toStdString(), "Timbre"));
}

void TBEC::showNotes(bool on) {
    // Notes open only for a stored line. The panel takes the place of the lines grid until it is
    // saved or cancelled.
    if (on && (Data.onEntryRow() || !Data.Lines.active() || Data.Lines.recNo() < 0)) return;
    notesPanel_->setVisible(on);
    lines_->setVisible(!on);
    if (on) rich_->setFocus();
    else lines_->setFocus();
}

void TBEC::numberEnter() {
    // While inserting, Enter keeps the typed number for the post and just moves on to the date.
    if (Data.BEC.state() == DataSetState::Insert) {
        opdate_->setFocus();
        return;
    }
    Data.LocateNumero(TypedDocumentNumber(number_->text().toStdString()));
    // Whether or not a voucher with that number is found, the box then shows the number of the
    // current row.
    shownRow_ = -2;
    scrolled();
}

void TBEC::DoBars(QObject*) {
    runGuarded(
        [this] {
            TDM& d = dm();
            // Refreshes the shared lists of the data module, then this voucher's own pickers.
            for (Query* q : {&d.TX, &d.Charges, &d.MP}) d.RefreshQuery(*q);
            Data.RefreshLists();
        },
        Data.host());
    scrolled();
}

void TBEC::activationRefresh() {
    // Reloads the fiscal year on activation.
    runGuarded([this] { Data.LoadExercice(); }, Data.host());
    scrolled();
}

void TBEC::FormClose() {
    // Closing drops an unposted header and returns to the list.
    if (Data.BEC.editing()) Data.BEC.cancel();
    pages_->setCurrentWidget(listPage_);
}

bool TBEC::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return TabWindow::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (o == number_ && enter) {
        runGuarded([this] { numberEnter(); }, Data.host());
        return true;
    }
    // F4 in any line editor jumps to the entry row for a new line.
    if (k->key() == Qt::Key_F4 && (o == qte_ || o == price_ || o == discount_ || o == chargeCode_ || o == chargeName_)) {
        goToEntryRow();
        return true;
    }
    if (o == timbre_) {
        runGuarded([this] { stampDuty(); }, Data.host());
        scrolled();
        return true;
    }
    // Enter in a charge picker moves to the quantity, selected for typing.
    if ((o == chargeCode_ || o == chargeName_) && enter) {
        qte_->setFocus();
        qte_->selectAll();
        return true;
    }
    if (o == qte_ || o == price_ || o == discount_) {
        // Escape drops the pick and zeroes the editors without touching the stored line.
        if (k->key() == Qt::Key_Escape) {
            Data.setPickedCharge(Value());
            clearEntry();
            return true;
        }
        // Enter in the quantity only moves on to the price. Enter in the price or discount, or
        // Down in any of the three boxes, confirms and moves forward; Up confirms and moves back.
        if (o == qte_ && enter) {
            price_->setFocus();
            price_->selectAll();
            return true;
        }
        if (enter || k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) {
            const int move = k->key() == Qt::Key_Up ? -1 : 1;
            runGuarded([this, move] { confirmLine(move); }, Data.host());
            scrolled();
            return true;
        }
    }
    return TabWindow::eventFilter(o, e);
}

}  // namespace nav
