#include "widgets/gridparts.h"

#include <QPainter>
#include <QTableView>

#include "data/datasetmodel.h"

namespace nav {

void FollowCurrentRow(QTableView* grid, DataSetModel* model, QAbstractItemModel* shown) {
    grid->setModel(shown ? shown : model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(model, &DataSetModel::currentRowChanged, grid, [grid](int row) {
        if (row >= 0 && row < grid->model()->rowCount()) grid->selectRow(row);
    });
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [model](const QModelIndex& i) {
                         DataSet* ds = model->dataSet();
                         if (ds && i.isValid() && i.row() != ds->recNo() && !ds->editing()) ds->moveTo(i.row());
                     });
}

IconColumns::IconColumns(DataSetModel* source, QObject* parent) : QIdentityProxyModel(parent), source_(source) {
    setSourceModel(source);
}

void IconColumns::setIcon(const std::string& field, std::function<bool(const Value&)> when, QIcon icon) {
    const int column = source_->columnOf(field);
    if (column >= 0) rules_[column] = Rule{std::move(when), std::move(icon)};
}

QVariant IconColumns::data(const QModelIndex& index, int role) const {
    auto it = rules_.find(index.column());
    if (it == rules_.end() || !index.isValid()) return QIdentityProxyModel::data(index, role);
    if (role == Qt::DisplayRole) return {};
    if (role == Qt::DecorationRole) {
        DataSet* ds = source_->dataSet();
        const int fi = source_->fieldIndex(index.column());
        if (!ds || fi < 0 || index.row() >= ds->recordCount()) return {};
        if (it->second.when(ds->valueAt(index.row(), fi))) return it->second.icon;
        return {};
    }
    return QIdentityProxyModel::data(index, role);
}

GroupedHeader::GroupedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

void GroupedHeader::addGroup(int first, int count, const QString& caption) {
    groups_.push_back({first, count, caption});
    viewport()->update();
}

QString GroupedHeader::groupOf(int logical) const {
    for (const Group& g : groups_)
        if (logical >= g.first && logical < g.first + g.count) return g.caption;
    return {};
}

QSize GroupedHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    if (!groups_.empty()) s.setHeight(s.height() * 2);
    return s;
}

void GroupedHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    if (groups_.empty()) {
        QHeaderView::paintSection(painter, rect, logical);
        return;
    }
    const int half = rect.height() / 2;
    const Group* group = nullptr;
    for (const Group& g : groups_)
        if (logical >= g.first && logical < g.first + g.count) group = &g;
    // The title in the lower half (the whole height for a column outside the groups).
    const QRect lower = group ? QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half) : rect;
    painter->save();
    QHeaderView::paintSection(painter, lower, logical);
    painter->restore();
    if (!group) return;
    // The group's caption over all its visible columns, drawn with each of them.
    int left = sectionViewportPosition(group->first), right = left;
    for (int i = group->first; i < group->first + group->count; ++i)
        if (!isSectionHidden(i)) right = std::max(right, sectionViewportPosition(i) + sectionSize(i));
    const QRect top(left, rect.top(), right - left, half);
    painter->save();
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), half));
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = top;
    opt.text = group->caption;
    opt.textAlignment = Qt::AlignCenter;
    opt.section = logical;
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

}  // namespace nav
