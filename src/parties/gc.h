// The general-code windows: families of third parties, activities and regions.  One grid of
// labels ordered by label, a search box over it, and the label editor.
#pragma once

#include <QString>

#include "parties/gc_data.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QLineEdit;
class QTableView;

namespace nav {

class FieldLinks;
class TRecherche;

class TGCF : public TabWindow {
    Q_OBJECT
public:
    TGCF(TDM& dm, int nature, const QString& caption, QWidget* parent = nullptr);

    QString caption() const override { return caption_; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }

    TGCDM Data;
    TzeDataLink Navigator;
    QTableView* grid() const { return grid_; }
    TRecherche* search() const { return search_; }
    QLineEdit* label() const { return label_; }  // "Libellé :"

private:
    QString caption_;
    QTableView* grid_;
    TRecherche* search_;
    QLineEdit* label_;
    FieldLinks* links_;
};

class TActivitiesF : public TGCF {
    Q_OBJECT
public:
    explicit TActivitiesF(TDM& dm, QWidget* parent = nullptr) : TGCF(dm, 2, "Activités", parent) {}
};

class TFamilleTiersF : public TGCF {
    Q_OBJECT
public:
    explicit TFamilleTiersF(TDM& dm, QWidget* parent = nullptr) : TGCF(dm, 4, "Familles de tiers", parent) {}
};

class TFregions : public TGCF {
    Q_OBJECT
public:
    explicit TFregions(TDM& dm, QWidget* parent = nullptr) : TGCF(dm, 8, "Régions", parent) {}
};

}  // namespace nav
