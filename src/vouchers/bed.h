// "Bon de débours": the disbursement vouchers of the fiscal year.  The list page (grid and
// filter panel) and the entry page with its number box and the tabs "Général", "Règlements",
// "Instances" and "Répertoires" (the directory chooser of the voucher's client).
#pragma once

#include <QString>
#include <functional>

#include "shell/navigator.h"
#include "shell/tabwindow.h"
#include "vouchers/bed_data.h"

// Declares the tab window of the disbursement vouchers. It is built over the TBEDData frame held
// in Data and the navigator link held in Navigator, which the shell reaches through frame() and
// navigator(). A stacked widget holds two pages: the list page with its grid and filter panel, and
// the entry page with its number box, voucher fields, tabs, payments grid and directory chooser.
// The public accessors hand these widgets to the tests so they can drive the window.
class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;

namespace nav {

class DataSetModel;
class FieldLinks;
class GroupedHeader;
class TDirectoryClient;
class TIntEditor;
class TzeDBLookupEdit;

class TBED : public TabWindow {
    Q_OBJECT
public:
    explicit TBED(TDM& dm, QWidget* parent = nullptr);

    // The caption is a fixed string, so it stays the same whichever page or voucher is shown.
    QString caption() const override { return "Bon de débours"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    bool hasDoBars() const override { return true; }
    void DoBars(QObject* sender) override;
    void activationRefresh() override;
    void FormClose() override;

    // Data is public so the shell, through frame(), and the tests work on the same frame instance
    // that the window edits.
    TBEDData Data;
    TzeDataLink Navigator;

    // ---- for the tests
    bool onListPage() const;
    QTableView* grid() const { return grid_; }
    QFrame* filterPanel() const { return filter_; }
    TIntEditor* numberBox() const { return number_; }
    QToolButton* renumberButton() const { return renumber_; }
    QLineEdit* invoice() const { return facture_; }
    QDateEdit* date() const { return opdate_; }
    TzeDBLookupEdit* supplierCode() const { return supplierCode_; }
    TzeDBLookupEdit* supplierName() const { return supplierName_; }
    TzeDBLookupEdit* clientCode() const { return clientCode_; }
    TzeDBLookupEdit* clientName() const { return clientName_; }
    TzeDBLookupEdit* chargeCode() const { return chargeCode_; }
    TzeDBLookupEdit* chargeName() const { return chargeName_; }
    TzeDBLookupEdit* kind() const { return kind_; }
    TzeDBLookupEdit* directory() const { return directory_; }
    QLineEdit* amount() const { return montant_; }
    QLabel* debt() const { return debt_; }
    QLabel* reminder() const { return reminder_; }
    QTabWidget* tabs() const { return tabs_; }
    QTableView* paymentsGrid() const { return payments_; }
    TDirectoryClient* chooser() const { return chooser_; }
    // The "Je suis sûr(e)" question (tests answer it; empty: the dialog).
    std::function<bool(const std::string&)> askSure;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildListPage();
    void buildEntryPage();
    void execute(int cmd, bool& cont);
    void scrolled();
    void numberEnter();
    void tabChanged(int index);
    void assign();
    void showEntry();
    void blink();
    void updateDebt();

    QStackedWidget* pages_;
    QWidget *listPage_, *entryPage_;
    QTableView* grid_;
    DataSetModel* model_;
    QFrame* filter_;
    TIntEditor* number_;
    QToolButton* renumber_;
    QLineEdit *facture_, *montant_, *remise_, *txRemise_, *nbc_, *chauffeur_, *matricule_, *exercice_, *port_, *linked_,
        *author_;
    QDateEdit *opdate_, *datebc_;
    QCheckBox* export_;
    TzeDBLookupEdit *kind_, *supplierCode_, *supplierName_, *clientCode_, *clientName_, *chargeCode_, *chargeName_, *mp_,
        *directory_;
    QPlainTextEdit* infos_;
    QLabel *debt_, *reminder_;
    QTabWidget* tabs_;
    QTableView* payments_;
    DataSetModel* paymentsModel_;
    TDirectoryClient* chooser_;
    QTimer* timer_;
    FieldLinks* links_;
    bool green_ = false;
    // Starts at -2 and the state at Inactive, values below any row number and before any open
    // dataset, so the first comparison with the current row and state finds a difference.
    int shownRow_ = -2;
    DataSetState shownState_ = DataSetState::Inactive;
};

}  // namespace nav
