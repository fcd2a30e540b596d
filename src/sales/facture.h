// TFFacture: the sales invoices window (ribbon "Factures").  Two pages whose tabs are hidden:
// the list of the fiscal year's invoices with a floating filter panel, and the invoice with its
// header, its lines typed on the grid's current row (the entry row last), its vouchers
// ("Débours"), the price lists of the service picked ("Panneaux") and its directory
// ("Répertoire").  Every change of data goes through the frame `Data`.
#pragma once

#include <QDialog>
#include <QString>

#include "core/dataset.h"
#include "sales/facture_data.h"
#include "sales/salesparts.h"
#include "shell/navigator.h"
#include "shell/tabwindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolButton;

namespace nav {

class DataSetModel;
class FieldLinks;
class TIntEditor;
class TzeDBGrid;
class TzeDBLookupEdit;
class TzeRich;

// "Augmenter / réduire": the operation and the rate (0 to 99) of PlusMoinsPrix.
class TFTaux : public QDialog {
    Q_OBJECT
public:
    explicit TFTaux(QWidget* parent = nullptr);
    // The rate signed: negative for "Réduire".
    int signedRate() const;
    QRadioButton* augmenter() const { return up_; }
    QRadioButton* reduire() const { return down_; }
    QSpinBox* taux() const { return rate_; }

private:
    QRadioButton *up_, *down_;
    QSpinBox* rate_;
};

class TFFacture : public TabWindow, public DataSetObserver {
    Q_OBJECT
public:
    explicit TFFacture(TDM& dm, QWidget* parent = nullptr);
    ~TFFacture() override;

    QString caption() const override { return "Facture"; }
    TzeDataLink* navigator() override { return &Navigator; }
    DataFrame* frame() override { return &Data; }
    bool hasDoBars() const override { return true; }
    void DoBars(QObject* sender) override;
    void FormClose() override;

    TFactureDM Data;
    TzeDataLink Navigator;

    // ---- operations of the window
    void ScrollExercice();
    void FindCriteria();
    void ScrollBL(bool withSender = true);
    // Confirms the line typed on the grid's current row, then moves by `pas` (-1, 0, +1).
    void ConfirmBL(int pas);
    void ChangeCustomer(bool picked);
    void AffecterRemise();
    void PlusMoinsPrix();
    void InsertComment();
    void AppliquerPrix();
    void DoUP();
    void DoDown();
    void AddPiece();
    void DeletePiece();
    void AddAllDebt();
    bool IsReady() const;
    // F4: the details, the entry row current, the REF picker focused.
    void GoToEntryRow();
    void showListPage();
    void showInvoicePage();
    void toggleFilter();

    // The TFTaux dialog runs through this hook in the tests (none: modally).
    std::function<bool(TFTaux&)> execTaux;

    // ---- controls (named as the window names them)
    QStackedWidget* pages() const { return pages_; }
    QWidget* listPage() const { return listPage_; }
    QWidget* invoicePage() const { return invoicePage_; }
    TzeDBGrid* Grille() const { return grille_; }
    QTableView* ListLines() const { return listLines_; }
    QFrame* FilterPanel() const { return filter_; }
    TIntEditor* NumBL() const { return numBL_; }
    QDateEdit* DateBL() const { return dateBL_; }
    TzeDBLookupEdit* rxClient() const { return rxClient_; }
    TzeDBLookupEdit* CustomerName() const { return customerName_; }
    TzeDBLookupEdit* eREPERTOIRE() const { return eRepertoire_; }
    QComboBox* eSUPP() const { return eSupp_; }
    QComboBox* eTarif() const { return eTarif_; }
    QComboBox* ModePaiement() const { return mp_; }
    QTabWidget* Body() const { return body_; }
    QTableView* DBLGrid() const { return dblGrid_; }
    TzeDBLookupEdit* eREF() const { return eRef_; }
    TzeDBLookupEdit* rxD() const { return rxD_; }
    QLineEdit* InfosEdit() const { return infosEdit_; }
    QLineEdit* QteEdit() const { return qteEdit_; }
    QLineEdit* PUEdit() const { return puEdit_; }
    QLineEdit* eTVA() const { return eTva_; }
    QLineEdit* eRemise() const { return eRemise_; }
    QToolButton* Minus() const { return minus_; }
    QCheckBox* TTCHT() const { return ttcht_; }
    QPushButton* Augmenter() const { return augmenter_; }
    QLabel* Balance() const { return balance_; }
    QLabel* TotalLabel(const char* field) const;
    QCheckBox* NoTVA() const { return noTva_; }
    QPushButton* btnAddPiece() const { return pieces_.take; }
    QToolButton* MinusPiece() const { return pieces_.remove; }
    QPushButton* btnAddAllPieces() const { return pieces_.takeAll; }
    QTableView* GrillePieces() const { return piecesGrid_; }
    QTableView* PrixGrid() const { return prixGrid_; }

    void dataSetChanged(DataSet& ds, DataChange change, int row) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildListPage();
    void buildInvoicePage();
    QWidget* buildDetailsTab();
    QWidget* buildPiecesTab();
    QWidget* buildPanelsTab();
    QWidget* buildDirectoryTab();
    void execute(int cmd, bool& cont);
    void ScrollLines();
    void placeEditors();
    void ScrollProducts();
    void escapeLine(bool clearService);
    bool lineKey(QObject* o, QKeyEvent* k);
    void numberEnter();
    void bodyTabChanged(int index);
    void updatePieceButtons();
    void applyPriceRights();
    QString priceText(const Decimal& price) const;
    Decimal editorValue(QLineEdit* e, const char* what) const;
    void setEditor(QLineEdit* e, const Decimal& v);
    void showTotals();
    bool guarded(const std::function<void()>& f);
    void savePlacement();
    void restorePlacement();

    QStackedWidget* pages_;
    QWidget *listPage_, *invoicePage_;
    TzeDBGrid* grille_;
    QTableView* listLines_;
    QFrame* filter_;
    TIntEditor* filterNumber_;
    TIntEditor* numBL_;
    QLabel* suffix_;
    QDateEdit *dateBL_, *filterFrom_, *filterTo_;
    TzeDBLookupEdit *rxClient_, *customerName_, *eRepertoire_, *eRef_, *rxD_;
    QLineEdit *bcn_, *eInfos_, *matricule_, *chauffeur_;
    QComboBox *eSupp_, *eTarif_, *mp_;
    QTabWidget* body_;
    QStackedWidget* detailsPages_;
    QTableView* dblGrid_;
    DataSetModel* linesModel_;
    QLineEdit *infosEdit_, *qteEdit_, *puEdit_, *eTva_, *eRemise_;
    QWidget* minusPanel_;
    QToolButton *minus_, *infosLine_, *lineUp_, *lineDown_;
    QCheckBox *ttcht_, *noTva_;
    QPushButton *augmenter_, *remiseButton_;
    QLabel *etabliPar_, *balance_;
    QTabWidget* footerTabs_;
    QWidget* echeancesTab_;
    TzeRich* rich_;
    VoucherPiecesTab pieces_;
    QTableView *piecesGrid_, *prixGrid_;
    DataSetModel* prixModel_;
    QWidget* panelsTab_;
    FieldLinks* links_;
    std::map<std::string, QLabel*> totals_;
    int64_t theCode_ = -1;
    bool built_ = false;
    bool scrolling_ = false;
    bool switchingTab_ = false;
    bool pickingService_ = false;
};

}  // namespace nav
