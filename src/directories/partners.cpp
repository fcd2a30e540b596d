/*
 * Builds the "Autres tiers" window over a TDataPartner frame: a grid of parties, a code box and a
 * name row, and three tabs for general data, contacts and the opening balance. The navigator
 * drives Tiers. Its Insert and Delete go through execute, and each scroll goes through scrolled,
 * which refreshes the code box, the rights and the open tab's list. Changing tabs first ends any
 * line entry or saves the party, and only then loads that party's contacts or balance lines.
 * applyRights enables the controls from the two user rights after each move.
 */
#include "directories/partners.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/datasetmodel.h"
#include "data/dm.h"
#include "directories/directoryfilter.h"
#include "shell/guard.h"
#include "widgets/controls.h"
#include "widgets/fieldlinks.h"
#include "widgets/gridparts.h"
#include "widgets/recherche.h"

namespace nav {

namespace {

// A grid of lines under a tab, with the button that deletes its current line above it.
QWidget* linesPage(QWidget* parent, QTableView*& grid, QToolButton*& remove, const char* gridName,
                   const char* buttonName, const QString& hint) {
    // The page gets a QVBoxLayout holding the button and then the grid; the "Comptabilité" tab
    // relies on this layout when it casts it and inserts into it.
    auto* page = new QWidget(parent);
    auto* v = new QVBoxLayout(page);
    remove = new QToolButton(page);
    remove->setObjectName(buttonName);
    remove->setText("-");
    remove->setToolTip(hint);
    v->addWidget(remove, 0, Qt::AlignLeft);
    grid = new QTableView(page);
    grid->setObjectName(gridName);
    v->addWidget(grid, 1);
    return page;
}

}  // namespace

TPartnersF::TPartnersF(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    grid_ = new QTableView(this);
    grid_->setObjectName("Grid");
    model_ = new DataSetModel(&Data.Tiers, this);
    FollowCurrentRow(grid_, model_);
    grid_->installEventFilter(this);
    // A key typed in the grid starts a search on an index: the name column searches RSOUNOM, and
    // every other column searches PRINCIPAL.
    cells_ = new GridCellSearch(grid_, model_,
                                [](const std::string& field) { return field == "RSOUNOM" ? "RSOUNOM" : "PRINCIPAL"; });
    v->addWidget(grid_, 1);

    auto* form = new QFormLayout;
    code_ = new QLineEdit(this);
    code_->setObjectName("Code");
    code_->setValidator(new UpperCaseValidator(code_));
    code_->installEventFilter(this);
    code_->setProperty("ownKeys", true);  // its Enter finds a party or moves to the name
    form->addRow("Code :", code_);
    auto* nameRow = new QWidget(this);
    auto* h = new QHBoxLayout(nameRow);
    h->setContentsMargins(0, 0, 0, 0);
    name_ = new QLineEdit(nameRow);
    name_->setObjectName("Denomination");
    h->addWidget(name_, 1);
    rename_ = new QToolButton(nameRow);
    rename_->setObjectName("RenameBtn");
    rename_->setText("...");
    rename_->setToolTip("Modifier le code du tiers");
    h->addWidget(rename_);
    form->addRow("Dénomination :", nameRow);
    v->addLayout(form);

    auto edit = [this](const char* objectName) {
        auto* e = new QLineEdit(this);
        e->setObjectName(objectName);
        return e;
    };
    auto date = [this](const char* objectName) { return NewDateEdit(this, objectName); };
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("Pages");
    // "Général"
    auto* general = new QWidget(tabs_);
    auto* gf = new QFormLayout(general);
    address_ = edit("Adresse");
    nss_ = edit("NSS");
    birth_ = date("BirthDate");
    account_number_ = edit("NCompte");
    gf->addRow("Adresse :", address_);
    gf->addRow("N° Séc. Sociale :", nss_);
    gf->addRow("Date de naissance :", birth_);
    gf->addRow("N° de compte :", account_number_);
    auto* piece = new QGroupBox(" Pièce d'identité", general);
    auto* pf = new QFormLayout(piece);
    piece_ = edit("NPiece");
    piecePlace_ = edit("LivPiece");
    pieceDate_ = date("DatePiece");
    pf->addRow("N° Pièce d'identité", piece_);
    pf->addRow("Lieu de délivrance", piecePlace_);
    pf->addRow("Date", pieceDate_);
    gf->addRow(piece);
    tabs_->addTab(general, "Général");
    // "Contacts"
    tabs_->addTab(linesPage(tabs_, contactsGrid_, deleteContact_, "Contacts", "DeleteContact", "Supprime ce contact"),
                  "Contacts");
    contactsModel_ = new DataSetModel(&Data.Contacts, this);
    new EntryGridKeys(contactsGrid_, contactsModel_, dm.host());
    // "Comptabilité"
    QWidget* accounting =
        linesPage(tabs_, balanceGrid_, deleteLine_, "Balance", "DeleteLine", "Supprime cette ligne");
    // linesPage always gives its page a QVBoxLayout, so this cast matches. Inserting at index 0
    // puts the label above the delete button, and addLayout puts the account form below the grid.
    auto* av = static_cast<QVBoxLayout*>(accounting->layout());
    av->insertWidget(0, new QLabel("Ancien solde (Saisissez ci-dessous l'historique du tiers ou son solde global)", accounting));
    auto* pcn = new QFormLayout;
    account_ = edit("PCN");
    pcn->addRow("Compte comptable :", account_);
    av->addLayout(pcn);
    tabs_->addTab(accounting, "Comptabilité");
    balanceModel_ = new DataSetModel(&Data.Balance, this);
    new EntryGridKeys(balanceGrid_, balanceModel_, dm.host());
    v->addWidget(tabs_);

    links_ = new FieldLinks(this);
    links_->bind(name_, Data.Tiers, "RSOUNOM");
    links_->bind(address_, Data.Tiers, "ADRESSE");
    links_->bind(nss_, Data.Tiers, "NSS");
    links_->bind(birth_, Data.Tiers, "BIRTHDATE");
    links_->bind(account_number_, Data.Tiers, "NCOMPTE");
    links_->bind(piece_, Data.Tiers, "N_PIECE");
    links_->bind(piecePlace_, Data.Tiers, "LIV_PIECE");
    links_->bind(pieceDate_, Data.Tiers, "DATE_PIECE");
    links_->bind(account_, Data.Tiers, "PCN");
    links_->serve(Data);
    // The frame's focus request for PRINCIPAL goes to the code box, which has no link. Every other
    // request goes to the earlier handler captured in base.
    Data.onFocusField = [this, base = Data.onFocusField](DataSet& ds, const std::string& field) {
        if (&ds == &Data.Tiers && field == "PRINCIPAL") {
            code_->setFocus();
            return;
        }
        if (base) base(ds, field);
    };

    // Each edit of the code box runs codeEdited. While browsing, that call changes nothing, so
    // typed text only becomes a search when Enter is pressed.
    connect(code_, &QLineEdit::textEdited, this, [this](const QString& t) {
        runGuarded([this, t] { codeEdited(t); }, this->dm().host());
    });
    connect(rename_, &QToolButton::clicked, this, [this] {
        runGuarded([this] { Data.RenameCode(); }, this->dm().host());
    });
    connect(deleteContact_, &QToolButton::clicked, this, [this] {
        runGuarded([this] { Data.DeleteContact(); }, this->dm().host());
    });
    connect(deleteLine_, &QToolButton::clicked, this, [this] {
        runGuarded([this] { Data.DeleteBalanceLine(); }, this->dm().host());
    });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { tabChanged(i); });
    // Moving between contact or balance lines re-enables the delete buttons to match the new
    // current line.
    for (DataSet* ds : {static_cast<DataSet*>(&Data.Contacts), static_cast<DataSet*>(&Data.Balance)})
        ds->afterScroll = [this](DataSet&) { applyRights(); };

    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxPost, dxCancel});
    Navigator.SetDataSource(&Data.Tiers);
    // execute sets cont to false to keep the navigator's own Insert and Delete from running.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) { execute(cmd, cont); };
    Navigator.OnScroll = [this](TzeDataLink&) { scrolled(); };

    // The parties are read under runGuarded so that a failure is reported to the host. scrolled
    // then fills the code box and the rights even when the read failed.
    runGuarded([this] { Data.open(); }, this->dm().host());
    scrolled();
}

void TPartnersF::execute(int cmd, bool& cont) {
    if (cmd != dxInsert && cmd != dxDelete) return;
    // Both commands are taken over completely: the navigator's standard Insert and Delete never
    // run, even when the user lacks the right.
    cont = false;
    if (!name_->isEnabled()) return;  // the user may not change the parties' general data
    if (cmd == dxDelete) {
        Data.DeletePartner();
        return;
    }
    tabs_->setCurrentIndex(0);
    // A party already being inserted is not inserted again, though the switch back to "Général"
    // has already happened.
    if (Data.Tiers.state() == DataSetState::Insert) return;
    Data.NewPartner();
    code_->clear();
    // With automatic codes, Tiers.beforePost makes the code when PRINCIPAL is empty, so the cursor
    // skips straight to the name.
    if (Data.automaticCodes())
        name_->setFocus();
    else
        code_->setFocus();
}

void TPartnersF::scrolled() {
    const DataSet& t = Data.Tiers;
    const bool inserting = t.state() == DataSetState::Insert;
    // The code box follows the party, except while a new party's code is being typed.
    if (!(inserting && code_->hasFocus())) {
        // When there is no current row the box is emptied.
        const QString shown = t.active() && t.recNo() >= 0 ? QString::fromStdString(t["PRINCIPAL"].toText()) : QString();
        if (code_->text() != shown) code_->setText(shown);
    }
    applyRights();
    // A list of the party shown in its tab follows the party.
    if (tabs_->currentIndex() != 0 && !inserting && t.active()) {
        const bool stale = tabs_->currentIndex() == 1 ? !Data.Contacts.active() : !Data.Balance.active();
        if (stale) loadTab();
    }
}

void TPartnersF::applyRights() {
    const bool general = TDataPartner::generalLocked();
    const bool balance = TDataPartner::balanceLocked();
    // A party counts as current when a row is selected or one is being edited, a new one included.
    // Renaming is also refused during insertion.
    const bool current = Data.Tiers.active() && (Data.Tiers.recNo() >= 0 || Data.Tiers.editing());
    name_->setEnabled(!general);
    rename_->setEnabled(!general && current && Data.Tiers.state() != DataSetState::Insert);
    tabs_->widget(0)->setEnabled(!general);
    deleteContact_->setEnabled(!general && Data.Contacts.active() && Data.Contacts.recNo() >= 0);
    contactsGrid_->setEditTriggers(general ? QAbstractItemView::NoEditTriggers
                                           : QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                                 QAbstractItemView::EditKeyPressed);
    // Contacts.readOnly follows the same right as the grid's edit triggers, and Contacts'
    // beforePost and beforeDelete check that right again.
    Data.Contacts.readOnly = general;
    // The balance grid keeps its edit triggers; Balance.beforeEdit is what refuses edits when the
    // right is missing.
    deleteLine_->setEnabled(!balance && Data.Balance.active() && Data.Balance.recNo() >= 0);
}

void TPartnersF::codeEdited(const QString& text) {
    DataSet& t = Data.Tiers;
    // empty is true only on an open list with no rows. There, the first keystroke starts a new
    // party as if New had been pressed.
    const bool empty = t.active() && t.isEmpty();
    // For example, while browsing a list that has rows, typing "AB" changes nothing until Enter is
    // pressed.
    if (t.state() != DataSetState::Insert && !empty) return;  // browsing: a code to look for
    if (t.state() != DataSetState::Insert) Data.NewPartner();
    // An emptied box stores null rather than an empty string, so beforePost sees the code as
    // missing.
    t.fieldByName("PRINCIPAL").setValue(text.isEmpty() ? Value() : Value(text.toStdString()));
}

void TPartnersF::codeEnter() {
    DataSet& t = Data.Tiers;
    // During entry, Enter only moves on to the name, because the code is already in PRINCIPAL.
    if (t.editing()) {
        name_->setFocus();
        return;
    }
    const std::string typed = code_->text().trimmed().toStdString();
    // A blank code or one that is not found is replaced by the current party's code. selectAll
    // readies the box for the next search.
    if (typed.empty() || !t.locate("PRINCIPAL", Value(typed), LocateOptions{true, false}))
        code_->setText(t.active() && t.recNo() >= 0 ? QString::fromStdString(t["PRINCIPAL"].toText()) : QString());
    code_->selectAll();
}

void TPartnersF::tabChanged(int index) {
    // This flag is set while this method or loadTab forces the index back to 0, so that forced
    // change does not run this handler again.
    if (switchingTab_) return;
    const int from = shownTab_;
    const bool ok = runGuarded(
        [this, from, index] {
            // Leaving a lines tab posts a line that has been typed in, or drops a new line that
            // was left untouched.
            if (from != 0) Data.EndLinesEntry();
            // Leaving "Général": the party is saved first, and there must be one.
            if (from == 0 && index != 0) {
                // Any failure in this block, including the Abort for a missing party, leaves ok
                // false and sends the tabs back to "Général".
                Data.Tiers.checkBrowseMode();
                if (!Data.Tiers.active() || Data.Tiers.isEmpty()) throw Abort();
            }
            if (index != 0) loadTab();
        },
        dm().host());
    switchingTab_ = true;
    if (!ok || (index != 0 && Data.Tiers.isEmpty())) tabs_->setCurrentIndex(0);
    switchingTab_ = false;
    // Records the tab actually shown, which differs from index after a forced return; the next
    // switch reads it as the tab being left.
    shownTab_ = tabs_->currentIndex();
    applyRights();
}

void TPartnersF::loadTab() {
    // With no parties there is nothing to list, so the tabs go back to "Général" quietly.
    // OpenContacts and OpenBalance need a saved current party.
    if (Data.Tiers.isEmpty()) {
        switchingTab_ = true;
        tabs_->setCurrentIndex(0);
        switchingTab_ = false;
        shownTab_ = 0;
        return;
    }
    if (tabs_->currentIndex() == 1) Data.OpenContacts();
    if (tabs_->currentIndex() == 2) Data.OpenBalance();
}

bool TPartnersF::eventFilter(QObject* o, QEvent* e) {
    // Only key presses are examined here; every other event passes straight on.
    if (e->type() != QEvent::KeyPress) return TabWindow::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    if (o == code_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
        runGuarded([this] { codeEnter(); }, dm().host());
        return true;
    }
    // A key in the grid starts a cell search, except while a new party is being entered. The key
    // is consumed only when the search takes it.
    if (o == grid_ && Data.Tiers.state() != DataSetState::Insert && cells_->start(k)) return true;
    return TabWindow::eventFilter(o, e);
}

// On close, any line entry is ended and the party is posted when it can be, otherwise cancelled.
void TPartnersF::FormClose() { Data.PostOrCancel(); }

}  // namespace nav
