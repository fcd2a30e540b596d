// The users window "Utilisateurs - Opérateurs de saisie" (TMesCommerciauxF), for the
// administrator: the users in a grid, and for the current one his rights (a check tree read
// from "commerciaux.fr"), his report permissions (a check tree of the catalogue), his default
// cash register, payment modes and payment state, his lock delays, how he logs in and the
// password the administrator gives him.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "shell/navigator.h"
#include "shell/tabwindow.h"
#include "users/commerciaux_data.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace nav {

class DataSetModel;
class FieldLinks;
class TzeDBLookupEdit;

class TMesCommerciauxF : public TabWindow {
    Q_OBJECT
public:
    explicit TMesCommerciauxF(TDM& dm, QWidget* parent = nullptr);
    ~TMesCommerciauxF() override;

    QString caption() const override { return "Utilisateurs - Opérateurs de saisie"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    // Closing: a user being entered is kept when he has a name, dropped otherwise.
    bool settlePendingEdit(bool ask) override;

    TCommerciauxDM Data;
    TzeDataLink Navigator;

    QTableView* GCommerciaux() const { return grid_; }
    QTabWidget* Privileges() const { return pages_; }
    QTreeWidget* T1() const { return t1_; }
    QTreeWidget* T2() const { return t2_; }
    QComboBox* cbVerrou() const { return cbVerrou_; }
    QComboBox* Verrous_BL() const { return verrousBl_; }
    QLineEdit* eJours() const { return eJours_; }
    QLineEdit* eJoursBL() const { return eJoursBl_; }
    QCheckBox* driveLogin() const { return nature_; }
    QPushButton* resetPassword() const { return resetPassword_; }
    // The tree node of a right number, of a report's permission (report key and position).
    QTreeWidgetItem* rightItem(int right) const;
    QTreeWidgetItem* permissionItem(const std::string& key, int position) const;

    // The new password typed by the administrator (nullopt: he cancelled).  Replaced by tests.
    std::function<std::optional<std::string>(bool driveUser)> askPassword;
    // Asks for the new password and stores it.
    void ResetPassword();
    // Shows the current user's rights, permissions and locks.
    void ScrollData();

private:
    void buildTree(QTreeWidget* tree, const std::vector<RightsNode>& nodes);
    void treeChanged(QTreeWidgetItem* item);
    void showLocks();

    QTableView* grid_;
    DataSetModel* model_;
    QTabWidget* pages_;
    QTreeWidget* t1_;
    QTreeWidget* t2_;
    QComboBox* cbVerrou_;
    QComboBox* verrousBl_;
    QLineEdit* eJours_;
    QLineEdit* eJoursBl_;
    QCheckBox* nature_;
    QLineEdit* p2_;
    QPushButton* resetPassword_;
    FieldLinks* links_;
    bool loading_ = false;
};

}  // namespace nav
