// The client and supplier windows: the list of third parties of one kind with an incremental
// search, the code and name, and the pages of the current third party ("Général", "Etat civil",
// "Tarification", "Comptabilité", "Contacts", "Débours").  Which pages and controls show, and
// which may be changed, follows the kind and the user's rights.
#pragma once

#include <QString>

#include "parties/tiers_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace nav {

class FieldLinks;
class TRecherche;
class TzeDBGrid;
class TzeDBLookupEdit;
class TzeRich;
class TzeTreePicker;

class TTiersF : public TabWindow {
    Q_OBJECT
public:
    // The pages, in their order.
    enum Page { General = 0, EtatCivil, Tarification, Comptabilite, ContactsPage, DeboursPage };

    TTiersF(TDM& dm, int tag, const QString& caption, QWidget* parent = nullptr);

    QString caption() const override { return caption_; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    bool hasDoBars() const override { return true; }
    void DoBars(QObject* sender) override;
    bool queryClose() override;

    TData_Tiers Data;
    TzeDataLink Navigator;

    // ---- what the tests drive
    TzeDBGrid* list() const { return list_; }
    TRecherche* search() const { return search_; }
    QLineEdit* code() const { return code_; }  // "Code :"
    QLineEdit* name() const { return name_; }
    QToolButton* renameButton() const { return rename_; }
    QCheckBox* checkDouble() const { return checkDouble_; }
    QTabWidget* pages() const { return pages_; }
    bool pageVisible(Page p) const;
    bool pageEnabled(Page p) const;
    // Moves to a page as a click on its tab does (refused moves stay where they were).
    void showPage(Page p);
    QCheckBox* blocked() const { return blocked_; }  // "Tiers bloqué"
    QLineEdit* creditLimit() const { return creditLimit_; }
    QLineEdit* risk() const { return risk_; }
    QGroupBox* creditOptions() const { return creditGroup_; }
    QGroupBox* discountOptions() const { return discountGroup_; }
    TzeTreePicker* breakdown() const { return breakdown_; }
    QCheckBox* specialPrices() const { return grille_; }  // "Activer les tarifs spéciaux"
    QWidget* specialPricePanel() const { return pricePanel_; }
    TzeDBGrid* prices() const { return pricesGrid_; }
    QToolButton* minusPrice() const { return minusPrice_; }
    TzeDBGrid* oldBalance() const { return balanceGrid_; }
    QToolButton* minusOldBalance() const { return minusBalance_; }
    QLabel* balance() const { return balance_; }
    TzeDBGrid* contacts() const { return contactsGrid_; }
    QToolButton* minusContact() const { return minusContact_; }
    TzeDBGrid* disbursement() const { return deboursGrid_; }
    TRecherche* chargePicker() const { return chargePicker_; }
    QToolButton* minusDebours() const { return minusDebours_; }

    // ---- the window's handlers
    void ScrollTiers();
    void LaPageChange(int index);
    void NavigatorExecute(int command, bool& cont);
    void RenameBtnClick();
    void MinusContactClick();
    void MinusDeboursClick();
    void MinusOldBalanceClick();
    void MinusPriceClick();
    // Enter in the charge picker of the entry row.
    void eChargeKeyDown();

protected:
    // The kind's own layout and rights; run once by the constructor of each window.
    void applyKind();

private:
    QWidget* buildGeneral();
    QWidget* buildCivilStatus();
    QWidget* buildPricing();
    QWidget* buildAccounting();
    QWidget* buildContacts();
    QWidget* buildDisbursement();
    bool guarded(const std::function<void()>& f);
    bool nameEnabled() const;
    void loadPage(int index);
    void updateControls();

    QString caption_;
    FieldLinks* links_ = nullptr;
    TRecherche* search_ = nullptr;
    TzeDBGrid* list_ = nullptr;
    QLineEdit* code_ = nullptr;
    QToolButton* rename_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* checkDouble_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QComboBox* kind_ = nullptr;
    QCheckBox* blocked_ = nullptr;
    QGroupBox* creditGroup_ = nullptr;
    QGroupBox* discountGroup_ = nullptr;
    QLineEdit* creditLimit_ = nullptr;
    QLineEdit* risk_ = nullptr;
    TzeTreePicker* breakdown_ = nullptr;
    TzeDBLookupEdit* region_ = nullptr;
    TzeDBLookupEdit* family_ = nullptr;
    TzeDBLookupEdit* activity_ = nullptr;
    TzeRich* notes_ = nullptr;
    TzeDBLookupEdit* priceList_ = nullptr;
    QCheckBox* grille_ = nullptr;
    QWidget* pricePanel_ = nullptr;
    TzeDBGrid* pricesGrid_ = nullptr;
    QToolButton* minusPrice_ = nullptr;
    QTabWidget* pricingTabs_ = nullptr;
    QWidget* clientAccounts_ = nullptr;
    QWidget* supplierAccounts_ = nullptr;
    QLabel* balance_ = nullptr;
    QLabel* balanceTitle_ = nullptr;
    TzeDBGrid* balanceGrid_ = nullptr;
    QToolButton* minusBalance_ = nullptr;
    TzeDBGrid* contactsGrid_ = nullptr;
    QToolButton* minusContact_ = nullptr;
    TzeDBGrid* deboursGrid_ = nullptr;
    TRecherche* chargePicker_ = nullptr;
    QToolButton* minusDebours_ = nullptr;
    int shownPage_ = 0;
    bool switching_ = false;
    Value loaded_;  // CODE of the third party whose page is loaded
};

// Clients (tag 0).
class TClientsF : public TTiersF {
    Q_OBJECT
public:
    explicit TClientsF(TDM& dm, QWidget* parent = nullptr);
};

// Suppliers (tag 1).
class TFournisseursF : public TTiersF {
    Q_OBJECT
public:
    explicit TFournisseursF(TDM& dm, QWidget* parent = nullptr);
    // The shared charge list is read again each time the tab becomes active.
    void activationRefresh() override;
};

}  // namespace nav
