// "Modes de paiement": the payment modes in an editable grid, with the edit panel of the
// current mode below it.
#pragma once

#include "shell/navigator.h"
#include "shell/tabwindow.h"
#include "treasury/mp_data.h"

class QCheckBox;
class QLineEdit;

namespace nav {

class FieldLinks;
class TzeDBGrid;

class TMP_F : public TabWindow {
    Q_OBJECT
public:
    explicit TMP_F(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Modes de paiement"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }

    TMPData Data;
    TzeDataLink Navigator;

    TzeDBGrid* grid() const { return grid_; }
    QLineEdit* label() const { return label_; }      // "Libellé :"
    QCheckBox* stamp() const { return stamp_; }      // "Assujeti au timbre"
    QLineEdit* term() const { return term_; }        // "Echéance :"
    QCheckBox* credit() const { return credit_; }    // "A terme"
    QCheckBox* stubs() const { return stubs_; }      // "Suivi de souches et remises"

private:
    TzeDBGrid* grid_;
    QLineEdit *label_, *term_;
    QCheckBox *stamp_, *credit_, *stubs_;
    FieldLinks* links_;
};

}  // namespace nav
