/*
 * Shows the fiscal years of the open folder as icons and opens the one the user picks.
 * TOpenExeData loads the items and performs the choice. The dialog only lists them, with a
 * distinct icon for items marked new, and passes the selected row to choose. It closes with accept
 * only when that choice succeeds.
 */
#include "folders/openexe.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "data/dm.h"
#include "data/session.h"
#include "shell/dialogs.h"
#include "shell/guard.h"

namespace nav {

TOpenExe::TOpenExe(TDM& dm, QWidget* parent) : QDialog(parent), dm_(dm), data_(dm) {
    setObjectName("TOpenExe");
    setWindowTitle(AppTitle());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->addWidget(new THeaderStrip("Ouvrir un exercice", QIcon::fromTheme("x-office-calendar"), 40, true, this));
    list_ = new QListWidget(this);
    list_->setObjectName("Exercices");
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(32, 32));
    list_->setGridSize(QSize(96, 84));
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setWordWrap(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(8, 0, 8, 0);
    middle->addWidget(list_);
    v->addLayout(middle, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch(1);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("OK");
    ok_->setDefault(true);
    auto* cancel = new QPushButton("Annuler", this);
    cancel->setObjectName("Annuler");
    row->addWidget(ok_);
    row->addWidget(cancel);
    v->addLayout(row);
    resize(460, 300);

    data_.load();
    const QIcon existing = QIcon::fromTheme("x-office-calendar");
    const QIcon fresh = QIcon::fromTheme("appointment-new");
    for (const TOpenExeData::Item& it : data_.items())
        new QListWidgetItem(it.isNew ? fresh : existing, DisplayText(it.caption), list_);
    // OK follows the selection; it starts disabled, since no row is selected yet.
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { ok_->setEnabled(!list_->selectedItems().isEmpty()); });
    // Double-click and OK both go through Choose under runGuarded, with the data module's host
    // given as parent.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { runGuarded([this] { Choose(); }, dm_.host()); });
    connect(ok_, &QPushButton::clicked, this, [this] { runGuarded([this] { Choose(); }, dm_.host()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ok_->setEnabled(false);
}

void TOpenExe::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as restoring a minimized window; only
    // the program's own show moves focus and selects the last row.
    if (e->spontaneous()) return;
    list_->setFocus();
    if (list_->count() > 0) list_->setCurrentRow(list_->count() - 1);
}

void TOpenExe::Choose() {
    // A double-click also reaches here, so the enabled state of OK stands for an existing
    // selection.
    if (!ok_->isEnabled()) return;
    const int index = list_->currentRow();
    // When choose refuses, the dialog stays open for another pick.
    if (data_.choose(index)) accept();
}

void OpenFiscalYearWindow(TDM& dm, QWidget* parent) {
    // Without an open session no dialog appears; otherwise it runs modally and is destroyed on
    // return.
    if (!session().sessionOpen) return;
    TOpenExe w(dm, parent);
    w.exec();
}

}  // namespace nav
