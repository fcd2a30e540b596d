#include "sales/salesparts.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "core/helpers.h"
#include "data/errors.h"
#include "directories/directoryfilter.h"
#include "widgets/fieldlinks.h"
#include "widgets/inteditor.h"
#include "widgets/lookupedit.h"
#include "widgets/marks.h"

namespace nav {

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
        w->setParent(box);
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
    QObject::connect(close, &QToolButton::clicked, f.panel, &QWidget::hide);
    fl->addRow(new QLabel("<b>Filtres</b>", f.panel), close);
    f.number = new TIntEditor(f.panel);
    f.number->setObjectName("FilterNumber");
    f.number->setDisplayZero(false);
    TIntEditor* number = f.number;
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
    links.bind(code, criteria, clientField);
    links.bind(name, criteria, clientField);
    fl->addRow("Client :", FormRow(f.panel, {code, name}));
    auto* ref = NewLookupEdit(f.panel, "FilterRef", services, "REF", "REF");
    auto* label = NewLookupEdit(f.panel, "FilterD", services, "D", labelIndex);
    links.bind(ref, criteria, "PX");
    links.bind(label, criteria, "PX");
    fl->addRow("Produit :", FormRow(f.panel, {ref, label}));
    f.panel->move(10, 10);
    f.panel->hide();
    return f;
}

Decimal EditorDecimal(QLineEdit* e, const char* what) {
    QString t = e->text().trimmed().remove(' ').replace(',', '.');
    if (t.isEmpty()) return Decimal(0, 4);
    const std::optional<Decimal> d = Decimal::parse(t.toStdString());
    if (!d) {
        e->setFocus();
        throw DbMessage(std::string("La valeur saisie pour ") + what + " n'est pas un nombre valide.");
    }
    return *d;
}

QString EditorText(const Decimal& d) { return QString::fromStdString(SqlFloat(d)); }

}  // namespace nav
