// The services window: the list of services with its searches, the code and designation, the
// page " Général" and the page "Prix de vente" with one price per price list; F12 filters the
// list by family.
#pragma once

#include <QDialog>
#include <QString>

#include "parties/filtres_data.h"
#include "parties/products_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace nav {

class FieldLinks;
class TRecherche;
class TzeDBGrid;
class TzeTreePicker;

// The family filter: a family chosen in the tree, "Filtrer" or "Annuler le filtre".
class TFFiltres : public QDialog {
    Q_OBJECT
public:
    // `filtres`, when given, keeps the family chosen from one filter to the next (its FAMILLE).
    TFFiltres(TDM& dm, MemTable* filtres, QWidget* parent = nullptr);

    TFiltresDM Data;
    // The filter produced ("" after "Annuler le filtre").
    std::string Filtre;
    TzeTreePicker* family() const { return family_; }
    QPushButton* filterButton() const { return filter_; }
    QPushButton* clearButton() const { return clear_; }
    // "Filtrer": the filter of the chosen family (nothing without one).
    void Filtrer();
    void AnnulerFiltre();

private:
    TDM& dm_;
    MemTable* filtres_;
    TzeTreePicker* family_;
    QPushButton* filter_;
    QPushButton* clear_;
};

class TProductsF : public TabWindow {
    Q_OBJECT
public:
    enum Page { General = 0, SalePrices };

    explicit TProductsF(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Prestations"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    void activationRefresh() override;

    TDataProduitsF Data;
    TzeDataLink Navigator;
    // The filter dialog's answer, for tests (empty: ask the user with the dialog).
    std::function<bool(TFFiltres&)> filterOverride;

    // ---- what the tests drive
    TzeDBGrid* list() const { return list_; }
    TRecherche* gridSearch() const { return gridSearch_; }
    TRecherche* search() const { return search_; }
    QLineEdit* code() const { return code_; }
    QLineEdit* designation() const { return designation_; }
    QToolButton* codeButton() const { return btnEdit_; }
    QTabWidget* pages() const { return pages_; }
    TzeTreePicker* family() const { return family_; }
    QCheckBox* discountPerUnit() const { return tremise_; }
    QCheckBox* deletionLocked() const { return deletion_; }
    TzeDBGrid* prices() const { return pricesGrid_; }
    bool pricesVisible() const;

    // ---- the window's handlers
    void ScrollProducts();
    void MvtProducts(int command, bool& cont);
    void btnEditClick();
    void PageProduitChange(int index);
    // F12: the family filter.
    void FilterClick();

private:
    bool guarded(const std::function<void()>& f);
    void insertProduct();
    QWidget* buildGeneral();
    QWidget* buildPrices();
    bool eventFilter(QObject* o, QEvent* e) override;

    FieldLinks* links_;
    TzeDBGrid* list_;
    TRecherche* gridSearch_;
    TRecherche* search_;
    QLineEdit* code_;
    QLineEdit* designation_;
    QToolButton* btnEdit_;
    QTabWidget* pages_;
    TzeTreePicker* family_ = nullptr;
    QCheckBox* tremise_ = nullptr;
    QCheckBox* deletion_ = nullptr;
    TzeDBGrid* pricesGrid_ = nullptr;
    bool switching_ = false;
};

}  // namespace nav
