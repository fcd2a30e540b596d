// The company identity window "Identification de l'entreprise" (TEntrepriseF), in a tab:
// name, activity, address, legal numbers, contacts, bank, manager and logo of the company,
// saved and cancelled through the navigator.
#pragma once

#include <QString>
#include <functional>

#include "core/dataset.h"
#include "folders/entreprise_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace nav {

class FieldLinks;

class TEntrepriseF : public TabWindow, public DataSetObserver {
    Q_OBJECT
public:
    explicit TEntrepriseF(TDM& dm, QWidget* parent = nullptr);
    ~TEntrepriseF() override;

    QString caption() const override { return "Identification de l'entreprise"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }

    TEntrepriseDM Data;
    TzeDataLink Navigator;

    // The line edit of a column of the company row (null when none).
    QLineEdit* editOf(const char* column) const;
    QLabel* logo() const { return logo_; }
    QPushButton* loadLogoButton() const { return load_; }
    QPushButton* clearLogoButton() const { return clear_; }

    // The picture file chosen by the user (empty: cancelled).  Replaced by tests.
    std::function<QString()> chooseLogo;
    void ChargerLogo();
    void EffacerLogo();

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;

private:
    void showLogo();
    FieldLinks* links_;
    QLabel* logo_;
    QPushButton* load_;
    QPushButton* clear_;
};

}  // namespace nav
