/*
 * Builds the client and supplier windows: a splitter with the searchable list of third parties on
 * the left, and on the right the code, the name and a tab per page. Each field is bound through
 * FieldLinks to Data.Tiers or to one of the frame's detail datasets. The constructor builds every
 * page first, then applyKind adapts columns, visibility and enabled state to the kind (tag 0 for
 * clients, any other tag for the supplier layout) and to the user's rights, and only then is the
 * navigator attached and the list opened. Moving in the list calls ScrollTiers, which syncs the
 * code box and reloads the shown detail page once per third party. A tab change goes through
 * LaPageChange, which posts pending edits and sends the user back when a page needs a saved row.
 * Every call into the data frame is wrapped by guarded, and callers use its bool result to tell
 * whether the step ran through.
 */
#include "parties/tiers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/dm.h"
#include "data/session.h"
#include "shell/guard.h"
#include "widgets/dbgrid.h"
#include "widgets/dbtree.h"
#include "widgets/fieldlinks.h"
#include "widgets/lookupedit.h"
#include "widgets/recherche.h"
#include "widgets/zerich.h"

namespace nav {

namespace {

// Flag of a right as the user's sets hold it (the administrator's exemptions are the caller's).
bool flag(int right) { return session().V[right / 100][right % 100 - 1]; }

// User number 1 is the administrator; applyKind lets this user skip every right check it makes.
bool isAdmin() { return session().currentUser == 1; }

// With NoFocus, clicking the button leaves keyboard focus on the widget that had it, so the grid
// row the button acts on stays current.
QToolButton* minusButton(QWidget* parent, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("−"));
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// QDateEdit shows the special value text when its value equals the minimum date, so a date of
// 1900-01-01 is displayed as an empty box.
QDateEdit* dateEdit(QWidget* parent) {
    auto* d = new QDateEdit(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat("dd/MM/yyyy");
    d->setMinimumDate(QDate(1900, 1, 1));
    d->setSpecialValueText(" ");  // a null date shows an empty box
    return d;
}

// Stores the picked row's CODE and shows and orders the list by the display field; the empty value
// is set only when one is given, as the region picker does with the same value the frame uses as
// REGION's default.
TzeDBLookupEdit* listPicker(QWidget* parent, DataSet& list, const char* display, const char* empty) {
    auto* e = new TzeDBLookupEdit(parent);
    e->setLookupSource(&list);
    e->setLookupField("CODE");
    e->setLookupDisplay(display);
    e->setIndexName(display);
    if (empty) e->setEmptyValue(empty);
    return e;
}

}  // namespace

// The order of steps matters: the pages must exist before applyKind touches their widgets, and the
// navigator gets its source before OpenTiers so that the final ScrollTiers sees an open list and
// fills the code box.
TTiersF::TTiersF(TDM& dm, int tag, const QString& caption, QWidget* parent)
    : TabWindow(dm, parent), Data(dm, tag), caption_(caption) {
    // Binding errors are reported through the host's error UI, as for the grids below.
    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());

    auto* top = new QHBoxLayout(this);
    auto* splitter = new QSplitter(this);
    top->addWidget(splitter);

    // The list, with the search box over the column the cursor is in.
    auto* left = new QWidget(splitter);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    // The search starts on the name column, matching the RSOUNOM index the search box is given.
    search_ = new TRecherche(left);
    search_->setObjectName("Recherche");
    search_->setDataSet(&Data.Tiers);
    search_->setField("RSOUNOM");
    search_->setIndexName("RSOUNOM");
    lv->addWidget(search_);
    list_ = new TzeDBGrid(left);
    list_->setObjectName("Liste");
    list_->setErrorUi(&dm.host());
    list_->setDataSet(&Data.Tiers);
    // applyKind may replace these columns with a set that adds the balance column of the kind.
    list_->setColumns({"PRINCIPAL", "RSOUNOM"});
    lv->addWidget(list_, 1);
    // The search box searches the column the cursor is in; the list is ordered on it at once, so
    // that the keys typed are answered without delay.
    connect(list_, &TzeDBGrid::columnChanged, this, [this](const std::string& field) {
        // Only PRINCIPAL and RSOUNOM have indexes on Tiers, so a move to any other column, such as
        // the balance, leaves the search and the order unchanged.
        if (field != "PRINCIPAL" && field != "RSOUNOM") return;
        search_->setField(field);
        search_->setIndexName(field);
        // While a row is being edited, the search box still follows the column but the list keeps
        // its current order.
        if (!Data.Tiers.editing()) guarded([&] { Data.Tiers.setIndexName(field); });
    });
    splitter->addWidget(left);

    // The current third party.
    auto* right = new QWidget(splitter);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto* head = new QFormLayout;
    auto* codeRow = new QHBoxLayout;
    code_ = new QLineEdit(right);
    code_->setObjectName("eCode");
    code_->setProperty("ownKeys", true);  // Enter is the code field's own
    // 100 is the size of the PRINCIPAL field declared by the data frame.
    code_->setMaxLength(100);
    codeRow->addWidget(code_, 1);
    rename_ = new QToolButton(right);
    rename_->setObjectName("RenameBtn");
    rename_->setText("...");
    rename_->setToolTip("Modifier le code de ce tiers");
    codeRow->addWidget(rename_);
    head->addRow("Code :", codeRow);
    name_ = new QLineEdit(right);
    name_->setObjectName("RSOUNOM");
    head->addRow("Nom ou raison sociale :", name_);
    checkDouble_ = new QCheckBox("Vérifier l'existence de ce nom dans la liste des tiers", right);
    head->addRow(QString(), checkDouble_);
    rv->addLayout(head);
    pages_ = new QTabWidget(right);
    pages_->setObjectName("LaPage");
    // The general page is the tallest: it scrolls rather than make the window taller than a
    // laptop's screen.
    auto* general = new QScrollArea(pages_);
    general->setFrameShape(QFrame::NoFrame);
    general->setWidgetResizable(true);
    // With widgetResizable set, the page widget grows with the scroll area's width and scrolls
    // only vertically once it is taller than the area.
    general->setWidget(buildGeneral());
    pages_->addTab(general, "Général");
    pages_->addTab(buildCivilStatus(), "Etat civil");
    pages_->addTab(buildPricing(), "Tarification");
    pages_->addTab(buildAccounting(), "Comptabilité");
    pages_->addTab(buildContacts(), "Contacts");
    pages_->addTab(buildDisbursement(), "Débours");
    rv->addWidget(pages_, 1);
    splitter->addWidget(right);
    // Extra width goes to the detail side; the initial sizes give it about two thirds.
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({430, 800});

    links_->bind(name_, Data.Tiers, "RSOUNOM");
    links_->serve(Data);

    // textEdited fires only for the user's typing, not for setText, so ScrollTiers writing the
    // current code does not feed back into TypeCode. TypeCode writes only while a row is inserted
    // or the list is empty.
    connect(code_, &QLineEdit::textEdited, this, [this](const QString& t) {
        guarded([&] { Data.TypeCode(t.toStdString()); });
    });
    // Enter while a row is being edited only moves on to the name; otherwise the typed code is
    // looked up in the list.
    connect(code_, &QLineEdit::returnPressed, this, [this] {
        if (Data.Tiers.editing()) {
            name_->setFocus();
            return;
        }
        guarded([&] { Data.FindCode(code_->text().toStdString()); });
    });
    connect(rename_, &QToolButton::clicked, this, [this] { RenameBtnClick(); });
    // Read by beforePostTiers, and only when a new third party is posted.
    connect(checkDouble_, &QCheckBox::toggled, this, [this](bool on) { Data.CheckDouble = on; });
    connect(pages_, &QTabWidget::currentChanged, this, [this](int i) { LaPageChange(i); });

    // The two subclasses overwrite this caption after the base constructor has run.
    Navigator.Caption = caption_;
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh, dxSearch});
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) { NavigatorExecute(cmd, cont); };
    // Every move in the list goes through ScrollTiers, which keeps the code box and the loaded
    // page on the current row.
    Navigator.OnScroll = [this](TzeDataLink&) { ScrollTiers(); };

    // Must run before OpenTiers: it decides the list's columns and rights before any row is shown.
    applyKind();
    Navigator.SetDataSource(&Data.Tiers);
    Data.OpenTiers();
    ScrollTiers();
}

// Returns runGuarded's result. LaPageChange uses a false result to refuse the page change.
bool TTiersF::guarded(const std::function<void()>& f) { return runGuarded(f, dm().host()); }

// ---------------------------------------------------------------- pages

QWidget* TTiersF::buildGeneral() {
    // The page is created without a parent; the scroll area in the constructor takes it over
    // through setWidget.
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    // Each call creates a line edit named after its field, binds it to that Tiers column and adds
    // a captioned row; captions are UTF-8 literals, hence fromUtf8.
    auto line = [&](const char* field, const char* caption) {
        auto* e = new QLineEdit(page);
        e->setObjectName(field);
        links_->bind(e, Data.Tiers, field);
        form->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    line("ADRESSE", "Adresse :");
    line("NCOMPTE", "N° de compte :");
    line("NRC", "N° RC :");
    line("AI", "N° d'article d'imposition :");
    line("IFISC", "Matricule fiscal/ NIF :");
    line("NIS_NIF", "NIS :");
    breakdown_ = new TzeTreePicker(page);
    breakdown_->setObjectName("DECOUPAGE");
    breakdown_->setErrorUi(&dm().host());
    // The picker reads its tree from Data.Decoupage, which is read-only and excludes the row with
    // CODE 2147483647.
    breakdown_->setList(&Data.Decoupage, TreeShape{"CODE", "PARENT", "DECOUPAGE", Value(0)});
    // 0 is also DECOUPAGE's default for new rows, so a new third party starts with nothing picked.
    breakdown_->setEmptyValue(Value(0));
    links_->bind(breakdown_, Data.Tiers, "DECOUPAGE");
    form->addRow("Découpage :", breakdown_);
    // Only the region picker has an empty value; family and activity pick nothing in that case.
    region_ = listPicker(page, Data.Regions, "LABEL", "2147483647");
    links_->bind(region_, Data.Tiers, "REGION");
    form->addRow("Région :", region_);
    family_ = listPicker(page, Data.Famille, "LABEL", nullptr);
    links_->bind(family_, Data.Tiers, "FAMILLE");
    form->addRow("Famille :", family_);
    activity_ = listPicker(page, Data.Activities, "LABEL", nullptr);
    links_->bind(activity_, Data.Tiers, "ACTIVITY");
    form->addRow("Activité :", activity_);
    // Not bound here: applyKind fills the two items and binds them with the value each kind
    // stores.
    kind_ = new QComboBox(page);
    kind_->setObjectName("FRCLT");
    form->addRow("Type :", kind_);
    blocked_ = new QCheckBox("Tiers bloqué", page);
    blocked_->setObjectName("ETAT");
    links_->bind(blocked_, Data.Tiers, "ETAT");
    form->addRow(QString(), blocked_);
    v->addLayout(form);

    auto* groups = new QHBoxLayout;
    // Credit options are hidden for suppliers and discounts for clients by applyKind.
    creditGroup_ = new QGroupBox(" Options de crédit", page);
    auto* cf = new QFormLayout(creditGroup_);
    creditLimit_ = new QLineEdit(creditGroup_);
    creditLimit_->setObjectName("SOLDEMAX");
    links_->bind(creditLimit_, Data.Tiers, "SOLDEMAX");
    cf->addRow("Créance max . :", creditLimit_);
    risk_ = new QLineEdit(creditGroup_);
    risk_->setObjectName("RISQUE");
    links_->bind(risk_, Data.Tiers, "RISQUE");
    cf->addRow("Risque :", risk_);
    groups->addWidget(creditGroup_);
    discountGroup_ = new QGroupBox(" Remises", page);
    auto* df = new QFormLayout(discountGroup_);
    auto* discount = new QLineEdit(discountGroup_);
    discount->setObjectName("REMISE");
    links_->bind(discount, Data.Tiers, "REMISE");
    df->addRow("Remise accordée :", discount);
    groups->addWidget(discountGroup_);
    v->addLayout(groups);
    v->addWidget(new QLabel("Observations :", page));
    notes_ = new TzeRich(page);
    notes_->setObjectName("INFOS");
    notes_->setTitle("Observations");
    links_->bind(notes_, Data.Tiers, "INFOS");
    v->addWidget(notes_, 1);
    return page;
}

QWidget* TTiersF::buildCivilStatus() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // Both dates use dateEdit, so a null date shows as an empty box.
    auto* birth = dateEdit(page);
    birth->setObjectName("BIRTHDATE");
    links_->bind(birth, Data.Tiers, "BIRTHDATE");
    form->addRow("Date de naissance :", birth);
    // The whole page is hidden for suppliers; these three text fields are bound like the ones on
    // the general page.
    for (auto [field, caption] : {std::pair{"NSS", "N° de sécurité sociale :"},
                                  std::pair{"N_PIECE", "N° de la pièce d'identité :"},
                                  std::pair{"LIV_PIECE", "Délivrée à :"}}) {
        auto* e = new QLineEdit(page);
        e->setObjectName(field);
        links_->bind(e, Data.Tiers, field);
        form->addRow(QString::fromUtf8(caption), e);
    }
    auto* issued = dateEdit(page);
    issued->setObjectName("DATE_PIECE");
    links_->bind(issued, Data.Tiers, "DATE_PIECE");
    form->addRow("Délivrée le :", issued);
    return page;
}

QWidget* TTiersF::buildPricing() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    pricingTabs_ = new QTabWidget(page);
    auto* options = new QWidget;
    auto* of = new QFormLayout(options);
    // PRIX gets its default from the company's TARIF when a new third party is created.
    priceList_ = listPicker(options, Data.PriceLists, "LIBELLE", nullptr);
    priceList_->setObjectName("PRIX");
    links_->bind(priceList_, Data.Tiers, "PRIX");
    of->addRow("Tarif app/Défaut :", priceList_);
    grille_ = new QCheckBox("Activer les tarifs spéciaux", options);
    grille_->setObjectName("GRILLE");
    links_->bind(grille_, Data.Tiers, "GRILLE");
    of->addRow(QString(), grille_);
    pricingTabs_->addTab(options, "Options");
    // Enabled by updateControls only when the current third party exists and its GRILLE is 1;
    // MinusPriceClick is ignored while it is disabled.
    pricePanel_ = new QWidget;
    auto* pv = new QVBoxLayout(pricePanel_);
    auto* bar = new QHBoxLayout;
    minusPrice_ = minusButton(pricePanel_, "Retirer ce prix de la liste des tarifs spéciaux");
    bar->addWidget(minusPrice_);
    bar->addStretch(1);
    pv->addLayout(bar);
    pricesGrid_ = new TzeDBGrid(pricePanel_);
    pricesGrid_->setObjectName("Prices");
    pricesGrid_->setErrorUi(&dm().host());
    pricesGrid_->setDataSet(&Data.Prices);
    pricesGrid_->setColumns({"REFERENCE", "LABEL", "PRIXHT"});
    // REFERENCE, LABEL and CODE are read-only in the dataset, so PRIXHT is the only column that
    // can be typed in; updateControls withdraws editing when there is no current row.
    pricesGrid_->setEditable(true);
    pricesGrid_->setEnterColumns({"PRIXHT"});
    // Prices take the data module's decimals of prices, unlike amounts, which applyKind sets from
    // the company.
    pricesGrid_->setDecimals("PRIXHT", dm().decimalsOfPrices());
    pv->addWidget(pricesGrid_, 1);
    pricingTabs_->addTab(pricePanel_, "Exceptions");
    v->addWidget(pricingTabs_);
    connect(minusPrice_, &QToolButton::clicked, this, [this] { MinusPriceClick(); });
    return page;
}

QWidget* TTiersF::buildAccounting() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    // Clients keep this one account field; suppliers get the debours and charges rows below
    // instead, as applyKind hides the other widget.
    clientAccounts_ = new QWidget(page);
    auto* cf = new QFormLayout(clientAccounts_);
    cf->setContentsMargins(0, 0, 0, 0);
    auto* pcn = new QLineEdit(clientAccounts_);
    pcn->setObjectName("PCN_CLIENT");
    links_->bind(pcn, Data.Tiers, "PCN_CLIENT");
    cf->addRow("N° de compte comptable :", pcn);
    v->addWidget(clientAccounts_);
    supplierAccounts_ = new QWidget(page);
    auto* sf = new QFormLayout(supplierAccounts_);
    sf->setContentsMargins(0, 0, 0, 0);
    // Each tuple gives the checkbox field, its caption and the account field shown on the same
    // row.
    for (auto [check, caption, account] : {std::tuple{"DEBOUR", "Débours", "PCN_DEBOUR"},
                                           std::tuple{"CHARGE", "Charges et produits", "PCN_CHARGE"}}) {
        auto* b = new QCheckBox(QString::fromUtf8(caption), supplierAccounts_);
        b->setObjectName(check);
        links_->bind(b, Data.Tiers, check);
        auto* e = new QLineEdit(supplierAccounts_);
        e->setObjectName(account);
        links_->bind(e, Data.Tiers, account);
        auto* row = new QHBoxLayout;
        row->addWidget(b);
        row->addWidget(new QLabel("N° de compte comptable :", supplierAccounts_));
        row->addWidget(e, 1);
        sf->addRow(row);
    }
    v->addWidget(supplierAccounts_);
    auto* balanceRow = new QHBoxLayout;
    // Its text, "Créance :" or "Dette :", is set by applyKind along with the binding of the
    // balance label.
    balanceTitle_ = new QLabel(page);
    balanceRow->addWidget(balanceTitle_);
    balance_ = new QLabel(page);
    balance_->setObjectName("Solde");
    balanceRow->addWidget(balance_);
    balanceRow->addStretch(1);
    v->addLayout(balanceRow);
    auto* group = new QGroupBox(
        "Ancien solde (Saisissez ci-dessous la liste des factures impayées ou le solde global du tiers)", page);
    auto* gv = new QVBoxLayout(group);
    auto* bar = new QHBoxLayout;
    minusBalance_ = minusButton(group, "Supprimer cette ligne");
    bar->addWidget(minusBalance_);
    bar->addStretch(1);
    gv->addLayout(bar);
    balanceGrid_ = new TzeDBGrid(group);
    balanceGrid_->setObjectName("OldBalance");
    balanceGrid_->setErrorUi(&dm().host());
    balanceGrid_->setDataSet(&Data.OldBalance);
    balanceGrid_->setColumns({"OPDATE", "MONTANT", "INFOS"});
    balanceGrid_->setEditable(true);
    // Enter on the last row appends one; OldBalance's beforePost drops the row again if nothing
    // was typed in it.
    balanceGrid_->setAppendOnEnter(true);
    gv->addWidget(balanceGrid_, 1);
    v->addWidget(group, 1);
    connect(minusBalance_, &QToolButton::clicked, this, [this] { MinusOldBalanceClick(); });
    return page;
}

QWidget* TTiersF::buildContacts() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    minusContact_ = minusButton(page, "Supprimer ce contact");
    bar->addWidget(minusContact_);
    bar->addStretch(1);
    v->addLayout(bar);
    contactsGrid_ = new TzeDBGrid(page);
    contactsGrid_->setObjectName("Contacts");
    contactsGrid_->setErrorUi(&dm().host());
    contactsGrid_->setDataSet(&Data.Contacts);
    contactsGrid_->setColumns({"CONTACT", "TEL", "FAX", "MOBILE", "EMAIL"});
    contactsGrid_->setEditable(true);
    // As for the old balance, a contact appended by Enter and left blank is dropped when it is
    // posted.
    contactsGrid_->setAppendOnEnter(true);
    v->addWidget(contactsGrid_, 1);
    connect(minusContact_, &QToolButton::clicked, this, [this] { MinusContactClick(); });
    return page;
}

QWidget* TTiersF::buildDisbursement() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel("Débours :", page));
    chargePicker_ = new TRecherche(page);
    chargePicker_->setObjectName("eCharge");
    // Searches the read-only charge list on its label column D; Enter then adds the charge found
    // to the supplier.
    chargePicker_->setDataSet(&Data.ChargesList);
    chargePicker_->setField("D");
    chargePicker_->setIndexName("D");
    chargePicker_->setProperty("ownKeys", true);
    chargePicker_->setToolTip("Tapez le libellé d'une charge puis Entrée pour l'ajouter");
    bar->addWidget(chargePicker_, 1);
    minusDebours_ = minusButton(page, "Supprimer ce débours");
    bar->addWidget(minusDebours_);
    v->addLayout(bar);
    deboursGrid_ = new TzeDBGrid(page);
    deboursGrid_->setObjectName("Disbursement");
    deboursGrid_->setErrorUi(&dm().host());
    deboursGrid_->setDataSet(&Data.Disbursement);
    // Charge is a calculated field filled from the data module's charge label, left blank on the
    // entry row.
    deboursGrid_->setColumns({"Charge"});
    v->addWidget(deboursGrid_, 1);
    connect(chargePicker_, &QLineEdit::returnPressed, this, [this] { eChargeKeyDown(); });
    connect(minusDebours_, &QToolButton::clicked, this, [this] { MinusDeboursClick(); });
    return page;
}

// ---------------------------------------------------------------- kind and rights

void TTiersF::applyKind() {
    // Only tag 0 gets the client layout; every other tag is laid out as suppliers.
    const bool client = Data.tag() == 0;
    const bool admin = isAdmin();
    // Amounts show with the company's decimals of totals.
    const int decimals =
        dm().Entreprise.active() && !dm().Entreprise.isEmpty() ? int(dm().Entreprise["DECMONTANT"].toInt(2)) : 2;
    // NewSolde holds MOUVEMENT and SoldeFr its negation, so each kind reads its balance with its
    // own sign.
    const char* balanceField = client ? "NewSolde" : "SoldeFr";
    list_->setDecimals(balanceField, decimals);
    balanceGrid_->setDecimals("MONTANT", decimals);
    if (client) {
        kind_->addItem("Client");
        kind_->addItem("Client et fournisseur");
        // The combo index maps to FRCLT: for clients item 0 stores 1 and item 1 stores 0; for
        // suppliers item 0 stores -1 and item 1 stores 0. These are the values the frame's kind
        // filters accept.
        links_->bind(kind_, Data.Tiers, "FRCLT", {Value(1), Value(0)});
        pages_->setTabVisible(DeboursPage, false);
        discountGroup_->setVisible(false);
        supplierAccounts_->setVisible(false);
        balanceTitle_->setText("Créance :");
        links_->bind(balance_, Data.Tiers, "NewSolde", decimals);
        // flag(106) reads session().V[1][5]; without it (and not being admin) the client list
        // shows no balance column, while suppliers always get theirs.
        if (admin || flag(106)) {
            list_->setColumns({"PRINCIPAL", "RSOUNOM", "NewSolde"});
            list_->setColumnWidthFor("NewSolde", 114);
        }
        // The pricing page exists only for clients, and only for the admin or with right 105.
        pages_->setTabVisible(Tarification, admin || flag(105));
    } else {
        kind_->addItem("Fournisseur");
        kind_->addItem("Client et fournisseur");
        links_->bind(kind_, Data.Tiers, "FRCLT", {Value(-1), Value(0)});
        pages_->setTabVisible(EtatCivil, false);
        pages_->setTabVisible(Tarification, false);
        creditGroup_->setVisible(false);
        clientAccounts_->setVisible(false);
        balanceTitle_->setText("Dette :");
        links_->bind(balance_, Data.Tiers, "SoldeFr", decimals);
        list_->setColumns({"PRINCIPAL", "RSOUNOM", "SoldeFr"});
        list_->setColumnWidthFor("SoldeFr", 114);
    }
    list_->setColumnWidthFor("PRINCIPAL", 90);
    list_->setColumnWidthFor("RSOUNOM", 200);
    // "Tiers bloqué" for the administrator and for users without right 101.
    blocked_->setEnabled(admin || !flag(101));
    // The remaining restrictions never apply to the administrator.
    if (admin) return;
    const int balanceRight = client ? 106 : 113;
    // Without the balance right (106 for clients, 113 for suppliers) old balance lines can be
    // neither typed nor removed; MinusOldBalanceClick also checks readOnly.
    if (!flag(balanceRight)) {
        Data.OldBalance.readOnly = true;
        balanceGrid_->setEditable(false);
        minusBalance_->setEnabled(false);
    }
    if (client && flag(102)) {
        creditLimit_->setEnabled(false);
        risk_->setEnabled(false);
    }
    // With right 116 (clients) or 117 (suppliers) the third party's identity is frozen;
    // nameEnabled then also blocks insert and delete from the navigator.
    if (flag(client ? 116 : 117)) {
        rename_->setEnabled(false);
        name_->setEnabled(false);
        pages_->setTabEnabled(General, false);
        pages_->setTabEnabled(ContactsPage, false);
    }
}

// The name's enabled state stands for rights 116 and 117 in NavigatorExecute.
bool TTiersF::nameEnabled() const { return name_->isEnabled(); }

bool TTiersF::pageVisible(Page p) const { return pages_->isTabVisible(p); }

bool TTiersF::pageEnabled(Page p) const { return pages_->isTabEnabled(p); }

// ---------------------------------------------------------------- handlers

void TTiersF::DoBars(QObject*) {
    guarded([this] { Data.DoBars(); });
}

bool TTiersF::queryClose() {
    bool close = true;
    guarded([&] {
        // Pending text in the bound widgets is written to the datasets first, so canClose sees
        // every dataset that is still being edited.
        links_->flush();
        close = Data.canClose();
    });
    return close;
}

void TTiersF::ScrollTiers() {
    DataSet& t = Data.Tiers;
    if (!t.active()) return;
    // While a row is being inserted the code box keeps what the user typed instead of being
    // overwritten with the empty code.
    const bool inserting = t.state() == DataSetState::Insert;
    if (!inserting) {
        const QString c = t.recNo() >= 0 ? QString::fromStdString(t["PRINCIPAL"].toText()) : QString();
        // setText is skipped when the text is already right, so the cursor does not jump during
        // typing.
        if (code_->text() != c) code_->setText(c);
    }
    updateControls();
    // An empty list, outside insertion, forces the general page, since no other page has a third
    // party to show.
    if (t.isEmpty() && !inserting && pages_->currentIndex() != General) {
        showPage(General);
        return;
    }
    // The page shown follows the third party (loaded once per third party).
    const Value current = t.recNo() >= 0 && !inserting ? t["CODE"] : Value();
    if (!t.editing() && compareValues(current, loaded_) != 0) {
        loaded_ = current;
        if (shownPage_ >= Tarification) guarded([this] { loadPage(shownPage_); });
    }
}

// A price can only be typed when the client exists and has GRILLE set to 1, and the grid and its
// minus button need a current price row.
void TTiersF::updateControls() {
    DataSet& t = Data.Tiers;
    const bool has = t.active() && (t.recNo() >= 0 || t.editing());
    pricePanel_->setEnabled(has && t["GRILLE"].toInt() == 1);
    const bool priceRow = Data.Prices.active() && Data.Prices.recNo() >= 0;
    minusPrice_->setVisible(priceRow);
    pricesGrid_->setEditable(priceRow);
}

void TTiersF::showPage(Page p) { pages_->setCurrentIndex(p); }

void TTiersF::loadPage(int index) {
    switch (index) {
        // Produits is refreshed first because the price list is built over the products.
        case Tarification:
            dm().RefreshQuery(dm().Produits);
            Data.OpenPrix();
            updateControls();
            break;
        // The balance lines take the CODE explicitly; contacts and disbursements read it from
        // Tiers themselves.
        case Comptabilite: Data.OpenSolde(Data.Tiers["CODE"]); break;
        case ContactsPage: Data.OpenContact(); break;
        case DeboursPage: Data.OpenDebours(); break;
        default: break;
    }
}

void TTiersF::LaPageChange(int index) {
    // setCurrentIndex inside back emits currentChanged again; this flag makes that nested call do
    // nothing.
    if (switching_) return;
    DataSet& t = Data.Tiers;
    // Refuses the change: beeps, returns to the page given without reloading it, and records it as
    // shown.
    auto back = [this](int to) {
        QApplication::beep();
        switching_ = true;
        pages_->setCurrentIndex(to);
        switching_ = false;
        shownPage_ = to;
    };
    if (index != General) {
        // Other pages belong to a saved third party: the pending changes are posted first.
        if (!t.active() || (t.isEmpty() && !t.editing())) return back(General);
        // Posting may fail, for example when beforePostTiers rejects a blank name; the user is
        // then returned to the page they came from.
        if (!guarded([&] {
                links_->flush();
                if (t.editing()) t.post();
            }))
            return back(shownPage_);
        // Etat civil is reachable once the row has been posted; the later pages also need a row
        // that is no longer being inserted.
        if (index > EtatCivil && (t.state() == DataSetState::Insert || t.isEmpty())) return back(General);
    }
    shownPage_ = index;
    // Recording the loaded CODE here stops ScrollTiers from loading the same page again for the
    // same row.
    loaded_ = t.recNo() >= 0 ? t["CODE"] : Value();
    guarded([&] { loadPage(index); });
}

void TTiersF::NavigatorExecute(int cmd, bool& cont) {
    // The price commands apply only while the Exceptions tab of the pricing page is shown.
    const bool onPrices = shownPage_ == Tarification && pricingTabs_->currentWidget() == pricePanel_;
    switch (cmd) {
        case dxInsert: {
            // Setting cont to false stops the navigator's own handling of the command.
            cont = false;
            if (!nameEnabled()) return;
            showPage(General);
            // The check stays in case the general page could not be shown.
            if (pages_->currentIndex() != General) return;
            Data.InsertTiers();
            code_->clear();
            const CodeFormat f = dm().formatOf("FORMAT_TIERS");
            // When FORMAT_TIERS has a prefix or digits, an empty code is generated on posting, so
            // the user starts with the name; otherwise the code must be typed first.
            if (f.prefix != 0 || f.digits != 0) name_->setFocus();
            else code_->setFocus();
            break;
        }
        case dxDelete:
            cont = false;
            // On the prices a delete clears the price instead, since Prices refuses row deletion.
            if (onPrices) {
                MinusPriceClick();
                return;
            }
            if (!nameEnabled()) return;
            Data.DeleteTiers();
            break;
        case dxEdit:
            // Edit on the prices opens PRIXHT of the current row; for any other view cont stays
            // true and the navigator edits as usual.
            if (onPrices) {
                cont = false;
                pricesGrid_->focusColumn("PRIXHT");
                if (Data.Prices.recNo() >= 0) pricesGrid_->edit(pricesGrid_->currentIndex());
            }
            break;
        case dxSearch:
            cont = false;
            search_->setFocus();
            search_->selectAll();
            break;
        default: break;
    }
}

void TTiersF::RenameBtnClick() {
    guarded([this] { Data.Rename(); });
}

void TTiersF::MinusContactClick() {
    guarded([this] { Data.DeleteContact(); });
}

void TTiersF::MinusDeboursClick() {
    guarded([this] { Data.DeleteDebours(); });
}

void TTiersF::MinusOldBalanceClick() {
    // Also refuses when the balance right has made the lines read-only.
    if (Data.OldBalance.readOnly) return;
    guarded([this] { Data.DeleteOldBalance(); });
}

void TTiersF::MinusPriceClick() {
    // A disabled panel means no third party or GRILLE not set, so no price may be cleared.
    if (!pricePanel_->isEnabled()) return;
    guarded([this] { Data.DeletePrice(); });
}

void TTiersF::eChargeKeyDown() {
    guarded([this] {
        // The picked charge is the charge list's current row; AddDebours ignores a charge the
        // supplier already has.
        if (Data.ChargesList.active() && Data.ChargesList.recNo() >= 0) Data.AddDebours(Data.ChargesList["CODE"]);
    });
    chargePicker_->selectAll();  // ready for the next charge
}

// ---------------------------------------------------------------- the two windows

TClientsF::TClientsF(TDM& dm, QWidget* parent) : TTiersF(dm, 0, "Clients ...", parent) {
    // Only the navigator's caption changes; caption() still returns "Clients ...".
    Navigator.Caption = "Clients";
}

// Tag 1 gives the supplier layout, the FRCLT -1 and 0 filter and new rows with FRCLT -1.
TFournisseursF::TFournisseursF(TDM& dm, QWidget* parent) : TTiersF(dm, 1, "Fournisseurs ...", parent) {
    Navigator.Caption = "Fournisseurs";
}

// DoBars already refreshes ChargesList, but not the data module's Charges; both are read again
// here.
void TFournisseursF::activationRefresh() {
    dm().RefreshQuery(dm().Charges);
    dm().RefreshQuery(Data.ChargesList);
}

}  // namespace nav
