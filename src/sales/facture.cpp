/*
 * Runs the invoice window on two stacked pages: a list page, with the invoice grid, a preview of
 * the lines and a filter panel, and an invoice page, with header fields, the line grid, side tabs
 * and totals. FieldLinks binds the widgets to Data's datasets. Changes to the observed datasets
 * reach dataSetChanged, which calls ScrollBL for the header and ScrollLines for the line editors.
 * Keys in the editors placed over the grid go through eventFilter and lineKey to ConfirmBL.
 * Navigator commands arrive in execute, and user actions run through guarded.
 */
#include "sales/facture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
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
#include "sales/salesparts.h"
#include "shell/guard.h"
#include "widgets/dbgrid.h"
#include "widgets/fieldlinks.h"
#include "widgets/gridparts.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "widgets/marks.h"
#include "widgets/zerich.h"

namespace nav {

namespace {

// Forwards to NewLookupEdit; display and index name the list fields that are shown and searched.
TzeDBLookupEdit* newLookup(QWidget* parent, const char* name, DataSet& list, const char* display, const char* index) {
    return NewLookupEdit(parent, name, list, display, index);
}

QLineEdit* newEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// Zero at scale 4: it blanks the line editors, stands in for null totals, and is what a line's RL
// must equal before the line can be deleted.
const Decimal kZero(0, 4);

}  // namespace

// ---------------------------------------------------------------- TFTaux

TFTaux::TFTaux(QWidget* parent) : QDialog(parent) {
    // Rate dialog for PlusMoinsPrix; signedRate turns the chosen operation and rate into one
    // signed percentage.
    setWindowTitle("Augmenter / réduire");
    setObjectName("TFTaux");
    auto* v = new QVBoxLayout(this);
    auto* op = new QHBoxLayout;
    op->addWidget(new QLabel("Opération :", this));
    up_ = new QRadioButton("Augmenter", this);
    down_ = new QRadioButton("Réduire", this);
    // "Réduire" is preselected, so accepting without touching the buttons lowers prices.
    down_->setChecked(true);
    op->addWidget(up_);
    op->addWidget(down_);
    v->addLayout(op);
    auto* r = new QHBoxLayout;
    r->addWidget(new QLabel("Taux :", this));
    rate_ = new QSpinBox(this);
    // Rates go from 0 to 99 percent, so a reduction can never reach 100%.
    rate_->setRange(0, 99);
    r->addWidget(rate_);
    v->addLayout(r);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("&Annuler", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

// Negative for "Réduire": reducing by 15 gives -15, and increasing by 15 gives 15.
int TFTaux::signedRate() const { return down_->isChecked() ? -rate_->value() : rate_->value(); }

// ---------------------------------------------------------------- construction

TFFacture::TFFacture(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    setObjectName("TFFacture");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    v->addWidget(pages_);
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());

    // Ready is cleared before the widgets are built, because the filter's date handlers test it
    // before running FindCriteria.
    Data.Ready = false;
    // Opening runs under guarded, so a failure is reported and the window is still built.
    guarded([this] { Data.open(); });
    buildListPage();
    buildInvoicePage();
    // Called after both pages are built, once every widget has its binding.
    links_->serve(Data);
    pages_->setCurrentWidget(listPage_);

    Navigator.Caption = "Entête Facture";
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxSearch, dxPrint, dxFilter});
    Navigator.SetDataSource(&Data.BL);
    // After any command except insert, focus goes back to the number field while the invoice page
    // shows; insert already focuses and selects the proposed number itself.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        execute(cmd, cont);
        if (cmd != dxInsert && !numBL_->hasFocus() && pages_->currentWidget() == invoicePage_) numBL_->setFocus();
    };
    // A cancel leaves the header in another state, so the whole view is refreshed.
    Navigator.OnCancel = [this](TzeDataLink&) { ScrollBL(false); };

    // The frame's question for a service already on the invoice, with the three answers.
    Data.askServiceTwice = [this] {
        QMessageBox box(QMessageBox::Warning, "Important", QString::fromStdString(TFactureDM::serviceTwiceText()),
                        QMessageBox::NoButton, this);
        QPushButton* add = box.addButton("Ajouter aux quantités", QMessageBox::YesRole);
        QPushButton* modify = box.addButton("Modifier", QMessageBox::NoRole);
        box.addButton("Annuler", QMessageBox::RejectRole);
        box.exec();
        // "Ajouter aux quantités" maps to mrYes and "Modifier" to mrNo; "Annuler" or closing the
        // box gives mrCancel.
        if (box.clickedButton() == add) return int(mrYes);
        if (box.clickedButton() == modify) return int(mrNo);
        return int(mrCancel);
    };

    // The destructor removes the window from these same four datasets, so both lists must stay in
    // step.
    for (DataSet* ds : std::initializer_list<DataSet*>{&Data.BL, &Data.Lines, &Data.Pieces, &Data.PX})
        ds->addObserver(this);

    // Shortcuts fire for this window and its children only, and each action runs under guarded.
    auto key = [this](int k, std::function<void()> f) {
        auto* s = new QShortcut(QKeySequence(k), this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [this, f] { guarded(f); });
    };
    key(Qt::Key_F4, [this] { GoToEntryRow(); });
    key(Qt::Key_F5, [this] { InsertComment(); });
    key(Qt::Key_F8, [this] { AffecterRemise(); });
    // The panels tab stays out of the tab widget until F3 adds it; bodyTabChanged takes it out
    // again when another tab is chosen.
    key(Qt::Key_F3, [this] {
        if (panelsTab_ && body_->indexOf(panelsTab_) < 0) body_->addTab(panelsTab_, "Panneaux");
        body_->setCurrentWidget(panelsTab_);
        prixGrid_->setFocus();
    });
    // Set last: dataSetChanged and ScrollLines do nothing before this, because the widgets they
    // use do not all exist until now.
    built_ = true;
}

TFFacture::~TFFacture() {
    for (DataSet* ds : std::initializer_list<DataSet*>{&Data.BL, &Data.Lines, &Data.Pieces, &Data.PX})
        ds->removeObserver(this);
}

// Returns false when f failed and the error has been reported; bodyTabChanged relies on that to
// undo a tab change.
bool TFFacture::guarded(const std::function<void()>& f) { return runGuarded(f, Data.host()); }

void TFFacture::buildListPage() {
    listPage_ = new QWidget(pages_);
    auto* l = new QVBoxLayout(listPage_);
    l->setContentsMargins(0, 0, 0, 0);
    grille_ = new TzeDBGrid(listPage_);
    grille_->setObjectName("Grille");
    grille_->setErrorUi(&Data.host());
    grille_->setDataSet(&Data.BL);
    // Column 0 is PRINTED, which the value labels and the 24-pixel width below turn into a narrow
    // check-mark column.
    grille_->setColumns({"PRINTED", "OPDATE", "NUMERO", "Supp", "TotalTTC", "eRepertoire", "eExercice", "Export",
                         "ePort", "eClient", "EtabliPar"});
    grille_->dataModel()->setValueLabels("PRINTED", {{Value(0), ""}, {Value(1), "✓"}});
    grille_->dataModel()->setValueLabels("Export", {{Value(0), ""}, {Value(1), "Exp"}});
    grille_->setColumnWidth(0, 24);
    l->addWidget(grille_, 3);
    // A double click opens the current invoice on the editing page.
    connect(grille_, &QTableView::doubleClicked, this, [this] { showInvoicePage(); });

    listLines_ = new QTableView(listPage_);
    listLines_->setObjectName("ListLines");
    // A second model on the same Lines dataset, so the preview shows the lines of the invoice
    // selected in the list.
    auto* m = new DataSetModel(&Data.Lines, this);
    m->setColumns({"REF", "D", "QTE", "PUHT", "TVA", "MHT", "REMISE"});
    FollowCurrentRow(listLines_, m);
    l->addWidget(listLines_, 1);
    pages_->addWidget(listPage_);

    // The floating filter panel.
    const DocumentFilter f = NewDocumentFilter(listPage_, *links_, Data.BL, Data.Criteria, "CLIENT", Data.CX, Data.PX, "D");
    filter_ = f.panel;
    filterNumber_ = f.number;
    filterFrom_ = f.from;
    filterTo_ = f.to;
    for (QDateEdit* d : {filterFrom_, filterTo_})
        connect(d, &QDateEdit::dateChanged, this, [this] {
            if (Data.Ready) guarded([this] { FindCriteria(); });
        });
}

void TFFacture::buildInvoicePage() {
    invoicePage_ = new QWidget(pages_);
    auto* v = new QVBoxLayout(invoicePage_);
    v->setContentsMargins(4, 4, 4, 4);

    // ---- header panel
    auto* header = new QWidget(invoicePage_);
    auto* hl = new QFormLayout(header);
    // The event filter catches Enter here and passes it to numberEnter.
    numBL_ = new TIntEditor(header);
    numBL_->setObjectName("NumBL");
    numBL_->setDisplayZero(false);
    numBL_->setProperty("ownKeys", true);
    numBL_->setToolTip("Insérer ci-après le numéro de votre BL.\r\nPour le confirmer, enfoncez la touche entrée");
    numBL_->installEventFilter(this);
    numBL_->setMaximumWidth(120);
    suffix_ = new QLabel(header);
    suffix_->setObjectName("Suffixe");
    eSupp_ = new QComboBox(header);
    eSupp_->setObjectName("eSUPP");
    eSupp_->addItems({"", "bis", "ter"});
    // Items "", "bis" and "ter" store 0, 1 and 2 in Codes.SUPP; ScrollBL shows the combo only
    // while inserting.
    links_->bind(eSupp_, Data.Codes, "SUPP", {Value(0), Value(1), Value(2)});
    dateBL_ = NewDateEdit(header, "DateBL", false);
    links_->bind(dateBL_, Data.BL, "OPDATE");
    dateBL_->setMaximumWidth(160);
    eSupp_->setMaximumWidth(70);
    hl->addRow("N° :", FormRow(header, {numBL_, suffix_, eSupp_, new QLabel("Date :", header), dateBL_}));

    eRepertoire_ = newLookup(header, "eREPERTOIRE", Data.Dirs, "NUMBER", "NUMBER");
    eRepertoire_->setLookupColumns({ListColumn("NUMBER"), ListColumn("PRINCIPAL", 70), ListColumn("RSOUNOM", 180)});
    eRepertoire_->setShowGridHeader(true);
    eRepertoire_->setEmptyValue("0");
    links_->bind(eRepertoire_, Data.BL, "REPERTOIRE");
    // A chosen directory entry fills in the invoice's client from that entry's CLIENT, but only
    // when the invoice is being edited and has no client yet.
    connect(eRepertoire_, &TzeDBLookupEdit::changed, this, [this] {
        guarded([this] {
            // The directory's client becomes the invoice's when none is chosen yet.
            const Value rep = Data.BL["REPERTOIRE"];
            if (Data.BL.editing() && !rep.isNull() &&
                (Data.BL["CLIENT"].isNull() || Data.BL["CLIENT"].toInt() == kNoCode)) {
                const Value client = Data.Dirs.lookup("CODE", rep, "CLIENT");
                // A directory entry without a client leaves the invoice unchanged.
                if (!client.isNull()) {
                    Data.BL.fieldByName("CLIENT").setValue(client);
                    ChangeCustomer(true);
                }
            }
        });
    });
    rxClient_ = newLookup(header, "rxClient", Data.CX, "PRINCIPAL", "PRINCIPAL");
    customerName_ = newLookup(header, "CustomerName", Data.CX, "RSOUNOM", "RSOUNOM");
    customerName_->setLookupColumns({ListColumn("RSOUNOM"), ListColumn("PRINCIPAL", 80), ListColumn("MOUVEMENT", 110)});
    customerName_->setShowGridHeader(true);
    // Both editors write the same CLIENT field, one by PRINCIPAL and one by name, and both run
    // ChangeCustomer with picked set.
    for (TzeDBLookupEdit* e : {rxClient_, customerName_}) {
        e->setEmptyValue("2147483647");
        links_->bind(e, Data.BL, "CLIENT");
        connect(e, &TzeDBLookupEdit::changed, this, [this] { guarded([this] { ChangeCustomer(true); }); });
    }
    hl->addRow("Rép. :", FormRow(header, {eRepertoire_, new QLabel("Client :", header), rxClient_, customerName_}));
    bcn_ = newEdit(header, "BCN");
    eInfos_ = newEdit(header, "eInfos");
    links_->bind(bcn_, Data.BL, "NBC");
    links_->bind(eInfos_, Data.BL, "INFOS");
    eTarif_ = new QComboBox(header);
    eTarif_->setObjectName("eTarif");
    {
        std::vector<Value> codes;
        Query& t = dm().TPrix;
        // The list is read on demand; if it still fails to open, the combo stays empty.
        if (!t.active()) guarded([&] { dm().RefreshQuery(t); });
        if (t.active())
            for (int i = 0; i < t.recordCount(); ++i) {
                codes.push_back(t.valueAt(i, t.fieldByName("CODE").index()));
                eTarif_->addItem(QString::fromStdString(t.valueAt(i, t.fieldByName("LIBELLE").index()).toText()));
            }
        links_->bind(eTarif_, Data.BL, "PRIX", codes);
    }
    hl->addRow("BC N° :", FormRow(header, {bcn_, eInfos_, new QLabel("Tarif", header), eTarif_}));
    v->addWidget(header);

    // ---- body
    body_ = new QTabWidget(invoicePage_);
    body_->setObjectName("Body");
    body_->addTab(buildDetailsTab(), "Détails de la facture");
    body_->addTab(buildPiecesTab(), "Débours");
    // Built now but not added to the tab widget; F3 adds it.
    panelsTab_ = buildPanelsTab();
    body_->addTab(buildDirectoryTab(), "Répertoire");
    connect(body_, &QTabWidget::currentChanged, this, [this](int i) { bodyTabChanged(i); });
    v->addWidget(body_, 1);
    pages_->addWidget(invoicePage_);
}

QWidget* TFFacture::buildDetailsTab() {
    auto* tab = new QWidget(this);
    auto* v = new QVBoxLayout(tab);
    detailsPages_ = new QStackedWidget(tab);
    auto* gridPage = new QWidget(detailsPages_);
    auto* gv = new QVBoxLayout(gridPage);
    gv->setContentsMargins(0, 0, 0, 0);
    dblGrid_ = new QTableView(gridPage);
    dblGrid_->setObjectName("DBLGrid");
    // placeEditors uses this model to find the cells of the current line.
    linesModel_ = new DataSetModel(&Data.Lines, this);
    linesModel_->setColumns({"REF", "D", "QTE", "PUHT", "TVA", "MHT", "REMISE"});
    FollowCurrentRow(dblGrid_, linesModel_);
    dblGrid_->setColumnWidth(1, 260);
    gv->addWidget(dblGrid_, 1);

    // The editors laid over the grid's current row.
    QWidget* port = dblGrid_->viewport();
    eRef_ = newLookup(port, "eREF", Data.PX, "REF", "REF");
    rxD_ = newLookup(port, "rxD", Data.PX, "D", "D");
    rxD_->setLookupColumns({ListColumn("D", 300), ListColumn("REF", 120)});
    // Both pickers write Codes.PRODUIT, one by reference and one by description; choosing or
    // scrolling a service fills in its proposed values through ScrollProducts.
    for (TzeDBLookupEdit* e : {eRef_, rxD_}) {
        links_->bind(e, Data.Codes, "PRODUIT");
        e->edit()->installEventFilter(this);
        e->edit()->setProperty("ownKeys", true);
        connect(e, &TzeDBLookupEdit::changed, this, [this] { guarded([this] { ScrollProducts(); }); });
        connect(e, &TzeDBLookupEdit::scrolled, this, [this] { guarded([this] { ScrollProducts(); }); });
    }
    infosEdit_ = newEdit(port, "InfosEdit");
    qteEdit_ = newEdit(port, "QteEdit");
    puEdit_ = newEdit(port, "PUEdit");
    eTva_ = newEdit(port, "eTVA");
    eRemise_ = newEdit(port, "eRemise");
    // The event filter sends their keys to lineKey, which handles confirming lines and moving
    // between fields.
    for (QLineEdit* e : {infosEdit_, qteEdit_, puEdit_, eTva_, eRemise_}) {
        e->installEventFilter(this);
        e->setProperty("ownKeys", true);
    }
    for (QLineEdit* e : {qteEdit_, puEdit_, eTva_, eRemise_}) e->setAlignment(Qt::AlignRight);
    // Stores the typed text as the line's INFOS. The entry row is skipped, and so is text equal to
    // the current D or INFOS, so leaving the field unchanged writes nothing. The value keeps at
    // most the first 100 bytes of the UTF-8 text.
    connect(infosEdit_, &QLineEdit::editingFinished, this, [this] {
        guarded([this] {
            if (Data.Lines.isEmpty() || Data.Lines["NAUTO"].toInt() == kNoCode) return;
            const std::string t = infosEdit_->text().toStdString();
            if (t == Data.Lines["D"].toText() || t == Data.Lines["INFOS"].toText()) return;
            Data.Lines.edit();
            Data.Lines.fieldByName("INFOS").setValue(Value(t.substr(0, 100)));
            Data.PostDBL();
        });
    });
    // Holds the delete and notes buttons; placeEditors lays it over the REF cell with a width of
    // 44 pixels.
    minusPanel_ = new QWidget(port);
    auto* mh = new QHBoxLayout(minusPanel_);
    mh->setContentsMargins(0, 0, 0, 0);
    minus_ = new QToolButton(minusPanel_);
    minus_->setObjectName("Minus");
    minus_->setText("−");
    minus_->setToolTip("Supprime cette ligne");
    infosLine_ = new QToolButton(minusPanel_);
    infosLine_->setObjectName("BtnInfosLine");
    infosLine_->setText("i");
    infosLine_->setToolTip("Informations complémentaires");
    mh->addWidget(minus_);
    mh->addWidget(infosLine_);
    // ScrollLines enables this button only for a stored line whose RL is zero.
    connect(minus_, &QToolButton::clicked, this, [this] { guarded([this] { Data.DeleteLine(); }); });
    connect(infosLine_, &QToolButton::clicked, this, [this] {
        // Notes can be edited only for a stored line, not for the entry row.
        if (Data.Lines.isEmpty() || Data.Lines["NAUTO"].toInt() == kNoCode) return;
        detailsPages_->setCurrentIndex(1);
        rich_->setFocus();
    });
    // Resizing a column moves the editors so they stay over their cells.
    connect(dblGrid_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeEditors(); });

    // Tool row.
    auto* tools = new QHBoxLayout;
    lineDown_ = new QToolButton(gridPage);
    lineDown_->setObjectName("LineDown");
    lineDown_->setArrowType(Qt::DownArrow);
    lineUp_ = new QToolButton(gridPage);
    lineUp_->setObjectName("LineUP");
    lineUp_->setArrowType(Qt::UpArrow);
    connect(lineDown_, &QToolButton::clicked, this, [this] { guarded([this] { DoDown(); }); });
    connect(lineUp_, &QToolButton::clicked, this, [this] { guarded([this] { DoUP(); }); });
    ttcht_ = new QCheckBox("Saisie des prix : HT", gridPage);
    ttcht_->setObjectName("TTCHT");
    connect(ttcht_, &QCheckBox::toggled, this, [this](bool on) {
        ttcht_->setText(on ? "Saisie des prix : TTC" : "Saisie des prix : HT");
        // The editors are filled again so that prices and discounts show in the newly chosen mode,
        // HT or TTC.
        ScrollLines();
    });
    augmenter_ = new QPushButton("+/- les prix (%)", gridPage);
    augmenter_->setObjectName("Augmenter");
    connect(augmenter_, &QPushButton::clicked, this, [this] { guarded([this] { PlusMoinsPrix(); }); });
    auto* comment = new QPushButton("F5 (Nouveau commentaire)", gridPage);
    comment->setObjectName("Panel2");
    connect(comment, &QPushButton::clicked, this, [this] { guarded([this] { InsertComment(); }); });
    tools->addWidget(lineDown_);
    tools->addWidget(lineUp_);
    tools->addWidget(ttcht_);
    tools->addWidget(augmenter_);
    tools->addStretch(1);
    tools->addWidget(comment);
    gv->addLayout(tools);
    detailsPages_->addWidget(gridPage);

    // The line's notes.
    auto* richPage = new QWidget(detailsPages_);
    auto* rv = new QVBoxLayout(richPage);
    rv->addWidget(new QLabel("Informations complémentaires", richPage));
    rich_ = new TzeRich(richPage);
    rich_->setObjectName("InfosLine");
    rich_->setTitle("Informations complémentaires");
    rich_->setShowSave(true);
    rich_->setShowCancel(true);
    // Saving or cancelling the notes returns the details tab to the grid page.
    links_->bind(rich_, Data.Lines, "INFBL");
    connect(rich_, &TzeRich::OnSave, this, [this] { detailsPages_->setCurrentIndex(0); });
    connect(rich_, &TzeRich::OnCancel, this, [this] { detailsPages_->setCurrentIndex(0); });
    rv->addWidget(rich_, 1);
    detailsPages_->addWidget(richPage);
    v->addWidget(detailsPages_, 1);

    // Footer.
    auto* footer = new QHBoxLayout;
    auto* left = new QFormLayout;
    etabliPar_ = new QLabel(tab);
    etabliPar_->setObjectName("EtabliPar");
    links_->bind(etabliPar_, Data.BL, "EtabliPar");
    left->addRow("Etabli par", etabliPar_);
    mp_ = new QComboBox(tab);
    mp_->setObjectName("MP");
    {
        std::vector<Value> codes;
        Query& q = dm().MP;
        if (!q.active()) guarded([&] { dm().RefreshQuery(q); });
        if (q.active())
            for (int i = 0; i < q.recordCount(); ++i) {
                const Value code = q.valueAt(i, q.fieldByName("CODE").index());
                codes.push_back(code);
                mp_->addItem(code.toInt() == kNoCode
                                 ? QString()
                                 : QString::fromStdString(q.valueAt(i, q.fieldByName("MPAIEMENT").index()).toText()));
            }
        links_->bind(mp_, Data.BL, "MP", codes);
    }
    left->addRow("Mode de paiement :", mp_);
    matricule_ = newEdit(tab, "Matricule");
    chauffeur_ = newEdit(tab, "Chauffeur");
    links_->bind(matricule_, Data.BL, "MATRICULE");
    links_->bind(chauffeur_, Data.BL, "CHAUFFEUR");
    left->addRow("Matricule :", matricule_);
    left->addRow("Enlevées par :", chauffeur_);
    // Starts at zero with two decimals; ChangeCustomer puts the client's balance here.
    balance_ = new QLabel(QString::fromStdString(FormatDecimal(Decimal(0, 4), 2)), tab);
    balance_->setObjectName("Creance");
    left->addRow("Créance :", balance_);
    footer->addLayout(left, 1);

    footerTabs_ = new QTabWidget(tab);
    footerTabs_->setTabPosition(QTabWidget::West);
    auto* totals = new QWidget(footerTabs_);
    auto* tf = new QFormLayout(totals);
    // Each label is stored in totals_ under its field name; showTotals fills every stored label
    // and TotalLabel looks them up.
    auto total = [&](const char* field, const char* caption) {
        auto* l = new QLabel(totals);
        l->setObjectName(QString("Total_") + field);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(120);
        totals_[field] = l;
        return l;
    };
    tf->addRow("Total HT", total("MHT", "Total HT"));
    tf->addRow("TVA", total("MTVA", "TVA"));
    tf->addRow("Timbre", total("TIMBRE", "Timbre"));
    tf->addRow("Total TTC", total("TotalTTC", "Total TTC"));
    tf->addRow("Débours", total("DEBOURS", "Débours"));
    remiseButton_ = new QPushButton("...", totals);
    remiseButton_->setObjectName("RemiseButton");
    remiseButton_->setMaximumWidth(32);
    remiseButton_->setToolTip("Remise sur la facture (F8)");
    connect(remiseButton_, &QPushButton::clicked, this, [this] { guarded([this] { AffecterRemise(); }); });
    tf->addRow("Remise", FormRow(totals, {total("REMISE", "Remise"), remiseButton_}));
    noTva_ = new QCheckBox("Exon. TVA", totals);
    noTva_->setObjectName("NoTVA");
    links_->bind(noTva_, Data.BL, "NOTVA");
    connect(noTva_, &QCheckBox::clicked, this, [this] {
        // The database computes the VAT again as soon as the exemption is stored.
        guarded([this] {
            // Only an invoice that is already stored and being edited is posted; an invoice being
            // inserted is left as it is.
            if (Data.BL.editing() && Data.BL.state() != DataSetState::Insert) Data.PostFacture();
        });
    });
    tf->addRow(noTva_);
    footerTabs_->addTab(totals, "Totaux");
    echeancesTab_ = new QWidget(footerTabs_);
    auto* ev = new QVBoxLayout(echeancesTab_);
    // The due-date grid can be edited and gets a new row on Enter; ScrollBL shows this tab only
    // while IsReady holds.
    auto* ech = new TzeDBGrid(echeancesTab_);
    ech->setObjectName("Echeances");
    ech->setErrorUi(&Data.host());
    ech->setDataSet(&Data.Echeances);
    ech->setColumns({"ECHEANCE", "OPDATE", "MONTANT"});
    ech->setEditable(true);
    ech->setAppendOnEnter(true);
    ev->addWidget(ech);
    footerTabs_->addTab(echeancesTab_, "Echéances");
    footer->addWidget(footerTabs_, 1);
    v->addLayout(footer);
    return tab;
}

QWidget* TFFacture::buildPiecesTab() {
    // The three callbacks run under guarded and then refresh the totals and piece buttons through
    // AddPiece, DeletePiece and AddAllDebt.
    const VoucherPiecesTab t = NewVoucherPiecesTab(
        this, Data.Pieces,
        {"DOCUMENT", "NUMERO", "OPDATE", "FACTURE", "MONTANT", "LABELTX", "CREDITNOTENUMBER", "CREDITNOTEDATE", "NBC",
         "DATEBC"},
        {{"OPDATE", 4, "Facture d'achat"}, {"CREDITNOTENUMBER", 2, "Facture d'avoir"}, {"NBC", 2, "Bon de commande"}},
        "Retirer ce débours de la facture", "Facturer tout", [this] { guarded([this] { AddPiece(); }); },
        [this] { guarded([this] { DeletePiece(); }); }, [this] { guarded([this] { AddAllDebt(); }); });
    // The struct is kept because updatePieceButtons calls its FollowPiece.
    pieces_ = t;
    piecesGrid_ = t.grid;
    return t.tab;
}

// The tab starts hidden; applying a price, by button or double click, sets the price editor
// through AppliquerPrix.
QWidget* TFFacture::buildPanelsTab() {
    auto* tab = new QWidget(this);
    auto* v = new QVBoxLayout(tab);
    v->addWidget(new QLabel("Liste des prix (F3)", tab));
    prixGrid_ = new QTableView(tab);
    prixGrid_->setObjectName("PrixGrid");
    prixModel_ = new DataSetModel(&Data.Prix, this);
    prixModel_->setColumns({"LIBELLE", "HT", "TTC"});
    FollowCurrentRow(prixGrid_, prixModel_);
    v->addWidget(prixGrid_, 1);
    auto* apply = new QPushButton("Appliquer ce prix", tab);
    apply->setObjectName("AppliquerPrix");
    v->addWidget(apply);
    connect(apply, &QPushButton::clicked, this, [this] { guarded([this] { AppliquerPrix(); }); });
    connect(prixGrid_, &QTableView::doubleClicked, this, [this] { guarded([this] { AppliquerPrix(); }); });
    tab->hide();
    return tab;
}

// Shows the directory entry linked to the invoice; each label is bound to a field of
// Data.Repertoire, and MONTANT is shown with two decimals.
QWidget* TFFacture::buildDirectoryTab() {
    auto* tab = new QWidget(this);
    auto* f = new QFormLayout(tab);
    auto show = [&](const char* field, const char* caption) {
        auto* l = new QLabel(tab);
        l->setObjectName(QString("Rep_") + field);
        links_->bind(l, Data.Repertoire, field);
        f->addRow(caption, l);
        return l;
    };
    show("FOURNISSEUR", "Fournisseur :");
    show("OPDATE", "Date :");
    show("D10", "D3/ D10 :");
    show("DATE_D10", "Date :");
    auto* pv = new QLabel(tab);
    auto* um = new QLabel(tab);
    links_->bind(pv, Data.Repertoire, "PV");
    links_->bind(um, Data.Repertoire, "UM");
    f->addRow("Poids / Volume :", FormRow(tab, {pv, um}));
    auto* mt = new QLabel(tab);
    auto* dv = new QLabel(tab);
    links_->bind(mt, Data.Repertoire, "MONTANT", 2);
    links_->bind(dv, Data.Repertoire, "eDevise");
    f->addRow("Montant :", FormRow(tab, {mt, dv}));
    show("ePort", "&Port :");
    show("DESIGNATION", "Marchandise :");
    return tab;
}

// ---------------------------------------------------------------- showing, fiscal year, list

void TFFacture::showEvent(QShowEvent* e) {
    TabWindow::showEvent(e);
    // Runs only while Data.Exercice still holds 2147483647; once ScrollExercice has set a fiscal
    // year through SetExercice, later shows skip the placement and the year.
    if (Data.Exercice == 2147483647) {
        restorePlacement();
        guarded([this] { ScrollExercice(); });
    }
}

void TFFacture::hideEvent(QHideEvent* e) { TabWindow::hideEvent(e); }

void TFFacture::ScrollExercice() {
    const int year = dm().fiscalYear();
    // Nothing happens when the year is unchanged or when dm() has no valid year.
    if (year == Data.Exercice || year <= 0) return;
    const QDate from = [&] {
        const Date d = FiscalYearStart(year, dm().folderStart());
        return QDate(d.year(), d.month(), d.dayOfMonth());
    }();
    const QDate to(year, 12, 31);
    // The filter dates and the invoice date are limited to the fiscal year, from its start to 31
    // December.
    for (QDateEdit* d : {filterFrom_, filterTo_, dateBL_}) d->setDateRange(from, to);
    // Price rights and the view are applied only after the new year is set.
    Data.SetExercice(year);
    applyPriceRights();
    ScrollBL(false);
}

void TFFacture::FindCriteria() {
    Data.FindCriteria();
    applyPriceRights();
    ScrollBL(false);
    if (pages_->currentWidget() == invoicePage_) numBL_->setFocus();
}

void TFFacture::applyPriceRights() {
    // Session default 9 makes the unit price read-only; eventFilter and AppliquerPrix test that
    // read-only state.
    puEdit_->setReadOnly(session().defaults[9]);
    const bool hidden = TFactureDM::PricesHidden();
    for (const char* f : {"PUHT", "MHT"}) {
        const int c = linesModel_->columnOf(f);
        // With prices hidden, the PUHT and MHT columns and the tariff combo are hidden, and
        // showTotals clears every total.
        if (c >= 0) dblGrid_->setColumnHidden(c, hidden);
    }
    eTarif_->setVisible(!hidden);
    showTotals();
}

void TFFacture::showTotals() {
    const bool hidden = TFactureDM::PricesHidden();
    const bool has = Data.BL.active() && (!Data.BL.isEmpty() || Data.BL.editing());
    for (auto& [field, label] : totals_) {
        if (hidden || !has) {
            label->clear();
            continue;
        }
        // TotalTTC comes from Data.TotalTTC(); every other label shows the BL field itself, with
        // zero for null.
        const Value v = field == "TotalTTC" ? Value(Data.TotalTTC()) : Data.BL[field];
        label->setText(QString::fromStdString(FormatValue(v.isNull() ? Value(kZero) : v, 2)));
    }
}

bool TFFacture::IsReady() const {
    // True when an invoice is current or a new one is being inserted; the line editors, the tariff
    // combo and the due-date tab depend on it.
    return Data.BL.active() && (!Data.BL.isEmpty() || Data.BL.state() == DataSetState::Insert);
}

void TFFacture::showListPage() {
    pages_->setCurrentWidget(listPage_);
    grille_->setFocus();
}

void TFFacture::showInvoicePage() {
    pages_->setCurrentWidget(invoicePage_);
    // Always opens on the details tab and the grid page, then moves the editors over the current
    // line.
    if (body_->currentIndex() != 0) body_->setCurrentIndex(0);
    detailsPages_->setCurrentIndex(0);
    placeEditors();
}

void TFFacture::toggleFilter() { ToggleFilterPanel(filter_, pages_->currentWidget() == listPage_); }

// ---------------------------------------------------------------- the current invoice

void TFFacture::dataSetChanged(DataSet& ds, DataChange change, int) {
    // Ignored until the window is built and while ScrollBL or ChangeCustomer hold scrolling_, so
    // the changes they cause do not call them again.
    if (!built_ || scrolling_) return;
    if (&ds == &Data.BL) {
        // Moving to another invoice, reopening or a state change refreshes the whole view; a field
        // change refreshes only the totals.
        if (change == DataChange::Scrolled || change == DataChange::Reset || change == DataChange::StateChanged)
            guarded([this] { ScrollBL(true); });
        else if (change == DataChange::RowChanged)
            showTotals();
    } else if (&ds == &Data.Lines) {
        // Field changes made while a line is being edited do not reload the editors.
        if (change != DataChange::RowChanged || !Data.Lines.editing()) ScrollLines();
    } else if (&ds == &Data.Pieces) {
        updatePieceButtons();
    }
}

void TFFacture::ScrollBL(bool withSender) {
    // Set for the whole refresh, so the dataset changes caused here (reopening details, moving
    // lines) do not reach dataSetChanged again.
    ScopedFlag busy(scrolling_);
    DataSet& bl = Data.BL;
    const bool inserting = bl.state() == DataSetState::Insert;
    const bool current = bl.active() && (!bl.isEmpty() || inserting);
    ChangeCustomer(false);
    // The suffix combo appears only while inserting and only with session default 29; a stored
    // invoice shows its suffix as text instead.
    eSupp_->setVisible(inserting && session().defaults[29]);
    suffix_->setText(current && !inserting ? QString::fromStdString(bl["Supp"].toText()) : QString());
    const bool ready = IsReady();
    // The due-date tab is left before it is hidden, so the footer never shows a hidden page.
    if (!ready && footerTabs_->currentWidget() == echeancesTab_) footerTabs_->setCurrentIndex(0);
    footerTabs_->setTabVisible(1, ready);
    for (QWidget* w : std::initializer_list<QWidget*>{eTarif_, noTva_, augmenter_}) w->setEnabled(ready);
    const int64_t code = current && !bl["CODE"].isNull() ? bl["CODE"].toInt() : -1;
    // With withSender set, the lines and due dates are reopened only when CODE changed or during
    // an insert; without it they are always reopened. With no current invoice, code is -1.
    if (code != theCode_ || inserting || !withSender) {
        detailsPages_->setCurrentIndex(0);
        theCode_ = code;
        Data.OpenDetails();
        Data.OpenEcheances();
    }
    // During an insert the number editor is left alone, so the proposed or typed number stays
    // until it is posted.
    if (!inserting) {
        if (current) numBL_->setValue(double(bl["NUMERO"].toInt()));
        else numBL_->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{dateBL_, eRepertoire_, bcn_, eInfos_, matricule_, chauffeur_, mp_})
        w->setEnabled(current);
    const bool changeable = current && Data.ClientChangeable();
    rxClient_->setEnabled(changeable);
    customerName_->setEnabled(changeable);
    if (TFactureDM::PricesHidden()) {
        puEdit_->setEnabled(false);
        eRemise_->setEnabled(false);
    }
    // The tariff can be changed only on a ready invoice, and only by user 1 or a user with right
    // V[1][11].
    eTarif_->setEnabled(ready && (session().currentUser == 1 || session().V[1][11]));
    showTotals();
    updatePieceButtons();
    // Called last, because ScrollLines depends on IsReady and on the lines reopened above.
    ScrollLines();
}

void TFFacture::ChangeCustomer(bool picked) {
    DataSet& bl = Data.BL;
    // With picked set, the choice is handed to Data, stored at once for an invoice that already
    // exists, and the details are reopened under scrolling_ so the resulting notifications do not
    // run ScrollBL.
    if (picked) {
        Data.ClientPicked();
        ScopedFlag busy(scrolling_);
        if (bl.editing() && bl.state() != DataSetState::Insert) {
            // The client shows in the vouchers list once stored.
            Data.PostFacture();
        }
        Data.OpenDetails();
    }
    const Value client = bl.active() && (!bl.isEmpty() || bl.editing()) ? bl["CLIENT"] : Value();
    // With no client, or the kNoCode placeholder, the balance shows zero.
    if (client.isNull() || client.toInt() == kNoCode) {
        balance_->setText(QString::fromStdString(FormatDecimal(Decimal(0, 4), 2)));
        return;
    }
    balance_->setText(QString::fromStdString(FormatDecimal(Data.ClientBalance(), 2)));
}

// ---------------------------------------------------------------- the line editors

void TFFacture::ScrollLines() {
    if (!built_) return;
    DataSet& l = Data.Lines;
    const bool has = l.active() && !l.isEmpty();
    // Three kinds of row: the entry row for a new service (NAUTO equals kNoCode), comment rows
    // (PRODUIT 0), and service lines; only service lines of a ready invoice show the number
    // editors.
    const bool entry = has && l["NAUTO"].toInt() == kNoCode;
    const bool comment = has && !entry && l["PRODUIT"].toInt() == 0;
    const bool invoice = IsReady();
    const bool admin = session().currentUser == 1;
    const bool numbers = has && invoice && !comment;
    for (QLineEdit* e : {qteEdit_, puEdit_}) e->setVisible(numbers);
    // The discount editor also needs discounts to be allowed, and the VAT editor needs session
    // default 22, which also makes it writable.
    eRemise_->setVisible(numbers && !TFactureDM::DiscountsForbidden());
    eRef_->setVisible(entry && invoice);
    rxD_->setVisible(entry && invoice);
    eTva_->setVisible(numbers && session().defaults[22]);
    eTva_->setReadOnly(!session().defaults[22]);
    // The notes editor is for user 1 or users with session default 23.
    infosEdit_->setVisible(has && invoice && !entry && (admin || session().defaults[23]));
    minusPanel_->setVisible(has && invoice && !entry);
    minus_->setEnabled(has && !entry && Decimal(l["RL"].toDecimal()) == kZero);
    if (entry) {
        // While ScrollProducts or ConfirmBL hold pickingService_, the service just chosen and its
        // proposed values are not cleared.
        if (!pickingService_) {
            Data.Codes.edit();
            Data.Codes.fieldByName("PRODUIT").setValue(Value());
            Data.Codes.post();
            for (QLineEdit* e : {qteEdit_, puEdit_, eRemise_}) setEditor(e, kZero);
            setEditor(eTva_, kZero);
            if (dblGrid_->hasFocus()) eRef_->edit()->setFocus();
        }
    } else if (has && !comment) {
        const Decimal rate = l["TVA"].toDecimal();
        setEditor(qteEdit_, l["QTE"].toDecimal());
        setEditor(eTva_, rate);
        Decimal price = l["PUHT"].toDecimal(), discount = l["REMISE"].toDecimal();
        // In TTC mode the price is PUTTC. A percentage discount (TREMISE 1) is raised by the rate
        // as well: discount 10 at 19% shows 10 × 119 / 100 = 11.9.
        if (ttcht_->isChecked()) {
            price = l["PUTTC"].toDecimal();
            if (l["TREMISE"].toInt() == 1) discount = DivideDecimal(discount * (Decimal(100, 0) + rate), Decimal(100, 0), 8);
        }
        setEditor(puEdit_, price);
        setEditor(eRemise_, discount);
    }
    // Not overwritten while the user is typing in it.
    if (has && !entry && !infosEdit_->hasFocus()) infosEdit_->setText(QString::fromStdString(l["D"].toText()));
    if (TFactureDM::PricesHidden()) {
        puEdit_->setText("**************");
        puEdit_->setEnabled(false);
        eRemise_->setEnabled(false);
    }
    placeEditors();
}

void TFFacture::setEditor(QLineEdit* e, const Decimal& v) { e->setText(EditorText(v)); }

void TFFacture::placeEditors() {
    // Placement uses Lines' recNo as the model row, so each editor sits on the current line's
    // cells.
    if (!Data.Lines.active() || Data.Lines.isEmpty()) return;
    const int r = Data.Lines.recNo();
    auto rect = [&](const char* field) { return dblGrid_->visualRect(linesModel_->index(r, linesModel_->columnOf(field))); };
    auto put = [&](QWidget* w, QRect g) {
        // Skips widgets that were hidden on purpose, but places shown ones even while the window
        // itself is not visible yet.
        if (!w->isVisible() && !w->isVisibleTo(dblGrid_->viewport())) return;
        w->setGeometry(g.adjusted(0, -2, 0, 2));
        w->raise();
    };
    const QRect ref = rect("REF"), d = rect("D");
    put(eRef_, ref);
    put(rxD_, d);
    put(infosEdit_, d);
    put(qteEdit_, rect("QTE"));
    put(puEdit_, rect("PUHT"));
    put(eTva_, rect("TVA"));
    put(eRemise_, rect("REMISE"));
    QRect m = rect("REF");
    m.setWidth(44);
    put(minusPanel_, m);
    // The delete panel covers the left of the REF cell; on the entry row the reference picker is
    // raised above it.
    if (minusPanel_->isVisible()) eRef_->raise();
}

Decimal TFFacture::editorValue(QLineEdit* e, const char* what) const { return EditorDecimal(e, what); }

void TFFacture::ScrollProducts() {
    // Values are proposed only on the entry row, while no line is being edited, once a service is
    // chosen.
    if (Data.Lines.editing() || !Data.Lines.active() || Data.Lines.isEmpty()) return;
    if (Data.Lines["NAUTO"].toInt() != kNoCode) return;
    const Value s = Data.Codes["PRODUIT"];
    if (s.isNull()) return;
    // Held while the editors are filled, so a ScrollLines caused by ProposeService keeps these
    // values.
    ScopedFlag busy(pickingService_);
    const TFactureDM::Proposal p = Data.ProposeService(s.toInt());
    setEditor(qteEdit_, p.existing ? Data.Lines["QTE"].toDecimal() : kZero);
    setEditor(eTva_, p.rate);
    setEditor(eRemise_, p.discount);
    // In TTC mode the proposed net price is shown with VAT: 1000 at 19% shows 1000 × 119 / 100 =
    // 1190.
    setEditor(puEdit_, ttcht_->isChecked() ? DivideDecimal(p.price * (Decimal(100, 0) + p.rate), Decimal(100, 0), 8) : p.price);
    if (TFactureDM::PricesHidden()) puEdit_->setText("**************");
}

void TFFacture::ConfirmBL(int pas) {
    // Pending widget values are written to the datasets before the line is read.
    links_->flush();
    TFactureDM::LineEntry e;
    e.qte = editorValue(qteEdit_, "la quantité");
    // With prices hidden, the editor holds only a mask, so the line's stored PUHT is used instead.
    e.price = TFactureDM::PricesHidden() ? Data.Lines["PUHT"].toDecimal() : editorValue(puEdit_, "le prix");
    e.discount = editorValue(eRemise_, "la remise");
    e.rate = editorValue(eTva_, "le taux de TVA");
    e.ttc = ttcht_->isChecked() && !TFactureDM::PricesHidden();
    e.rateWritable = eTva_->isVisible() && session().defaults[22];
    const Value s = Data.Codes["PRODUIT"];
    // A known service supplies its discount kind, and also its VAT rate when the VAT editor is
    // hidden; an existing line with the editor hidden keeps its own rate.
    if (!s.isNull() && Data.PX.locate("CODE", s)) {
        e.service = s.toInt();
        e.discountKind = int(Data.PX["TREMISE"].toInt());
        if (!eTva_->isVisible()) e.rate = Data.PX["TVA"].toDecimal();
    }
    const bool entry = Data.Lines["NAUTO"].toInt() == kNoCode;
    if (!entry && !eTva_->isVisible()) e.rate = Data.Lines["TVA"].toDecimal();
    TFactureDM::Confirm r;
    {
        // Held during ConfirmLine, so the ScrollLines it may cause does not clear the editors.
        ScopedFlag busy(pickingService_);
        r = Data.ConfirmLine(e);
    }
    switch (r) {
        // A bad quantity keeps the user on the quantity field, selected, with a beep.
        case TFactureDM::Confirm::BadQuantity:
            QApplication::beep();
            qteEdit_->setFocus();
            qteEdit_->selectAll();
            return;
        case TFactureDM::Confirm::Stopped:
            ScrollLines();
            return;
        default: break;
    }
    const int64_t here = Data.Lines["NAUTO"].toInt();
    if (r == TFactureDM::Confirm::Posted && entry) {
        // Back on the entry row for the next service.
        Data.Lines.last();
        ScrollBL(true);
        eRef_->edit()->setFocus();
        return;
    }
    (void)here;
    // pas moves to the previous line (-1), the next one (1), or stays (0) before the view is
    // refreshed; focus then lands on the reference picker on the entry row, or on the quantity
    // otherwise.
    if (pas < 0) Data.Lines.prior();
    else if (pas > 0) Data.Lines.next();
    ScrollBL(true);
    if (Data.Lines["NAUTO"].toInt() == kNoCode) eRef_->edit()->setFocus();
    else qteEdit_->setFocus();
}

void TFFacture::escapeLine(bool clearService) {
    // Escape from the quantity, price, VAT or discount editors clears the chosen service too; from
    // the pickers it keeps the service. The VAT editor is not reset either way.
    if (clearService) {
        Data.Codes.edit();
        Data.Codes.fieldByName("PRODUIT").setValue(Value());
        Data.Codes.post();
    }
    for (QLineEdit* e : {qteEdit_, puEdit_, eRemise_}) setEditor(e, kZero);
    qteEdit_->setFocus();
    qteEdit_->selectAll();
}

bool TFFacture::lineKey(QObject* o, QKeyEvent* k) {
    // Keys with Shift, Control or Alt are left to the widget.
    if (k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
    const int key = k->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool picker = o == eRef_->edit() || o == rxD_->edit();
    auto* edit = qobject_cast<QLineEdit*>(o);
    const bool atStart = edit && edit->cursorPosition() == 0 && !edit->hasSelectedText();
    const bool atEnd = edit && edit->cursorPosition() == edit->text().size();
    // Returns false for a hidden or disabled target, so the key is then left to the widget.
    auto focus = [](QWidget* w) {
        if (!w->isVisible() || !w->isEnabled()) return false;
        w->setFocus();
        if (auto* l = qobject_cast<QLineEdit*>(w)) l->selectAll();
        return true;
    };
    if (picker) {
        auto* lookup = o == eRef_->edit() ? eRef_ : rxD_;
        // Enter and Escape act on the line only while the picker's list is closed; with the list
        // open they go to the list.
        if (enter && !lookup->isListOpen()) {
            focus(qteEdit_);
            return true;
        }
        if (key == Qt::Key_Escape && !lookup->isListOpen()) {
            escapeLine(false);
            return true;
        }
        // Left and Right cross to the next field only at the start or end of the text, in the
        // order reference, description, quantity.
        if (key == Qt::Key_Left && atStart && o == rxD_->edit()) return focus(eRef_->edit());
        if (key == Qt::Key_Right && atEnd) return focus(o == eRef_->edit() ? rxD_->edit() : static_cast<QWidget*>(qteEdit_));
        return false;
    }
    if (o == infosEdit_) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Losing focus makes QLineEdit emit editingFinished, which stores the notes before the
            // current line moves.
            infosEdit_->clearFocus();
            guarded([&] {
                if (key == Qt::Key_Up) Data.Lines.prior();
                else Data.Lines.next();
            });
            return true;
        }
        if (key == Qt::Key_Right && atEnd) return focus(qteEdit_);
        return false;
    }
    if (enter) {
        if (o == qteEdit_) {
            // Enter on the quantity moves to the price; if the price cannot take focus, or is
            // read-only, the line is confirmed at once.
            if (!focus(puEdit_) || puEdit_->isReadOnly()) guarded([this] { ConfirmBL(1); });
            return true;
        }
        guarded([this] { ConfirmBL(1); });
        return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // Up and Down confirm the line and then move to the previous or next line.
        guarded([&] { ConfirmBL(key == Qt::Key_Down ? 1 : -1); });
        return true;
    }
    if (key == Qt::Key_Escape) {
        escapeLine(true);
        return true;
    }
    // At the start of the text, Left goes back through remise, VAT (when shown), price, quantity,
    // then to the description picker, or to the notes editor when the picker is hidden.
    if (key == Qt::Key_Left && atStart) {
        if (o == qteEdit_) return focus(rxD_->isVisible() ? static_cast<QWidget*>(rxD_->edit()) : infosEdit_);
        if (o == puEdit_) return focus(qteEdit_);
        if (o == eTva_) return focus(puEdit_);
        if (o == eRemise_) return focus(eTva_->isVisible() ? eTva_ : puEdit_);
    }
    if (key == Qt::Key_Right && atEnd) {
        if (o == qteEdit_) return focus(puEdit_);
        if (o == puEdit_) return focus(eTva_->isVisible() ? eTva_ : eRemise_);
        if (o == eTva_) return focus(eRemise_);
    }
    return false;
}

bool TFFacture::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (o == numBL_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            guarded([this] { numberEnter(); });
            return true;
        }
        if (o == infosEdit_ || o == qteEdit_ || o == puEdit_ || o == eTva_ || o == eRemise_ || o == eRef_->edit() ||
            o == rxD_->edit())
            if (lineKey(o, k)) return true;
    } else if (e->type() == QEvent::FocusIn && o == puEdit_) {
        // The price cannot be typed when it is read-only or the client has special prices, so
        // focus goes back to the quantity. The call is queued so it runs after the focus change
        // has finished.
        if (puEdit_->isReadOnly() || Data.ClientHasSpecialPrices()) QMetaObject::invokeMethod(qteEdit_, "setFocus", Qt::QueuedConnection);
    }
    return TabWindow::eventFilter(o, e);
}

void TFFacture::numberEnter() {
    // During an insert, Enter accepts the typed number and moves on to the date.
    if (Data.BL.state() == DataSetState::Insert) {
        dateBL_->setFocus();
        return;
    }
    // Unsaved header changes are dropped before jumping to the typed number; 0 or less only
    // refreshes the view.
    if (Data.BL.editing()) Data.BL.cancel();
    const int64_t n = numBL_->AsInteger();
    if (n > 0) Data.BL.locate("NUMERO", Value(n));
    ScrollBL(false);
}

void TFFacture::GoToEntryRow() {
    showInvoicePage();
    if (!Data.Lines.active() || Data.Lines.isEmpty()) return;
    // The entry row is the last line, as ConfirmBL also assumes after posting a new line.
    Data.Lines.last();
    ScrollLines();
    eRef_->edit()->setFocus();
}

// ---------------------------------------------------------------- commands

void TFFacture::execute(int cmd, bool& cont) {
    // Setting cont to false tells the navigator the command was handled here; dxCancel and unknown
    // commands leave it for the navigator.
    switch (cmd) {
        case dxInsert: {
            showInvoicePage();
            footerTabs_->setCurrentIndex(0);
            Data.NewInvoice();
            ScrollBL(false);
            // NextDocument's number is proposed selected, so typing replaces it and Enter moves on
            // to the date.
            numBL_->setValue(double(Data.NextDocument()));
            numBL_->setEnabled(true);
            numBL_->setFocus();
            numBL_->selectAll();
            cont = false;
            break;
        }
        case dxDelete: {
            cont = false;
            const bool hadLines = Data.Lines.recordCount() > 1;
            (void)hadLines;
            if (Data.DeleteInvoice()) showInvoicePage();
            ScrollBL(false);
            break;
        }
        case dxEdit:
            showInvoicePage();
            cont = false;
            break;
        case dxPost: {
            links_->flush();
            const int64_t typed = numBL_->AsInteger();
            const int suffix = int(Data.Codes["SUPP"].toInt());
            // The number and suffix typed by the user are posted with the header.
            Data.PostFacture(typed, suffix);
            ScrollBL(false);
            cont = false;
            break;
        }
        case dxCancel:
            break;
        case dxSearch:
            showListPage();
            cont = false;
            break;
        case dxPrint: {
            links_->flush();
            // Pending changes are posted before printing; otherwise the header is read again so
            // the print uses the stored values.
            if (Data.BL.editing()) Data.PostFacture(numBL_->AsInteger(), int(Data.Codes["SUPP"].toInt()));
            else Data.RereadHeader();
            if (Data.BL.isEmpty()) {
                cont = false;
                break;
            }
            {
                // Data.printing is set only while the print runs; the header is read again
                // afterwards.
                ScopedFlag printing(Data.printing);
                PrintDocument(dm(), Data.BL, "Facture", "Reports\\Facture", this);
            }
            Data.RereadHeader();
            cont = false;
            break;
        }
        case dxFilter:
            toggleFilter();
            cont = false;
            break;
        default: break;
    }
}

void TFFacture::bodyTabChanged(int index) {
    // Ignored while this method changes the current tab itself.
    if (switchingTab_) return;
    QWidget* w = body_->widget(index);
    // Leaving the panels tab takes it out of the tab widget; the current tab is set again because
    // removing a tab can change it.
    if (w != panelsTab_ && body_->indexOf(panelsTab_) >= 0) {
        ScopedFlag quiet(switchingTab_);
        body_->removeTab(body_->indexOf(panelsTab_));
        body_->setCurrentWidget(w);
    }
    const bool ok = guarded([this] {
        links_->flush();
        if (Data.BL.editing()) {
            // Any tab change stores a header being edited, and that requires a client.
            if (Data.BL["CLIENT"].isNull() || Data.BL["CLIENT"].toInt() == kNoCode)
                throw DbMessage("Vous devez renseigner le bénificiaire du présent document avant de pouvoir poursuivre");
            Data.PostFacture(numBL_->AsInteger(), int(Data.Codes["SUPP"].toInt()));
        }
    });
    // If storing fails while opening another tab, the view goes back to the details tab; for
    // example, a new invoice without a client cannot open "Débours".
    if (!ok && index != 0) {
        ScopedFlag quiet(switchingTab_);
        body_->setCurrentIndex(0);
        return;
    }
    ScrollBL(true);
}

void TFFacture::updatePieceButtons() { pieces_.FollowPiece(Data.Pieces); }

void TFFacture::AffecterRemise() {
    // Does nothing when Data does not allow a discount, and reports an error when the invoice
    // cannot be changed.
    if (!Data.CanAffecterRemise()) return;
    if (Data.CanBL() != 0) throw DbMessage("Modification impossible.");
    std::string t = FormatDecimal(Data.BL["REMISE"].toDecimal(), 2);
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    if (!Data.host().inputBox("Valeur de la remise", t)) return;
    std::string s = Trim(t);
    // The edited text is trimmed, its comma becomes a point and its spaces are removed, so "1
    // 234,50" is read as 1234.50.
    std::replace(s.begin(), s.end(), ',', '.');
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    const std::optional<Decimal> amount = Decimal::parse(s);
    if (!amount) throw DbMessage("La remise saisie n'est pas un nombre valide.");
    Data.AffecterRemise(*amount);
    ScrollBL(true);
}

void TFFacture::PlusMoinsPrix() {
    // A header being edited is stored before prices are changed.
    if (Data.BL.editing()) Data.PostFacture(numBL_->AsInteger(), int(Data.Codes["SUPP"].toInt()));
    Data.CheckPlusMoinsPrix();
    TFTaux dialog(this);
    // execTaux, when set, replaces the modal run of the dialog and decides whether it was
    // accepted.
    const bool ok = execTaux ? execTaux(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    Data.PlusMoinsPrix(dialog.signedRate());
    ScrollBL(true);
}

void TFFacture::InsertComment() {
    showInvoicePage();
    std::string t;
    if (!Data.host().inputBox("Introduisez votre commentaire", t)) return;
    // An empty or blank comment is ignored.
    if (Trim(t).empty()) return;
    if (Data.BL.editing()) Data.PostFacture(numBL_->AsInteger(), int(Data.Codes["SUPP"].toInt()));
    Data.InsertComment(t);
    ScrollBL(true);
}

void TFFacture::AppliquerPrix() {
    // Same rule as the price editor's focus handling: no list price when the price is read-only or
    // the client has special prices.
    if (puEdit_->isReadOnly() || Data.ClientHasSpecialPrices()) return;
    // The list price is taken for the VAT editor's rate and the current HT/TTC mode; no price
    // leaves the editor unchanged.
    const std::optional<Decimal> p = Data.PriceOfList(editorValue(eTva_, "le taux de TVA"), ttcht_->isChecked());
    if (!p) return;
    setEditor(puEdit_, *p);
    puEdit_->setFocus();
}

void TFFacture::DoUP() {
    Data.MoveLine(-1);
    ScrollLines();
}

void TFFacture::DoDown() {
    Data.MoveLine(1);
    ScrollLines();
}

void TFFacture::AddPiece() {
    Data.AddPiece();
    showTotals();
    updatePieceButtons();
}

void TFFacture::DeletePiece() {
    Data.DeletePiece();
    showTotals();
    updatePieceButtons();
}

void TFFacture::AddAllDebt() {
    const TFactureDM::BillingReport r = Data.AddAllDebt();
    showTotals();
    updatePieceButtons();
    // Billing every debt can change the client's balance, so it is shown again before the report.
    ChangeCustomer(false);
    Data.ReportBilling(r);
}

QLabel* TFFacture::TotalLabel(const char* field) const {
    auto it = totals_.find(field);
    // nullptr for a field that has no total label.
    return it == totals_.end() ? nullptr : it->second;
}

void TFFacture::DoBars(QObject*) {
    guarded([this] {
        TDM& d = dm();
        // The shared lists are read again first, then the window's own lookups; the lines and
        // pieces are refreshed only once the window is built.
        for (Query* q : {&d.TX, &d.Directories, &d.Produits}) d.RefreshQuery(*q);
        d.RefreshQuery(Data.CX);
        d.RefreshQuery(Data.Dirs);
        d.RefreshQuery(Data.PX);
        if (built_ && Data.Lines.active()) Data.Lines.refresh();
        if (built_ && Data.Pieces.active()) Data.OpenDetails();
    });
}

void TFFacture::FormClose() {
    // Changes to a stored invoice are posted on close, and any failure is ignored so the window
    // can still close; an invoice being inserted is not posted.
    if (Data.BL.editing() && Data.BL.state() != DataSetState::Insert) {
        try {
            Data.PostFacture();
        } catch (...) {
        }
    }
    savePlacement();
    Data.Lines.close();
}

void TFFacture::savePlacement() {
    QSettings s("KV", "N3Z");
    s.beginGroup("Facture");
    s.setValue("Page", pages_->currentIndex());
    s.setValue("TTCHT", ttcht_->isChecked());
    QWidget* f = QApplication::focusWidget();
    // The focused widget's name is stored only when that widget is inside this window.
    s.setValue("ActiveControl", f && isAncestorOf(f) ? f->objectName() : QString());
    s.setValue("DescriptionWidth", dblGrid_->columnWidth(1));
    s.endGroup();
}

void TFFacture::restorePlacement() {
    QSettings s("KV", "N3Z");
    s.beginGroup("Facture");
    ttcht_->setChecked(s.value("TTCHT", false).toBool());
    const int w = s.value("DescriptionWidth", 260).toInt();
    // A stored description width of 20 pixels or less is ignored, and the grid keeps its current
    // width.
    if (w > 20) dblGrid_->setColumnWidth(1, w);
    s.endGroup();
}

}  // namespace nav
