// "Opérations diverses": the miscellaneous treasury operations of the working fiscal year in a
// read-only grid; New and Edit (or a double-click) go through the operation dialog.
#pragma once

#include <functional>

#include "shell/navigator.h"
#include "shell/tabwindow.h"
#include "treasury/journaliers_data.h"

namespace nav {

class TMvtF;
class TzeDBGrid;

class TChJournaliers : public TabWindow {
    Q_OBJECT
public:
    explicit TChJournaliers(TDM& dm, QWidget* parent = nullptr);

    QString caption() const override { return "Opérations diverses"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    std::vector<DataSet*> dataSets() override;
    void activationRefresh() override;

    TChJournaliersData Data;
    TzeDataLink Navigator;
    TzeDBGrid* grid() const { return grid_; }

    // Shows the dialog modally (tests answer it here instead); true when it closed with OK.
    std::function<bool(TMvtF&)> execMvt;

    // New and Edit: the dialog, then the operation saved by its OK.
    void NewOperation();
    void EditOperation();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void runDialog(bool isNew);
    TzeDBGrid* grid_;
};

}  // namespace nav
