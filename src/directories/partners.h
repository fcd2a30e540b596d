// "Autres tiers": the other parties, with their general data, contacts and opening balance.
#pragma once

#include "directories/partners_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QDateEdit;
class QLineEdit;
class QTabWidget;
class QTableView;
class QToolButton;

namespace nav {

class DataSetModel;
class FieldLinks;
class GridCellSearch;

class TPartnersF : public TabWindow {
    Q_OBJECT
public:
    explicit TPartnersF(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Autres tiers"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    // Closing the window hands pending entries to Data.PostOrCancel.
    void FormClose() override;

    // The frame holding the Tiers, Contacts and Balance data sets that every control of the window
    // is bound to.
    TDataPartner Data;
    // Drives Tiers, with its Insert and Delete routed through execute.
    TzeDataLink Navigator;

    QTableView* grid() const { return grid_; }
    GridCellSearch* cellSearch() const { return cells_; }
    QLineEdit* code() const { return code_; }
    QLineEdit* name() const { return name_; }
    QToolButton* renameButton() const { return rename_; }
    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* address() const { return address_; }
    QTableView* contactsGrid() const { return contactsGrid_; }
    QToolButton* deleteContactButton() const { return deleteContact_; }
    QTableView* balanceGrid() const { return balanceGrid_; }
    QToolButton* deleteLineButton() const { return deleteLine_; }
    QLineEdit* account() const { return account_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void execute(int cmd, bool& cont);
    void scrolled();
    void codeEdited(const QString& text);
    void codeEnter();
    void tabChanged(int index);
    void loadTab();
    void applyRights();

    QTableView* grid_;
    DataSetModel* model_;
    GridCellSearch* cells_;
    // code_ has no field link: scrolled and codeEdited copy values between it and PRINCIPAL by
    // hand.
    QLineEdit *code_, *name_, *address_, *nss_, *account_number_, *piece_, *piecePlace_, *account_;
    QDateEdit *birth_, *pieceDate_;
    QToolButton* rename_;
    QTabWidget* tabs_;
    QTableView *contactsGrid_, *balanceGrid_;
    DataSetModel *contactsModel_, *balanceModel_;
    QToolButton *deleteContact_, *deleteLine_;
    FieldLinks* links_;
    // The tab shown after the last completed switch, which tabChanged reads as the tab being left.
    int shownTab_ = 0;
    // True while the window itself sets the tab index, so that tabChanged ignores the change.
    bool switchingTab_ = false;
};

}  // namespace nav
