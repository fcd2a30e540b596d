// "Répertoires": the case directories of the fiscal year.  The list page (grid and filter
// panel) and the entry page with its tabs "Répertoire" (the directory) and "Débours" (the
// vouchers of the directory and of its client); the navigator's commands move between them.
#pragma once

#include <QString>

#include "directories/directories_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolButton;

namespace nav {

class DataSetModel;
class DirectoryFilterPanel;
class FieldLinks;
class GroupedHeader;
class TIntEditor;
class TzeDBLookupEdit;

class TDirectoryList : public TabWindow {
    Q_OBJECT
public:
    explicit TDirectoryList(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Répertoires"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    bool hasDoBars() const override { return true; }
    // Reloads the lists the window picks from (and the vouchers while "Débours" shows).
    void DoBars(QObject* sender) override;
    void FormClose() override;

    TDirectoriesData Data;
    TzeDataLink Navigator;

    // ---- for the tests and the embedding code
    bool onListPage() const;
    bool onLinesTab() const;  // the entry page shows "Débours"
    void showEntry(int tab);  // 0 "Répertoire", 1 "Débours"
    QTableView* grid() const { return grid_; }
    DirectoryFilterPanel* filterPanel() const { return filter_; }
    TIntEditor* numberBox() const { return number_; }
    QToolButton* renameButton() const { return rename_; }
    QLineEdit* exercice() const { return exercice_; }
    QDateEdit* date() const { return opdate_; }
    QCheckBox* exportBox() const { return export_; }
    TzeDBLookupEdit* portCode() const { return portRef_; }
    TzeDBLookupEdit* portName() const { return portName_; }
    TzeDBLookupEdit* clientCode() const { return clientCode_; }
    TzeDBLookupEdit* clientName() const { return clientName_; }
    TzeDBLookupEdit* currency() const { return devise_; }
    QLineEdit* designation() const { return designation_; }
    QLabel* balance() const { return balance_; }
    QTabWidget* entryTabs() const { return tabs_; }
    QTableView* linesGrid() const { return linesGrid_; }
    GroupedHeader* linesHeader() const { return linesHeader_; }
    QPushButton* addButton() const { return add_; }
    QToolButton* removeButton() const { return remove_; }
    // The renumbering dialog is shown through this (tests answer it; empty: the dialog).
    std::function<bool(class TDirectoryEdit&)> execRenumbering;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildListPage();
    void buildEntryPage();
    void execute(int cmd, bool& cont);
    void scrolled();
    void numberEnter();
    void tabChanged(int index);
    void renumber();
    void updateLineButtons();
    void toggleFilter();
    QWidget* entryRow(std::initializer_list<QWidget*> widgets);

    QStackedWidget* pages_;
    QWidget* listPage_;
    QTableView* grid_;
    DataSetModel* model_;
    DirectoryFilterPanel* filter_;
    QTabWidget* tabs_;
    TIntEditor* number_;
    QToolButton* rename_;
    QLineEdit *exercice_, *fournisseur_, *d10_, *designation_, *pv_, *um_, *montant_, *ship_, *bl_;
    QDateEdit *opdate_, *dateD10_, *landing_;
    QCheckBox* export_;
    TzeDBLookupEdit *portRef_, *portName_, *clientCode_, *clientName_, *devise_;
    QLabel* balance_;
    QTableView* linesGrid_;
    GroupedHeader* linesHeader_;
    DataSetModel* linesModel_;
    QPushButton* add_;
    QToolButton* remove_;
    FieldLinks* links_;
    // The number box follows the directory only when another one becomes current.
    int shownRow_ = -2;
    DataSetState shownState_ = DataSetState::Inactive;
    bool switchingTab_ = false;
};

}  // namespace nav
