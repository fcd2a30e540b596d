// "Règlements fournisseur": the supplier payments of the fiscal year.  The list page (grid and
// filter panel) and the entry page "Informations sur l'opération" with its header and the tabs
// "Pièces" (the payment's details) and "Instances" (the supplier's open documents, allocated by
// a double-click).
#pragma once

#include <QString>

#include "shell/navigator.h"
#include "shell/tabwindow.h"
#include "treasury/pf_data.h"

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;

namespace nav {

class DataSetModel;
class FieldLinks;
class TIntEditor;
class TzeDBLookupEdit;

class TPF : public TabWindow {
    Q_OBJECT
public:
    explicit TPF(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Règlements fournisseur"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    bool hasDoBars() const override { return true; }
    void DoBars(QObject* sender) override;
    void activationRefresh() override;
    void FormClose() override;

    TDataPF Data;
    TzeDataLink Navigator;

    // The settings section of the window's remembered state.
    static const char* const kSettingsGroup;

    // ---- for the tests
    bool onListPage() const;
    QTableView* grid() const { return grid_; }
    QFrame* filterPanel() const { return filter_; }
    TIntEditor* numberBox() const { return number_; }
    QDateEdit* date() const { return opdate_; }
    QLineEdit* amount() const { return montant_; }
    QLineEdit* observation() const { return observation_; }
    TzeDBLookupEdit* supplierCode() const { return supplierCode_; }
    TzeDBLookupEdit* supplierName() const { return supplierName_; }
    TzeDBLookupEdit* charge() const { return charge_; }
    TzeDBLookupEdit* cashRegister() const { return caisse_; }
    QLabel* debt() const { return debt_; }
    QLabel* unallocated() const { return notAffected_; }
    QCheckBox* checkReferences() const { return check_; }
    QTabWidget* tabs() const { return tabs_; }
    QTableView* linesGrid() const { return lines_; }
    QTableView* instancesGrid() const { return instances_; }
    QPushButton* removeLineButton() const { return removeLine_; }
    // Allocates the payment to an open document, as a double-click on its row does.
    void allocateRow(int row);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildListPage();
    void buildEntryPage();
    void execute(int cmd, bool& cont);
    void scrolled();
    void showEntry();
    void numberEnter();
    void tabChanged(int index);
    void updateDebt();
    int64_t typedNumber() const;

    QStackedWidget* pages_;
    QWidget *listPage_, *entryPage_;
    QTableView *grid_, *lines_, *instances_;
    DataSetModel *model_, *linesModel_, *instancesModel_;
    QFrame* filter_;
    TIntEditor* number_;
    QDateEdit *opdate_, *datevaleur_;
    QLineEdit *montant_, *observation_;
    TzeDBLookupEdit *supplierCode_, *supplierName_, *charge_, *etat_, *caisse_, *mp_;
    QLabel *debt_, *notAffected_;
    QCheckBox* check_;
    QTabWidget* tabs_;
    QPushButton* removeLine_;
    FieldLinks* links_;
    int shownRow_ = -2;
    Value shownCode_;
    DataSetState shownState_ = DataSetState::Inactive;
    bool changingTab_ = false;
};

}  // namespace nav
