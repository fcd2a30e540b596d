// TFTrouveBL: the invoice-lines browser, a generic finder of documents and their lines (its
// SQL texts given by the derived browser), shown either as two grids (the documents, and the
// lines of the current one) or as one grid of every line of the period.  TFacture_To_Avoir is
// the credit notes' browser docked in the "Reliquats" tab: the client's invoice lines with the
// quantity still open and the "A déduire" column typed by the user.
#pragma once

#include <QWidget>

#include "sales/reliquats_data.h"

class QDateEdit;
class QRadioButton;

namespace nav {

class TIntEditor;
class TzeDBGrid;

class TFTrouveBL : public QWidget {
    Q_OBJECT
public:
    explicit TFTrouveBL(TDM& dm, QWidget* parent = nullptr);
    ~TFTrouveBL() override;

    TrouveBLData Data;

    void ShowMe(int64_t tiers, int64_t repertoire);
    void Rechercher(int affichage);

    QRadioButton* Separer() const { return separate_; }
    QRadioButton* Simple() const { return simple_; }
    QDateEdit* DateFrom() const { return from_; }
    QDateEdit* DateTo() const { return to_; }
    TIntEditor* Numero() const { return number_; }
    TzeDBGrid* BLGrid() const { return blGrid_; }
    TzeDBGrid* LinesGrid() const { return linesGrid_; }

private:
    void arrangeColumns();
    bool guarded(const std::function<void()>& f);
    QRadioButton *separate_, *simple_;
    QDateEdit *from_, *to_;
    TIntEditor* number_;
    TzeDBGrid *blGrid_, *linesGrid_;
};

class TFacture_To_Avoir : public TFTrouveBL {
    Q_OBJECT
public:
    explicit TFacture_To_Avoir(TDM& dm, QWidget* parent = nullptr);
};

}  // namespace nav
