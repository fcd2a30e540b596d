/*
 * Builds the services window and its family filter dialog. TProductsF lays out a code box that
 * swaps places with a code search, a list of services with its own search, and the General and
 * sale-price pages, all bound to the frame's Produits and Prix datasets. The navigator's insert,
 * delete and filter commands are routed to this class. ScrollProducts keeps the header and pages
 * in step with the current row, and the price list is loaded when its page is shown. TFFiltres
 * edits the filter row and turns the chosen family into the filter text applied to the list and
 * both searches.
 */
#include "parties/products.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/dm.h"
#include "data/session.h"
#include "shell/dialogs.h"
#include "shell/guard.h"
#include "widgets/dbgrid.h"
#include "widgets/dbtree.h"
#include "widgets/fieldlinks.h"
#include "widgets/recherche.h"

namespace nav {

namespace {

// A right number splits into a row (the hundreds) and a 1-based column (the rest): flag(104) reads
// V[1][3], and flag(108) reads V[1][7].
bool flag(int right) { return session().V[right / 100][right % 100 - 1]; }

// Shared by the filter dialog's picker and the General page's picker, so both show the families in
// the same shape.
const TreeShape kFamilies{"CODE", "MASTER", "LIBELLE", Value(0)};

}  // namespace

// ---------------------------------------------------------------- TFFiltres

TFFiltres::TFFiltres(TDM& dm, MemTable* filtres, QWidget* parent)
    : QDialog(parent), Data(dm), dm_(dm), filtres_(filtres) {
    setWindowTitle(AppTitle());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->addWidget(new THeaderStrip("Options de filtres", QIcon(), 36, true, this));
    auto* form = new QFormLayout;
    form->setContentsMargins(12, 8, 12, 8);
    family_ = new TzeTreePicker(this);
    family_->setObjectName("Famille");
    family_->setErrorUi(&dm.host());
    family_->setList(&dm.Familles, kFamilies);
    // A missing or inactive filter table leaves the picker unbound. An empty active table first
    // gets one null row, so the picker has a row to edit.
    if (filtres_ && filtres_->active()) {
        if (filtres_->isEmpty()) filtres_->appendRow({Value()});
        family_->setDataSource(filtres_);
        family_->setDataField("FAMILLE");
    }
    form->addRow("Famille :", family_);
    v->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch(1);
    filter_ = new QPushButton("Filtrer", this);
    clear_ = new QPushButton("Annuler le filtre", this);
    buttons->addWidget(filter_);
    buttons->addWidget(clear_);
    v->addLayout(buttons);
    // Filtrer runs guarded because Data.Filtre queries the database; clearing only empties a
    // string.
    connect(filter_, &QPushButton::clicked, this, [this] { runGuarded([this] { Filtrer(); }, dm_.host()); });
    connect(clear_, &QPushButton::clicked, this, [this] { AnnulerFiltre(); });
    // The picker's list is filled now only if the shared families query was never opened.
    if (!dm.Familles.active()) runGuarded([&] { dm.RefreshQuery(dm.Familles); }, dm.host());
    resize(380, 150);
}

void TFFiltres::Filtrer() {
    const Value f = family_->value();
    // With no family chosen, nothing happens and the dialog stays open.
    if (f.isNull()) return;
    // A pending edit of the filter row is posted, so the chosen family stays in the table for the
    // next opening.
    if (filtres_ && filtres_->editing()) filtres_->post();
    // For family 5 with one child 7 of nature 0, Filtre becomes "(FAMILLE IN (0, 5, 7))".
    Filtre = Data.Filtre(f.toInt());
    accept();
}

// The dialog is still accepted, so FilterClick passes the empty text on to the list and both
// searches.
void TFFiltres::AnnulerFiltre() {
    Filtre.clear();
    accept();
}

// ---------------------------------------------------------------- TProductsF

TProductsF::TProductsF(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    // Created before the pages are built, because buildGeneral binds its editors through links_.
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    auto* top = new QVBoxLayout(this);

    // The code (or, in its place, the search by code), the designation and the change of code.
    auto* head = new QHBoxLayout;
    code_ = new QLineEdit(this);
    code_->setObjectName("eRef");
    code_->setToolTip("Appuyez sur la touche entrée \r\npour valider le code et continuer");
    code_->setProperty("ownKeys", true);
    code_->setMaxLength(50);
    head->addWidget(code_);
    // search_ shares the header place with code_; ScrollProducts shows exactly one of the two.
    search_ = new TRecherche(this);
    search_->setObjectName("Recherche");
    search_->setDataSet(&Data.Produits);
    search_->setField("REF");
    search_->setIndexName("REF");
    head->addWidget(search_);
    designation_ = new QLineEdit(this);
    designation_->setObjectName("D");
    head->addWidget(designation_, 2);
    btnEdit_ = new QToolButton(this);
    btnEdit_->setObjectName("btnEdit");
    btnEdit_->setText("...");
    btnEdit_->setToolTip("Modifier la référence (Code) de cet article");
    head->addWidget(btnEdit_);
    top->addLayout(head);

    auto* splitter = new QSplitter(this);
    auto* left = new QWidget(splitter);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    // Searches the list by designation at first; choosing the REF or D column of the list switches
    // it to that column.
    gridSearch_ = new TRecherche(left);
    gridSearch_->setObjectName("RechercheListe");
    gridSearch_->setDataSet(&Data.Produits);
    gridSearch_->setField("D");
    gridSearch_->setIndexName("D");
    lv->addWidget(gridSearch_);
    list_ = new TzeDBGrid(left);
    list_->setObjectName("Liste");
    list_->setErrorUi(&dm.host());
    list_->setDataSet(&Data.Produits);
    list_->setColumns({"REF", "D"});
    lv->addWidget(list_, 1);
    splitter->addWidget(left);
    pages_ = new QTabWidget(splitter);
    pages_->setObjectName("PageProduit");
    pages_->addTab(buildGeneral(), " Général");
    pages_->addTab(buildPrices(), "Prix de vente");
    splitter->addWidget(pages_);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({380, 800});
    list_->setColumnWidthFor("REF", 100);
    top->addWidget(splitter, 1);

    links_->bind(designation_, Data.Produits, "D");
    links_->serve(Data);
    // Only the REF and D columns retarget the search and the list order. The order is not changed
    // while a row is being edited.
    connect(list_, &TzeDBGrid::columnChanged, this, [this](const std::string& field) {
        if (field != "REF" && field != "D") return;
        gridSearch_->setField(field);
        gridSearch_->setIndexName(field);
        if (!Data.Produits.editing()) guarded([&] { Data.Produits.setIndexName(field); });
    });
    // Typed text reaches REF only during an insert or on an empty list; while a saved service is
    // browsed, the code box does not write.
    connect(code_, &QLineEdit::textEdited, this, [this](const QString& t) {
        guarded([&] {
            DataSet& p = Data.Produits;
            if (!p.active() || (p.state() != DataSetState::Insert && !p.isEmpty())) return;
            if (!p.editing()) p.edit();  // an empty list starts a new service
            p.fieldByName("REF").setAsText(t.toStdString());
        });
    });
    // Enter only moves on to the designation, because the code was already written keystroke by
    // keystroke.
    connect(code_, &QLineEdit::returnPressed, this, [this] { designation_->setFocus(); });
    connect(btnEdit_, &QToolButton::clicked, this, [this] { btnEditClick(); });
    connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { PageProduitChange(i); });
    // These widgets route their keys through eventFilter for the F2, Insert and F4 shortcuts.
    for (QWidget* w : {static_cast<QWidget*>(list_), static_cast<QWidget*>(search_), static_cast<QWidget*>(gridSearch_),
                       static_cast<QWidget*>(code_), static_cast<QWidget*>(designation_)})
        w->installEventFilter(this);

    // Rights: the administrator alone unlocks deletion; the sale prices show with right 104 or
    // 103 unless right 108 hides them, and are changed only with right 104 without 108.
    const bool admin = session().currentUser == 1;
    // deletion_ and pricesGrid_ already exist here because both pages were built above.
    deletion_->setVisible(admin);
    // For example, a user with right 103 but not 104 or 108 sees the price page read-only. With
    // 108 the page is hidden whatever else is set.
    pages_->setTabVisible(SalePrices, admin || (!flag(108) && (flag(104) || flag(103))));
    if (!admin && (flag(108) || !flag(104))) {
        // Read-only users lose the NATURE, REMISE and VALEUR columns and keep the label, the
        // quantity and the two prices.
        pricesGrid_->setColumns({"LIBELLE", "QX", "HT", "TTC"});
        pricesGrid_->setEditable(false);
    }

    Navigator.Caption = "Prestations";
    Navigator.SetVisibleBtns(
        TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxPost, dxCancel, dxFilter});
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) { MvtProducts(cmd, cont); };
    Navigator.OnScroll = [this](TzeDataLink&) { ScrollProducts(); };
    Navigator.SetDataSource(&Data.Produits);
    // Families are refreshed before the services open, so the family picker's list is filled when
    // the first row is shown.
    guarded([this] { this->dm().RefreshQuery(this->dm().Familles); });
    Data.OpenProduits();
    // Called once directly, so the header and pages match the first row before any scroll event
    // arrives.
    ScrollProducts();
}

// Each data action of the window goes through runGuarded with the session host, so they all share
// one error route.
bool TProductsF::guarded(const std::function<void()>& f) { return runGuarded(f, dm().host()); }

QWidget* TProductsF::buildGeneral() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    family_ = new TzeTreePicker(page);
    family_->setObjectName("FAMILLE");
    family_->setErrorUi(&dm().host());
    family_->setList(&dm().Familles, kFamilies);
    // The empty choice stands for FAMILLE 2147483647, which the picker displays as "Sans famille".
    family_->setEmptyValue(Value(2147483647));
    family_->setDisplayEmpty("Sans famille");
    links_->bind(family_, Data.Produits, "FAMILLE");
    form->addRow("Famille :", family_);
    // Adds one labelled editor whose object name is the Produits field it is bound to.
    auto line = [&](const char* field, const char* caption) {
        auto* e = new QLineEdit(page);
        e->setObjectName(field);
        links_->bind(e, Data.Produits, field);
        form->addRow(QString::fromUtf8(caption), e);
    };
    line("PCN", "N° de compte ");
    line("TVA", "TVA :");
    line("ABREVUM", "Unité de mesure :");
    auto* blocked = new QCheckBox("Produit bloqué", page);
    blocked->setObjectName("ETAT");
    links_->bind(blocked, Data.Produits, "ETAT");
    form->addRow(QString(), blocked);
    // Checked, the discount of the service's lines is an amount per unit (TREMISE 1).
    tremise_ = new QCheckBox("La remise est un montant par unité", page);
    tremise_->setObjectName("TREMISE");
    links_->bind(tremise_, Data.Produits, "TREMISE");
    form->addRow(QString(), tremise_);
    deletion_ = new QCheckBox("Suppression impossible", page);
    deletion_->setObjectName("DELETION");
    links_->bind(deletion_, Data.Produits, "DELETION");
    form->addRow(QString(), deletion_);
    return page;
}

QWidget* TProductsF::buildPrices() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel("Liste des prix de vente", page));
    pricesGrid_ = new TzeDBGrid(page);
    pricesGrid_->setObjectName("Prix");
    pricesGrid_->setErrorUi(&dm().host());
    pricesGrid_->setDataSet(&Data.Prix);
    pricesGrid_->setColumns({"LIBELLE", "NATURE", "QX", "REMISE", "VALEUR", "HT", "TTC"});
    // NATURE is edited through a choice where 0 is "Prix TTC" and 1 is "Prix HT".
    pricesGrid_->setChoices("NATURE", {{Value(0), "Prix TTC"}, {Value(1), "Prix HT"}});
    pricesGrid_->setEditable(true);
    // Enter moves only among the four entry columns; HT and TTC are not entered here.
    pricesGrid_->setEnterColumns({"NATURE", "QX", "REMISE", "VALEUR"});
    // HT, TTC and VALEUR use the database's price decimals.
    const int decimals = dm().decimalsOfPrices();
    pricesGrid_->setDecimals("HT", decimals);
    pricesGrid_->setDecimals("TTC", decimals);
    pricesGrid_->setDecimals("VALEUR", decimals);
    v->addWidget(pricesGrid_, 1);
    return page;
}

// Reflects the rights test made in the constructor, since nothing else here changes the tab's
// visibility.
bool TProductsF::pricesVisible() const { return pages_->isTabVisible(SalePrices); }

void TProductsF::activationRefresh() {
    // Both refreshes run in one guarded call, so if the services refresh throws, the families are
    // not refreshed.
    guarded([this] {
        Data.ActivationRefresh();
        dm().RefreshQuery(dm().Familles);
    });
}

void TProductsF::ScrollProducts() {
    DataSet& p = Data.Produits;
    // A closed dataset leaves the header and pages as they are.
    if (!p.active()) return;
    const bool inserting = p.state() == DataSetState::Insert;
    // The code box replaces the search when there is nothing to search (an empty list) or a new
    // service's code is being typed.
    const bool showCode = p.isEmpty() || inserting;
    const bool wasShown = !code_->isHidden();
    code_->setVisible(showCode);
    search_->setVisible(!showCode);
    // Focus moves to the code box only when it appears, not on every scroll while it stays shown.
    if (showCode && !wasShown) code_->setFocus();
    // During an insert the box is left alone, so a scroll does not overwrite what is being typed.
    // Otherwise it mirrors REF, or is emptied when there is no current row (recNo below 0).
    if (!inserting) {
        const QString ref = p.recNo() >= 0 ? QString::fromStdString(p["REF"].toText()) : QString();
        // Compared first, so an unchanged text is not set again.
        if (code_->text() != ref) code_->setText(ref);
    }
    // The price page needs a saved service. During an insert, or with no current row, it is
    // disabled and left for General if it was showing.
    const bool saved = p.recNo() >= 0 && !inserting;
    pages_->setTabEnabled(SalePrices, saved);
    if (!saved && pages_->currentIndex() == SalePrices) pages_->setCurrentIndex(General);
    // When another saved service becomes current outside editing, its prices load at once on the
    // price page. On any other page only Data.Produit takes its CODE.
    if (saved && !p.editing() && p["CODE"].toInt() != Data.Produit) {
        if (pages_->currentIndex() == SalePrices) guarded([this] { Data.OpenPrix(); });
        else Data.Produit = p["CODE"].toInt();
    }
}

void TProductsF::PageProduitChange(int index) {
    // Only entering the price page does anything, and not while switching_ is raised by
    // insertProduct.
    if (switching_ || index != SalePrices) return;
    DataSet& p = Data.Produits;
    guarded([&] {
        // Flushed first, because an edit still held in a widget would otherwise be missing from
        // the post.
        links_->flush();
        if (p.editing()) p.post();
        // Prix is reopened when it is closed or was loaded for another code.
        if (!Data.Prix.active() || p["CODE"].toInt() != Data.Produit) Data.OpenPrix();
    });
}

void TProductsF::insertProduct() {
    // A second insert during an insert is ignored, so the row being typed is kept.
    if (Data.Produits.state() == DataSetState::Insert) return;
    // switching_ is raised around the page change, so PageProduitChange does nothing during it.
    switching_ = true;
    pages_->setCurrentIndex(General);
    switching_ = false;
    Data.InsertProduit();
    code_->clear();
    const CodeFormat f = dm().formatOf("FORMAT_PRODUIT");
    // When FORMAT_PRODUIT has a non-zero prefix or digit count, the focus skips the code box. With
    // both at zero, the user starts at the code.
    if (f.prefix != 0 || f.digits != 0) designation_->setFocus();
    else code_->setFocus();
}

void TProductsF::MvtProducts(int cmd, bool& cont) {
    // Insert, delete and filter are taken over here with cont = false; every other command is left
    // to the navigator.
    switch (cmd) {
        case dxInsert:
            cont = false;
            insertProduct();
            break;
        case dxDelete:
            cont = false;
            Data.DeleteProduit();
            break;
        case dxFilter:
            cont = false;
            FilterClick();
            break;
        default: break;
    }
}

void TProductsF::btnEditClick() {
    guarded([this] { Data.ChangeCode(); });
}

void TProductsF::FilterClick() {
    // The dialog edits Data.Filtres, which outlives it, so a family chosen there is shown again at
    // the next opening when that table is active.
    TFFiltres dialog(dm(), &Data.Filtres, this);
    // When filterOverride is set, it replaces the modal exec, and its result alone decides whether
    // the filter is applied.
    const bool ok = filterOverride ? filterOverride(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    // The same text goes to the list and both searches, so all three work on the same services.
    guarded([&] {
        Data.setFilter(dialog.Filtre);
        search_->setFilter(dialog.Filtre);
        gridSearch_->setFilter(dialog.Filtre);
    });
}

bool TProductsF::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Only Shift, Control and Alt count; other modifier flags are masked away before the
        // comparison.
        const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        const bool lists = o == list_ || o == search_ || o == gridSearch_;
        // F2 or Insert with none of those modifiers, on the list or one of its searches, starts a
        // new service and is consumed.
        if (lists && mods == Qt::NoModifier && (k->key() == Qt::Key_F2 || k->key() == Qt::Key_Insert)) {
            guarded([this] { insertProduct(); });
            return true;
        }
        // F4 is honoured with any modifiers, from any filtered widget, but only on the General
        // page and while the code box is visible and enabled.
        if (k->key() == Qt::Key_F4 && pages_->currentIndex() == General && code_->isVisible() && code_->isEnabled()) {
            code_->setFocus();
            return true;
        }
    }
    // Every other key and event goes on to TabWindow.
    return TabWindow::eventFilter(o, e);
}

}  // namespace nav
