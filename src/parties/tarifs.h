// The price lists: a read-only list of the lists with their default nature, and the editors of
// the current one.
#pragma once

#include "parties/tarifs_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QComboBox;
class QLineEdit;

namespace nav {

class FieldLinks;
class TzeDBGrid;

class TTarifsF : public TabWindow {
    Q_OBJECT
public:
    explicit TTarifsF(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Liste des tarifs"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }

    TTarifsDM Data;
    TzeDataLink Navigator;
    TzeDBGrid* grid() const { return grid_; }
    QLineEdit* label() const { return label_; }  // "Libellé :"
    QComboBox* nature() const { return nature_; }  // "Nature :"

private:
    TzeDBGrid* grid_;
    QLineEdit* label_;
    QComboBox* nature_;
    FieldLinks* links_;
};

}  // namespace nav
