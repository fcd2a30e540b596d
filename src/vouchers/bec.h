// "Bon de charges": the charge vouchers of the fiscal year.  The list page and the entry page:
// the header, the lines grid with the line editors that follow its current row (the charge
// pickers on the entry row only), the line buttons and the footer with the totals box.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "shell/navigator.h"
#include "shell/tabwindow.h"
#include "vouchers/bec_data.h"

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace nav {

class DataSetModel;
class FieldLinks;
class TIntEditor;
class TzeDBLookupEdit;
class TzeRich;

class TBEC : public TabWindow {
    Q_OBJECT
public:
    explicit TBEC(TDM& dm, QWidget* parent = nullptr);
    ~TBEC() override;

    QString caption() const override { return "Bon de charges"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    bool hasDoBars() const override { return true; }
    void DoBars(QObject* sender) override;
    void activationRefresh() override;
    void FormClose() override;

    TDataBEC Data;
    TzeDataLink Navigator;

    // ---- for the tests
    bool onListPage() const;
    QTableView* grid() const { return grid_; }
    QTableView* linesGrid() const { return lines_; }
    QFrame* filterPanel() const { return filter_; }
    TIntEditor* numberBox() const { return number_; }
    QDateEdit* date() const { return opdate_; }
    QLineEdit* invoice() const { return facture_; }
    TzeDBLookupEdit* supplierCode() const { return supplierCode_; }
    TzeDBLookupEdit* supplierName() const { return supplierName_; }
    QToolButton* changeSupplierButton() const { return changeSupplier_; }
    QLabel* debt() const { return debt_; }
    TzeDBLookupEdit* chargeCode() const { return chargeCode_; }
    TzeDBLookupEdit* chargeName() const { return chargeName_; }
    QLineEdit* quantity() const { return qte_; }
    QLineEdit* price() const { return price_; }
    QLineEdit* discount() const { return discount_; }
    QCheckBox* ttcBox() const { return ttc_; }
    QCheckBox* noVatBox() const { return notva_; }
    QLineEdit* timbre() const { return timbre_; }
    QToolButton* timbreButton() const { return timbreBtn_; }
    QToolButton* deleteLineButton() const { return deleteLine_; }
    QToolButton* notesButton() const { return notes_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    QLabel* totals() const { return totals_; }
    TzeRich* notesEditor() const { return rich_; }
    QWidget* notesPanel() const { return notesPanel_; }
    // The stamp-duty dialog (tests answer it; empty: the number dialog "Valeur du timbre").
    std::function<std::optional<QString>(const QString& current)> askTimbre;
    // Confirms the line with its editors' values and moves (+1, -1, 0).
    void confirmLine(int move);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildListPage();
    void buildEntryPage();
    void execute(int cmd, bool& cont);
    void scrolled();
    void lineMoved();
    void showLine();
    void chargePicked();
    void clearEntry();
    void goToEntryRow();
    void numberEnter();
    void stampDuty();
    void showNotes(bool on);
    void updateTotals();
    void updateDebt();

    QStackedWidget* pages_;
    QWidget *listPage_, *entryPage_;
    QTableView *grid_, *lines_;
    DataSetModel *model_, *linesModel_;
    QFrame* filter_;
    TIntEditor* number_;
    QToolButton *renumber_, *changeSupplier_, *timbreBtn_, *deleteLine_, *notes_, *up_, *down_, *newLine_;
    QDateEdit *opdate_, *datebc_;
    QLineEdit *facture_, *nbc_, *memo_, *author_, *qte_, *price_, *discount_, *timbre_;
    TzeDBLookupEdit *supplierCode_, *supplierName_, *chargeCode_, *chargeName_, *mp_;
    QCheckBox *ttc_, *notva_, *notic_;
    QLabel *debt_, *totals_;
    TzeRich* rich_;
    QWidget* notesPanel_;
    FieldLinks* links_;
    bool supplierUnlocked_ = false;
    int shownRow_ = -2;
    DataSetState shownState_ = DataSetState::Inactive;
    Value shownLine_;
};

}  // namespace nav
