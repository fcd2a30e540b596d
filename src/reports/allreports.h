// The report catalogue window "Impressions - Etats personalisés": the filters the chosen
// entry's definition (.xfr) asks for, its period, its templates, queries and views, and the
// navigator's print, new and edit commands.  The entry comes from the data module's
// Imprimante row (file and rights digits), set by the catalogue menu.
#pragma once

#include <QString>
#include <functional>
#include <map>

#include "core/dataset.h"
#include "reports/allreports_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;

namespace nav {

class TAllReports : public TabWindow {
    Q_OBJECT
public:
    TAllReports(TDM& dm, QWidget* parent = nullptr);
    ~TAllReports() override;

    QString caption() const override { return "Impressions - Etats personalisés"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    void activationRefresh() override { ShowEntry(); }

    // Reads the entry of Imprimante and lays the window out for it (steps redone when
    // another entry is chosen).
    void ShowEntry();

    // The navigator's commands.
    void Imprimer();   // print: a preview with the entry's rights
    void Concevoir();  // edit: the designer on the selected template
    void Nouveau();    // new: a copy of the selected template
    void NouvelleRequete(bool view);
    void ModifierRequete();

    TAllReportsDM Data;
    TzeDataLink Navigator;
    TfrDM& fr() { return Data.fr; }
    const EntryDefinition& definition() const { return Data.definition(); }
    const QString& pathName() const { return Data.pathName(); }
    const std::string& rights() const { return Data.rights(); }

    QListWidget* templates() const { return templates_; }
    QListWidget* queries() const { return queries_; }
    QListWidget* sharedQueries() const { return shared_; }
    QListWidget* views() const { return views_; }
    QTabWidget* lists() const { return lists_; }
    QWidget* filter(const QString& keyword) const;  // the field of a definition keyword
    QComboBox* lookup(const QString& keyword) const;
    QDateEdit* start() const { return start_; }
    QDateEdit* end() const { return end_; }
    QWidget* periodPanel() const { return period_; }
    QMenu* periodMenu() const { return periodMenu_; }
    std::map<QString, QCheckBox*> sales;  // the four "VENTES" boxes by caption

    // The parameters a print would use now.
    CatalogueFilters filters() const;

    // Tests answer the questions and the editor.
    std::function<bool(QString& text)> askName;
    std::function<void(const QString& file)> editQuery;

private:
    void build();
    void fillLookup(const TAllReportsDM::Lookup& l);
    void selectTemplate();
    void queryChecked();
    QString currentTemplate() const;
    CatalogueFilters shownFilters() const;  // sales options and period as shown
    QLabel* title_ = nullptr;
    QWidget* filterBox_ = nullptr;
    std::map<QString, QWidget*> rows_;  // keyword -> its row (label and field)
    std::map<QString, QComboBox*> lookups_;
    QWidget* salesBox_ = nullptr;
    QWidget* period_ = nullptr;
    QLabel* startLabel_ = nullptr;
    QDateEdit* start_ = nullptr;
    QDateEdit* end_ = nullptr;
    QMenu* periodMenu_ = nullptr;
    QTabWidget* lists_ = nullptr;
    QListWidget* templates_ = nullptr;
    QListWidget* queries_ = nullptr;
    QListWidget* shared_ = nullptr;
    QListWidget* views_ = nullptr;
    bool filling_ = false;
};

// Fills a menu with the catalogue tree; `open` is called with an entry's .xfr path and
// rights when it is chosen.  Answers the number of entries added.
int FillReportMenu(QMenu* menu, const CatalogueNode& tree,
                   const std::function<void(const std::string& file, const std::string& rights)>& open);

}  // namespace nav
