// "Charges et prestations": the charges and disbursement kinds, their VAT rate and other tax.
#pragma once

#include "directories/charges_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QLineEdit;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace nav {

class DataSetModel;
class FieldLinks;
class GridCellSearch;
class TRecherche;
class TzeDBLookupEdit;

class TChargesF : public TabWindow {
    Q_OBJECT
public:
    explicit TChargesF(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Charges et prestations"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    void FormClose() override;

    TChargesData Data;
    TzeDataLink Navigator;

    QTableView* grid() const { return grid_; }
    QLineEdit* code() const { return code_; }            // "Réf. :" while inserting or without charge
    TRecherche* codeSearch() const { return codeSearch_; }  // "Réf. :" otherwise
    TRecherche* cellSearch() const { return cellSearch_; }  // laid over the grid's focused cell
    QLineEdit* label() const { return label_; }
    QLineEdit* vat() const { return vat_; }
    QLineEdit* taxPerUnit() const { return tic_; }
    QLineEdit* content() const { return utic_; }
    TzeDBLookupEdit* tax() const { return tax_; }
    QToolButton* renameButton() const { return rename_; }
    // True when "Réf. :" shows the code field, false when it shows the search box.
    bool codeShown() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void updateCodeSwitch();
    void newCharge();

    QTableView* grid_;
    DataSetModel* model_;
    QStackedWidget* codeStack_;
    QLineEdit* code_;
    TRecherche* codeSearch_;
    GridCellSearch* cells_;
    TRecherche* cellSearch_;
    QLineEdit *label_, *unit_, *vat_, *tic_, *utic_;
    TzeDBLookupEdit* tax_;
    QToolButton* rename_;
    FieldLinks* links_;
};

}  // namespace nav
