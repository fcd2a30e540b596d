// The options window "Options générales" (TOptionsF), modal: the pages "Préférences",
// "Comptabilité", "Verrous", "Impressions" and "Champs obligatoires" of the company's
// options.  "Valider" checks, saves and closes; "Annuler" closes and drops everything typed.
#pragma once

#include <QDialog>
#include <map>

#include "folders/options_data.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace nav {

class FieldLinks;

class TOptionsF : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsF(TDM& dm, QWidget* parent = nullptr);

    TOptionsDM Data;
    QTabWidget* pages() const { return pages_; }
    // The box of option number n (n > 0 DEFAULTS bit n - 1, n < 0 FIELDS bit |n| - 1).
    QCheckBox* optionBox(int n) const;
    QCheckBox* contnue() const { return contnue_; }
    QLineEdit* editOf(const char* column) const;
    // Letters and digits of the code formats: "Produit", "Charge", "Tiers".
    QSpinBox* letters(const char* what) const;
    QSpinBox* digits(const char* what) const;

    // "Valider": false (window open, message shown) when something is refused.
    bool Valider();
    void Annuler();

protected:
    void reject() override;

private:
    QCheckBox* addOption(QWidget* owner, int n, const char* caption);
    TDM& dm_;
    QTabWidget* pages_;
    QCheckBox* contnue_;
    FieldLinks* links_;
    std::map<int, QCheckBox*> options_;
};

// Shows the options window modally (nothing without an open session).
void OpenOptionsWindow(TDM& dm, QWidget* parent);

}  // namespace nav
