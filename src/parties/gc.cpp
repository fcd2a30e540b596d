#include "parties/gc.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "core/helpers.h"
#include "data/datasetmodel.h"
#include "data/dm.h"
#include "data/errors.h"
#include "widgets/recherche.h"

namespace nav {

TGCF::TGCF(TDM& dm, int nature, const QString& caption, QWidget* parent)
    : TabWindow(dm, parent), nature_(nature), caption_(caption) {
    Lines.name = "Lines";
    Lines.setConnection(&dm.CCE());
    Lines.setSql("SELECT *\r\nFROM GC\r\nWHERE (NATURE=:NATURE)");
    Lines.setParam("NATURE", Value(nature));
    Lines.tag = kModeLabelEdit;
    // The grid shows the labels only.
    for (const char* hidden : {"CODE", "NATURE", "EXTENSION"}) Lines.addField(hidden, FieldType::Integer).visible = false;
    Lines.addField("LABEL", FieldType::String, 200).displayLabel = "Libellé";
    Lines.addIndex("LABEL", "LABEL", true);
    Lines.setIndexName("LABEL");
    Lines.onNewRecord = [nature](DataSet& ds) { ds.fieldByName("NATURE").setValue(nature); };
    Lines.beforePost = [this](DataSet& ds) {
        Field& label = ds.fieldByName("LABEL");
        if (Trim(label.asString()).empty()) {
            if (!label.isNull()) label.setValue(Value());
            label_->setFocus();
            throw DbMessage("Le champ libellé doit avoir une valeur.");
        }
        if (ds["CODE"].isNull()) ds.fieldByName("CODE").setValue(this->dm().NextId(0));
    };

    auto* v = new QVBoxLayout(this);
    // The search box over the labels: the list moves to the first label that begins with what
    // is typed, a character that matches nothing is refused, "/" filters by words.
    search_ = new TRecherche(this);
    search_->setObjectName("Recherche");
    search_->setDataSet(&Lines);
    search_->setField("LABEL");
    search_->setIndexName("LABEL");
    v->addWidget(search_);
    grid_ = new QTableView(this);
    model_ = new DataSetModel(&Lines, this);
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(grid_, 1);
    auto* form = new QFormLayout;
    label_ = new QLineEdit(this);
    label_->setObjectName("Libelle");
    label_->setMaxLength(200);
    form->addRow("Libellé :", label_);
    v->addLayout(form);

    Navigator.Caption = caption;
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxFirst, dxPrior, dxNext, dxLast, dxInsert, dxDelete, dxEdit, dxPost,
                                            dxCancel, dxRefresh, dxSearch});
    Navigator.SetDataSource(&Lines);
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxInsert) {
            Lines.insert();
            label_->setFocus();
            cont = false;
        } else if (cmd == dxSearch) {
            search_->setFocus();
            cont = false;
        }
    };
    SetErrorFocus(Lines, [this] {
        if (label_->isEnabled()) label_->setFocus();
    });

    // The grid and the label editor follow the current row.
    connect(model_, &DataSetModel::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < model_->rowCount()) grid_->selectRow(row);
        showLabel();
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (i.isValid() && i.row() != Lines.recNo() && !Lines.editing()) Lines.moveTo(i.row());
    });
    Navigator.OnScroll = [this](TzeDataLink&) { showLabel(); };
    connect(label_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!Lines.active()) return;
        if (!Lines.editing()) Lines.edit();
        Lines.fieldByName("LABEL").setValue(t.toStdString());
    });
    Lines.open();
    showLabel();
}

TGCF::~TGCF() { SetErrorFocus(Lines, {}); }

void TGCF::showLabel() {
    const QString t = QString::fromStdString(Lines.active() ? Lines["LABEL"].toText() : std::string());
    if (label_->text() != t) label_->setText(t);
}

}  // namespace nav
