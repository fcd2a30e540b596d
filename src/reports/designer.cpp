/*
 * A dialog for editing a report template: its source text in an XML-highlighting editor, a tree of
 * the parsed structure, and a preview of one laid-out page. Each edit marks the dialog modified
 * and restarts a 400 ms single-shot timer. When the timer fires, refresh parses the text, rebuilds
 * the tree, asks the run's relayout callback for a prepared report and repaints the chosen page.
 * Tree items carry their template source line, so activating one moves the editor there. Saving
 * writes the editor text back to the run's template file, and closing asks about unsaved changes
 * first.
 */
#include "reports/designer.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include "data/ui.h"
#include "reports/run.h"

namespace nav {

using namespace report;

TfrxDesigner::TfrxDesigner(ReportRunData& run, Ui& ui, QWidget* parent) : QDialog(parent), run_(run), ui_(ui) {
    setObjectName("TfrxDesigner");
    setWindowTitle("Concepteur d'états - " + QFileInfo(run.templateFile).fileName());
    resize(1300, 850);
    auto* v = new QVBoxLayout(this);
    auto* split = new QSplitter(this);
    v->addWidget(split, 1);

    tree_ = new QTreeWidget(split);
    tree_->setObjectName("Structure");
    tree_->setHeaderLabels({"Structure", "Valeur"});
    tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Tree items hold a 1-based source line in Qt::UserRole, and property rows copy their parent's
    // line, so activating any row jumps to its band, object or block. Rows without a line, such as
    // the dataset rows, read 0 and leave the editor alone. Scintilla lines are 0-based, hence line
    // - 1.
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* it) {
        const int line = it->data(0, Qt::UserRole).toInt();
        if (line > 0) {
            edit_->setCursorPosition(line - 1, 0);
            edit_->ensureLineVisible(line - 1);
            edit_->setFocus();
        }
    });

    // edit_ is created after the connect above, but that lambda only runs on activation, by which
    // time edit_ is set.
    edit_ = new QsciScintilla(split);
    edit_->setObjectName("Source");
    auto* lexer = new QsciLexerXML(edit_);
    QFont mono("DejaVu Sans Mono", 10);
    lexer->setDefaultFont(mono);
    lexer->setFont(mono);
    edit_->setLexer(lexer);
    edit_->setUtf8(true);
    edit_->setMarginType(0, QsciScintilla::NumberMargin);
    // The margin is as wide as the sample text "00000", enough for five-digit line numbers.
    edit_->setMarginWidth(0, "00000");
    edit_->setAutoIndent(true);
    edit_->setIndentationsUseTabs(false);
    edit_->setTabWidth(2);
    edit_->setFolding(QsciScintilla::BoxedTreeFoldStyle);

    auto* right = new QWidget(split);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(new QLabel("Page :", right));
    page_ = new QSpinBox(right);
    page_->setObjectName("DesignPage");
    // Pages are numbered from 1 here; refresh raises the maximum to the page count, and never
    // below 1.
    page_->setMinimum(1);
    pageRow->addWidget(page_);
    pageRow->addStretch(1);
    rv->addLayout(pageRow);
    auto* scroll = new QScrollArea(right);
    scroll->setBackgroundRole(QPalette::Dark);
    view_ = new QLabel(scroll);
    scroll->setWidget(view_);
    rv->addWidget(scroll, 1);
    // A page change only repaints from prepared_; the template is not laid out again.
    connect(page_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) { renderPage(); });
    // One size per splitter child, in creation order: tree, editor, preview panel.
    split->setSizes({260, 560, 480});

    status_ = new QLabel(this);
    status_->setObjectName("DesignStatus");
    status_->setWordWrap(true);
    v->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    saveBtn_ = new QPushButton("Enregistrer", this);
    saveBtn_->setObjectName("Save");
    auto* closeBtn = new QPushButton("Fermer", this);
    buttons->addWidget(saveBtn_);
    buttons->addWidget(closeBtn);
    v->addLayout(buttons);
    connect(saveBtn_, &QPushButton::clicked, this, [this] { save(); });
    // Closing goes through done, so the unsaved-changes question is asked here too.
    connect(closeBtn, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    // Every change restarts this single-shot timer, so typing postpones the relayout until 400 ms
    // pass without an edit.
    timer_.setSingleShot(true);
    timer_.setInterval(400);
    connect(&timer_, &QTimer::timeout, this, &TfrxDesigner::refresh);

    QFile f(run.templateFile);
    // An unreadable template leaves the editor empty and shows no message here.
    if (f.open(QIODevice::ReadOnly)) edit_->setText(QString::fromUtf8(f.readAll()));
    // Connected after the file is loaded, so the initial setText does not mark the dialog
    // modified.
    connect(edit_, &QsciScintilla::textChanged, this, [this] {
        modified_ = true;
        timer_.start();
    });
    modified_ = false;
    refresh();
}

QString TfrxDesigner::text() const { return edit_->text(); }

// setText fires textChanged, so it marks the dialog modified and schedules a refresh like typing
// does.
void TfrxDesigner::setText(const QString& t) { edit_->setText(t); }

void TfrxDesigner::refresh() {
    // Stops any pending timer so that a direct call is not followed by a second layout of the same
    // text.
    timer_.stop();
    try {
        // If parsing throws, the tree and prepared_ keep their previous content. If the relayout
        // throws, the tree is new but the pages are old. Either way the message shows in red and
        // the old page is repainted.
        Template t = ParseTemplate(edit_->text().toUtf8(), run_.templateFile);
        fillTree(t);
        // Without a relayout callback the preview has no pages and the status reads "0 page(s)".
        prepared_ = run_.relayout ? run_.relayout(t) : PreparedReport{};
        page_->setMaximum(std::max(1, int(prepared_.pages.size())));
        status_->setText(prepared_.warnings.isEmpty()
                             ? QString("%1 page(s)").arg(prepared_.pages.size())
                             : prepared_.warnings.join("\n"));
        // Layout warnings replace the page count in the status line and are shown in orange.
        status_->setStyleSheet(prepared_.warnings.isEmpty() ? QString() : "color: #a05000;");
    } catch (const std::exception& e) {
        status_->setText(QString::fromUtf8(e.what()));
        status_->setStyleSheet("color: #b00000;");
    }
    renderPage();
}

void TfrxDesigner::renderPage() {
    const int p = page_->value() - 1;
    // With no pages, or an out-of-range page, the previous image stays on screen.
    if (p < 0 || p >= int(prepared_.pages.size())) return;
    // The page is rendered at 60 dpi, and the label is resized to the image so that the scroll
    // area can scroll over it.
    image_ = RenderPage(prepared_, p, 60);
    view_->setPixmap(QPixmap::fromImage(image_));
    view_->resize(image_.size());
}

void TfrxDesigner::fillTree(const Template& t) {
    tree_->clear();
    // prop skips empty values, so unset properties add no row. Each property row inherits its
    // parent's source line.
    auto prop = [](QTreeWidgetItem* parent, const QString& name, const QString& value) {
        if (value.isEmpty()) return;
        auto* it = new QTreeWidgetItem(parent, {name, value});
        it->setData(0, Qt::UserRole, parent->data(0, Qt::UserRole));
    };
    auto num = [](double d) { return QString::number(d, 'g', 6); };
    auto band = [&](QTreeWidgetItem* parent, const Band& b) {
        auto* bi = new QTreeWidgetItem(parent, {"Bande " + BandKindName(b.kind), num(b.height) + " mm"});
        bi->setData(0, Qt::UserRole, b.line);
        prop(bi, "visible", b.visible);
        if (b.repeat) prop(bi, "repeat", "1");
        for (const ReportObject& o : b.objects) {
            // Indexed by the ObjectKind value, so this order must follow the enum: text, line,
            // frame, image.
            static const char* kinds[] = {"Texte", "Ligne", "Cadre", "Image"};
            auto* oi = new QTreeWidgetItem(bi, {QString(kinds[int(o.kind)]) + (o.name.isEmpty() ? "" : " " + o.name),
                                                o.kind == ObjectKind::Text ? o.text : o.field + o.file});
            oi->setData(0, Qt::UserRole, o.line);
            prop(oi, "left, top", num(o.left) + ", " + num(o.top));
            prop(oi, "width, height", num(o.width) + ", " + num(o.height));
            prop(oi, "font", o.font.family + " " + num(o.font.size) + (o.font.bold ? " gras" : ""));
            prop(oi, "format", o.format);
            prop(oi, "visible", o.visible);
            if (o.grow) prop(oi, "grow", "1");
        }
    };
    // Declared as std::function because the lambda calls itself for detail blocks. Children appear
    // in print order: header, row, groups, details, after band, footer.
    std::function<void(QTreeWidgetItem*, const DataBlock&)> data = [&](QTreeWidgetItem* parent, const DataBlock& d) {
        auto* di = new QTreeWidgetItem(parent, {"Données " + d.dataset, d.link});
        di->setData(0, Qt::UserRole, d.line);
        for (const auto* b : {&d.header, &d.row})
            if (*b) band(di, **b);
        for (const Group& g : d.groups) {
            auto* gi = new QTreeWidgetItem(di, {"Groupe", g.expr});
            gi->setData(0, Qt::UserRole, g.line);
            if (g.header) band(gi, *g.header);
            if (g.footer) band(gi, *g.footer);
        }
        for (const DataBlock& s : d.details) data(di, s);
        for (const auto* b : {&d.after, &d.footer})
            if (*b) band(di, **b);
    };
    auto* root = new QTreeWidgetItem(tree_, {"État " + t.name, QFileInfo(t.fileName).fileName()});
    root->setData(0, Qt::UserRole, 1);
    prop(root, "page", QString("%1 × %2 mm%3").arg(num(t.pageSize().width()), num(t.pageSize().height()),
                                                   t.landscape ? " (paysage)" : ""));
    prop(root, "marges", QString("%1 %2 %3 %4").arg(num(t.marginLeft), num(t.marginTop), num(t.marginRight), num(t.marginBottom)));
    for (const auto* b : {&t.pageHeader, &t.title})
        if (*b) band(root, **b);
    for (const DataBlock& d : t.data) data(root, d);
    for (const auto* b : {&t.summary, &t.pageFooter})
        if (*b) band(root, **b);
    // Lists the run's tables and their visible columns. The value column shows the reference
    // syntax a template text would use for the field.
    auto* ds = new QTreeWidgetItem(tree_, {"Jeux de données", ""});
    for (const ReportTable& tb : run_.data.tables) {
        auto* ti = new QTreeWidgetItem(ds, {tb.name, tb.enabled ? QString("%1 ligne(s)").arg(tb.rows.size()) : "fermé"});
        // Columns flagged hidden are left out. A column keeps its upper-cased name when it has no
        // alias.
        for (size_t c = 0; c < tb.columns.size(); ++c)
            if (!(c < tb.hidden.size() && tb.hidden[c]))
                new QTreeWidgetItem(ti, {tb.aliases.size() > c && !tb.aliases[c].isEmpty() ? tb.aliases[c]
                                                                                           : QString::fromStdString(tb.columns[c]),
                                         "[\"" + tb.name + "\".\"" + QString::fromStdString(tb.columns[c]) + "\"]"});
    }
    root->setExpanded(true);
}

bool TfrxDesigner::save() {
    QFile f(run_.templateFile);
    // If opening or writing fails, an error box is shown, modified_ stays true and false is
    // returned, so done keeps the dialog open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(edit_->text().toUtf8()) < 0) {
        ui_.messageBox(QString("Le modèle \"%1\" ne peut pas être enregistré.").arg(QFileInfo(run_.templateFile).fileName()).toStdString(),
                       MsgType::Error, mbOK);
        return false;
    }
    modified_ = false;
    return true;
}

void TfrxDesigner::done(int r) {
    if (modified_) {
        const int a = ui_.messageBox("Le modèle a changé, désirez-vous l'enregistrer ?", MsgType::Confirmation,
                                     mbYes | mbNo | mbCancel);
        // Cancel, or Yes followed by a failed save, keeps the dialog open. No closes it and drops
        // the changes.
        if (a == mrCancel) return;
        if (a == mrYes && !save()) return;
    }
    QDialog::done(r);
}

}  // namespace nav
