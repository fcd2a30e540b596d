// "Règlements client": the client payments of the fiscal year.  The list page (grid and filter
// panel) and the entry page "Informations sur l'opération" with the payment's header, the
// client's balance, and the tabs "Pièces" (the details, their amount edited in place) and
// "Instances" (the client's open documents: a double-click allocates the payment to one).
#pragma once

#include <QString>

#include "shell/navigator.h"
#include "shell/tabwindow.h"
#include "treasury/pc_data.h"

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolButton;

namespace nav {

class DataSetModel;
class FieldLinks;
class TIntEditor;
class TzeDBLookupEdit;

class TPC : public TabWindow {
    Q_OBJECT
public:
    explicit TPC(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Règlements client"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    bool hasDoBars() const override { return true; }
    void DoBars(QObject* sender) override;
    void activationRefresh() override;
    void FormClose() override;

    TDataPC Data;
    TzeDataLink Navigator;

    // ---- for the tests
    bool onListPage() const;
    QTableView* grid() const { return grid_; }
    QFrame* filterPanel() const { return filter_; }
    TIntEditor* numberBox() const { return number_; }
    QDateEdit* date() const { return opdate_; }
    QLineEdit* amount() const { return montant_; }
    QLabel* notAffected() const { return notAffected_; }
    QLineEdit* observation() const { return observation_; }
    TzeDBLookupEdit* clientCode() const { return clientCode_; }
    TzeDBLookupEdit* clientName() const { return clientName_; }
    TzeDBLookupEdit* caisse() const { return caisse_; }
    TzeDBLookupEdit* state() const { return etat_; }
    QLabel* balance() const { return balance_; }
    QCheckBox* checkReferences() const { return check_; }
    QTabWidget* tabs() const { return tabs_; }
    QTableView* linesGrid() const { return lines_; }
    QTableView* documentsGrid() const { return documents_; }
    QLineEdit* lineAmount() const { return lineAmount_; }
    QToolButton* deleteLineButton() const { return deleteLine_; }
    // A double-click on the current open document.
    void allocate();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildListPage();
    void buildEntryPage();
    void execute(int cmd, bool& cont);
    void scrolled();
    void showEntry();
    void tabChanged(int index);
    void numberEnter();
    void updateBalance();
    void placeLineEditor();
    void lineAmountEntered();
    void deleteLine();
    void boundDates();
    int64_t typedNumber() const;
    void saveSettings();
    void restoreSettings();

    QStackedWidget* pages_;
    QWidget *listPage_, *entryPage_;
    QTableView* grid_;
    DataSetModel* model_;
    QFrame* filter_;
    QDateEdit *filterFrom_ = nullptr, *filterTo_ = nullptr;
    TIntEditor* number_;
    QDateEdit *opdate_, *valeur_;
    QLineEdit *montant_, *observation_;
    QLabel *notAffected_, *balance_;
    TzeDBLookupEdit *etat_, *caisse_, *clientCode_, *clientName_, *mp_;
    QCheckBox* check_;
    QTabWidget* tabs_;
    QTableView *lines_, *documents_;
    DataSetModel *linesModel_, *documentsModel_;
    QLineEdit* lineAmount_;
    QToolButton* deleteLine_;
    FieldLinks* links_;
    int shownRow_ = -2;
    DataSetState shownState_ = DataSetState::Inactive;
    bool switching_ = false;
};

}  // namespace nav
