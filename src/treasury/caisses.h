// "Caisses & banques": the cash registers and bank accounts, a read-only grid with their
// balances and, below it, the fields of the current register.
#pragma once

#include "shell/navigator.h"
#include "shell/tabwindow.h"
#include "treasury/caisses_data.h"

class QLineEdit;

namespace nav {

class FieldLinks;
class TzeDBGrid;

class TCaissesF : public TabWindow {
    Q_OBJECT
public:
    explicit TCaissesF(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Caisses & banques"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    void activationRefresh() override;

    TCaissesData Data;
    TzeDataLink Navigator;

    TzeDBGrid* grid() const { return grid_; }
    QLineEdit* label() const { return label_; }            // "Libellé :"
    QLineEdit* account() const { return account_; }        // "N° de compte :"
    QLineEdit* ccp() const { return ccp_; }                // "N° CCP :"
    QLineEdit* openingBalance() const { return report_; }  // "Ancien solde :"
    QLineEdit* ledgerAccount() const { return pcn_; }      // "N° de compte comptable :"
    QLineEdit* journal() const { return journal_; }        // "Journal comptable :"

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TzeDBGrid* grid_;
    QLineEdit *label_, *account_, *ccp_, *report_, *pcn_, *journal_;
    FieldLinks* links_;
};

}  // namespace nav
