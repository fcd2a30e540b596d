/*
 * Builds and drives the report catalogue window. build() lays out the lookup filters, sales boxes,
 * period panel and the four lists once, and ShowEntry() refills and shows or hides them for the
 * entry the data frame has just read. A combo change writes its code into the frame's filter
 * record through setFilter, and a check change in either query list rewrites the selected
 * template's query list. The filling_ flag silences both while the code itself repopulates
 * widgets. The navigator's print, insert and edit commands go to Imprimer, Nouveau and Concevoir,
 * and FillReportMenu turns a catalogue tree into nested menus.
 */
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

}  // namespace

// Recursive: entries become actions, nodes captioned "-" become separators and any other node
// becomes a submenu filled from its own children. Only entries are counted, so a submenu adds the
// count of entries found beneath it, and a separator adds nothing.
int FillReportMenu(QMenu* menu, const CatalogueNode& tree,
                   const std::function<void(const std::string&, const std::string&)>& open) {
    int n = 0;
    for (const CatalogueNode& c : tree.children) {
        if (c.isEntry()) {
            QAction* a = menu->addAction(QString::fromStdString(c.caption));
            a->setObjectName(QString::fromStdString(c.key));
            a->setProperty("Tag", 0);
            // Copied into the closure, with `open`, so the action no longer depends on the tree
            // node once this call returns.
            const std::string file = c.file, rights = c.rights;
            QObject::connect(a, &QAction::triggered, menu, [open, file, rights] { open(file, rights); });
            ++n;
        } else if (c.caption == "-") {
            menu->addSeparator()->setProperty("Tag", 0);
        } else {
            // The submenu is added even when its subtree holds no entry; the count it returns is
            // then 0.
            QMenu* sub = menu->addMenu(QString::fromStdString(c.caption));
            sub->menuAction()->setProperty("Tag", 0);
            n += FillReportMenu(sub, c, open);
        }
    }
    return n;
}

TAllReports::TAllReports(TDM& dm, QWidget* parent) : TabWindow(dm, parent), Data(dm) {
    setObjectName("TAllReports");
    Navigator.Caption = caption();
    Navigator.SetVisibleBtns(TzeDBButtonSet{dxInsert, dxEdit, dxPrint});
    // Only the three handled commands clear `cont`. Any other command returns early and leaves
    // `cont` as it was, so the navigator goes on with its own handling.
    Navigator.OnExecute = [this](TzeDataLink&, int cmd, bool& cont) {
        if (cmd == dxPrint) Imprimer();
        else if (cmd == dxInsert) Nouveau();
        else if (cmd == dxEdit) Concevoir();
        else return;
        cont = false;
    };
    // The widgets must exist before ShowEntry, which fills and hides them.
    build();
    ShowEntry();
}

// Detaches the navigator from Data.Codes in the destructor body, which runs before either member
// is destroyed.
TAllReports::~TAllReports() { Navigator.SetDataSource(nullptr); }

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
    // One editable combo per lookup, registered in both maps under its keyword. rows_ is what
    // ShowEntry hides or shows, and lookups_ is what fillLookup fills. NoInsert keeps typed text
    // from becoming an item, and the completer matches anywhere in an item's text.
    for (const TAllReportsDM::Lookup& flt : TAllReportsDM::lookups()) {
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
        const char* column = flt.column;
        // Writes the chosen item's code into the lookup's filter column. The blank first item
        // carries 0, which setFilter stores as no filter. The write is skipped while filling_ is
        // set, so clearing and refilling the combo leaves the record alone.
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, combo, column](int) {
            if (!filling_) Data.setFilter(column, combo->currentData().toLongLong());
        });
    }
    top->addWidget(box, 1);
    auto* right = new QVBoxLayout;
    top->addLayout(right);
    // Sales options.
    salesBox_ = new QGroupBox("Ventes", this);
    auto* sv = new QVBoxLayout(salesBox_);
    // Keyed in `sales` by the caption itself, "&" mnemonic included. shownFilters reads them back
    // by the same literal strings, so a caption changed here must be changed there too.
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
    // The working year is the data module's fiscal year, or the current calendar year when that is
    // 0.
    auto year = [this] { return dm().fiscalYear() ? dm().fiscalYear() : Date::today().year(); };
    for (int m = 1; m <= 12; ++m)
        periodMenu_->addAction(MonthName(m), this, [this, m, year] {
            const Period p = MonthPeriod(year(), m);
            if (Data.definition().hasStart()) start_->setDate(ToQDate(p.start));
            end_->setDate(ToQDate(p.end));
        });
    periodMenu_->addSeparator();
    // Keeps today's month and day in the working year, with the day clipped to that month's
    // length. Today being 29 February with a working year of 2023 gives 28/02/2023 in both fields.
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
    // Wraps a callback so that any std::exception it throws is shown in an error message box
    // instead of leaving the Qt slot.
    auto guarded = [this](std::function<void()> f) {
        return [this, f] {
            try {
                f();
            } catch (const std::exception& e) {
                dm().host().messageBox(e.what(), MsgType::Error, mbOK);
            }
        };
    };
    // Each tuple gives a button's object name, caption and action; every action is wrapped by
    // `guarded`.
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
    // Choosing another template re-reads its query list into the check marks, and a double click
    // prints it.
    connect(templates_, &QListWidget::currentRowChanged, this, [this] { selectTemplate(); });
    connect(templates_, &QListWidget::itemDoubleClicked, this, guarded([this] { Imprimer(); }));
    // itemChanged also fires when the code sets check states, which is why queryChecked returns
    // early while filling_ is set.
    connect(queries_, &QListWidget::itemChanged, this, [this] { queryChecked(); });
    connect(shared_, &QListWidget::itemChanged, this, [this] { queryChecked(); });
    // The panel holding the lists and the buttons is kept as a property of lists_, so that
    // ShowEntry can hide the whole panel from users without design rights.
    lists_->setProperty("box", QVariant::fromValue<QObject*>(listBox));
}

// "VENTES" answers the sales box; any other keyword answers its combo, or null when build
// registered none.
QWidget* TAllReports::filter(const QString& keyword) const {
    if (keyword == "VENTES") return salesBox_;
    auto it = rows_.find(keyword);
    return it == rows_.end() ? nullptr : it->second;
}

QComboBox* TAllReports::lookup(const QString& keyword) const {
    auto it = lookups_.find(keyword);
    return it == lookups_.end() ? nullptr : it->second;
}

// Precondition: `l` comes from lookups(), so build registered a combo for its keyword. Item 0 is
// blank with code 0, meaning no filter. If the query fails, the error is shown in an info box and
// only the blank item remains. filling_ keeps these changes from reaching setFilter.
void TAllReports::fillLookup(const TAllReportsDM::Lookup& l) {
    QComboBox* combo = lookup(l.keyword);
    filling_ = true;
    combo->clear();
    combo->addItem(QString(), QVariant(qlonglong(0)));
    try {
        for (const auto& [code, text] : Data.lookupRows(l)) combo->addItem(text, QVariant(qlonglong(code)));
    } catch (const std::exception& e) {
        dm().host().infoBox(e.what());
    }
    combo->setCurrentIndex(0);
    filling_ = false;
}

void TAllReports::ShowEntry() {
    TDM& d = dm();
    // 1. Rights.
    const bool design = TAllReportsDM::canDesign();
    // Step 1: the lists panel and the insert and edit buttons are shown only to users who may
    // design.
    QWidget* box = qobject_cast<QWidget*>(lists_->property("box").value<QObject*>());
    if (box) box->setVisible(design);
    Navigator.SetVisibleBtns(design ? TzeDBButtonSet{dxInsert, dxEdit, dxPrint} : TzeDBButtonSet{dxPrint});
    // 2. - 3. The filter record and the entry.
    Data.OpenEntry();
    Navigator.SetDataSource(&Data.Codes);
    const EntryDefinition& def = Data.definition();
    title_->setText(Data.entryCaption());
    // filling_ stays set while the lists are rebuilt, so the unchecked items created here do not
    // rewrite the template's query file.
    filling_ = true;
    templates_->clear();
    templates_->addItems(Data.templates());
    auto fillChecks = [](QListWidget* list, const QStringList& names) {
        list->clear();
        for (const QString& n : names) {
            auto* it = new QListWidgetItem(n, list);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        }
    };
    fillChecks(queries_, Data.queries());
    fillChecks(shared_, Data.sharedQueries());
    views_->clear();
    views_->addItems(Data.views());
    filling_ = false;
    // The explicit call refreshes the check marks even when setting the row emits no change, for
    // example when the template list is empty.
    templates_->setCurrentRow(0);
    selectTemplate();
    // 4. Filters.
    for (const TAllReportsDM::Lookup& flt : TAllReportsDM::lookups()) {
        // Step 4: a filter row, label included, is shown only when the definition lists its
        // keyword, and only shown lookups run their query.
        const bool shown = def.has(flt.keyword);
        QWidget* w = rows_[flt.keyword];
        w->setVisible(shown);
        if (auto* form = qobject_cast<QFormLayout*>(filterBox_->layout()))
            if (QWidget* label = form->labelForField(w)) label->setVisible(shown);
        if (shown) fillLookup(flt);
    }
    salesBox_->setVisible(def.has("VENTES"));
    // 5. Period.
    period_->setVisible(def.hasPeriod());
    start_->setVisible(def.hasStart());
    startLabel_->setVisible(def.hasStart());
    const int year = d.fiscalYear() ? d.fiscalYear() : Date::today().year();
    const std::optional<Date> begin = d.folderStart();
    // The company row's FIN, read as a year, caps the dates at 31 December of that year; FIN 2025
    // gives 31/12/2025. Without the row, or when FIN is 0, the cap is 31/12/9999.
    const int last = d.Entreprise.active() && !d.Entreprise.isEmpty() ? int(d.Entreprise["FIN"].toInt()) : 0;
    // Neither field may go before the folder's start date, or before 01/01/1900 when the folder
    // has none.
    start_->setMinimumDate(begin ? ToQDate(*begin) : QDate(1900, 1, 1));
    end_->setMinimumDate(begin ? ToQDate(*begin) : QDate(1900, 1, 1));
    const QDate maxDate = last > 0 ? QDate(last, 12, 31) : QDate(9999, 12, 31);
    start_->setMaximumDate(maxDate);
    // The end date is capped by the company's last year only when the start date is shown.
    end_->setMaximumDate(def.hasStart() ? maxDate : QDate(9999, 12, 31));
    // Defaults: the fiscal-year start computed from the working year and the folder start, up to
    // 31 December of the working year.
    start_->setDate(ToQDate(FiscalYearStart(year, begin)));
    end_->setDate(QDate(year, 12, 31));
}

QString TAllReports::currentTemplate() const {
    // Empty when no template is current; Data.Imprimer and Data.Concevoir then refuse to run.
    return templates_->currentItem() ? templates_->currentItem()->text() : QString();
}

// Names in the .qr are compared case-insensitively, since setCheckedQueries writes them in upper
// case. Shared queries are matched with the "?" prefix they carry in the file, so "?STOCK" checks
// item "Stock" of the shared list only.
void TAllReports::selectTemplate() {
    filling_ = true;
    const QStringList names = Data.checkedQueries(currentTemplate());
    auto check = [&](QListWidget* list, bool sharedList) {
        for (int i = 0; i < list->count(); ++i) {
            const QString n = (sharedList ? "?" : "") + list->item(i)->text();
            const bool on = names.contains(n, Qt::CaseInsensitive);
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    };
    check(queries_, false);
    check(shared_, true);
    filling_ = false;
}

void TAllReports::queryChecked() {
    // Ignored while the code fills the lists or when no template is selected. Otherwise the whole
    // .qr is rewritten from every checked item, the entry's queries first and the shared ones
    // after.
    if (filling_ || currentTemplate().isEmpty()) return;
    QStringList local, shared;
    for (int i = 0; i < queries_->count(); ++i)
        if (queries_->item(i)->checkState() == Qt::Checked) local << queries_->item(i)->text();
    for (int i = 0; i < shared_->count(); ++i)
        if (shared_->item(i)->checkState() == Qt::Checked) shared << shared_->item(i)->text();
    Data.setCheckedQueries(currentTemplate(), local, shared);
}

CatalogueFilters TAllReports::shownFilters() const {
    CatalogueFilters f;
    // A caption with no box counts as checked. Both dates are always taken; withCodes later drops
    // them according to the definition.
    auto box = [this](const char* c) {
        auto it = sales.find(QString::fromUtf8(c));
        return it == sales.end() || it->second->isChecked();
    };
    f.comptant = box("&Inclure les ventes comptant");
    f.aTerme = box("Inclure les ventes à terme");
    f.avoirs = box("Inclure les avoirs");
    f.factures = box("Inclure les Factures");
    f.start = FromQDate(start_->date());
    f.end = FromQDate(end_->date());
    return f;
}

// The dates and sales options as shown, plus the filter record's codes.
CatalogueFilters TAllReports::filters() const { return Data.withCodes(shownFilters()); }

void TAllReports::Imprimer() {
    // When the report module has no preview yet, ShowReportsInWindows is called first with flags
    // taken from the entry's rights digits.
    if (!Data.fr.preview) ShowReportsInWindows(Data.fr, dm().host(), this, CatalogueRightsFlags::of(Data.rights()));
    // Without templates the name is empty, and Data.Imprimer then throws its "Aucun état" message
    // to the caller.
    Data.Imprimer(templates_->count() ? currentTemplate() : QString(), shownFilters());
}

void TAllReports::Concevoir() {
    if (!Data.fr.design) ShowReportsInWindows(Data.fr, dm().host(), this, CatalogueRightsFlags::of(Data.rights()));
    Data.Concevoir(templates_->count() ? currentTemplate() : QString(), shownFilters());
}

void TAllReports::Nouveau() {
    // Does nothing for users without design rights. Otherwise the askName hook, or else the host's
    // input box filled with the current template's name, gives the new name. Cancelling or a blank
    // name stops here.
    if (!TAllReportsDM::canDesign()) return;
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
    // Copies the selected template under the typed name and lists the base name answered.
    // Selecting it fires currentRowChanged, which loads its copied query list.
    templates_->addItem(Data.Nouveau(currentTemplate(), name));
    templates_->setCurrentRow(templates_->count() - 1);
}

void TAllReports::NouvelleRequete(bool view) {
    if (!TAllReportsDM::canDesign()) return;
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
    // The file is created empty before the list is touched. Its base name becomes the item, and
    // only query items can be checked, while view items cannot.
    const QString file = Data.NouvelleRequete(name, view);
    QListWidget* list = view ? views_ : queries_;
    // filling_ keeps the new item's check state from rewriting the current template's .qr.
    filling_ = true;
    auto* it = new QListWidgetItem(QFileInfo(file).completeBaseName(), list);
    if (!view) {
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    filling_ = false;
    list->setCurrentItem(it);
    lists_->setCurrentWidget(list);
    // Opens the new file in the editor, or in the editQuery hook when one is set.
    EditQueryFile(dm(), this, file, Data.pathName(), editQuery);
}

void TAllReports::ModifierRequete() {
    // Acts on the list of the current tab. The templates tab, or no current item, does nothing.
    // Shared queries come from the program's "Queries" folder, other queries and views from the
    // entry's folder, with ".View" or ".sql" as the extension. Nothing opens when no file is
    // found.
    QListWidget* list = qobject_cast<QListWidget*>(lists_->currentWidget());
    if (!list || list == templates_ || !list->currentItem()) return;
    const QString folder = list == shared_ ? Data.fr.programDir() + "Queries" : Data.pathName();
    const QString file = FindReportFile(folder, list->currentItem()->text(), list == views_ ? ".View" : ".sql");
    if (!file.isEmpty()) EditQueryFile(dm(), this, file, Data.pathName(), editQuery);
}

}  // namespace nav
