/*
 * Builds the "Caisses & banques" tab: a grid over the registers query and edits bound to fields of
 * that same query, so both follow the current record. The navigator shows browse, insert, delete,
 * post and cancel, and adds its own steps before the standard insert and delete. The frame is
 * opened last, once grid, links and navigator are attached. Reactivation runs the frame's refresh
 * under runGuarded with the host's error display, and the grid's Ctrl+Delete key is swallowed.
 */
#include "treasury/caisses.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "data/dm.h"
#include "shell/guard.h"
#include "widgets/dbgrid.h"
#include "widgets/fieldlinks.h"

namespace nav {

TCaissesF::TCaissesF(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    grid_ = new TzeDBGrid(this);
    grid_->setObjectName("Grid");
    grid_->setErrorUi(&dm.host());
    grid_->setDataSet(&Data.Caisses);
    grid_->setColumns({"LIBELLE", "NCOMPTE", "PCN", "JOURNAL", "I_CLIENT", "I_ENTREPRISE", "SOLDE"});
    // SOLDE is left without a set width.
    for (auto [field, width] : {std::pair{"LIBELLE", 220}, std::pair{"NCOMPTE", 180}, std::pair{"PCN", 170},
                                std::pair{"JOURNAL", 130}, std::pair{"I_CLIENT", 140}, std::pair{"I_ENTREPRISE", 160}})
        grid_->setColumnWidthFor(field, width);
    grid_->installEventFilter(this);
    v->addWidget(grid_, 1);

    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    auto* form = new QFormLayout;
    label_ = edit("Libelle");
    account_ = edit("NCompte");
    ccp_ = edit("CCP");
    report_ = edit("Report");
    report_->setAlignment(Qt::AlignRight);
    form->addRow("Libellé :", label_);
    form->addRow("N° de compte :", account_);
    form->addRow("N° CCP :", ccp_);
    form->addRow("Ancien solde :", report_);
    v->addLayout(form);
    auto* ledger = new QGroupBox(" Comptabilité", this);
    auto* lf = new QFormLayout(ledger);
    pcn_ = edit("PCN");
    journal_ = edit("Journal");
    pcn_->setParent(ledger);
    journal_->setParent(ledger);
    lf->addRow("N° de compte comptable :", pcn_);
    lf->addRow("Journal comptable :", journal_);
    v->addWidget(ledger);

    links_ = new FieldLinks(this);
    links_->setErrorUi(&dm.host());
    links_->bind(label_, Data.Caisses, "LIBELLE");
    links_->bind(account_, Data.Caisses, "NCOMPTE");
    links_->bind(ccp_, Data.Caisses, "CCP");
    links_->bind(report_, Data.Caisses, "REPORT");
    links_->bind(pcn_, Data.Caisses, "PCN");
    links_->bind(journal_, Data.Caisses, "JOURNAL");
    links_->serve(Data);

    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxPost, dxCancel});
    Navigator.SetDataSource(&Data.Caisses);
    // cont is never cleared, so the standard command always follows these steps unless CheckDelete
    // throws.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool&) {
        if (cmd == dxInsert) {
            // The standard insertion follows, the cursor in "Libellé :".
            label_->setFocus();
        } else if (cmd == dxDelete) {
            // Refused for the last register; otherwise the standard deletion asks first.
            Data.CheckDelete();
        }
    };

    // Opened only after everything is bound, so the first load fills grid and edits at once.
    Data.open();
}

void TCaissesF::activationRefresh() {
    runGuarded([this] { Data.ActivationRefresh(); }, dm().host());
}

bool TCaissesF::eventFilter(QObject* o, QEvent* e) {
    // Only key presses reaching the grid are examined; every other event goes to the base filter.
    if (o == grid_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Ctrl+Delete in the grid does nothing.
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) return true;
    }
    return TabWindow::eventFilter(o, e);
}

}  // namespace nav
