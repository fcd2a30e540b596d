/*
 * A panel that lists directories for picking one. It has a toolbar (Affecter, Filtrer, close), a
 * grid set up on Data, and a filter panel that floats over the grid. Affecter or a double-click
 * emits affecter() only while a directory is current, and the button is enabled only then. Data is
 * opened under runGuarded when the widget is built, and each change of fiscal year rebounds the
 * filter panel's dates.
 */
#include "directories/directoryclient.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/datasetmodel.h"
#include "data/dm.h"
#include "directories/directoryfilter.h"
#include "shell/guard.h"

namespace nav {

TDirectoryClient::TDirectoryClient(TDM& dm, QWidget* parent) : QWidget(parent), Data(dm) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    affecter_ = new QPushButton("Affecter", this);
    affecter_->setObjectName("Affecter");
    filter_ = new QToolButton(this);
    filter_->setObjectName("FilterBtn");
    filter_->setText("Filtrer");
    filter_->setToolTip("Filtrer, F12");
    close_ = new QToolButton(this);
    close_->setObjectName("CloseBtn");
    close_->setText("x");
    close_->setToolTip("Fermer");
    bar->addWidget(affecter_);
    bar->addWidget(filter_);
    bar->addStretch(1);
    bar->addWidget(close_);
    v->addLayout(bar);
    auto* area = new QWidget(this);
    auto* al = new QVBoxLayout(area);
    al->setContentsMargins(0, 0, 0, 0);
    grid_ = new QTableView(area);
    grid_->setObjectName("Directories");
    al->addWidget(grid_);
    v->addWidget(area, 1);
    // The grid's model reports row moves and resets. Both refresh the Affecter button.
    model_ = SetUpDirectoryGrid(grid_, Data);

    auto* panel = new DirectoryFilterPanel(Data, area);
    panel_ = panel;
    // The panel is a child of the grid area outside its layout, so it floats over the grid at
    // 30,20 until shown.
    panel_->move(30, 20);
    panel_->hide();
    connect(panel->closeButton(), &QToolButton::clicked, panel_, &QWidget::hide);

    connect(filter_, &QToolButton::clicked, this, &TDirectoryClient::toggleFilter);
    connect(close_, &QToolButton::clicked, this, &TDirectoryClient::closeRequested);
    connect(affecter_, &QPushButton::clicked, this, [this] {
        if (!Data.current().isNull()) emit affecter();
    });
    connect(grid_, &QTableView::doubleClicked, this, [this] {
        if (!Data.current().isNull()) emit affecter();
    });
    connect(model_, &DataSetModel::currentRowChanged, this, [this] { updateButtons(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    // Set before Data.open, so the year loaded while opening already bounds the panel. The panel
    // is also bounded once directly after opening.
    Data.onExerciceChanged = [panel] { panel->boundDates(); };
    runGuarded([this] { Data.open(); }, Data.host());
    panel->boundDates();
    updateButtons();
}

void TDirectoryClient::SetClient(const Value& client) {
    // Changing the client can change the current directory, so the button state is checked again
    // afterwards.
    runGuarded([&] { Data.SetClient(client); }, Data.host());
    updateButtons();
}

void TDirectoryClient::toggleFilter() {
    panel_->setVisible(!panel_->isVisible());
    if (panel_->isVisible()) {
        // When shown, the panel is resized to its contents and raised above the grid it overlaps.
        panel_->adjustSize();
        panel_->raise();
    }
}

void TDirectoryClient::updateButtons() { affecter_->setEnabled(!Data.current().isNull()); }

void TDirectoryClient::keyPressEvent(QKeyEvent* e) {
    // F12 toggles the filter, as the button's tooltip says. Every other key goes to QWidget.
    if (e->key() == Qt::Key_F12) {
        toggleFilter();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace nav
