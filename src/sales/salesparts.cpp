/*
 * Builds the reusable pieces of the sales windows: a tab of vouchers, a hidden filter panel, a
 * helper that lays widgets side by side in a form row, and the conversion between a line editor's
 * text and a Decimal. NewVoucherPiecesTab wires the caller's take, remove and takeAll callbacks to
 * the buttons and the grid. It re-runs FollowPiece whenever the model's current row changes or the
 * model is reset, so the buttons stay in step with the current voucher's NATURE. NewDocumentFilter
 * binds its editors through FieldLinks to fields of a criteria data set.
 */
#include "sales/salesparts.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/helpers.h"
#include "data/datasetmodel.h"
#include "data/errors.h"
#include "directories/directoryfilter.h"
#include "widgets/fieldlinks.h"
#include "widgets/gridparts.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "widgets/marks.h"

namespace nav {

void VoucherPiecesTab::FollowPiece(const DataSet& pieces) const {
    // A current row exists only when the data set is active and not empty; otherwise every button
    // is disabled.
    const bool has = pieces.active() && !pieces.isEmpty();
    // NATURE 1 is a voucher not yet taken and NATURE 0 one already taken, so at most one of the
    // two buttons is enabled at a time; any other NATURE disables both.
    take->setEnabled(has && pieces["NATURE"].toInt() == 1);
    remove->setEnabled(has && pieces["NATURE"].toInt() == 0);
    // takeAll is null when the tab was built without a billAll caption.
    if (takeAll) takeAll->setEnabled(has);
}

VoucherPiecesTab NewVoucherPiecesTab(QWidget* parent, DataSet& pieces, std::initializer_list<const char*> columns,
                                     std::initializer_list<HeadingGroup> groups, const char* removeTip,
                                     const char* billAll, const std::function<void()>& take,
                                     const std::function<void()>& remove, const std::function<void()>& takeAll) {
    VoucherPiecesTab t;
    t.tab = new QWidget(parent);
    auto* v = new QVBoxLayout(t.tab);
    auto* bar = new QHBoxLayout;
    t.take = new QPushButton("Ajouter", t.tab);
    t.take->setObjectName("btnAddPiece");
    t.remove = new QToolButton(t.tab);
    t.remove->setObjectName("MinusPiece");
    t.remove->setText("−");
    t.remove->setToolTip(QString::fromUtf8(removeTip));
    bar->addWidget(t.take);
    bar->addWidget(t.remove);
    if (billAll) {
        t.takeAll = new QPushButton(QString::fromUtf8(billAll), t.tab);
        t.takeAll->setObjectName("btnAddAllPieces");
        bar->addWidget(t.takeAll);
        // The callbacks are captured by copy so they outlive the caller's arguments; with t.tab as
        // context, the connection ends when the tab is destroyed.
        QObject::connect(t.takeAll, &QPushButton::clicked, t.tab, [takeAll] { takeAll(); });
    }
    bar->addStretch(1);
    v->addLayout(bar);
    t.grid = new QTableView(t.tab);
    t.grid->setObjectName("GrillePieces");
    auto* header = new GroupedHeader(t.grid);
    t.grid->setHorizontalHeader(header);
    t.model = new DataSetModel(&pieces, t.tab);
    t.model->setColumns(std::vector<std::string>(columns.begin(), columns.end()));
    auto* shown = new IconColumns(t.model, t.tab);
    // The first of `columns` shows a round mark on rows where that field is null; `columns` must
    // not be empty, because its first element is read unconditionally.
    shown->setIcon(*columns.begin(), [](const Value& x) { return x.isNull(); }, RoundMark(QColor(230, 130, 0)));
    FollowCurrentRow(t.grid, t.model, shown);
    t.grid->setStyleSheet("QTableView::item:selected { background: navy; color: white; }");
    for (const HeadingGroup& g : groups)
        header->addGroup(t.model->columnOf(g.firstColumn), g.columns, QString::fromUtf8(g.caption));
    // Column 0 holds only the mark, so it is kept narrow.
    t.grid->setColumnWidth(0, 24);
    v->addWidget(t.grid, 1);
    QObject::connect(t.take, &QPushButton::clicked, t.tab, [take] { take(); });
    QObject::connect(t.remove, &QToolButton::clicked, t.tab, [remove] { remove(); });
    // A double-click takes the voucher only when it has NATURE 1, matching when take is enabled.
    // pieces is captured by reference, so the data set must outlive the tab.
    QObject::connect(t.grid, &QTableView::doubleClicked, t.tab, [&pieces, take] {
        if (!pieces.isEmpty() && pieces["NATURE"].toInt() == 1) take();
    });
    // follow holds a copy of t whose widget pointers are already set, so FollowPiece can run after
    // this function returns. It runs on row changes and on resets, such as the data set being
    // reopened.
    auto follow = [t, &pieces] { t.FollowPiece(pieces); };
    QObject::connect(t.model, &DataSetModel::currentRowChanged, t.tab, follow);
    QObject::connect(t.model, &QAbstractItemModel::modelReset, t.tab, follow);
    return t;
}

LookupColumn ListColumn(const char* field, int width) {
    LookupColumn c;
    c.FieldName = field;
    c.Width = width;
    return c;
}

QWidget* FormRow(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* box = new QWidget(parent);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        // Reparenting moves each widget into the row's box, whatever parent it was created with.
        w->setParent(box);
        // Labels and tool buttons get stretch 0 and keep their size, while every other widget gets
        // stretch 1, so two editors in a row share the spare width equally.
        h->addWidget(w, qobject_cast<QLabel*>(w) || qobject_cast<QToolButton*>(w) ? 0 : 1);
    }
    return box;
}

DocumentFilter NewDocumentFilter(QWidget* parent, FieldLinks& links, DataSet& list, DataSet& criteria,
                                 const char* clientField, DataSet& clients, DataSet& services, const char* labelIndex) {
    DocumentFilter f{};
    f.panel = new QFrame(parent);
    f.panel->setObjectName("Filtres");
    f.panel->setFrameShape(QFrame::StyledPanel);
    f.panel->setAutoFillBackground(true);
    auto* fl = new QFormLayout(f.panel);
    auto* close = new QToolButton(f.panel);
    close->setText("×");
    // The × button only hides the panel; the panel stays built and can be shown again.
    QObject::connect(close, &QToolButton::clicked, f.panel, &QWidget::hide);
    fl->addRow(new QLabel("<b>Filtres</b>", f.panel), close);
    f.number = new TIntEditor(f.panel);
    f.number->setObjectName("FilterNumber");
    f.number->setDisplayZero(false);
    TIntEditor* number = f.number;
    // Only a positive number is located, so 0 or a blank editor leaves the current document where
    // it is; while list is being edited, nothing moves.
    QObject::connect(number, &TIntEditor::changed, f.panel, [number, &list] {
        const int64_t n = number->AsInteger();
        if (n > 0 && !list.editing()) list.locate("NUMERO", Value(n));
    });
    fl->addRow("N° :", f.number);
    f.from = NewDateEdit(f.panel, "BOF", false);
    f.to = NewDateEdit(f.panel, "EOF", false);
    fl->addRow("Date :", FormRow(f.panel, {f.from, new QLabel("au", f.panel), f.to}));
    links.bind(f.from, criteria, "BOF");
    links.bind(f.to, criteria, "EOF");
    auto* code = NewLookupEdit(f.panel, "FilterClientCode", clients, "PRINCIPAL", "PRINCIPAL");
    auto* name = NewLookupEdit(f.panel, "FilterClientName", clients, "RSOUNOM", "RSOUNOM");
    name->setLookupColumns({ListColumn("PRINCIPAL", 80), ListColumn("RSOUNOM"), ListColumn("MOUVEMENT", 100)});
    // Code and name are bound to the same clientField of criteria, as are reference and
    // designation to PX below.
    links.bind(code, criteria, clientField);
    links.bind(name, criteria, clientField);
    fl->addRow("Client :", FormRow(f.panel, {code, name}));
    auto* ref = NewLookupEdit(f.panel, "FilterRef", services, "REF", "REF");
    auto* label = NewLookupEdit(f.panel, "FilterD", services, "D", labelIndex);
    links.bind(ref, criteria, "PX");
    links.bind(label, criteria, "PX");
    fl->addRow("Produit :", FormRow(f.panel, {ref, label}));
    f.panel->move(10, 10);
    // The panel starts hidden at 10,10 of its parent; nothing here shows it.
    f.panel->hide();
    return f;
}

Decimal EditorDecimal(QLineEdit* e, const char* what) {
    // Blanks are removed and a comma becomes a dot before parsing, so " 1 234,5" is parsed as
    // "1234.5".
    QString t = e->text().trimmed().remove(' ').replace(',', '.');
    // Empty text gives Decimal(0, 4) rather than an error.
    if (t.isEmpty()) return Decimal(0, 4);
    const std::optional<Decimal> d = Decimal::parse(t.toStdString());
    if (!d) {
        // Focus goes back to the editor before the exception, so the user lands on the value to
        // correct.
        e->setFocus();
        throw DbMessage(std::string("La valeur saisie pour ") + what + " n'est pas un nombre valide.");
    }
    return *d;
}

QString EditorText(const Decimal& d) { return QString::fromStdString(SqlFloat(d)); }

}  // namespace nav
