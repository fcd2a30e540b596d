/*
 * Drives the client credit-notes window: a stacked list page and credit-note page whose header
 * editors are bound to the frame's data sets through FieldLinks, a lines grid with editors
 * floating over its current row, a vouchers tab, and a "Reliquats" tab hosting a freshly built
 * invoice-lines browser. The window observes RL, Lines and Pieces, and most changes end in
 * ScrollParent, which reopens the lines only when the current note's CODE differs from CodeParent
 * and then refreshes the editors, balance and totals. The flag scrolling_ mutes these
 * notifications while the window moves the data itself, and switchingTab_ lets tab changes made by
 * code skip tabChanging. Leaving a tab posts the header first and puts the old tab back when that
 * fails.
 */
#include "sales/rl.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format.h"
#include "core/helpers.h"
#include "data/datasetmodel.h"
#include "data/dm.h"
#include "data/errors.h"
#include "data/session.h"
#include "directories/directoryfilter.h"
#include "reports/reportwindows.h"
#include "sales/reliquats.h"
#include "sales/salesparts.h"
#include "shell/guard.h"
#include "widgets/dbgrid.h"
#include "widgets/fieldlinks.h"
#include "widgets/gridparts.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "widgets/marks.h"

namespace nav {

namespace {

// Shown in place of a null total, so an empty field still reads as a formatted zero.
const Decimal kZero(0, 4);
// LINE value of the entry row, the blank row kept last in Lines on which a new line is typed.
constexpr int64_t kEntry = TFDataRL::kEntryRow;

}  // namespace

// Data is opened before any widget is built, and links_ serves the frame only after every bind
// call, so all bindings exist when it starts.
TFactureAvoir::TFactureAvoir(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    setObjectName("TFactureAvoir");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    v->addWidget(pages_);
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    // A failure here is reported through the host, and the window is still built.
    guarded([this] { Data.open(); });
    buildListPage();
    buildCreditNotePage();
    links_->serve(Data);
    pages_->setCurrentWidget(listPage_);

    Navigator.Caption = "Entête Avoir";
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxSearch, dxPrint, dxFilter});
    Navigator.SetDataSource(&Data.RL);
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) { execute(cmd, cont); };
    // Cancelling drops the typed header, so the lines and editors are reloaded unconditionally.
    Navigator.OnCancel = [this](TzeDataLink&) { ScrollParent(true); };
    // Observers are added and built_ is set last, so dataSetChanged ignores anything raised while
    // the widgets are being built.
    for (DataSet* ds : std::initializer_list<DataSet*>{&Data.RL, &Data.Lines, &Data.Pieces}) ds->addObserver(this);
    built_ = true;
}

// Unregisters from the three sets so that none of them notifies this window while its members are
// destroyed.
TFactureAvoir::~TFactureAvoir() {
    for (DataSet* ds : std::initializer_list<DataSet*>{&Data.RL, &Data.Lines, &Data.Pieces}) ds->removeObserver(this);
    // FormClose may already have deleted and nulled the browser; deleting a null pointer does
    // nothing.
    delete browser_;
    browser_ = nullptr;
}

// Returns false when f threw; tabChanging relies on this to refuse a tab.
bool TFactureAvoir::guarded(const std::function<void()>& f) { return runGuarded(f, Data.host()); }

void TFactureAvoir::buildListPage() {
    listPage_ = new QWidget(pages_);
    auto* l = new QVBoxLayout(listPage_);
    l->setContentsMargins(0, 0, 0, 0);
    grille_ = new TzeDBGrid(listPage_);
    grille_->setObjectName("Grille");
    grille_->setErrorUi(&Data.host());
    grille_->setDataSet(&Data.RL);
    grille_->setColumns({"PRINTED", "OPDATE", "NUMERO", "TTC", "LabelTX", "DirectoryNumber", "Exercice", "Port", "Export"});
    // Shows 1 as a check mark and 0 as blank in the narrow first column.
    grille_->dataModel()->setValueLabels("PRINTED", {{Value(0), ""}, {Value(1), "✓"}});
    grille_->dataModel()->setValueLabels("Export", {{Value(0), ""}, {Value(1), "Exp"}});
    grille_->setColumnWidth(0, 24);
    grille_->setColumnWidthFor("LabelTX", 260);
    l->addWidget(grille_, 1);
    connect(grille_, &QTableView::doubleClicked, this, [this] { showCreditNotePage(); });
    pages_->addWidget(listPage_);

    // The filter's date editors are kept so that ScrollExercice can clamp them to the fiscal year.
    const DocumentFilter f = NewDocumentFilter(listPage_, *links_, Data.RL, Data.Criteria, "CX", Data.CX, Data.PX, "Label");
    filter_ = f.panel;
    filterNumber_ = f.number;
    filterFrom_ = f.from;
    filterTo_ = f.to;
}

void TFactureAvoir::buildCreditNotePage() {
    notePage_ = new QWidget(pages_);
    auto* v = new QVBoxLayout(notePage_);
    v->setContentsMargins(4, 4, 4, 4);
    auto* header = new QWidget(notePage_);
    auto* hl = new QFormLayout(header);
    // The number is not bound to RL; its Enter key goes through eventFilter to numberEnter, and
    // PostParent receives the typed value.
    nRL_ = new TIntEditor(header);
    nRL_->setObjectName("nRL");
    nRL_->setDisplayZero(false);
    nRL_->setProperty("ownKeys", true);
    nRL_->installEventFilter(this);
    date_ = NewDateEdit(header, "DateRL", false);
    links_->bind(date_, Data.RL, "OPDATE");
    clientCode_ = NewLookupEdit(header, "ClientCode", Data.CX, "PRINCIPAL", "PRINCIPAL");
    clientName_ = NewLookupEdit(header, "ClientName", Data.CX, "RSOUNOM", "RSOUNOM");
    clientName_->setLookupColumns({ListColumn("RSOUNOM"), ListColumn("PRINCIPAL", 80), ListColumn("MOUVEMENT", 110)});
    // Both lookups edit the same CLIENT field, one by code and one by name; a change in either one
    // updates the balance.
    for (TzeDBLookupEdit* e : {clientCode_, clientName_}) {
        links_->bind(e, Data.RL, "CLIENT");
        connect(e, &TzeDBLookupEdit::changed, this, [this] { refreshBalance(); });
    }
    hl->addRow("N° :", FormRow(header, {nRL_, new QLabel("Client :", header), clientCode_, clientName_,
                                     new QLabel("Date :", header), date_}));
    repertoire_ = NewLookupEdit(header, "eREPERTOIRE", Data.Dirs, "NUMBER", "NUMBER");
    repertoire_->setLookupColumns({ListColumn("NUMBER"), ListColumn("PRINCIPAL", 70), ListColumn("RSOUNOM", 180)});
    repertoire_->setShowGridHeader(true);
    repertoire_->setEmptyValue("0");
    links_->bind(repertoire_, Data.RL, "REPERTOIRE");
    infos_ = new QLineEdit(header);
    infos_->setObjectName("INFOS");
    links_->bind(infos_, Data.RL, "INFOS");
    balance_ = new QLabel(QString::fromStdString(FormatDecimal(Decimal(0, 4), 2)), header);
    balance_->setObjectName("Creance");
    hl->addRow("Répertoire :", FormRow(header, {repertoire_, infos_, new QLabel("Créance :", header), balance_}));
    v->addWidget(header);

    body_ = new QTabWidget(notePage_);
    body_->setObjectName("Body");
    auto* detailsTab = new QWidget(body_);
    auto* dv = new QVBoxLayout(detailsTab);
    details_ = new QTabWidget(detailsTab);
    details_->setObjectName("Details");
    details_->addTab(buildLinesTab(), "Prestations");
    details_->addTab(buildPiecesTab(), "Débours");
    dv->addWidget(details_, 1);
    // The footer: the totals kept by the database.
    auto* footer = new QHBoxLayout;
    // Each label is stored in totals_ under its field name, which is the key that showTotals and
    // TotalLabel use.
    auto total = [&](const char* field, const char* caption) {
        auto* l = new QLabel(detailsTab);
        l->setObjectName(QString("Total_") + field);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(90);
        totals_[field] = l;
        footer->addWidget(new QLabel(caption, detailsTab));
        footer->addWidget(l);
    };
    total("MHT", "Total HT");
    total("REMISE", "Remise");
    total("TVA", "TVA");
    total("DEBOURS", "Débours");
    total("TTC", "Total TTC");
    noTva_ = new QCheckBox("Exon. TVA", detailsTab);
    noTva_->setObjectName("NoTVA");
    links_->bind(noTva_, Data.RL, "NOTVA");
    // The header is posted first so that the exemption is stored before the totals are read back.
    connect(noTva_, &QCheckBox::clicked, this, [this] {
        guarded([this] {
            if (Data.RL.editing()) Data.PostParent(nRL_->AsInteger());
            showTotals();
        });
    });
    footer->addWidget(noTva_);
    dv->addLayout(footer);
    body_->addTab(detailsTab, "Détails de l'avoir");

    reliquatsTab_ = new QWidget(body_);
    auto* rv = new QVBoxLayout(reliquatsTab_);
    browserHost_ = new QWidget(reliquatsTab_);
    auto* bl = new QVBoxLayout(browserHost_);
    bl->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(browserHost_, 1);
    valider_ = new QPushButton("Valider la séléction", reliquatsTab_);
    valider_->setObjectName("btnValider");
    valider_->setToolTip("Les quantités saisies dans « A déduire » deviennent des lignes de l'avoir");
    connect(valider_, &QPushButton::clicked, this, [this] { guarded([this] { ValiderSelection(); }); });
    rv->addWidget(valider_, 0, Qt::AlignRight);
    body_->addTab(reliquatsTab_, "Reliquats");
    // The handler runs after the tab has already changed; lastBody_ moves only when tabChanging
    // accepts the change, and otherwise it holds the tab to return to.
    connect(body_, &QTabWidget::currentChanged, this, [this](int i) {
        if (tabChanging(body_, i)) lastBody_ = i;
    });
    connect(details_, &QTabWidget::currentChanged, this, [this](int i) {
        if (tabChanging(details_, i)) lastDetails_ = i;
    });
    v->addWidget(body_, 1);
    pages_->addWidget(notePage_);
}

// The editors are children of the grid's viewport, so that placeEditors can lay them over the
// cells of the current row.
QWidget* TFactureAvoir::buildLinesTab() {
    auto* tab = new QWidget(this);
    auto* v = new QVBoxLayout(tab);
    linesGrid_ = new QTableView(tab);
    linesGrid_->setObjectName("LinesGrid");
    linesModel_ = new DataSetModel(&Data.Lines, this);
    linesModel_->setColumns({"REF", "DESIGNATION", "QTE", "PUHT", "MHT"});
    FollowCurrentRow(linesGrid_, linesModel_);
    linesGrid_->setColumnWidth(1, 280);
    v->addWidget(linesGrid_, 1);
    QWidget* port = linesGrid_->viewport();
    eRef_ = NewLookupEdit(port, "eREF", Data.PX, "REF", "REF");
    rxD_ = NewLookupEdit(port, "rxD", Data.PX, "D", "Label");
    rxD_->setLookupColumns({ListColumn("D", 300), ListColumn("REF", 120)});
    for (TzeDBLookupEdit* e : {eRef_, rxD_}) {
        // Both pickers write the chosen product into Criteria.Line; clearEntry resets that field.
        links_->bind(e, Data.Criteria, "Line");
        // Keys are filtered on the inner edit, because that widget receives the focus.
        e->edit()->installEventFilter(this);
        e->edit()->setProperty("ownKeys", true);
    }
    qteEdit_ = new QLineEdit(port);
    qteEdit_->setObjectName("QteEdit");
    puEdit_ = new QLineEdit(port);
    puEdit_->setObjectName("PUEdit");
    for (QLineEdit* e : {qteEdit_, puEdit_}) {
        e->installEventFilter(this);
        e->setProperty("ownKeys", true);
        e->setAlignment(Qt::AlignRight);
    }
    minus_ = new QToolButton(port);
    minus_->setObjectName("Minus");
    minus_->setText("−");
    minus_->setToolTip("Supprime cette ligne");
    connect(minus_, &QToolButton::clicked, this, [this] {
        guarded([this] {
            // The lines are reloaded only when a line was actually deleted.
            if (Data.DeleteLine()) ScrollParent(true);
        });
    });
    // A resized column moves the cells, so the floating editors have to follow.
    connect(linesGrid_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeEditors(); });
    return tab;
}

QWidget* TFactureAvoir::buildPiecesTab() {
    // Wraps a TFDataRL action so that it runs guarded and is followed by a forced reload of the
    // note.
    auto then = [this](void (TFDataRL::*action)()) {
        return [this, action] {
            guarded([this, action] {
                (Data.*action)();
                ScrollParent(true);
            });
        };
    };
    const VoucherPiecesTab t = NewVoucherPiecesTab(
        this, Data.Pieces, {"RL", "NBC", "DATEBC", "OPDATE", "FACTURE", "MONTANT", "LABELTX", "eInvoiceNumber", "INVOICEDATE"},
        {{"NBC", 2, "Bon de commande"}, {"OPDATE", 4, "Facture d'achat"}, {"eInvoiceNumber", 2, "Facture de vente"}},
        "Retirer ce débours de l'avoir", nullptr, then(&TFDataRL::AddPiece), then(&TFDataRL::DeletePiece), {});
    pieces_ = t;
    piecesGrid_ = t.grid;
    return t.tab;
}

// ---------------------------------------------------------------- showing, fiscal year

void TFactureAvoir::showEvent(QShowEvent* e) {
    TabWindow::showEvent(e);
    // Runs only while the frame's year still holds the same sentinel that CodeParent uses for "no
    // note".
    if (Data.Exercice == 2147483647) guarded([this] { ScrollExercice(); });
}

void TFactureAvoir::ScrollExercice() {
    const int year = dm().fiscalYear();
    // Stops when the year is unchanged or not positive. For year Y, the editors accept dates from
    // the computed start of the year through 31 December of Y.
    if (year == Data.Exercice || year <= 0) return;
    const QDate from = ToQDate(FiscalYearStart(year, dm().folderStart()));
    const QDate to(year, 12, 31);
    for (QDateEdit* d : {filterFrom_, filterTo_, date_}) d->setDateRange(from, to);
    {
        // SetExercice reopens sets; muting their notifications avoids one ScrollParent per set,
        // and a single forced reload follows.
        ScopedFlag busy(scrolling_);
        Data.SetExercice(year);
    }
    ScrollParent(true);
}

void TFactureAvoir::showListPage() {
    pages_->setCurrentWidget(listPage_);
    grille_->setFocus();
}

void TFactureAvoir::showCreditNotePage() {
    pages_->setCurrentWidget(notePage_);
    filter_->hide();
    // Switching under switchingTab_ skips tabChanging, so no header post is attempted here.
    if (body_->currentIndex() != 0) {
        ScopedFlag quiet(switchingTab_);
        body_->setCurrentIndex(0);
        lastBody_ = 0;
    }
    placeEditors();
}

void TFactureAvoir::toggleFilter() { ToggleFilterPanel(filter_, pages_->currentWidget() == listPage_); }

// ---------------------------------------------------------------- the current credit note

void TFactureAvoir::dataSetChanged(DataSet& ds, DataChange change, int) {
    // Notifications before construction ends, or during the window's own data moves, are ignored.
    if (!built_ || scrolling_) return;
    if (&ds == &Data.RL) {
        // Moving, resetting or a change of state can select another note and gets a full reload; a
        // changed field only refreshes the totals.
        if (change == DataChange::Scrolled || change == DataChange::Reset || change == DataChange::StateChanged)
            guarded([this] { ScrollParent(); });
        else if (change == DataChange::RowChanged)
            showTotals();
    } else if (&ds == &Data.Lines) {
        // For the lines, every change except a field change of a row still in edit reloads the
        // editors from the current line.
        if (change != DataChange::RowChanged || !Data.Lines.editing()) ScrollLines();
    } else if (&ds == &Data.Pieces) {
        updatePieceButtons();
    }
}

// Picks the sentinel when no row is current. Lines reopen when the CODE changes (say from note 12
// to note 15), while inserting (the new note has no CODE yet), or when forced; a field change on
// note 12 keeps its lines.
void TFactureAvoir::ScrollParent(bool force) {
    ScopedFlag busy(scrolling_);
    DataSet& rl = Data.RL;
    const bool inserting = rl.state() == DataSetState::Insert;
    const bool current = rl.active() && (!rl.isEmpty() || inserting);
    const int64_t code = current && !rl["CODE"].isNull() ? rl["CODE"].toInt() : 2147483647;
    if (code != CodeParent || inserting || force) {
        CodeParent = code;
        Data.OpenLines();
        // The browser is rebuilt for the new client only when it exists and its tab is showing.
        if (browser_ && body_->currentWidget() == reliquatsTab_) buildBrowser();
    }
    // While inserting, the number editor keeps the number proposed by execute or typed by the
    // user.
    if (!inserting) {
        if (current) nRL_->setValue(double(rl["NUMERO"].toInt()));
        else nRL_->clear();
    }
    const bool changeable = Data.ClientChangeable();
    for (QWidget* w : std::initializer_list<QWidget*>{clientCode_, clientName_, repertoire_}) w->setEnabled(changeable);
    infos_->setEnabled(current);
    date_->setEnabled(current);
    refreshBalance();
    showTotals();
    updatePieceButtons();
    ScrollLines();
}

void TFactureAvoir::refreshBalance() {
    balance_->setText(QString::fromStdString(FormatDecimal(Data.ClientBalance(), 2)));
}

void TFactureAvoir::showTotals() {
    // The totals count as present when a row exists or one is being edited.
    const bool has = Data.RL.active() && (!Data.RL.isEmpty() || Data.RL.editing());
    for (auto& [field, label] : totals_) {
        if (!has) {
            label->clear();
            continue;
        }
        // TTC is computed by TFDataRL::TotalTTC; the other totals are read from the header fields.
        const Value v = field == "TTC" ? Value(TFDataRL::TotalTTC(Data.RL)) : Data.RL[field];
        label->setText(QString::fromStdString(FormatValue(v.isNull() ? Value(kZero) : v, 2)));
    }
}

QLabel* TFactureAvoir::TotalLabel(const char* field) const {
    auto it = totals_.find(field);
    // An unknown field gives nullptr.
    return it == totals_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- the line editors

void TFactureAvoir::clearEntry() {
    {
        // Runs under scrolling_, so dataSetChanged ignores any notification raised by this write.
        ScopedFlag busy(scrolling_);
        Data.Criteria.edit();
        Data.Criteria.fieldByName("Line").setValue(Value());
        Data.Criteria.post();
    }
    qteEdit_->setText("0");
    puEdit_->setText("0");
}

// Shows and fills the floating editors for the current line. On a saved note's entry row the
// pickers, quantity and price show and the minus button hides; on a stored line with BL 0 the
// quantity, price and minus show.
void TFactureAvoir::ScrollLines() {
    if (!built_) return;
    DataSet& l = Data.Lines;
    const bool has = l.active() && !l.isEmpty();
    const bool entry = has && l["LINE"].toInt() == kEntry;
    const bool inserting = Data.RL.state() == DataSetState::Insert;
    // While the first credit note of an empty list is being inserted, nothing is typed on
    // the lines before the header is stored.
    const bool firstOfEmpty = inserting && Data.RL.recordCount() <= 1;
    // A line can be removed only once the header is stored with a CODE.
    const bool saved = !inserting && Data.RL.active() && !Data.RL.isEmpty() && !Data.RL["CODE"].isNull();
    minus_->setVisible(has && !entry && saved);
    qteEdit_->setVisible(has && !firstOfEmpty);
    // The price can be edited only on the entry row or on a line whose BL is 0.
    puEdit_->setVisible(has && !firstOfEmpty && (entry || l["BL"].toInt() == 0));
    const bool pickers = has && entry && !firstOfEmpty;
    eRef_->setVisible(pickers);
    rxD_->setVisible(pickers);
    if (entry) {
        clearEntry();
    } else if (has) {
        qteEdit_->setText(EditorText(l["QTE"].toDecimal()));
        puEdit_->setText(EditorText(l["PUHT"].toDecimal()));
    }
    placeEditors();
}

void TFactureAvoir::placeEditors() {
    // With no current line there is no row to place the editors on.
    if (!Data.Lines.active() || Data.Lines.isEmpty()) return;
    const int r = Data.Lines.recNo();
    auto rect = [&](const char* field) { return linesGrid_->visualRect(linesModel_->index(r, linesModel_->columnOf(field))); };
    auto put = [&](QWidget* w, QRect g) {
        if (!w->isVisibleTo(linesGrid_->viewport())) return;
        // Each editor covers its cell and reaches 2 pixels beyond it above and below.
        w->setGeometry(g.adjusted(0, -2, 0, 2));
        w->raise();
    };
    put(eRef_, rect("REF"));
    put(rxD_, rect("DESIGNATION"));
    put(qteEdit_, rect("QTE"));
    put(puEdit_, rect("PUHT"));
    QRect m = rect("MHT");
    // The minus button takes the last 23 pixels of the MHT cell.
    m.setLeft(m.right() - 22);
    put(minus_, m);
}


void TFactureAvoir::ConfirmRL(int pas) {
    // Flushing first stores the picked product in Criteria.Line before ConfirmLine reads it.
    links_->flush();
    const Decimal q = EditorDecimal(qteEdit_, "la quantité");
    std::optional<Decimal> p;
    // When the price editor is hidden no price is passed, and ConfirmLine receives nullopt.
    if (puEdit_->isVisible()) p = EditorDecimal(puEdit_, "le prix");
    // Read before confirming, because a posted line changes the current row.
    const bool entry = Data.isEntryRow();
    TFDataRL::Confirm r;
    {
        ScopedFlag busy(scrolling_);
        r = Data.ConfirmLine(q, p);
    }
    if (r == TFDataRL::Confirm::BadQuantity) {
        QApplication::beep();
        qteEdit_->setFocus();
        qteEdit_->selectAll();
        return;
    }
    if (r == TFDataRL::Confirm::Stopped) {
        puEdit_->setFocus();
        return;
    }
    if (r == TFDataRL::Confirm::Posted) {
        // Posting can store a new header; recording its CODE here keeps ScrollParent(false) from
        // reopening the lines.
        CodeParent = Data.RL["CODE"].toInt();
        if (Data.RL.state() == DataSetState::Browse) nRL_->setValue(double(Data.RL["NUMERO"].toInt()));
    }
    // After a new line is posted, the cursor returns to the entry row, which is last; otherwise it
    // moves by pas.
    if (r == TFDataRL::Confirm::Posted && entry) {
        Data.Lines.last();
    } else {
        if (pas < 0) Data.Lines.prior();
        else if (pas > 0) Data.Lines.next();
    }
    ScrollParent(false);
    showTotals();
    if (Data.isEntryRow()) {
        clearEntry();
        eRef_->edit()->setFocus();
    } else {
        qteEdit_->setFocus();
        qteEdit_->selectAll();
    }
}

// Returns true when the key is consumed. Any key combined with Shift, Ctrl or Alt gets the default
// handling.
bool TFactureAvoir::lineKey(QObject* o, QKeyEvent* k) {
    if (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
    const int key = k->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool picker = o == eRef_->edit() || o == rxD_->edit();
    if (picker) {
        auto* lookup = o == eRef_->edit() ? eRef_ : rxD_;
        // While the lookup list is open, Enter is left to the lookup so it can pick.
        if (enter && !lookup->isListOpen()) {
            qteEdit_->setFocus();
            qteEdit_->selectAll();
            return true;
        }
        return false;
    }
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (enter) {
        // Enter on the quantity moves to the price when the price can be typed; otherwise it
        // confirms and steps down one row.
        if (o == qteEdit_ && puEdit_->isVisible() && puEdit_->isEnabled()) {
            puEdit_->setFocus();
            puEdit_->selectAll();
        } else {
            guarded([this] { ConfirmRL(1); });
        }
        return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        guarded([&] { ConfirmRL(key == Qt::Key_Down ? 1 : -1); });
        return true;
    }
    if (key == Qt::Key_Escape) {
        clearEntry();
        qteEdit_->setFocus();
        qteEdit_->selectAll();
        return true;
    }
    // Left at the very start of the quantity, with no selection, goes back to the designation
    // picker.
    if (key == Qt::Key_Left && o == qteEdit_ && edit->cursorPosition() == 0 && !edit->hasSelectedText() &&
        rxD_->isVisible()) {
        rxD_->edit()->setFocus();
        return true;
    }
    return false;
}

bool TFactureAvoir::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Enter on the number searches for a note; see numberEnter.
        if (o == nRL_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            guarded([this] { numberEnter(); });
            return true;
        }
        if (o == qteEdit_ || o == puEdit_ || o == eRef_->edit() || o == rxD_->edit())
            if (lineKey(o, k)) return true;
    }
    return TabWindow::eventFilter(o, e);
}

void TFactureAvoir::numberEnter() {
    // During an insert the number is kept for the post, so Enter only moves on to the date.
    if (Data.RL.state() == DataSetState::Insert) {
        date_->setFocus();
        return;
    }
    if (Data.RL.editing()) Data.RL.cancel();
    const int64_t n = nRL_->AsInteger();
    // Zero or a negative number skips the search, but the window is still refreshed.
    if (n > 0) Data.RL.locate("NUMERO", Value(n));
    ScrollParent();
}

// ---------------------------------------------------------------- tabs

bool TFactureAvoir::tabChanging(QTabWidget* tabs, int index) {
    if (switchingTab_) return true;
    int& last = tabs == body_ ? lastBody_ : lastDetails_;
    const bool ok = guarded([this] {
        links_->flush();
        if (Data.RL.editing()) Data.PostParent(nRL_->AsInteger());
        // Throwing here makes guarded return false, which refuses the tab.
        if (!Data.HeaderDefined()) throw DbMessage("La définition de l'entête est manquante");
    });
    if (!ok) {
        ScopedFlag quiet(switchingTab_);
        tabs->setCurrentIndex(last);
        return false;
    }
    ScrollParent(false);
    // Entering Reliquats always builds a new browser for the note's current client.
    if (tabs == body_ && tabs->widget(index) == reliquatsTab_) guarded([this] { buildBrowser(); });
    return true;
}

void TFactureAvoir::buildBrowser() {
    delete browser_;
    browser_ = new TFacture_To_Avoir(dm(), browserHost_);
    browserHost_->layout()->addWidget(browser_);
    // A null répertoire is passed as 0.
    const int64_t rep = Data.RL["REPERTOIRE"].isNull() ? 0 : Data.RL["REPERTOIRE"].toInt();
    browser_->ShowMe(Data.RL["CLIENT"].toInt(), rep);
}

void TFactureAvoir::ValiderSelection() {
    if (!browser_) return;
    const std::vector<TFDataRL::Deduction> d = browser_->Data.Selection();
    // With no quantity typed, nothing is taken and nothing is refreshed.
    if (d.empty()) return;
    Data.TakeInvoiceLines(d);
    // The browser's search runs again so that it shows the quantities left open after the lines
    // were taken.
    browser_->Data.Refresh();
    ScrollParent(true);
}

void TFactureAvoir::updatePieceButtons() { pieces_.FollowPiece(Data.Pieces); }

// ---------------------------------------------------------------- commands

void TFactureAvoir::execute(int cmd, bool& cont) {
    // Commands other than navigating and cancelling return to the details tab first, without
    // passing through tabChanging.
    if (cmd != dxFirst && cmd != dxPrior && cmd != dxNext && cmd != dxLast && cmd != dxCancel && body_->currentIndex() != 0) {
        ScopedFlag quiet(switchingTab_);
        body_->setCurrentIndex(0);
        lastBody_ = 0;
    }
    switch (cmd) {
        case dxInsert:
            showCreditNotePage();
            {
                ScopedFlag quiet(switchingTab_);
                details_->setCurrentIndex(0);
                lastDetails_ = 0;
            }
            Data.NewCreditNote();
            ScrollParent(true);
            // The proposed number is set after the forced reload, which leaves the number editor
            // alone during an insert.
            nRL_->setValue(double(Data.NextDocument()));
            nRL_->setFocus();
            nRL_->selectAll();
            // cont is cleared for each command handled here.
            cont = false;
            break;
        case dxDelete:
            cont = false;
            if (Data.DeleteCreditNote()) CodeParent = 2147483647;
            ScrollParent(true);
            break;
        case dxEdit:
            showCreditNotePage();
            cont = false;
            break;
        case dxPost:
            links_->flush();
            Data.PostParent(nRL_->AsInteger());
            ScrollParent(true);
            cont = false;
            break;
        case dxSearch:
            showListPage();
            cont = false;
            break;
        case dxPrint:
            links_->flush();
            if (Data.RL.editing()) Data.PostParent(nRL_->AsInteger());
            cont = false;
            if (Data.RL.isEmpty()) break;
            // Printing needs a stored header, so it is posted first and an empty list prints
            // nothing.
            PrintDocument(dm(), Data.RL, "RL", "Reports\\Avoirs", this);
            // The header is reread once the report has finished.
            Data.RereadHeader();
            break;
        case dxFilter:
            toggleFilter();
            cont = false;
            break;
        default: break;
    }
}

void TFactureAvoir::DoBars(QObject*) {
    // Refreshes the shared lookup queries and the frame's own lookups, then reopens the lines if
    // they were open.
    guarded([this] {
        TDM& d = dm();
        for (Query* q : {&d.TX, &d.Directories, &d.GC, &d.Produits}) d.RefreshQuery(*q);
        d.RefreshQuery(Data.CX);
        d.RefreshQuery(Data.PX);
        d.RefreshQuery(Data.Dirs);
        if (built_ && Data.Lines.active()) Data.OpenLines();
    });
}

void TFactureAvoir::FormClose() {
    // A pending edit of a stored note is posted and any error is dropped so the window can close;
    // a note still being inserted is not posted.
    if (Data.RL.editing() && Data.RL.state() != DataSetState::Insert) {
        try {
            Data.PostParent();
        } catch (...) {
        }
    }
    delete browser_;
    browser_ = nullptr;
}

}  // namespace nav
