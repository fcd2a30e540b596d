// TFactureAvoir: the client credit notes window (ribbon "Avoirs clients").  Two pages whose
// tabs are hidden: the list of the fiscal year's credit notes with a floating filter panel,
// and the credit note: its header, the tab "Détails de l'avoir" (the services typed on the
// grid's current row, the entry row last, and the vouchers it cancels) and the tab
// "Reliquats", where the invoice-lines browser lists the client's invoice lines and
// "Valider la séléction" takes back the quantities typed in "A déduire".  Every change of
// data goes through the frame `Data`.
#pragma once

#include "core/dataset.h"
#include "sales/rl_data.h"
#include "sales/salesparts.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolButton;

namespace nav {

class DataSetModel;
class FieldLinks;
class TFacture_To_Avoir;
class TIntEditor;
class TzeDBGrid;
class TzeDBLookupEdit;

class TFactureAvoir : public TabWindow, public DataSetObserver {
    Q_OBJECT
public:
    explicit TFactureAvoir(TDM& dm, QWidget* parent = nullptr);
    ~TFactureAvoir() override;

    QString caption() const override { return "Facture d'avoir"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    bool hasDoBars() const override { return true; }
    void DoBars(QObject* sender) override;
    void FormClose() override;

    TFDataRL Data;
    TzeDataLink Navigator;

    // ---- operations of the window
    void ScrollExercice();
    void ScrollParent(bool force = false);
    // Confirms the line typed on the grid's current row, then moves by `pas` (-1, 0, +1).
    void ConfirmRL(int pas);
    // "Valider la séléction": the quantities typed in the browser become lines.
    void ValiderSelection();
    void showListPage();
    void showCreditNotePage();
    void toggleFilter();

    // ---- controls
    QStackedWidget* pages() const { return pages_; }
    QWidget* listPage() const { return listPage_; }
    QWidget* creditNotePage() const { return notePage_; }
    TzeDBGrid* Grille() const { return grille_; }
    QFrame* FilterPanel() const { return filter_; }
    TIntEditor* nRL() const { return nRL_; }
    QDateEdit* DateRL() const { return date_; }
    TzeDBLookupEdit* ClientCode() const { return clientCode_; }
    TzeDBLookupEdit* ClientName() const { return clientName_; }
    TzeDBLookupEdit* eREPERTOIRE() const { return repertoire_; }
    QLineEdit* Infos() const { return infos_; }
    QLabel* Balance() const { return balance_; }
    QTabWidget* Body() const { return body_; }
    QTabWidget* Details() const { return details_; }
    QWidget* ReliquatsTab() const { return reliquatsTab_; }
    QTableView* LinesGrid() const { return linesGrid_; }
    TzeDBLookupEdit* eREF() const { return eRef_; }
    TzeDBLookupEdit* rxD() const { return rxD_; }
    QLineEdit* QteEdit() const { return qteEdit_; }
    QLineEdit* PUEdit() const { return puEdit_; }
    QToolButton* Minus() const { return minus_; }
    QPushButton* btnAddPiece() const { return pieces_.take; }
    QToolButton* MinusPiece() const { return pieces_.remove; }
    QTableView* GrillePieces() const { return piecesGrid_; }
    QPushButton* btnValider() const { return valider_; }
    QLabel* TotalLabel(const char* field) const;
    QCheckBox* NoTVA() const { return noTva_; }
    TFacture_To_Avoir* Browser() const { return browser_; }

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildListPage();
    void buildCreditNotePage();
    QWidget* buildLinesTab();
    QWidget* buildPiecesTab();
    void execute(int cmd, bool& cont);
    void ScrollLines();
    void placeEditors();
    void clearEntry();
    bool lineKey(QObject* o, QKeyEvent* k);
    void numberEnter();
    bool tabChanging(QTabWidget* tabs, int index);
    void buildBrowser();
    void updatePieceButtons();
    void showTotals();
    void refreshBalance();
    bool guarded(const std::function<void()>& f);

    QStackedWidget* pages_;
    QWidget *listPage_, *notePage_;
    TzeDBGrid* grille_;
    QFrame* filter_;
    TIntEditor *filterNumber_, *nRL_;
    QDateEdit *date_, *filterFrom_, *filterTo_;
    TzeDBLookupEdit *clientCode_, *clientName_, *repertoire_, *eRef_, *rxD_;
    QLineEdit *infos_, *qteEdit_, *puEdit_;
    QLabel* balance_;
    QTabWidget *body_, *details_;
    QWidget *reliquatsTab_, *browserHost_;
    QTableView* linesGrid_;
    DataSetModel* linesModel_;
    QToolButton* minus_;
    VoucherPiecesTab pieces_;
    QTableView* piecesGrid_;
    QPushButton* valider_;
    QCheckBox* noTva_;
    TFacture_To_Avoir* browser_ = nullptr;
    FieldLinks* links_;
    std::map<std::string, QLabel*> totals_;
    int64_t CodeParent = 2147483647;
    bool built_ = false;
    bool scrolling_ = false;
    bool switchingTab_ = false;
    int lastBody_ = 0, lastDetails_ = 0;
};

}  // namespace nav
