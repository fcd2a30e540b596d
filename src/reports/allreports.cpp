#include "reports/allreports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/helpers.h"
#include "data/dm.h"
#include "reports/reportwindows.h"

namespace nav {

namespace {

struct Filter {
    const char* keyword;
    const char* label;
    const char* column;  // of the filter record
    const char* sql;     // CODE, then the shown columns
};

const Filter kFilters[] = {
    {"CLIENT", "Client :", "CLIENT",
     "SELECT CODE, RSOUNOM, PRINCIPAL, MOUVEMENT AS SOLDE\r\nFROM CLIENTS\r\nWHERE (FRCLT IN (0, 1))"},
    {"FOURNISSEUR", "Fournisseur :", "FOURNISSEUR",
     "SELECT CODE, RSOUNOM, PRINCIPAL, -MOUVEMENT AS SOLDE\r\nFROM CLIENTS\r\nWHERE FRCLT IN (0, -1)"},
    {"CHARGE", "Charge :", "Charge", "SELECT CODE, D, REF\r\nFROM CHARGES\r\nWHERE (CODE<>0) AND (CODE<>2147483647)"},
    {"PRODUIT", "Produit :", "Produit", "SELECT CODE, D, REF FROM PRODUITS\r\nWHERE NATURE IN (0, 1)"},
    {"CAISSE", "Caisse, Banuqe :", "CAISSE", "SELECT CODE, LIBELLE\r\nFROM CAISSES"},
    {"REGION", "Régions :", "REGION", "SELECT CODE, LABEL\r\nFROM GC\r\nWHERE NATURE=8"},
    {"SECTEUR", "Activité :", "ACTIVITE", "SELECT CODE, LABEL\r\nFROM GC\r\nWHERE NATURE=2"},
    {"FAMILLETIERS", "Familles de tiers :", "FAMILLETIERS", "SELECT CODE, LABEL\r\nFROM GC\r\nWHERE NATURE=4"},
    {"DELEGUE", "Tiers :", "DELEGUE", "SELECT CODE, RSOUNOM, PRINCIPAL\r\nFROM CLIENTS\r\nWHERE FRCLT=4"},
    {"DECOUPAGE", "Découpage :", "DECOUPAGE", "SELECT CODE, DECOUPAGE\r\nFROM DECOUPAGE\r\nWHERE CODE<>2147483647"},
    {"FAMILLE", "Familles de produits:", "FAMILLE", "SELECT CODE, LIBELLE\r\nFROM FAMILLE\r\nWHERE CODE<>2147483647"},
    {"PORT", "Port :", "PORT", "SELECT CODE, PORT, REF\r\nFROM PORTS"},
    {"REPERTOIRE", "Répertoire :", "REPERTOIRE", "SELECT CODE, NUMBER, NUMERO\r\nFROM REPERTOIRE"},
    {"PRIX", "Tarif :", "TARIF", "SELECT CODE, LIBELLE\r\nFROM TPRIX"},
};

}  // namespace

int FillReportMenu(QMenu* menu, const CatalogueNode& tree,
                   const std::function<void(const std::string&, const std::string&)>& open) {
    int n = 0;
    for (const CatalogueNode& c : tree.children) {
        if (c.isEntry()) {
            QAction* a = menu->addAction(QString::fromStdString(c.caption));
            a->setObjectName(QString::fromStdString(c.key));
            a->setProperty("Tag", 0);
            const std::string file = c.file, rights = c.rights;
            QObject::connect(a, &QAction::triggered, menu, [open, file, rights] { open(file, rights); });
            ++n;
        } else if (c.caption == "-") {
            menu->addSeparator()->setProperty("Tag", 0);
        } else {
            QMenu* sub = menu->addMenu(QString::fromStdString(c.caption));
            sub->menuAction()->setProperty("Tag", 0);
            n += FillReportMenu(sub, c, open);
        }
    }
    return n;
}

TAllReports::TAllReports(TDM& dm, QWidget* parent) : TabWindow(dm, parent), fr_(dm) {
    setObjectName("TAllReports");
    Codes.name = "Codes";
    for (const char* c : {"Charge", "Produit", "CLIENT", "FOURNISSEUR", "CAISSE", "FAMILLE", "TARIF", "DECOUPAGE",
                          "FAMILLETIERS", "REGION", "ACTIVITE", "PORT", "REPERTOIRE", "DELEGUE"})
        Codes.addField(c, FieldType::Integer);
    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxInsert, dxEdit, dxPrint});
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxPrint) Imprimer();
        else if (cmd == dxInsert) Nouveau();
        else if (cmd == dxEdit) Concevoir();
        else return;
        cont = false;
    };
    build();
    ShowEntry();
}

TAllReports::~TAllReports() {
    Navigator.SetDataSource(nullptr);
    Codes.close();
}

bool TAllReports::canDesign() const { return session().currentUser == 1 || session().hasRight(114); }

void TAllReports::build() {
    auto* v = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName("Entree");
    QFont f = title_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    title_->setFont(f);
    v->addWidget(title_);
    auto* top = new QHBoxLayout;
    v->addLayout(top);
    // Filters.
    auto* box = new QGroupBox("Critères", this);
    auto* form = new QFormLayout(box);
    filterBox_ = box;
    for (const Filter& flt : kFilters) {
        auto* combo = new QComboBox(box);
        combo->setObjectName(flt.keyword);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->completer()->setFilterMode(Qt::MatchContains);
        combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
        combo->setMinimumWidth(320);
        form->addRow(QString::fromUtf8(flt.label), combo);
        lookups_[flt.keyword] = combo;
        rows_[flt.keyword] = combo;
        const QString column = flt.column;
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, combo, column](int) {
            if (filling_ || !Codes.active()) return;
            const qlonglong code = combo->currentData().toLongLong();
            Codes.edit();
            Codes.fieldByName(column.toStdString()).setValue(code ? Value(int64_t(code)) : Value());
            Codes.post();
        });
    }
    top->addWidget(box, 1);
    auto* right = new QVBoxLayout;
    top->addLayout(right);
    // Sales options.
    salesBox_ = new QGroupBox("Ventes", this);
    auto* sv = new QVBoxLayout(salesBox_);
    for (const char* c : {"&Inclure les ventes comptant", "Inclure les ventes à terme", "Inclure les avoirs",
                          "Inclure les Factures"}) {
        auto* cb = new QCheckBox(QString::fromUtf8(c), salesBox_);
        cb->setChecked(true);
        sv->addWidget(cb);
        sales[QString::fromUtf8(c)] = cb;
    }
    right->addWidget(salesBox_);
    // Period.
    period_ = new QGroupBox("Période", this);
    period_->setObjectName("PeriodPanel");
    auto* pg = new QFormLayout(period_);
    start_ = new QDateEdit(period_);
    start_->setObjectName("Debut");
    end_ = new QDateEdit(period_);
    end_->setObjectName("Fin");
    for (QDateEdit* e : {start_, end_}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat("dd/MM/yyyy");
    }
    startLabel_ = new QLabel("Période :", period_);
    pg->addRow(startLabel_, start_);
    pg->addRow("Au :", end_);
    auto* pb = new QPushButton("Période", period_);
    pb->setObjectName("Periode");
    periodMenu_ = new QMenu(pb);
    auto year = [this] { return dm().fiscalYear() ? dm().fiscalYear() : Date::today().year(); };
    for (int m = 1; m <= 12; ++m)
        periodMenu_->addAction(MonthName(m), this, [this, m, year] {
            const Period p = MonthPeriod(year(), m);
            if (start_->isVisible() || definition_.hasStart()) start_->setDate(ToQDate(p.start));
            end_->setDate(ToQDate(p.end));
        });
    periodMenu_->addSeparator();
    periodMenu_->addAction("Aujourd'hui", this, [this, year] {
        const QDate d = ToQDate(TodayInYear(Date::today(), year()));
        start_->setDate(d);
        end_->setDate(d);
    });
    periodMenu_->addAction("Toute l'année", this, [this, year] {
        const Period p = WholeYear(year());
        start_->setDate(ToQDate(p.start));
        end_->setDate(ToQDate(p.end));
    });
    pb->setMenu(periodMenu_);
    pg->addRow(pb);
    right->addWidget(period_);
    right->addStretch(1);
    // Templates, queries and views.
    lists_ = new QTabWidget(this);
    lists_->setObjectName("Listes");
    templates_ = new QListWidget(lists_);
    templates_->setObjectName("Etats");
    queries_ = new QListWidget(lists_);
    queries_->setObjectName("Requetes");
    shared_ = new QListWidget(lists_);
    shared_->setObjectName("RequetesCriteres");
    views_ = new QListWidget(lists_);
    views_->setObjectName("Vues");
    lists_->addTab(templates_, "Etats");
    lists_->addTab(queries_, "Requêtes liées à l'état");
    lists_->addTab(shared_, "Requêtes liées aux critères");
    lists_->addTab(views_, "Vues");
    auto* listBox = new QWidget(this);
    auto* lv = new QVBoxLayout(listBox);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(lists_, 1);
    auto* buttons = new QHBoxLayout;
    auto guarded = [this](std::function<void()> f) {
        return [this, f] {
            try {
                f();
            } catch (const std::exception& e) {
                dm().host().messageBox(e.what(), MsgType::Error, mbOK);
            }
        };
    };
    for (auto [name, text, fn] : std::initializer_list<std::tuple<const char*, const char*, std::function<void()>>>{
             {"NouvelleRequete", "Nouvelle requête", [this] { NouvelleRequete(false); }},
             {"NouvelleVue", "Nouvelle vue", [this] { NouvelleRequete(true); }},
             {"ModifierRequete", "Modifier", [this] { ModifierRequete(); }}}) {
        auto* b = new QPushButton(QString::fromUtf8(text), listBox);
        b->setObjectName(name);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, guarded(fn));
    }
    buttons->addStretch(1);
    lv->addLayout(buttons);
    v->addWidget(listBox, 1);
    connect(templates_, &QListWidget::currentRowChanged, this, [this] { selectTemplate(); });
    connect(templates_, &QListWidget::itemDoubleClicked, this, guarded([this] { Imprimer(); }));
    connect(queries_, &QListWidget::itemChanged, this, [this] { queryChecked(); });
    connect(shared_, &QListWidget::itemChanged, this, [this] { queryChecked(); });
    lists_->setProperty("box", QVariant::fromValue<QObject*>(listBox));
}

QWidget* TAllReports::filter(const QString& keyword) const {
    if (keyword == "VENTES") return salesBox_;
    auto it = rows_.find(keyword);
    return it == rows_.end() ? nullptr : it->second;
}

QComboBox* TAllReports::lookup(const QString& keyword) const {
    auto it = lookups_.find(keyword);
    return it == lookups_.end() ? nullptr : it->second;
}

void TAllReports::fillLookup(const QString& keyword, const std::string& sql) {
    QComboBox* combo = lookup(keyword);
    filling_ = true;
    combo->clear();
    combo->addItem(QString(), QVariant(qlonglong(0)));
    try {
        dm().connect();
        for (const auto& row : dm().CCE().queryRows(sql)) {
            QStringList shown;
            for (size_t i = 1; i < row.size() && i < 3; ++i)
                if (!row[i].isNull()) shown << QString::fromStdString(row[i].toText());
            combo->addItem(shown.join("  -  "), QVariant(qlonglong(row[0].toInt())));
        }
    } catch (const std::exception& e) {
        dm().host().infoBox(e.what());
    }
    combo->setCurrentIndex(0);
    filling_ = false;
}

void TAllReports::ShowEntry() {
    TDM& d = dm();
    // 1. Rights.
    const bool design = canDesign();
    QWidget* box = qobject_cast<QWidget*>(lists_->property("box").value<QObject*>());
    if (box) box->setVisible(design);
    Navigator.SetVisibleBtns(design ? TzeDBButtonSet{dxInsert, dxEdit, dxPrint} : TzeDBButtonSet{dxPrint});
    // 2. The filter record.
    Codes.close();
    Codes.open();
    Codes.appendRow({});
    Navigator.SetDataSource(&Codes);
    // 3. The entry.
    file_.clear();
    rights_ = "0000";
    if (d.Imprimante.active() && !d.Imprimante.isEmpty()) {
        file_ = QString::fromStdString(d.Imprimante["File"].toText());
        rights_ = d.Imprimante["TAG"].toText();
    }
    definition_ = ReadEntryDefinition(file_.toStdString());
    pathName_ = file_.isEmpty() ? QString() : file_.left(file_.size() - 4);
    QString caption = QFileInfo(file_).completeBaseName();
    if (caption.contains('-')) caption = caption.section('-', 1);
    title_->setText(caption);
    filling_ = true;
    templates_->clear();
    templates_->addItems(ReportFiles(pathName_, ".fr3"));
    auto fillChecks = [](QListWidget* list, const QStringList& names) {
        list->clear();
        for (const QString& n : names) {
            auto* it = new QListWidgetItem(n, list);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        }
    };
    fillChecks(queries_, ReportFiles(pathName_, ".sql"));
    fillChecks(shared_, ReportFiles(fr_.programDir() + "Queries", ".sql"));
    views_->clear();
    views_->addItems(ReportFiles(pathName_, ".View"));
    filling_ = false;
    templates_->setCurrentRow(0);
    selectTemplate();
    // 4. Filters.
    for (const Filter& flt : kFilters) {
        const bool shown = definition_.has(flt.keyword);
        QWidget* w = rows_[flt.keyword];
        w->setVisible(shown);
        if (auto* form = qobject_cast<QFormLayout*>(filterBox_->layout()))
            if (QWidget* label = form->labelForField(w)) label->setVisible(shown);
        if (shown) fillLookup(flt.keyword, flt.sql);
    }
    salesBox_->setVisible(definition_.has("VENTES"));
    // 5. Period.
    period_->setVisible(definition_.hasPeriod());
    start_->setVisible(definition_.hasStart());
    startLabel_->setVisible(definition_.hasStart());
    const int year = d.fiscalYear() ? d.fiscalYear() : Date::today().year();
    const std::optional<Date> begin = d.folderStart();
    const int last = d.Entreprise.active() && !d.Entreprise.isEmpty() ? int(d.Entreprise["FIN"].toInt()) : 0;
    start_->setMinimumDate(begin ? ToQDate(*begin) : QDate(1900, 1, 1));
    end_->setMinimumDate(begin ? ToQDate(*begin) : QDate(1900, 1, 1));
    const QDate maxDate = last > 0 ? QDate(last, 12, 31) : QDate(9999, 12, 31);
    start_->setMaximumDate(maxDate);
    end_->setMaximumDate(definition_.hasStart() ? maxDate : QDate(9999, 12, 31));
    start_->setDate(ToQDate(FiscalYearStart(year, begin)));
    end_->setDate(QDate(year, 12, 31));
}

QString TAllReports::currentTemplate() const {
    return templates_->currentItem() ? templates_->currentItem()->text() : QString();
}

void TAllReports::selectTemplate() {
    filling_ = true;
    const auto names = TemplateQueries(pathName_.toStdString(), currentTemplate().toStdString());
    auto check = [&](QListWidget* list, bool sharedList) {
        for (int i = 0; i < list->count(); ++i) {
            const QString n = (sharedList ? "?" : "") + list->item(i)->text();
            bool on = false;
            for (const std::string& q : names) on = on || n.compare(QString::fromStdString(q), Qt::CaseInsensitive) == 0;
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    };
    check(queries_, false);
    check(shared_, true);
    filling_ = false;
}

void TAllReports::queryChecked() {
    if (filling_ || currentTemplate().isEmpty()) return;
    std::vector<std::string> names;
    for (int i = 0; i < queries_->count(); ++i)
        if (queries_->item(i)->checkState() == Qt::Checked) names.push_back(queries_->item(i)->text().toUpper().toStdString());
    for (int i = 0; i < shared_->count(); ++i)
        if (shared_->item(i)->checkState() == Qt::Checked)
            names.push_back("?" + shared_->item(i)->text().toUpper().toStdString());
    WriteTemplateQueries(pathName_.toStdString(), currentTemplate().toStdString(), names);
}

CatalogueFilters TAllReports::filters() const {
    CatalogueFilters f;
    auto code = [this](const char* column) -> int64_t {
        if (!Codes.active() || Codes.isEmpty()) return 0;
        return Codes[column].toInt();
    };
    f.charge = code("Charge");
    f.produit = code("Produit");
    f.client = code("CLIENT");
    f.fournisseur = code("FOURNISSEUR");
    f.caisse = code("CAISSE");
    f.famille = code("FAMILLE");
    f.tarif = code("TARIF");
    f.decoupage = code("DECOUPAGE");
    f.familleTiers = code("FAMILLETIERS");
    f.region = code("REGION");
    f.activite = code("ACTIVITE");
    f.port = code("PORT");
    f.repertoire = code("REPERTOIRE");
    f.delegue = code("DELEGUE");
    auto box = [this](const char* c) {
        auto it = sales.find(QString::fromUtf8(c));
        return it == sales.end() || it->second->isChecked();
    };
    f.comptant = box("&Inclure les ventes comptant");
    f.aTerme = box("Inclure les ventes à terme");
    f.avoirs = box("Inclure les avoirs");
    f.factures = box("Inclure les Factures");
    if (definition_.hasPeriod()) {
        if (definition_.hasStart()) f.start = FromQDate(start_->date());
        f.end = FromQDate(end_->date());
    }
    return f;
}

void TAllReports::Imprimer() {
    if (templates_->count() == 0 || currentTemplate().isEmpty()) throw std::runtime_error("Aucun état n'a été detecté.");
    if (definition_.hasStart() && start_->date() > end_->date())
        throw std::runtime_error("La date de début doit être inférieure ou égale à celle de la fin");
    dm().RefreshQuery(dm().Entreprise);
    if (!fr_.preview) ShowReportsInWindows(fr_, dm().host(), this, CatalogueRightsFlags::of(rights_));
    fr_.RunCatalogue(pathName_, currentTemplate(), ReportAction::Preview, MakeCatalogueParams(filters()), false,
                     definition_.procedure);
}

void TAllReports::Concevoir() {
    if (!canDesign()) return;
    if (templates_->count() == 0 || currentTemplate().isEmpty()) throw std::runtime_error("Aucun état n'a été detecté.");
    if (!fr_.design) ShowReportsInWindows(fr_, dm().host(), this, CatalogueRightsFlags::of(rights_));
    fr_.RunCatalogue(pathName_, currentTemplate(), ReportAction::Design, MakeCatalogueParams(filters()), true);
}

void TAllReports::Nouveau() {
    if (!canDesign()) return;
    QString name = currentTemplate();
    bool ok;
    if (askName) {
        ok = askName(name);
    } else {
        std::string t = name.toStdString();
        ok = dm().host().inputBox("Veuillez introduire le nom du nouveau modèle d'impression à créer", t);
        name = QString::fromStdString(t);
    }
    if (!ok || name.trimmed().isEmpty()) return;
    const QString created =
        QString::fromStdString(CreateTemplateCopy(pathName_.toStdString(), currentTemplate().toStdString(), name.toStdString()));
    templates_->addItem(created);
    templates_->setCurrentRow(templates_->count() - 1);
}

void TAllReports::NouvelleRequete(bool view) {
    if (!canDesign()) return;
    QString name;
    bool ok;
    if (askName) {
        ok = askName(name);
    } else {
        std::string t;
        ok = dm().host().inputBox(view ? "Veuillez introduire le nom de la nouvelle vue à créer"
                                       : "Veuillez introduire le nom de la nouvelle requête à créer",
                                  t);
        name = QString::fromStdString(t);
    }
    if (!ok || name.trimmed().isEmpty()) return;
    const QString file = QString::fromStdString(CreateQueryFile(pathName_.toStdString(), name.toStdString(), view));
    QListWidget* list = view ? views_ : queries_;
    auto* it = new QListWidgetItem(QFileInfo(file).completeBaseName(), list);
    if (!view) {
        filling_ = true;
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
        filling_ = false;
    }
    list->setCurrentItem(it);
    lists_->setCurrentWidget(list);
    EditQueryFile(dm(), this, file, pathName_, editQuery);
}

void TAllReports::ModifierRequete() {
    QListWidget* list = qobject_cast<QListWidget*>(lists_->currentWidget());
    if (!list || list == templates_ || !list->currentItem()) return;
    const QString folder = list == shared_ ? fr_.programDir() + "Queries" : pathName_;
    const QString file = FindReportFile(folder, list->currentItem()->text(), list == views_ ? ".View" : ".sql");
    if (!file.isEmpty()) EditQueryFile(dm(), this, file, pathName_, editQuery);
}

}  // namespace nav
