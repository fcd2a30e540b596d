/*
 * Builds the charges window: a grid over Data.Charges, form fields bound to its columns, and a
 * code row that switches between a plain code edit and a search box. updateCodeSwitch shows the
 * code edit while inserting or when there is no charge to search, and the search box otherwise. It
 * runs on each navigator command except First, on each scroll, after a new charge and on F4. Key
 * presses on the grid, the search controls and the form fields pass through eventFilter, which
 * handles F4, F2 or Insert for a new charge, and typing in the grid to start a cell search.
 */
#include "directories/charges.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/datasetmodel.h"
#include "data/dm.h"
#include "shell/guard.h"
#include "widgets/controls.h"
#include "widgets/gridparts.h"
#include "widgets/fieldlinks.h"
#include "widgets/lookupedit.h"
#include "widgets/recherche.h"

namespace nav {

TChargesF::TChargesF(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    grid_ = new QTableView(this);
    grid_->setObjectName("Grid");
    model_ = new DataSetModel(&Data.Charges, this);
    FollowCurrentRow(grid_, model_);
    grid_->installEventFilter(this);
    v->addWidget(grid_, 1);
    // The cell search looks in D when the current column is D, and in REF for every other column.
    cells_ = new GridCellSearch(grid_, model_, [](const std::string& field) { return field == "D" ? "D" : "REF"; });
    cellSearch_ = cells_->edit();
    cellSearch_->installEventFilter(this);

    auto* form = new QFormLayout;
    // "Réf. :" the code field while inserting (or without charge), otherwise a search box.
    auto* codeRow = new QWidget(this);
    auto* h = new QHBoxLayout(codeRow);
    h->setContentsMargins(0, 0, 0, 0);
    codeStack_ = new QStackedWidget(codeRow);
    code_ = new QLineEdit(codeStack_);
    code_->setObjectName("Code");
    code_->setValidator(new UpperCaseValidator(code_));
    codeSearch_ = new TRecherche(codeStack_);
    codeSearch_->setObjectName("CodeSearch");
    codeSearch_->setDataSet(&Data.Charges);
    codeSearch_->setField("REF");
    codeSearch_->setIndexName("REF");
    codeSearch_->installEventFilter(this);
    codeStack_->addWidget(code_);
    codeStack_->addWidget(codeSearch_);
    // Holding the stack at the line edit's height keeps the form's layout steady when the search
    // box is swapped in.
    codeStack_->setFixedHeight(code_->sizeHint().height());
    h->addWidget(codeStack_, 1);
    rename_ = new QToolButton(codeRow);
    rename_->setObjectName("RenameBtn");
    rename_->setText("...");
    rename_->setToolTip("Modifier le code de la charge");
    h->addWidget(rename_);
    form->addRow("Réf. :", codeRow);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    label_ = edit("Designation");
    unit_ = edit("Unite");
    vat_ = edit("TVA");
    form->addRow("Désignation :", label_);
    form->addRow("Unité de mesure :", unit_);
    form->addRow("TVA :", vat_);
    v->addLayout(form);
    auto* taxes = new QGroupBox(" Autres taxes", this);
    auto* tf = new QFormLayout(taxes);
    tax_ = new TzeDBLookupEdit(taxes);
    tax_->setObjectName("TTIC");
    tax_->setLookupSource(&Data.Taxes);
    tax_->setLookupField("CODE");
    tax_->setLookupDisplay("LIBELLE");
    tax_->setIndexName("LIBELLE");
    tax_->setEmptyValue("0");
    tax_->setDisplayEmpty("TIC");
    tic_ = edit("TIC");
    utic_ = edit("UTIC");
    tf->addRow("Taxe :", tax_);
    tf->addRow("Taxe/Unité", tic_);
    tf->addRow("Contenance", utic_);
    v->addWidget(taxes);

    links_ = new FieldLinks(this);
    links_->bind(code_, Data.Charges, "REF");
    links_->bind(label_, Data.Charges, "D");
    links_->bind(unit_, Data.Charges, "UM");
    links_->bind(vat_, Data.Charges, "TVA");
    links_->bind(tax_, Data.Charges, "TTIC");
    links_->bind(tic_, Data.Charges, "TIC");
    links_->bind(utic_, Data.Charges, "UTIC");
    links_->serve(Data);
    // F4 reaches the code field from every field of the panel.
    for (QWidget* w : std::initializer_list<QWidget*>{code_, label_, unit_, vat_, tic_, utic_, tax_->edit()})
        w->installEventFilter(this);

    connect(rename_, &QToolButton::clicked, this, [this] {
        runGuarded([this] { Data.RenameCode(); }, this->dm().host());
    });

    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxPost, dxCancel});
    Navigator.SetDataSource(&Data.Charges);
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd != dxFirst) updateCodeSwitch();
        if (cmd == dxInsert) {
            newCharge();
            cont = false;
        }
    };
    Navigator.OnScroll = [this](TzeDataLink&) { updateCodeSwitch(); };

    // The switch is set only after the data opens, because a closed or empty set selects the code
    // edit.
    Data.open();
    updateCodeSwitch();
}

bool TChargesF::codeShown() const { return codeStack_->currentWidget() == code_; }

void TChargesF::updateCodeSwitch() {
    const DataSet& ds = Data.Charges;
    const bool showCode = ds.state() == DataSetState::Insert || !ds.active() || ds.isEmpty();
    QWidget* want = showCode ? static_cast<QWidget*>(code_) : static_cast<QWidget*>(codeSearch_);
    if (codeStack_->currentWidget() != want) {
        // Focus follows the switch, so a user in the code row stays in whichever widget replaces
        // it.
        const bool hadFocus = codeStack_->currentWidget()->hasFocus();
        codeStack_->setCurrentWidget(want);
        if (hadFocus) want->setFocus();
    }
    // Renaming needs an existing charge, so the button is disabled while the code edit shows.
    rename_->setEnabled(!showCode);
}

void TChargesF::newCharge() {
    // A second insert while one is pending is ignored.
    if (Data.Charges.state() == DataSetState::Insert) return;
    Data.NewCharge();
    updateCodeSwitch();
    // With automatic codes, focus goes to the designation; otherwise it goes to the code the user
    // must type.
    if (Data.automaticCodes())
        label_->setFocus();
    else
        code_->setFocus();
}

bool TChargesF::eventFilter(QObject* o, QEvent* e) {
    // Only key presses are handled here; every other event goes to the base window.
    if (e->type() != QEvent::KeyPress) return TabWindow::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const bool inserting = Data.Charges.state() == DataSetState::Insert;
    const bool noMods = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    // F4 works from every filtered widget, with any modifiers, and is always consumed.
    if (k->key() == Qt::Key_F4) {
        runGuarded(
            [this] {
                updateCodeSwitch();
                codeStack_->currentWidget()->setFocus();
            },
            dm().host());
        return true;
    }
    const bool listControl = o == grid_ || o == cellSearch_ || o == codeSearch_;
    // F2, or Insert without modifiers, starts a new charge from the list controls, but not while
    // an insert is pending.
    if (listControl && !inserting && (k->key() == Qt::Key_F2 || (k->key() == Qt::Key_Insert && noMods))) {
        runGuarded([this] { newCharge(); }, dm().host());
        return true;
    }
    // A key on the grid is consumed when the cell search accepts it as the start of a search.
    if (o == grid_ && !inserting && cells_->start(k)) return true;
    return TabWindow::eventFilter(o, e);
}

void TChargesF::FormClose() { Data.PostOrCancel(); }

}  // namespace nav
