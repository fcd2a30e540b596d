/*
 * Builds the report dialogs and connects report runs to them. ShowReportsInWindows fills a TfrDM's
 * preview, print and design callbacks, so a run opens TfrxPreview, goes straight to the printer,
 * or opens TfrxDesigner. TFileReport lists the templates and queries of a report folder through
 * TFileReportData and keeps each template's checked queries in step with the list. It forwards its
 * print, list, new and edit commands to that data object and shows any exception as an error
 * message. TDeuxDates asks for a period, or only its end, bounded by the folder's start and the
 * company's last year; the list command uses it unless askPeriod answers instead. The dialog's
 * options and geometry are read from QSettings when it is built and written back when it closes.
 */
#include "reports/reportwindows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/helpers.h"
#include "data/dm.h"
#include "reports/designer.h"
#include "reports/preview.h"
#include "sqltools/sqleditor.h"

namespace nav {

// Both converters rebuild the date from year, month and day, so ToQDate(FromQDate(q)) gives back
// the same calendar day as q.
QDate ToQDate(Date d) { return QDate(d.year(), d.month(), d.dayOfMonth()); }
Date FromQDate(const QDate& d) { return Date::fromYmd(d.year(), d.month(), d.day()); }

QString MonthName(int month) {
    static const char* const names[] = {"Janvier", "Février", "Mars",      "Avril",   "Mai",      "Juin",
                                        "Juillet", "Août",    "Septembre", "Octobre", "Novembre", "Décembre"};
    // Months outside 1..12 (0, 13, negatives) give an empty string instead of indexing past the
    // table; month 1 maps to names[0]. fromUtf8 decodes the accented names.
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

QString ProgramFolder(const QString& relative) {
    QString r = relative;
    // Backslashes become slashes before joining with the session's program folder, e.g.
    // "Reports\\Facture" gives <programDir>/Reports/Facture.
    r.replace('\\', '/');
    return QDir(QString::fromStdString(session().programDir)).filePath(r);
}

void ShowReportsInWindows(TfrDM& fr, Ui& ui, QWidget* parent, const CatalogueRightsFlags& rights) {
    // rights and parent are copied into the callback, but ui is captured by reference, so ui must
    // outlive fr's callbacks.
    fr.preview = [&ui, parent, rights](ReportRunData& rd) {
        TfrxPreview p(rd, ui, parent);
        // The designer is offered only when the rights allow editing and the session user is 1 or
        // holds right 114; otherwise design stays empty.
        if (rights.edit && (session().currentUser == 1 || session().hasRight(114)))
            p.design = [&rd, &ui, &p] {
                TfrxDesigner d(rd, ui, &p);
                d.exec();
                // The preview shows the template as it is now.
                try {
                    // The template is reloaded from its file and laid out again before p.reload().
                    // If loading fails, tmpl and the pages stay as they were and the error is
                    // shown instead.
                    rd.tmpl = report::LoadTemplate(rd.templateFile);
                    rd.prepared = rd.relayout(rd.tmpl);
                    p.reload();
                } catch (const std::exception& e) {
                    ui.messageBox(e.what(), MsgType::Error, mbOK);
                }
            };
        p.setRights(rights.saveAndExport, rights.print, rights.edit);
        p.exec();
    };
    fr.print = [&ui](ReportRunData& rd) {
        // With no installed printer nothing is printed; the user is told to save a PDF from the
        // preview instead.
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            ui.messageBox("Aucune imprimante n'est installée sur cet ordinateur : enregistrez l'état en PDF depuis l'aperçu.",
                          MsgType::Information, mbOK);
            return;
        }
        // No printer dialog is shown: a default-constructed QPrinter targets the system's default
        // printer, at its high resolution.
        QPrinter printer(QPrinter::HighResolution);
        PrintPages(rd.prepared, printer);
    };
    fr.design = [&ui, parent](ReportRunData& rd) {
        TfrxDesigner d(rd, ui, parent);
        d.exec();
    };
}

void EditQueryFile(TDM& dm, QWidget* parent, const QString& file, const QString& folder,
                   const std::function<void(const QString&)>& hook) {
    // A set hook replaces the editor entirely, and nothing is loaded.
    if (hook) {
        hook(file);
        return;
    }
    TFEditors ed(&dm.CCE(), dm.host(), parent);
    // View names are loaded only when the file itself loaded: first those of the report folder,
    // then those of the program's Vues folder.
    if (ed.LoadFile(file)) {
        ed.LoadViews(folder);
        ed.LoadViews(ProgramFolder("Vues"));
        ed.exec();
    }
}

void PrintDocument(TDM& dm, DataSet& document, const QString& datasetName, const QString& reportFolder, QWidget* parent) {
    // reportFolder is resolved against the program folder before the dialog sees it, e.g.
    // "Reports\\Facture" becomes <programDir>/Reports/Facture.
    TFileReport dlg(dm, &document, datasetName, ProgramFolder(reportFolder), parent);
    dlg.exec();
}

// ---------------------------------------------------------------- TDeuxDates

TDeuxDates::TDeuxDates(TDM& dm, Ui& ui, int tag, QWidget* parent) : QDialog(parent), ui_(ui), tag_(tag) {
    setObjectName("TDeuxDates");
    setWindowTitle("Situation entre deux dates ...");
    auto* g = new QGridLayout(this);
    start_ = new QDateEdit(this);
    start_->setObjectName("Debut");
    end_ = new QDateEdit(this);
    end_->setObjectName("Fin");
    for (QDateEdit* e : {start_, end_}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat("dd/MM/yyyy");
    }
    auto* startLabel = new QLabel("Du :", this);
    g->addWidget(startLabel, 0, 0);
    g->addWidget(start_, 0, 1);
    g->addWidget(new QLabel("Au :", this), 1, 0);
    g->addWidget(end_, 1, 1);
    // The year is the fiscal year, or the current calendar year when fiscalYear() returns 0.
    const int year = dm.fiscalYear() ? dm.fiscalYear() : Date::today().year();
    const std::optional<Date> begin = dm.folderStart();
    // The last allowed year is the company's FIN column when Entreprise is open and has a record,
    // else the same year. For example, FIN n caps both fields at 31/12 of n.
    const int last = dm.Entreprise.active() && !dm.Entreprise.isEmpty() ? int(dm.Entreprise["FIN"].toInt()) : year;
    if (begin) {
        start_->setMinimumDate(ToQDate(*begin));
        end_->setMinimumDate(ToQDate(*begin));
    }
    // A last year of 0 or less leaves the maximum unset.
    if (last > 0) {
        start_->setMaximumDate(QDate(last, 12, 31));
        end_->setMaximumDate(QDate(last, 12, 31));
    }
    // The start defaults to what FiscalYearStart derives from the year and the folder's start; the
    // end defaults to 31 December of the year.
    start_->setDate(ToQDate(FiscalYearStart(year, begin)));
    end_->setDate(QDate(year, 12, 31));
    // With a tag other than 0, only the end is asked: the start field and its label are hidden but
    // still hold a date.
    start_->setVisible(tag == 0);
    startLabel->setVisible(tag == 0);
    auto* mois = new QPushButton("Mois", this);
    mois->setObjectName("Mois");
    months_ = new QMenu(mois);
    for (int m = 1; m <= 12; ++m)
        months_->addAction(MonthName(m), this, [this, year, m] {
            const Period p = MonthPeriod(year, m);
            if (tag_ == 0) start_->setDate(ToQDate(p.start));
            end_->setDate(ToQDate(p.end));
        });
    months_->addSeparator();
    months_->addAction("Aujourd'hui", this, [this, year] {
        // TodayInYear moves today into the dialog's year, and both fields receive it even when the
        // start field is hidden.
        const QDate d = ToQDate(TodayInYear(Date::today(), year));
        start_->setDate(d);
        end_->setDate(d);
    });
    mois->setMenu(months_);
    g->addWidget(mois, 0, 2);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Annuler", this);
    g->addWidget(ok, 2, 1);
    g->addWidget(cancel, 2, 2);
    connect(ok, &QPushButton::clicked, this, &TDeuxDates::accept);
    connect(cancel, &QPushButton::clicked, this, &TDeuxDates::reject);
}

Date TDeuxDates::startDate() const { return FromQDate(start_->date()); }
Date TDeuxDates::endDate() const { return FromQDate(end_->date()); }

void TDeuxDates::accept() {
    // The order is checked only in two-date mode; returning before QDialog::accept keeps the
    // dialog open after the error.
    if (tag_ == 0 && start_->date() > end_->date()) {
        ui_.messageBox("La date de début doit être inférieure ou égale à celle de la fin", MsgType::Error, mbOK);
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- TFileReport

TFileReport::TFileReport(TDM& dm, DataSet* document, const QString& datasetName, const QString& folder, QWidget* parent)
    : QDialog(parent), dm_(dm), data_(std::make_unique<TFileReportData>(dm, document, datasetName, folder)) {
    setObjectName("TFileReport");
    setWindowTitle("Etats personalisés");
    resize(520, 420);
    // The data's report module opens its previews and designer as children of this dialog, with
    // the default value of the rights.
    ShowReportsInWindows(data_->fr(), dm.host(), this);
    auto* v = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    templates_ = new QListWidget(pages_);
    templates_->setObjectName("Etats");
    queries_ = new QListWidget(pages_);
    queries_->setObjectName("Requetes");
    pages_->addTab(templates_, "Etats");
    pages_->addTab(queries_, "Requêtes");
    v->addWidget(pages_, 1);
    showDialog_ = new QCheckBox("Afficher la boîte de dialogue d'impression", this);
    quitAfter_ = new QCheckBox("Quitter directement après impressipn", this);
    v->addWidget(showDialog_);
    v->addWidget(quitAfter_);
    auto* row = new QHBoxLayout;
    print_ = new QToolButton(this);
    print_->setObjectName("Imprimer");
    print_->setText("Imprimer - F11");
    new_ = new QPushButton("Nouveau", this);
    edit_ = new QPushButton("Modifier", this);
    auto* close = new QPushButton("Fermer", this);
    row->addWidget(print_);
    row->addStretch(1);
    row->addWidget(new_);
    row->addWidget(edit_);
    row->addWidget(close);
    v->addLayout(row);

    // guarded turns an exception thrown by a command into an error message instead of letting it
    // leave the Qt slot. The print, new and edit buttons, the double click and the list menu entry
    // go through it.
    auto guarded = [this](void (TFileReport::*f)()) {
        return [this, f] {
            try {
                (this->*f)();
            } catch (const std::exception& e) {
                dm_.host().messageBox(e.what(), MsgType::Error, mbOK);
            }
        };
    };
    connect(print_, &QToolButton::clicked, this, guarded(&TFileReport::Imprimer));
    connect(new_, &QPushButton::clicked, this, guarded(&TFileReport::Nouveau));
    connect(edit_, &QPushButton::clicked, this, guarded(&TFileReport::Modifier));
    connect(close, &QPushButton::clicked, this, &TFileReport::close);
    connect(templates_, &QListWidget::itemDoubleClicked, this, guarded(&TFileReport::Imprimer));
    connect(templates_, &QListWidget::currentRowChanged, this, [this] { selectTemplate(); });
    connect(queries_, &QListWidget::itemChanged, this, [this] {
        // filling_ stops the programmatic check changes of fillLists and selectTemplate from being
        // written back as the template's stored choice.
        if (filling_ || currentTemplate().isEmpty()) return;
        QStringList checked;
        for (int i = 0; i < queries_->count(); ++i)
            if (queries_->item(i)->checkState() == Qt::Checked) checked << queries_->item(i)->text();
        // The full list of checked names replaces what the data holds for the current template.
        data_->setCheckedQueries(currentTemplate(), checked);
    });

    // 1. Settings, lists, rights.
    QSettings s("KV", "N3Z");
    s.beginGroup("TRE/Editer");
    // Both options default to on when nothing was saved.
    showDialog_->setChecked(s.value("ShowPrintDialog", true).toBool());
    quitAfter_->setChecked(s.value("QuitAfterPrint", true).toBool());
    const QByteArray geometry = s.value("Geometry").toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    s.endGroup();
    // Users who cannot design get New and Modifier disabled, and the queries tab appears only when
    // they can design and a document was given.
    const bool design = TFileReportData::canDesign();
    new_->setEnabled(design);
    edit_->setEnabled(design);
    pages_->setTabVisible(1, design && document);
    // Only a document dialog gets the split button whose menu offers the list print.
    if (document) {
        auto* menu = new QMenu(print_);
        menu->addAction("Imprimer une liste", this, guarded(&TFileReport::ImprimerListe));
        print_->setMenu(menu);
        print_->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // Filled last, because fillLists needs both lists and selects a template.
    fillLists();
}

TFileReport::~TFileReport() = default;

void TFileReport::fillLists() {
    filling_ = true;
    // The selection is remembered by name before clearing, so a refreshed list returns to the same
    // template, or to row 0 when it is gone.
    const QString current = currentTemplate();
    templates_->clear();
    templates_->addItems(data_->templates());
    queries_->clear();
    for (const QString& q : data_->queries()) {
        auto* it = new QListWidgetItem(q, queries_);
        // Query items become checkable and start unchecked; selectTemplate then checks those
        // stored for the chosen template.
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    // filling_ is cleared before setCurrentRow, so a row change runs selectTemplate normally. The
    // explicit call below covers the case where the row stays the same and no signal fires.
    filling_ = false;
    const auto found = templates_->findItems(current, Qt::MatchExactly);
    templates_->setCurrentRow(found.isEmpty() ? 0 : templates_->row(found.first()));
    selectTemplate();
}

QString TFileReport::currentTemplate() const {
    return templates_->currentItem() ? templates_->currentItem()->text() : QString();
}

void TFileReport::selectTemplate() {
    filling_ = true;
    const QStringList checked = data_->checkedQueries(currentTemplate());
    for (int i = 0; i < queries_->count(); ++i) {
        bool on = false;
        // Names compare without regard to case, so a stored "Clients" checks the item "CLIENTS".
        for (const QString& c : checked) on = on || c.compare(queries_->item(i)->text(), Qt::CaseInsensitive) == 0;
        queries_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void TFileReport::Imprimer() {
    // An empty list or no selection throws; the guarded slot or keyPressEvent shows the message.
    if (templates_->count() == 0 || currentTemplate().isEmpty())
        throw std::runtime_error("Aucun état n'a été detecté.");
    data_->print(currentTemplate(), showDialog_->isChecked());
    // The dialog closes only after print returned without throwing.
    if (quitAfter_->isChecked()) close();
}

void TFileReport::ImprimerListe() {
    if (templates_->count() == 0 || currentTemplate().isEmpty())
        throw std::runtime_error("Aucun état n'a été detecté.");
    Date start, end;
    // When askPeriod is set it replaces the period dialog; refusing either one ends the command
    // without printing.
    if (askPeriod) {
        if (!askPeriod(start, end)) return;
    } else {
        // Tag 0 asks for both dates.
        TDeuxDates d(dm_, dm_.host(), 0, this);
        if (d.exec() != QDialog::Accepted) return;
        start = d.startDate();
        end = d.endDate();
    }
    data_->printList(currentTemplate(), start, end, showDialog_->isChecked());
    // The dialog closes after every list print, whatever quitAfter says.
    close();
}

void TFileReport::Modifier() {
    if (!TFileReportData::canDesign()) return;
    // On the queries tab, the current query's .sql file is found without regard to case and
    // opened; with no current query, nothing happens.
    if (pages_->currentIndex() == 1) {
        if (!queries_->currentItem()) return;
        EditQueryFile(dm_, this, FindReportFile(data_->folder(), queries_->currentItem()->text(), ".sql"),
                      data_->folder(), editQuery);
        return;
    }
    if (currentTemplate().isEmpty()) throw std::runtime_error("Aucun état n'a été detecté.");
    data_->design(currentTemplate());
}

void TFileReport::Nouveau() {
    if (!TFileReportData::canDesign()) return;
    const bool query = pages_->currentIndex() == 1;
    // A new template is proposed under the current template's name; a new query starts from an
    // empty name.
    QString name = query ? QString() : currentTemplate();
    const std::string prompt = query ? "Veuillez introduire le nom de la nouvelle requête à créer"
                                     : "Veuillez introduire le nom du nouveau modèle d'impression à créer";
    bool ok;
    if (askName) {
        ok = askName(name);
    } else {
        std::string text = name.toStdString();
        ok = dm_.host().inputBox(prompt, text);
        name = QString::fromStdString(text);
    }
    // A refusal or a blank name creates nothing.
    if (!ok || name.trimmed().isEmpty()) return;
    if (query) {
        const QString file = data_->newQuery(name);
        // The lists are refilled so the new query is listed before it opens in the editor.
        fillLists();
        EditQueryFile(dm_, this, file, data_->folder(), editQuery);
    } else {
        // The new template is made from the current one. After the refill, the created name is
        // selected if it is listed; otherwise fillLists' selection stays.
        const QString created = data_->newTemplate(currentTemplate(), name);
        fillLists();
        const auto found = templates_->findItems(created, Qt::MatchExactly);
        if (!found.isEmpty()) templates_->setCurrentItem(found.first());
    }
}

void TFileReport::keyPressEvent(QKeyEvent* e) {
    // F11 runs the print command like the button; the exception is caught here because this call
    // is not guarded.
    if (e->key() == Qt::Key_F11) {
        try {
            Imprimer();
        } catch (const std::exception& ex) {
            dm_.host().messageBox(ex.what(), MsgType::Error, mbOK);
        }
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFileReport::saveSettings() {
    QSettings s("KV", "N3Z");
    s.beginGroup("TRE/Editer");
    s.setValue("ShowPrintDialog", showDialog_->isChecked());
    s.setValue("QuitAfterPrint", quitAfter_->isChecked());
    s.setValue("Geometry", saveGeometry());
    s.endGroup();
}

void TFileReport::closeEvent(QCloseEvent* e) {
    // Settings are saved and ClearReportDocument is called on every close, including the one after
    // printing.
    saveSettings();
    data_->fr().ClearReportDocument();
    QDialog::closeEvent(e);
}

}  // namespace nav
