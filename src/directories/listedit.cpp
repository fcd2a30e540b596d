/*
 * Builds the single page of a reference window: a grid and an edit panel over the same data set,
 * bound through FieldLinks, with the navigator driving the data set. A derived class calls build
 * once and passes the data set, its frame and the panel's fields. editOf then finds a panel edit
 * by its field name.
 */
#include "directories/listedit.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "data/datasetmodel.h"
#include "widgets/gridparts.h"
#include "widgets/fieldlinks.h"

namespace nav {

TListEditF::TListEditF(TDM& dm, const QString& caption, QWidget* parent) : TabWindow(dm, parent), caption_(caption) {}

QLineEdit* TListEditF::editOf(const std::string& field) const {
    // This is a linear search: a field listed twice returns its first edit, and a field not in the
    // panel returns null.
    for (const auto& [f, e] : edits_)
        if (f == field) return e;
    return nullptr;
}

void TListEditF::build(DataSet& ds, DataFrame& frame, const std::vector<PanelField>& fields) {
    auto* v = new QVBoxLayout(this);
    grid_ = new QTableView(this);
    grid_->setObjectName("Grid");
    model_ = new DataSetModel(&ds, this);
    FollowCurrentRow(grid_, model_);
    // The first field of the panel (the label) takes the width left, not the last column.
    if (!fields.empty()) {
        const std::string stretched = fields.front().field;
        auto stretch = [this, stretched] {
            const int column = model_->columnOf(stretched);
            // The column can be missing until the model knows its fields, so the stretch is tried
            // again on every reset and every column insertion.
            if (column < 0 || column >= grid_->horizontalHeader()->count()) return;
            grid_->horizontalHeader()->setStretchLastSection(false);
            grid_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
        };
        connect(model_, &QAbstractItemModel::modelReset, grid_, stretch);
        connect(model_, &QAbstractItemModel::columnsInserted, grid_, stretch);
        stretch();
    }
    v->addWidget(grid_, 1);
    form_ = new QFormLayout;
    links_ = new FieldLinks(this);
    for (const PanelField& p : fields) {
        auto* e = new QLineEdit(this);
        e->setObjectName(p.objectName);
        form_->addRow(p.caption, e);
        links_->bind(e, ds, p.field);
        edits_.emplace_back(p.field, e);
    }
    v->addLayout(form_);
    links_->serve(frame);

    Navigator.Caption = caption_;
    Navigator.SetVisibleBtns(
        TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxPost, dxCancel});
    Navigator.SetDataSource(&ds);
    // Only Insert is acted on here, and cont is left untouched, so the navigator's own action
    // still runs for every command, Insert included.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool&) {
        // The cursor goes to the first field, then the standard insertion runs.
        if (cmd == dxInsert && !edits_.empty()) edits_.front().second->setFocus();
    };
}

}  // namespace nav
