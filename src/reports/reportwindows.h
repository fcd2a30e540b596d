// The windows of the reports, and the one call a document window makes to print:
//
//   // in the invoice window's print command:
//   PrintDocument(dm(), Data.BL, "Facture", "Reports\\Facture", this);
//
// PrintDocument shows the print dialog "Etats personalisés" for the current record of
// `document`: the user picks a template of the program's folder `reportFolder` ("Reports\\Facture",
// "Reports\\Avoirs", "Reports\\BED", "Reports\\BEC", "Reports\\Clients\\Règlements",
// "Reports\\Fournisseurs\\Règlements", "Reports\\Répertoires") and previews or prints it; the
// dataset is offered to the template under `datasetName` ("Facture", "RL", "BE",
// "Règlements", "REPERTOIRE").  A PRINTED column of the document is set to 1 once printed.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <memory>

#include "reports/catalogue.h"
#include "reports/filereport_data.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace nav {

class TDM;
class DataSet;
class Ui;

void PrintDocument(TDM& dm, DataSet& document, const QString& datasetName, const QString& reportFolder,
                   QWidget* parent);

// The program folder's sub-folder for a path written with "\" or "/".
QString ProgramFolder(const QString& relative);

// Dates of the date fields, and the month names of the period menus.
QDate ToQDate(Date d);
Date FromQDate(const QDate& d);
QString MonthName(int month);  // 1 "Janvier" ... 12 "Décembre"

// Opens a query or view file in the application's SQL editor, with the view names of
// `folder` and of the program's "Vues" folder; `hook`, when set, is called instead.
void EditQueryFile(TDM& dm, QWidget* parent, const QString& file, const QString& folder,
                   const std::function<void(const QString&)>& hook = {});

// Makes a report run show its results in the application's windows: the preview (with the
// rights given), the printer without dialog, the designer.
void ShowReportsInWindows(TfrDM& fr, Ui& ui, QWidget* parent, const CatalogueRightsFlags& rights = {});

// "Situation entre deux dates ...": asks for a period (Tag 0) or only its end.
class TDeuxDates : public QDialog {
    Q_OBJECT
public:
    TDeuxDates(TDM& dm, Ui& ui, int tag, QWidget* parent = nullptr);
    QDateEdit* start() const { return start_; }
    QDateEdit* end() const { return end_; }
    Date startDate() const;
    Date endDate() const;
    QMenu* months() const { return months_; }

public slots:
    void accept() override;

private:
    Ui& ui_;
    int tag_;
    QDateEdit* start_;
    QDateEdit* end_;
    QMenu* months_;
};

// The document print dialog "Etats personalisés".
class TFileReport : public QDialog {
    Q_OBJECT
public:
    TFileReport(TDM& dm, DataSet* document, const QString& datasetName, const QString& folder, QWidget* parent = nullptr);
    ~TFileReport() override;

    TFileReportData& data() { return *data_; }
    QListWidget* templates() const { return templates_; }
    QListWidget* queries() const { return queries_; }
    QTabWidget* pages() const { return pages_; }
    QCheckBox* showDialog() const { return showDialog_; }  // "Afficher la boîte de dialogue d'impression"
    QCheckBox* quitAfter() const { return quitAfter_; }    // "Quitter directement après impressipn"
    QToolButton* printButton() const { return print_; }
    QPushButton* newButton() const { return new_; }
    QPushButton* editButton() const { return edit_; }
    QString currentTemplate() const;

    // The commands.
    void Imprimer();
    void ImprimerListe();
    void Modifier();
    void Nouveau();
    // Tests answer the input box, the period and the query editor.
    std::function<bool(QString& text)> askName;
    std::function<bool(Date& start, Date& end)> askPeriod;
    std::function<void(const QString& file)> editQuery;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void selectTemplate();
    void fillLists();
    void saveSettings();

    TDM& dm_;
    std::unique_ptr<TFileReportData> data_;
    QTabWidget* pages_;
    QListWidget* templates_;
    QListWidget* queries_;
    QCheckBox* showDialog_;
    QCheckBox* quitAfter_;
    QToolButton* print_;
    QPushButton* new_;
    QPushButton* edit_;
    bool filling_ = false;
};

}  // namespace nav
